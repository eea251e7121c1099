#pragma once

// The main container on the instrument's storyboards with a real conductor, its main panel shown: the ground
// for tests of the parameter panels and the controls around the keyboard.

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "AppSceneFixture.h"
#include "Conductor.h"
#include "ImageKnob.h"
#include "MainController.h"
#include "MoreController.h"
#include "ParameterValuePair.h"
#include "SubhowlPreset.h"
#include "ToggleSwitchSubhowl.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ParameterPanelFixture : public AppSceneFixture {
protected:
    void TearDown() override {
        if (conductor) conductor->audioQueue()->sync([] {});
        AppSceneFixture::TearDown();
        conductor.reset();
    }
    // Settings past the first run, so no intro covers the panels.
    void launchWithConductor() {
        writeSettings({{"firstRun", false}});
        launch();
        conductor = Conductor::make();
        conductor->setPresetsList(presets);
        container->setConductor(conductor);
        // The panels bind when they appear: show the main one again now that there is a conductor.
        container->showChildView(ChildView::moreView);
        container->showChildView(ChildView::mainView);
        drain();
    }
    // The engine renders the instrument offline, `callFrames` a call, when the test asks.
    void startRendering() {
        SXManager::engine()->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline,
                                                       SXSettings::audioFormat(), callFrames);
        SXManager::setOutput(conductor->subhowl()->finalDCBlock());
        SXManager::start();
    }
    // The left channel of `seconds` rendered, once the queued notes are in.
    std::vector<float> render(double seconds) {
        conductor->audioQueue()->sync([] {});
        auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), callFrames);
        std::vector<float> left;
        while (left.size() < std::size_t(seconds * SXSettings::sampleRate())) {
            EXPECT_EQ(SXManager::engine()->renderOffline(callFrames, *buffer), AVAudioEngineManualRenderingStatus::success);
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + callFrames);
        }
        return left;
    }
    MainController& mainPanel() { return *container->mainController(); }
    MoreController& morePanel() { return *container->moreController(); }
    float value(BaseParameter which) const { return conductor->parameter(which)->param()->value(); }
    void set(BaseParameter which, float value) { conductor->parameter(which)->param()->setValue(value); }

    // A preset with the given values; the others take their defaults when it loads.
    static std::shared_ptr<SubhowlPreset> preset(const std::vector<std::pair<BaseParameter, float>>& values) {
        auto made = SubhowlPreset::make("Test");
        SubhowlPreset::Pairs pairs;
        for (const auto& [which, value] : values)
            pairs.push_back(ParameterValuePair::make(BaseParameter::productPrefix + which.identifier(), value));
        made->setParameterValues(std::move(pairs));
        return made;
    }

    static constexpr AVAudioFrameCount callFrames = 512;
    std::shared_ptr<Conductor> conductor;
};
