package org.pipfuse.testing;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.pipfuse.HostServices;
import org.pipfuse.irBidding.AdcbNative;

/** TEST ONLY: every host service at once, recording each call as "service:name|arg|arg...". */
public final class Recorder implements HostServices.Analytics, HostServices.Mediation, HostServices.Identity,
                                HostServices.HouseAds, HostServices.Platform, HostServices.Audio {
    private final List<String> calls = new ArrayList<>();
    /** An analytics event whose call throws, to prove the library survives it. */
    public volatile String throwOn = "";
    /** showVideo reports a reward inside the call, as a host that finishes at once would. */
    public volatile boolean rewardOnShow = false;
    public volatile boolean zipComplete = false;

    public synchronized List<String> calls() { return new ArrayList<>(calls); }
    public synchronized void clear() { calls.clear(); }

    private synchronized void add(String service, String name, String... args) {
        StringBuilder b = new StringBuilder(service).append(':').append(name);
        for (String a : args) b.append('|').append(a);
        calls.add(b.toString());
    }

    private void analytics(String service, String event, String... args) {
        add(service, event, args);
        if (event.equals(throwOn)) throw new RuntimeException("analytics refuses " + event);
    }

    @Override public void firebase(String event, String[] params) { analytics("firebase", event, params); }
    @Override public void firebaseInt(String event, String name, int value) { analytics("firebaseInt", event, name, Integer.toString(value)); }
    @Override public void facebook(String event) { analytics("facebook", event); }
    @Override public void appsFlyer(String event) { analytics("appsflyer", event); }
    @Override public void appsFlyerInt(String event, String name, int value) { analytics("appsflyerInt", event, name, Integer.toString(value)); }
    @Override public void dataReport(String event, String[] pairs) { analytics("report", event, pairs); }

    @Override public void createAndLoadBanner() { add("mediation", "banner"); }
    @Override public void removeBanner() { add("mediation", "removeBanner"); }
    @Override public void loadInterstitial() { add("mediation", "loadInterstitial"); }
    @Override public void showInterstitial() { add("mediation", "showInterstitial"); }
    @Override public void loadVideo() { add("mediation", "loadVideo"); }
    @Override public void showVideo() {
        add("mediation", "showVideo");
        if (rewardOnShow) AdcbNative.nativeGiveReward();
    }

    @Override public void requestLocalInfo() { add("identity", "localInfo"); }
    @Override public void requestAdvertisingId() { add("identity", "advertisingId"); }
    @Override public void requestSign() { add("identity", "sign"); }

    @Override public void fetchConfiguration(String tag, String screenSize, String country, String lang, String googleId,
                                             String userId, String lifeTime, String level) {
        add("houseAds", "fetch", tag, screenSize, country, lang, googleId, userId, lifeTime, level);
    }
    @Override public boolean isArchiveComplete(String zipPath, String check) {
        add("houseAds", "check", zipPath, check);
        return zipComplete;
    }

    @Override public void openStore(String link) { add("platform", "store", link); }
    @Override public void openUrl(String url) { add("platform", "url", url); }
    @Override public void vibrate() { add("platform", "vibrate"); }

    private int audioIds = 1;
    private synchronized int audioId() { return audioIds++; }
    @Override public boolean preloadEffect(String name) { add("audio", "preload", name); return true; }
    @Override public int playEffect(String name, boolean loop, float volume) {
        add("audio", "effect", name, Boolean.toString(loop), Float.toString(volume));
        return audioId();
    }
    @Override public void stopEffect(int id) { add("audio", "stopEffect", Integer.toString(id)); }
    @Override public void stopAllEffects() { add("audio", "stopAllEffects"); }
    @Override public void releaseEffects() { add("audio", "releaseEffects"); }
    @Override public int playMusic(String name, boolean loop, float volume) {
        add("audio", "music", name, Boolean.toString(loop), Float.toString(volume));
        return audioId();
    }
    @Override public void stopMusic() { add("audio", "stopMusic"); }
    @Override public void pauseAll() { add("audio", "pauseAll"); }
    @Override public void resumeAll() { add("audio", "resumeAll"); }

    @Override public synchronized String toString() { return Arrays.toString(calls.toArray()); }
}
