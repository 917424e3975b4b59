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
 * surface exists (the start hook), nativeSurfaceChanged (the first one finishes launching),
 * nativeRender every frame, nativeOnPause / nativeOnResume, nativeTouch.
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
            if (started) return;
            started = true;
            File data = new File(context.getFilesDir(), "data");
            if (!data.isDirectory() && !data.mkdirs()) Log.w(TAG, "cannot create " + data);
            nativeInit(resourceDirectory(context).getAbsolutePath(), data.getAbsolutePath());
        }

        @Override
        public void onSurfaceChanged(GL10 gl, int width, int height) { nativeSurfaceChanged(width, height); }

        @Override
        public void onDrawFrame(GL10 gl) { nativeRender(); }

        @Override
        public boolean onTouchEvent(MotionEvent event) {
            final int phase;
            switch (event.getActionMasked()) {
                case MotionEvent.ACTION_DOWN: phase = 0; break;
                case MotionEvent.ACTION_MOVE: phase = 1; break;
                case MotionEvent.ACTION_UP: phase = 2; break;
                case MotionEvent.ACTION_CANCEL: phase = 3; break;
                default: return false;
            }
            final float x = event.getX(), y = event.getY();
            queueEvent(() -> nativeTouch(phase, x, y));
            return true;
        }
    }

    /** The native start hook: paths, settings store, the application object. */
    private static native void nativeInit(String resourceDir, String writableDir);
    private static native void nativeSurfaceChanged(int width, int height);
    private static native void nativeRender();
    private static native void nativeOnPause();
    private static native void nativeOnResume();
    /** phase: 0 down, 1 move, 2 up, 3 cancel; x, y in surface pixels. */
    private static native void nativeTouch(int phase, float x, float y);
}
