package org.pipfuse.testing;

/** The checks of a JVM test program: one "ok - " or "FAILED - " line each, and the exit status. */
public final class Checks {
    private static int failures = 0;

    private Checks() {}

    public static void check(String name, boolean ok, Object detail) {
        System.out.println((ok ? "ok - " : "FAILED - ") + name + (ok ? "" : ": " + detail));
        if (!ok) failures++;
    }

    /** Prints the summary and exits: 0 when every check passed, else 1. */
    public static void finish() {
        System.out.println(failures == 0 ? "all checks passed" : failures + " checks failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
