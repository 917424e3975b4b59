package org.pipfuse.testing;

/** TEST ONLY: a host class whose static methods the tests call through the library's bridge. */
public final class Echo {
    private Echo() {}

    public static volatile String last;
    public static volatile String lastThread;

    public static String echo(String s) {
        last = s;
        lastThread = Thread.currentThread().getName();
        return s;
    }
    public static int twice(int v) { return 2 * v; }
    public static long wide(long v) { return v + 1; }
    public static boolean not(boolean b) { return !b; }
    public static double half(double d) { return d / 2; }
    public static int count(String[] items) { return items == null ? -1 : items.length; }
    public static String nullString() { return null; }
    public static int boom() { throw new IllegalStateException("boom from the host"); }
}
