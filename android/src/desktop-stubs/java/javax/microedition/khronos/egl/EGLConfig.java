package javax.microedition.khronos.egl;

/** Desktop stand-in. */
public abstract class EGLConfig {}
