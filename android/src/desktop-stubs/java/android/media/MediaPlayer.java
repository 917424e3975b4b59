package android.media;

import java.io.FileDescriptor;
import java.io.IOException;

/** Desktop stand-in: keeps the playing state and plays nothing. */
public class MediaPlayer {
    private boolean prepared, playing;

    public void setAudioAttributes(AudioAttributes attributes) {}
    public void setDataSource(String path) throws IOException {}
    public void setDataSource(FileDescriptor fd, long offset, long length) throws IOException {}
    public void setLooping(boolean looping) {}
    public void setVolume(float leftVolume, float rightVolume) {}
    public void prepare() throws IOException { prepared = true; }
    public void start() {
        if (!prepared) throw new IllegalStateException("start before prepare");
        playing = true;
    }
    public void pause() { playing = false; }
    public void stop() { playing = false; }
    public boolean isPlaying() { return playing; }
    public void release() { prepared = playing = false; }
}
