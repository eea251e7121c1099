#pragma once

#include "UIViewController.h"

// The base of a plug-in's main view controller: the host makes it, asks it for the unit through the factory
// protocol and shows its view. It adds nothing to a view controller but its place in the host's eyes.
class AUViewController : public UIViewController {};
