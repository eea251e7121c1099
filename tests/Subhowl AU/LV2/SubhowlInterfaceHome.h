#pragma once

// A home of the test process's own for the instrument's screens, which read and write their settings there,
// past the first run's welcome; the XDG variables unset so that every folder lies below it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

inline void make() {
    writeSettings(R"({"firstRun": false})");
    ::setenv("HOME", path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);
}

inline void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
}

}  // namespace SubhowlInterfaceHome
