package org.pipfuse.irBidding;

import org.pipfuse.HostServices;

/** The mediated rewarded video; loads and rewards are reported through AdcbNative. */
public final class IrVideoAd {
    private IrVideoAd() {}

    public static void loadAd() { HostServices.mediation().loadVideo(); }
    public static void showAd() { HostServices.mediation().showVideo(); }
}
