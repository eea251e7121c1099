#pragma once

// Which thread is the process's main thread: the one that ran static initialisation (the thread of
// main()), unless a host-driven process names another with setMainThread().
class Thread {
public:
    static bool isMainThread();
    // Makes the calling thread the main thread (a plug-in whose host drives it from its own UI thread).
    static void setMainThread();
};
