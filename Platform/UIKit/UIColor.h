#pragma once

#include "CGColor.h"

class UIImage;

// An immutable colour in device RGB, kept as a value (it is never mutated, so sharing buys nothing).
// A pattern colour (made from an image) is the one kind that has no RGB components.
class UIColor {
public:
    constexpr UIColor() = default;  // black
    constexpr UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
        : c_{clamp01(red), clamp01(green), clamp01(blue), clamp01(alpha)} {}
    static constexpr UIColor white(CGFloat white, CGFloat alpha) { return {white, white, white, alpha}; }
    explicit constexpr UIColor(const CGColor& c) : UIColor(c.red, c.green, c.blue, c.alpha) {}
    // Components kept as given, outside 0...1 too (the platform's extended range); painting limits them to 0...1.
    static constexpr UIColor extended(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
        UIColor c;
        c.c_ = {red, green, blue, alpha};
        return c;
    }
    // A colour that paints with an image. The stand-in keeps no image and paints it clear: what code asks of
    // such a colour is that it has no RGB components.
    static UIColor patternImage(const UIImage& image);

    static constexpr UIColor black() { return white(0, 1); }
    static constexpr UIColor darkGray() { return white(1.0 / 3.0, 1); }
    static constexpr UIColor lightGray() { return white(2.0 / 3.0, 1); }
    static constexpr UIColor white() { return white(1, 1); }
    static constexpr UIColor gray() { return white(0.5, 1); }
    static constexpr UIColor red() { return {1, 0, 0, 1}; }
    static constexpr UIColor green() { return {0, 1, 0, 1}; }
    static constexpr UIColor blue() { return {0, 0, 1, 1}; }
    static constexpr UIColor cyan() { return {0, 1, 1, 1}; }
    static constexpr UIColor yellow() { return {1, 1, 0, 1}; }
    static constexpr UIColor magenta() { return {1, 0, 1, 1}; }
    static constexpr UIColor orange() { return {1, 0.5, 0, 1}; }
    static constexpr UIColor purple() { return {0.5, 0, 0.5, 1}; }
    static constexpr UIColor brown() { return {0.6, 0.4, 0.2, 1}; }
    static constexpr UIColor clear() { return white(0, 0); }

    // Sets the fill or stroke colour of the current context; without one, nothing happens.
    void setFill() const;
    void setStroke() const;
    void set() const;

    // False, with the outputs untouched, for a pattern colour; every other colour is RGB.
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    bool getWhite(CGFloat* white, CGFloat* alpha) const;
    constexpr UIColor withAlphaComponent(CGFloat alpha) const {
        UIColor c = *this;
        c.c_.alpha = clamp01(alpha);
        return c;
    }
    bool isPattern() const { return pattern_; }
    CGColor cgColor() const { return c_; }
    CGFloat alpha() const { return c_.alpha; }

    bool operator==(const UIColor&) const = default;

private:
    static constexpr CGFloat clamp01(CGFloat v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
    CGColor c_{0, 0, 0, 1};
    bool pattern_ = false;
};
