#pragma once

#include "UIViewController.h"

// The samples panel (storyboard "Samples").
class SamplesController : public UIViewController {};
