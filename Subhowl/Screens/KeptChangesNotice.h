#pragma once

#include "NotificationCenter.h"
#include "PresetsList.h"

#include <memory>
#include <string>

class UIViewController;

// Tells the user, in a window, what became of changes of the preset list that were kept in files beside it
// (PresetsListKeptChange) because they could not be written at the time, once a save wrote them into the list: that
// they are saved, and which preset's change could not be applied, as it was deleted after the change was kept.
// What was saved before the window was there is told as it starts; each news is told in one window only. Main
// queue; the list's posts may come on any thread.
class KeptChangesNotice {
public:
    static constexpr const char* savedTitle = "Earlier Change Saved";
    static constexpr const char* notAppliedTitle = "Earlier Change Not Applied";

    KeptChangesNotice(const std::shared_ptr<UIViewController>& screen, std::shared_ptr<PresetsList> list);
    ~KeptChangesNotice();
    KeptChangesNotice(const KeptChangesNotice&) = delete;
    KeptChangesNotice& operator=(const KeptChangesNotice&) = delete;

    // The alert's title and message for what was saved.
    static std::string title(const PresetsList::KeptChangesSaved& saved);
    static std::string message(const PresetsList::KeptChangesSaved& saved);

private:
    // Shows what the list has to tell, if anything.
    static void tell(const std::weak_ptr<UIViewController>& screen, const std::shared_ptr<PresetsList>& list);

    NotificationCenter::ObserverToken observer_;
};
