#pragma once

#include <memory>
#include <optional>
#include <string>

class UIViewController;

// Telling the user that a change could not be saved, in the window of the screen that made it (a ScreenNotice).
class SaveFailureAlert {
public:
    // The message: why, in the system's words ("Cannot write …: Read-only file system"), then what it means now.
    // `replacing`: as ScreenNotice::show.
    static void show(const std::shared_ptr<UIViewController>& screen, const std::string& title,
                     const std::string& failure, const std::string& consequence,
                     const std::optional<std::string>& replacing = std::nullopt);
};
