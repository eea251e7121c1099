// What the plug-in's open interface costs a host: the built bundle's X11 interface embedded in a window of the
// benchmark's own, as the lilv test host embeds it, and one idle call timed (one turn: X events, the main queue,
// redraw when anything changed, parameters sent to the host). Hosts call idle about 30 times a second, so each
// turn here follows the last by 33 ms, in which the screens' timers come due as they would in a host.
//   - at rest: the instance renders silence on another thread;
//   - meters moving: a note sounds, so the level meters move and the window is redrawn as often as they ask.
// Counters in the idle thread's CPU time: "us" per turn and "core at 30 Hz", the share of one core the interface
// takes from the host's interface thread. Needs a display ($DISPLAY, e.g. under xvfb-run); skipped without one.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "SubhowlURI.h"
#include "ThreadTimeBench.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {


// One instance with its interface open inside a parent window, rendering on its own thread; its settings in a
// temporary home, past the first run's welcome.
class OpenInterface {
public:
    explicit OpenInterface(bool playing) {
        home_ = std::filesystem::temp_directory_path() / ("subhowl-interface-bench-" + std::to_string(getpid()));
        const auto shared = home_ / ".local/share/subhowl/Shared/group.org.subhowl.shared";
        std::filesystem::create_directories(shared);
        std::ofstream(shared / "settings.json") << R"({"firstRun": false})";
        if (const char* home = std::getenv("HOME")) oldHome_ = home;
        ::setenv("HOME", home_.c_str(), 1);

        display_ = XOpenDisplay(nullptr);
        const int screen = DefaultScreen(display_);
        parent_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 1024, 768, 0, 0, 0);
        XMapWindow(display_, parent_);
        XSync(display_, False);
        host_ = std::make_unique<LV2TestHost>(SX_SUBHOWL_BUNDLE, kSubhowlURI);
        synth_ = std::make_unique<LV2TestInstance>(*host_, 48000);
        if (!synth_->valid()) return;
        interface_ = std::make_unique<LV2TestInterface>(*host_, *synth_, parent_);
        rendering_ = true;
        // A host's audio thread: blocks of 256 frames about as often as they last; the note struck again each
        // second so that it never fades.
        renderer_ = std::thread([this, playing] {
            for (int block = 0; rendering_; ++block) {
                if (playing && block % 188 == 0) synth_->noteOn(0, 36, 110);
                synth_->runInPlace(256);
                std::this_thread::sleep_for(std::chrono::microseconds(5333));
            }
        });
        // Opened and drawn, the meters' clock running.
        for (int turn = 0; turn < 30; ++turn) idleAtHostRate();
    }
    ~OpenInterface() {
        rendering_ = false;
        if (renderer_.joinable()) renderer_.join();
        interface_.reset();
        synth_.reset();
        host_.reset();
        if (display_) {
            XDestroyWindow(display_, parent_);
            XCloseDisplay(display_);
        }
        if (!oldHome_.empty()) ::setenv("HOME", oldHome_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    bool valid() const { return interface_ && interface_->valid() && interface_->hasIdleInterface(); }
    void idleAtHostRate() {
        interface_->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }

private:
    std::filesystem::path home_;
    std::string oldHome_;
    Display* display_ = nullptr;
    Window parent_ = 0;
    std::unique_ptr<LV2TestHost> host_;
    std::unique_ptr<LV2TestInstance> synth_;
    std::unique_ptr<LV2TestInterface> interface_;
    std::thread renderer_;
    std::atomic<bool> rendering_{false};
};

void timeIdleTurns(benchmark::State& state, bool playing) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("needs a display (run under xvfb-run)");
    OpenInterface open(playing);
    if (!open.valid()) return state.SkipWithError("the interface of subhowl.lv2 did not open");
    // The sleep between turns costs the thread no processor time: only the turn is counted.
    const double perTurn = measureThreadTime(state, "us", [&] { open.idleAtHostRate(); });
    state.counters["core at 30 Hz"] = 30 * perTurn / 1e6;
}

void PluginInterface_IdleTurnAtRest(benchmark::State& state) { timeIdleTurns(state, false); }
BENCHMARK(PluginInterface_IdleTurnAtRest)->Unit(benchmark::kMillisecond)->Iterations(150);

void PluginInterface_IdleTurnMetersMoving(benchmark::State& state) { timeIdleTurns(state, true); }
BENCHMARK(PluginInterface_IdleTurnMetersMoving)->Unit(benchmark::kMillisecond)->Iterations(150);

}  // namespace
