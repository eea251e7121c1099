#pragma once

#include "NSKeyValueObservation.h"
#include "NSNumber.h"
#include "NotificationCenter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Reading, writing and observing an object's published properties by key, as the platform's object runtime
// does for its dynamic properties. A class publishes each property while it is being built (before another
// thread can see the object), and its setters call didChangeValue after storing a value, so that a write
// through the setter or by key tells the key's observers exactly once.
//
// Threads: any thread may read, write and observe. Observers run on the writing thread, after the write. While
// nothing has ever observed an object, didChangeValue reads one atomic and returns, so setters stay safe to
// call from the render thread; an observer added later runs wherever its key is written, the render thread
// included, and must then keep to what that thread allows.
class KeyValueCoding {
public:
    using Getter = std::function<NSNumber()>;
    using Setter = std::function<void(const NSNumber&)>;
    using Observer = std::function<void(const NSNumber& newValue)>;

    virtual ~KeyValueCoding() = default;
    KeyValueCoding(const KeyValueCoding&) = delete;
    KeyValueCoding& operator=(const KeyValueCoding&) = delete;

    // The published keys, in the order they were published.
    std::vector<std::string> publishedKeys() const;

    // The property's value. An unknown key raises NSUnknownKeyException.
    NSNumber value(std::string_view key) const;
    // Writes through the property's own setter, converted to the type it takes. An unknown key, or one published
    // read-only, raises NSUnknownKeyException and nothing is written.
    void setValue(const NSNumber& value, std::string_view key);
    // Calls `observer` with the property's value after each write of it, until the observation ends. An unknown
    // key raises NSUnknownKeyException.
    [[nodiscard]] NSKeyValueObservation observe(std::string_view key, Observer observer);

protected:
    KeyValueCoding();

    // A property read by `get` and written by `set`.
    void publish(std::string key, Getter get, Setter set);
    // A property that can be read and observed but not written by key (a value the object works out).
    void publishReadOnly(std::string key, Getter get);
    // A property of type T, read by `get` (returning something convertible to T) and written by `set` (taking T).
    template <typename T, typename Get, typename Set>
    void publish(std::string key, Get get, Set set) {
        publish(std::move(key), Getter([get = std::move(get)] { return NSNumber(T(get())); }),
                Setter([set = std::move(set)](const NSNumber& value) { set(value.value<T>()); }));
    }
    // A property read and written by a getter and a setter of `object`.
    template <typename Object, typename Value, typename Argument>
    void publish(std::string key, Object* object, Value (Object::*get)() const, void (Object::*set)(Argument)) {
        using T = std::remove_cvref_t<Argument>;
        publish<T>(std::move(key), [object, get] { return (object->*get)(); },
                   [object, set](T value) { (object->*set)(value); });
    }

    // Setters call it once a value is stored: the key's observers get the value the getter now reads.
    void didChangeValue(std::string_view key) const;

private:
    struct Property {
        std::string key;
        Getter get;
        Setter set;
    };

    const Property& property(std::string_view key, const char* selector) const;
    [[noreturn]] void raiseUnknownKey(std::string_view key, const char* selector) const;

    std::vector<Property> properties_;
    // Observers by key (the notification's name is the key); held weakly by the observations.
    std::shared_ptr<NotificationCenter> observers_;
    // Set by the first observation and never cleared: until then a write costs one atomic read.
    std::atomic<bool> everObserved_{false};
};
