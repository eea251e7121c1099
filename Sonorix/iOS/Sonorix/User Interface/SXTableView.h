#pragma once

#include <memory>

#include "NSCoder.h"
#include "SXTable.h"
#include "UIView.h"

namespace SonorixUI {

// One cycle of a wavetable drawn as a black curve over a background that takes the stylist's next palette
// colour at every redraw, with a centre line. Main thread only.
class SXTableView : public UIView {
public:
    // The peak used for scaling is taken here, once.
    SXTableView(std::shared_ptr<SXTable> table, const CGRect& frame);
    // Not offered: no view, and a log line saying so.
    static std::shared_ptr<SXTableView> make(const NSCoder& coder);

    const std::shared_ptr<SXTable>& table() const { return table_; }
    void setTable(std::shared_ptr<SXTable> table) { table_ = std::move(table); }
    double absmax() const { return absmax_; }
    void setAbsmax(double absmax) { absmax_ = absmax; }

    // Without samples, or with a peak of 0, only the background and centre line.
    void draw(const CGRect& rect) override;

private:
    std::shared_ptr<SXTable> table_;
    double absmax_ = 1;
};

}  // namespace SonorixUI
