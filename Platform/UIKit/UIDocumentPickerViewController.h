#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIViewController.h"

class DocumentChooserView;
class UIDocumentPickerViewController;

class UIDocumentPickerDelegate {
public:
    virtual ~UIDocumentPickerDelegate() = default;
    virtual void documentPickerDidPick(UIDocumentPickerViewController&, const std::vector<std::string>& paths) = 0;
    virtual void documentPickerWasCancelled(UIDocumentPickerViewController&) {}
};

// A file chooser (DocumentChooserView): folders to go into and up from, the home folder and a typed path, the files
// whose extension is among the document types (all files when none are given) in a scrolling list, and Cancel.
// Picking a file dismisses the chooser, then tells the delegate. A chooser opens in the folder the last one of the
// process picked from.
class UIDocumentPickerViewController : public UIViewController {
public:
    enum class Mode { importMode, open };

    // Types are file extensions without the dot ("txt", "json").
    UIDocumentPickerViewController(std::vector<std::string> documentTypes, Mode mode);

    std::shared_ptr<UIDocumentPickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIDocumentPickerDelegate> d) { delegate_ = std::move(d); }
    // The folder shown; at first the folder a file was last picked from, while it still is one, else the user's
    // Documents folder (the home folder when there is none).
    const std::string& directory() const;
    void setDirectory(std::string d);
    // The files offered in the folder shown, as full paths sorted by name.
    std::vector<std::string> candidates() const;
    // The chooser, once the view is loaded.
    std::shared_ptr<DocumentChooserView> chooser() const { return chooser_; }

    // What choosing a file or cancelling does (tests call them directly).
    void pick(const std::string& path);
    void cancel();
    // Escape cancels.
    bool accessibilityPerformEscape() override;

    void loadView() override;

private:
    static inline std::string lastFolder_;

    std::vector<std::string> types_;
    Mode mode_;
    std::string directory_;
    std::shared_ptr<DocumentChooserView> chooser_;
    std::weak_ptr<UIDocumentPickerDelegate> delegate_;
};
