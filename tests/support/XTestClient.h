#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "CGImage.h"
#include "UIWindowHost.h"

// A test's own connection to the X server: it plays the user (and the plug-in host) and takes screenshots.
class XTestClient {
public:
    XTestClient() : display(XOpenDisplay(nullptr)) {}
    ~XTestClient() {
        if (display) XCloseDisplay(display);
    }
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    // The left button at a point of `window`, as the server would deliver it.
    void press(Window window, int x, int y) { button(window, ButtonPress, x, y); }
    void release(Window window, int x, int y) { button(window, ButtonRelease, x, y); }
    void click(Window window, int x, int y) {
        press(window, x, y);
        release(window, x, y);
    }
    // The pointer moving with the left button held.
    void drag(Window window, int x, int y) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.display = display;
        e.xmotion.window = window;
        e.xmotion.root = DefaultRootWindow(display);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = Button1Mask;
        e.xmotion.same_screen = True;
        XSendEvent(display, window, True, Button1MotionMask, &e);
        XFlush(display);
    }

    // Presses a key (by its key symbol) in `window`.
    void key(Window window, KeySym sym) {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = window;
        e.xkey.root = DefaultRootWindow(display);
        e.xkey.keycode = XKeysymToKeycode(display, sym);
        e.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &e);
        XFlush(display);
    }

    // The window's pixels as they are on the server.
    std::shared_ptr<CGImage> screenshot(Window window) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image) return nullptr;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
        auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) { mask >>= 1; ++shift; }
            return uint32_t(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
        };
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                    0xFF000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                    channel(p, image->blue_mask);
            }
        cairo_surface_mark_dirty(surface);
        XDestroyImage(image);
        return std::make_shared<CGImage>(surface);
    }

    Display* display;

private:
    void button(Window window, int type, int x, int y) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = window;
        e.xbutton.root = DefaultRootWindow(display);
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XFlush(display);
    }
};

// Turns the host until `done` holds or two seconds pass.
inline bool pumpUntil(UIWindowHost& host, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        host.processEvents(0.02);
        if (done()) return true;
    }
    return false;
}
