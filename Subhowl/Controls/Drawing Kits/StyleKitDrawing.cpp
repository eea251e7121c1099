/*
 * Shared painting steps for the kits: shadows, gradients, fonts and centred text. Each procedure
 * that paints saves the context first and restores it last, so its clip, shadow, alpha and blend
 * mode do not reach the caller's next step. applyShadow is the exception: it leaves the shadow
 * set, so its callers here wrap it in a save and restore.
 */
#include "StyleKitDrawing.h"

#include <cfloat>

#include "NSString.h"

namespace StyleKitDrawing {

void applyShadow(CGContext& context, const NSShadow& shadow, CGFloat scale) {
    // A shadow without a colour passes none on, which turns shadowing off in the context.
    context.setShadow({shadow.shadowOffset.width * scale, shadow.shadowOffset.height * scale},
                      shadow.shadowBlurRadius * scale,
                      shadow.shadowColor ? std::optional(shadow.shadowColor->cgColor()) : std::nullopt);
}

void fillWithShadow(CGContext& context, const UIBezierPath& path, const UIColor& fill, const NSShadow& shadow,
                    CGFloat scale) {
    context.saveGState();
    applyShadow(context, shadow, scale);
    fill.setFill();
    path.fill();
    context.restoreGState();
}

void strokeWithShadow(CGContext& context, const UIBezierPath& path, const UIColor& stroke, const NSShadow& shadow,
                      CGFloat scale) {
    context.saveGState();
    applyShadow(context, shadow, scale);
    stroke.setStroke();
    path.stroke();
    context.restoreGState();
}

void drawGroupWithShadow(CGContext& context, const NSShadow& shadow, CGFloat scale,
                         const std::function<void()>& group) {
    context.saveGState();
    applyShadow(context, shadow, scale);
    // The layer is composited as one image, so the shadow follows the joined outline instead of
    // falling from one element onto another.
    context.beginTransparencyLayer();
    group();
    context.endTransparencyLayer();
    context.restoreGState();
}

void drawInnerShadow(CGContext& context, const UIBezierPath& path, const NSShadow& shadow, CGFloat scale) {
    const UIColor color = shadow.shadowColor.value_or(UIColor::clear());
    context.saveGState();
    context.clip(path.bounds());
    // Drops a shadow the caller may have set, or the layer below would cast it.
    context.setShadow({0, 0}, 0, std::nullopt);
    // The shadow's own alpha is applied once, to the finished outer layer; inside it the work is
    // done in opaque colour. A missing colour became clear, so its alpha of 0 shows nothing.
    context.setAlpha(color.alpha());
    context.beginTransparencyLayer();
    const UIColor opaque = color.withAlphaComponent(1);
    applyShadow(context, NSShadow(opaque, shadow.shadowOffset, shadow.shadowBlurRadius), scale);
    // Source-out keeps the shape only where its opaque, offset and blurred shadow does not cover
    // it. That leaves a soft band along the inside of the edge. A half-transparent shadow here
    // would leave a tint over the middle as well.
    context.setBlendMode(CGBlendMode::sourceOut);
    context.beginTransparencyLayer();
    opaque.setFill();
    path.fill();
    context.endTransparencyLayer();
    context.endTransparencyLayer();
    context.restoreGState();
}

void fillGradient(CGContext& context, const UIBezierPath& path, const CGGradient& gradient, CGPoint start,
                  CGPoint end) {
    context.saveGState();
    // A clip can only shrink, so the restore below is what removes it.
    path.addClip();
    context.drawLinearGradient(gradient, start, end, CGGradientDrawingOptions::none);
    context.restoreGState();
}

void fillGradientWithShadow(CGContext& context, const UIBezierPath& path, const CGGradient& gradient, CGPoint start,
                            CGPoint end, const NSShadow& shadow, CGFloat scale, const NSShadow* innerShadow) {
    context.saveGState();
    applyShadow(context, shadow, scale);
    context.beginTransparencyLayer();
    // Clipped inside the layer, not before it: the shadow falls when the layer ends and would
    // otherwise be cut off at the path.
    path.addClip();
    context.drawLinearGradient(gradient, start, end, CGGradientDrawingOptions::none);
    context.endTransparencyLayer();
    if (innerShadow) drawInnerShadow(context, path, *innerShadow, scale);
    context.restoreGState();
}

CGGradient makeGradient(const std::vector<UIColor>& colors, const std::vector<CGFloat>& locations) {
    std::vector<CGColor> cgColors;
    cgColors.reserve(colors.size());
    for (const UIColor& c : colors) cgColors.push_back(c.cgColor());
    return CGGradient(cgColors, locations);
}

UIFont font(const std::string& name, CGFloat size) {
    if (auto named = UIFont::make(name, size)) return *named;
    return UIFont::systemFont(size);
}

void drawCentredText(CGContext& context, const std::string& text, const CGRect& rect, const UIFont& font,
                     const UIColor& color) {
    const NSStringAttributes attributes{
        .font = font,
        .foregroundColor = color,
        .paragraphStyle = NSParagraphStyle{NSTextAlignment::center},
    };
    const NSString string(text);
    // The height is unbounded, so the result is the full height of the text wrapped to the width.
    const CGFloat textHeight =
        string.boundingRect({rect.width(), DBL_MAX}, NSStringDrawingOptions::usesLineFragmentOrigin, attributes)
            .size.height;
    context.saveGState();
    context.clip(rect);
    // Half the spare height goes above the text: a box 31 high at y = 2 with text 17 high starts
    // it at 2 + 7 = 9. Text taller than the box gets a negative offset and is clipped equally at
    // top and bottom.
    string.draw(CGRect(rect.minX(), rect.minY() + (rect.height() - textHeight) / 2, rect.width(), textHeight),
                attributes);
    context.restoreGState();
}

}  // namespace StyleKitDrawing
