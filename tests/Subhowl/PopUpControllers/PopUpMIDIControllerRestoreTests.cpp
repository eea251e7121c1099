// Restoring the factory presets from the MIDI settings pop-over: the two alerts, and what the presets screen does
// to the list: missing factory presets come back, edited ones are reset, the user's own stay.
#include <gtest/gtest.h>

#include "../Screens/Panels/PresetsScreenFixture.h"
#include "ParameterValuePair.h"
#include "PopUpMIDIController.h"
#include "PopUpPictures.h"
#include "PresetsListStore.h"
#include "SynthUIButton.h"
#include "UIAlertController.h"

#include <cerrno>
#include <system_error>

namespace {

// A store whose factory list is the given text, or unreadable.
class FactoryStore : public PresetsListStore {
public:
    // Only the source of the factory list is replaced: the base still gets the shared container,
    // the directory in which the tests look for the saved list.
    explicit FactoryStore(std::optional<std::string> factory)
        : PresetsListStore(AppGroup::sharedContainer()), factory_(std::move(factory)) {}
    // The text is handed on as it is, without parsing, so a malformed one reaches the code that
    // restores.
    std::optional<std::string> factoryResource() const override { return factory_; }

private:
    std::optional<std::string> factory_;
};

// The tests run in a fixed order: showEditedList() launches the container with a prepared list,
// openSettings() opens the pop-over from it, and pressRestore() returns the alert whose action the
// test then performs. What a step presents is looked at only after drain(). A cast that finds no
// controller of the expected kind gives null, which the callers assert against.
class PopUpMIDIControllerRestoreTests : public PresetsScreenFixture {
protected:
    static constexpr const char* okay = "Okay! \U0001F44D\U0001F3FC";

    // The uid is built from the factory name ("factory-Deep") and is separate from the name shown.
    // A renamed copy therefore keeps its uid and can still be matched with its factory preset.
    static std::shared_ptr<SubhowlPreset> factoryPreset(const std::string& name, float volume) {
        auto preset = SubhowlPreset::make(name);
        preset->setUid("factory-" + name);
        preset->setInfoText("Factory " + name);
        preset->setParameterValues({ParameterValuePair::make("subhowlvolume", volume)});
        return preset;
    }
    // The factory list "Deep", "Round", "Named", "Plain"; the list shown holds copies of them but "Round",
    // with "Deep" edited and "Named" renamed by the user, and a user preset "Mine".
    void showEditedList(std::optional<std::string> factoryText = std::nullopt) {
        // "Round" stands second here, which matters later: once restored it is expected at the end
        // of the list, not in its factory place.
        PresetsList::Presets factory{factoryPreset("Deep", 0.5f), factoryPreset("Round", 0.6f),
                                     factoryPreset("Named", 0.7f), factoryPreset("Plain", 0.8f)};
        // A given text replaces only what the store hands out. The list shown is built from the
        // four presets in either case, so a restore from a broken factory text starts from the
        // same edited list.
        if (!factoryText) factoryText = PresetsList::encode(factory).dump();
        presets = std::make_shared<PresetsList>(std::make_shared<FactoryStore>(factoryText));
        PresetsList::Presets listed;
        // Going through encode() and presetsFromArray() yields separate presets that carry the
        // factory uids, so the edits below do not touch the objects in factory.
        for (const auto& preset : SubhowlPreset::presetsFromArray(PresetsList::encode(factory)))
            if (preset->name() != "Round") listed.push_back(preset);
        // With "Round" skipped, index 0 is "Deep", 1 is "Named" and 2 is "Plain".
        listed[0]->setInfoText("Edited");
        listed[0]->setParameterValues({ParameterValuePair::make("subhowlvolume", 0.1f)});
        // It must differ from vibrato, which factoryPreset() leaves in place by setting no
        // destination; otherwise the later check for vibrato would prove nothing.
        listed[0]->setModWheelDestination(ModwheelDestination::noDestination);
        // Name and user flag change but the uid stays "factory-Named", so a restore must neither
        // rename this preset back nor add a second "Named".
        listed[1]->setName("My Named");
        listed[1]->setIsUser(true);
        auto mine = SubhowlPreset::make("Mine");
        mine->setIsUser(true);
        listed.push_back(mine);
        // Numbered after "Mine" is appended, so positions follow the final order: "Deep" 0, "My
        // Named" 1, "Plain" 2, "Mine" 3.
        for (std::size_t i = 0; i < listed.size(); ++i) listed[i]->setPosition(std::int64_t(i));
        presets->setPresets(listed);
        presets->setSortedPresets(listed);
        // The launch has to come first, because the presets controller that receives the list is
        // taken from the container.
        launchWithConductor();
        screen = container->presetsController();
        screen->setPresetsList(presets);
        container->showChildView(ChildView::presetsView);
        drain();
    }
    std::shared_ptr<PopUpMIDIController> openSettings() {
        container->settingsButton()->callback()(1);
        drain();
        return std::dynamic_pointer_cast<PopUpMIDIController>(container->presentedViewController());
    }
    // Presses restore; the confirmation it shows.
    std::shared_ptr<UIAlertController> pressRestore(PopUpMIDIController& popUp) {
        auto button = popUp.outlets().restoreFactoryPresets.lock();
        // The point lies inside the button and is converted to window coordinates, so the tap goes
        // through the window's hit testing instead of calling the button's callback directly.
        window->tap(button->convert(CGPoint{20, 18}, nullptr));
        drain();
        // The button must spring back after each press; the first test presses it twice on the
        // same pop-over.
        EXPECT_EQ(button->value(), 0);
        EXPECT_FALSE(button->isSelected());
        return std::dynamic_pointer_cast<UIAlertController>(popUp.presentedViewController());
    }
    void popOverPicture(const std::string& name) { writePopOverPicture(*window, name); }
};

TEST_F(PopUpMIDIControllerRestoreTests, CancelChangesNothingAndOkayRestoresTheFactoryPresetsOnly) {
    showEditedList();
    const auto before = names();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto confirm = pressRestore(*popUp);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->alertTitle(), "Restore Presets");
    EXPECT_EQ(confirm->message(), "Are you sure you want to restore the Factory Presets? Note: This will not "
                                  "overwrite your custom created/named presets");
    EXPECT_EQ(confirm->actionTitles(), (std::vector<std::string>{"Cancel", okay}));
    popOverPicture("midi_settings_restore_confirmation");
    ASSERT_TRUE(confirm->performAction("Cancel"));
    drain();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(named("Deep")->infoText(), "Edited");
    // showEditedList() saves nothing, so the mere existence of the file would show that Cancel had
    // written the list.
    EXPECT_FALSE(FilePersistence::exists(PresetsList::fileName, AppGroup::sharedContainer()));
    EXPECT_EQ(popUp->presentedViewController(), nullptr);

    // The second press uses the same pop-over, which works only because the first alert has been
    // dismissed.
    confirm = pressRestore(*popUp);
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(confirm->performAction(okay));
    drain();
    // The four presets listed keep their places and the missing "Round" is appended as the fifth,
    // although it is second in the factory list.
    EXPECT_EQ(names(), (std::vector<std::string>{"Deep", "My Named", "Plain", "Mine", "Round"}));
    auto deep = named("Deep");
    EXPECT_EQ(deep->infoText(), "Factory Deep");
    EXPECT_EQ(deep->modWheelDestination(), ModwheelDestination::vibrato);
    // Asserted, not just expected, because the next line indexes the first element.
    ASSERT_EQ(deep->parameterValues().size(), 1u);
    EXPECT_FLOAT_EQ(deep->parameterValues()[0]->value(), 0.5f);
    EXPECT_EQ(named("My Named")->uid(), "factory-Named");
    EXPECT_EQ(named("Round")->uid(), "factory-Round");
    // The list is written twice, to the shared container and to documents, and both copies must
    // agree with what is shown.
    EXPECT_EQ(storedNames(), names());
    EXPECT_EQ(storedNames(PersistenceDirectory::documents()), names());
    EXPECT_EQ(table().numberOfRows(0), 5);

    auto restored = std::dynamic_pointer_cast<UIAlertController>(popUp->presentedViewController());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->alertTitle(), "Presets Restored");
    EXPECT_EQ(restored->message(), "The factory presets have been restored to their original settings.");
    EXPECT_EQ(restored->actionTitles(), std::vector<std::string>{"Ok"});
    popOverPicture("midi_settings_presets_restored");
}

// Nothing is announced that did not happen: an unreadable factory list restores nothing, a list that could not
// be written is not "restored": that it could not be saved is said instead, and the list is what is stored.
TEST_F(PopUpMIDIControllerRestoreTests, NoPresetsRestoredWithoutAFactoryListOrAWrittenList) {
    const struct {
        // A null factory means the valid default list, so that only the write can fail in that
        // case. The second text is valid JSON but an object where a list is needed.
        const char* factory;
        bool failWrite;
    } cases[] = {{"not json", false}, {"{\"an\": \"object\"}", false}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factory ? c.factory : "write fails");
        if (c.factory) showEditedList(std::string(c.factory));
        else showEditedList();
        if (c.failWrite) {
            // Saved while writing still works, so there is a stored list to compare with after the
            // failed restore.
            screen->savePresetsList();
            failWrites(PresetsList::fileName, ENOSPC);
        }
        const auto before = names();
        auto popUp = openSettings();
        ASSERT_NE(popUp, nullptr);
        auto confirm = pressRestore(*popUp);
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(confirm->performAction(okay));
        drain();
        EXPECT_EQ(names(), before);
        EXPECT_EQ(named("Deep")->infoText(), "Edited");
        auto told = std::dynamic_pointer_cast<UIAlertController>(popUp->presentedViewController());
        if (c.failWrite) {
            ASSERT_NE(told, nullptr);
            EXPECT_EQ(told->alertTitle(), PresetsController::saveFailedTitle);
            // The restore had changed the list before its write failed, so equality with the file
            // shows that the change was taken back in memory as well.
            EXPECT_EQ(PresetsList::encode(presets->sortedPresets()), storedList());
        } else {
            EXPECT_EQ(told, nullptr);
        }
        // Each round launches anew, so this one is taken down by hand: the write hook goes, the
        // listeners are cleared and the audio queue is waited for before the window and container
        // are released.
        FilePersistence::setBeforeRenameForTesting(nullptr);
        SXManager::midi()->clearListeners();
        conductor->audioQueue()->sync([] {});
        window.reset();
        container.reset();
    }
}

// The preset list is saved when its shared file is: a copy in documents that cannot be written is a spare lost,
// and the restore is announced as any other.
TEST_F(PopUpMIDIControllerRestoreTests, ARestoreSavedWithoutItsDocumentsCopyIsAnnounced) {
    showEditedList();
    const auto documents = PersistenceDirectory::documents().url().fileSystemPath();
    // The hook sees the temporary file before it is renamed into place. It throws only for one
    // lying directly in documents, so the write to the shared container goes through. The path is
    // captured by value because the hook outlives this statement.
    FilePersistence::setBeforeRenameForTesting([documents](const std::filesystem::path& temporary) {
        if (temporary.parent_path() == documents) throw std::system_error(ENOSPC, std::generic_category());
    });
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto confirm = pressRestore(*popUp);
    ASSERT_NE(confirm, nullptr);
    testing::internal::CaptureStdout();  // "error saving"
    ASSERT_TRUE(confirm->performAction(okay));
    drain();
    // Ends the capture; the text itself is not checked.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Deep", "My Named", "Plain", "Mine", "Round"}));
    auto told = std::dynamic_pointer_cast<UIAlertController>(popUp->presentedViewController());
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->alertTitle(), "Presets Restored");
}

}  // namespace
