#pragma once

#include "ControlPanel.h"

// The second parameter panel (storyboard "MorePanel").
class MoreController : public ControlPanel {};
