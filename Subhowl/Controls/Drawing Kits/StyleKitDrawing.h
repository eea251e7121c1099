#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CGContext.h"
#include "CGGradient.h"
#include "NSShadow.h"
#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIFont.h"

// The drawing procedures the kits share. Shadows are given in canvas points and applied multiplied by the kit's
// shadow scale, because context shadows do not follow the context's transform.
namespace StyleKitDrawing {

void applyShadow(CGContext& context, const NSShadow& shadow, CGFloat scale);

// An element painted with an outer shadow of its own.
void fillWithShadow(CGContext& context, const UIBezierPath& path, const UIColor& fill, const NSShadow& shadow,
                    CGFloat scale);
void strokeWithShadow(CGContext& context, const UIBezierPath& path, const UIColor& stroke, const NSShadow& shadow,
                      CGFloat scale);

// A group of elements that casts one shadow together.
void drawGroupWithShadow(CGContext& context, const NSShadow& shadow, CGFloat scale, const std::function<void()>& group);

// A shadow cast inward from the edge of an element already filled.
void drawInnerShadow(CGContext& context, const UIBezierPath& path, const NSShadow& shadow, CGFloat scale);

// A linear gradient clipped to the element, not extended beyond its two points.
void fillGradient(CGContext& context, const UIBezierPath& path, const CGGradient& gradient, CGPoint start, CGPoint end);
// The same with an outer shadow, and an inner shadow where the element has one.
void fillGradientWithShadow(CGContext& context, const UIBezierPath& path, const CGGradient& gradient, CGPoint start,
                            CGPoint end, const NSShadow& shadow, CGFloat scale, const NSShadow* innerShadow = nullptr);

CGGradient makeGradient(const std::vector<UIColor>& colors, const std::vector<CGFloat>& locations);

// The named font, or the system font of the same size where the name is unknown, so a label is never lost.
UIFont font(const std::string& name, CGFloat size);

// Text centred horizontally and vertically in `rect`, word-wrapped to its width and clipped to it.
void drawCentredText(CGContext& context, const std::string& text, const CGRect& rect, const UIFont& font,
                     const UIColor& color);

}  // namespace StyleKitDrawing
