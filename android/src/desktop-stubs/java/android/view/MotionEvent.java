package android.view;

/**
 * Desktop stand-in. obtain() makes a one-pointer event (pointer id 0); obtainForDesktop exists only
 * here, for tests that send several pointers.
 */
public final class MotionEvent {
    public static final int ACTION_DOWN = 0;
    public static final int ACTION_UP = 1;
    public static final int ACTION_MOVE = 2;
    public static final int ACTION_CANCEL = 3;
    public static final int ACTION_POINTER_DOWN = 5;
    public static final int ACTION_POINTER_UP = 6;

    private final int action, actionIndex;
    private final int[] ids;
    private final float[] xs, ys;

    private MotionEvent(int action, int actionIndex, int[] ids, float[] xs, float[] ys) {
        this.action = action;
        this.actionIndex = actionIndex;
        this.ids = ids.clone();
        this.xs = xs.clone();
        this.ys = ys.clone();
    }
    public static MotionEvent obtain(long downTime, long eventTime, int action, float x, float y, int metaState) {
        return new MotionEvent(action, 0, new int[] {0}, new float[] {x}, new float[] {y});
    }
    public static MotionEvent obtainForDesktop(int action, int actionIndex, int[] ids, float[] xs, float[] ys) {
        return new MotionEvent(action, actionIndex, ids, xs, ys);
    }
    public int getActionMasked() { return action & 0xff; }
    public int getActionIndex() { return actionIndex; }
    public int getPointerCount() { return ids.length; }
    public int getPointerId(int pointerIndex) { return ids[pointerIndex]; }
    public float getX() { return xs[0]; }
    public float getY() { return ys[0]; }
    public float getX(int pointerIndex) { return xs[pointerIndex]; }
    public float getY(int pointerIndex) { return ys[pointerIndex]; }
}
