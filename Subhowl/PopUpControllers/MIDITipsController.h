#pragma once

#include <string>
#include <vector>

#include "UIViewController.h"

// The MIDI tips screen the MIDI settings open ("SegueToMIDITips"): how MIDI sources reach the instrument here.
class MIDITipsController : public UIViewController {
public:
    static const std::string& title();
    static const std::vector<std::string>& tips();

    void loadView() override;
    void closeButton();
};
