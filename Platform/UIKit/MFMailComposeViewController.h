#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIViewController.h"

class MFMailComposeViewController;

enum class MFMailComposeResult { cancelled, saved, sent, failed };

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController&, MFMailComposeResult) = 0;
};

// The mail composer. No mail service is configured on the desktop: canSendMail() is false, and a composer shown
// anyway says so and finishes as failed when closed. Tests read what was filled in and call finish.
class MFMailComposeViewController : public UIViewController {
public:
    MFMailComposeViewController();
    static bool canSendMail() { return false; }

    void setToRecipients(std::vector<std::string> r) { recipients_ = std::move(r); }
    const std::vector<std::string>& toRecipients() const { return recipients_; }
    void setSubject(std::string s) { subject_ = std::move(s); }
    const std::string& subject() const { return subject_; }
    void setMessageBody(std::string body, bool isHTML) { body_ = std::move(body); html_ = isHTML; }
    const std::string& messageBody() const { return body_; }
    bool isHTML() const { return html_; }
    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

    // Reports `result` to the delegate (which dismisses the composer, as on the platform).
    void finish(MFMailComposeResult result);
    void loadView() override;

    static constexpr const char* unavailableMessage = "Mail is not set up on this computer, so nothing can be sent.";

private:
    std::vector<std::string> recipients_;
    std::string subject_;
    std::string body_;
    bool html_ = false;
    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
};
