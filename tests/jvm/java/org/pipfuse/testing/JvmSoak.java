package org.pipfuse.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicInteger;
import org.pipfuse.HostServices;
import org.pipfuse.irBidding.AdcbNative;

/**
 * A long session: rounds of 100,000 host calls made by the game thread from inside one native
 * frame, while a second thread makes 100,000 native callbacks. Local references are checked by
 * the VM itself (the test runs under -Xcheck:jni, which reports any growth of a native frame's
 * local references beyond its capacity, and ctest fails on that report). Memory: the resident set
 * is read after every round. The first third of the rounds is warm-up (the JIT compiler, the
 * allocator's arenas); over the rest, the median growth of a round must stay below
 * BOUND_KIB_PER_ROUND. The median passes over a one-off step of the VM's own (about 1.6 MiB, in
 * any round); a leak of one smallest allocation (32 bytes) per call or per callback adds 3 MiB
 * to every round.
 *
 * Usage: JvmSoak RESOURCE_DIR (the data directory is a fresh temporary one). Exits 1 on failure.
 */
public final class JvmSoak {
    private static final int CALLS = 100_000;
    private static final int ROUNDS = 12;
    private static final long BOUND_KIB_PER_ROUND = 512;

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
        boolean ok = true;
        long[] resident = new long[ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            ok &= round();
            System.gc();
            resident[r] = residentKib();
        }
        int warm = ROUNDS / 3;
        long[] growth = new long[ROUNDS - warm];
        for (int r = warm; r < ROUNDS; r++) growth[r - warm] = resident[r] - resident[r - 1];
        long[] sorted = growth.clone();
        Arrays.sort(sorted);
        long median = sorted[sorted.length / 2];
        System.out.println("resident set after each round (KiB): " + Arrays.toString(resident) + "; growth of the rounds after "
                           + warm + " of warm-up: " + Arrays.toString(growth) + ", median " + median + " KiB (bound "
                           + BOUND_KIB_PER_ROUND + " KiB)");
        ok &= median < BOUND_KIB_PER_ROUND;
        TempTree.remove(data);
        System.out.println(ok ? "soak passed" : "FAILED - soak");
        System.exit(ok ? 0 : 1);
    }
}
