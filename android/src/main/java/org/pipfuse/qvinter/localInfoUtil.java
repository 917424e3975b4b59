package org.pipfuse.qvinter;

import org.pipfuse.HostServices;

/** Device identity; each request is answered through the native callback of the same kind. */
public final class localInfoUtil {
    private localInfoUtil() {}

    public static void getlocalInfo() { HostServices.identity().requestLocalInfo(); }
    public static void getGgId() { HostServices.identity().requestAdvertisingId(); }
    public static void getRandomUdidAndPackName() { HostServices.identity().requestSign(); }

    public static native void placeInfoCallBack(String lang, String country, String userId, String pkgName);
    public static native void GgIdCallBack(String googleId);
    public static native void udidCallBack(String sign);
}
