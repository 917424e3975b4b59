package org.pipfuse;

/**
 * The services behind the host classes that the library calls (AppActivity, qvinter.*, utils.*,
 * irBidding.*). Those classes are thin static facades with the signatures the library looks up;
 * each forwards to one of the services here, so an app wires in its analytics and ad-mediation
 * SDKs by installing its own implementations (and tests install recorders) without touching the
 * facades. Every setter takes null to restore the default.
 *
 * The defaults need nothing but Android: analytics go to the log, no mediated ad ever loads, the
 * device identity comes from the locale and a random id, house ads have no configuration, and
 * links open through an intent of the running activity.
 *
 * Sound is the audio service behind HostAudio: by default SoundPool for the effects and MediaPlayer
 * for the music track, working on an audio thread of their own.
 *
 * The library calls the facades on its game thread (the render thread). An implementation may
 * answer at once (a native callback inside the call) or later from any thread.
 */
public final class HostServices {
    private HostServices() {}

    /** Firebase, Facebook, AppsFlyer and the data-report service. */
    public interface Analytics {
        /** Firebase string event: two or four parameter strings (name, value, ...). */
        void firebase(String event, String[] params);
        void firebaseInt(String event, String name, int value);
        void facebook(String event);
        void appsFlyer(String event);
        void appsFlyerInt(String event, String name, int value);
        /** Data report with 0, 1, 3 or 5 name/value pairs, flattened. */
        void dataReport(String event, String[] pairs);
    }

    /** The ad-mediation service: reports back through irBidding.AdcbNative. */
    public interface Mediation {
        void createAndLoadBanner();
        void removeBanner();
        void loadInterstitial();
        void showInterstitial();
        void loadVideo();
        void showVideo();
    }

    /** Device identity: answers through qvinter.localInfoUtil's native callbacks. */
    public interface Identity {
        void requestLocalInfo();
        void requestAdvertisingId();
        void requestSign();
    }

    /** The house-ad configuration (answered through InitDataUtil.nativebackToc) and archive check. */
    public interface HouseAds {
        void fetchConfiguration(String tag, String screenSize, String country, String lang, String googleId,
                                String userId, String lifeTime, String level);
        boolean isArchiveComplete(String zipPath, String check);
    }

    /** Store and web links, vibration. */
    public interface Platform {
        void openStore(String link);
        void openUrl(String url);
        void vibrate();
    }

    /**
     * Effects and the music track by asset name (a path below the app's resource assets; an absolute
     * path names a file). Ids are the service's own: an id > 0, or 0 when nothing can play. The
     * calls come on the game thread and must return at once; playing happens elsewhere.
     */
    public interface Audio {
        /** True when the sound exists; it is loaded meanwhile. */
        boolean preloadEffect(String name);
        int playEffect(String name, boolean loop, float volume);
        void stopEffect(int id);
        void stopAllEffects();
        /** Forgets every loaded effect (and stops what plays). */
        void releaseEffects();
        /** The one music track: replaces the one that plays. */
        int playMusic(String name, boolean loop, float volume);
        void stopMusic();
        void pauseAll();
        void resumeAll();
    }

    private static volatile Analytics analytics;
    private static volatile Mediation mediation;
    private static volatile Identity identity;
    private static volatile HouseAds houseAds;
    private static volatile Platform platform;
    private static volatile Audio audio;

    public static Analytics analytics() { Analytics a = analytics; return a != null ? a : Defaults.ANALYTICS; }
    public static Mediation mediation() { Mediation m = mediation; return m != null ? m : Defaults.MEDIATION; }
    public static Identity identity() { Identity i = identity; return i != null ? i : Defaults.IDENTITY; }
    public static HouseAds houseAds() { HouseAds h = houseAds; return h != null ? h : Defaults.HOUSE_ADS; }
    public static Platform platform() { Platform p = platform; return p != null ? p : Defaults.PLATFORM; }
    public static Audio audio() { Audio a = audio; return a != null ? a : Defaults.audio(); }

    public static void setAnalytics(Analytics a) { analytics = a; }
    public static void setMediation(Mediation m) { mediation = m; }
    public static void setIdentity(Identity i) { identity = i; }
    public static void setHouseAds(HouseAds h) { houseAds = h; }
    public static void setPlatform(Platform p) { platform = p; }
    public static void setAudio(Audio a) { audio = a; }
}
