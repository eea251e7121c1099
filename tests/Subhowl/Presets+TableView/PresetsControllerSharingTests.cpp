// The presets panel's save pop-over result, sharing the current preset as a file, and importing a picked file.
#include <gtest/gtest.h>

#include "../Screens/Panels/PresetsScreenFixture.h"
#include "PresetSavePopOver.h"
#include "PresetUIButton.h"
#include "UIActivityViewController.h"
#include "UIAlertController.h"
#include "DocumentChooserView.h"
#include "UIButton.h"
#include "UIDocumentPickerViewController.h"
#include "UIPopoverPresentationController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

using P = BaseParameter;

class PresetsControllerSharingTests : public PresetsScreenFixture {
protected:
    void TearDown() override {
        UIActivityViewController::setFolderPicker(nullptr);
        PresetsController::setBeforeImportReadForTesting(nullptr);
        PresetsScreenFixture::TearDown();
    }
    std::shared_ptr<PresetSavePopOver> openSave() {
        screen->performSegue("SegueToSave", std::any(std::static_pointer_cast<UIViewController>(screen)));
        drain();
        return std::dynamic_pointer_cast<PresetSavePopOver>(screen->presentedViewController());
    }
    void saveAs(const std::string& name) {
        auto popOver = openSave();
        ASSERT_NE(popOver, nullptr);
        popOver->outlets().nameTextField.lock()->setText(name);
        popOver->outlets().saveButton.lock()->callback()(1);
        drain();
    }
    // What an import of the file prints.
    std::string import(const std::string& path) {
        testing::internal::CaptureStdout();
        auto picker = std::make_shared<UIDocumentPickerViewController>(std::vector<std::string>{}, UIDocumentPickerViewController::Mode::importMode);
        screen->documentPickerDidPick(*picker, {path});
        drain();
        return testing::internal::GetCapturedStdout();
    }
    // Shares the current preset into the folder as chosen in the sheet's chooser; the sheet, none when none came.
    std::shared_ptr<UIActivityViewController> shareInto(const std::filesystem::path& folder) {
        screen->sharePreset();
        drain();
        auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(screen->presentedViewController());
        if (!sheet || !sheet->chooser()->goTo(folder.string())) return nullptr;
        sheet->chooser()->chooseButton().sendActions(UIControlEvents::touchUpInside);
        drain();
        return sheet;
    }
    // What one thread of this process has read from files so far: its own count, which no other thread's
    // reading moves.
    static std::uint64_t bytesReadByThread(pid_t thread) {
        std::ifstream io("/proc/self/task/" + std::to_string(thread) + "/io");
        std::string key;
        std::uint64_t value = 0;
        while (io >> key >> value)
            if (key == "rchar:") return value;
        return 0;
    }
    float stored(const std::shared_ptr<SubhowlPreset>& preset, BaseParameter which) {
        for (const auto& pair : preset->parameterValues())
            if (pair->identifier() == BaseParameter::productPrefix + which.identifier()) return pair->value();
        return -1;
    }
};

TEST_F(PresetsControllerSharingTests, SavingUnderAListedNameOverwritesTheCurrentPresetInPlace) {
    show({"Bass", "Other", "Third"});
    load("Bass");
    const auto otherBefore = named("Other")->encode();
    set(P::cutoff, 0.3f);
    auto popOver = openSave();
    ASSERT_NE(popOver, nullptr);
    EXPECT_EQ(popOver->outlets().nameTextField.lock()->text(), "Bass");  // the proposed name
    popOver->outlets().saveButton.lock()->callback()(1);
    drain();
    EXPECT_EQ(names(), (std::vector<std::string>{"Bass", "Other", "Third"}));
    EXPECT_FLOAT_EQ(stored(named("Bass"), P::cutoff), 0.3f);
    EXPECT_TRUE(named("Bass")->isUser());
    EXPECT_EQ(alertOnTop(), nullptr);  // the preset named is the one written

    set(P::cutoff, 0.6f);
    saveAs("Other");  // another preset's name: still the current one is overwritten, and the user is told which
    auto told = alertOnTop();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->alertTitle(), PresetsController::savedIntoPlayingTitle);
    EXPECT_EQ(told->message(), "The sound was saved into \u201cBass\u201d, the preset playing. \u201cOther\u201d is "
                               "another preset and is unchanged.");
    EXPECT_EQ(names(), (std::vector<std::string>{"Bass", "Other", "Third"}));
    EXPECT_FLOAT_EQ(stored(named("Bass"), P::cutoff), 0.6f);
    EXPECT_EQ(named("Other")->encode(), otherBefore);
    EXPECT_EQ(storedList()[1], otherBefore);
    EXPECT_EQ(storedList(PersistenceDirectory::documents())[1], otherBefore);
    EXPECT_EQ(storedList()[0]["name"], "Bass");
}

TEST_F(PresetsControllerSharingTests, ANewNameAppendsSelectsAndLeavesThePreviousPreset) {
    show({"Bass", "Other"});
    load("Bass");
    const auto bassBefore = named("Bass")->encode();
    description().setText("Fresh description");
    set(P::cutoff, 0.42f);
    saveAs("Bass ");  // differs by a trailing space: a new name, stored trimmed
    EXPECT_EQ(names(), (std::vector<std::string>{"Bass", "Other", "Bass"}));
    EXPECT_EQ(named("Bass")->encode(), bassBefore);
    const auto made = presets->sortedPresets()[2];
    EXPECT_EQ(made->infoText(), "Fresh description");
    EXPECT_FLOAT_EQ(stored(made, P::cutoff), 0.42f);
    EXPECT_EQ(conductor->currentPreset()->uid(), made->uid());
    drain();
    EXPECT_EQ(table().indexPathForSelectedRow(), IndexPath(2, 0));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Bass", "Other", "Bass"}));
}

TEST_F(PresetsControllerSharingTests, ReturnInTheNameSavesAndClosesAsTheSaveButtonDoes) {
    show({"Bass"});
    load("Bass");
    auto popOver = openSave();
    ASSERT_NE(popOver, nullptr);
    auto field = popOver->outlets().nameTextField.lock();
    field->setText("");
    field->becomeFirstResponder();
    field->insertText("Deep");
    field->insertText("\n");
    drain();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bass", "Deep"}));
    EXPECT_EQ(conductor->currentPreset()->name(), "Deep");
}

// A name of nothing, or of spaces only, is refused, for a new preset and a rename alike: Save is disabled until
// there is a name, and neither a tap on it nor Return saves.
TEST_F(PresetsControllerSharingTests, AnEmptyNameIsNotSaved) {
    show({"Bass"});
    load("Bass");
    for (const char* segue : {"SegueToSave", "SegueToEdit"}) {
        for (const std::string typed : {"", "  \t "}) {
            SCOPED_TRACE(std::string(segue) + " \"" + typed + "\"");
            screen->performSegue(segue, std::any(std::static_pointer_cast<UIViewController>(screen)));
            drain();
            auto popOver = std::dynamic_pointer_cast<PresetSavePopOver>(screen->presentedViewController());
            ASSERT_NE(popOver, nullptr);
            auto field = popOver->outlets().nameTextField.lock();
            auto save = popOver->outlets().saveButton.lock();
            EXPECT_TRUE(save->isEnabled());  // the proposed name
            field->becomeFirstResponder();
            while (!field->text()->empty()) field->deleteBackward();
            field->insertText(typed);
            EXPECT_FALSE(save->isEnabled());
            picture("save_popover_empty_name");
            window->tap(save->convert(CGPoint{save->bounds().midX(), save->bounds().midY()}, nullptr));
            field->insertText("\n");
            drain();
            EXPECT_EQ(names(), std::vector<std::string>{"Bass"});
            EXPECT_EQ(screen->presentedViewController(), popOver);
            field->insertText("x");
            EXPECT_TRUE(save->isEnabled());
            popOver->cancelPressed();
            drain();
        }
    }
}

TEST_F(PresetsControllerSharingTests, WithoutACurrentPresetThePopOverProposesNewPresetAndWithoutADelegateOnlyCloses) {
    show({"A"});
    auto popOver = openSave();
    ASSERT_NE(popOver, nullptr);
    EXPECT_EQ(popOver->outlets().nameTextField.lock()->text(), "New Preset");
    picture("save_popover_new");
    popOver->setDelegate({});
    popOver->savePressed();
    drain();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(names(), std::vector<std::string>{"A"});
}

// With no preset current (none chosen, the current one deleted, a session's preset gone), Save stores the sound
// playing whatever name it is given, as a new preset made current, or says why it could not: a listed name is
// left to its preset and the sound saved under a name apart, said so. The notes are a new preset's, never the
// words the box shows for no preset.
TEST_F(PresetsControllerSharingTests, SaveWithNoPresetCurrentStoresTheSoundPlayingOrSaysWhyNot) {
    struct Case {
        const char* name;
        const char* typed;
        std::vector<std::string> names;  // the list afterwards
        const char* title;               // the alert's, none: no alert
        int failure = 0;                 // the error the list's writes fail with; 0: none
        const char* notes = nullptr;     // typed over the box's text before Save; none: nothing typed
    };
    const std::vector<Case> cases{
        {"a listed name", "A", {"A", "B", "A 2"}, PresetsController::savedAsNewTitle},
        {"a new name", "Mine", {"A", "B", "Mine"}, nullptr},
        {"a listed name, the list not writable", "A", {"A", "B"}, PresetsController::saveFailedTitle, ENOSPC},
        {"a listed name, notes typed", "A", {"A", "B", "A 2"}, PresetsController::savedAsNewTitle, 0, "Typed."},
        {"a new name, notes typed", "Mine", {"A", "B", "Mine"}, nullptr, 0, "Typed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A list of its own, none stored yet.
        for (const auto& where : {AppGroup::sharedContainer(), PersistenceDirectory::documents()})
            std::filesystem::remove(where.url().fileSystemPath() / PresetsList::fileName);
        presets = std::make_shared<PresetsList>(nullptr);
        show({"A", "B"});
        ASSERT_TRUE(screen->savePresetsList());
        ASSERT_EQ(conductor->currentPreset(), nullptr);
        const auto listedA = named("A")->encode();
        set(P::cutoff, 0.37f);
        if (c.notes) {
            auto& box = description();
            window->tap(box.convert({box.bounds().midX(), box.bounds().midY()}, nullptr));
            drain();
            window->selectAll();
            window->insertText(c.notes);
        }
        if (c.failure) failWrites(PresetsList::fileName, c.failure);
        testing::internal::CaptureStdout();  // "error saving"
        saveAs(c.typed);
        testing::internal::GetCapturedStdout();
        FilePersistence::setBeforeRenameForTesting(nullptr);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(named("A")->encode(), listedA);
        const auto told = alertOnTop();
        EXPECT_EQ(told ? told->alertTitle() : "no alert", c.title ? c.title : "no alert");
        if (told) {
            EXPECT_NE(told->message().value_or("").find(c.failure ? "No space left" : "\u201cA 2\u201d"),
                      std::string::npos)
                << told->message().value_or("");
            told->performAction("OK");
            drain();
        }
        if (c.failure) {
            EXPECT_EQ(conductor->currentPreset(), nullptr);
            continue;
        }
        const auto saved = presets->sortedPresets().back();
        EXPECT_EQ(storedList().back()["uid"], saved->uid());
        EXPECT_FLOAT_EQ(stored(saved, P::cutoff), 0.37f);
        // Notes typed while no preset was current belong to the preset the sound is saved as.
        const std::string notes = c.notes ? c.notes : SubhowlPreset::defaultInfoText;
        EXPECT_EQ(saved->infoText(), notes);
        EXPECT_EQ(storedList().back()["infoText"], notes);
        ASSERT_NE(conductor->currentPreset(), nullptr);
        EXPECT_EQ(conductor->currentPreset()->uid(), saved->uid());
        EXPECT_EQ(description().text(), notes);
    }
}

// New's preset is the sound it makes playing, written out value by value: loading it later, here or from a host's
// menu that gives its values, plays it.
TEST_F(PresetsControllerSharingTests, NewsPresetHoldsTheSoundItPlays) {
    show({"A"});
    load("A");
    set(P::cutoff, 0.2f);
    screen->newPresetPressed();
    drain();
    const auto made = presets->sortedPresets().back();
    ASSERT_EQ(conductor->currentPreset()->uid(), made->uid());
    EXPECT_EQ(made->parameterValues().size(), std::size_t(BaseParameter::caseCount));
    EXPECT_EQ(storedList().back()["parameterValues"].size(), std::size_t(BaseParameter::caseCount));
    EXPECT_TRUE(made->matchesValues(conductor.get()));
    EXPECT_FLOAT_EQ(stored(made, P::cutoff), BaseParameter(P::cutoff).defaultValue());
}

TEST_F(PresetsControllerSharingTests, ShareFileNamesStayOneFileInTempAndFitTheFileSystem) {
    std::string longName;
    while (longName.size() < 300) longName += "Бас";
    struct Case {
        std::string name;
        std::string file;  // "" when only the limits are checked
    };
    for (const Case& c : {Case{"Sub/Low", "Sub_Low.subhowl.json"}, Case{std::string("A\0B", 3), "A_B.subhowl.json"},
                          Case{"Tab\there", "Tab_here.subhowl.json"}, Case{"", "Unnamed.subhowl.json"},
                          Case{"..", "_..subhowl.json"}, Case{"../../x", "_._.._x.subhowl.json"},
                          Case{".hidden", "_hidden.subhowl.json"}, Case{longName, ""}}) {
        const auto path = PresetsController::shareFilePath(c.name);
        ASSERT_EQ(path.rfind("temp/", 0), 0u);
        const auto file = path.substr(5);
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_LE(file.size(), 255u);
        if (!c.file.empty()) {
            EXPECT_EQ(file, c.file);
        }
        // Whole characters only: the cut name is valid text that the file system takes.
        EXPECT_NO_THROW(FilePersistence::saveData("{}", PersistenceDirectory::caches(), path));
        EXPECT_TRUE(FilePersistence::exists(path, PersistenceDirectory::caches()));
    }
    const auto longFile = PresetsController::shareFilePath(longName).substr(5);
    EXPECT_GT(longFile.size(), 230u);
    EXPECT_EQ(longFile.substr(0, longFile.size() - 13).size() % 2, 0u);  // two bytes a Cyrillic letter
}

TEST_F(PresetsControllerSharingTests, SharingWritesThePresetsEncodingAndHandsItToTheSheetCentredOnThePad) {
    show({"Sub/Low"});
    load("Sub/Low");
    const auto folder = home / "picked";
    std::filesystem::create_directories(folder);
    screen->sharePreset();
    drain();
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(screen->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    const std::filesystem::path file = sheet->activityItems()[0];
    EXPECT_EQ(file.filename(), "Sub_Low.subhowl.json");
    EXPECT_EQ(file.parent_path().filename(), "temp");
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), named("Sub/Low")->encodedText());
    EXPECT_EQ(sheet->excludedActivityTypes(), std::vector<std::string>{UIActivityViewController::copyToPasteboardActivity});
    auto popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    picture("presets_share_sheet");  // laid out as drawn
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirection::unknown);
    const auto centre = screen->view()->convert(CGPoint{screen->view()->bounds().midX(), screen->view()->bounds().midY()}, nullptr);
    EXPECT_NEAR(popover->frameOfPresentedView().midX(), centre.x, 1);
    EXPECT_NEAR(popover->frameOfPresentedView().midY(), centre.y, 1);
    sheet->cancel();
    drain();

    // The file is copied into the folder chosen in the sheet.
    sheet = shareInto(folder);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder / "Sub_Low.subhowl.json"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // Shared there again (another preset of that name, say), the earlier file is kept when asked to.
    sheet = shareInto(folder);
    ASSERT_NE(sheet, nullptr);
    auto asked = std::dynamic_pointer_cast<UIAlertController>(sheet->presentedViewController());
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->performAction(UIActivityViewController::keepBothTitle));
    drain();
    EXPECT_TRUE(std::filesystem::exists(folder / "Sub_Low 2.subhowl.json"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // The screen going away takes the share files with it.
    container->showChildView(ChildView::mainView);
    drain();
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

// Whatever the preset's name, the file Share writes is one that Import offers.
TEST_F(PresetsControllerSharingTests, TheImportChooserListsEveryFileShareWrites) {
    const std::vector<std::string> presetNames{".hidden", "..", "Sub/Low", "Bass"};
    show(presetNames);
    const auto folder = home / "shared";
    std::filesystem::create_directories(folder);
    for (const auto& name : presetNames) {
        load(name);
        ASSERT_NE(shareInto(folder), nullptr) << name;
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) written.push_back(entry.path().string());
    ASSERT_EQ(written.size(), presetNames.size());
    screen->outlets().importButton.lock()->callback()(1);
    drain();
    auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->setDirectory(folder.string());
    auto offered = picker->candidates();
    std::sort(offered.begin(), offered.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(offered, written);
}

TEST_F(PresetsControllerSharingTests, AShareFileThatCannotBeWrittenShowsNoSheet) {
    show({"Bass"});
    load("Bass");
    // A file where the folder "temp" should be.
    const auto caches = FileManager::defaultManager().cachesDirectory().fileSystemPath();
    std::ofstream(caches / "temp") << "in the way";
    testing::internal::CaptureStdout();
    screen->sharePreset();
    testing::internal::GetCapturedStdout();
    drain();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(PresetsControllerSharingTests, ImportAddsAnObjectAsAUserPresetAndLoadsIt) {
    show({"A"});
    screen->outlets().importButton.lock()->callback()(1);
    drain();
    auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->setDirectory(home.string());
    auto preset = SubhowlPreset::make("Imported");
    preset->setIsFavorite(true);
    preset->setInfoText("from a friend");
    const auto path = file("friend.subhowl.json", preset->encodedText());
    picture("presets_document_picker");
    picker->pick(path);
    drain();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Imported"}));
    const auto imported = named("Imported");
    EXPECT_EQ(imported->uid(), preset->uid());
    EXPECT_TRUE(imported->isUser());
    EXPECT_FALSE(imported->isFavorite());
    EXPECT_EQ(imported->infoText(), "from a friend");
    EXPECT_EQ(currentName(), "Imported");
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "Imported"}));
    picture("presets_after_import");
}

TEST_F(PresetsControllerSharingTests, UnusableFilesAreRefusedWithAnAlertNamingTheFileAndWhy) {
    show({"A"});
    const auto folder = home / "a folder.json";
    std::filesystem::create_directories(folder);
    const auto pipe = home / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto unreadable = file("locked.json", SubhowlPreset::make("Locked")->encodedText());
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    const bool rootReadsAnyway = bool(std::ifstream(unreadable));
    auto big = SubhowlPreset::make("Big");
    big->setInfoText(std::string(PresetsController::maximumImportBytes, 'x'));
    struct Case {
        std::string path;
        std::string printed;  // on the console, as before
        std::string reason;   // in the alert
    };
    std::vector<Case> cases{
        {file("list.json", "[" + SubhowlPreset::make("In a list")->encodedText() + "]"), "", "it does not hold one preset"},
        {file("scalar.json", "42"), "", "it does not hold one preset"},
        {file("junk.json", R"({"colour": "red", "name": 7, "parameterValues": {}})"), "", "it holds none of a preset's fields"},
        {file("broken.json", "{\"name\": "), "*** error parsing presets", "it is not JSON"},
        {file("big.json", big->encodedText()), "*** error loading", "it is larger than 1 MiB"},
        {folder.string(), "*** error loading", "it is not a file"},
        {pipe.string(), "*** error loading", "it is not a file"},  // refused without waiting for a writer
        {(home / "missing.json").string(), "*** error loading", "it cannot be read"}};
    if (!rootReadsAnyway) cases.push_back({unreadable, "*** error loading", "it cannot be read"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        capture.clear();
        const auto printed = import(c.path);
        if (c.printed.empty()) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_NE(printed.find(c.printed), std::string::npos);
        }
        EXPECT_EQ(names(), std::vector<std::string>{"A"});
        EXPECT_FALSE(FilePersistence::exists(PresetsList::fileName, AppGroup::sharedContainer()));
        auto alert = std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), PresetsController::importRefusedTitle);
        const auto name = std::filesystem::path(c.path).filename().string();
        EXPECT_EQ(alert->message(), "\u201c" + name + "\u201d was not imported: " + c.reason + ".");
        EXPECT_TRUE(logged(c.path)) << "logged with its path";
        EXPECT_TRUE(alert->performAction("OK"));
        drain();
    }
}

// The limit holds for what is read, not only for the size the file had when it was looked at.
TEST_F(PresetsControllerSharingTests, AFileThatGrowsPastTheLimitBeforeItIsReadIsRefused) {
    show({"A"});
    const auto path = file("growing.json", SubhowlPreset::make("Growing")->encodedText());
    // The import's own reads: those of the thread that reads the file, from just before it does.
    pid_t reader = 0;
    std::uint64_t readBefore = 0;
    PresetsController::setBeforeImportReadForTesting([&](const std::string& picked) {
        // Still one preset, as JSON goes.
        std::ofstream(picked, std::ios::binary | std::ios::app) << std::string(4 * PresetsController::maximumImportBytes, ' ');
        reader = ::gettid();
        readBefore = bytesReadByThread(reader);
    });
    EXPECT_NE(import(path).find("larger than 1 MiB"), std::string::npos);
    ASSERT_NE(reader, 0);
    // No more of it was read than the limit, however far it grew.
    EXPECT_LT(bytesReadByThread(reader) - readBefore, 2 * PresetsController::maximumImportBytes);
    EXPECT_EQ(names(), std::vector<std::string>{"A"});
    auto alert = std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "\u201cgrowing.json\u201d was not imported: it is larger than 1 MiB.");
}

// The file picked turns into a pipe once it was looked at: what is read is the file that was looked at, and the
// import neither waits for the pipe nor reads it.
TEST_F(PresetsControllerSharingTests, AFileThatTurnsIntoAPipeOnceLookedAtIsReadAsItWas) {
    show({"A"});
    const auto path = file("turning.json", SubhowlPreset::make("Turning")->encodedText());
    std::thread writer;
    PresetsController::setBeforeImportReadForTesting([&writer](const std::string& picked) {
        std::filesystem::remove(picked);
        ASSERT_EQ(::mkfifo(picked.c_str(), 0600), 0);
        // A writer that waits for the pipe to be opened for reading, and then writes nothing.
        writer = std::thread([picked] {
            const int end = ::open(picked.c_str(), O_WRONLY | O_CLOEXEC);
            if (end >= 0) ::close(end);
        });
    });
    import(path);
    ASSERT_TRUE(writer.joinable());
    // Releases the writer if the import never opened the pipe.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Turning"}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);  // no refusal
}

TEST_F(PresetsControllerSharingTests, ImportingTwiceGivesTwoPresetsAndACollidingUidIsReplaced) {
    show({"A"});
    const auto path = file("twice.json", named("A")->encodedText());  // the listed preset's own uid
    import(path);
    import(path);
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "A", "A"}));
    const auto& list = presets->sortedPresets();
    EXPECT_NE(list[1]->uid(), list[0]->uid());
    EXPECT_NE(list[2]->uid(), list[1]->uid());
    EXPECT_NE(list[2]->uid(), list[0]->uid());
}

TEST_F(PresetsControllerSharingTests, ASharedFileImportedAgainRecreatesItsDescriptionAndSound) {
    show({"Shared"});
    load("Shared");
    set(P::cutoff, 0.7f);
    set(P::attack, 0.2f);
    screen->savePreset("Shared", false);  // the knobs into the preset
    conductor->currentPreset()->setInfoText("A shared sound.");
    screen->sharePreset();
    drain();
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(screen->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    const auto path = sheet->activityItems()[0];
    sheet->cancel();
    drain();
    set(P::cutoff, 0.1f);
    import(path);
    ASSERT_EQ(names().size(), 2u);
    const auto again = presets->sortedPresets()[1];
    EXPECT_EQ(again->infoText(), "A shared sound.");
    EXPECT_FLOAT_EQ(stored(again, P::cutoff), 0.7f);
    EXPECT_FLOAT_EQ(value(P::cutoff), 0.7f);  // loaded
    EXPECT_FLOAT_EQ(value(P::attack), 0.2f);
    EXPECT_TRUE(again->isUser());
}

}  // namespace
