#pragma once

#include "CGContext.h"

// The current drawing destination of this thread: a stack, so a drawing can render into an image inside another
// drawing. Outside any drawing there is no current context and drawing code draws nothing.
CGContext* UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContext& context);
void UIGraphicsPopContext();

// Pushes a context for the lifetime of the scope.
class UIGraphicsContextScope {
public:
    explicit UIGraphicsContextScope(CGContext& context) { UIGraphicsPushContext(context); }
    ~UIGraphicsContextScope() { UIGraphicsPopContext(); }
    UIGraphicsContextScope(const UIGraphicsContextScope&) = delete;
    UIGraphicsContextScope& operator=(const UIGraphicsContextScope&) = delete;
};
