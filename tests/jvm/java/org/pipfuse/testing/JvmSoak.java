package org.pipfuse.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.concurrent.atomic.AtomicInteger;
import org.pipfuse.HostServices;
import org.pipfuse.irBidding.AdcbNative;

/**
 * A long session: rounds of 100,000 host calls made by the game thread from inside one native
 * frame, while a second thread makes 100,000 native callbacks. Local references are checked by
 * the VM itself (the test runs under -Xcheck:jni, which reports any growth of a native frame's
 * local references beyond its capacity, and ctest fails on that report). Memory: after a warm-up
 * round, a further round may grow the resident set by less than BOUND_KIB.
 *
 * Usage: JvmSoak RESOURCE_DIR (the data directory is a fresh temporary one). Exits 1 on failure.
 */
public final class JvmSoak {
    private static final int CALLS = 100_000;
    private static final long BOUND_KIB = 16 * 1024;

    private static final AtomicInteger facebook = new AtomicInteger();

    /** Counts Facebook events and keeps nothing, so the Java heap stays flat. */
    private static final class CountingAnalytics implements HostServices.Analytics {
        @Override public void firebase(String event, String[] params) {}
        @Override public void firebaseInt(String event, String name, int value) {}
        @Override public void facebook(String event) { facebook.incrementAndGet(); }
        @Override public void appsFlyer(String event) {}
        @Override public void appsFlyerInt(String event, String name, int value) {}
        @Override public void dataReport(String event, String[] pairs) {}
    }

    private static long residentKib() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status")))
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        return -1;
    }

    /** One round; returns false when a count is off. */
    private static boolean round() throws InterruptedException {
        int eventsBefore = facebook.get();
        int loadsBefore = Integer.parseInt(HeadlessLoop.probe("interReady"));
        Thread callbacks = new Thread(() -> {
            for (int i = 0; i < CALLS; i++) AdcbNative.nativeInterLoaded();
        }, "soak-callbacks");
        callbacks.start();
        int made = HeadlessLoop.repeatHost(CALLS, "utils/FacebookLoggerUtils", "facebookEvent",
                                           "(Ljava/lang/String;)V", "soak \uD83D\uDE00");
        callbacks.join();
        HeadlessLoop.step(1);  // the callbacks wait in the task queue for this frame
        int events = facebook.get() - eventsBefore;
        int loads = Integer.parseInt(HeadlessLoop.probe("interReady")) - loadsBefore;
        System.out.println("round: " + made + " host calls, " + events + " arrived; " + loads + " callbacks acted");
        return made == CALLS && events == CALLS && loads == CALLS;
    }

    public static void main(String[] args) throws Exception {
        HostServices.setAnalytics(new CountingAnalytics());
        System.loadLibrary("pipfuse_jni");
        Path data = Files.createTempDirectory("pipfuse-soak-");
        if (!HeadlessLoop.start(args[0], data.toString(), 1766400000L, 640, 1388)) {
            System.out.println("FAILED - the library did not start");
            System.exit(1);
        }
        HeadlessLoop.step(10);
        boolean ok = round();
        System.gc();
        long before = residentKib();
        ok &= round();
        ok &= round();
        System.gc();
        long after = residentKib();
        long growth = after - before;
        System.out.println("resident set: " + before + " KiB after warm-up, " + after + " KiB after 200,000 more calls"
                           + " and 200,000 callbacks (growth " + growth + " KiB, bound " + BOUND_KIB + " KiB)");
        ok &= growth < BOUND_KIB;
        TempTree.remove(data);
        System.out.println(ok ? "soak passed" : "FAILED - soak");
        System.exit(ok ? 0 : 1);
    }
}
