package android.content;

import android.content.res.AssetManager;
import java.io.File;

/**
 * Desktop stand-in. The files directory is the system property "pipfuse.filesDir" (default: a
 * folder in the temporary directory); the assets are those of AssetManager.
 */
public class Context {
    public static final String VIBRATOR_SERVICE = "vibrator";

    public Object getSystemService(String name) { return null; }
    public File getFilesDir() {
        String dir = System.getProperty("pipfuse.filesDir");
        return dir != null ? new File(dir) : new File(System.getProperty("java.io.tmpdir"), "pipfuse-files");
    }
    public AssetManager getAssets() { return new AssetManager(); }
    public String getPackageName() { return "org.pipfuse"; }
    public void startActivity(Intent intent) {}
}
