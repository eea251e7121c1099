#pragma once

#include <memory>
#include <string>

class UIViewController;

// Telling the user something in the window of the screen that did it: an alert with one OK button, shown from the
// main queue over whatever the window shows by then (a pop-over that made the change is closed first), and not
// shown again while the same alert, title and message, is still open on top: one of the same title that tells
// something else is shown over it. Never blocks: a plug-in's window lives in a host.
class ScreenNotice {
public:
    static void show(const std::shared_ptr<UIViewController>& screen, const std::string& title,
                     const std::string& message);
};
