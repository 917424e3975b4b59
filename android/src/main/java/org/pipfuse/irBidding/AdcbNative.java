package org.pipfuse.irBidding;

/**
 * The mediation service's reports to the library. Call them from any thread: the library hands
 * a call from another thread to its game thread before it acts.
 */
public final class AdcbNative {
    private AdcbNative() {}

    public static native void nativeInterLoaded();
    public static native void nativeVideoLoaded();
    public static native void nativeGiveReward();
    public static native void nativeshowInterSuccess();
}
