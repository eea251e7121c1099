#pragma once

#include "ControlPanel.h"

// The main parameter panel (storyboard "MainPanel"); the first one shown, and the one that shows the intro.
class MainController : public ControlPanel {};
