package android.app;

import android.content.Context;
import android.os.Bundle;
import android.view.View;

/** Desktop stand-in. */
public class Activity extends Context {
    protected void onCreate(Bundle savedInstanceState) {}
    protected void onPause() {}
    protected void onResume() {}
    protected void onDestroy() {}
    public void setContentView(View view) {}
    public void runOnUiThread(Runnable action) { action.run(); }
}
