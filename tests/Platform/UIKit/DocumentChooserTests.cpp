// The file chooser behind the document picker and the share sheet, driven by touches in a window: folders gone
// into and up from, the home folder and a typed path, a long list scrolled, Cancel in view at any window size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DocumentChooserView.h"
#include "UIActivityViewController.h"
#include "UIAlertController.h"
#include "UIButton.h"
#include "UIDocumentPickerViewController.h"
#include "UIPopoverPresentationController.h"
#include "UISceneFixture.h"

namespace {

namespace fs = std::filesystem;

// Keeps what a picker tells its delegate. Nothing sets cancelled back to false, so a test that
// goes through several pickers and reads the flag needs a new record for each.
struct PickerRecord : UIDocumentPickerDelegate {
    std::vector<std::string> picked;
    bool cancelled = false;
    void documentPickerDidPick(UIDocumentPickerViewController&, const std::vector<std::string>& p) override { picked = p; }
    void documentPickerWasCancelled(UIDocumentPickerViewController&) override { cancelled = true; }
};

// A home folder of the test's own ($HOME points at it while the test runs).
class DocumentChooserTests : public UISceneFixture {
protected:
    void SetUp() override {
        UISceneFixture::SetUp();
        static int serial = 0;
        // The process id keeps apart the homes of test programs running at the same time, and the
        // serial number those of the tests within one program.
        home = fs::temp_directory_path() / ("chooser-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(home / "Documents");
        const char* was = std::getenv("HOME");
        // Copied into a string before the setenv below, which may invalidate the pointer getenv
        // returned.
        if (was) savedHome = was;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        // An empty savedHome means HOME was not set at all, which is put back by unsetting it and
        // not by setting an empty value.
        if (savedHome) ::setenv("HOME", savedHome->c_str(), 1);
        else ::unsetenv("HOME");
        fs::remove_all(home);
        UISceneFixture::TearDown();
    }
    // Makes the parent folders first, since an ofstream creates none and would fail without a
    // word. The stream is a temporary, so the text is flushed and the file closed before the path
    // is returned.
    fs::path write(const fs::path& relative, const std::string& text = "{}") {
        const auto path = home / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    std::shared_ptr<UIDocumentPickerViewController> presentPicker(std::vector<std::string> types) {
        auto picker = std::make_shared<UIDocumentPickerViewController>(std::move(types),
                                                                       UIDocumentPickerViewController::Mode::importMode);
        // The picker gets the record that is current at this moment, so a test that wants a new
        // one has to replace it before calling presentPicker.
        picker->setDelegate(record);
        root->present(picker, true);
        // Laid out at once, because the taps that follow are aimed by the frames of rows and
        // buttons.
        window->layoutIfNeeded();
        return picker;
    }
    static CGPoint centreOf(const UIView& view) {
        // A null target converts to the window's coordinates, the ones window->tap and touchDown
        // take.
        return view.convert(CGPoint{view.bounds().midX(), view.bounds().midY()}, nullptr);
    }
    // Taps the row of the entry with that name, scrolled into view first.
    void tapEntry(DocumentChooserView& chooser, const std::string& name) {
        const auto& entries = chooser.entries();
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
        // On a failure this returns from the helper alone: the end iterator is not used, but the
        // calling test goes on with nothing tapped.
        ASSERT_NE(found, entries.end()) << name << " in " << chooser.folder();
        // Entry i is row i of the table's only section used here, so the place in entries() gives
        // the index path, row first and section second.
        const IndexPath row(int(found - entries.begin()), 0);
        chooser.table().scrollToRow(row, UITableView::ScrollPosition::middle, false);
        window->layoutIfNeeded();
        // Read after the scroll has been laid out. rectForRow answers in the table's own
        // coordinates, so its middle has to be converted to the window's before the tap.
        const auto rect = chooser.table().rectForRow(row);
        window->tap(chooser.table().convert(CGPoint{rect.midX(), rect.midY()}, nullptr));
    }
    void tap(UIButton& button) { window->tap(centreOf(button)); }
    // A pop-over in the middle of the window, as the presets screen shows its share sheet.
    void centre(UIViewController& sheet) {
        if (auto popover = sheet.popoverPresentationController()) {
            popover->setSourceView(rootView());
            popover->setSourceRect({rootView()->bounds().midX(), rootView()->bounds().midY(), 0, 0});
            // Direction 0 permits no arrow at all, and the source rectangle is an empty one at the
            // middle point of the root view.
            popover->setPermittedArrowDirections(UIPopoverArrowDirection(0));
        }
    }

    fs::path home;
    std::optional<std::string> savedHome;
    // Shared with the picker as its delegate, and read by the tests after the picker has been
    // dismissed.
    std::shared_ptr<PickerRecord> record = std::make_shared<PickerRecord>();
};

TEST_F(DocumentChooserTests, AFileTwoFoldersDownIsReachedAndFoldersAreLeftByUpHomeAndATypedPath) {
    // Each file has its part: notes.wav has a type not asked for, x.json lies in a hidden folder,
    // top.txt stands beside a folder to show the sorting, and other.json lies outside Documents,
    // where the chooser starts.
    const auto wanted = write("Documents/bass/deep/low.json");
    write("Documents/bass/deep/notes.wav");
    write("Documents/bass/.hidden/x.json");
    write("Documents/top.txt");
    write("elsewhere/other.json");
    auto picker = presentPicker({"json", "txt"});
    auto chooser = picker->chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(fs::path(chooser->folder()), home / "Documents");
    // The folder bass, and top.txt, which counts because txt is among the picker's types.
    ASSERT_EQ(chooser->entries().size(), 2u);
    EXPECT_TRUE(chooser->entries()[0].isFolder);  // folders first
    EXPECT_EQ(chooser->entries()[1].name, "top.txt");

    tapEntry(*chooser, "bass");
    EXPECT_EQ(fs::path(chooser->folder()), home / "Documents/bass");
    ASSERT_EQ(chooser->entries().size(), 1u);  // hidden folders left out
    tapEntry(*chooser, "deep");
    ASSERT_EQ(chooser->entries().size(), 1u);  // only the chosen types
    EXPECT_EQ(chooser->entries()[0].name, "low.json");

    tap(chooser->upButton());
    EXPECT_EQ(fs::path(chooser->folder()), home / "Documents/bass");
    tap(chooser->homeButton());
    EXPECT_EQ(fs::path(chooser->folder()), home);

    // A typed path: a folder that does not exist is said and stays typed; "~" is the home folder.
    auto& field = chooser->pathField();
    window->tap(centreOf(field));
    field.setText("~/nowhere");
    // The newline acts as the Return key and submits the path that setText put into the field.
    field.insertText("\n");
    // A path that fails leaves the chooser in the folder it was in, with the reason in problem().
    // The next path that works clears it, as the empty check below shows.
    EXPECT_EQ(fs::path(chooser->folder()), home);
    EXPECT_NE(chooser->problem().find("nowhere"), std::string::npos);
    field.setText("~/elsewhere");
    field.insertText("\n");
    EXPECT_EQ(fs::path(chooser->folder()), home / "elsewhere");
    EXPECT_TRUE(chooser->problem().empty());

    // Back down by rows, and the file's row picks it.
    chooser->goTo((home / "Documents").string());
    tapEntry(*chooser, "bass");
    tapEntry(*chooser, "deep");
    tapEntry(*chooser, "low.json");
    // The pick is reported as the full path of the file, and the picker has left the screen by
    // itself.
    EXPECT_EQ(record->picked, std::vector<std::string>{wanted.string()});
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The next chooser opens where the last file was picked, cancelled or not since; once that folder is gone, in
// ~/Documents again.
TEST_F(DocumentChooserTests, AChooserOpensInTheFolderOfTheLastPick) {
    // Two levels below Documents, so that opening in the remembered folder cannot be mistaken for
    // opening in the default one.
    const auto picked = write("Documents/bass/deep/low.json");
    auto chooser = presentPicker({"json"})->chooser();
    chooser->goTo((home / "Documents/bass/deep").string());
    tapEntry(*chooser, "low.json");
    ASSERT_EQ(record->picked, std::vector<std::string>{picked.string()});

    // Both rounds end in a cancel: the first opens after the pick, the second after the first
    // round's cancel.
    for (const char* time : {"after a pick", "after a cancel"}) {
        SCOPED_TRACE(time);
        auto next = presentPicker({"json"});
        EXPECT_EQ(fs::path(next->chooser()->folder()), home / "Documents/bass/deep");
        // Going home before the cancel tells the folder of the last pick from the folder last
        // shown. If the latter were remembered, the second round would open in the home folder.
        next->chooser()->goHome();
        tap(next->chooser()->cancelButton());
    }
    fs::remove_all(home / "Documents/bass");
    auto next = presentPicker({"json"});
    EXPECT_EQ(fs::path(next->chooser()->folder()), home / "Documents");
    tap(next->chooser()->cancelButton());
}

TEST_F(DocumentChooserTests, ATypedFilePathPicksIt) {
    const auto wanted = write("elsewhere/typed.json");
    auto picker = presentPicker({"json"});
    auto& field = picker->chooser()->pathField();
    window->tap(centreOf(field));
    // The detour through ".." is there to be resolved: the pick has to come back as plain
    // elsewhere/typed.json to equal the path that write returned.
    field.setText((home / "elsewhere/../elsewhere/typed.json").string());
    field.insertText("\n");
    EXPECT_EQ(record->picked, std::vector<std::string>{wanted.string()});
}

TEST_F(DocumentChooserTests, AListLongerThanTheWindowScrollsAndCancelStaysInViewAtEverySize) {
    // The numbers run from 100 to 159, all of three digits, so order by text and order by number
    // agree and row 59 is preset 159 in both.
    for (int i = 0; i < 60; ++i) write("Documents/preset " + std::to_string(100 + i) + ".json");
    for (const CGRect size : {CGRect(0, 0, 800, 600), CGRect(0, 0, 812, 375), CGRect(0, 0, 480, 320)}) {
        SCOPED_TRACE(size.width());
        window->setFrame(size);
        // Replaced before presentPicker hands it on; the old record would still say cancelled from
        // the size before.
        record = std::make_shared<PickerRecord>();
        auto picker = presentPicker({"json"});
        auto chooser = picker->chooser();
        auto& table = chooser->table();
        ASSERT_EQ(table.numberOfRows(0), 60);
        // A row out of view has no cell, so null means off screen here, and a cell after the drags
        // means the row has come into view.
        EXPECT_EQ(table.cellForRow({59, 0}), nullptr);  // more than fit

        // Dragged up as far as it goes: the last file shows whole.
        for (int drag = 0; drag < 60; ++drag) {
            const double before = table.contentOffset().y;
            const CGPoint from = centreOf(table);
            // One finger goes up 40 points, then to 100 in all, and lifts where it last was. It
            // starts on the middle of the table, over a row, so the chooser has to tell this from
            // a tap on that row.
            auto t = window->touchDown(from);
            window->touchMove(t, {from.x, from.y - 40});
            window->touchMove(t, {from.x, from.y - 100});
            window->touchUp(t, {from.x, from.y - 100});
            // An offset that a drag leaves unchanged means the end of the list. The limit of 60
            // drags only keeps the loop from running on if the end is never reached.
            if (table.contentOffset().y == before) break;
        }
        ASSERT_NE(table.cellForRow({59, 0}), nullptr);
        EXPECT_TRUE(record->picked.empty());  // a drag picks nothing
        const auto last = table.convert(table.rectForRow({59, 0}), nullptr);
        // Both edges are in window coordinates; the half point leaves room for rounding.
        EXPECT_LE(last.maxY(), table.convert(table.bounds(), nullptr).maxY() + 0.5);

        const auto cancel = chooser->cancelButton().convert(chooser->cancelButton().bounds(), nullptr);
        EXPECT_TRUE(window->bounds().contains({cancel.minX(), cancel.minY()}));
        // A rectangle does not contain its far edges, so the corner is tested one point further
        // in. A button ending at x = 800 in a window 800 wide is in view, yet the point at 800
        // itself would not count as contained.
        EXPECT_TRUE(window->bounds().contains({cancel.maxX() - 1, cancel.maxY() - 1}));
        tap(chooser->cancelButton());
        EXPECT_TRUE(record->cancelled);
        EXPECT_TRUE(record->picked.empty());
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

// One sheet goes through a copy that fails and then one that works, and a second sheet is
// cancelled. This shows that a failure leaves the first sheet fit for another try.
TEST_F(DocumentChooserTests, TheShareSheetCopiesIntoTheFolderChosenAndSaysWhenItCannot) {
    const auto shared = write("cache/temp/Bass.subhowl.json", "{\"name\":\"Bass\"}");
    fs::create_directories(home / "Documents/friends/for Ann");
    fs::create_directories(home / "Documents/blocked/Bass.subhowl.json");  // a folder where the copy would go
    write("Documents/friends/readme.txt");
    std::optional<std::string> type;
    bool completed = false;
    // A sheet for the shared file, shown as the presets screen shows it, reporting into `type` and `completed`.
    const auto presentSheet = [&] {
        auto sheet = std::make_shared<UIActivityViewController>(std::vector<std::string>{shared.string()});
        // The handler writes to type and completed by reference; both are locals of the test and
        // outlive the sheets, which a local of this lambda would not.
        sheet->setCompletionWithItemsHandler([&](std::optional<std::string> t, bool done) {
            type = t;
            completed = done;
        });
        centre(*sheet);
        root->present(sheet, true);
        window->layoutIfNeeded();
        return sheet;
    };
    auto sheet = presentSheet();
    auto chooser = sheet->chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->chooseButton().isHidden());

    tapEntry(*chooser, "blocked");
    // With the name taken, Choose copies nothing yet but presents an alert over the sheet.
    tap(chooser->chooseButton());
    // The name is taken: asked first, and a folder is no file to replace.
    auto asked = std::dynamic_pointer_cast<UIAlertController>(sheet->presentedViewController());
    ASSERT_NE(asked, nullptr);
    // True says that the alert had an action of this title and ran it, not that the copy worked:
    // here it fails, and the result is still true.
    EXPECT_TRUE(asked->performAction(UIActivityViewController::replaceTitle));
    window->layoutIfNeeded();
    EXPECT_EQ(root->presentedViewController(), sheet);  // stays, saying why
    EXPECT_NE(chooser->problem().find("Could not copy"), std::string::npos);

    // The chooser is still inside blocked, where the first try was made, so it has to go up to
    // Documents before friends can be tapped.
    tap(chooser->upButton());
    tapEntry(*chooser, "friends");
    ASSERT_EQ(chooser->entries().size(), 1u);  // folders only
    tapEntry(*chooser, "for Ann");
    tap(chooser->chooseButton());
    EXPECT_TRUE(fs::exists(home / "Documents/friends/for Ann/Bass.subhowl.json"));
    EXPECT_TRUE(completed);
    EXPECT_EQ(type, UIActivityViewController::saveToFolderActivity);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Cancel shares nothing.
    completed = true;
    auto again = presentSheet();
    tap(again->chooser()->cancelButton());
    // Before this sheet completed was set to true, and type still held the activity of the copy.
    // Both checks therefore pass only if the handler ran again, with false and no activity.
    EXPECT_FALSE(completed);
    EXPECT_EQ(type, std::nullopt);
}

// A name already taken in the folder chosen is not written over unasked: replace it, keep both, or cancel.
TEST_F(DocumentChooserTests, TheShareSheetAsksBeforeItReplacesAFile) {
    // The shared file and the one in its way differ in text, so the contents show which of them a
    // name holds afterwards.
    const auto shared = write("cache/temp/Bass.subhowl.json", "{\"name\":\"new\"}");
    const auto folder = home / "Documents/exports";
    write("Documents/exports/Bass.subhowl.json", "earlier");
    using Files = std::map<std::string, std::string>;
    // Each file of the folder with its text.
    auto contents = [&] {
        // The map sorts by name, so the order in which the directory is read, which is
        // unspecified, has no effect on the comparisons.
        Files files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path());
            files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    };
    // One answer to the question and what comes of it. The cases share a folder that is not reset
    // between them, so files lists what the earlier cases left as well.
    struct Case {
        const char* answer;
        Files files;  // what the folder then holds
        bool sheetStays;
    };
    // The order matters. Cancel changes nothing, the first Keep Both finds number 2 free, the
    // second finds it taken and goes on to 3, and Replace then changes Bass.subhowl.json alone and
    // leaves both numbered copies. A case put in between changes what the later ones expect.
    const std::vector<Case> cases{
        {UIActivityViewController::cancelTitle, {{"Bass.subhowl.json", "earlier"}}, true},
        {UIActivityViewController::keepBothTitle,
         {{"Bass.subhowl.json", "earlier"}, {"Bass 2.subhowl.json", "{\"name\":\"new\"}"}}, false},
        {UIActivityViewController::keepBothTitle,
         {{"Bass.subhowl.json", "earlier"}, {"Bass 2.subhowl.json", "{\"name\":\"new\"}"},
          {"Bass 3.subhowl.json", "{\"name\":\"new\"}"}}, false},
        {UIActivityViewController::replaceTitle,
         {{"Bass.subhowl.json", "{\"name\":\"new\"}"}, {"Bass 2.subhowl.json", "{\"name\":\"new\"}"},
          {"Bass 3.subhowl.json", "{\"name\":\"new\"}"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        bool completed = false;
        auto sheet = std::make_shared<UIActivityViewController>(std::vector<std::string>{shared.string()});
        sheet->setCompletionWithItemsHandler([&](std::optional<std::string>, bool done) { completed = done; });
        root->present(sheet, true);
        window->layoutIfNeeded();
        const auto before = contents();
        // False because nothing has been shared at this point: the call returns with the question
        // on screen, and the copying waits for the answer.
        EXPECT_FALSE(sheet->shareInto(folder.string()));
        auto alert = std::dynamic_pointer_cast<UIAlertController>(sheet->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), "Replace \u201cBass.subhowl.json\u201d?");
        // The message names the folder by its last part, exports, in curly quotes.
        EXPECT_NE(alert->message()->find("\u201cexports\u201d"), std::string::npos);
        EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"Cancel", "Keep Both", "Replace"}));
        EXPECT_EQ(contents(), before) << "nothing written before the answer";
        EXPECT_TRUE(alert->performAction(c.answer));
        window->layoutIfNeeded();
        EXPECT_EQ(contents(), c.files);
        // Sheet and completion go together: an answer that writes a file closes the sheet and
        // reports true, while Cancel closes only the alert.
        EXPECT_EQ(root->presentedViewController() == sheet, c.sheetStays);
        EXPECT_EQ(completed, !c.sheetStays);
        // A sheet that stayed is closed here, so that root can present the next one and no handler
        // is left that refers to this round's completed.
        if (c.sheetStays) sheet->cancel();
        window->layoutIfNeeded();
    }
}

TEST(UIActivityViewControllerNames, AKeptCopyTakesTheNextFreeNumberBeforeItsExtension) {
    const auto folder = fs::temp_directory_path() / ("kept-copies-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Opening a stream creates the file, so these two names are taken for all the cases below.
    for (const char* taken : {"Bass 2.subhowl.json", "notes 2"}) std::ofstream(folder / taken) << "";
    // Numbers start at 2, so "notes" tries "notes 2", finds it taken and gets "notes 3". The
    // endings .subhowl.json and .tar.gz are kept whole, while the dots in "Deep.Bass" and "v1.2"
    // belong to the name. A leading dot starts no extension.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Bass.subhowl.json", "Bass 3.subhowl.json"},  // "Bass 2" is taken
        {"Sub v1.2.subhowl.json", "Sub v1.2 2.subhowl.json"},
        {"Sub v1.2.json", "Sub v1.2 2.json"},
        {"Deep.Bass.json", "Deep.Bass 2.json"},
        {"archive.tar.gz", "archive 2.tar.gz"},
        {"notes", "notes 3"},
        {".hidden", ".hidden 2"},
        // A number at the end is counted on from, past the names taken.
        {"Bass 2.subhowl.json", "Bass 3.subhowl.json"},
        {"notes 1", "notes 3"},
        {"Take 99999999999999999999.json", "Take 99999999999999999999 2.json"},  // too large to count on from
    };
    // nextFreeName only finds a name and creates no file. That is why two cases can both expect
    // "Bass 3.subhowl.json", and why their order does not matter.
    for (const auto& [name, kept] : cases) EXPECT_EQ(UIActivityViewController::nextFreeName(folder.string(), name), kept) << name;
    fs::remove_all(folder);
}

}  // namespace
