package org.pipfuse;

import static org.pipfuse.testing.Checks.check;

import android.opengl.GLSurfaceView;
import android.view.MotionEvent;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import org.pipfuse.testing.Checks;
import org.pipfuse.testing.EglSurface;
import org.pipfuse.testing.HeadlessLoop;
import org.pipfuse.testing.Recorder;
import org.pipfuse.testing.TempTree;

/**
 * The library draws and sounds as on a device: the activity driven as Android would, with a
 * headless EGL context current on this thread (the render thread) for the surface callbacks and the
 * frames, the pixels read back and checked as the window's screenshots are (the loading screen, then
 * a restored board of all seven values), a drag through the activity's touch natives that places a
 * die and merges, the sound calls that reach the host's audio service, a lost and recreated
 * context, and a soak of frames with touches from another thread.
 *
 * Usage: JvmDrawTest ASSET_ROOT (a directory holding "resources/"). Exits 1 on failure.
 */
public final class JvmDrawTest {
    // Half the design size: the fixed-height policy at 0.5 pixels per design unit, 640 wide.
    private static final int W = 320, H = 694;
    private static final int SOAK_FRAMES = 10_000;


    private static void frames(GLSurfaceView.Renderer r, int n) {
        for (int i = 0; i < n; i++) r.onDrawFrame(null);
    }

    /** The pixel (r, g, b) under a design point of a frame of w x h pixels at `scale`. */
    private static int[] at(byte[] rgba, int w, int h, float scale, float dx, float dy) {
        int x = Math.min(w - 1, (int) (dx * scale)), y = Math.min(h - 1, (int) (h - dy * scale));
        int i = (y * w + x) * 4;
        return new int[] {rgba[i] & 255, rgba[i + 1] & 255, rgba[i + 2] & 255};
    }

    private static double distance(int[] p, int[] q) {
        double s = 0;
        for (int i = 0; i < 3; i++) s += (p[i] - q[i]) * (p[i] - q[i]);
        return Math.sqrt(s);
    }

    private static final String[] BOARD_KEYS = {"00", "01", "02", "03", "04", "10", "11", "12"};
    private static final int[] BOARD_VALUES = {1, 2, 3, 4, 5, 1, 6, 7};

    /** The face of the die on a station (above its pips), as the screenshot test samples it. */
    private static int[] face(byte[] px, String key) {
        int row = key.charAt(0) - '0', col = key.charAt(1) - '0';
        return at(px, W, H, 0.5f, 130 + 95 * col, 532 + 94 * row + 40);
    }

    /** After the merge: 1, 1 and 1 on 00, 10 and 20 have become a 2 on 20. */
    private static final String[] MERGED_KEYS = {"20", "01", "02", "03", "04", "11", "12"};
    private static final int[] MERGED_VALUES = {2, 2, 3, 4, 5, 6, 7};

    /**
     * A board shows: every die stands out from an empty station, different values apart. A spinning
     * seven turns its face away in part of its cycle, and where in the cycle the frames are depends on
     * when loading ended, so each station is judged by its most distinct look over `shots` (frames
     * spanning a whole cycle).
     */
    private static void checkBoard(String when, List<byte[]> shots, String[] keys, int[] values) {
        int[] empty = face(shots.get(0), "44");
        int[][] look = new int[keys.length][];
        for (int i = 0; i < keys.length; i++) {
            for (byte[] px : shots) {
                int[] c = face(px, keys[i]);
                if (look[i] == null || distance(c, empty) > distance(look[i], empty)) look[i] = c;
            }
        }
        boolean apart = true, shown = true;
        StringBuilder detail = new StringBuilder();
        for (int i = 0; i < keys.length; i++) {
            shown &= distance(look[i], empty) > 40;
            detail.append(keys[i]).append('=').append(java.util.Arrays.toString(look[i])).append(' ');
            for (int j = 0; j < i; j++) {
                if (values[i] == values[j]) continue;
                apart &= distance(look[i], look[j]) > 20;
            }
        }
        check(when + ": every die stands out from an empty station", shown, detail + "empty=" + java.util.Arrays.toString(empty));
        check(when + ": the seven values look different", apart, detail);
    }

    /** Pictures of `count` frames, one every `every` frames (the last one is the current frame). */
    private static List<byte[]> shots(GLSurfaceView.Renderer r, int count, int every) {
        List<byte[]> out = new java.util.ArrayList<>();
        for (int i = 0; i < count; i++) {
            if (i > 0) frames(r, every);
            out.add(EglSurface.readPixels());
        }
        return out;
    }

    private static void touch(GLSurfaceView view, int action, float dx, float dy) {
        view.onTouchEvent(MotionEvent.obtain(0, 0, action, dx * 0.5f, H - dy * 0.5f, 0));
    }

    private static MotionEvent twoPointers(int action, float x0, float y0, float x1, float y1) {
        return MotionEvent.obtainForDesktop(action, 1, new int[] {0, 1}, new float[] {x0 * 0.5f, x1 * 0.5f},
                                            new float[] {H - y0 * 0.5f, H - y1 * 0.5f});
    }

    /**
     * Drags the tray's single die (at 320, 255) so that it lands on the station at (sx, sy). A second
     * finger goes down, moves far away and lifts meanwhile: the game follows the first one only.
     */
    private static void drag(GLSurfaceView view, GLSurfaceView.Renderer r, float sx, float sy) {
        float x0 = 320, y0 = 255;
        // The die rides 140 units above the finger; it lands 15 units below the station's centre.
        float x1 = sx, y1 = sy - 15 - 140;
        touch(view, MotionEvent.ACTION_DOWN, x0, y0);
        frames(r, 1);
        for (int i = 1; i <= 10; i++) {
            float x = x0 + (x1 - x0) * i / 10, y = y0 + (y1 - y0) * i / 10;
            if (i == 3) view.onTouchEvent(twoPointers(MotionEvent.ACTION_POINTER_DOWN, x, y, 600, 1200));
            if (i >= 3 && i <= 6) {
                view.onTouchEvent(twoPointers(MotionEvent.ACTION_MOVE, x, y, 600 - 30 * i, 1200));
            } else {
                touch(view, MotionEvent.ACTION_MOVE, x, y);
            }
            if (i == 6) view.onTouchEvent(twoPointers(MotionEvent.ACTION_POINTER_UP, x, y, 420, 1200));
            frames(r, 1);
        }
        touch(view, MotionEvent.ACTION_UP, x1, y1);
    }

    public static void main(String[] args) throws Exception {
        Path files = Files.createTempDirectory("pipfuse-draw-");
        System.setProperty("pipfuse.filesDir", files.toString());
        System.setProperty("pipfuse.assets", args[0]);
        Recorder rec = new Recorder();
        HostServices.setAnalytics(rec);
        HostServices.setMediation(rec);
        HostServices.setPlatform(rec);
        HostServices.setAudio(rec);

        AppActivity activity = new AppActivity();
        activity.onCreate(null);  // loads the library
        GLSurfaceView view = (GLSurfaceView) activity.getContentViewForDesktop();
        GLSurfaceView.Renderer renderer = view.getRendererForDesktop();

        // A later launch with a saved game: a board of all seven values, a single 1 in the tray.
        String data = files.resolve("data").toString();
        StringBuilder dice = new StringBuilder();
        for (int i = 0; i < BOARD_KEYS.length; i++)
            dice.append(i > 0 ? "," : "").append("{\"pos\":\"").append(BOARD_KEYS[i]).append("\",\"color\":\"").append(BOARD_VALUES[i]).append("\"}");
        HeadlessLoop.storeBool(data, "wanguo", true);
        HeadlessLoop.storeString(data, "DiceInfo", "{\"Score\":120,\"Top\":1,\"Down\":0,\"DuckPercent\":10.0,\"DiceArray\":[" + dice + "]}");
        HeadlessLoop.fixClock(1700000000L, 1);

        if (!EglSurface.create(W, H)) {
            System.out.println("FAILED - no headless EGL context");
            System.exit(1);
        }
        renderer.onSurfaceCreated(null, null);  // the start hook and the renderer
        renderer.onSurfaceChanged(null, W, H);  // finishes launching
        frames(renderer, 30);
        byte[] px = EglSurface.readPixels();
        check("the frame has the surface's size", px.length == W * H * 4, px.length);
        int bright = 0;
        int y = (int) (H - (694 - 100) * 0.5f);  // the label sits 100 units below the centre
        for (int x = (int) (W * 0.3); x < (int) (W * 0.7); x++) {
            int i = (y * W + x) * 4;
            if ((px[i] & 255) + (px[i + 1] & 255) + (px[i + 2] & 255) > 500) bright++;
        }
        check("the loading screen shows its label", bright > 10, bright);

        frames(renderer, 10 * 60);
        check("the play scene runs", HeadlessLoop.probe("scene").equals("GameScene"), HeadlessLoop.probe("scene"));
        checkBoard("restored", shots(renderer, 40, 3), BOARD_KEYS, BOARD_VALUES);
        List<String> calls = rec.calls();
        check("the music plays, looping", calls.contains("audio:music|music/beijing.mp3|true|1.0"), calls);
        check("the loading scene preloads the sounds", calls.contains("audio:preload|music/vorpel.mp3"), calls);

        // Station 20 sits above the two 1s on 10 and 00: a third 1 there merges them into a 2.
        int[] before = face(EglSurface.readPixels(), "20");
        rec.clear();
        drag(view, renderer, 130, 532 + 94 * 2);
        frames(renderer, 90);
        byte[] afterDrop = EglSurface.readPixels();
        check("the dragged die lands and merges into a 2", HeadlessLoop.probe("die:20").equals("2")
              && HeadlessLoop.probe("die:10").equals("0") && HeadlessLoop.probe("die:00").equals("0"),
              HeadlessLoop.probe("die:20") + " " + HeadlessLoop.probe("die:10") + " " + HeadlessLoop.probe("die:00"));
        check("the placed die shows", distance(face(afterDrop, "20"), before) > 40,
              java.util.Arrays.toString(face(afterDrop, "20")) + " was " + java.util.Arrays.toString(before));
        calls = rec.calls();
        check("the merge sounds", calls.contains("audio:effect|music/jindong.mp3|false|1.0")
              && calls.stream().filter(c -> c.equals("audio:effect|music/vorpel.mp3|false|1.0")).count() == 3, calls);
        check("no GL error", EglSurface.glError() == 0, "");

        // Android loses the context in the background; the next surface brings a new one.
        activity.onPause();
        EglSurface.destroy();
        activity.onResume();
        EglSurface.create(W, H);
        renderer.onSurfaceCreated(null, null);
        renderer.onSurfaceChanged(null, W, H);
        frames(renderer, 5);
        List<byte[]> afterLoss = shots(renderer, 40, 3);
        byte[] again = afterLoss.get(0);
        checkBoard("after a lost context", afterLoss, MERGED_KEYS, MERGED_VALUES);
        check("... and the emptied stations are empty", distance(face(again, "00"), face(again, "44")) < 10,
              java.util.Arrays.toString(face(again, "00")));
        check("no GL error after the new context", EglSurface.glError() == 0, "");

        // The soak: a smaller surface, frames on this thread, drags from another.
        EglSurface.create(W / 2, H / 2);
        renderer.onSurfaceCreated(null, null);
        renderer.onSurfaceChanged(null, W / 2, H / 2);
        AtomicBoolean running = new AtomicBoolean(true);
        AtomicInteger sent = new AtomicInteger();
        Thread finger = new Thread(() -> {
            float[][] path = {{320, 255}, {300, 400}, {200, 600}, {130, 700}};
            while (running.get()) {
                for (int i = 0; i < path.length && running.get(); i++) {
                    int action = i == 0 ? MotionEvent.ACTION_DOWN : i == path.length - 1 ? MotionEvent.ACTION_UP : MotionEvent.ACTION_MOVE;
                    view.onTouchEvent(MotionEvent.obtain(0, 0, action, path[i][0] * 0.25f, H / 2 - path[i][1] * 0.25f, 0));
                    sent.incrementAndGet();
                    try {
                        Thread.sleep(2);
                    } catch (InterruptedException e) {
                        return;
                    }
                }
            }
        }, "finger");
        finger.start();
        frames(renderer, SOAK_FRAMES);
        running.set(false);
        finger.join();
        frames(renderer, 1);
        check("soak: touches came from another thread", sent.get() > 100, sent.get());
        check("soak: no GL error", EglSurface.glError() == 0, "");
        check("soak: the game still runs", !HeadlessLoop.probe("scene").isEmpty(), HeadlessLoop.probe("scene"));

        activity.onDestroy();
        EglSurface.destroy();
        TempTree.remove(files);
        Checks.finish();
    }
}
