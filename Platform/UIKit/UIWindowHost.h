#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIWindow;

// Shows a UIWindow in an X11 window drawn with Cairo: redraws what needs display, turns the left mouse button
// into one touch, the mouse wheel and the touchpad into scrolling (smoothly where the server offers XInput 2.1,
// else by wheel clicks, buttons 4 to 7), Escape into closing what is presented on top, and keys into text input,
// caret moves and the editing shortcuts for the first responder (copying and pasting through the desktop's
// clipboard), resizes the window's views with the X window, and reports minimising or hiding to the application. It can open inside a parent window that a plug-in host gives.
//
// Everything runs on the main thread: the host drains the main dispatch queue between X events. Only the text
// copied to the desktop's clipboard is given to other programs from a thread of its own (X11ClipboardHolder), so
// that a plug-in host waiting for it on its main thread gets it.
class UIWindowHost {
public:
    struct Options {
        std::string title = "Subhowl";
        // An X window to open inside (a plug-in host's), else a top-level window.
        std::optional<unsigned long> parent;
        // The display name; empty means $DISPLAY.
        std::string display;
        // How desktops group and name a top-level window (its WM_CLASS): the program's instance and class names.
        std::string resourceName = "subhowl";
        std::string resourceClass = "Subhowl";
    };

    // Opens the X window. Throws NSException ("UIWindowHostNoDisplay") when no X display can be opened, saying
    // which display it tried.
    static std::unique_ptr<UIWindowHost> open(std::shared_ptr<UIWindow> window, const Options& options);
    // The host showing `window`, if any.
    static UIWindowHost* hostOf(const UIWindow& window);
    ~UIWindowHost();
    UIWindowHost(const UIWindowHost&) = delete;
    UIWindowHost& operator=(const UIWindowHost&) = delete;

    static constexpr const char* noDisplayException = "UIWindowHostNoDisplay";

    // The X window's id (to embed, or for tests sending events).
    unsigned long nativeWindow() const;
    // One turn: waits up to `timeout` seconds for X events or due run-loop work, handles what came, redraws.
    // Returns false once the window was closed.
    bool processEvents(double timeout = 0);
    // Turns until the window is closed.
    void run();
    void close();
    // Asked when the user closes the window (its title bar's close button): false keeps it open. None: it closes.
    void setCloseRequestHandler(std::function<bool()> shouldClose);
    bool isOpen() const;
    // Whether the X window is mapped (shown, not minimised).
    bool isMapped() const;
    // Draws the whole window now.
    void redraw();
    // Keeps the screen saver away (the idle timer disabled).
    void setScreenSaverInhibited(bool inhibited);
    bool isScreenSaverInhibited() const;
    // The title the window manager shows, in UTF-8 as desktops read it (a window inside a plug-in host's has none).
    const std::string& title() const;
    void setTitle(const std::string& title);

private:
    struct Impl;
    explicit UIWindowHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
