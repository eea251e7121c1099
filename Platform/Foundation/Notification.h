#pragma once

#include <any>
#include <map>
#include <string>

// A posted notification. `object` identifies the sender (compared by address, never dereferenced by the centre).
struct Notification {
    using UserInfo = std::map<std::string, std::any>;

    std::string name;
    const void* object = nullptr;
    UserInfo userInfo;

    // The value under `key` when present and of type T.
    template <typename T>
    const T* value(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};
