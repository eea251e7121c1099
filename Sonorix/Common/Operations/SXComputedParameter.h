#pragma once

#include "SXParameter.h"

// A value computed by the language: the operation classes.
class SXComputedParameter : public SXParameter {};
