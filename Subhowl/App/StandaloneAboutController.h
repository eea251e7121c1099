#pragma once

#include "AboutController.h"

// The about panel as the standalone app shows it: website, video and more apps open the maker's web address, or
// show it when nothing on the computer can.
class StandaloneAboutController : public AboutController {
public:
    static constexpr const char* websiteUnopenedTitle = "Could Not Open the Website";
    static constexpr const char* websiteUnopenedMessage = "No program on this computer opened the address:";

    // Puts this panel in place of the plug-in's in the "About" storyboard, for every device.
    static void registerScenes();

    void setUpButtonCallbacks() override;
    void openWebsite();
};
