package android.content.res;

import java.io.IOException;
import java.io.InputStream;

/** Desktop stand-in: an empty asset tree. */
public class AssetManager {
    public String[] list(String path) throws IOException { return new String[0]; }
    public InputStream open(String path) throws IOException { throw new IOException("no asset " + path); }
}
