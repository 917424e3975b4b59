package org.pipfuse.testing;

import static org.pipfuse.testing.Checks.check;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import org.pipfuse.HostServices;
import org.pipfuse.irBidding.AdcbNative;
import org.pipfuse.qvinter.InitDataUtil;
import org.pipfuse.qvinter.localInfoUtil;

/**
 * The library inside a JVM, checked from both sides: the game's calls arrive at the host's Java
 * methods with the right arguments, the host's native calls reach the game (on the game thread,
 * also when made from other threads), strings survive both ways, and missing classes, missing
 * methods and throwing host methods are survived.
 *
 * Usage: JvmHostTest RESOURCE_DIR [--partial]. The data directory is a fresh temporary one. With
 * --partial the host lacks the classes irBidding/IrBannerAd and utils/FacebookLoggerUtils (the
 * build leaves them out of its class path). Prints one line per check; exits 1 when any fails.
 */
public final class JvmHostTest {
    private static final long EPOCH = 1766400000L;  // 2025-12-22 10:40:00 UTC
    private static final String STRING_TO_STRING = "(Ljava/lang/String;)Ljava/lang/String;";

    private static final Recorder rec = new Recorder();


    private static void equal(String name, Object want, Object got) {
        check(name, Objects.equals(want, got), "want <" + want + "> got <" + got + ">");
    }

    /** The recorded calls that start with `prefix`, in order. */
    private static List<String> calls(String prefix) {
        List<String> out = new ArrayList<>();
        for (String c : rec.calls()) if (c.startsWith(prefix)) out.add(c);
        return out;
    }

    private static String probe(String key) { return HeadlessLoop.probe(key); }

    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println("usage: JvmHostTest RESOURCE_DIR [--partial]");
            System.exit(2);
        }
        boolean partial = args.length > 1 && args[1].equals("--partial");
        Path data = Files.createTempDirectory("pipfuse-jvm-");
        HostServices.setAnalytics(rec);
        HostServices.setMediation(rec);
        HostServices.setIdentity(rec);
        HostServices.setHouseAds(rec);
        HostServices.setPlatform(rec);
        System.loadLibrary("pipfuse_jni");

        rec.throwOn = "start_imageloading";
        check("the library starts and finishes launching", HeadlessLoop.start(args[0], data.toString(), EPOCH, 640, 1388), "");
        loadingScene(partial);
        if (!partial) {
            nativeCallsOnTheGameThread();
            rewardedVideo();
            identityAndConfiguration();
            bridgeEdges();
        }
        lifecycle();
        TempTree.remove(data);
        Checks.finish();
    }

    /** The loading scene's reports and ad calls, through a host method that throws on one of them. */
    private static void loadingScene(boolean partial) {
        HeadlessLoop.step(6 * 60);  // loading ends within 5 s (the "jump" limit)
        List<String> firebase = calls("firebase:");
        int start = firebase.indexOf("firebase:start_loading||");
        int image = firebase.indexOf("firebase:start_imageloading||");
        int audio = firebase.indexOf("firebase:start_audioloading||");
        check("the loading stages arrive in order with two empty strings", start >= 0 && start < image && image < audio, firebase);
        check("a host method that throws does not stop the game (later reports arrive)",
              firebase.contains("firebase:end_loading||"), firebase);
        check("the banner is reported before it is shown",
              firebase.contains("firebase:ade_ready_to_show|ad_type|ad_banner"), firebase);
        List<String> mediation = calls("mediation:");
        if (partial) {
            equal("without IrBannerAd the other mediated calls still arrive", List.of("mediation:loadInterstitial", "mediation:loadVideo"), mediation);
        } else {
            equal("the mediated ads are loaded and the banner shown", List.of("mediation:loadInterstitial", "mediation:loadVideo", "mediation:banner"), mediation);
        }
        HeadlessLoop.step(3 * 60);
        check("the play scene follows the loading scene", probe("scene").equals("GameScene"), probe("scene"));
        check("the game goes on after the missing classes (game_start arrives)",
              calls("firebase:").contains("firebase:game_start||"), calls("firebase:"));
    }

    /** Native methods: at once on the game thread, handed over from any other thread. */
    private static void nativeCallsOnTheGameThread() throws InterruptedException {
        equal("this thread is the game thread", "1", probe("gameThread"));
        int before = Integer.parseInt(probe("interReady"));
        AdcbNative.nativeInterLoaded();
        equal("a native call on the game thread acts at once", Integer.toString(before + 1), probe("interReady"));

        Thread other = new Thread(AdcbNative::nativeInterLoaded, "host-ad-thread");
        other.start();
        other.join();
        equal("a native call from another thread waits for the game thread", Integer.toString(before + 1), probe("interReady"));
        equal("... in the task queue", "1", probe("pendingTasks"));
        HeadlessLoop.step(1);
        equal("... and acts in the next frame", Integer.toString(before + 2), probe("interReady"));

        AdcbNative.nativeVideoLoaded();
        equal("nativeVideoLoaded counts a loaded video", "1", probe("videoReady"));
    }

    private static void rewardedVideo() throws InterruptedException {
        rec.clear();
        rec.rewardOnShow = true;
        HeadlessLoop.showVideo();
        equal("a reward inside showAd runs onReward at once", "1", probe("onReward"));
        equal("the reward is counted", "1", probe("store:Qv_RWDNum"));
        equal("showIrVideo resets the video counter", "0", probe("videoReady"));
        check("the first reward of the first day is a milestone (Firebase, AppsFlyer)",
              rec.calls().contains("firebase:Rewarded_24_1||") && rec.calls().contains("appsflyer:Rewarded_24_1"), rec);
        HeadlessLoop.step(61);
        equal("a rewarded video never runs onNoReward", "0", probe("onNoReward"));

        rec.rewardOnShow = false;
        HeadlessLoop.showVideo();
        HeadlessLoop.step(61);
        equal("without a reward onNoReward runs one second later", "1", probe("onNoReward"));

        Thread late = new Thread(AdcbNative::nativeGiveReward, "late-reward");
        late.start();
        late.join();
        HeadlessLoop.step(1);
        equal("a reward after the video settled runs nothing", "1", probe("onReward"));
        equal("... but is counted", "2", probe("store:Qv_RWDNum"));
        check("... and reaches its milestones", rec.calls().contains("firebase:Rewarded_24_2||")
                                                 && rec.calls().contains("firebase:Rewarded_36_2||"), rec);
    }

    private static void identityAndConfiguration() throws InterruptedException {
        String lang = "en\u0000x";
        String userId = "user-\uD83D\uDE00-\u00e9";  // outside the BMP, and a 2-byte character
        Thread host = new Thread(() -> localInfoUtil.placeInfoCallBack(lang, "DE", userId, "org.pipfuse"), "identity");
        host.start();
        host.join();
        HeadlessLoop.step(1);
        equal("placeInfoCallBack stores an embedded NUL", lang, probe("lang"));
        equal("... and a character outside the BMP", userId, probe("userId"));
        equal("... and the other fields", "DE|org.pipfuse", probe("country") + "|" + probe("pkgName"));
        localInfoUtil.GgIdCallBack(null);
        equal("a null string from the host reads as empty text", "", probe("googleId"));
        localInfoUtil.udidCallBack("sign-1");
        equal("udidCallBack stores the sign", "sign-1", probe("sign"));
        localInfoUtil.placeInfoCallBack("", "", "", "");
        equal("empty texts replace the stored ones", "|||", probe("lang") + "|" + probe("country") + "|" + probe("userId") + "|" + probe("pkgName"));

        InitDataUtil.nativebackToc(new String[] {"http://127.0.0.1/0.zip", "http://127.0.0.1/1.zip"},
                                   new String[] {"c0", "c1"}, new String[] {"n0", "n\u00fc1"}, new String[] {"7", "8"},
                                   120, 0, 2);
        equal("the house-ad configuration arrives: backGap", "120", probe("backGap"));
        equal("... the lists", "n0,n\u00fc1|7,8", probe("names") + "|" + probe("ids"));
        equal("... and the first one starts the protect count", "1|2",
              probe("store:newInterProtect") + "|" + probe("store:newInterProtectNum"));
        InitDataUtil.nativebackToc(null, null, null, null, 60, 0, 9);
        equal("a later configuration leaves the count alone (null arrays read as empty)", "2|60",
              probe("store:newInterProtectNum") + "|" + probe("backGap"));
    }

    /** The bridge itself: conversions, missing parts, exceptions, threads. */
    private static void bridgeEdges() {
        String[] texts = {"", "plain", "a\u0000b", "\uD83D\uDE00 \uD83C\uDF89", "\u00e9\u20ac\u4e2d", "\u0000"};
        for (String s : texts) {
            String back = HeadlessLoop.callHost("testing/Echo", "echo", STRING_TO_STRING, new String[] {s});
            check("a string round-trips through both converters: " + s.codePoints().count() + " code points",
                  s.equals(back) && s.equals(Echo.last), "sent <" + s + "> host got <" + Echo.last + "> back <" + back + ">");
        }
        equal("an unpaired surrogate becomes U+FFFD", "\uFFFDx",
              HeadlessLoop.callHost("testing/Echo", "echo", STRING_TO_STRING, new String[] {"\uD800x"}));
        equal("int", "42", HeadlessLoop.callHost("testing/Echo", "twice", "(I)I", new String[] {"21"}));
        equal("long", "5000000001", HeadlessLoop.callHost("testing/Echo", "wide", "(J)J", new String[] {"5000000000"}));
        equal("boolean", "true", HeadlessLoop.callHost("testing/Echo", "not", "(Z)Z", new String[] {"0"}));
        equal("double", "1.25", HeadlessLoop.callHost("testing/Echo", "half", "(D)D", new String[] {"2.5"}));
        equal("String[]", "1", HeadlessLoop.callHost("testing/Echo", "count", "([Ljava/lang/String;)I", new String[] {"x"}));
        equal("a null String result reads as empty", "", HeadlessLoop.callHost("testing/Echo", "nullString", "()Ljava/lang/String;", new String[0]));
        equal("a missing class gives the default", "false",
              HeadlessLoop.callHost("testing/NoSuchClass", "anything", "(Ljava/lang/String;Ljava/lang/String;)Z", new String[] {"a", "b"}));
        equal("a missing method gives the default", "0", HeadlessLoop.callHost("testing/Echo", "nothere", "()I", new String[0]));
        equal("a method with another signature is missing too", "",
              HeadlessLoop.callHost("testing/Echo", "echo", "(I)Ljava/lang/String;", new String[] {"1"}));
        equal("a method that throws gives the default", "0", HeadlessLoop.callHost("testing/Echo", "boom", "()I", new String[0]));
        equal("the next call after an exception works", "ok", HeadlessLoop.callHost("testing/Echo", "echo", STRING_TO_STRING, new String[] {"ok"}));
        equal("a malformed signature gives the default", "", HeadlessLoop.callHost("testing/Echo", "echo", "(Ljava/lang/String", new String[] {"x"}));
        equal("a thread made by native code is attached and finds the host classes", "from a native thread \uD83D\uDE00",
              HeadlessLoop.callHostFromNativeThread("testing/Echo", "echo", STRING_TO_STRING, "from a native thread \uD83D\uDE00"));
        equal("... as its own Java thread", "pipfuse-native", Echo.lastThread);
    }

    private static void lifecycle() {
        HeadlessLoop.background();
        check("the move to the background stores its time", !probe("store:enterBackTime").isEmpty(), probe("store:enterBackTime"));
        HeadlessLoop.foreground();
        HeadlessLoop.step(60);
        check("the game runs on after a background and foreground", probe("scene").equals("GameScene"), probe("scene"));
    }
}
