package org.pipfuse;

import android.content.ActivityNotFoundException;
import android.content.Context;
import android.content.Intent;
import android.net.Uri;
import android.os.Vibrator;
import android.util.Log;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Arrays;
import java.util.Locale;
import java.util.UUID;
import org.pipfuse.qvinter.localInfoUtil;

/** The services an app gets without wiring any SDK (see HostServices). */
final class Defaults {
    private Defaults() {}

    static final String TAG = "pipfuse";

    private static AndroidAudio audio;  // made on first use: it needs the running activity

    static synchronized HostServices.Audio audio() {
        if (audio == null) audio = new AndroidAudio(AppActivity.current());
        return audio;
    }

    static final HostServices.Analytics ANALYTICS = new HostServices.Analytics() {
        @Override public void firebase(String event, String[] params) { Log.d(TAG, "firebase " + event + " " + Arrays.toString(params)); }
        @Override public void firebaseInt(String event, String name, int value) { Log.d(TAG, "firebase " + event + " " + name + "=" + value); }
        @Override public void facebook(String event) { Log.d(TAG, "facebook " + event); }
        @Override public void appsFlyer(String event) { Log.d(TAG, "appsflyer " + event); }
        @Override public void appsFlyerInt(String event, String name, int value) { Log.d(TAG, "appsflyer " + event + " " + name + "=" + value); }
        @Override public void dataReport(String event, String[] pairs) { Log.d(TAG, "report " + event + " " + Arrays.toString(pairs)); }
    };

    /** No mediation SDK: nothing loads, so the library never hears of a loaded ad or a reward. */
    static final HostServices.Mediation MEDIATION = new HostServices.Mediation() {
        @Override public void createAndLoadBanner() {}
        @Override public void removeBanner() {}
        @Override public void loadInterstitial() {}
        @Override public void showInterstitial() {}
        @Override public void loadVideo() {}
        @Override public void showVideo() {}
    };

    /** Locale, a random install id kept in the files directory, no advertising id. */
    static final HostServices.Identity IDENTITY = new HostServices.Identity() {
        @Override public void requestLocalInfo() {
            Context context = AppActivity.current();
            Locale locale = Locale.getDefault();
            localInfoUtil.placeInfoCallBack(locale.getLanguage(), locale.getCountry(), installId(context),
                                            context != null ? context.getPackageName() : "");
        }
        @Override public void requestAdvertisingId() { localInfoUtil.GgIdCallBack(""); }
        @Override public void requestSign() { localInfoUtil.udidCallBack(UUID.randomUUID().toString()); }
    };

    /** No configuration ever arrives; an archive passes when its SHA-256 (hex) is the check value. */
    static final HostServices.HouseAds HOUSE_ADS = new HostServices.HouseAds() {
        @Override public void fetchConfiguration(String tag, String screenSize, String country, String lang,
                                                 String googleId, String userId, String lifeTime, String level) {}
        @Override public boolean isArchiveComplete(String zipPath, String check) {
            return check != null && check.equalsIgnoreCase(sha256(new File(zipPath)));
        }
    };

    static final HostServices.Platform PLATFORM = new HostServices.Platform() {
        @Override public void openStore(String link) { view(link); }
        @Override public void openUrl(String url) { view(url); }
        @Override public void vibrate() {
            Context context = AppActivity.current();
            Object service = context != null ? context.getSystemService(Context.VIBRATOR_SERVICE) : null;
            if (service instanceof Vibrator && ((Vibrator) service).hasVibrator()) ((Vibrator) service).vibrate(60);
        }
    };

    private static void view(String link) {
        Context context = AppActivity.current();
        if (context == null || link == null || link.isEmpty()) return;
        try {
            context.startActivity(new Intent(Intent.ACTION_VIEW, Uri.parse(link)).addFlags(Intent.FLAG_ACTIVITY_NEW_TASK));
        } catch (ActivityNotFoundException e) {
            Log.w(TAG, "nothing opens " + link);
        }
    }

    private static String installId(Context context) {
        if (context == null) return "";
        File file = new File(context.getFilesDir(), "install-id");
        try {
            if (file.isFile()) return new String(Files.readAllBytes(file.toPath()), StandardCharsets.UTF_8).trim();
            String id = UUID.randomUUID().toString();
            File parent = file.getParentFile();
            if (parent != null) parent.mkdirs();
            Files.write(file.toPath(), id.getBytes(StandardCharsets.UTF_8));
            return id;
        } catch (IOException e) {
            Log.w(TAG, "install id: " + e);
            return "";
        }
    }

    static String sha256(File file) {
        try (InputStream in = new FileInputStream(file)) {
            MessageDigest digest = MessageDigest.getInstance("SHA-256");
            byte[] buffer = new byte[8192];
            for (int n; (n = in.read(buffer)) > 0; ) digest.update(buffer, 0, n);
            StringBuilder hex = new StringBuilder();
            for (byte b : digest.digest()) hex.append(String.format("%02x", b));
            return hex.toString();
        } catch (IOException | NoSuchAlgorithmException e) {
            return "";
        }
    }
}
