package org.pipfuse.qvinter;

import org.pipfuse.HostServices;

/** AppsFlyer events. */
public final class AppsFlyerUtil {
    private AppsFlyerUtil() {}

    public static void appsFlyerEvent(String event) { HostServices.analytics().appsFlyer(event); }
    public static void appsFlyerEventWithInt(String event, String name, int value) {
        HostServices.analytics().appsFlyerInt(event, name, value);
    }
}
