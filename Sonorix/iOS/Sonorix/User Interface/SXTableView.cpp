#include "SXTableView.h"

#include <algorithm>
#include <cmath>

#include "SXLog.h"
#include "SXStylist.h"
#include "UIBezierPath.h"
#include "UIGraphics.h"

namespace SonorixUI {

namespace {

// A sample that is not a number is drawn on the centre line.
double finite(double sample) { return std::isfinite(sample) ? sample : 0; }

}  // namespace

SXTableView::SXTableView(std::shared_ptr<SXTable> table, const CGRect& frame)
    : UIView(frame), table_(std::move(table)) {
    double largest = 1, smallest = -1;
    if (table_ && table_->count() > 0) {
        largest = smallest = finite((*table_)[0]);
        for (float sample : *table_) {
            largest = std::max(largest, finite(sample));
            smallest = std::min(smallest, finite(sample));
        }
    }
    absmax_ = std::max(largest, std::abs(smallest));
}

std::shared_ptr<SXTableView> SXTableView::make(const NSCoder&) {
    SXLogTo(SXSettings::general(), OSLogType::error, "init(coder:) has not been implemented");
    return nullptr;
}

void SXTableView::draw(const CGRect&) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const double w = bounds().width(), h = bounds().height();
    context->saveGState();

    UIBezierPath background = UIBezierPath::rect(CGRect(0, 0, w, h));
    SXStylist::sharedInstance().nextColor().setFill();
    background.fill();
    UIColor::black().setStroke();
    background.setLineWidth(8);
    background.stroke();

    UIBezierPath centre;
    centre.move({0, h / 2});
    centre.addLine({w, h / 2});
    centre.setLineWidth(1);
    centre.stroke();

    const int64_t n = table_ ? table_->count() : 0;
    if (n > 0 && absmax_ > 0 && std::isfinite(absmax_)) {
        const SXTable& samples = *table_;
        auto y = [&](int64_t i) { return h / 2 * (1 - 0.9 * finite(samples[i]) / absmax_); };
        UIBezierPath curve;
        curve.move({0, y(0)});
        for (int64_t i = 1; i < n; ++i) curve.addLine({w * double(i) / double(n), y(i)});
        curve.addLine({w, y(0)});  // the cycle closes on its first sample
        curve.setLineWidth(2);
        curve.stroke();
    }
    context->restoreGState();
}

}  // namespace SonorixUI
