#pragma once

#include "UIViewController.h"

// The about panel (storyboard "About").
class AboutController : public UIViewController {};
