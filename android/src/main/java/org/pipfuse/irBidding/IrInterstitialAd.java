package org.pipfuse.irBidding;

import org.pipfuse.HostServices;

/** The mediated interstitial; loads and shows are reported through AdcbNative. */
public final class IrInterstitialAd {
    private IrInterstitialAd() {}

    public static void loadAd() { HostServices.mediation().loadInterstitial(); }
    public static void showAd() { HostServices.mediation().showInterstitial(); }
}
