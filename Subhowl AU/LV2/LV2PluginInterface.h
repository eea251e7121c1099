#pragma once

#include "LV2PluginDefinition.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <memory>
#include <string>

class UIWindow;
class UIWindowHost;

// One open interface of a plug-in instance, in an X window inside the host's parent window:
//  - made on the host's interface thread for the instance the host gives through instance access; the view
//    controller gets the instance's unit before its view loads; the window takes the loaded view's size, which
//    the host is told when it offers resizing;
//  - each idle call is one turn of the window: X events, the main queue, redraw;
//  - while any interface is open the host's interface thread drains the plug-in's main queue (the first to open
//    takes it from the plug-in's own thread, the last to close hands it back);
//  - closing ends the window and lets the screens go; the unit is never touched.
class LV2PluginInterface {
public:
    // None, with one log line, when the host gives no parent window or no instance access, the plug-in has no
    // interface, or the screens or the window cannot be made.
    static std::unique_ptr<LV2PluginInterface> make(const LV2PluginDefinition& definition, const char* pluginURI,
                                                    const char* bundlePath, LV2UI_Widget* widget,
                                                    const LV2_Feature* const* features);
    ~LV2PluginInterface();
    LV2PluginInterface(const LV2PluginInterface&) = delete;
    LV2PluginInterface& operator=(const LV2PluginInterface&) = delete;

    // The host's idle call: 0 while the window is open, 1 once it is gone.
    int idle();

    // Interfaces open in this library.
    static std::size_t openCount();

private:
    LV2PluginInterface() = default;
    static void opened();
    static void closed();

    std::shared_ptr<UIViewController> controller_;
    std::shared_ptr<UIWindow> window_;
    std::unique_ptr<UIWindowHost> host_;
    bool counted_ = false;
};
