#pragma once

// A home of the test process's own for the instrument's screens, which read and write their settings there,
// past the first run's welcome; the XDG variables unset so that every folder lies below it. The home and the
// variables the process had before come back when it is removed: nothing is written below a home that is gone.

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace SubhowlInterfaceHome {

inline std::filesystem::path path() {
    return std::filesystem::temp_directory_path() / ("subhowl-interface-" + std::to_string(::getpid()));
}

// The screens' settings file, as JSON text.
inline void writeSettings(const std::string& json) {
    const auto shared = path() / ".local/share/subhowl/Shared/group.org.subhowl.shared";
    std::filesystem::create_directories(shared);
    std::ofstream(shared / "settings.json") << json;
}

inline constexpr std::array<const char*, 5> kVariables{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                       "XDG_STATE_HOME"};

// The variables as they were before make(), for remove().
inline std::array<std::optional<std::string>, kVariables.size()>& saved() {
    static std::array<std::optional<std::string>, kVariables.size()> values;
    return values;
}

inline void make() {
    for (std::size_t i = 0; i < kVariables.size(); ++i)
        if (const char* value = std::getenv(kVariables[i])) saved()[i] = value;
    writeSettings(R"({"firstRun": false})");
    ::setenv("HOME", path().c_str(), 1);
    for (std::size_t i = 1; i < kVariables.size(); ++i) ::unsetenv(kVariables[i]);
}

inline void remove() {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
        if (auto value = std::exchange(saved()[i], std::nullopt)) ::setenv(kVariables[i], value->c_str(), 1);
        else ::unsetenv(kVariables[i]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
}

}  // namespace SubhowlInterfaceHome
