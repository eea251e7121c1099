#pragma once

// What an X window shows, compared with what the program behind it holds: for tests that look at a window many times
// (a screenshot's conversion, see XTestClient::screenshot, would take long for hundreds of them).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "CGGeometry.h"
#include "XTestClient.h"

namespace XWindowPixels {

// The pixels of a rectangle of the window as the server holds them, row after row, in the server's own 32-bit
// format: none while the rectangle cannot be seen whole.
inline std::vector<uint32_t> taken(XTestClient& client, Window window, const CGRect& area) {
    std::vector<uint32_t> pixels;
    XImage* image = nullptr;
    client.withoutXErrors([&] {
        image = XGetImage(client.display, window, int(area.minX()), int(area.minY()), unsigned(area.width()),
                          unsigned(area.height()), AllPlanes, ZPixmap);
    });
    if (!image) return pixels;
    if (image->bits_per_pixel == 32)
        for (int y = 0; y < image->height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
            pixels.insert(pixels.end(), row, row + image->width);
        }
    XDestroyImage(image);
    return pixels;
}

inline std::size_t changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

// The rectangle's pixels once two taken in a row, with a turn of the program between, are the same; none when
// they never were within as long as a busy machine may take.
inline std::vector<uint32_t> settled(XTestClient& client, Window window, const CGRect& area,
                                     const std::function<void()>& turn) {
    std::vector<uint32_t> previous;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        turn();
        auto pixels = taken(client, window, area);
        if (!pixels.empty() && pixels == previous) return pixels;
        previous = std::move(pixels);
    }
    return {};
}

// Whether the rectangle shows what the program holds, nothing of a view gone left there: its settled pixels are
// the ones the program draws when the server asks it for the whole window again (as when it was covered).
inline ::testing::AssertionResult showsWhatItHolds(XTestClient& client, Window window, const CGRect& area,
                                                  const std::function<void()>& turn) {
    const auto shown = settled(client, window, area, turn);
    if (shown.empty()) return ::testing::AssertionFailure() << "the window's picture never settled";
    XClearArea(client.display, window, 0, 0, 0, 0, True);
    XSync(client.display, False);
    std::size_t count = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do {
        turn();
        count = changed(shown, taken(client, window, area));
        if (count == 0) return ::testing::AssertionSuccess();
    } while (std::chrono::steady_clock::now() < deadline);
    return ::testing::AssertionFailure() << count << " pixels shown are not what the window holds";
}

}  // namespace XWindowPixels
