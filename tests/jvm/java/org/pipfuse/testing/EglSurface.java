package org.pipfuse.testing;

/**
 * TEST ONLY: a headless GL ES 2 context (Mesa's surfaceless EGL platform, a pbuffer of the given
 * size) made current on the calling thread, as GLSurfaceView does on its render thread before it
 * calls the renderer; natives in tests/jvm/native/jni_egl.cpp.
 */
public final class EglSurface {
    private EglSurface() {}

    /** Destroys the context there is, then makes a new one current; false when EGL cannot. */
    public static native boolean create(int width, int height);
    /** The context goes away with every object in it, as Android's does in the background. */
    public static native void destroy();
    /** The surface as RGBA bytes, rows top to bottom. */
    public static native byte[] readPixels();
    /** glGetError of the current context. */
    public static native int glError();
}
