package org.pipfuse.utils;

import org.pipfuse.HostServices;

/** Facebook events. */
public final class FacebookLoggerUtils {
    private FacebookLoggerUtils() {}

    public static void facebookEvent(String event) { HostServices.analytics().facebook(event); }
}
