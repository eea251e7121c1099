#pragma once

// Off-screen renders of the drawing kits for their tests, and the contact sheets a person looks at:
// <build>/tests/drawing-kits/<Kit>.png, one column per state, the canvas size above and twice it below.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NSString.h"
#include "RenderProbe.h"
#include "UIBezierPath.h"

namespace KitRenders {

using Draw = std::function<void(const CGRect& frame)>;

struct KitState {
    std::string label;
    Draw draw;
};

// The kit drawn into a frame of `factor` times its canvas, on an image of that size at `scale` pixels per point.
inline std::shared_ptr<UIImage> render(CGSize canvas, CGFloat factor, CGFloat scale, const Draw& draw) {
    const CGSize size{canvas.width * factor, canvas.height * factor};
    return RenderProbe::render(size, scale, [&](CGContext&) { draw(CGRect(0, 0, size.width, size.height)); });
}

inline CGColor pixelAt(const UIImage& image, CGPoint point, CGFloat pixelsPerPoint = 1) {
    return RenderProbe::pixel(image, int(std::floor(point.x * pixelsPerPoint)),
                              int(std::floor(point.y * pixelsPerPoint)));
}

// Largest and mean difference of the premultiplied components of two images of one pixel size.
struct Difference {
    double largest = 0;
    double mean = 0;
};
inline Difference difference(const UIImage& a, const UIImage& b) {
    const CGImage& ia = *a.cgImage();
    const CGImage& ib = *b.cgImage();
    Difference d;
    if (ia.width() != ib.width() || ia.height() != ib.height()) return {1, 1};
    double sum = 0;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = 0; x < ia.width(); ++x) {
            const CGColor p = ia.pixel(x, y), q = ib.pixel(x, y);
            for (double delta : {p.red * p.alpha - q.red * q.alpha, p.green * p.alpha - q.green * q.alpha,
                                 p.blue * p.alpha - q.blue * q.alpha, p.alpha - q.alpha}) {
                d.largest = std::max(d.largest, std::abs(delta));
                sum += std::abs(delta);
            }
        }
    d.mean = sum / (4.0 * ia.width() * ia.height());
    return d;
}

// The bounding box, in pixels, of the pixels inside `area` that `isInk` accepts; empty when there are none.
inline CGRect inkBounds(const UIImage& image, const CGRect& area, const std::function<bool(const CGColor&)>& isInk) {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()); ++x)
            if (isInk(RenderProbe::pixel(image, x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return CGRect::zero();
    return CGRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

inline std::filesystem::path sheetFolder() {
    auto folder = std::filesystem::path(SX_TEST_BINARY_DIR) / "drawing-kits";
    std::filesystem::create_directories(folder);
    return folder;
}

// Lays the renders out in rows on a mid-grey ground, each with its label below, and writes the sheet.
class ContactSheet {
public:
    void add(int row, const std::string& label, std::shared_ptr<UIImage> image) {
        if (int(rows_.size()) <= row) rows_.resize(size_t(row + 1));
        rows_[size_t(row)].push_back({label, std::move(image)});
    }

    void write(const std::string& name, const std::filesystem::path& folder = sheetFolder()) const {
        constexpr CGFloat gap = 10, labelHeight = 14;
        CGFloat width = 0, height = gap;
        std::vector<CGFloat> rowHeights;
        for (const auto& row : rows_) {
            CGFloat w = gap, h = 0;
            for (const auto& cell : row) {
                w += std::max<CGFloat>(cell.image->cgImage()->width(), 60) + gap;
                h = std::max<CGFloat>(h, cell.image->cgImage()->height());
            }
            width = std::max(width, w);
            rowHeights.push_back(h);
            height += h + labelHeight + gap;
        }
        const auto sheet = RenderProbe::render({width, height}, 1, [&](CGContext& c) {
            UIColor::white(0.45, 1).setFill();
            UIBezierPath::rect(CGRect(0, 0, width, height)).fill();
            const NSStringAttributes label{.font = UIFont::systemFont(9), .foregroundColor = UIColor::white()};
            CGFloat y = gap;
            for (size_t r = 0; r < rows_.size(); ++r) {
                CGFloat x = gap;
                for (const auto& cell : rows_[r]) {
                    const CGImage& image = *cell.image->cgImage();
                    c.draw(image, CGRect(x, y, image.width(), image.height()));
                    NSString(cell.label).draw(CGRect(x, y + rowHeights[r] + 1, 200, labelHeight), label);
                    x += std::max<CGFloat>(image.width(), 60) + gap;
                }
                y += rowHeights[r] + labelHeight + gap;
            }
        });
        RenderProbe::writePNG(*sheet, (folder / (name + ".png")).string());
    }

private:
    struct Cell {
        std::string label;
        std::shared_ptr<UIImage> image;
    };
    std::vector<std::vector<Cell>> rows_;
};

// The kit's contact sheet: every state at its canvas size, and below at twice it.
inline void writeContactSheet(const std::string& kitName, CGSize canvas, const std::vector<KitState>& states) {
    ContactSheet sheet;
    for (const KitState& state : states) {
        sheet.add(0, state.label, render(canvas, 1, 1, state.draw));
        sheet.add(1, state.label + " x2", render(canvas, 2, 1, state.draw));
    }
    sheet.write(kitName);
}

}  // namespace KitRenders
