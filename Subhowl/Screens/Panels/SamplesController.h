#pragma once

#include "UIViewController.h"

// The samples panel (storyboard "Samples"): everything it shows comes from its scene.
class SamplesController : public UIViewController {
public:
    SamplesController();
    void viewWillAppear(bool animated) override;
};
