// The player's path end to end, offline on the app's own container, conductor and engine (a null device pumped
// by hand): a knob dragged on the screen changes what the instrument plays, a controller learned by touching
// the knob moves the knob and the sound, and the binding holds for a container started anew from the settings.
#include <gtest/gtest.h>

#include <thread>

#include "AudioConstants.h"
#include "ImageKnob.h"
#include "MoreController.h"
#include "SXMIDIEvent.h"
#include "SignalAnalysis.h"
#include "StandaloneScene.h"
#include "SynthUIButton.h"

namespace {

using P = BaseParameter;

class PanelsEndToEndTests : public StandaloneScene {
protected:
    static constexpr double rate = 44100;
    static constexpr std::uint8_t note = 36;

    void SetUp() override {
        StandaloneScene::SetUp();
        // The pulse among them has partials far above the note, which the filter can take away.
        useTheBuildsWaves();
    }

    void start() {
        launchApp();
        conductor = container->conductor();
        const auto urls = AudioConstants::soundURLs();
        std::size_t pulse = 0;
        while (pulse < urls.size() && urls[pulse].lastPathComponent().find("Narrow Pulse") == std::string::npos) ++pulse;
        ASSERT_LT(pulse, urls.size());
        conductor->parameter(P::waveform)->param()->setValue(float(pulse));
        container->showChildView(ChildView::moreView);
        drain();
    }
    void restart() {
        SXManager::midi()->clearListeners();
        conductor->audioQueue()->sync([] {});
        window.reset();
        container.reset();
        conductor.reset();
        start();
    }

    // The share of a held note's energy above 500 Hz, over its last 8192 samples.
    double brightness() {
        conductor->noteOn(note, 110, 0);
        const auto samples = play(0.6);
        conductor->noteOff(note, 0);
        play(0.4);
        const auto spectrum = SignalAnalysis::magnitudeSpectrum(
            SignalAnalysis::slice(samples, samples.size() - fftSize, fftSize), fftSize);
        double high = 0, all = 0;
        for (std::size_t bin = 1; bin < spectrum.size(); ++bin) {
            const double energy = spectrum[bin] * spectrum[bin];
            all += energy;
            if (double(bin) * rate / fftSize > 500) high += energy;
        }
        EXPECT_GT(SignalAnalysis::rms(samples), 0.005) << "the note sounds";
        return all > 0 ? high / all : 0;
    }
    std::vector<float> play(double seconds) {
        conductor->audioQueue()->sync([] {});
        std::vector<float> left;
        while (left.size() < std::size_t(seconds * rate)) {
            loggingDevice()->pump(1);
            const auto& out = loggingDevice()->lastOutput()[0];
            left.insert(left.end(), out.begin(), out.end());
        }
        return left;
    }

    // A control change as the MIDI input delivers it: on a thread of its own, to every listener of the hub.
    void controlChange(std::uint8_t controller, std::uint8_t value) {
        std::thread([&] { SXManager::midi()->handleMIDIMessage(SXMIDIEvent({0xB0, controller, value}, 0), 1); }).join();
        drain();
    }
    void tap(const std::shared_ptr<UIView>& view) {
        window->tap(view->convert(CGPoint{view->bounds().width() / 2, view->bounds().height() / 2}, nullptr));
        drain();
    }
    std::shared_ptr<ImageKnob> cutoffKnob() { return container->moreController()->outlets().cutoffKnob.lock(); }
    float cutoff() { return conductor->parameter(P::cutoff)->param()->value(); }

    static constexpr std::size_t fftSize = 8192;
    std::shared_ptr<Conductor> conductor;
};

TEST_F(PanelsEndToEndTests, TheCutoffKnobAndItsLearnedControllerDarkenAHeldNoteAlsoAfterANewStart) {
    writeSettings({{"firstRun", false}});
    start();
    const double open = brightness();
    EXPECT_GT(open, 0.05);

    // Dragged down by 100 points: half way, a cutoff of a few hundred hertz.
    auto knob = cutoffKnob();
    const CGPoint centre = knob->convert(CGPoint{knob->bounds().width() / 2, knob->bounds().height() / 2}, nullptr);
    auto finger = window->touchDown(centre);
    window->touchMove(finger, {centre.x, centre.y + 50});
    window->touchMove(finger, {centre.x, centre.y + 100});
    window->touchUp(finger, {centre.x, centre.y + 100});
    drain();
    EXPECT_NEAR(cutoff(), 0.5f, 0.01f);
    const double dragged = brightness();
    EXPECT_LT(dragged, open / 4);

    // Learn: the knob touched, controller 74 moved; learn off saves the binding.
    tap(container->midiLearnButton());
    tap(knob);
    ASSERT_TRUE(knob->isActive());
    controlChange(74, 64);
    EXPECT_EQ(conductor->filterCutoffControl()->midiControllers(), std::vector<std::uint8_t>{74});
    tap(container->midiLearnButton());
    ASSERT_FALSE(container->midiLearnButton()->isSelected());

    // From now on 74 moves the parameter, the knob and the sound, in this container and in a new one.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "learned" : "started anew");
        if (run == 1) restart();
        controlChange(74, 127);
        EXPECT_FLOAT_EQ(cutoff(), 1.0f);
        EXPECT_FLOAT_EQ(float(cutoffKnob()->knobValue()), 1.0f);
        EXPECT_NEAR(brightness(), open, open * 0.2);
        controlChange(74, 40);
        EXPECT_FLOAT_EQ(cutoff(), 40.0f / 127);
        EXPECT_FLOAT_EQ(float(cutoffKnob()->knobValue()), 40.0f / 127);
        EXPECT_LT(brightness(), dragged);
    }
}

}  // namespace
