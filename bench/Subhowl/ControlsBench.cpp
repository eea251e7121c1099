// What the controls cost to draw, each against a plain fill of the same area in the same run (one pixel a point):
//   - a full redraw of a three-octave keyboard at 1024 x 300 points with a chord held;
//   - one knob drag step: a moved touch through the window, the film-strip knob switching its frame, and its redraw.
// Counters: "us/draw" and "x fill" (the draw's time over the plain fill's), both in the thread's CPU time, so that
// other work on the machine does not skew the ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <map>
#include <memory>
#include <string>

#include "CGContext.h"
#include "ImageKnob.h"
#include "SubhowlBundles.h"
#include "SynthKeyboard.h"
#include "ThreadTimeBench.h"
#include "UIImage.h"
#include "UITouch.h"
#include "UIViewController.h"
#include "UIWindow.h"

namespace {

constexpr CGSize keyboardSize{1024, 300};
constexpr CGSize knobSize{65, 66};

// Plain-fill time by area name, filled by the reference benchmarks, which run first.
std::map<std::string, double> fillMicroseconds;

// An image surface and its context, made once so that only the drawing is measured.
class Canvas {
public:
    explicit Canvas(CGSize size)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size.width), int(size.height))),
          context_(surface_, int(size.width), int(size.height), 1) {}
    ~Canvas() { cairo_surface_destroy(surface_); }
    CGContext& context() { return context_; }

private:
    cairo_surface_t* surface_;
    CGContext context_;
};

template <typename Step>
double measure(benchmark::State& state, Step step) {
    return measureThreadTime(state, "us/draw", step);
}

void compare(benchmark::State& state, const std::string& area, double perStep) {
    if (auto reference = fillMicroseconds.find(area); reference != fillMicroseconds.end())
        state.counters["x fill"] = perStep / reference->second;
}

void PlainFill(benchmark::State& state, CGSize size, const std::string& area) {
    Canvas canvas(size);
    CGContext& c = canvas.context();
    fillMicroseconds[area] = measure(state, [&] {
        c.setFillColor({0.2, 0.2, 0.2, 1});
        c.fill(CGRect(0, 0, size.width, size.height));
    });
}
BENCHMARK_CAPTURE(PlainFill, Keyboard, keyboardSize, std::string("keyboard"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFill, Knob, knobSize, std::string("knob"))->Unit(benchmark::kMicrosecond);

void Keyboard_FullRedrawWithChord(benchmark::State& state) {
    auto keyboard = std::make_shared<SynthKeyboard>(CGRect(0, 0, keyboardSize.width, keyboardSize.height));
    keyboard->setOctaveCount(3);
    keyboard->setPolyphonicMode(true);
    for (uint8_t note : {60, 64, 67, 70}) keyboard->pressAdded(note, 127, false);
    Canvas canvas(keyboardSize);
    compare(state, "keyboard", measure(state, [&] { keyboard->render(canvas.context()); }));
}
BENCHMARK(Keyboard_FullRedrawWithChord)->Unit(benchmark::kMicrosecond);

void Knob_DragStep(benchmark::State& state) {
    UIImage::setResourceFolder(SubhowlBundles::buildResourcesDirectory().string());
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 400, 400));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    auto knob = std::make_shared<ImageKnob>(NSCoder(CGRect(100, 100, knobSize.width, knobSize.height)));
    knob->setTotalFrames(ImageKnob::generatedStripFrames);
    if (knob->imageArray().empty()) {
        state.SkipWithError("no film strip in the build's resources");
        return;
    }
    root->view()->addSubview(knob);
    Canvas canvas(knobSize);
    auto touch = window->touchDown({130, 130});
    // Back and forth across the whole range, a new frame every step or two.
    CGFloat x = 130, dx = 3;
    compare(state, "knob", measure(state, [&] {
                if (x > 330 || x < 130) dx = -dx;
                x += dx;
                window->touchMove(touch, {x, 130});
                knob->render(canvas.context());
            }));
    window->touchUp(touch, {x, 130});
    UIImage::setResourceFolder("");
}
BENCHMARK(Knob_DragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
