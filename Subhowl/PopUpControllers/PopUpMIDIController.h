#pragma once

#include <cstdint>
#include <memory>

#include "MIDISettingsPopOverDelegate.h"
#include "UIViewController.h"

// The MIDI settings pop-over: the input channel (-1 for omni) and background audio. The main container fills its fields when the segue is prepared.
class PopUpMIDIController : public UIViewController {
public:
    static constexpr double sceneWidth = 660, sceneHeight = 330;

    std::shared_ptr<MIDISettingsPopOverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MIDISettingsPopOverDelegate> delegate) { delegate_ = std::move(delegate); }
    std::int64_t userChannelIn() const { return userChannelIn_; }
    void setUserChannelIn(std::int64_t value) { userChannelIn_ = value; }
    bool backgroundAudioEnabled() const { return backgroundAudioEnabled_; }
    void setBackgroundAudioEnabled(bool value) { backgroundAudioEnabled_ = value; }
    PopUpMIDIController();

private:
    std::weak_ptr<MIDISettingsPopOverDelegate> delegate_;
    std::int64_t userChannelIn_ = -1;
    bool backgroundAudioEnabled_ = false;
};
