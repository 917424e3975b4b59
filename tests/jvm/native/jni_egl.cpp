// TEST ONLY: the natives of <root>/testing/EglSurface (tests/jvm), a headless GL ES 2 context
// on Mesa's surfaceless EGL platform with a pbuffer of the given size, made current on the
// calling thread, as an Android GLSurfaceView makes its context current on its render thread
// before it calls the renderer. Pixels read back with glReadPixels.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <jni.h>

#include <cstdio>
#include <exception>
#include <vector>

#include "JniNames.h"
#include "stage.h"

namespace {

// State shared by the functions below, one display, context and surface at a time. The EGL_NO_
// values mark what does not exist yet; create() fills them in, while destroy() resets the context
// and surface but keeps the display for the next create().
EGLDisplay gDisplay = EGL_NO_DISPLAY;
EGLContext gContext = EGL_NO_CONTEXT;
EGLSurface gSurface = EGL_NO_SURFACE;
int gWidth = 0, gHeight = 0;

EGLDisplay openDisplay() {
    // An extension entry point has to be looked up at run time; when it is absent, or gives no
    // display for the surfaceless platform, the default display is tried instead.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                           EGL_DEFAULT_DISPLAY, nullptr)
                                      : EGL_NO_DISPLAY;
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return d;
}

// Can run at any stage, even after a create() that got only halfway, because each handle is tested
// first. It must run on the thread that holds the context, since eglMakeCurrent releases only the
// calling thread's.
void destroy() {
    if (gDisplay == EGL_NO_DISPLAY) return;
    // Released first: EGL puts off destroying a context or surface for as long as it is current on
    // a thread.
    eglMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gSurface != EGL_NO_SURFACE) eglDestroySurface(gDisplay, gSurface);
    if (gContext != EGL_NO_CONTEXT) eglDestroyContext(gDisplay, gContext);
    gSurface = EGL_NO_SURFACE;
    gContext = EGL_NO_CONTEXT;
}

// Replaces any earlier context, so a test can call it again with another size. On false no context
// or surface is left behind.
bool create(int width, int height) {
    destroy();
    if (gDisplay == EGL_NO_DISPLAY) {
        gDisplay = openDisplay();
        EGLint major = 0, minor = 0;
        if (gDisplay == EGL_NO_DISPLAY || !eglInitialize(gDisplay, &major, &minor)) {
            std::fprintf(stderr, "EglSurface: no EGL display (0x%x)\n", eglGetError());
            // Back to "not opened", so that destroy() returns early and the next create() tries
            // again from the start.
            gDisplay = EGL_NO_DISPLAY;
            return false;
        }
    }
    // The activity's surface: RGBA 8888, 24-bit depth, 8-bit stencil.
    const EGLint attrs[] = {EGL_SURFACE_TYPE,
                            EGL_PBUFFER_BIT,
                            EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_ES2_BIT,
                            EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_ALPHA_SIZE,
                            8,
                            EGL_DEPTH_SIZE,
                            24,
                            EGL_STENCIL_SIZE,
                            8,
                            EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // EGL reports success even when nothing matches, so the count is checked as well.
    if (!eglChooseConfig(gDisplay, attrs, &config, 1, &count) || count < 1) {
        std::fprintf(stderr, "EglSurface: no RGBA8 / depth 24 / stencil 8 config\n");
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    gContext = eglCreateContext(gDisplay, config, EGL_NO_CONTEXT, contextAttrs);
    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    gSurface = eglCreatePbufferSurface(gDisplay, config, surfaceAttrs);
    // The current call is reached only if both objects exist. The error code is printed before
    // destroy(), whose own EGL calls would overwrite it.
    if (gContext == EGL_NO_CONTEXT || gSurface == EGL_NO_SURFACE ||
        !eglMakeCurrent(gDisplay, gSurface, gSurface, gContext)) {
        std::fprintf(stderr, "EglSurface: cannot make a context current (0x%x)\n", eglGetError());
        destroy();
        return false;
    }
    // Stored only once the context is current; readPixels sizes its buffers from these.
    gWidth = width;
    gHeight = height;
    return true;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL PIPFUSE_JNI(testing_EglSurface_create)(JNIEnv*, jclass, jint width,
                                                                  jint height) {
    return create(width, height) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL PIPFUSE_JNI(testing_EglSurface_destroy)(JNIEnv*, jclass) { destroy(); }

// The surface as RGBA bytes, rows top to bottom; empty without a current context.
JNIEXPORT jbyteArray JNICALL PIPFUSE_JNI(testing_EglSurface_readPixels)(JNIEnv* env, jclass) {
    std::vector<uint8_t> rows;
    // The sizes keep their last values after destroy(), so it is the context test that gives an
    // empty array then.
    if (gContext != EGL_NO_CONTEXT && gWidth > 0 && gHeight > 0) {
        std::vector<uint8_t> raw(size_t(gWidth) * size_t(gHeight) * 4);
        // Rows without padding, as the copy below assumes: at an alignment of 8, a 3 pixel row of
        // 12 bytes would take 16.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, gWidth, gHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        rows.resize(raw.size());
        const size_t row = size_t(gWidth) * 4;
        // GL returns the bottom row first, so the rows are turned over: with height 4, output row
        // 0 comes from raw row 3 and output row 3 from raw row 0.
        for (int y = 0; y < gHeight; ++y)
            std::copy_n(raw.data() + size_t(gHeight - 1 - y) * row, row,
                        rows.data() + size_t(y) * row);
    }
    jbyteArray out = env->NewByteArray(jsize(rows.size()));
    // A null array means the JVM could not allocate it and has an OutOfMemoryError pending, which
    // Java sees when this returns.
    if (out && !rows.empty())
        env->SetByteArrayRegion(out, 0, jsize(rows.size()), reinterpret_cast<jbyte*>(rows.data()));
    return out;
}

// glGetError of the current context (0: none since the last call).
JNIEXPORT jint JNICALL PIPFUSE_JNI(testing_EglSurface_glError)(JNIEnv*, jclass) {
    return jint(glGetError());
}

}  // extern "C"
