#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIViewController.h"

class DocumentChooserView;

// The share sheet. There is no sharing service on the desktop: the shared files are copied into a folder the user
// chooses, in the document picker's chooser (or, where a folder picker is set, the folder it answers).
class UIActivityViewController : public UIViewController {
public:
    // The copy-to-pasteboard activity, which apps may exclude.
    static constexpr const char* copyToPasteboardActivity = "CopyToPasteboard";
    // The activity type reported when the files were copied into a folder.
    static constexpr const char* saveToFolderActivity = "SaveToFolder";
    using CompletionHandler = std::function<void(std::optional<std::string> activityType, bool completed)>;
    // Asks for a destination folder in place of the chooser; nullopt when the user cancels.
    using FolderPicker = std::function<std::optional<std::string>()>;

    // Items are file paths (or file URLs). Presented as a pop-over on the pad, as a sheet on the phone.
    explicit UIActivityViewController(std::vector<std::string> activityItems);

    const std::vector<std::string>& activityItems() const { return items_; }
    const std::vector<std::string>& excludedActivityTypes() const { return excluded_; }
    void setExcludedActivityTypes(std::vector<std::string> t) { excluded_ = std::move(t); }
    void setCompletionWithItemsHandler(CompletionHandler h) { completion_ = std::move(h); }

    static void setFolderPicker(FolderPicker picker);

    // Copies the items into `folder`, dismisses and reports. A name already taken there is not replaced unasked:
    // an alert over the sheet asks, as a file manager does, to replace that file, to keep both (the copy under the
    // next free name, nextFreeName()) or to cancel, which copies nothing and leaves the sheet for another folder or
    // its own Cancel. False while that is asked, and when a copy failed: the chooser then says so and stays.
    bool shareInto(const std::string& folder);
    // What to do with a name already taken: the alert's buttons.
    static constexpr const char* replaceTitle = "Replace";
    static constexpr const char* keepBothTitle = "Keep Both";
    static constexpr const char* cancelTitle = "Cancel";
    // The first name of the form "Name 2.ext", "Name 3.ext" … free in `folder`, for a file named `fileName`. The
    // extension is what follows the last dot, with the part before it when that is a short lower-case word as well
    // ("Bass.subhowl.json" gives "Bass 2.subhowl.json", "Sub v1.2.json" gives "Sub v1.2 2.json"). A name that ends
    // in a number counts on from it: "Bass 2.subhowl.json" gives "Bass 3.subhowl.json".
    static std::string nextFreeName(const std::string& folder, const std::string& fileName);
    // The chooser, once the view is loaded.
    std::shared_ptr<DocumentChooserView> chooser() const { return chooser_; }
    // Dismisses without sharing.
    void cancel();
    // Escape cancels.
    bool accessibilityPerformEscape() override;

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    enum class TakenNames { none, replace, keepBoth };
    // Asks what to do with the items whose names `folder` already holds.
    void askAboutTakenNames(const std::string& folder, const std::vector<std::string>& taken);
    bool copyInto(const std::string& folder, TakenNames taken);
    void finish(std::optional<std::string> type, bool completed);

    std::shared_ptr<DocumentChooserView> chooser_;
    std::vector<std::string> items_;
    std::vector<std::string> excluded_;
    CompletionHandler completion_;
    bool asked_ = false;
};
