package android.content;

import android.content.res.AssetManager;
import java.io.File;

/** Desktop stand-in. */
public class Context {
    public static final String VIBRATOR_SERVICE = "vibrator";

    public Object getSystemService(String name) { return null; }
    public File getFilesDir() { return new File(System.getProperty("java.io.tmpdir"), "pipfuse-files"); }
    public AssetManager getAssets() { return new AssetManager(); }
    public String getPackageName() { return "org.pipfuse"; }
    public void startActivity(Intent intent) {}
}
