package org.pipfuse.utils;

import org.pipfuse.HostServices;

/** Firebase events. */
public final class FireBaseLoggerUtils {
    private FireBaseLoggerUtils() {}

    public static void loggerStringEvent(String event, String name, String value) {
        HostServices.analytics().firebase(event, new String[] {name, value});
    }
    public static void loggerStringEvent(String event, String s1, String s2, String s3, String s4) {
        HostServices.analytics().firebase(event, new String[] {s1, s2, s3, s4});
    }
    public static void loggerIntEvent(String event, String name, int value) {
        HostServices.analytics().firebaseInt(event, name, value);
    }
}
