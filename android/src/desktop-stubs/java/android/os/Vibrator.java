package android.os;

/** Desktop stand-in. */
public class Vibrator {
    public boolean hasVibrator() { return false; }
    public void vibrate(long milliseconds) {}
}
