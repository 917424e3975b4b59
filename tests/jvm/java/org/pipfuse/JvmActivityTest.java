package org.pipfuse;

import static org.pipfuse.testing.Checks.check;

import android.opengl.GLSurfaceView;
import android.view.MotionEvent;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;
import org.pipfuse.irBidding.AdcbNative;
import org.pipfuse.testing.Checks;
import org.pipfuse.testing.HeadlessLoop;
import org.pipfuse.testing.Recorder;

/**
 * The Android path on a desktop JVM: the activity as Android would drive it (onCreate, the render
 * thread's surface callbacks and frames, touches, pause and resume), with the desktop stand-ins of
 * the Android classes and this thread playing the render thread. The resources come out of the
 * stand-in asset tree the way the activity unpacks them from an APK.
 *
 * Usage: JvmActivityTest ASSET_ROOT (a directory holding "resources/"). Exits 1 on failure.
 */
public final class JvmActivityTest {


    private static void frames(GLSurfaceView.Renderer r, int n) {
        for (int i = 0; i < n; i++) r.onDrawFrame(null);
    }

    private static void touch(GLSurfaceView view, int action, float x, float y) {
        view.onTouchEvent(MotionEvent.obtain(0, 0, action, x, y, 0));
    }

    public static void main(String[] args) throws Exception {
        Path files = Files.createTempDirectory("pipfuse-activity-");
        System.setProperty("pipfuse.filesDir", files.toString());
        System.setProperty("pipfuse.assets", args[0]);
        Recorder rec = new Recorder();
        HostServices.setAnalytics(rec);
        HostServices.setMediation(rec);
        HostServices.setPlatform(rec);

        AppActivity activity = new AppActivity();
        activity.onCreate(null);  // loads the library
        check("the running activity is known to the host services", AppActivity.current() == activity, AppActivity.current());
        GLSurfaceView view = (GLSurfaceView) activity.getContentViewForDesktop();
        GLSurfaceView.Renderer renderer = view.getRendererForDesktop();

        renderer.onSurfaceCreated(null, null);  // the start hook
        File resources = new File(files.toFile(), "resources");
        check("the resources are unpacked from the assets", new File(resources, ".complete").isFile()
              && new File(resources, "atlas/play.png").isFile(), resources);
        renderer.onSurfaceChanged(null, 1080, 1920);  // finishes launching
        frames(renderer, 8 * 60);
        List<String> calls = rec.calls();
        check("the game starts and loads", calls.contains("firebase:start_loading||") && calls.contains("firebase:end_loading||"), calls);
        check("the mediated ads are asked for", calls.contains("mediation:banner"), calls);
        check("the play scene runs", HeadlessLoop.probe("scene").equals("GameScene"), HeadlessLoop.probe("scene"));

        touch(view, MotionEvent.ACTION_DOWN, 540, 1600);
        frames(renderer, 1);
        touch(view, MotionEvent.ACTION_MOVE, 540, 1200);
        frames(renderer, 1);
        touch(view, MotionEvent.ACTION_UP, 540, 1000);
        frames(renderer, 60);
        check("touches are delivered without harm", HeadlessLoop.probe("scene").equals("GameScene"), HeadlessLoop.probe("scene"));

        activity.onPause();
        check("pausing sends the app to the background", !HeadlessLoop.probe("store:enterBackTime").isEmpty()
              && HeadlessLoop.probe("animating").equals("0"), HeadlessLoop.probe("animating"));
        Thread host = new Thread(AdcbNative::nativeVideoLoaded, "mediation");
        host.start();
        host.join();
        frames(renderer, 10);
        // Texture decodes of the loading scene may still be posting their results meanwhile.
        check("no frame runs while paused; callbacks wait", HeadlessLoop.probe("videoReady").equals("0")
              && Integer.parseInt(HeadlessLoop.probe("pendingTasks")) >= 1, HeadlessLoop.probe("pendingTasks"));
        activity.onResume();
        frames(renderer, 1);
        check("resuming runs the frames again: the waiting callback acts", HeadlessLoop.probe("videoReady").equals("1"),
              HeadlessLoop.probe("videoReady"));
        check("... and returns to the foreground", HeadlessLoop.probe("animating").equals("1"), HeadlessLoop.probe("animating"));

        renderer.onSurfaceCreated(null, null);  // a new surface after a lost context: no second start
        renderer.onSurfaceChanged(null, 1080, 1920);
        frames(renderer, 10);
        check("a new surface keeps the running game", HeadlessLoop.probe("scene").equals("GameScene"), HeadlessLoop.probe("scene"));

        AppActivity.jumpGp("market://details?id=org.pipfuse");
        check("the static host methods reach their service", rec.calls().contains("platform:store|market://details?id=org.pipfuse"), rec);
        activity.onDestroy();
        check("a destroyed activity is forgotten", AppActivity.current() == null, "");

        try (Stream<Path> walk = Files.walk(files)) {
            walk.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
        Checks.finish();
    }
}
