#pragma once

#include "NotificationCenter.h"
#include "UIApplicationDelegate.h"
#include "UIResponder.h"
#include "UserPresetBundle.h"

#include <memory>

// The standalone app's delegate: when launching finishes it lets the screen sleep as usual and makes the main
// container the root of the window the platform gave it, in the phone's or the pad's layout, and from then on offers
// the user's presets to plug-in hosts. Nothing of the instrument starts here: the container's view does that as it
// loads. When the app ends, the sound stops and the JACK client leaves the server before the program's objects go,
// and a change of the preset list still kept for another program's lock gets its last attempt (kept in a file
// beside the list when it still cannot be written, for the next app or plug-in instance). Changes such files hold
// are written as the app starts, once the list can be.
//
// Asked to end (its window closed, Ctrl-C) while a change of the list waits for another program, the window says
// so first and stays, answering: the app ends by itself once the change is written, or at once on "Quit Now" or a
// second request, the change then kept in a file.
class AppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    static constexpr const char* changeWaitsTitle = "Change Not Saved Yet";
    static constexpr const char* quitNowTitle = "Quit Now";
    static constexpr const char* waitTitle = "Wait";

    AppDelegate() = default;
    ~AppDelegate() override;
    bool didFinishLaunching(UIApplication& application) override;
    bool shouldTerminate(UIApplication& application) override;
    void willTerminate(UIApplication& application) override;

    // The preset list the app offers to hosts and saves last; PresetsList::shared() unless set.
    std::shared_ptr<PresetsList> presetsList() const;
    void setPresetsList(std::shared_ptr<PresetsList> list) { presetsList_ = std::move(list); }

private:
    std::shared_ptr<PresetsList> presetsList_;
    std::unique_ptr<UserPresetBundle> userPresets_;
    // Once the user was told at an end that a change waits: what ends the app when it is written.
    NotificationCenter::ObserverToken endOnceWritten_;
};
