#include "MFMailComposeViewController.h"

#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UILabel.h"

MFMailComposeViewController::MFMailComposeViewController() {
    setModalPresentationStyle(UIModalPresentationStyle::formSheet);
}

void MFMailComposeViewController::finish(MFMailComposeResult result) {
    auto self = std::static_pointer_cast<MFMailComposeViewController>(shared_from_this());
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinish(*self, result);
    else dismiss(true);
}

void MFMailComposeViewController::loadView() {
    auto root = std::make_shared<UIView>(CGRect(0, 0, 420, 200));
    root->setBackgroundColor(UIDarkStyle::surface);
    auto label = std::make_shared<UILabel>(CGRect(16, 16, 388, 120));
    label->setNumberOfLines(0);
    label->setText(unavailableMessage);
    root->addSubview(label);
    auto close = std::make_shared<UIButton>(CGRect(310, 150, 94, 36));
    close->setTitle("Close");
    std::weak_ptr<UIViewController> weak = weak_from_this();
    close->addTarget([weak](UIControl&, UIEvent*) {
        if (auto self = std::static_pointer_cast<MFMailComposeViewController>(weak.lock()))
            self->finish(MFMailComposeResult::failed);
    }, UIControlEvents::touchUpInside);
    root->addSubview(close);
    setView(root);
}
