#pragma once

// A test's own connection to the X server (run under Xvfb): it plays the user, or a plug-in host, by sending
// pointer and key events to a window, and takes screenshots of what the server shows.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "CGImage.h"
#include "DispatchTime.h"
#include "TemporaryHome.h"
#include "UIWindowHost.h"

class XTestClient {
public:
    XTestClient() : display(XOpenDisplay(nullptr)) {}
    ~XTestClient() {
        if (display) XCloseDisplay(display);
    }
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    // The left button pressed or released at a point of `window`, as the server would deliver it.
    void button(Window window, int type, int x, int y) {
        XEvent e{};
        pointer(e.xbutton, type, window, x, y, type == ButtonRelease ? Button1Mask : 0);
        e.xbutton.button = Button1;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XFlush(display);
    }
    void press(Window window, int x, int y) { button(window, ButtonPress, x, y); }
    void release(Window window, int x, int y) { button(window, ButtonRelease, x, y); }
    void click(Window window, int x, int y) {
        press(window, x, y);
        release(window, x, y);
    }
    // One click of a mouse wheel at a point of `window`: button 4 up, 5 down, 6 left, 7 right.
    void wheel(Window window, int x, int y, unsigned button) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            pointer(e.xbutton, type, window, x, y, 0);
            e.xbutton.button = button;
            XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XFlush(display);
    }

    // The pointer moved to a point of `window` with the left button held.
    void drag(Window window, int x, int y) {
        XEvent e{};
        pointer(e.xmotion, MotionNotify, window, x, y, Button1Mask);
        XSendEvent(display, window, True, Button1MotionMask, &e);
        XFlush(display);
    }

    // A key (by its key symbol) pressed in `window`, with modifiers held (ControlMask: Ctrl).
    void key(Window window, KeySym sym, unsigned modifiers = 0) {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = window;
        e.xkey.root = DefaultRootWindow(display);
        e.xkey.keycode = XKeysymToKeycode(display, sym);
        e.xkey.state = modifiers;
        e.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &e);
        XFlush(display);
    }

    // The window with the keyboard focus: None when the focus is nowhere, PointerRoot when it follows the pointer.
    Window keyboardFocus() const {
        Window focus = None;
        int revertTo = 0;
        XGetInputFocus(display, &focus, &revertTo);
        return focus;
    }
    // A key pressed on the keyboard: the server gives it to the window that has the keyboard focus.
    void keyToFocus(KeySym sym) {
        const Window focus = keyboardFocus();
        if (focus != None && focus != PointerRoot) key(focus, sym);
    }

    // A key of any symbol pressed in `window`: a symbol that no key of the layout carries is first given to a
    // spare key (as a layout of that script would have it).
    void typeSymbol(Window window, KeySym sym) {
        if (XKeysymToKeycode(display, sym) == 0) {
            int low = 0, high = 0, perCode = 0;
            XDisplayKeycodes(display, &low, &high);
            KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
            int spare = 0;
            for (int code = high; code >= low && !spare; --code) {
                bool empty = true;
                for (int i = 0; i < perCode; ++i) empty = empty && map[(code - low) * perCode + i] == NoSymbol;
                if (empty) spare = code;
            }
            XFree(map);
            if (!spare) return;
            KeySym symbols[] = {sym, sym};
            XChangeKeyboardMapping(display, spare, 2, symbols, 1);
            XSync(display, False);
        }
        key(window, sym);
    }
    // Text of letters that have key symbols (ASCII, or Unicode as U+ symbols) typed into `window`.
    void type(Window window, const std::u32string& text) {
        for (const char32_t c : text) {
            const KeySym sym = (c >= 0x20 && c < 0x7F) ? KeySym(c) : KeySym(0x01000000 + c);
            typeSymbol(window, sym);
        }
    }

    // The desktop's clipboard as another program reads it, in the form `target` names ("UTF8_STRING", "STRING"):
    // asked of its holder, which `turn` lets answer. None when the holder refuses or never answers.
    std::optional<std::string> clipboardText(const char* target, const std::function<void()>& turn) {
        return clipboardData(target, turn);
    }
    // The forms the clipboard's holder offers its text in (its answer to TARGETS), by name.
    std::optional<std::vector<std::string>> clipboardTargets(const std::function<void()>& turn) {
        const auto data = clipboardData("TARGETS", turn);
        if (!data) return std::nullopt;
        std::vector<std::string> names;
        // Xlib hands 32-bit items over as longs.
        for (std::size_t at = 0; at + sizeof(long) <= data->size(); at += sizeof(long)) {
            long atom = 0;
            std::memcpy(&atom, data->data() + at, sizeof atom);
            char* name = XGetAtomName(display, Atom(atom));
            names.emplace_back(name ? name : "");
            if (name) XFree(name);
        }
        return names;
    }

    // Another program copies `text`: it takes the desktop's clipboard, and gives the text as UTF-8 to whoever asks
    // in the turns of serveClipboard().
    void copyToClipboard(const std::string& text) {
        if (!clipboardOwner_)
            clipboardOwner_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        copied_ = text;
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), clipboardOwner_, CurrentTime);
        XSync(display, False);
    }
    void serveClipboard() {
        XEvent e{};
        while (clipboardOwner_ && XCheckTypedWindowEvent(display, clipboardOwner_, SelectionRequest, &e)) {
            const auto& request = e.xselectionrequest;
            XEvent reply{};
            reply.xselection = {SelectionNotify, 0, True, display, request.requestor, request.selection,
                                request.target, None, request.time};
            if (request.target == XInternAtom(display, "UTF8_STRING", False)) {
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(copied_.data()), int(copied_.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        }
        XFlush(display);
    }

    // Runs X requests that may name a window gone meanwhile (a program's windows come and go as it lays itself
    // out): the error the server answers with is caught here rather than ending the test. Whether none came.
    bool withoutXErrors(const std::function<void()>& requests) {
        XSync(display, False);
        failed() = false;
        const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            failed() = true;
            return 0;
        });
        requests();
        XSync(display, False);
        XSetErrorHandler(previous);
        return !failed();
    }

    // The window's pixels as they are on the server; none while it cannot be seen whole (not mapped yet, or being
    // laid out partly off the screen).
    std::shared_ptr<CGImage> screenshot(Window window) {
        XImage* image = nullptr;
        const bool whole = withoutXErrors([&] {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
                image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        });
        if (image && !whole) {
            XDestroyImage(image);
            image = nullptr;
        }
        if (!image) return nullptr;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
        auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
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

    // The window's picture once it shows what `shows` looks for: taken again and again until it does, for as long
    // as a busy machine may take to draw it. None when it never did.
    std::shared_ptr<CGImage> screenshotShowing(Window window, const std::function<bool(const CGImage&)>& shows,
                                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto picture = screenshot(window);
            if (picture && shows(*picture)) return picture;
            if (std::chrono::steady_clock::now() > deadline) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The window's UTF-8 title as desktops read it (_NET_WM_NAME); empty when it has none.
    std::string utf8Title(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        std::string title;
        withoutXErrors([&] {
            if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                                   XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left,
                                   &data) == Success &&
                data && format == 8)
                title.assign(reinterpret_cast<const char*>(data), count);
        });
        if (data) XFree(data);
        return title;
    }
    // The window's program as desktops group it (WM_CLASS): its instance and class names; empty when it has none.
    std::pair<std::string, std::string> windowClass(Window window) {
        XClassHint hint{};
        std::pair<std::string, std::string> names;
        withoutXErrors([&] {
            if (!XGetClassHint(display, window, &hint)) return;
            names = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
        });
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return names;
    }

    // Turns the host until `done` holds, for as long as a busy machine may take to deliver the events.
    static bool pumpUntil(UIWindowHost& host, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            host.processEvents(0.02);
            if (done()) return true;
        }
        return false;
    }

    Display* display;

private:
    // The clipboard's answer to `target`, as the property's bytes.
    std::optional<std::string> clipboardData(const char* target, const std::function<void()>& turn) {
        const Window reader = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom property = XInternAtom(display, "XTEST_CLIPBOARD", False);
        XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target, False),
                          property, reader, CurrentTime);
        XFlush(display);
        std::optional<std::string> bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        XEvent e{};
        while (std::chrono::steady_clock::now() < deadline) {
            turn();
            if (!XCheckTypedWindowEvent(display, reader, SelectionNotify, &e)) {
                // Waits on the connection, as a program that asked does, for a little while at a time so that
                // `turn` runs between.
                pollfd connection{ConnectionNumber(display), POLLIN, 0};
                poll(&connection, 1, 10);
                continue;
            }
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (e.xselection.property != None &&
                XGetWindowProperty(display, reader, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data)
                bytes = std::string(reinterpret_cast<const char*>(data), count * (format == 32 ? sizeof(long)
                                                                                  : std::size_t(format / 8)));
            if (data) XFree(data);
            break;
        }
        XDestroyWindow(display, reader);
        return bytes;
    }

    Window clipboardOwner_ = None;
    std::string copied_;

    static bool& failed() {
        static bool failed = false;
        return failed;
    }

    // The fields button and motion events share.
    template <typename PointerEvent>
    void pointer(PointerEvent& e, int type, Window window, int x, int y, unsigned state) const {
        e.type = type;
        e.display = display;
        e.window = window;
        e.root = DefaultRootWindow(display);
        e.x = x;
        e.y = y;
        e.state = state;
        e.same_screen = True;
    }
};

// The ground of a test that shows windows: skipped without a display; the dispatch clock runs on real time, as the
// window host's run loop does.
class XDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        DispatchClock::useSystemClock();
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no DISPLAY: run under Xvfb";
        }
        ASSERT_NE(client.display, nullptr) << "cannot open the display " << std::getenv("DISPLAY");
    }
    TemporaryHome displayHome{"x-display-test"};  // what the windows' code keeps, in a home of the test's own
    XTestClient client;
};
