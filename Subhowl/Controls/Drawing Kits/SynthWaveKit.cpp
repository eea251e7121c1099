/*
 * Strokes four waveform icons at fixed points, each in the lit or the plain colour. The icons are
 * built as paths and handed to one local stroke function, which picks the colour by comparing the
 * icon's number with controlValue. Icons made of several pieces pass the same number for each
 * piece, so they light together.
 */
#include "SynthWaveKit.h"

#include <initializer_list>

#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIGraphics.h"

namespace {
// The first point starts the path and the others extend it; the path stays open, with no line back
// to the start.
UIBezierPath polyline(std::initializer_list<CGPoint> points) {
    UIBezierPath path;
    bool first = true;
    for (CGPoint p : points) {
        if (first)
            path.move(p);
        else
            path.addLine(p);
        first = false;
    }
    return path;
}
}  // namespace

void SynthWaveKit::drawSynthWavePicker(CGFloat controlValue) {
    if (!UIGraphicsGetCurrentContext()) return;

    const UIColor selected(0.537, 0.898, 0.976, 1);
    const UIColor normal = UIColor::white(0.333, 1);
    // The path is taken by value, since the width and cap are set on it. A controlValue equal to
    // no icon number leaves all four plain.
    auto stroke = [&](UIBezierPath path, int icon) {
        (controlValue == icon ? selected : normal).setStroke();
        path.setLineWidth(1.5);
        path.setLineCapStyle(CGLineCap::round);
        path.stroke();
    };
    constexpr int sine = 1, square = 2, triangle = 3, sawtooth = 4;

    stroke(polyline({{64, 22}, {64, 14}, {73, 14}, {73, 31}, {82, 31}}), square);

    UIBezierPath sinePath;
    sinePath.move({12, 22});
    sinePath.addCurve({17, 14}, {12, 22}, {10.85, 14});
    // Both halves of the curve end here at the trough; the second starts from the right and nearly
    // mirrors the first.
    sinePath.addCurve({24.34, 31}, {23.15, 14}, {16.13, 31});
    sinePath.move({37, 22});
    sinePath.addCurve({32, 14}, {37, 22}, {38.15, 14});
    sinePath.addCurve({24.34, 31}, {25.85, 14}, {32.54, 31});
    stroke(sinePath, sine);

    stroke(polyline({{71, 74}, {71, 58}, {64, 67}}), sawtooth);
    stroke(polyline({{84, 74}, {84, 58}, {71, 74}}), sawtooth);
    stroke(polyline({{84, 74}, {90, 64}}), sawtooth);

    stroke(polyline({{24, 58}, {14, 74}}), triangle);
    stroke(polyline({{24, 58}, {35, 74}}), triangle);

    // The second half of the square wave, overlapping the first along the bottom from x = 73 to
    // 82.
    stroke(polyline({{91, 22}, {91, 14}, {82, 14}, {82, 31}, {73, 31}}), square);
}
