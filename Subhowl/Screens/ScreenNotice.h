#pragma once

#include <memory>
#include <optional>
#include <string>

class UIViewController;

// Telling the user something in the window of the screen that did it: an alert with one OK button, shown from the
// main queue over whatever the window shows by then (a pop-over that made the change is closed first), and not
// shown again while the same alert, title and message, is still open on top: one of the same title that tells
// something else is shown over it. Never blocks: a plug-in's window lives in a host. Nor does it hold the window:
// a click off its panel closes it, as a click off a pop-over does.
class ScreenNotice {
public:
    // `replacing`: the title of an alert this one tells the end of (a change said not saved yet, saved after all):
    // while that alert is still open on top, it goes and this one takes its place; else this one shows as any other.
    static void show(const std::shared_ptr<UIViewController>& screen, const std::string& title,
                     const std::string& message, const std::optional<std::string>& replacing = std::nullopt);
};
