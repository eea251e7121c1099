/*
 * Keeps a per-thread stack of borrowed context pointers, the last being current; popping an empty
 * stack does nothing.
 */
#include "UIGraphics.h"

#include <vector>

namespace {
thread_local std::vector<CGContext*> contexts;
}

CGContext* UIGraphicsGetCurrentContext() { return contexts.empty() ? nullptr : contexts.back(); }
void UIGraphicsPushContext(CGContext& context) { contexts.push_back(&context); }
void UIGraphicsPopContext() {
    if (!contexts.empty()) contexts.pop_back();
}
