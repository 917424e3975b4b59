package javax.microedition.khronos.opengles;

/** Desktop stand-in. */
public interface GL10 {}
