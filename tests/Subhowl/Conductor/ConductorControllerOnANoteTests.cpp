// A source's learned controller on a note's tick, or just before it, while nothing sounds: the app's engine on its
// device, the messages time-stamped as a JACK MIDI port stamps them, the device's cycles pumped by hand.
#include "ConductorFixture.h"
#include "ControllerOnANoteCases.h"
#include "NoteStartComparison.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using P = BaseParameter;

class ConductorControllerOnANoteTest : public ConductorFixture {
protected:
    static constexpr uint8_t kLearned = 20;

    // A note heard and ended, a second of silence, then the controller stamped `gap` frames before the next note
    // (gap < 0: long before): that note's first 50 ms from its first sound.
    std::vector<float> noteAfterChange(const ControllerOnANoteCase& c, int64_t gap) {
        const double rate = SXSettings::sampleRate();
        // Each play on an instrument of its own, so that the plays differ only by the controller's time.
        conductor->audioQueue()->sync([] {});
        conductor.reset();
        SXManager::resetForTesting();
        conductor = Conductor::make();
        conductor->setPresetsList(std::make_shared<PresetsList>(nullptr));
        conductor->parameter(c.parameter)->setMidiControllers({kLearned});
        set(P::modDepth, 0);
        set(P::release, 0);
        for (const auto& [which, value] : c.setting) set(which, value);
        const auto controller = [&](float value, MIDITimeStamp at) {
            conductor->receivedMIDIController(kLearned, uint8_t(std::lround(value * 127)), 0, std::nullopt, at);
        };
        controller(c.from, 0);
        SXManager::setOutput(conductor->subhowl()->finalDCBlock());
        SXManager::start();
        const auto pumped = [&](double seconds) {
            conductor->audioQueue()->sync([] {});
            std::vector<float> left;
            while (left.size() < std::size_t(seconds * rate) && device()->pump(1) == 1)
                left.insert(left.end(), device()->lastOutput()[0].begin(), device()->lastOutput()[0].end());
            return left;
        };
        // A source's time stamp from the last cycle's host time on.
        const auto since = [&](double seconds) {
            const auto unit = conductor->subhowl()->core()->samplers().front()->avAudioUnit();
            return MIDITimeStamp(unit->lastRenderTime()->hostTime() + uint64_t(std::llround(seconds * 1e9)));
        };
        pumped(0.1);
        conductor->receivedMIDINoteOn(36, 127, 0, std::nullopt, since(0.001));
        pumped(0.3);
        conductor->receivedMIDINoteOff(36, 0, 0, std::nullopt, since(0.001));
        pumped(1.0);
        const double noteAt = 0.01;
        if (gap < 0) {
            controller(c.to, since(0.001));
            pumped(0.25);
        } else {
            controller(c.to, since(noteAt - double(gap) / rate));
        }
        conductor->receivedMIDINoteOn(36, 127, 0, std::nullopt, since(noteAt));
        auto heard = pumped(0.2);
        const auto onset = std::find_if(heard.begin(), heard.end(), [](float s) { return s != 0.0f; });
        heard.erase(heard.begin(), onset);
        heard.resize(std::size_t(0.05 * rate));
        SXManager::stop();
        return heard;
    }
};

// The note starts at the controller's value from its first frame, as when the value was set long before.
TEST_F(ConductorControllerOnANoteTest, AChangeWhileNothingSoundsIsWholeFromTheNextNotesFirstFrame) {
    for (const auto& c : ControllerOnANoteCase::all()) {
        SCOPED_TRACE(testing::Message() << c.parameter.identifier() << " from " << c.from << " to " << c.to);
        const auto settled = noteAfterChange(c, -1);
        ASSERT_GT(SignalAnalysis::peak(settled), 0.01);
        for (const int64_t gap : ControllerOnANoteCase::gaps()) {
            SCOPED_TRACE(testing::Message() << gap << " frames before the note");
            expectSameNoteStart(noteAfterChange(c, gap), settled, c.clocked);
        }
    }
}

}  // namespace
