package android.content;

/** Desktop stand-in. */
public class ActivityNotFoundException extends RuntimeException {
    public ActivityNotFoundException() {}
}
