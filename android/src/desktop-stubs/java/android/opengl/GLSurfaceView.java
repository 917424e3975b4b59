package android.opengl;

import android.content.Context;
import android.view.View;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;

/**
 * Desktop stand-in: there is no render thread; queued events run at once, on the caller's thread.
 * getRendererForDesktop exists only here, for tests that play the render thread themselves.
 */
public class GLSurfaceView extends View {
    public interface Renderer {
        void onSurfaceCreated(GL10 gl, EGLConfig config);
        void onSurfaceChanged(GL10 gl, int width, int height);
        void onDrawFrame(GL10 gl);
    }

    private Renderer renderer;

    public GLSurfaceView(Context context) { super(context); }
    public void setEGLContextClientVersion(int version) {}
    public void setEGLConfigChooser(int red, int green, int blue, int alpha, int depth, int stencil) {}
    public void setPreserveEGLContextOnPause(boolean preserve) {}
    public void setRenderer(Renderer renderer) { this.renderer = renderer; }
    public void queueEvent(Runnable r) { r.run(); }
    public void onPause() {}
    public void onResume() {}
    public Renderer getRendererForDesktop() { return renderer; }
}
