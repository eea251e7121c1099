/*
 * Turns the list's news of late saves into an alert on one screen. The constructor subscribes to
 * the list's notification and then asks once for news that came earlier; both ways end in tell,
 * which takes the news from the list and shows it.
 */
#include "KeptChangesNotice.h"

#include "DispatchQueue.h"
#include "ScreenNotice.h"
#include "UIViewController.h"

KeptChangesNotice::KeptChangesNotice(const std::shared_ptr<UIViewController>& screen,
                                     std::shared_ptr<PresetsList> list) {
    // Weak, so that neither the subscription nor a queued block keeps the screen or the list
    // alive.
    std::weak_ptr<UIViewController> weakScreen = screen;
    std::weak_ptr<PresetsList> weakList = list;
    observer_ = NotificationCenter::defaultCenter().addObserver(
        PresetsList::keptChangesSaved(), list.get(), [weakScreen, weakList](const Notification&) {
            DispatchQueue::main().async([weakScreen, weakList] {
                if (auto list = weakList.lock()) tell(weakScreen, list);
            });
        });
    tell(weakScreen, list);
}

// A block already queued can still run after this; it calls a static method and uses nothing of
// this object.
KeptChangesNotice::~KeptChangesNotice() { NotificationCenter::defaultCenter().removeObserver(observer_); }

void KeptChangesNotice::tell(const std::weak_ptr<UIViewController>& screen, const std::shared_ptr<PresetsList>& list) {
    // The screen is checked before the news is taken, since taking it for a closed window would
    // lose it.
    const auto shown = screen.lock();
    if (!shown) return;  // left for a window that is there
    const auto saved = list->takeKeptChangesSaved();
    if (saved) ScreenNotice::show(shown, title(*saved), message(*saved));
}

std::string KeptChangesNotice::title(const PresetsList::KeptChangesSaved& saved) {
    // One change that could not be applied decides the title, even when others were saved.
    return saved.notApplied.empty() ? savedTitle : notAppliedTitle;
}

std::string KeptChangesNotice::message(const PresetsList::KeptChangesSaved& saved) {
    std::string text = saved.saved == 1 ? "A change of your presets that could not be written at the time (another "
                                          "program held the list, or it could not be written) is saved now."
                                        : std::to_string(saved.saved) +
                                              " changes of your presets that could not be written at the time "
                                              "(another program held the list, or it could not be written) are "
                                              "saved now.";
    for (const auto& name : saved.notApplied)
        text += "\nThe change of \u201c" + name +
                "\u201d could not be applied: that preset was deleted after the change was made.";
    return text;
}
