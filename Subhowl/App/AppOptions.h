#pragma once

#include <optional>
#include <string>
#include <vector>

// The app's command line: no option plays the pad's layout, --phone the phone's, --help prints the usage.
class AppOptions {
public:
    enum class Layout { pad, phone };

    Layout layout = Layout::pad;
    bool help = false;

    static const std::string& usage();
    // None, with the reason, for an option it does not know.
    static std::optional<AppOptions> parse(const std::vector<std::string>& arguments, std::string* problem = nullptr);

    // Sets the device's idiom and the screen's size for the layout.
    void apply() const;

    // The process's exit status for the command line, when it should end before running: 0 after the usage
    // asked for, 2 after an unknown option (the usage on stderr).
    static std::optional<int> handle(int argc, char** argv, AppOptions& options);
};
