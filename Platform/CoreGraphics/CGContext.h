#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CGAffineTransform.h"
#include "CGColor.h"
#include "CGGradient.h"
#include "CGImage.h"
#include "CGPath.h"

struct _cairo;
struct _cairo_surface;
typedef struct cairo_path cairo_path_t;

enum class CGBlendMode {
    normal, multiply, screen, overlay, darken, lighten, colorDodge, colorBurn, softLight, hardLight, difference,
    exclusion, hue, saturation, color, luminosity, clear, copy, sourceIn, sourceOut, sourceAtop, destinationOver,
    destinationIn, destinationOut, destinationAtop, xor_, plusLighter
};
enum class CGLineCap { butt, round, square };
enum class CGLineJoin { miter, round, bevel };
enum class CGPathFillRule { winding, evenOdd };

// A drawing destination over Cairo with the platform's graphics state: fill and stroke colours, line style,
// clip, global alpha, blend mode, shadow and transparency layers.
//
// Every element (fill, stroke, gradient, image, text, ended layer) is composited with the state's alpha, blend
// mode and shadow. Shadow offsets and blur are in points of the base space: the user transform never scales
// them, only the context's base scale does. Blend modes composite the element as a whole picture over the clip
// (a clear pixel of the element with source-out clears the destination), as layers composite on the platform.
class CGContext {
public:
    // Draws into `target`, whose pixels cover (0, 0, pixelWidth, pixelHeight); `baseScale` pixels per point.
    CGContext(_cairo_surface* target, int pixelWidth, int pixelHeight, CGFloat baseScale = 1);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    CGFloat baseScale() const { return baseScale_; }

    void saveGState();
    void restoreGState();

    void translateBy(CGFloat x, CGFloat y);
    void scaleBy(CGFloat sx, CGFloat sy);
    void rotate(CGFloat angle);
    void concatenate(const CGAffineTransform& t);
    // User space to device pixels, base scale included.
    CGAffineTransform ctm() const;

    void setFillColor(const CGColor& c);
    void setStrokeColor(const CGColor& c);
    const CGColor& fillColor() const { return state().fill; }
    const CGColor& strokeColor() const { return state().stroke; }
    void setLineWidth(CGFloat w);
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    void setMiterLimit(CGFloat limit);
    void setAlpha(CGFloat alpha);
    CGFloat alpha() const { return state().alpha; }
    void setBlendMode(CGBlendMode mode);
    // A shadow with no colour or a clear colour is no shadow.
    void setShadow(CGSize offset, CGFloat blur, std::optional<CGColor> color);
    // The platform's default shadow colour: black at one third alpha.
    void setShadow(CGSize offset, CGFloat blur);

    // The current path, consumed by fill, stroke and clip.
    void beginPath();
    void addPath(const CGPath& path);
    void addRect(const CGRect& r);
    void fillPath(CGPathFillRule rule = CGPathFillRule::winding);
    void strokePath();
    void clip(CGPathFillRule rule = CGPathFillRule::winding);
    void clip(const CGRect& r);
    // The clip's bounding box in user space.
    CGRect clipBoundingBox() const;

    void fill(const CGRect& r);
    void stroke(const CGRect& r);
    // Makes the rectangle transparent, ignoring alpha, blend mode and shadow.
    void clear(const CGRect& r);

    // Paints the gradient along start→end across the clip; without options nothing is painted beyond the ends.
    void drawLinearGradient(const CGGradient& g, CGPoint start, CGPoint end,
                            CGGradientDrawingOptions options = CGGradientDrawingOptions::none);
    // Draws the image upright, scaled into `rect`; tiled, `rect` is one tile and the tiles cover the clip.
    void draw(const CGImage& image, const CGRect& rect, bool byTiling = false);

    void beginTransparencyLayer();
    void endTransparencyLayer();

    // The stand-in's hook for UIKit's own painters (text): `paint` draws one element with Cairo in the
    // context's user space; it is composited like any other element.
    void drawElement(const std::function<void(_cairo*)>& paint);

private:
    struct Clip {
        std::shared_ptr<cairo_path_t> devicePath;
        bool evenOdd;
    };
    struct GState {
        CGColor fill{0, 0, 0, 1};
        CGColor stroke{0, 0, 0, 1};
        CGFloat lineWidth = 1;
        CGLineCap cap = CGLineCap::butt;
        CGLineJoin join = CGLineJoin::miter;
        CGFloat miterLimit = 10;
        CGFloat alpha = 1;
        CGBlendMode blend = CGBlendMode::normal;
        CGSize shadowOffset;
        CGFloat shadowBlur = 0;
        std::optional<CGColor> shadowColor;
        std::vector<Clip> clips;
    };
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    struct Layer {
        _cairo* outerCairo;
        PixelRect outerRegion;
        std::vector<GState> outerStack;
        _cairo_surface* surface;
    };

    const GState& state() const { return stack_.back(); }
    GState& state() { return stack_.back(); }
    bool hasShadow() const;
    PixelRect deviceClipRegion() const;
    // A transparent surface over `r` in device pixels with a Cairo context sharing this one's transform and clip.
    _cairo* makeScratch(const PixelRect& r, _cairo_surface** surface) const;
    void applyLineStyle(_cairo* cr) const;
    // Composites a device-space picture with the state's shadow, alpha and blend mode.
    void composite(_cairo_surface* picture);

    _cairo* cr_;
    PixelRect region_;
    CGFloat baseScale_;
    std::vector<GState> stack_;
    std::vector<Layer> layers_;
};
