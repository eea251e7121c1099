#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIViewController.h"

class MFMailComposeViewController;
class UILabel;

enum class MFMailComposeResult { cancelled, saved, sent, failed };

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController&, MFMailComposeResult) = 0;
};

// The mail composer. On the desktop the user's mail program writes the message: shown, the composer hands the
// recipients, subject and body to `xdg-email` (which can send mail only when it is on $PATH) and finishes as sent
// once the mail program has taken them. When it could not, the composer stays and says so, naming the recipients,
// until closed (failed). Close before the hand-over ends it as cancelled.
class MFMailComposeViewController : public UIViewController {
public:
    static constexpr const char* composerCommand = "xdg-email";

    MFMailComposeViewController();
    static bool canSendMail();
    // The arguments `xdg-email` is given: the subject, the body when there is one, then the recipients.
    std::vector<std::string> composerArguments() const;

    void setToRecipients(std::vector<std::string> r) { recipients_ = std::move(r); }
    const std::vector<std::string>& toRecipients() const { return recipients_; }
    void setSubject(std::string s) { subject_ = std::move(s); }
    const std::string& subject() const { return subject_; }
    void setMessageBody(std::string body, bool isHTML) { body_ = std::move(body); html_ = isHTML; }
    const std::string& messageBody() const { return body_; }
    bool isHTML() const { return html_; }
    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

    // Reports `result` to the delegate (which dismisses the composer, as on the platform); once only.
    void finish(MFMailComposeResult result);
    // What its Close button does: cancelled while the hand-over is not done, failed after it failed.
    void close();
    // Escape closes.
    bool accessibilityPerformEscape() override;
    void loadView() override;
    void viewDidAppear(bool animated) override;
    // What the composer says while it hands the message over, or after that failed.
    std::string statusText() const;

private:
    enum class HandOver { notYet, running, failed };
    std::shared_ptr<UILabel> status_;
    HandOver handOver_ = HandOver::notYet;
    bool finished_ = false;
    std::vector<std::string> recipients_;
    std::string subject_;
    std::string body_;
    bool html_ = false;
    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
};
