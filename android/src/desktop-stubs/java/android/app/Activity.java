package android.app;

import android.content.Context;
import android.os.Bundle;
import android.view.View;

/** Desktop stand-in. getContentViewForDesktop exists only here, for tests that drive the view. */
public class Activity extends Context {
    private View content;

    protected void onCreate(Bundle savedInstanceState) {}
    protected void onPause() {}
    protected void onResume() {}
    protected void onDestroy() {}
    public void setContentView(View view) { content = view; }
    public void runOnUiThread(Runnable action) { action.run(); }
    public View getContentViewForDesktop() { return content; }
}
