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

    // Copies the items into `folder` (replacing files of the same name), dismisses and reports. False when a copy
    // failed: the chooser then says so and stays for another folder or Cancel.
    bool shareInto(const std::string& folder);
    // The chooser, once the view is loaded.
    std::shared_ptr<DocumentChooserView> chooser() const { return chooser_; }
    // Dismisses without sharing.
    void cancel();
    // Escape cancels.
    bool accessibilityPerformEscape() override;

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void finish(std::optional<std::string> type, bool completed);

    std::shared_ptr<DocumentChooserView> chooser_;
    std::vector<std::string> items_;
    std::vector<std::string> excluded_;
    CompletionHandler completion_;
    bool asked_ = false;
};
