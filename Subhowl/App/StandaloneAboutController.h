#pragma once

#include "AboutController.h"

// The about panel as the standalone app shows it: website, video and more apps open the maker's web address.
class StandaloneAboutController : public AboutController {
public:
    // Puts this panel in place of the plug-in's in the "About" storyboard, for every device.
    static void registerScenes();

    void setUpButtonCallbacks() override;
    void openWebsite();
};
