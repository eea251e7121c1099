#pragma once

#include <memory>
#include <string>

class UIViewController;

// Telling the user that a change could not be saved, in the window of the screen that made it: an alert with one
// OK button, shown from the main queue over whatever the window shows by then (a pop-over that made the change is
// closed first), and not shown again while the same one is still open. Never blocks: a plug-in's window lives in
// a host.
class SaveFailureAlert {
public:
    // The message: why, in the system's words ("Cannot write …: Read-only file system"), then what it means now.
    static void show(const std::shared_ptr<UIViewController>& screen, const std::string& title,
                     const std::string& failure, const std::string& consequence);
};
