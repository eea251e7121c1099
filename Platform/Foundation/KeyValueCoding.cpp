/*
 * Lets an object publish number properties under string keys, to be read, written and observed by
 * key. publish stores a getter and a setter, and the other calls look the key up and raise an
 * NSException when it is unknown. Observers register in a notification center the object holds,
 * under the key and with the object as sender. setValue only runs the setter: observers hear of a
 * change when didChangeValue is called.
 */
#include "KeyValueCoding.h"

#include "NSException.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace {

// The entry of a notification that carries the new value: didChangeValue fills it and observe
// reads it.
constexpr const char* kNewValue = "new";

std::string className(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // If demangling fails, the raw type name is used. The demangled buffer comes from malloc,
    // hence the free below, which accepts null.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

}  // namespace

KeyValueCoding::KeyValueCoding() : observers_(std::make_shared<NotificationCenter>()) {}

std::vector<std::string> KeyValueCoding::publishedKeys() const {
    std::vector<std::string> keys;
    keys.reserve(properties_.size());
    for (const auto& p : properties_) keys.push_back(p.key);
    return keys;
}

// Duplicate keys are not refused, but a lookup takes the first match, so a later property under
// the same key is not reached.
void KeyValueCoding::publish(std::string key, Getter get, Setter set) {
    properties_.push_back(Property{std::move(key), std::move(get), std::move(set)});
}

void KeyValueCoding::publishReadOnly(std::string key, Getter get) {
    // The empty setter is what marks the key as read-only for setValue.
    properties_.push_back(Property{std::move(key), std::move(get), Setter()});
}

const KeyValueCoding::Property& KeyValueCoding::property(std::string_view key, const char* selector) const {
    for (const auto& p : properties_)
        if (p.key == key) return p;
    raiseUnknownKey(key, selector);
}

void KeyValueCoding::raiseUnknownKey(std::string_view key, const char* selector) const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    throw NSException(NSException::unknownKeyException,
                      "[<" + className(typeid(*this)) + " " + address + "> " + selector +
                          "]: this class is not key value coding-compliant for the key " + std::string(key) + ".");
}

NSNumber KeyValueCoding::value(std::string_view key) const { return property(key, "valueForUndefinedKey:").get(); }

void KeyValueCoding::setValue(const NSNumber& value, std::string_view key) {
    static constexpr const char* selector = "setValue:forUndefinedKey:";
    const Property& written = property(key, selector);
    if (!written.set) raiseUnknownKey(key, selector);  // read-only: no more writable than a key never published
    written.set(value);
}

NSKeyValueObservation KeyValueCoding::observe(std::string_view key, Observer observer) {
    // Looked up before registering, so that observing an unknown key throws instead of waiting for
    // changes that cannot come.
    const Property& observed = property(key, "addObserver:forKeyPath:");
    auto token = observers_->addObserver(observed.key, this, [observer = std::move(observer)](const Notification& n) {
        if (const auto* value = n.value<NSNumber>(kNewValue)) observer(*value);
    });
    // Set only after the observer is registered; the release pairs with the acquire in
    // didChangeValue, so a thread that sees the flag also sees the registration.
    everObserved_.store(true, std::memory_order_release);
    return NSKeyValueObservation(observers_, std::move(token));
}

void KeyValueCoding::didChangeValue(std::string_view key) const {
    // Before the first observer there is no lookup and the getter does not run, so an unknown key
    // passes unnoticed until then.
    if (!everObserved_.load(std::memory_order_acquire)) return;
    const Property& changed = property(key, "didChangeValueForKey:");
    observers_->post(changed.key, this, {{kNewValue, changed.get()}});
}
