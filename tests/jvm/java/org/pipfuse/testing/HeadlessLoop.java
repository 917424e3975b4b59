package org.pipfuse.testing;

/**
 * TEST ONLY: the library's test entry points (android/jni/jni_testing.cpp). They run the real
 * library headless inside this JVM: start (with a fixed wall clock), frames, lifecycle, host
 * calls through the installed host bridge, and a few game values read back. Call them on the
 * thread that called start (the game thread), except where a test means to use another thread.
 */
public final class HeadlessLoop {
    private HeadlessLoop() {}

    public static native boolean start(String resourceDir, String dataDir, long clockEpoch, int width, int height);
    public static native void step(int frames);
    /** A wall clock fixed at epoch and a seeded random device, installed before the start hook. */
    public static native void fixClock(long epoch, long entropy);
    /** One key written into the settings store of dataDir before the game opens it. */
    public static native void storeString(String dataDir, String key, String value);
    public static native void storeBool(String dataDir, String key, boolean value);
    public static native void background();
    public static native void foreground();
    /** One host call; arguments as text, converted by the signature; the result as text. */
    public static native String callHost(String cls, String method, String signature, String[] args);
    /** The same call n times from inside one native frame; returns n. */
    public static native int repeatHost(int n, String cls, String method, String signature, String arg);
    /** The same call made from a thread that native code creates (attached by the library). */
    public static native String callHostFromNativeThread(String cls, String method, String signature, String arg);
    /** showIrVideo with counting callbacks ("onReward" and "onNoReward" in probe). */
    public static native void showVideo();
    /** A game value by name (see jni_testing.cpp); "store:KEY" reads the settings store, "die:KEY" the value on a station. */
    public static native String probe(String key);
}
