package org.pipfuse;

import android.content.Context;
import android.content.res.AssetFileDescriptor;
import android.media.AudioAttributes;
import android.media.MediaPlayer;
import android.media.SoundPool;
import android.util.Log;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The default audio service: effects through a SoundPool, the music track through a MediaPlayer,
 * both driven from one audio thread, so the game thread only hands calls over. Ids are ours, given
 * at once; the pool's stream ids are looked up on the audio thread. An effect asked for before its
 * sample has loaded plays when the load completes. Ids start at 1 (0 would mean nothing plays). Names are assets below "resources/" (an
 * absolute path is a file).
 */
final class AndroidAudio implements HostServices.Audio {
    private static final String TAG = "pipfuse-audio";
    private static final String RESOURCES = "resources/";
    private static final int MAX_STREAMS = 8;
    /** Stream ids kept for stopping; one-shot effects older than these have ended. */
    private static final int KEPT_STREAMS = 64;

    private final Context context;
    private final AtomicInteger nextId = new AtomicInteger(1);
    private final ExecutorService worker = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "pipfuse-audio");
        t.setDaemon(true);
        return t;
    });

    // Audio thread only.
    private SoundPool pool;
    private final Map<String, Integer> samples = new HashMap<>();
    private final Set<Integer> loaded = new HashSet<>();
    private final Map<Integer, List<Runnable>> waiting = new HashMap<>();
    private final Set<Integer> stoppedEarly = new HashSet<>();
    private final Map<Integer, Integer> streams = new LinkedHashMap<Integer, Integer>() {
        private static final long serialVersionUID = 1L;
        @Override protected boolean removeEldestEntry(Map.Entry<Integer, Integer> eldest) { return size() > KEPT_STREAMS; }
    };
    private MediaPlayer music;
    private boolean paused;

    AndroidAudio(Context context) { this.context = context; }

    private int newId() { return nextId.getAndUpdate(n -> n == Integer.MAX_VALUE ? 1 : n + 1); }

    private AssetFileDescriptor openAsset(String name) throws IOException {
        if (context == null) throw new IOException("no activity for the assets");
        return context.getAssets().openFd(RESOURCES + name);
    }

    private boolean exists(String name) {
        if (name.startsWith("/")) return new File(name).isFile();
        try (AssetFileDescriptor fd = openAsset(name)) {
            return fd != null;
        } catch (IOException e) {
            return false;
        }
    }

    private SoundPool pool() {
        if (pool == null) {
            AudioAttributes attrs = new AudioAttributes.Builder().setUsage(AudioAttributes.USAGE_GAME)
                    .setContentType(AudioAttributes.CONTENT_TYPE_SONIFICATION).build();
            pool = new SoundPool.Builder().setMaxStreams(MAX_STREAMS).setAudioAttributes(attrs).build();
            final SoundPool mine = pool;
            // The listener runs on the main thread: the result comes back to the audio thread.
            pool.setOnLoadCompleteListener((p, sample, status) -> worker.execute(() -> {
                if (pool == mine) loadFinished(sample, status == 0);
            }));
        }
        return pool;
    }

    private int sampleFor(String name) {
        Integer known = samples.get(name);
        if (known != null) return known;
        int sample = 0;
        try {
            if (name.startsWith("/")) {
                sample = pool().load(name, 1);
            } else {
                try (AssetFileDescriptor fd = openAsset(name)) {
                    sample = pool().load(fd, 1);
                }
            }
        } catch (IOException e) {
            Log.w(TAG, "cannot load " + name + ": " + e);
        }
        if (sample != 0) samples.put(name, sample);
        return sample;
    }

    private void loadFinished(int sample, boolean ok) {
        List<Runnable> plays = waiting.remove(sample);
        if (!ok) {
            Log.w(TAG, "sample " + sample + " did not load");
            samples.values().remove(sample);
            return;
        }
        loaded.add(sample);
        if (plays != null) for (Runnable r : plays) r.run();
    }

    private void startEffect(int id, int sample, boolean loop, float volume) {
        if (stoppedEarly.remove(id)) return;
        int stream = pool().play(sample, volume, volume, 1, loop ? -1 : 0, 1f);
        if (stream != 0) streams.put(id, stream);
    }

    @Override public boolean preloadEffect(String name) {
        if (!exists(name)) return false;
        worker.execute(() -> sampleFor(name));
        return true;
    }

    @Override public int playEffect(String name, boolean loop, float volume) {
        final int id = newId();
        worker.execute(() -> {
            int sample = sampleFor(name);
            if (sample == 0) return;
            if (loaded.contains(sample)) {
                startEffect(id, sample, loop, volume);
            } else {
                waiting.computeIfAbsent(sample, k -> new ArrayList<>()).add(() -> startEffect(id, sample, loop, volume));
            }
        });
        return id;
    }

    @Override public void stopEffect(int id) {
        worker.execute(() -> {
            Integer stream = streams.remove(id);
            if (stream != null) {
                pool().stop(stream);
            } else if (!waiting.isEmpty()) {
                stoppedEarly.add(id);
            }
        });
    }

    @Override public void stopAllEffects() {
        worker.execute(() -> {
            if (pool != null) for (int stream : streams.values()) pool.stop(stream);
            streams.clear();
            for (List<Runnable> plays : waiting.values()) plays.clear();
        });
    }

    @Override public void releaseEffects() {
        worker.execute(() -> {
            if (pool != null) pool.release();
            pool = null;
            samples.clear();
            loaded.clear();
            waiting.clear();
            stoppedEarly.clear();
            streams.clear();
        });
    }

    private void stopMusicNow() {
        if (music == null) return;
        music.stop();
        music.release();
        music = null;
    }

    @Override public int playMusic(String name, boolean loop, float volume) {
        final int id = newId();
        worker.execute(() -> {
            stopMusicNow();
            MediaPlayer player = new MediaPlayer();
            try {
                player.setAudioAttributes(new AudioAttributes.Builder().setUsage(AudioAttributes.USAGE_GAME)
                        .setContentType(AudioAttributes.CONTENT_TYPE_MUSIC).build());
                if (name.startsWith("/")) {
                    player.setDataSource(name);
                } else {
                    try (AssetFileDescriptor fd = openAsset(name)) {
                        player.setDataSource(fd.getFileDescriptor(), fd.getStartOffset(), fd.getLength());
                    }
                }
                player.setLooping(loop);
                player.setVolume(volume, volume);
                player.prepare();
                if (!paused) player.start();
                music = player;
            } catch (IOException | RuntimeException e) {
                Log.w(TAG, "cannot play the music " + name + ": " + e);
                player.release();
            }
        });
        return id;
    }

    @Override public void stopMusic() { worker.execute(this::stopMusicNow); }

    @Override public void pauseAll() {
        worker.execute(() -> {
            paused = true;
            if (pool != null) pool.autoPause();
            if (music != null && music.isPlaying()) music.pause();
        });
    }

    @Override public void resumeAll() {
        worker.execute(() -> {
            paused = false;
            if (pool != null) pool.autoResume();
            if (music != null) music.start();
        });
    }
}
