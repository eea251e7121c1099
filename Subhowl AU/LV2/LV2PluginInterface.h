#pragma once

#include "LV2PluginDefinition.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <memory>
#include <string>
#include <vector>

class AUParameter;
class LV2PluginInstance;

class UIWindow;
class UIWindowHost;

// One open interface of a plug-in instance, in an X window inside the host's parent window:
//  - made on the host's interface thread for the instance the host gives through instance access; the view
//    controller gets the instance's unit before its view loads; the window takes the loaded view's size, which
//    the host is told when it offers resizing;
//  - each idle call is one turn of the window: X events, the main queue, redraw; then each parameter that
//    changed since the last turn to a value the host's port does not hold goes to the host through the write
//    function, as a host sees a change of a unit's parameter (the host's own changes, which it tells through
//    port events, are not sent back; nothing of this runs on the render thread);
//  - while any interface is open the host's interface thread drains the plug-in's main queue (the first to open
//    takes it from the plug-in's own thread, the last to close hands it back);
//  - closing ends the window and lets the screens go; the unit is never touched.
class LV2PluginInterface {
public:
    // None, with one log line, when the host gives no parent window or no instance access, the plug-in has no
    // interface, or the screens or the window cannot be made.
    static std::unique_ptr<LV2PluginInterface> make(const LV2PluginDefinition& definition, const char* pluginURI,
                                                    const char* bundlePath, LV2UI_Write_Function write,
                                                    LV2UI_Controller controller, LV2UI_Widget* widget,
                                                    const LV2_Feature* const* features);
    ~LV2PluginInterface();
    LV2PluginInterface(const LV2PluginInterface&) = delete;
    LV2PluginInterface& operator=(const LV2PluginInterface&) = delete;

    // The host's idle call: 0 while the window is open, 1 once it is gone.
    int idle();
    // The host tells the value of one of the plug-in's ports (a float of a control port; others are ignored).
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);

    // Interfaces open in this library.
    static std::size_t openCount();

private:
    LV2PluginInterface() = default;
    static void opened();
    static void closed();
    void sendChangedParameters();

    struct ParameterPort {
        uint32_t index;
        std::shared_ptr<AUParameter> parameter;
        float lastSeen;   // at the previous turn
        float hostValue;  // what the host's port holds, as far as the interface knows
    };

    std::shared_ptr<UIViewController> controller_;
    std::shared_ptr<UIWindow> window_;
    std::unique_ptr<UIWindowHost> host_;
    bool counted_ = false;
    LV2UI_Write_Function write_ = nullptr;
    LV2UI_Controller hostController_ = nullptr;
    LV2PluginInstance* instance_ = nullptr;  // the host frees it only after the interface
    std::vector<ParameterPort> ports_;
};
