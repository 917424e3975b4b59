package org.pipfuse;

import android.app.Activity;
import android.content.Context;
import android.content.res.AssetManager;
import android.opengl.GLSurfaceView;
import android.os.Bundle;
import android.util.Log;
import android.view.MotionEvent;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;

/**
 * The game's activity: loads the library, runs the game on the render thread of a GLSurfaceView
 * (the library's game thread), forwards the lifecycle and touches there, and serves the three
 * static methods the library calls on it (jumpGp, openUrl, vibrate).
 *
 * Order of the native calls, all on the render thread: nativeInit once per process when the first
 * surface exists (the start hook), nativeSurfaceCreated for every new GL context (the first, and
 * again when Android lost it in the background), nativeSurfaceChanged (the first one finishes
 * launching), nativeRender every frame (the library draws with GL ES 2 into the current context),
 * nativeOnPause / nativeOnResume, and the touch natives, one call per pointer.
 */
public class AppActivity extends Activity {
    private static final String TAG = "pipfuse";
    /** Folder of the APK's assets that holds the game's resources (build/resources). */
    private static final String RESOURCES = "resources";

    private static volatile AppActivity current;
    private static boolean started;  // render thread only

    private GameView view;

    /** The running activity, or null. */
    public static Context current() { return current; }

    public static void jumpGp(String link) { HostServices.platform().openStore(link); }
    public static void openUrl(String url) { HostServices.platform().openUrl(url); }
    public static void vibrate() { HostServices.platform().vibrate(); }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        current = this;
        System.loadLibrary("pipfuse_jni");
        view = new GameView(this);
        setContentView(view);
    }

    @Override
    protected void onPause() {
        // The event runs before the render thread pauses.
        view.queueEvent(AppActivity::nativeOnPause);
        view.onPause();
        super.onPause();
    }

    @Override
    protected void onResume() {
        super.onResume();
        view.onResume();
        view.queueEvent(AppActivity::nativeOnResume);
    }

    @Override
    protected void onDestroy() {
        if (current == this) current = null;
        super.onDestroy();
    }

    /** Copies the resource tree out of the APK once per install, so the library reads plain files. */
    static File resourceDirectory(Context context) {
        File dir = new File(context.getFilesDir(), RESOURCES);
        File done = new File(dir, ".complete");
        if (done.isFile()) return dir;
        try {
            copyAssets(context.getAssets(), RESOURCES, dir);
            if (!done.createNewFile()) Log.w(TAG, "cannot mark the resources as unpacked");
        } catch (IOException e) {
            Log.e(TAG, "unpacking the resources failed: " + e);
        }
        return dir;
    }

    private static void copyAssets(AssetManager assets, String path, File target) throws IOException {
        String[] children = assets.list(path);
        if (children == null || children.length == 0) {
            File parent = target.getParentFile();
            if (parent != null && !parent.isDirectory() && !parent.mkdirs()) throw new IOException("mkdir " + parent);
            try (InputStream in = assets.open(path); OutputStream out = new FileOutputStream(target)) {
                byte[] buffer = new byte[16384];
                for (int n; (n = in.read(buffer)) > 0; ) out.write(buffer, 0, n);
            }
            return;
        }
        if (!target.isDirectory() && !target.mkdirs()) throw new IOException("mkdir " + target);
        for (String child : children) copyAssets(assets, path + "/" + child, new File(target, child));
    }

    /** The surface and its render thread. */
    static final class GameView extends GLSurfaceView implements GLSurfaceView.Renderer {
        private final Context context;

        GameView(Context context) {
            super(context);
            this.context = context;
            setEGLContextClientVersion(2);
            setEGLConfigChooser(8, 8, 8, 8, 24, 8);
            setPreserveEGLContextOnPause(true);
            setRenderer(this);
        }

        @Override
        public void onSurfaceCreated(GL10 gl, EGLConfig config) {
            if (!started) {
                started = true;
                File data = new File(context.getFilesDir(), "data");
                if (!data.isDirectory() && !data.mkdirs()) Log.w(TAG, "cannot create " + data);
                nativeInit(resourceDirectory(context).getAbsolutePath(), data.getAbsolutePath());
            }
            nativeSurfaceCreated();
        }

        @Override
        public void onSurfaceChanged(GL10 gl, int width, int height) { nativeSurfaceChanged(width, height); }

        @Override
        public void onDrawFrame(GL10 gl) { nativeRender(); }

        @Override
        public boolean onTouchEvent(MotionEvent event) {
            final int action = event.getActionMasked();
            switch (action) {
                case MotionEvent.ACTION_DOWN:
                case MotionEvent.ACTION_POINTER_DOWN:
                case MotionEvent.ACTION_UP:
                case MotionEvent.ACTION_POINTER_UP: {
                    final int i = event.getActionIndex();
                    final int id = event.getPointerId(i);
                    final float x = event.getX(i), y = event.getY(i);
                    final boolean down = action == MotionEvent.ACTION_DOWN || action == MotionEvent.ACTION_POINTER_DOWN;
                    queueEvent(down ? () -> nativeTouchDown(id, x, y) : () -> nativeTouchUp(id, x, y));
                    return true;
                }
                case MotionEvent.ACTION_MOVE:
                case MotionEvent.ACTION_CANCEL: {
                    final int n = event.getPointerCount();
                    final int[] ids = new int[n];
                    final float[] xs = new float[n], ys = new float[n];
                    for (int i = 0; i < n; i++) {
                        ids[i] = event.getPointerId(i);
                        xs[i] = event.getX(i);
                        ys[i] = event.getY(i);
                    }
                    final boolean move = action == MotionEvent.ACTION_MOVE;
                    queueEvent(() -> {
                        for (int i = 0; i < n; i++) {
                            if (move) nativeTouchMove(ids[i], xs[i], ys[i]);
                            else nativeTouchCancel(ids[i], xs[i], ys[i]);
                        }
                    });
                    return true;
                }
                default:
                    return false;
            }
        }
    }

    /** The native start hook: paths, settings store, the application object. */
    private static native void nativeInit(String resourceDir, String writableDir);
    /** A new GL context is current (the library makes its renderer for it). */
    private static native void nativeSurfaceCreated();
    private static native void nativeSurfaceChanged(int width, int height);
    private static native void nativeRender();
    private static native void nativeOnPause();
    private static native void nativeOnResume();
    /** One pointer (its id) at x, y in surface pixels; the library follows one touch at a time. */
    private static native void nativeTouchDown(int id, float x, float y);
    private static native void nativeTouchMove(int id, float x, float y);
    private static native void nativeTouchUp(int id, float x, float y);
    private static native void nativeTouchCancel(int id, float x, float y);
}
