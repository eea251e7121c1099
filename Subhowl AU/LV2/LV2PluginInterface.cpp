/*
 * Opens the plug-in's screens inside the host's parent window and keeps their parameters in step
 * with the host's control ports. make() checks what the host offers, then builds the controller,
 * window and native host. Each idle() handles window events and then sends the host the values
 * that moved, while portEvent() records what the host already holds so that nothing is echoed. The
 * instance is borrowed by raw pointer and must outlive the interface.
 */
#include "LV2PluginInterface.h"

#include "AUParameterTree.h"
#include "LV2Features.h"
#include "LV2MainQueuePump.h"
#include "LV2ParameterPort.h"
#include "LV2PortLayout.h"
#include "LV2PluginInstance.h"
#include "NSException.h"
#include "SXLog.h"
#include "UIImage.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UIWindowHost.h"

#include <lv2/instance-access/instance-access.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

void logRefusal(const char* why) {
    SXLogTo(SXSettings::general(), OSLogType::error, "The plug-in's interface does not open:", why);
}

// Guards openInterfaces, which all interfaces of the library share.
std::mutex& countMutex() {
    static std::mutex mutex;
    return mutex;
}
std::size_t openInterfaces = 0;

}  // namespace

std::size_t LV2PluginInterface::openCount() {
    std::lock_guard lock(countMutex());
    return openInterfaces;
}

// The count and the pump's mode change under one lock, so an opening and a closing on different
// threads cannot leave them disagreeing.
void LV2PluginInterface::opened() {
    std::lock_guard lock(countMutex());
    // The host's interface thread becomes the main thread: the screens' queued work runs in its idle calls.
    if (openInterfaces++ == 0) LV2MainQueuePump::shared().setDrainedByHost(true);
}

// With two interfaces open, the first closing takes the count from 2 to 1 and leaves the pump
// alone; the second reaches 0 and hands the draining back.
void LV2PluginInterface::closed() {
    std::lock_guard lock(countMutex());
    if (openInterfaces > 0 && --openInterfaces == 0) LV2MainQueuePump::shared().setDrainedByHost(false);
}

std::unique_ptr<LV2PluginInterface> LV2PluginInterface::make(const LV2PluginDefinition& definition,
                                                             const char* pluginURI, const char* bundlePath,
                                                             LV2UI_Write_Function write, LV2UI_Controller controller,
                                                             LV2UI_Widget* widget,
                                                             const LV2_Feature* const* features) {
    // The comma operator logs the reason, then yields the null that is returned.
    if (!definition.makeInterface) return logRefusal("the plug-in has none"), nullptr;
    if (!pluginURI || definition.uri != pluginURI) return logRefusal("the host asks for another plug-in"), nullptr;
    const void* parent = LV2Features::find(features, LV2_UI__parent);
    if (!parent) return logRefusal("the host gives no parent window"), nullptr;
    // Instance access hands over the plug-in's own handle: an instance of this library.
    auto* instance =
        static_cast<LV2PluginInstance*>(const_cast<void*>(LV2Features::find(features, LV2_INSTANCE_ACCESS_URI)));
    if (!instance || !instance->unit()) return logRefusal("the host gives no instance access"), nullptr;
    const auto* resize = static_cast<const LV2UI_Resize*>(LV2Features::find(features, LV2_UI__resize));

    // From here a refusal or an exception destroys this object, and its destructor undoes whatever
    // was done; counted_ makes it give back the count taken by opened().
    std::unique_ptr<LV2PluginInterface> interface(new LV2PluginInterface());
    opened();
    interface->counted_ = true;
    try {
        interface->write_ = write;
        interface->hostController_ = controller;
        interface->instance_ = instance;
        const auto& unit = instance->unit();
        const auto tree = unit->parameterTree();
        const auto ports = LV2ParameterPort::portsOf(*unit);
        for (std::size_t i = 0; i < ports.size(); ++i) {
            auto parameter = tree ? tree->parameterWithAddress(ports[i].address) : nullptr;
            if (!parameter) continue;
            const float value = parameter->value();
            // The port number follows the position in portsOf, as in the instance's connectPort,
            // so a skipped port must not shift later ones. Both remembered values start at the
            // current one: the first idle() sends nothing that has not moved.
            interface->ports_.push_back({uint32_t(LV2PortLayout::firstParameterIndex + i), parameter, value, value});
        }
        // The screens' images are the bundle's own.
        if (bundlePath && *bundlePath) UIImage::setResourceFolder(bundlePath);
        interface->controller_ = definition.makeInterface(instance->unit());
        if (!interface->controller_) return logRefusal("the plug-in made no view controller"), nullptr;
        const CGRect bounds = interface->controller_->view()->bounds();
        // A view without a size still gets a window of 1 by 1.
        const CGSize size{std::max<CGFloat>(1, bounds.width()), std::max<CGFloat>(1, bounds.height())};
        interface->window_ = std::make_shared<UIWindow>(CGRect({0, 0}, size));
        interface->window_->setRootViewController(interface->controller_);
        UIWindowHost::Options options;
        options.parent = reinterpret_cast<uintptr_t>(parent);
        interface->host_ = UIWindowHost::open(interface->window_, options);
        interface->window_->makeKeyAndVisible();
        if (resize && resize->ui_resize) resize->ui_resize(resize->handle, int(size.width), int(size.height));
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(interface->host_->nativeWindow()));
        return interface;
    } catch (const NSException& error) {
        logRefusal(error.reason().c_str());
    } catch (const std::exception& error) {
        logRefusal(error.what());
    } catch (...) {
        logRefusal("the screens could not be made");
    }
    return nullptr;
}

// Tears down from the outside in: native host, window, then controller. The count is given back
// last, so the pump stays in the host's mode while the screens go. The null checks cover a make()
// that stopped halfway.
LV2PluginInterface::~LV2PluginInterface() {
    if (host_) host_->close();
    host_.reset();
    if (window_) window_->setRootViewController(nullptr);
    window_.reset();
    controller_.reset();
    if (counted_) closed();
}

// A nonzero result tells the host that the interface has closed. Events come first, so a control
// moved by one of them can be sent in the same call.
int LV2PluginInterface::idle() {
    if (!host_ || !host_->processEvents(0)) return 1;
    sendChangedParameters();
    return 0;
}

// Format 0 is LV2's plain float control value. The unit's parameter is not set here: the instance
// reads the port itself in run().
void LV2PluginInterface::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || !buffer) return;
    for (auto& entry : ports_)
        if (entry.index == port) entry.hostValue = *static_cast<const float*>(buffer);
}

// If a parameter at 0.2 is moved to 0.5 on screen, 0.5 differs from both remembered values and is
// sent once. If the host sets 0.7, portEvent() stores 0.7 first, so the parameter's later move to
// 0.7 matches hostValue and stays unsent.
void LV2PluginInterface::sendChangedParameters() {
    for (auto& entry : ports_) {
        const float value = entry.parameter->value();
        // A change the host made arrives at its port event first and is already held there; a value that did
        // not move since the last turn is one the host may be about to replace.
        const bool moved = value != entry.lastSeen;
        entry.lastSeen = value;
        if (!moved || value == entry.hostValue || !write_) continue;
        entry.hostValue = value;
        // Told before the host is, since the host may hand the value back to a run() on its audio
        // thread before write_ returns; the instance must already know it as an echo.
        instance_->interfaceWroteControl(entry.index, value);
        write_(hostController_, entry.index, sizeof(float), 0, &value);
    }
}
