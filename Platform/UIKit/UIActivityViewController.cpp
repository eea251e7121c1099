#include "UIActivityViewController.h"

#include <filesystem>
#include <system_error>

#include "UIButton.h"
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
    setPreferredContentSize({420, 220});
}

void UIActivityViewController::setFolderPicker(FolderPicker picker) { folderPicker() = std::move(picker); }

bool UIActivityViewController::shareInto(const std::string& folder) {
    namespace fs = std::filesystem;
    bool ok = true;
    for (const auto& item : items_) {
        const fs::path source = pathOf(item);
        std::error_code error;
        fs::copy_file(source, fs::path(folder) / source.filename(), fs::copy_options::overwrite_existing, error);
        if (error) ok = false;
    }
    finish(std::string(saveToFolderActivity), ok);
    return ok;
}

void UIActivityViewController::cancel() { finish(std::nullopt, false); }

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
    auto root = std::make_shared<UIView>(CGRect(0, 0, 420, 220));
    root->setBackgroundColor(UIDarkStyle::surface);
    std::string text = "The shared file is here:";
    for (const auto& item : items_) text += "\n" + pathOf(item);
    auto label = std::make_shared<UILabel>(CGRect(16, 16, 388, 140));
    label->setNumberOfLines(0);
    label->setText(text);
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    root->addSubview(label);
    auto done = std::make_shared<UIButton>(CGRect(310, 170, 94, 36));
    done->setTitle("Done");
    done->setAutoresizingMask(UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleTopMargin);
    std::weak_ptr<UIViewController> weak = weak_from_this();
    done->addTarget([weak](UIControl&, UIEvent*) {
        if (auto self = std::static_pointer_cast<UIActivityViewController>(weak.lock())) self->cancel();
    }, UIControlEvents::touchUpInside);
    root->addSubview(done);
    setView(root);
}
