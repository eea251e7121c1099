// The engine's render calls allocate nothing while the screens turn knobs, learn a controller and apply what
// it sends: what the main thread and the MIDI thread change reaches the render thread without a heap call.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Panels/ParameterPanelFixture.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "SynthUIButton.h"

namespace {

class ParentControllerRealtime : public ParameterPanelFixture {
protected:
    // Allocations made by a few render calls.
    std::size_t renderAllocations() {
        conductor->audioQueue()->sync([] {});
        AllocationCounter::reset();
        {
            AllocationCounter::Scope watch;
            for (int i = 0; i < 4; ++i) SXManager::engine()->renderOffline(callFrames, *buffer);
        }
        return AllocationCounter::count();
    }
    void tap(const std::shared_ptr<UIView>& view) {
        window->tap(view->convert(CGPoint{view->bounds().width() / 2, view->bounds().height() / 2}, nullptr));
        drain();
    }

    std::shared_ptr<AVAudioPCMBuffer> buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), callFrames);
};

TEST_F(ParentControllerRealtime, RenderingAllocatesNothingWhileKnobsTurnAndALearnedControllerMovesOne) {
    launchWithConductor();
    startRendering();
    conductor->noteOn(36, 110, 0);
    renderAllocations();  // the note starts

    container->showChildView(ChildView::moreView);
    drain();
    for (const auto& control : morePanel().controls()) {
        auto knob = std::dynamic_pointer_cast<ImageKnob>(control);
        if (!knob) continue;
        SCOPED_TRACE(knob->parameter()->baseParameter().identifier());
        knob->applyDrag(0, 30);
        drain();
        EXPECT_EQ(renderAllocations(), 0u);
    }

    auto cutoff = morePanel().outlets().cutoffKnob.lock();
    tap(container->midiLearnButton());
    tap(cutoff);
    container->receivedMIDIController(74, 0, 0, std::nullopt, 0);
    drain();
    tap(container->midiLearnButton());
    ASSERT_EQ(conductor->filterCutoffControl()->midiControllers(), std::vector<std::uint8_t>{74});
    for (std::uint8_t value : {0, 127, 64}) {
        conductor->receivedMIDIController(74, value, 0, std::nullopt, 0);
        EXPECT_EQ(renderAllocations(), 0u) << int(value);
    }
    drain();
    EXPECT_FLOAT_EQ(float(cutoff->knobValue()), 64.0f / 127);
}

}  // namespace
