/*
 * Joins a failure and its consequence into one message and passes it to ScreenNotice to be shown.
 */
#include "SaveFailureAlert.h"

#include "ScreenNotice.h"

void SaveFailureAlert::show(const std::shared_ptr<UIViewController>& screen, const std::string& title,
                            const std::string& failure, const std::string& consequence,
                            const std::optional<std::string>& replacing) {
    // Adds a full stop only if missing: "Disk full" and "Disk full." read the same.
    ScreenNotice::show(screen, title, failure + (failure.ends_with('.') ? "\n" : ".\n") + consequence, replacing);
}
