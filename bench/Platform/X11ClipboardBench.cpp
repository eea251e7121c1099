// How long another program waits for the clipboard's text when one of our windows copied it and the windows' thread
// gives it no turn meanwhile (a host whose main thread waits for the answer): from asking to the text read, on a
// connection of the asker's own. Reference: a bare round trip to the server on that connection, timed beside each
// answer. Counters: "answer ms" (hosts ask on their interface thread: it is theirs to lose), "x round trip".
// Needs a display ($DISPLAY, e.g. under xvfb-run); skipped without one.
#include "X11Clipboard.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Asks for the clipboard as UTF-8 and waits for the answer, up to `limit`; whether it came.
bool askAndWait(Display* asker, Window reader, Atom clipboard, Atom utf8, Atom property, Clock::duration limit) {
    XConvertSelection(asker, clipboard, utf8, property, reader, CurrentTime);
    XFlush(asker);
    const auto deadline = Clock::now() + limit;
    XEvent e{};
    while (!XCheckTypedWindowEvent(asker, reader, SelectionNotify, &e)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(asker), POLLIN, 0};
        poll(&connection, 1, int(left));
    }
    XDeleteProperty(asker, reader, property);
    return e.xselection.property != None;
}

void Clipboard_AnsweredWhileTheWindowsThreadWaits(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("needs a display (run under xvfb-run)");
    Display* ours = XOpenDisplay(nullptr);
    Display* asker = XOpenDisplay(nullptr);
    if (!ours || !asker) return state.SkipWithError("cannot open the display");
    const Window root = DefaultRootWindow(ours);
    const Window window = XCreateSimpleWindow(ours, root, 0, 0, 1, 1, 0, 0, 0);
    const Window reader = XCreateSimpleWindow(asker, DefaultRootWindow(asker), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(asker, "CLIPBOARD", False), utf8 = XInternAtom(asker, "UTF8_STRING", False),
               property = XInternAtom(asker, "BENCH_CLIPBOARD", False);
    {
        X11Clipboard copied(ours, window);
        copied.own("Saw B\u00e4ss", CurrentTime);
        Clock::duration answers{}, roundTrips{};
        for (auto _ : state) {
            const auto asked = Clock::now();
            if (!askAndWait(asker, reader, clipboard, utf8, property, std::chrono::seconds(5))) {
                state.SkipWithError("no answer within 5 s");
                break;
            }
            const auto answered = Clock::now();
            XSync(asker, False);
            roundTrips += Clock::now() - answered;
            answers += answered - asked;
        }
        const double n = double(state.iterations());
        if (n > 0 && roundTrips.count() > 0) {
            state.counters["answer ms"] = std::chrono::duration<double, std::milli>(answers).count() / n;
            state.counters["x round trip"] = double(answers.count()) / double(roundTrips.count());
        }
    }
    XCloseDisplay(asker);
    XCloseDisplay(ours);
}
BENCHMARK(Clipboard_AnsweredWhileTheWindowsThreadWaits)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
