#include "UIWindowHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "DispatchQueue.h"
#include "NSException.h"
#include "SmoothScrollValuators.h"
#include "UIApplication.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "UIWindowCanvas.h"
#include "X11Clipboard.h"
#include "X11FocusLoan.h"

namespace {
std::map<const UIWindow*, UIWindowHost*>& hosts() {
    static std::map<const UIWindow*, UIWindowHost*> map;
    return map;
}

bool treeNeedsDisplay(const UIView& view) {
    if (view.isHidden()) return false;
    if (view.needsDisplay() || view.needsLayout()) return true;
    for (const auto& sub : view.subviews())
        if (treeNeedsDisplay(*sub)) return true;
    return false;
}

// X errors of our own connections while a window closes are expected (a host may have destroyed its parent
// window, and ours with it): they are ignored; any other connection's go to the handler that was in place.
XErrorHandler previousErrorHandler = nullptr;
Display* closingDisplay = nullptr;
int ignoreClosingErrors(Display* display, XErrorEvent* error) {
    if (display == closingDisplay) return 0;
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// The title as the window manager reads it: the old Latin-1 name, and the UTF-8 one desktops show.
void storeTitle(Display* display, Window window, const std::string& title) {
    XStoreName(display, window, title.c_str());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

}  // namespace

struct UIWindowHost::Impl {
    std::shared_ptr<UIWindow> window;
    Display* display = nullptr;
    Window xwindow = 0;
    Atom deleteAtom = 0;
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    bool open = false;
    std::function<bool()> shouldClose;  // asked when the user closes the window; none: it closes
    bool mapped = false;
    bool dirty = true;  // the whole window must be drawn again
    UIWindowCanvas canvas;
    std::shared_ptr<UITouch> mouse;
    bool inhibitScreenSaver = false;
    double lastSaverReset = 0;
    bool embedded = false;
    bool destroyed = false;  // the X window went with its parent
    std::string title;
    // The input method: text as the keyboard layout and the user's input method give it, in any script.
    XIM im = nullptr;
    XIC ic = nullptr;
    // XInput 2.1's opcode when the server offers it (-1: it does not): the pointer then comes through it, and a
    // touchpad or a fine-stepped wheel scrolls smoothly. Without it, wheel clicks are buttons 4 to 7.
    int xiOpcode = -1;
    SmoothScrollValuators smooth;
    static constexpr CGFloat pointsPerWheelClick = 48;
    std::unique_ptr<X11Clipboard> clipboard;
    // Inside a host's window, the keyboard focus is the host's: keys would run its shortcuts. While a text of the
    // window is being edited, the window borrows the focus, and gives it back when editing ends.
    std::unique_ptr<X11FocusLoan> focus;
    // A click came since the last turn: one while a text is edited takes the focus again if it went meanwhile
    // (the user was in another window and came back to type).
    bool clicked = false;

    void followEditing() {
        if (!embedded) return;
        const bool editing = mapped && window->keyResponder() != nullptr;
        if (editing && (!focus->isHeld() || clicked)) takeKeyboardFocus();
        else if (!editing && focus->isHeld()) giveKeyboardFocusBack();
        else if (!editing) focus->followUp();
        clicked = false;
    }
    void takeKeyboardFocus() {
        if (focus->take()) followClicksElsewhere(true);
    }
    void giveKeyboardFocusBack() {
        focus->giveBack();
        followClicksElsewhere(false);
    }
    // A click in the host's window, or anywhere outside this one, ends editing as a click beside the text does: the
    // host's widgets take the keys again. No event tells of a click in another client's window, but the raw input
    // that XInput 2 gives any client who asks does; it is followed only while the focus is held.
    void followClicksElsewhere(bool follow) {
        if (xiOpcode < 0) return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (follow) XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    }
    bool pointerInside() const {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned buttons = 0;
        return XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &x, &y, &buttons) && x >= 0 && y >= 0 &&
               x < width && y < height;
    }
    void clickedSomewhere(const XIRawEvent& press) {
        const bool wheel = press.detail >= 4 && press.detail <= 7;
        if (!wheel && focus->isHeld() && !pointerInside()) window->endEditing(true);
    }

    void selectPointerInput() {
        int event = 0, error = 0, major = 2, minor = 1;
        if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success || major * 100 + minor < 201) {
            xiOpcode = -1;
            return;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        for (int type : {XI_ButtonPress, XI_ButtonRelease, XI_Motion, XI_Enter, XI_DeviceChanged}) XISetMask(bits, type);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display, xwindow, &mask, 1);
    }

    // The device's scroll valuators, asked of the server.
    void learnDevice(int device) {
        std::vector<SmoothScrollValuators::Valuator> valuators;
        int count = 0;
        if (XIDeviceInfo* info = XIQueryDevice(display, device, &count)) {
            for (int c = 0; count > 0 && c < info->num_classes; ++c) {
                if (info->classes[c]->type != XIScrollClass) continue;
                const auto* scroll = reinterpret_cast<const XIScrollClassInfo*>(info->classes[c]);
                valuators.push_back({scroll->number,
                                     scroll->scroll_type == XIScrollTypeHorizontal ? SmoothScrollValuators::Axis::horizontal
                                                                                   : SmoothScrollValuators::Axis::vertical,
                                     scroll->increment});
            }
            XIFreeDeviceInfo(info);
        }
        smooth.setDevice(device, std::move(valuators));
    }

    void wheel(CGFloat x, CGFloat y, double clicksX, double clicksY) {
        if (clicksX == 0 && clicksY == 0) return;
        window->scrollWheelAt({x, y}, clicksX * pointsPerWheelClick, clicksY * pointsPerWheelClick);
    }
    void buttonPressed(unsigned button, CGFloat x, CGFloat y) {
        switch (button) {
            case Button1:
                clicked = true;
                if (!mouse) mouse = window->touchDown({x, y});
                break;
            case Button4: wheel(x, y, 0, -1); break;
            case Button5: wheel(x, y, 0, 1); break;
            case 6: wheel(x, y, -1, 0); break;
            case 7: wheel(x, y, 1, 0); break;
            default: break;
        }
    }
    void buttonReleased(unsigned button, CGFloat x, CGFloat y) {
        if (button != Button1 || !mouse) return;
        auto touch = std::move(mouse);
        window->touchUp(touch, {x, y});
    }
    void pointerMoved(CGFloat x, CGFloat y) {
        if (mouse) window->touchMove(mouse, {x, y});
    }

    void handleInput(XGenericEventCookie& cookie) {
        if (cookie.extension != xiOpcode || !XGetEventData(display, &cookie)) return;
        if (cookie.evtype == XI_RawButtonPress) {
            clickedSomewhere(*static_cast<XIRawEvent*>(cookie.data));
        } else if (cookie.evtype == XI_Enter) {
            smooth.restart();
        } else if (cookie.evtype == XI_DeviceChanged) {
            learnDevice(static_cast<XIDeviceChangedEvent*>(cookie.data)->sourceid);
            smooth.restart();
        } else {
            const auto& ev = *static_cast<XIDeviceEvent*>(cookie.data);
            if (!smooth.knows(ev.sourceid)) learnDevice(ev.sourceid);
            const bool wheelButton = ev.detail >= 4 && ev.detail <= 7;
            if (cookie.evtype == XI_Motion) {
                pointerMoved(ev.event_x, ev.event_y);
                std::map<int, double> values;
                for (int bit = 0, next = 0; bit < ev.valuators.mask_len * 8; ++bit)
                    if (XIMaskIsSet(ev.valuators.mask, bit)) values[bit] = ev.valuators.values[next++];
                const auto clicks = smooth.scroll(ev.sourceid, values);
                wheel(ev.event_x, ev.event_y, clicks.x, clicks.y);
            } else if (wheelButton && (ev.flags & XIPointerEmulated) && smooth.scrollsSmoothly(ev.sourceid)) {
                // The server made this click up from the smooth scroll, which was handled as it came.
            } else if (cookie.evtype == XI_ButtonPress) {
                buttonPressed(unsigned(ev.detail), ev.event_x, ev.event_y);
            } else if (cookie.evtype == XI_ButtonRelease) {
                buttonReleased(unsigned(ev.detail), ev.event_x, ev.event_y);
            }
        }
        XFreeEventData(display, &cookie);
    }
    // Core pointer events come only from clients that send them (tests, other programs) once XInput 2 carries the
    // server's own.
    bool corePointerEvent(const XEvent& e) const { return xiOpcode < 0 || e.xany.send_event; }

    void resize(int w, int h) {
        if (w == width && h == height) return;
        width = w;
        height = h;
        if (surface) cairo_xlib_surface_set_size(surface, w, h);
        UIScreen::main().setBounds({0, 0, CGFloat(w), CGFloat(h)});
        window->setFrame({0, 0, CGFloat(w), CGFloat(h)});
        dirty = true;
    }

    void paint() {
        if (!surface || !mapped || width <= 0 || height <= 0) return;
        // Draw off-screen, then copy what changed in one go so the window never shows a half-drawn tree.
        if (dirty) canvas.invalidate();
        const auto changed = canvas.paint(*window, width, height);
        dirty = false;
        if (changed.empty()) return;
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        for (const auto& r : changed) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_set_source_surface(cr, canvas.image(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        XFlush(display);
    }

    // The text a key press gives, as UTF-8, and its key symbol. Through the input method when there is one (every
    // script), else the plain lookup, which knows Latin-1 only.
    std::string typedText(XKeyEvent& key, KeySym& sym) {
        if (ic) {
            std::string text(64, '\0');
            Status status = 0;
            int n = Xutf8LookupString(ic, &key, text.data(), int(text.size()), &sym, &status);
            if (status == XBufferOverflow) {
                text.resize(std::size_t(n));
                n = Xutf8LookupString(ic, &key, text.data(), int(text.size()), &sym, &status);
            }
            if (status != XLookupChars && status != XLookupBoth) n = 0;
            if (status == XLookupChars) sym = NoSymbol;
            text.resize(std::size_t(std::max(n, 0)));
            return text;
        }
        char text[32];
        const int n = XLookupString(&key, text, sizeof text, &sym, nullptr);
        return n > 0 ? utf8FromLatin1(text, std::size_t(n)) : std::string();
    }

    // Ctrl with a letter: the editing shortcuts, by the letter the key has in the keyboard's first layout (as
    // desktop programs do, so that they work in any script).
    void shortcut(XKeyEvent& key) {
        switch (XLookupKeysym(&key, 0)) {
            case XK_a: window->selectAll(); break;
            case XK_c:
                if (auto text = window->copySelection()) clipboard->own(*text, key.time);
                break;
            case XK_x:
                if (auto text = window->cutSelection()) clipboard->own(*text, key.time);
                break;
            case XK_v: {
                std::weak_ptr<UIWindow> weak = window;
                clipboard->request(key.time, [weak](const std::string& text) {
                    if (auto w = weak.lock()) w->paste(text);
                });
                break;
            }
            default: break;
        }
    }

    void keyPressed(XKeyEvent& key) {
        KeySym sym = 0;
        const std::string text = typedText(key, sym);
        if (key.state & ControlMask) {
            shortcut(key);
            return;
        }
        switch (sym) {
            case XK_Escape: window->escape(); break;
            case XK_BackSpace: window->deleteBackward(); break;
            case XK_Delete: case XK_KP_Delete: window->deleteForward(); break;
            case XK_Return: case XK_KP_Enter: window->insertText("\n"); break;
            case XK_Home: case XK_KP_Home: window->moveCaret(UIResponder::CaretMove::toStart); break;
            case XK_End: case XK_KP_End: window->moveCaret(UIResponder::CaretMove::toEnd); break;
            case XK_Left: case XK_KP_Left: window->moveCaret(UIResponder::CaretMove::back); break;
            case XK_Right: case XK_KP_Right: window->moveCaret(UIResponder::CaretMove::forward); break;
            case XK_Up: case XK_KP_Up: window->moveCaret(UIResponder::CaretMove::up); break;
            case XK_Down: case XK_KP_Down: window->moveCaret(UIResponder::CaretMove::down); break;
            default:
                if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F)
                    window->insertText(text);
        }
    }

    void handle(XEvent& e) {
        if (clipboard->handle(e)) return;
        switch (e.type) {
            case Expose:
                if (e.xexpose.count == 0) dirty = true;
                break;
            case ConfigureNotify: resize(e.xconfigure.width, e.xconfigure.height); break;
            // Inside a host's window the host owns the process: a hidden interface just stops drawing.
            case MapNotify:
                mapped = true;
                dirty = true;
                window->setVisible(true);
                if (!embedded) UIApplication::shared().windowVisibilityChanged(true);
                break;
            case UnmapNotify:
                mapped = false;
                window->setVisible(false);
                if (!embedded) UIApplication::shared().windowVisibilityChanged(false);
                break;
            case DestroyNotify:
                if (e.xdestroywindow.window == xwindow) {
                    destroyed = true;
                    open = false;
                }
                break;
            case ButtonPress:
                if (corePointerEvent(e)) buttonPressed(e.xbutton.button, e.xbutton.x, e.xbutton.y);
                break;
            case MotionNotify:
                if (corePointerEvent(e)) pointerMoved(e.xmotion.x, e.xmotion.y);
                break;
            case ButtonRelease:
                if (corePointerEvent(e)) buttonReleased(e.xbutton.button, e.xbutton.x, e.xbutton.y);
                break;
            case GenericEvent: handleInput(e.xcookie); break;
            case KeyPress: keyPressed(e.xkey); break;
            case MappingNotify:
                // The keyboard layout changed: look keys up in the new one.
                XRefreshKeyboardMapping(&e.xmapping);
                break;
            case ClientMessage:
                if (Atom(e.xclient.data.l[0]) == deleteAtom && (!shouldClose || shouldClose())) open = false;
                break;
            default: break;
        }
    }
};

UIWindowHost::UIWindowHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<UIWindowHost> UIWindowHost::open(std::shared_ptr<UIWindow> window, const Options& options) {
    if (!window) throw NSException(NSException::invalidArgumentException, "UIWindowHost needs a window");
    const char* env = std::getenv("DISPLAY");
    const std::string name = !options.display.empty() ? options.display : (env ? env : "");
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display)
        throw NSException(noDisplayException,
                          name.empty() ? "No X display: DISPLAY is not set, so the window cannot open"
                                       : "No X display: cannot open display \"" + name + "\", so the window cannot open");
    auto impl = std::make_unique<Impl>();
    impl->window = window;
    impl->display = display;
    const int screen = DefaultScreen(display);
    CGRect frame = window->bounds();
    if (frame.isEmpty()) frame = UIScreen::main().bounds();
    const int w = std::max(1, int(frame.width())), h = std::max(1, int(frame.height()));
    const Window parent = options.parent ? Window(*options.parent) : RootWindow(display, screen);
    impl->xwindow = XCreateSimpleWindow(display, parent, 0, 0, unsigned(w), unsigned(h), 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, impl->xwindow,
                 ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                     KeyPressMask);
    // The keyboard layout is read as the window opens, not at its first key: read then, a change of layout made
    // around that first key (a key given a new symbol, as switching layouts does) was missed, and the key typed
    // nothing.
    XKeysymToKeycode(display, XK_space);
    XSetLocaleModifiers("");
    impl->im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (impl->im)
        impl->ic = XCreateIC(impl->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                             impl->xwindow, XNFocusWindow, impl->xwindow, nullptr);
    if (impl->ic) {
        long filterEvents = 0;
        XGetICValues(impl->ic, XNFilterEvents, &filterEvents, nullptr);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, impl->xwindow, &attributes);
        XSelectInput(display, impl->xwindow, attributes.your_event_mask | filterEvents);
        XSetICFocus(impl->ic);
    }
    impl->selectPointerInput();
    impl->clipboard = std::make_unique<X11Clipboard>(display, impl->xwindow);
    impl->focus = std::make_unique<X11FocusLoan>(display, impl->xwindow);
    impl->embedded = options.parent.has_value();
    impl->title = options.title;
    if (!options.parent) {
        storeTitle(display, impl->xwindow, options.title);
        XClassHint classHint{const_cast<char*>(options.resourceName.c_str()),
                             const_cast<char*>(options.resourceClass.c_str())};
        XSetClassHint(display, impl->xwindow, &classHint);
        impl->deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, impl->xwindow, &impl->deleteAtom, 1);
    }
    impl->surface = cairo_xlib_surface_create(display, impl->xwindow, DefaultVisual(display, screen), w, h);
    impl->width = w;
    impl->height = h;
    UIScreen::main().setBounds({0, 0, CGFloat(w), CGFloat(h)});
    window->setFrame({0, 0, CGFloat(w), CGFloat(h)});
    impl->open = true;
    XMapWindow(display, impl->xwindow);
    XFlush(display);
    std::unique_ptr<UIWindowHost> host(new UIWindowHost(std::move(impl)));
    hosts()[window.get()] = host.get();
    if (!UIApplication::shared().keyWindow()) UIApplication::shared().setKeyWindow(window);
    return host;
}

UIWindowHost* UIWindowHost::hostOf(const UIWindow& window) {
    auto it = hosts().find(&window);
    return it == hosts().end() ? nullptr : it->second;
}

UIWindowHost::~UIWindowHost() { close(); }

unsigned long UIWindowHost::nativeWindow() const { return impl_->xwindow; }

bool UIWindowHost::isOpen() const { return impl_->open; }

void UIWindowHost::setCloseRequestHandler(std::function<bool()> shouldClose) {
    impl_->shouldClose = std::move(shouldClose);
}

bool UIWindowHost::isMapped() const { return impl_->mapped; }

void UIWindowHost::close() {
    if (!impl_->display) return;
    hosts().erase(impl_->window.get());
    Display* display = impl_->display;
    if (impl_->focus->isHeld()) impl_->giveKeyboardFocusBack();
    // A window inside a host's may be gone already with its parent: what closing asks of it then fails harmlessly.
    if (impl_->embedded) {
        previousErrorHandler = XSetErrorHandler(ignoreClosingErrors);
        closingDisplay = display;
        XSync(display, False);
        XEvent gone;
        if (XCheckTypedWindowEvent(display, impl_->xwindow, DestroyNotify, &gone)) impl_->destroyed = true;
    }
    if (impl_->surface) cairo_surface_destroy(impl_->surface);
    impl_->surface = nullptr;
    if (impl_->ic) XDestroyIC(impl_->ic);
    if (impl_->im) XCloseIM(impl_->im);
    impl_->ic = nullptr;
    impl_->im = nullptr;
    if (!impl_->destroyed) XDestroyWindow(display, impl_->xwindow);
    if (impl_->embedded) {
        XSync(display, False);
        XSetErrorHandler(previousErrorHandler);
        closingDisplay = nullptr;
    }
    // The clipboard's holder ends with the last window using it.
    impl_->clipboard.reset();
    impl_->focus.reset();
    XCloseDisplay(display);
    impl_->display = nullptr;
    impl_->open = false;
    impl_->window->setVisible(false);
}

void UIWindowHost::redraw() {
    impl_->dirty = true;
    impl_->paint();
}

void UIWindowHost::setScreenSaverInhibited(bool inhibited) { impl_->inhibitScreenSaver = inhibited; }

bool UIWindowHost::isScreenSaverInhibited() const { return impl_->inhibitScreenSaver; }

const std::string& UIWindowHost::title() const { return impl_->title; }

void UIWindowHost::setTitle(const std::string& title) {
    impl_->title = title;
    if (!impl_->display || impl_->embedded) return;
    storeTitle(impl_->display, impl_->xwindow, title);
    XFlush(impl_->display);
}

bool UIWindowHost::processEvents(double timeout) {
    auto& d = *impl_;
    if (!d.display || !d.open) return false;
    auto& mainQueue = DispatchQueue::main();
    if (!XPending(d.display)) {
        double wait = timeout;
        if (auto next = mainQueue.nextDeadline()) wait = std::min(wait, std::max(0.0, *next - DispatchTime::now()));
        if (wait > 0) {
            pollfd fd{ConnectionNumber(d.display), POLLIN, 0};
            poll(&fd, 1, int(wait * 1000));
        }
    }
    while (d.open && XPending(d.display)) {
        XEvent e;
        XNextEvent(d.display, &e);
        // The input method takes the events it composes from.
        if (XFilterEvent(&e, None)) continue;
        d.handle(e);
    }
    if (!d.open) {
        close();
        return false;
    }
    mainQueue.drain();
    d.followEditing();
    const double now = DispatchTime::now().seconds;
    if (d.inhibitScreenSaver && now - d.lastSaverReset > 30) {
        XResetScreenSaver(d.display);
        d.lastSaverReset = now;
    }
    if (d.dirty || treeNeedsDisplay(*d.window)) d.paint();
    return true;
}

void UIWindowHost::run() {
    while (processEvents(1.0 / 60.0)) {}
}
