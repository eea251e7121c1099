// The screens beside the instrument's other threads, built to be run under ThreadSanitizer too (make test-tsan):
// knobs dragged on the main thread while another thread renders, and controller changes on a MIDI thread while
// the main thread learns bindings and saves and applies the settings. In every build the values end sound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "Panels/ParameterPanelFixture.h"
#include "SXMIDIEvent.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "SynthUIButton.h"

namespace {

using P = BaseParameter;
using namespace std::chrono_literals;

class ParentControllerThreadingTests : public ParameterPanelFixture {
protected:
    // A finger dragging the knob up and down, `strokes` times.
    void drag(const std::shared_ptr<ImageKnob>& knob, int strokes) {
        const CGPoint centre = knob->convert(CGPoint{knob->bounds().width() / 2, knob->bounds().height() / 2}, nullptr);
        auto finger = window->touchDown(centre);
        for (int i = 0; i < strokes; ++i) {
            const CGFloat y = centre.y + (i % 2 ? 60 : -60);
            window->touchMove(finger, {centre.x, y});
        }
        window->touchUp(finger, centre);
        drain();
    }
    void tap(const std::shared_ptr<UIView>& view) {
        window->tap(view->convert(CGPoint{view->bounds().width() / 2, view->bounds().height() / 2}, nullptr));
        drain();
    }
};

TEST_F(ParentControllerThreadingTests, KnobsDraggedOnTheMainThreadWhileAnotherThreadRenders) {
    launchWithConductor();
    startRendering();
    conductor->noteOn(36, 110, 0);
    conductor->audioQueue()->sync([] {});
    std::atomic<bool> dragging{true};
    std::atomic<long> calls{0}, failed{0}, unfinite{0};
    std::thread renderer([&] {
        auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), callFrames);
        while (dragging.load(std::memory_order_acquire) || calls.load() < 4) {
            if (SXManager::engine()->renderOffline(callFrames, *buffer) != AVAudioEngineManualRenderingStatus::success)
                failed.fetch_add(1);
            for (AVAudioFrameCount f = 0; f < callFrames; ++f)
                if (!std::isfinite(buffer->floatChannelData()[0][f])) unfinite.fetch_add(1);
            calls.fetch_add(1);
        }
    });
    // Every knob of both panels, while the renderer runs through a few calls at least.
    const auto until = std::chrono::steady_clock::now() + 300ms;
    do {
        for (ChildView shown : {ChildView::mainView, ChildView::moreView}) {
            container->showChildView(shown);
            auto& panel = shown == ChildView::mainView ? static_cast<ControlPanel&>(mainPanel()) : morePanel();
            for (const auto& control : panel.controls())
                if (auto knob = std::dynamic_pointer_cast<ImageKnob>(control)) drag(knob, 4);
        }
    } while (std::chrono::steady_clock::now() < until || calls.load() < 4);
    dragging.store(false, std::memory_order_release);
    renderer.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(unfinite.load(), 0);

    // The shown knobs and their parameters agree once the echoes are in.
    drain();
    for (const auto& control : morePanel().controls())
        if (auto knob = std::dynamic_pointer_cast<ImageKnob>(control)) {
            EXPECT_FLOAT_EQ(float(knob->knobValue()), knob->parameter()->param()->value());
        }
}

TEST_F(ParentControllerThreadingTests, ControllersOnAMIDIThreadWhileLearnAssignsAndTheSettingsApply) {
    launchWithConductor();
    auto midi = SXManager::midi();
    midi->addListener(conductor);
    midi->addListener(container);
    container->showChildView(ChildView::moreView);
    auto cutoff = morePanel().outlets().cutoffKnob.lock();
    std::atomic<bool> learning{true};
    std::atomic<long> messages{0};
    std::thread input([&] {
        for (int i = 0; learning.load(std::memory_order_acquire) || messages.load() < 200; ++i) {
            midi->handleMIDIMessage(SXMIDIEvent({0xB0, std::uint8_t(70 + i % 8), std::uint8_t(i % 128)}, 0), 1);
            messages.fetch_add(1);
            std::this_thread::sleep_for(100us);  // a fast controller on a wire sends about one a millisecond
        }
    });
    const auto until = std::chrono::steady_clock::now() + 300ms;
    for (int round = 0; std::chrono::steady_clock::now() < until || messages.load() < 200; ++round) {
        tap(container->midiLearnButton());  // on
        tap(cutoff);
        drain();
        tap(container->midiLearnButton());  // off: collects and saves the bindings
        container->settingsManager().loadOrCreate();  // and applies them again
    }
    learning.store(false, std::memory_order_release);
    input.join();
    drain();

    // Learned once more with only this thread at work, the binding holds and moves the parameter.
    tap(container->midiLearnButton());
    tap(cutoff);
    std::thread([&] { midi->handleMIDIMessage(SXMIDIEvent({0xB0, 74, 0}, 0), 1); }).join();
    drain();
    tap(container->midiLearnButton());
    EXPECT_EQ(conductor->filterCutoffControl()->midiControllers(), std::vector<std::uint8_t>{74});
    midi->handleMIDIMessage(SXMIDIEvent({0xB0, 74, 127}, 0), 1);
    drain();
    EXPECT_FLOAT_EQ(value(P::cutoff), 1.0f);
    EXPECT_FLOAT_EQ(float(cutoff->knobValue()), 1.0f);
}

}  // namespace
