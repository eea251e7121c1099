/*
 * Turns the alpha channel of an ARGB surface into a blurred A8 mask. The alpha is lifted into a
 * float plane, convolved along rows and then along columns with the same one-dimensional kernel,
 * and rounded back to bytes. A two-dimensional Gaussian splits into these two passes, which costs
 * far less than a square kernel. The caller owns the returned surface.
 */
#include "CGShadowBlur.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

namespace {
// Weights reach three sigmas to each side and are scaled to sum to 1, so flat areas keep their
// alpha. Sigma 2 gives radius 6 and 13 weights. Sigma must be above zero.
std::vector<float> gaussianKernel(double sigma) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& v : k) v = float(v / sum);
    return k;
}

// One pass along rows (step 1) or columns (step = width) of a w x h plane.
void convolve(const std::vector<float>& in, std::vector<float>& out, int w, int h, bool alongRows,
              const std::vector<float>& k) {
    const int radius = int(k.size() / 2);
    const int len = alongRows ? w : h, lines = alongRows ? h : w;
    const int step = alongRows ? 1 : w, lineStep = alongRows ? w : 1;
    for (int line = 0; line < lines; ++line) {
        const float* src = in.data() + line * lineStep;
        float* dst = out.data() + line * lineStep;
        for (int i = 0; i < len; ++i) {
            float acc = 0;
            // Samples beyond the plane count as clear and the weights are not rescaled, so content
            // touching an edge fades there.
            const int j0 = std::max(0, i - radius), j1 = std::min(len - 1, i + radius);
            for (int j = j0; j <= j1; ++j) acc += src[j * step] * k[j - i + radius];
            dst[i * step] = acc;
        }
    }
}
}  // namespace

cairo_surface_t* CGShadowBlurAlpha(cairo_surface_t* argb, double sigma) {
    cairo_surface_flush(argb);
    const int w = cairo_image_surface_get_width(argb), h = cairo_image_surface_get_height(argb);
    const int srcStride = cairo_image_surface_get_stride(argb);
    const unsigned char* src = cairo_image_surface_get_data(argb);

    std::vector<float> plane(size_t(w) * h), tmp(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[size_t(y) * w + x] = float(reinterpret_cast<const uint32_t*>(src + y * srcStride)[x] >> 24);

    // Skipping tiny sigmas also keeps the kernel's division away from zero.
    if (sigma > 0.05) {
        const std::vector<float> k = gaussianKernel(sigma);
        convolve(plane, tmp, w, h, true, k);
        convolve(tmp, plane, w, h, false, k);
    }

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // Cairo pads rows, so the stride may exceed w.
    const int dstStride = cairo_image_surface_get_stride(mask);
    unsigned char* dst = cairo_image_surface_get_data(mask);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst[y * dstStride + x] = (unsigned char)std::clamp(std::lround(plane[size_t(y) * w + x]), 0L, 255L);
    cairo_surface_mark_dirty(mask);

    double ox, oy;
    cairo_surface_get_device_offset(argb, &ox, &oy);
    cairo_surface_set_device_offset(mask, ox, oy);
    return mask;
}
