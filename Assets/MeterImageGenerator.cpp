// Writes the level meter's segment images: one lit LED segment per colour and a dark unlit one, each
// 25 × 9 pixels, so that a segment of the meter shows exactly one image.
//
//   meter_image_generator <output folder>
#include <cairo.h>

#include "GeneratorOutputFolder.h"

#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;
constexpr int width = 25;
constexpr int height = 9;

struct Segment {
    const char* fileName;
    double red, green, blue;
    bool lit;
};

// The meter kit's segment colours: yellow for the low segments, orange for the middle, red for the top.
constexpr Segment segments[] = {
    {"yellow_on.png", 0.965, 0.847, 0.196, true},
    {"orange_on.png", 0.965, 0.576, 0.157, true},
    {"red_on.png", 0.902, 0.200, 0.157, true},
    {"black_off.png", 0.10, 0.10, 0.10, false},
};

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

void drawSegment(cairo_t* cr, const Segment& s) {
    // Transparent surround, then the LED body inset by half a pixel so the edge stays crisp.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    roundedRectangle(cr, 0.5, 0.5, width - 1, height - 1, 1.5);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, height);
    if (s.lit) {
        // Lit: a bright band through the middle fading to a deeper tone at the top and bottom edges.
        cairo_pattern_add_color_stop_rgb(body, 0.0, s.red * 0.75, s.green * 0.75, s.blue * 0.75);
        cairo_pattern_add_color_stop_rgb(body, 0.45, mix(s.red, 1, 0.2), mix(s.green, 1, 0.2),
                                         mix(s.blue, 1, 0.2));
        cairo_pattern_add_color_stop_rgb(body, 1.0, s.red * 0.6, s.green * 0.6, s.blue * 0.6);
    } else {
        // Unlit: a dull, nearly black lens.
        cairo_pattern_add_color_stop_rgb(body, 0.0, s.red * 1.4, s.green * 1.4, s.blue * 1.4);
        cairo_pattern_add_color_stop_rgb(body, 1.0, s.red * 0.6, s.green * 0.6, s.blue * 0.6);
    }
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);

    // A thin darker rim separates neighbouring segments.
    cairo_set_line_width(cr, 1.0);
    if (s.lit)
        cairo_set_source_rgba(cr, s.red * 0.4, s.green * 0.4, s.blue * 0.4, 1.0);
    else
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
    cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
    return withOutputFolder(argc, argv, [](const std::filesystem::path& folder) {
        for (const auto& s : segments) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(surface);
            drawSegment(cr, s);
            cairo_destroy(cr);
            const std::string path = (folder / s.fileName).string();
            const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
            cairo_surface_destroy(surface);
            if (status != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
                return 1;
            }
        }
        return 0;
    });
}
