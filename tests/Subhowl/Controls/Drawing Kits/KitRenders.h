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

#include "BuildTreePaths.h"
#include "CGColor.h"
#include "NSString.h"
#include "RenderProbe.h"
#include "ResizingBehavior.h"
#include "UIBezierPath.h"

#include <gtest/gtest.h>

namespace KitRenders {

constexpr auto fit = ResizingBehavior::uniformFit;
inline const CGColor transparent{0, 0, 0, 0};

inline CGPoint scaled(CGPoint p, CGFloat factor) { return {p.x * factor, p.y * factor}; }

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

// Mean difference of the premultiplied components between an image and one of twice its pixel size averaged
// down over 2 x 2 blocks; 1 when the sizes do not fit.
inline double meanDifferenceHalved(const UIImage& single, const UIImage& twice) {
    const CGImage& a = *single.cgImage();
    const CGImage& b = *twice.cgImage();
    if (b.width() != 2 * a.width() || b.height() != 2 * a.height()) return 1;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            double block[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const CGColor q = b.pixel(2 * x + dx, 2 * y + dy);
                    block[0] += q.red * q.alpha / 4, block[1] += q.green * q.alpha / 4;
                    block[2] += q.blue * q.alpha / 4, block[3] += q.alpha / 4;
                }
            const CGColor p = a.pixel(x, y);
            sum += std::abs(p.red * p.alpha - block[0]) + std::abs(p.green * p.alpha - block[1]) +
                   std::abs(p.blue * p.alpha - block[2]) + std::abs(p.alpha - block[3]);
        }
    return sum / (4.0 * a.width() * a.height());
}

// Coverage summed over the pixels inside `area` and over the rest of the image.
struct InkMass {
    double inside = 0;
    double outside = 0;
};
inline InkMass inkMass(const UIImage& image, const CGRect& area) {
    const CGImage& i = *image.cgImage();
    InkMass mass;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x) {
            const double alpha = i.pixel(x, y).alpha;
            (area.contains(CGPoint{x + 0.5, y + 0.5}) ? mass.inside : mass.outside) += alpha;
        }
    return mass;
}

// What every cell of a sheet must show for the kit to be drawing, and drawing where it is told: drawn into a frame
// set in from the edges of a larger image, some ink inside the frame and hardly any outside it (shadows and
// glows may spill a little); drawn into twice the frame, the same picture at twice the size.
inline void expectDrawsIntoItsFrame(const std::string& label, CGSize canvas, const Draw& draw) {
    SCOPED_TRACE(label);
    const CGFloat inset = std::max(canvas.width, canvas.height) / 2;
    const CGRect frame(inset, inset, canvas.width, canvas.height);
    const auto placed = RenderProbe::render({canvas.width + 2 * inset, canvas.height + 2 * inset}, 1,
                                            [&](CGContext&) { draw(frame); });
    const CGFloat spill = std::min(canvas.width, canvas.height) / 8;
    const InkMass mass = inkMass(*placed, frame.insetBy(-spill, -spill));
    EXPECT_GT(mass.inside, 0.02 * canvas.width * canvas.height) << "a blank cell";
    EXPECT_LT(mass.outside, 0.02 * (mass.inside + mass.outside)) << "drawn outside its frame";
    EXPECT_LT(meanDifferenceHalved(*render(canvas, 1, 1, draw), *render(canvas, 2, 1, draw)), 0.03)
        << "twice the frame is not the same picture at twice the size";
}

// The kit's contact sheet: every state at its canvas size, and below at twice it; each cell checked first.
inline void writeContactSheet(const std::string& kitName, CGSize canvas, const std::vector<KitState>& states) {
    ContactSheet sheet;
    for (const KitState& state : states) {
        expectDrawsIntoItsFrame(kitName + " " + state.label, canvas, state.draw);
        sheet.add(0, state.label, render(canvas, 1, 1, state.draw));
        sheet.add(1, state.label + " x2", render(canvas, 2, 1, state.draw));
    }
    sheet.write(kitName);
}

}  // namespace KitRenders
