package org.pipfuse;

/**
 * The library's sound: static methods with the signatures it looks up (HostAudio.h), forwarding to
 * the audio service of HostServices. Called on the game thread.
 */
public final class HostAudio {
    private HostAudio() {}

    public static boolean preloadEffect(String name) { return HostServices.audio().preloadEffect(name); }
    public static int playEffect(String name, boolean loop, float volume) { return HostServices.audio().playEffect(name, loop, volume); }
    public static void stopEffect(int id) { HostServices.audio().stopEffect(id); }
    public static void stopAllEffects() { HostServices.audio().stopAllEffects(); }
    public static void releaseEffects() { HostServices.audio().releaseEffects(); }
    public static int playMusic(String name, boolean loop, float volume) { return HostServices.audio().playMusic(name, loop, volume); }
    public static void stopMusic() { HostServices.audio().stopMusic(); }
    public static void pauseAll() { HostServices.audio().pauseAll(); }
    public static void resumeAll() { HostServices.audio().resumeAll(); }
}
