// What the app's window costs the processor. The window host repaints the whole window whenever anything in it
// needs display, so a frame of the main screen is the whole 1024 x 768 window; the meters will ask for one 12
// times a second. At rest the host's loop turns up to 60 times a second with nothing to draw.
//   - a plain fill of the window's surface (the reference);
//   - one window frame drawn into a new image surface, as the host paints (without the copy to the display);
//   - with a display ($DISPLAY, e.g. under Xvfb): one frame painted and copied to the X window, and one idle turn
//     of the window loop.
// Counters in the thread's CPU time: "us" per step, "x fill" against the plain fill, and the share of one core at
// 12 frames a second ("core at 12 fps") or at 60 idle turns a second ("core at rest").
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "AppResources.h"
#include "CGContext.h"
#include "DispatchQueue.h"
#include "FileManager.h"
#include "FilePersistence.h"
#include "AppGroup.h"
#include "NullAudioDevice.h"
#include "SXManager.h"
#include "SXMIDI.h"
#include "StandaloneParentController.h"
#include "SubhowlStoryboards.h"
#include "ThreadTimeBench.h"
#include "UIApplication.h"
#include "UIStoryboard.h"
#include "UIWindow.h"
#include "UIWindowHost.h"

namespace {

constexpr int width = 1024, height = 768;
double fillMicroseconds = 0;

template <typename Step>
double measure(benchmark::State& state, Step step) {
    const double perStep = measureThreadTime(state, "us", step);
    if (fillMicroseconds > 0) state.counters["x fill"] = perStep / fillMicroseconds;
    return perStep;
}

// The app's main screen in a window of its own, on a silent device, with its files in a temporary home.
class MainScreen {
public:
    MainScreen() {
        home_ = std::filesystem::temp_directory_path() / ("subhowl-bench-" + std::to_string(getpid()));
        FileManager::defaultManager().setRootForTesting(home_);
        FilePersistence::saveData(R"({"firstRun": false})", AppGroup::sharedContainer(), "settings.json");
        AudioDevice::setDefaultFactory([] {
            auto device = std::make_shared<NullAudioDevice>();
            device->setManualPumping(true);
            return device;
        });
        AppResources::useMainBundle();
        SubhowlStoryboards::registerAll([] { return std::make_shared<StandaloneParentController>(); });
        window = std::make_shared<UIWindow>(CGRect(0, 0, width, height));
        window->setRootViewController(UIStoryboard::make("Parent")->instantiateInitialViewController());
        window->makeKeyAndVisible();
        DispatchQueue::main().drain();
    }
    ~MainScreen() {
        SXManager::midi()->clearListeners();
        window.reset();
        SXManager::resetForTesting();
        AudioDevice::setDefaultFactory(nullptr);
        UIApplication::shared().setKeyWindow(nullptr);
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    std::shared_ptr<UIWindow> window;

private:
    std::filesystem::path home_;
};

void PlainFill_Window(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    CGContext c(surface, width, height, 1);
    fillMicroseconds = measure(state, [&] {
        c.setFillColor({0.1, 0.1, 0.1, 1});
        c.fill(CGRect(0, 0, width, height));
    });
    cairo_surface_destroy(surface);
}
BENCHMARK(PlainFill_Window)->Unit(benchmark::kMicrosecond);

void MainScreen_WindowFrame(benchmark::State& state) {
    MainScreen screen;
    const double perFrame = measure(state, [&] {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        {
            CGContext context(image, width, height, 1);
            screen.window->render(context);
        }
        cairo_surface_flush(image);
        cairo_surface_destroy(image);
    });
    state.counters["core at 12 fps"] = 12 * perFrame / 1e6;
}
BENCHMARK(MainScreen_WindowFrame)->Unit(benchmark::kMicrosecond);

// The main screen shown on the display, its first frame drawn; none (the benchmark skipped) without a display.
std::unique_ptr<UIWindowHost> shown(benchmark::State& state, MainScreen& screen) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return nullptr;
    }
    auto host = UIWindowHost::open(screen.window, {});
    while (!host->isMapped() && host->processEvents(0.05)) {}
    host->processEvents(0);
    return host;
}

void MainScreen_FrameOnDisplay(benchmark::State& state) {
    MainScreen screen;
    auto host = shown(state, screen);
    if (!host) return;
    const double perFrame = measure(state, [&] { host->redraw(); });
    state.counters["core at 12 fps"] = 12 * perFrame / 1e6;
}
BENCHMARK(MainScreen_FrameOnDisplay)->Unit(benchmark::kMicrosecond);

void WindowLoop_IdleTurn(benchmark::State& state) {
    MainScreen screen;
    auto host = shown(state, screen);
    if (!host) return;
    const double perTurn = measure(state, [&] { host->processEvents(0); });
    state.counters["core at rest"] = 60 * perTurn / 1e6;
}
BENCHMARK(WindowLoop_IdleTurn)->Unit(benchmark::kMicrosecond);

}  // namespace
