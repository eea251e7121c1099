#include "UIDocumentPickerViewController.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UILabel.h"

namespace fs = std::filesystem;

UIDocumentPickerViewController::UIDocumentPickerViewController(std::vector<std::string> documentTypes, Mode mode)
    : types_(std::move(documentTypes)), mode_(mode) {
    const char* home = std::getenv("HOME");
    const fs::path base = home ? home : ".";
    std::error_code error;
    directory_ = fs::is_directory(base / "Documents", error) ? (base / "Documents").string() : base.string();
    setModalPresentationStyle(UIModalPresentationStyle::formSheet);
}

std::vector<std::string> UIDocumentPickerViewController::candidates() const {
    std::vector<std::string> out;
    std::error_code error;
    for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::string ext = it->path().extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (types_.empty() || std::find(types_.begin(), types_.end(), ext) != types_.end())
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void UIDocumentPickerViewController::pick(const std::string& path) {
    auto self = std::static_pointer_cast<UIDocumentPickerViewController>(shared_from_this());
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

void UIDocumentPickerViewController::loadView() {
    auto root = std::make_shared<UIView>(CGRect(0, 0, 480, 400));
    root->setBackgroundColor(UIDarkStyle::surface);
    auto title = std::make_shared<UILabel>(CGRect(16, 10, 448, 30));
    title->setText(directory_);
    title->setTextColor(UIDarkStyle::secondaryText);
    root->addSubview(title);
    std::weak_ptr<UIViewController> weak = weak_from_this();
    CGFloat y = 48;
    for (const auto& path : candidates()) {
        auto button = std::make_shared<UIButton>(CGRect(16, y, 448, 36));
        button->setTitle(fs::path(path).filename().string());
        button->setBackgroundColor(UIDarkStyle::raised);
        button->layer().setCornerRadius(5);
        button->addTarget([weak, path](UIControl&, UIEvent*) {
            if (auto self = std::static_pointer_cast<UIDocumentPickerViewController>(weak.lock())) self->pick(path);
        }, UIControlEvents::touchUpInside);
        root->addSubview(button);
        y += 42;
    }
    auto cancelButton = std::make_shared<UIButton>(CGRect(16, y + 8, 100, 36));
    cancelButton->setTitle("Cancel");
    cancelButton->addTarget([weak](UIControl&, UIEvent*) {
        if (auto self = std::static_pointer_cast<UIDocumentPickerViewController>(weak.lock())) self->cancel();
    }, UIControlEvents::touchUpInside);
    root->addSubview(cancelButton);
    setView(root);
}
