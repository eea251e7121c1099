/*
 * Wraps a Cairo image surface as a bitmap that can be read from PNG, written back to PNG and
 * probed pixel by pixel. Decoding streams the bytes through readChunk, then redraws the result
 * into a fresh ARGB32 surface that the new CGImage owns. pixel() depends on that format when it
 * takes channels out of a 32-bit word.
 */
#include "CGImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

CGImage::CGImage(cairo_surface_t* surface) : surface_(surface) {}
CGImage::~CGImage() { cairo_surface_destroy(surface_); }

namespace {
struct ReadCursor {
    const std::vector<uint8_t>* data;
    size_t at = 0;
};

// Cairo wants exactly `length` bytes, so a truncated PNG ends in a read error and fromPNGData
// returns nullptr.
cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->at + length > c->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, c->data->data() + c->at, length);
    c->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* in, unsigned int length) {
    static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(), in,
                                                       in + length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::shared_ptr<CGImage> CGImage::fromPNGData(const std::vector<uint8_t>& data) {
    ReadCursor cursor{&data};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readChunk, &cursor);
    // Cairo reports failure through an error surface, not a null pointer, and that surface is
    // destroyed like any other.
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    // Normalise every PNG (grey, RGB, palette) to ARGB so drawing and probing see one format.
    const int w = cairo_image_surface_get_width(decoded), h = cairo_image_surface_get_height(decoded);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, decoded, 0, 0);
    // SOURCE copies colour and alpha as they are, without blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    return std::make_shared<CGImage>(argb);
}

std::shared_ptr<CGImage> CGImage::fromPNGFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromPNGData(data);
}

int CGImage::width() const { return cairo_image_surface_get_width(surface_); }
int CGImage::height() const { return cairo_image_surface_get_height(surface_); }

std::vector<uint8_t> CGImage::pngData() const {
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(surface_, writeChunk, &out);
    return out;
}

CGColor CGImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {0, 0, 0, 0};
    // Drawing still pending in Cairo must reach memory before the bytes are read directly.
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    // ARGB32 is a word in native byte order with alpha in the top byte, so the shifts hold on
    // either endianness.
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    const double a = ((v >> 24) & 0xff) / 255.0;
    if (a == 0) return {0, 0, 0, 0};
    // Undoes the premultiplication: red 64 at alpha 128 gives 64 / 128 = 0.5. The cap catches a
    // channel stored larger than its alpha.
    auto channel = [&](int shift) { return std::min(1.0, ((v >> shift) & 0xff) / 255.0 / a); };
    return {channel(16), channel(8), channel(0), a};
}
