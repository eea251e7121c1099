#include "SXTelephoneView.h"

#include <array>

#include "NSString.h"
#include "SXLog.h"
#include "SXTextDrawing.h"
#include "UIFont.h"
#include "UIGraphics.h"
#include "UITouch.h"

namespace SonorixUI {

namespace {

constexpr size_t kPressesShown = 10;
constexpr CGFloat kKeySize = 82;
constexpr CGFloat kKeyScale = 0.82;  // keys are drawn in 100 × 100 and shown at 82 × 82

const UIColor kBackground(0.937, 0.941, 0.949, 1);
const UIColor kKeyPressed(0.655, 0.745, 0.804, 1);
const UIColor kTextPressed(1.0, 0.992, 0.988, 1);
const UIColor kCallGreen(0.306, 0.851, 0.392, 1);
const UIColor kBusyRed(1.0, 0.151, 0.0, 1);

const CGRect kCallButton(181, 603, 79, 79);
const CGRect kBusyButton(73, 603, 79, 79);
const CGRect kDisplay(0, 52, 440, 72);

struct Key {
    const char* name;
    CGPoint corner;
    const char* letters;  // none for the centred keys
};
// In drawing order.
const std::array<Key, 12> kKeys = {{
    {"1", {70, 206}, "\n"},
    {"2", {179, 205}, "A B C"},
    {"3", {288, 205}, "D E F"},
    {"4", {70, 302}, "G H I"},
    {"5", {179, 302}, "J K L"},
    {"6", {288, 302}, "M N O"},
    {"7", {70, 397}, "P Q R S"},
    {"8", {179, 397}, "T U V"},
    {"9", {288, 397}, "W X Y Z"},
    {"0", {179, 494}, "+"},
    {"*", {70, 494}, nullptr},
    {"#", {288, 494}, nullptr},
}};

NSStringAttributes centred(const UIFont& font, const UIColor& color) {
    NSParagraphStyle paragraph;
    paragraph.alignment = NSTextAlignment::center;
    return {font, color, paragraph};
}

void drawKeyCircle(bool isPressed) {
    UIBezierPath circle = UIBezierPath::ovalIn(CGRect(2, 2, 96, 96));
    (isPressed ? kKeyPressed : kBackground).setFill();
    circle.fill();
    UIColor::lightGray().setStroke();
    circle.setLineWidth(2.5);
    circle.stroke();
}

UIColor keyTextColor(bool isPressed) { return isPressed ? kTextPressed : UIColor::black(); }

// A handset lying from the upper left (earpiece) to the lower right (mouthpiece), in the call button's
// 34-point box at (204, 626).
UIBezierPath handset() {
    UIBezierPath p;
    p.move({3, 8});
    p.addCurve({10, 2}, {2, 4}, {6, 1});
    p.addLine({15, 8});
    p.addCurve({12, 13}, {16, 10}, {14, 12});
    p.addCurve({21, 22}, {13, 16}, {18, 21});
    p.addCurve({26, 19}, {23, 20}, {24, 18});
    p.addLine({32, 24});
    p.addCurve({26, 32}, {33, 28}, {30, 33});
    p.addCurve({3, 8}, {16, 30}, {4, 18});
    p.close();
    p.apply(CGAffineTransform::makeTranslation(204, 626));
    return p;
}

}  // namespace

SXTelephoneView::SXTelephoneView(const CGRect& frame, Callback callback)
    : UIView(frame), callback_(std::move(callback)) {}

std::shared_ptr<SXTelephoneView> SXTelephoneView::make(const NSCoder&) {
    SXLogTo(SXSettings::general(), OSLogType::error, "init(coder:) has not been implemented");
    return nullptr;
}

void SXTelephoneView::setLast10Presses(std::vector<std::string> presses) {
    // Always ten: the newest ten, after empty ones when there are fewer.
    if (presses.size() > kPressesShown) presses.erase(presses.begin(), presses.end() - kPressesShown);
    presses.insert(presses.begin(), kPressesShown - presses.size(), std::string());
    last10Presses_ = std::move(presses);
}

// MARK: Touches

void SXTelephoneView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    const CGPoint p = (*touches.begin())->location(this);
    for (const auto& [key, rect] : keyRects_)
        if (rect.contains(p)) currentKey_ = key;
    if (callCirclePath_.contains(p)) currentKey_ = "CALL";
    if (busyCirclePath_.contains(p)) currentKey_ = "BUSY";
    if (!currentKey_.empty()) {
        if (callback_) callback_(currentKey_, "down");
        if (currentKey_.size() == 1) {
            last10Presses_.erase(last10Presses_.begin());
            last10Presses_.push_back(currentKey_);
        }
    }
    setNeedsDisplay();
}

void SXTelephoneView::touchesEnded(const UITouchSet&, UIEvent*) {
    if (!currentKey_.empty()) {
        if (callback_) callback_(currentKey_, "up");
        currentKey_.clear();
    }
    setNeedsDisplay();
}

// MARK: Drawing

void SXTelephoneView::draw(const CGRect&) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    kBackground.setFill();
    context->fill(CGRect(1, 0, 440, 782));

    for (const Key& key : kKeys) {
        const CGRect area(key.corner.x, key.corner.y, kKeySize, kKeySize);
        keyRects_[key.name] = area;
        const bool pressed = currentKey_ == key.name;
        context->saveGState();
        context->clip(area);
        context->translateBy(area.minX(), area.minY());
        context->scaleBy(kKeyScale, kKeyScale);
        if (key.letters)
            drawKey(key.letters, key.name, pressed);
        else
            drawCenteredKey(key.name, pressed);
        context->restoreGState();
    }

    context->saveGState();
    callCirclePath_ = UIBezierPath::ovalIn(kCallButton);
    kCallGreen.setFill();
    callCirclePath_.fill();
    UIColor::white().setFill();
    handset().fill();
    context->restoreGState();

    context->saveGState();
    busyCirclePath_ = UIBezierPath::ovalIn(kBusyButton);
    kBusyRed.setFill();
    busyCirclePath_.fill();
    drawVerticallyCentred("BUSY", kBusyButton,
                          centred(UIFont::boldSystemFont(UIFont::labelFontSize), UIColor::white()));
    context->restoreGState();

    std::string shown;
    for (const auto& press : last10Presses_) shown += press;
    drawVerticallyCentred(shown, kDisplay, centred(UIFont::systemFont(48), UIColor::black()));
}

void SXTelephoneView::drawKey(const std::string& text, const std::string& numeral, bool isPressed) {
    drawKeyCircle(isPressed);
    drawVerticallyCentred(text, CGRect(0, 60, 100, 23), centred(UIFont::systemFont(11), keyTextColor(isPressed)));
    drawVerticallyCentred(numeral, CGRect(27, 18, 45, 46),
                          centred(UIFont::systemFont(48), keyTextColor(isPressed)));
}

void SXTelephoneView::drawCenteredKey(const std::string& numeral, bool isPressed) {
    drawKeyCircle(isPressed);
    drawVerticallyCentred(numeral, CGRect(27, 27, 45, 46),
                          centred(UIFont::systemFont(48), keyTextColor(isPressed)));
}

}  // namespace SonorixUI
