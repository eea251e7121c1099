#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "CGImage.h"
#include "RenderProbe.h"
#include "DispatchTime.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UIWindowHost.h"

namespace {

// The test's own connection to the X server: it plays the user (and the plug-in host) and takes screenshots.
class XClient {
public:
    XClient() : display(XOpenDisplay(nullptr)) {}
    ~XClient() {
        if (display) XCloseDisplay(display);
    }

    // Presses and releases the left button at a point of `window`, as the server would deliver a click.
    void click(Window window, int x, int y) {
        for (int type : {ButtonPress, ButtonRelease}) {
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
            const long mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
            XSendEvent(display, window, True, mask, &e);
        }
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
};

// Turns the host until `done` holds or two seconds pass.
bool pumpUntil(UIWindowHost& host, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        host.processEvents(0.02);
        if (done()) return true;
    }
    return false;
}

struct Scene {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, 320, 240));
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<UIView> indicator = std::make_shared<UIView>(CGRect(20, 20, 80, 80));
    std::shared_ptr<UIButton> button = std::make_shared<UIButton>(CGRect(120, 140, 160, 60));
    Scene() {
        root->view()->setBackgroundColor(UIColor::white(0.1, 1));
        indicator->setBackgroundColor(UIColor::red());
        button->setTitle("Go");
        button->setBackgroundColor(UIColor::gray());
        button->addTarget([this](UIControl&, UIEvent*) { indicator->setBackgroundColor(UIColor::green()); },
                          UIControlEvents::touchUpInside);
        root->view()->addSubview(indicator);
        root->view()->addSubview(button);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
};

class UIWindowHostIntegrationTests : public ::testing::Test {
protected:
    void SetUp() override {
        DispatchClock::useSystemClock();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: run under Xvfb";
        ASSERT_NE(client.display, nullptr) << "cannot open the display " << std::getenv("DISPLAY");
    }
    XClient client;
};

TEST_F(UIWindowHostIntegrationTests, AClickOnAButtonChangesWhatTheWindowShows) {
    Scene scene;
    auto host = UIWindowHost::open(scene.window, {.title = "UIKit test", .parent = std::nullopt, .display = ""});
    const Window xid = host->nativeWindow();
    ASSERT_TRUE(pumpUntil(*host, [&] { return host->isMapped(); }));
    host->redraw();
    XSync(client.display, False);

    auto before = client.screenshot(xid);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(RenderProbe::near(before->pixel(60, 60), {1, 0, 0, 1}));
    EXPECT_TRUE(RenderProbe::near(before->pixel(130, 150), {0.5, 0.5, 0.5, 1}, 0.03));

    client.click(xid, 200, 170);
    ASSERT_TRUE(pumpUntil(*host, [&] { return scene.indicator->backgroundColor() == UIColor::green(); }));
    host->processEvents(0);
    XSync(client.display, False);
    auto after = client.screenshot(xid);
    ASSERT_NE(after, nullptr);
    const auto png = after->pngData();
    std::ofstream(std::string(SX_TEST_BINARY_DIR) + "/UIWindowHostClick.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    EXPECT_TRUE(RenderProbe::near(after->pixel(60, 60), {0, 1, 0, 1}));

    // Hidden (as when minimised): the app goes to the background; shown again: back to active.
    XUnmapWindow(client.display, xid);
    XFlush(client.display);
    ASSERT_TRUE(pumpUntil(*host, [] {
        return UIApplication::shared().applicationState() == UIApplicationState::background;
    }));
    EXPECT_FALSE(scene.window->isVisible());
    XMapWindow(client.display, xid);
    XFlush(client.display);
    ASSERT_TRUE(pumpUntil(*host, [] {
        return UIApplication::shared().applicationState() == UIApplicationState::active;
    }));
    host->close();
    EXPECT_FALSE(host->isOpen());
}

TEST_F(UIWindowHostIntegrationTests, KeysTypeIntoTheFocusedField) {
    Scene scene;
    auto field = std::make_shared<UITextField>(CGRect(120, 20, 180, 30));
    scene.root->view()->addSubview(field);
    auto host = UIWindowHost::open(scene.window, {.title = "UIKit test", .parent = std::nullopt, .display = ""});
    ASSERT_TRUE(pumpUntil(*host, [&] { return host->isMapped(); }));
    client.click(host->nativeWindow(), 200, 35);
    ASSERT_TRUE(pumpUntil(*host, [&] { return field->isFirstResponder(); }));
    for (KeySym sym : {XK_b, XK_a, XK_s, XK_s, XK_BackSpace}) client.key(host->nativeWindow(), sym);
    EXPECT_TRUE(pumpUntil(*host, [&] { return field->text() == "bas"; })) << field->text().value_or("");
    field->resignFirstResponder();
    host->close();
}

TEST_F(UIWindowHostIntegrationTests, TheWindowOpensInsideAPluginHostsWindow) {
    const int screen = DefaultScreen(client.display);
    const Window parent = XCreateSimpleWindow(client.display, RootWindow(client.display, screen), 0, 0, 400, 300, 0,
                                              WhitePixel(client.display, screen), WhitePixel(client.display, screen));
    XMapWindow(client.display, parent);
    XSync(client.display, False);

    Scene scene;
    auto host = UIWindowHost::open(scene.window, {.title = "", .parent = parent, .display = ""});
    ASSERT_TRUE(pumpUntil(*host, [&] { return host->isMapped(); }));
    host->redraw();
    XSync(client.display, False);
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned count = 0;
    XQueryTree(client.display, host->nativeWindow(), &rootReturn, &parentReturn, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parentReturn, parent);

    client.click(host->nativeWindow(), 200, 170);
    ASSERT_TRUE(pumpUntil(*host, [&] { return scene.indicator->backgroundColor() == UIColor::green(); }));
    host->processEvents(0);
    XSync(client.display, False);
    auto shot = client.screenshot(parent);  // the host's window, seen through the plug-in host's
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(RenderProbe::near(shot->pixel(60, 60), {0, 1, 0, 1}));
    host->close();
    XDestroyWindow(client.display, parent);
}

}  // namespace
