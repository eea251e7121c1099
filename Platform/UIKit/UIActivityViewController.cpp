/*
 * Copies the shared files into a folder the user chooses. The folder comes from the folder picker
 * once the view appears, if one is set, or else from the chooser that loadView builds; both lead
 * to shareInto. That copies at once when no name is taken, and otherwise presents an alert whose
 * answer calls copyInto. Cancelling and copying end in finish, which dismisses the controller and
 * then reports to the completion handler, except that a failed copy can leave the chooser open
 * with a message.
 */
#include "UIActivityViewController.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "DocumentChooserView.h"
#include "UIAlertController.h"
#include "UIDarkStyle.h"
#include "UIDevice.h"
#include "UILabel.h"

namespace fs = std::filesystem;

namespace {
UIActivityViewController::FolderPicker& folderPicker() {
    // One picker shared by all controllers, made on first use.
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

// True only when every file was copied right away. False can also mean that the question about
// taken names is still open, with nothing copied yet.
bool UIActivityViewController::shareInto(const std::string& folder) {
    std::vector<std::string> taken;
    for (const auto& item : items_) {
        const auto name = fs::path(pathOf(item)).filename();
        std::error_code error;
        // The status of the link itself is asked for, so a link whose target is gone still counts
        // as a taken name.
        if (fs::exists(fs::symlink_status(fs::path(folder) / name, error))) taken.push_back(name.string());
    }
    if (taken.empty()) return copyInto(folder, TakenNames::none);
    askAboutTakenNames(folder, taken);
    return false;
}

void UIActivityViewController::askAboutTakenNames(const std::string& folder, const std::vector<std::string>& taken) {
    const auto quoted = [](const std::string& text) { return "\u201c" + text + "\u201d"; };
    // A path that is "/" or ends in a slash has no last part, and is then shown whole.
    const auto where = quoted(fs::path(folder).filename().empty() ? folder : fs::path(folder).filename().string());
    std::string title, message;
    if (taken.size() == 1) {
        title = "Replace " + quoted(taken.front()) + "?";
        message = "A file of that name is already in " + where + ". Keep both to copy this one as " +
                  quoted(nextFreeName(folder, taken.front())) + ".";
    } else {
        std::string names;
        for (const auto& name : taken) names += (names.empty() ? "" : ", ") + quoted(name);
        title = "Replace " + std::to_string(taken.size()) + " files?";
        message = "Files of these names are already in " + where + ": " + names + ".";
    }
    auto alert = UIAlertController::make(title, message, UIAlertController::Style::alert);
    // The answer may come after the controller is gone, and then does nothing.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    const auto then = [weak, folder](TakenNames choice) {
        return [weak, folder, choice](UIAlertAction&) {
            if (auto self = std::static_pointer_cast<UIActivityViewController>(weak.lock())) self->copyInto(folder, choice);
        };
    };
    // Cancel has no handler: nothing is copied and this controller is not finished.
    alert->addAction(UIAlertAction::make(cancelTitle, UIAlertAction::Style::cancel));
    alert->addAction(UIAlertAction::make(keepBothTitle, UIAlertAction::Style::defaultStyle, then(TakenNames::keepBoth)));
    alert->addAction(UIAlertAction::make(replaceTitle, UIAlertAction::Style::destructive, then(TakenNames::replace)));
    present(alert, true);
}

// A file that fails does not stop the ones after it; the first failure is the one reported.
bool UIActivityViewController::copyInto(const std::string& folder, TakenNames taken) {
    std::string failure;
    for (const auto& item : items_) {
        const fs::path source = pathOf(item);
        auto target = fs::path(folder) / source.filename();
        std::error_code error;
        // Looked up again for each file, just before its copy: of two items with the same name,
        // the second sees the first one's copy and moves on to the next number.
        if (taken == TakenNames::keepBoth && fs::exists(fs::symlink_status(target, error)))
            target = fs::path(folder) / nextFreeName(folder, source.filename().string());
        // Only a name the user said to replace is written over; one taken meanwhile fails the copy.
        const auto options = taken == TakenNames::replace ? fs::copy_options::overwrite_existing : fs::copy_options::none;
        // With the error code passed in, a failed copy is recorded there instead of thrown, and
        // the loop goes on.
        fs::copy_file(source, target, options, error);
        if (error && failure.empty()) failure = source.filename().string() + ": " + error.message();
    }
    // The message needs a chooser to show it and a controller still presented. Otherwise the
    // failure goes to the completion handler as not completed.
    if (!failure.empty() && chooser_ && presentingViewController()) {
        chooser_->showProblem("Could not copy into " + folder + " (" + failure + ")");
        return false;
    }
    finish(std::string(saveToFolderActivity), failure.empty());
    return failure.empty();
}

std::string UIActivityViewController::nextFreeName(const std::string& folder, const std::string& fileName) {
    // Tells an extension such as "tar" from a part of the name: 1 to 8 lower-case letters and
    // digits, starting with a letter. "2" and "Final" do not pass.
    const auto isWord = [](const std::string& part) {
        return !part.empty() && part.size() <= 8 && std::islower(static_cast<unsigned char>(part[0])) &&
               std::all_of(part.begin(), part.end(), [](char c) {
                   // The cast matters for bytes above 127, which as negative values are outside
                   // what these functions accept.
                   return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
               });
    };
    // A leading dot starts a name, not an extension.
    auto dot = fileName.rfind('.');
    // Without an extension the number goes at the very end: ".profile" becomes ".profile 2".
    if (dot == 0 || dot == std::string::npos) dot = fileName.size();
    if (dot < fileName.size()) {
        // In "Song.tar.gz" the last dot is at 8 and the one before at 4. "tar" passes, so the
        // split moves to 4 and the copy is "Song 2.tar.gz". In "Mix 1.2.wav" the "2" does not
        // pass, and only ".wav" is the extension.
        const auto before = fileName.rfind('.', dot - 1);
        if (before != std::string::npos && before > 0 && isWord(fileName.substr(before + 1, dot - before - 1)))
            dot = before;
    }
    auto stem = fileName.substr(0, dot);
    const auto extension = fileName.substr(dot);
    // A name that ends in a number already counts on from it: "Bass 2" is followed by "Bass 3".
    unsigned long long n = 2;
    const auto space = stem.rfind(' ');
    if (space != std::string::npos && space + 1 < stem.size()) {
        const char *digits = stem.data() + space + 1, *end = stem.data() + stem.size();
        unsigned long long number = 0;
        const auto read = std::from_chars(digits, end, number);
        // The number must fill the rest of the stem: "Bass 2b" goes on to "Bass 2b 2". One too
        // large to read is kept as text, and the largest value is left out because adding one
        // would wrap to 0.
        if (read.ec == std::errc() && read.ptr == end && number < std::numeric_limits<unsigned long long>::max()) {
            stem.erase(space);
            n = number + 1;
        }
    }
    // The name is only found free, not reserved; another program can still take it before the
    // copy.
    for (;; ++n) {
        auto name = stem + " " + std::to_string(n) + extension;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(fs::path(folder) / name, error))) return name;
    }
}

void UIActivityViewController::cancel() { finish(std::nullopt, false); }

bool UIActivityViewController::accessibilityPerformEscape() {
    return closeIfPresented([this] { cancel(); });
}

void UIActivityViewController::finish(std::optional<std::string> type, bool completed) {
    // Holds the controller through the dismissal, which may drop the presenter's reference. The
    // handler is copied so that the callback needs nothing from this object.
    auto keep = shared_from_this();
    auto handler = completion_;
    dismiss(true, [handler, type, completed] {
        if (handler) handler(type, completed);
    });
}

void UIActivityViewController::viewDidAppear(bool) {
    // The view can appear more than once, and the picker must be asked only the first time.
    if (asked_ || !folderPicker()) return;
    asked_ = true;
    // No folder from the picker counts as cancelling.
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
    // The chooser belongs to this controller, so its callbacks hold the controller weakly; a
    // shared pointer in them could keep both alive for good.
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
