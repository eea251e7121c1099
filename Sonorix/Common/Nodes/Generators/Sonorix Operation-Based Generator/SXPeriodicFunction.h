#pragma once

#include "SXNode.h"

// A generator node that calls a handler at a fixed period while the engine pulls it. It takes no
// input; the engine manager feeds it into the final mixer when asked to start with it.
class SXPeriodicFunction : public SXNode {
public:
    SXPeriodicFunction() = default;
};
