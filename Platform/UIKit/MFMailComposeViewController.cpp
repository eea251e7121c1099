/*
 * Hands a message to the desktop's mail composer command and shows a small sheet meanwhile. The
 * first appearance starts the command; its answer either finishes the controller as sent or
 * changes the label to a failure text, leaving the sheet up for the user to close. That answer and
 * the ways of closing all lead to finish, which reports a result only once. handOver_ tracks the
 * command and finished_ the report.
 */
#include "MFMailComposeViewController.h"

#include "DesktopCommand.h"
#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UILabel.h"

namespace {

std::string joinedRecipients(const std::vector<std::string>& recipients) {
    std::string text;
    for (const auto& recipient : recipients) text += (text.empty() ? "" : ", ") + recipient;
    return text;
}

}  // namespace

MFMailComposeViewController::MFMailComposeViewController() {
    setModalPresentationStyle(UIModalPresentationStyle::formSheet);
}

bool MFMailComposeViewController::canSendMail() { return DesktopCommand::isOnPath(composerCommand); }

std::vector<std::string> MFMailComposeViewController::composerArguments() const {
    // The subject is passed even when empty, the body only when there is one.
    std::vector<std::string> arguments{"--subject", subject_};
    if (!body_.empty()) arguments.insert(arguments.end(), {"--body", body_});
    // An address that looks like an option would be read as one.
    for (const auto& recipient : recipients_)
        if (!recipient.empty() && recipient.front() != '-') arguments.push_back(recipient);
    return arguments;
}

void MFMailComposeViewController::finish(MFMailComposeResult result) {
    if (finished_) return;
    // Set before the delegate is called, so a close from inside that call does nothing more.
    finished_ = true;
    auto self = std::static_pointer_cast<MFMailComposeViewController>(shared_from_this());
    // With a delegate, dismissing is left to it; self keeps the controller alive until the call
    // returns.
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinish(*self, result);
    else dismiss(true);
}

void MFMailComposeViewController::close() {
    // Closing while the command is still running counts as cancelled, and its later answer is
    // dropped.
    finish(handOver_ == HandOver::failed ? MFMailComposeResult::failed : MFMailComposeResult::cancelled);
}

bool MFMailComposeViewController::accessibilityPerformEscape() {
    return closeIfPresented([this] { close(); });
}

std::string MFMailComposeViewController::statusText() const {
    const auto to = joinedRecipients(recipients_);
    if (handOver_ == HandOver::failed)
        return "Your mail program could not be opened. Write to " + to + " from the mail program you use.";
    return "Opening a new message to " + to + " in your mail program\u2026";
}

void MFMailComposeViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // A view can appear more than once, for example after a screen covering it goes away, but the
    // command must start only once.
    if (handOver_ != HandOver::notYet || finished_) return;
    // Set before run, so that an answer given during the call would not be overwritten.
    handOver_ = HandOver::running;
    std::weak_ptr<UIViewController> weak = weak_from_this();
    DesktopCommand::run(composerCommand, composerArguments(), [weak](bool taken) {
        auto self = std::static_pointer_cast<MFMailComposeViewController>(weak.lock());
        if (!self || self->finished_) return;
        if (taken) {
            self->finish(MFMailComposeResult::sent);
            return;
        }
        self->handOver_ = HandOver::failed;
        // The label exists only once loadView has run; a view loaded later takes the failure text
        // from statusText itself.
        if (self->status_) self->status_->setText(self->statusText());
    });
}

void MFMailComposeViewController::loadView() {
    auto root = std::make_shared<UIView>(CGRect(0, 0, 420, 200));
    root->setBackgroundColor(UIDarkStyle::surface);
    status_ = std::make_shared<UILabel>(CGRect(16, 16, 388, 120));
    // 0 means no limit on lines, so a long list of recipients can wrap.
    status_->setNumberOfLines(0);
    status_->setText(statusText());
    status_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
    root->addSubview(status_);
    auto closeButton = std::make_shared<UIButton>(CGRect(310, 150, 94, 36));
    closeButton->setTitle("Close");
    std::weak_ptr<UIViewController> weak = weak_from_this();
    closeButton->addTarget([weak](UIControl&, UIEvent*) {
        if (auto self = std::static_pointer_cast<MFMailComposeViewController>(weak.lock())) self->close();
    }, UIControlEvents::touchUpInside);
    root->addSubview(closeButton);
    setView(root);
}
