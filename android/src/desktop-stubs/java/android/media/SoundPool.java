package android.media;

import android.content.res.AssetFileDescriptor;

/** Desktop stand-in: plays nothing; a load completes at once, a play of a loaded sample gets a stream id. */
public class SoundPool {
    public interface OnLoadCompleteListener {
        void onLoadComplete(SoundPool soundPool, int sampleId, int status);
    }

    public static class Builder {
        public Builder setMaxStreams(int maxStreams) { return this; }
        public Builder setAudioAttributes(AudioAttributes attributes) { return this; }
        public SoundPool build() { return new SoundPool(); }
    }

    private OnLoadCompleteListener listener;
    private int samples, streams;

    public void setOnLoadCompleteListener(OnLoadCompleteListener listener) { this.listener = listener; }
    private int loaded() {
        int sample = ++samples;
        if (listener != null) listener.onLoadComplete(this, sample, 0);
        return sample;
    }
    public int load(AssetFileDescriptor afd, int priority) { return loaded(); }
    public int load(String path, int priority) { return loaded(); }
    public int play(int soundID, float leftVolume, float rightVolume, int priority, int loop, float rate) {
        return soundID > 0 && soundID <= samples ? ++streams : 0;
    }
    public void stop(int streamID) {}
    public void autoPause() {}
    public void autoResume() {}
    public boolean unload(int soundID) { return true; }
    public void release() {}
}
