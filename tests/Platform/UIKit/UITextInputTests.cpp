/*
 * Drives text fields, text views, a segmented control and the sheets that hand work to the desktop
 * through taps, keys and presentation, then reads back what a user or a delegate would see. Input
 * goes to the window, which passes it to the view under the point or to the view in focus, so a
 * view must have the focus before typing has an effect. Delegates and completion handlers write
 * into locals of the test, and the order of the entries is the order of the callbacks. Tests that
 * run desktop commands must let the main queue run before they read a result.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DocumentChooserView.h"
#include "FakeDesktopCommands.h"
#include "MFMailComposeViewController.h"
#include "NSException.h"
#include "UIActivityViewController.h"
#include "UIApplication.h"
#include "UIDocumentPickerViewController.h"
#include "UISceneFixture.h"
#include "UISegmentedControl.h"
#include "UITextField.h"
#include "UITextView.h"
#include "UIWindowHost.h"

namespace {

// Logs the callbacks of a field and a text view into one list, so a test that gives the same
// object to both can check the order between them, such as the text view ending before the field
// begins.
class FieldDelegate : public UITextFieldDelegate, public UITextViewDelegate {
public:
    std::vector<std::string> calls;
    bool allowEnd = true;
    bool textFieldShouldReturn(UITextField& f) override {
        // The entry goes in before the field resigns, because resigning leads to
        // textFieldDidEndEditing: the log then reads return first, field ended second.
        calls.push_back("return " + f.text().value_or(""));
        f.resignFirstResponder();
        return true;
    }
    void textFieldDidBeginEditing(UITextField&) override { calls.push_back("field began"); }
    bool textFieldShouldEndEditing(UITextField&) override { return allowEnd; }
    void textFieldDidEndEditing(UITextField&) override { calls.push_back("field ended"); }
    void textViewDidBeginEditing(UITextView&) override { calls.push_back("view began"); }
    void textViewDidEndEditing(UITextView& v) override { calls.push_back("view ended: " + v.text()); }
};

using UITextInputTests = UISceneFixture;

TEST_F(UITextInputTests, TextIsTypedIntoTheFocusedFieldAndReturnReachesTheDelegate) {
    auto field = std::make_shared<UITextField>(CGRect(10, 10, 200, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    rootView()->addSubview(field);

    window->insertText("ignored");  // nobody has focus
    EXPECT_EQ(field->text(), "");
    window->tap({50, 20});
    EXPECT_TRUE(field->isFirstResponder());
    window->insertText("Deep ");
    window->insertText("Bäss");
    // Backspace takes whole characters, the two-byte "ä" included.
    for (int i = 0; i < 3; ++i) window->deleteBackward();
    // Of the nine characters in "Deep Bäss" the three presses take s, s and ä, which is four
    // bytes; deleting by bytes would leave half of the ä behind.
    EXPECT_EQ(field->text(), "Deep B");
    window->insertText("ass");
    EXPECT_EQ(field->text(), "Deep Bass");
    // In a text field a typed line break is the Return key: it goes to the delegate and adds
    // nothing to the text, as the entry below with plain "Deep Bass" shows.
    window->insertText("\n");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"field began", "return Deep Bass", "field ended"}));
    EXPECT_FALSE(field->isFirstResponder());
    field->setText(std::nullopt);
    EXPECT_EQ(field->text(), "");
}

// The desktop's editing keys on a focused field holding "Saw Bäss", the caret at its end (a click beside it):
// what the field then holds, and what a copy or cut gave for the clipboard.
// A text field and a text view edit alike, but for a pasted line break, which only a text view keeps: a field
// takes each as a space.
TEST_F(UITextInputTests, TheEditingKeysSelectMoveTheCaretCopyCutAndPasteInFieldsAndTextViews) {
    using Move = UIResponder::CaretMove;
    struct Case {
        const char* keys;
        // Runs once on the field and once on the text view, so it must keep no state between
        // calls. Its result is what a copy or cut gave, nullopt where there was nothing to give.
        std::function<std::optional<std::string>(UIWindow&)> press;
        std::string text;
        std::optional<std::string> clipboard;
        std::optional<std::string> textInView = std::nullopt;  // when a text view's differs
    };
    // Wraps keys that give no clipboard text, so they fit the same press type as copy and cut. The
    // wrapped function is captured by value because the returned lambda outlives this call's
    // argument.
    const auto typing = [](std::function<void(UIWindow&)> keys) {
        return [keys](UIWindow& w) -> std::optional<std::string> {
            keys(w);
            return std::nullopt;
        };
    };
    // An empty {} for the clipboard means nullopt. Left after Ctrl+A collapses the selection to
    // its start: x goes before the S and replaces nothing. In the three-line paste \r\n counts as
    // one break, so a field shows one space for it, not two.
    const Case cases[] = {
        {"Ctrl+A, typing", typing([](UIWindow& w) { w.selectAll(); w.insertText("Preset A1"); }), "Preset A1", {}},
        {"Home, typing", typing([](UIWindow& w) { w.moveCaret(Move::toStart); w.insertText("My "); }), "My Saw Bäss", {}},
        {"Home, End, typing",
         typing([](UIWindow& w) { w.moveCaret(Move::toStart); w.moveCaret(Move::toEnd); w.insertText("!"); }),
         "Saw Bäss!", {}},
        {"Left thrice, typing, Right, typing",
         typing([](UIWindow& w) {
             // Three steps back from the end pass s, s and ä, so the dash lands after the B; one
             // step forward passes the whole ä and the plus lands behind it, giving "Saw B-ä+ss".
             for (int i = 0; i < 3; ++i) w.moveCaret(Move::back);
             w.insertText("-");
             w.moveCaret(Move::forward);
             w.insertText("+");
         }),
         "Saw B-ä+ss", {}},
        {"Ctrl+A, Left, typing", typing([](UIWindow& w) { w.selectAll(); w.moveCaret(Move::back); w.insertText("x"); }),
         "xSaw Bäss", {}},
        {"Home, Delete", typing([](UIWindow& w) { w.moveCaret(Move::toStart); w.deleteForward(); }), "aw Bäss", {}},
        {"Ctrl+A, backspace", typing([](UIWindow& w) { w.selectAll(); w.deleteBackward(); }), "", {}},
        {"Ctrl+C with nothing selected", [](UIWindow& w) { return w.copySelection(); }, "Saw Bäss", std::nullopt},
        {"Ctrl+A, Ctrl+C", [](UIWindow& w) { w.selectAll(); return w.copySelection(); }, "Saw Bäss", "Saw Bäss"},
        {"Ctrl+A, Ctrl+X", [](UIWindow& w) { w.selectAll(); return w.cutSelection(); }, "", "Saw Bäss"},
        {"Ctrl+A, Ctrl+V of three lines", typing([](UIWindow& w) { w.selectAll(); w.paste("Deep\r\nGrowl\nLow"); }),
         "Deep Growl Low", {}, "Deep\r\nGrowl\nLow"},
        {"Home, Ctrl+V", typing([](UIWindow& w) { w.moveCaret(Move::toStart); w.paste("Big "); }), "Big Saw Bäss", {}},
    };
    auto field = std::make_shared<UITextField>(CGRect(10, 10, 200, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    rootView()->addSubview(field);
    auto notes = std::make_shared<UITextView>(CGRect(10, 60, 200, 100));
    rootView()->addSubview(notes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        field->resignFirstResponder();
        field->setText("Saw Bäss");
        // Inside the field, whose right edge is at 210, but beyond the end of the short text, so
        // the caret goes to the end.
        window->tap({200, 20});
        ASSERT_TRUE(field->isFirstResponder());
        EXPECT_EQ(c.press(*window), c.clipboard);
        EXPECT_EQ(field->text(), c.text);

        notes->setText("Saw Bäss");
        // Ten points below the view's top and right of the text, so here too the caret starts at
        // the end. The tap also takes the focus from the field.
        window->tap({200, 70});
        ASSERT_TRUE(notes->isFirstResponder());
        EXPECT_EQ(c.press(*window), c.clipboard) << "in a text view";
        EXPECT_EQ(notes->text(), c.textInView.value_or(c.text)) << "in a text view";
    }
    // A pasted line break is no Return.
    EXPECT_TRUE(std::none_of(delegate->calls.begin(), delegate->calls.end(),
                             [](const std::string& call) { return call.starts_with("return"); }));
}

// In a text view of three lines, "Bass one", "Low" and "Sub bass three", the caret at the end: Home and End keep
// to the caret's line, Up and Down move it a line and keep to where it stood (beside a shorter line, that line's
// end), and past the first or last line go to the text's start or end.
TEST_F(UITextInputTests, HomeEndUpAndDownMoveTheCaretOnTheLinesOfATextView) {
    using Move = UIResponder::CaretMove;
    struct Case {
        const char* keys;
        std::vector<Move> moves;
        // An offset into the text's bytes: line one takes 0 to 7 with its break at 8, "Low" 9 to
        // 11 with its break at 12, and the last line runs from 13 to the end at 27.
        std::size_t caret;
    };
    // The caret starts at 27, and vertical moves remember that far right position. Up twice
    // therefore passes the end of "Low" at 12 and still lands at 8, where a caret that took over
    // the short line's position would stop inside "Bass one". Home replaces the remembered
    // position: Up, Home, Down goes 12, 9, 13.
    const Case cases[] = {
        {"Home", {Move::toStart}, 13},
        {"Home, End", {Move::toStart, Move::toEnd}, 27},
        {"Up", {Move::up}, 12},
        {"Up twice", {Move::up, Move::up}, 8},
        {"Up thrice", {Move::up, Move::up, Move::up}, 0},
        {"Up twice, Down", {Move::up, Move::up, Move::down}, 12},
        {"Up, Home, Down", {Move::up, Move::toStart, Move::down}, 13},
        {"Home, Down", {Move::toStart, Move::down}, 27},
        {"Up thrice, End", {Move::up, Move::up, Move::up, Move::toEnd}, 8},
    };
    auto notes = std::make_shared<UITextView>(CGRect(10, 60, 300, 200));
    rootView()->addSubview(notes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        notes->setText("Bass one\nLow\nSub bass three");
        notes->resignFirstResponder();
        // Focusing by code, without a tap, puts the caret at the text's end, which is the start
        // each case counts from. Resigning first makes this a new focus, not a call on a view
        // already focused.
        ASSERT_TRUE(notes->becomeFirstResponder());
        for (const Move move : c.moves) window->moveCaret(move);
        EXPECT_EQ(notes->caretOffset(), c.caret);
    }
    notes->resignFirstResponder();
    ASSERT_TRUE(notes->becomeFirstResponder());
    window->moveCaret(Move::up);
    window->insertText("er");
    EXPECT_EQ(notes->text(), "Bass one\nLower\nSub bass three");

    // One line wrapped over several: Home and End keep to the line shown, End before the space it wraps at.
    auto narrow = std::make_shared<UITextView>(CGRect(10, 300, 120, 200));
    rootView()->addSubview(narrow);
    narrow->setText("A long line of deep bass notes that wraps");
    ASSERT_TRUE(narrow->becomeFirstResponder());
    // Up leaves the last shown line, whose end is also the end of the text; End there could not
    // tell a wrapped line's end from the text's.
    window->moveCaret(Move::up);
    window->moveCaret(Move::toStart);
    const auto start = narrow->caretOffset();
    // Also guards the next line, which reads the byte before start and would be out of range at 0.
    ASSERT_GT(start, 0u) << "the line above the last one starts after a wrap";
    EXPECT_EQ(narrow->text()[start - 1], ' ');
    window->moveCaret(Move::toEnd);
    ASSERT_LT(narrow->caretOffset(), narrow->text().size());
    EXPECT_EQ(narrow->text()[narrow->caretOffset()], ' ') << "End stops before the space the line wraps at";
}

// A click puts the caret where it clicked: in a field, before the text or after it; in a text view, at the end of
// the line beside it or at the start of the line at its left.
TEST_F(UITextInputTests, AClickPutsTheCaretWhereItClicks) {
    auto field = std::make_shared<UITextField>(CGRect(10, 10, 200, 30));
    rootView()->addSubview(field);
    field->setText("Saw Bäss");
    window->tap({12, 20});
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->caretOffset(), 0u);
    window->insertText("My ");
    window->tap({200, 20});
    window->insertText("!");
    EXPECT_EQ(field->text(), "My Saw Bäss!");

    auto notes = std::make_shared<UITextView>(CGRect(10, 60, 300, 200));
    rootView()->addSubview(notes);
    notes->setText("Bass one\nLow\nSub bass three");
    // The middle of each of the three lines, the margins shared among them.
    const auto lineMiddle = [&](int line) { return 60 + notes->contentSize().height * (2 * line + 1) / 6; };
    window->tap({290, lineMiddle(1)});
    ASSERT_TRUE(notes->isFirstResponder());
    EXPECT_EQ(notes->caretOffset(), 12u);
    window->tap({11, lineMiddle(2)});
    EXPECT_EQ(notes->caretOffset(), 13u);
    window->tap({290, lineMiddle(0)});
    EXPECT_EQ(notes->caretOffset(), 8u);
}

TEST_F(UITextInputTests, EndEditingResignsTheResponderInsideTheView) {
    auto delegate = std::make_shared<FieldDelegate>();
    auto field = std::make_shared<UITextField>(CGRect(10, 10, 200, 30));
    field->setDelegate(delegate);
    auto notes = std::make_shared<UITextView>(CGRect(10, 60, 200, 100));
    notes->setDelegate(delegate);
    rootView()->addSubview(field);
    rootView()->addSubview(notes);

    window->tap({50, 100});
    EXPECT_TRUE(notes->isFirstResponder());
    window->insertText("line one\nline two");
    window->tap({50, 20});  // focus moves: the text view ends editing first
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"view began", "view ended: line one\nline two", "field began"}));

    // A delegate may refuse to end; endEditing(false) respects that, endEditing(true) does not.
    delegate->allowEnd = false;
    EXPECT_FALSE(rootView()->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    // Never added to the window, so the refusing field is not inside it. True shows that
    // endEditing asks only about its own view's tree, not about whatever has the focus elsewhere.
    auto elsewhere = std::make_shared<UIView>();
    EXPECT_TRUE(elsewhere->endEditing(false));  // nothing of it is editing
    EXPECT_TRUE(rootView()->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    // Forcing skips the question but not the notice: the delegate is still told that editing
    // ended.
    EXPECT_EQ(delegate->calls.back(), "field ended");
}

// A text longer than its view scrolls by the wheel and by a drag (which, unlike a tap, does not start editing),
// never past its ends; one that fits leaves the wheel to what lies under it.
TEST_F(UITextInputTests, ALongTextScrollsByTheWheelAndByDragging) {
    auto notes = std::make_shared<UITextView>(CGRect(10, 60, 200, 100));
    rootView()->addSubview(notes);
    notes->setText("Short.");
    EXPECT_FALSE(window->scrollWheelAt({100, 100}, 0, 48));

    std::string text;
    for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + " of the description.\n";
    notes->setText(text);
    // The largest offset, at which the text's end sits at the view's bottom edge. It must exceed
    // 200 so that the steps of 48 and 60 below are not cut short by the end.
    const CGFloat furthest = notes->contentSize().height - notes->bounds().height();
    ASSERT_GT(furthest, 200);
    EXPECT_TRUE(window->scrollWheelAt({100, 100}, 0, 48));
    EXPECT_EQ(notes->contentOffset().y, 48);
    window->scrollWheelAt({100, 100}, 0, -100);
    EXPECT_EQ(notes->contentOffset().y, 0);

    // The finger goes from 150 to 90, 60 points up in two moves, and the offset grows by exactly
    // that; no part of the way is lost to telling a drag from a tap.
    auto finger = window->touchDown({100, 150});
    window->touchMove(finger, {100, 120});
    window->touchMove(finger, {100, 90});
    window->touchUp(finger, {100, 90});
    EXPECT_EQ(notes->contentOffset().y, 60) << "the text follows the finger up";
    EXPECT_FALSE(notes->isFirstResponder());
    // 85 points down from an offset of 60 would give -25; the offset stops at 0.
    finger = window->touchDown({100, 70});
    window->touchMove(finger, {100, 155});
    window->touchUp(finger, {100, 155});
    EXPECT_EQ(notes->contentOffset().y, 0);

    window->scrollWheelAt({100, 100}, 0, 100000);
    EXPECT_EQ(notes->contentOffset().y, furthest);
    // The offset stands at its furthest here, so 0 afterwards must come from setting the text,
    // even though it equals the old one.
    notes->setText(text);
    EXPECT_EQ(notes->contentOffset().y, 0) << "a new text shows from its start";
    window->tap({100, 100});
    EXPECT_TRUE(notes->isFirstResponder());
    for (int line = 0; line < 40; ++line) window->moveCaret(UIResponder::CaretMove::down);
    window->insertText("The end.");
    EXPECT_EQ(notes->contentOffset().y, notes->contentSize().height - notes->bounds().height())
        << "the caret moved down to the end shows it, and typing there";
    for (int line = 0; line < 40; ++line) window->moveCaret(UIResponder::CaretMove::up);
    EXPECT_EQ(notes->contentOffset().y, 0) << "the caret moved up to the start shows it";
    notes->resignFirstResponder();
}

TEST_F(UITextInputTests, SegmentedControlsChangeByTouchAndTreatOutOfRangeAsNone) {
    auto control = std::make_shared<UISegmentedControl>(std::vector<std::string>{"16", "24", "32", "float"});
    control->setFrame({0, 0, 400, 30});
    rootView()->addSubview(control);
    std::vector<int> changes;
    control->addTarget([&](UIControl& c, UIEvent*) {
        changes.push_back(static_cast<UISegmentedControl&>(c).selectedSegmentIndex());
    }, UIControlEvents::valueChanged);

    struct Case { int set; int expected; };
    // 2 comes first so that the fall to noSegment is a change one can see; 4 is one past the last
    // index. Ending on 0 makes both later picks, 3 and 1, real changes.
    for (const Case c : {Case{2, 2}, Case{4, UISegmentedControl::noSegment}, Case{-7, UISegmentedControl::noSegment},
                         Case{0, 0}}) {
        control->setSelectedSegmentIndex(c.set);
        EXPECT_EQ(control->selectedSegmentIndex(), c.expected) << c.set;
    }
    EXPECT_TRUE(changes.empty());  // setting by code sends nothing
    // Four segments share 400 points, 100 each: 350 falls in segment 3 and 120 in segment 1.
    window->tap({350, 15});
    window->tap({350, 15});  // the same segment again: no change
    window->tap({120, 15});
    EXPECT_EQ(changes, (std::vector<int>{3, 1}));
    EXPECT_EQ(control->titleForSegment(3), "float");
    EXPECT_EQ(control->titleForSegment(9), std::nullopt);
    control->removeAllSegments();
    EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControl::noSegment);
    window->tap({120, 15});  // no segments: nothing to select, no crash
}

// A folder that lives as long as the object: made on construction, removed with all its contents
// on destruction, also when a failed ASSERT leaves the test early.
class TempFolder {
public:
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one program, such as the two of the share test.
    TempFolder() : path(std::filesystem::temp_directory_path() / ("uikit-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))) {
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    std::filesystem::path path;
    static inline int counter = 0;
};

TEST_F(UITextInputTests, TheShareSheetCopiesIntoThePickedFolder) {
    TempFolder from, to;
    from.write("Bass.json", "{}");
    std::optional<std::string> type;
    bool completed = false;
    auto share = std::make_shared<UIActivityViewController>(std::vector<std::string>{"file://" + (from.path / "Bass.json").string()});
    share->setCompletionWithItemsHandler([&](std::optional<std::string> t, bool done) { type = t; completed = done; });
    // The picker is static, shared by all share sheets, and captures a local by reference, so it
    // must be taken back before the test ends. The sheet asks it while being presented, which is
    // why it can go right after.
    UIActivityViewController::setFolderPicker([&] { return std::optional<std::string>(to.path.string()); });
    root->present(share, true);
    UIActivityViewController::setFolderPicker(nullptr);
    EXPECT_TRUE(std::filesystem::exists(to.path / "Bass.json"));
    EXPECT_TRUE(completed);
    EXPECT_EQ(type, UIActivityViewController::saveToFolderActivity);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Without a folder picker the sheet stays, with its chooser; Cancel reports nothing shared.
    auto shown = std::make_shared<UIActivityViewController>(std::vector<std::string>{(from.path / "Bass.json").string()});
    shown->setCompletionWithItemsHandler([&](std::optional<std::string> t, bool done) { type = t; completed = done; });
    root->present(shown, true);
    EXPECT_EQ(root->presentedViewController(), shown);
    // type and completed still hold the first sheet's values, so the checks below fail unless
    // cancel calls the handler.
    shown->cancel();
    EXPECT_FALSE(completed);
    EXPECT_EQ(type, std::nullopt);
}

TEST_F(UITextInputTests, TheDocumentPickerOffersFilesOfItsTypesAndReportsThePick) {
    TempFolder folder;
    folder.write("b.txt", "x");
    folder.write("a.TXT", "x");
    folder.write("c.wav", "x");
    struct Delegate : UIDocumentPickerDelegate {
        std::vector<std::string> picked;
        bool cancelled = false;
        void documentPickerDidPick(UIDocumentPickerViewController&, const std::vector<std::string>& p) override { picked = p; }
        void documentPickerWasCancelled(UIDocumentPickerViewController&) override { cancelled = true; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto picker = std::make_shared<UIDocumentPickerViewController>(std::vector<std::string>{"txt"},
                                                                   UIDocumentPickerViewController::Mode::importMode);
    picker->setDirectory(folder.path.string());
    picker->setDelegate(delegate);
    // Matching ignores case, so "a.TXT" counts for "txt" while "c.wav" drops out. The file b was
    // written first, so finding a in front does not come from the order of writing.
    const auto files = picker->candidates();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename(), "a.TXT");
    root->present(picker, true);
    window->layoutIfNeeded();
    // The first file's row, below the chooser's bar.
    window->tap(picker->view()->convert(CGPoint{100, DocumentChooserView::barHeight + 8}, nullptr));
    EXPECT_EQ(delegate->picked, std::vector<std::string>{files[0]});
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UITextInputTests, TheMailComposerHandsTheMessageToXdgEmailOrSaysItCouldNot) {
    struct Delegate : MFMailComposeViewControllerDelegate {
        std::optional<MFMailComposeResult> result;
        void mailComposeControllerDidFinish(MFMailComposeViewController& c, MFMailComposeResult r) override {
            result = r;
            c.dismiss(true);
        }
    };
    FakeDesktopCommands commands;
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());  // not on the path
    const auto compose = [&](const std::shared_ptr<Delegate>& delegate) {
        auto mail = std::make_shared<MFMailComposeViewController>();
        mail->setToRecipients({"support@example.org", "-x@example.org"});
        mail->setSubject("Hello");
        mail->setMessageBody("", false);
        mail->setMailComposeDelegate(delegate);
        root->present(mail, true);
        return mail;
    };

    commands.add("xdg-email");
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());
    auto delegate = std::make_shared<Delegate>();
    compose(delegate);
    // The result comes through the main queue after present has returned, so the queue must run
    // before it is read.
    ASSERT_TRUE(FakeDesktopCommands::runMainQueueUntil([&] { return delegate->result.has_value(); }));
    EXPECT_EQ(delegate->result, MFMailComposeResult::sent);
    // No body to give; an address that would read as an option is left out.
    EXPECT_EQ(commands.arguments("xdg-email"), (std::vector<std::string>{"--subject", "Hello", "support@example.org"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A mail program that cannot be opened: the composer stays and says so, naming the address.
    commands.add("xdg-email", 3);
    delegate = std::make_shared<Delegate>();
    auto mail = compose(delegate);
    ASSERT_TRUE(FakeDesktopCommands::runMainQueueUntil(
        [&] { return mail->statusText().find("could not be opened") != std::string::npos; }));
    EXPECT_NE(mail->statusText().find("support@example.org"), std::string::npos);
    // The failure is not reported while the composer shows it; failed follows only once Close is
    // tapped.
    EXPECT_FALSE(delegate->result);
    window->tap(mail->view()->convert(CGPoint{350, 165}, nullptr));  // Close
    EXPECT_EQ(delegate->result, MFMailComposeResult::failed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UITextInputTests, UrlsOpenWithXdgOpenAndTheCompletionTellsWhetherItTookThem) {
    FakeDesktopCommands commands;
    std::vector<bool> told;
    UIApplication::shared().open("https://subhowl.example/a b", {}, [&](bool ok) { told.push_back(ok); });
    ASSERT_TRUE(FakeDesktopCommands::runMainQueueUntil([&] { return told.size() == 1; }));
    EXPECT_FALSE(told[0]);  // nothing to open it with
    commands.add("xdg-open");
    UIApplication::shared().open("https://subhowl.example/a b", {}, [&](bool ok) { told.push_back(ok); });
    ASSERT_TRUE(FakeDesktopCommands::runMainQueueUntil([&] { return told.size() == 2; }));
    EXPECT_TRUE(told[1]);
    // The space does not split the address: it arrives as one argument.
    EXPECT_EQ(commands.arguments("xdg-open"), std::vector<std::string>{"https://subhowl.example/a b"});
    commands.add("xdg-open", 4);
    UIApplication::shared().open("https://subhowl.example/", {}, [&](bool ok) { told.push_back(ok); });
    ASSERT_TRUE(FakeDesktopCommands::runMainQueueUntil([&] { return told.size() == 3; }));
    EXPECT_FALSE(told[2]);
}

TEST(UIWindowHostTests, WithoutADisplayTheHostSaysSo) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 100, 100));
    try {
        UIWindowHost::open(window, {.title = "t", .parent = std::nullopt, .display = ":4097"});
        // FAIL returns from the test, and an exception of another type would pass the catch below
        // and fail the test too.
        FAIL() << "opened a window without a display";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), UIWindowHost::noDisplayException);
        EXPECT_NE(e.reason().find("cannot open display \":4097\""), std::string::npos) << e.reason();
    }
}

}  // namespace
