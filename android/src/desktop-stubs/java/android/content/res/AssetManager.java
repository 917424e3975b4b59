package android.content.res;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.Arrays;

/**
 * Desktop stand-in: the asset tree is the directory named by the system property
 * "pipfuse.assets" (none: an empty tree). list() gives a folder's entries, sorted, and nothing
 * for a file; open() reads a file, openFd() gives its descriptor.
 */
public class AssetManager {
    private static File resolve(String path) {
        String root = System.getProperty("pipfuse.assets");
        return root == null ? null : new File(root, path);
    }

    public String[] list(String path) throws IOException {
        File f = resolve(path);
        String[] names = f != null && f.isDirectory() ? f.list() : null;
        if (names == null) return new String[0];
        Arrays.sort(names);
        return names;
    }

    public AssetFileDescriptor openFd(String path) throws IOException {
        File f = resolve(path);
        if (f == null || !f.isFile()) throw new java.io.FileNotFoundException("no asset " + path);
        return new AssetFileDescriptor(f);
    }

    public InputStream open(String path) throws IOException {
        File f = resolve(path);
        if (f == null || !f.isFile()) throw new IOException("no asset " + path);
        return new FileInputStream(f);
    }
}
