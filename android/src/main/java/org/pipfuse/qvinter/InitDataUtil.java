package org.pipfuse.qvinter;

import org.pipfuse.HostServices;

/** House-ad configuration and archive check; the library looks these methods up by name. */
public final class InitDataUtil {
    private InitDataUtil() {}

    /** Asks for the house-ad configuration; the answer comes back through nativebackToc. */
    public static void getFromhttp(String tag, String screenSize, String country, String lang, String googleId,
                                   String userId, String lifeTime, String level) {
        HostServices.houseAds().fetchConfiguration(tag, screenSize, country, lang, googleId, userId, lifeTime, level);
    }

    /** True when the archive at zipPath matches its check value. */
    public static boolean getZipIsComplete(String zipPath, String check) {
        return HostServices.houseAds().isArchiveComplete(zipPath, check);
    }

    /** The configuration arrives: parallel arrays by ad position, the return gap, the protect count. */
    public static native void nativebackToc(String[] urls, String[] checks, String[] names, String[] ids,
                                            int backGap, int ignoredNum, int protectNum);
}
