/*
 * Lets the user choose a document in a chooser view and reports the result to a delegate. The
 * constructor settles the starting folder, loadView builds the chooser there, and the chooser's
 * callbacks lead to pick or cancel. Both dismiss the picker first and tell the delegate from the
 * completion.
 */
#include "UIDocumentPickerViewController.h"

#include <filesystem>

#include "DocumentChooserView.h"

UIDocumentPickerViewController::UIDocumentPickerViewController(std::vector<std::string> documentTypes, Mode mode)
    : types_(std::move(documentTypes)), mode_(mode) {
    std::error_code error;
    // The last picked folder may have been deleted since, so it is checked; the error_code form
    // returns false instead of throwing.
    directory_ = !lastFolder_.empty() && std::filesystem::is_directory(lastFolder_, error)
                     ? lastFolder_
                     : DocumentChooserView::startFolder();
    setModalPresentationStyle(UIModalPresentationStyle::formSheet);
}

const std::string& UIDocumentPickerViewController::directory() const {
    // Once the chooser exists its folder counts, since browsing there does not update directory_.
    return chooser_ ? chooser_->folder() : directory_;
}

void UIDocumentPickerViewController::setDirectory(std::string d) {
    directory_ = std::move(d);
    if (chooser_) chooser_->goTo(directory_);
}

std::vector<std::string> UIDocumentPickerViewController::candidates() const {
    std::vector<std::string> files;
    const auto& folder = directory();
    for (const auto& entry : DocumentChooserView::entriesOf(folder, DocumentChooserView::Choosing::file, types_))
        if (!entry.isFolder) files.push_back((std::filesystem::path(folder) / entry.name).string());
    return files;
}

void UIDocumentPickerViewController::pick(const std::string& path) {
    // Picking /docs/a.txt remembers /docs.
    lastFolder_ = std::filesystem::path(path).parent_path().string();
    auto self = std::static_pointer_cast<UIDocumentPickerViewController>(shared_from_this());
    // The lambda's strong reference keeps the picker alive until the completion has run, and path
    // is copied because the caller's string may be gone by then.
    dismiss(true, [self, path] {
        if (auto d = self->delegate()) d->documentPickerDidPick(*self, {path});
    });
}

void UIDocumentPickerViewController::cancel() {
    auto self = std::static_pointer_cast<UIDocumentPickerViewController>(shared_from_this());
    dismiss(true, [self] {
        if (auto d = self->delegate()) d->documentPickerWasCancelled(*self);
    });
}

bool UIDocumentPickerViewController::accessibilityPerformEscape() {
    return closeIfPresented([this] { cancel(); });
}

void UIDocumentPickerViewController::loadView() {
    // The picker owns the chooser, so strong references in its callbacks would form a cycle. After
    // the picker is gone, lock() gives null and the callbacks do nothing.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    auto me = [weak] { return std::static_pointer_cast<UIDocumentPickerViewController>(weak.lock()); };
    chooser_ = DocumentChooserView::make(DocumentChooserView::Choosing::file, types_, directory_, "",
                                         {[me](const std::string& path) {
                                              if (auto self = me()) self->pick(path);
                                          },
                                          [me] {
                                              if (auto self = me()) self->cancel();
                                          }});
    setView(chooser_);
}
