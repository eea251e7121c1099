#include "LV2PluginInterface.h"

#include "LV2MainQueuePump.h"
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

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    for (auto feature = features; feature && *feature; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0) return (*feature)->data;
    return nullptr;
}

void logRefusal(const char* why) {
    SXLogTo(SXSettings::general(), OSLogType::error, "The plug-in's interface does not open:", why);
}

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

void LV2PluginInterface::opened() {
    std::lock_guard lock(countMutex());
    // The host's interface thread becomes the main thread: the screens' queued work runs in its idle calls.
    if (openInterfaces++ == 0) LV2MainQueuePump::shared().setDrainedByHost(true);
}

void LV2PluginInterface::closed() {
    std::lock_guard lock(countMutex());
    if (openInterfaces > 0 && --openInterfaces == 0) LV2MainQueuePump::shared().setDrainedByHost(false);
}

std::unique_ptr<LV2PluginInterface> LV2PluginInterface::make(const LV2PluginDefinition& definition,
                                                             const char* pluginURI, const char* bundlePath,
                                                             LV2UI_Widget* widget,
                                                             const LV2_Feature* const* features) {
    if (!definition.makeInterface) return logRefusal("the plug-in has none"), nullptr;
    if (!pluginURI || definition.uri != pluginURI) return logRefusal("the host asks for another plug-in"), nullptr;
    const void* parent = findFeature(features, LV2_UI__parent);
    if (!parent) return logRefusal("the host gives no parent window"), nullptr;
    auto* instance = static_cast<LV2PluginInstance*>(const_cast<void*>(findFeature(features, LV2_INSTANCE_ACCESS_URI)));
    if (!instance || !instance->unit()) return logRefusal("the host gives no instance access"), nullptr;
    const auto* resize = static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize));

    std::unique_ptr<LV2PluginInterface> interface(new LV2PluginInterface());
    opened();
    interface->counted_ = true;
    try {
        // The screens' images are the bundle's own.
        if (bundlePath && *bundlePath) UIImage::setResourceFolder(bundlePath);
        interface->controller_ = definition.makeInterface(instance->unit());
        if (!interface->controller_) return logRefusal("the plug-in made no view controller"), nullptr;
        const CGRect bounds = interface->controller_->view()->bounds();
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

LV2PluginInterface::~LV2PluginInterface() {
    if (host_) host_->close();
    host_.reset();
    if (window_) window_->setRootViewController(nullptr);
    window_.reset();
    controller_.reset();
    if (counted_) closed();
}

int LV2PluginInterface::idle() {
    if (!host_ || !host_->processEvents(0)) return 1;
    return 0;
}
