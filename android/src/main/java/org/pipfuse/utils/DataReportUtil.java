package org.pipfuse.utils;

import org.pipfuse.HostServices;

/** The data-report service, by number of name/value pairs. */
public final class DataReportUtil {
    private DataReportUtil() {}

    public static void DataReport0(String event) { HostServices.analytics().dataReport(event, new String[0]); }
    public static void DataReport1(String event, String n1, String v1) {
        HostServices.analytics().dataReport(event, new String[] {n1, v1});
    }
    public static void DataReport3(String event, String n1, String v1, String n2, String v2, String n3, String v3) {
        HostServices.analytics().dataReport(event, new String[] {n1, v1, n2, v2, n3, v3});
    }
    public static void DataReport5(String event, String n1, String v1, String n2, String v2, String n3, String v3,
                                   String n4, String v4, String n5, String v5) {
        HostServices.analytics().dataReport(event, new String[] {n1, v1, n2, v2, n3, v3, n4, v4, n5, v5});
    }
}
