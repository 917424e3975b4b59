package org.pipfuse.irBidding;

import org.pipfuse.HostServices;

/** The mediated banner. */
public final class IrBannerAd {
    private IrBannerAd() {}

    public static void createAndloadBanner() { HostServices.mediation().createAndLoadBanner(); }
    public static void removeBanner() { HostServices.mediation().removeBanner(); }
}
