#pragma once

#include "UIApplicationDelegate.h"
#include "UIResponder.h"
#include "UserPresetBundle.h"

#include <memory>

// The standalone app's delegate: when launching finishes it lets the screen sleep as usual and makes the main
// container the root of the window the platform gave it, in the phone's or the pad's layout, and from then on offers
// the user's presets to plug-in hosts. Nothing of the instrument starts here: the container's view does that as it
// loads. When the app ends, the sound stops and the JACK client leaves the server before the program's objects go,
// and a change of the preset list still kept for another program's lock gets its last attempt.
class AppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    AppDelegate() = default;
    bool didFinishLaunching(UIApplication& application) override;
    void willTerminate(UIApplication& application) override;

    // The preset list the app offers to hosts and saves last; PresetsList::shared() unless set.
    std::shared_ptr<PresetsList> presetsList() const;
    void setPresetsList(std::shared_ptr<PresetsList> list) { presetsList_ = std::move(list); }

private:
    std::shared_ptr<PresetsList> presetsList_;
    std::unique_ptr<UserPresetBundle> userPresets_;
};
