#pragma once

#include <thread>

// Which thread is the process's main thread: the one that ran static initialisation (the thread of
// main()), unless a host-driven process names another with setMainThread().
class Thread {
public:
    static bool isMainThread();
    // Makes the calling thread the main thread (a plug-in whose host drives it from its own UI thread). Returns the
    // thread that was the main thread until then.
    static std::thread::id setMainThread();
    // The calling thread, while it is the main thread, gives the role back to `thread` (what setMainThread returned):
    // a thread that named itself does so as it ends.
    static void handMainThreadBack(std::thread::id thread);
};
