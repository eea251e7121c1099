#include "UIActivityViewController.h"

#include <filesystem>
#include <system_error>

#include "DocumentChooserView.h"
#include "UIDarkStyle.h"
#include "UIDevice.h"
#include "UILabel.h"

namespace {
UIActivityViewController::FolderPicker& folderPicker() {
    static UIActivityViewController::FolderPicker picker;
    return picker;
}

std::string pathOf(const std::string& item) {
    constexpr const char* scheme = "file://";
    return item.rfind(scheme, 0) == 0 ? item.substr(7) : item;
}
}  // namespace

UIActivityViewController::UIActivityViewController(std::vector<std::string> activityItems) : items_(std::move(activityItems)) {
    // As on the platform: a pop-over on the pad (anchored by the presenter), a sheet on the phone.
    const bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    setModalPresentationStyle(pad ? UIModalPresentationStyle::popover : UIModalPresentationStyle::formSheet);
    setPreferredContentSize({560, 460});
}

void UIActivityViewController::setFolderPicker(FolderPicker picker) { folderPicker() = std::move(picker); }

bool UIActivityViewController::shareInto(const std::string& folder) {
    namespace fs = std::filesystem;
    std::string failure;
    for (const auto& item : items_) {
        const fs::path source = pathOf(item);
        std::error_code error;
        fs::copy_file(source, fs::path(folder) / source.filename(), fs::copy_options::overwrite_existing, error);
        if (error && failure.empty()) failure = source.filename().string() + ": " + error.message();
    }
    if (!failure.empty() && chooser_ && presentingViewController()) {
        chooser_->showProblem("Could not copy into " + folder + " (" + failure + ")");
        return false;
    }
    finish(std::string(saveToFolderActivity), failure.empty());
    return failure.empty();
}

void UIActivityViewController::cancel() { finish(std::nullopt, false); }

bool UIActivityViewController::accessibilityPerformEscape() {
    return closeIfPresented([this] { cancel(); });
}

void UIActivityViewController::finish(std::optional<std::string> type, bool completed) {
    auto keep = shared_from_this();
    auto handler = completion_;
    dismiss(true, [handler, type, completed] {
        if (handler) handler(type, completed);
    });
}

void UIActivityViewController::viewDidAppear(bool) {
    if (asked_ || !folderPicker()) return;
    asked_ = true;
    if (auto folder = folderPicker()()) shareInto(*folder);
    else cancel();
}

void UIActivityViewController::loadView() {
    auto root = std::make_shared<UIView>(CGRect(0, 0, 560, 460));
    root->setBackgroundColor(UIDarkStyle::surface);
    std::string names;
    for (const auto& item : items_) names += (names.empty() ? "" : ", ") + std::filesystem::path(pathOf(item)).filename().string();
    auto label = std::make_shared<UILabel>(CGRect(12, 8, 536, 28));
    label->setText("Copy " + names + " into the folder you choose:");
    label->setTextColor(UIDarkStyle::secondaryText);
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
    root->addSubview(label);
    std::weak_ptr<UIViewController> weak = weak_from_this();
    auto me = [weak] { return std::static_pointer_cast<UIActivityViewController>(weak.lock()); };
    chooser_ = DocumentChooserView::make(DocumentChooserView::Choosing::folder, {}, DocumentChooserView::startFolder(),
                                         "Copy Here",
                                         {[me](const std::string& folder) {
                                              if (auto self = me()) self->shareInto(folder);
                                          },
                                          [me] {
                                              if (auto self = me()) self->cancel();
                                          }});
    chooser_->setFrame({0, 40, 560, 420});
    chooser_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    root->addSubview(chooser_);
    setView(root);
}
