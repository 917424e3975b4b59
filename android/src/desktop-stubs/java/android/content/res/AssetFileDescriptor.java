package android.content.res;

import java.io.Closeable;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.IOException;

/** Desktop stand-in: the whole of one file of the asset tree. */
public class AssetFileDescriptor implements Closeable {
    private final FileInputStream in;
    private final long length;

    AssetFileDescriptor(File file) throws IOException {
        in = new FileInputStream(file);
        length = file.length();
    }
    public FileDescriptor getFileDescriptor() {
        try {
            return in.getFD();
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }
    public long getStartOffset() { return 0; }
    public long getLength() { return length; }
    @Override public void close() throws IOException { in.close(); }
}
