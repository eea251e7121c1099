// Editing the presets table: delete, move, duplicate, rename, favourite, the description, the new-preset button,
// reorder mode, and the looks of both row cells.
#include <gtest/gtest.h>

#include "../Screens/Panels/PresetsScreenFixture.h"
#include "CategoryCell.h"
#include "PresetSavePopOver.h"
#include "PresetUIButton.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITableViewCellReorderControl.h"

namespace {

using P = BaseParameter;

// Edits a presets list through the screen, its table's data source and delegate, and the row
// cells, then compares the list in memory with the stored one. A test first fills the list with
// show() and, where a current preset matters, picks it with load(). Work that the screen queues is
// run by drain(), so checks on pop-overs, labels and selection come after it. The last two tests
// build a cell on its own and check its looks without a table.
class PresetsControllerEditingTests : public PresetsScreenFixture {
protected:
    // Hands the delete to the data source directly, in section 0, with no swipe or button
    // involved. The layout comes first so that the table has its rows in place.
    void remove(int row) {
        table().layoutIfNeeded();
        table().dataSource()->commit(table(), UITableViewCell::EditingStyle::remove, IndexPath(row, 0));
    }
    // The locked pointer is gone when this returns, so the reference holds only while the view
    // tree owns the button. A screen rebuilt by SetUp() needs a fresh call.
    UIButton& button(std::weak_ptr<UIButton> outlet) { return *outlet.lock(); }
    PresetUIButton& reorderButton() { return *screen->outlets().reorderButton.lock(); }
};

TEST_F(PresetsControllerEditingTests, TheLastPresetCannotBeDeleted) {
    show({"Only"});
    remove(0);
    EXPECT_EQ(names(), std::vector<std::string>{"Only"});
}

// The current preset deleted: the list renumbers, the sound stays, but nothing names the preset any more, neither
// the display nor the description, and the table stays where the user had it.
TEST_F(PresetsControllerEditingTests, DeletingTheCurrentPresetRenumbersNamesItNoMoreAndKeepsTheTablesPlace) {
    std::vector<std::string> many;
    // Thirty rows are more than the table shows at once, so that loading P20 scrolls it; the check
    // that the offset is above 0 guards this.
    for (int i = 0; i < 30; ++i) many.push_back("P" + std::to_string(i));
    show(many);
    load("P20");
    // The text is set and the preset loaded once more, so that the later check for an empty
    // description has something to be cleared.
    named("P20")->setInfoText("going");
    load("P20");
    table().layoutIfNeeded();
    ASSERT_EQ(container->displayLabel()->text(), "P20");
    const CGFloat offset = table().contentOffset().y;
    ASSERT_GT(offset, 0);
    const float cutoff = conductor->parameter(BaseParameter::cutoff)->param()->value();
    remove(20);
    drain();
    EXPECT_EQ(names().size(), 29u);
    EXPECT_EQ(named("P20"), nullptr);
    // Positions must run from 0 to 28 without a gap: P21, at 21 before, is now at 20.
    for (std::size_t i = 0; i < 29; ++i) EXPECT_EQ(presets->sortedPresets()[i]->position(), std::int64_t(i));
    EXPECT_EQ(storedNames().size(), 29u);
    EXPECT_EQ(conductor->currentPreset(), nullptr);
    EXPECT_EQ(conductor->parameter(BaseParameter::cutoff)->param()->value(), cutoff);
    EXPECT_EQ(container->displayLabel()->text(), ParentController::noPresetTitle);
    EXPECT_EQ(description().text(), "");
    EXPECT_EQ(description().placeholder(), PresetsController::noDescriptionText);
    EXPECT_EQ(table().contentOffset().y, offset);
    EXPECT_FALSE(table().indexPathForSelectedRow());
    picture("presets_deleted_current");
}

TEST_F(PresetsControllerEditingTests, MovingRowZeroBelowRowTwoGivesBCAD) {
    show({"A", "B", "C", "D"});
    // The target row counts after the moved row is taken out: without A the list is B, C, D, and A
    // put in at index 2 gives B, C, A, D. Counted before the removal it would give B, A, C, D.
    table().dataSource()->moveRow(table(), IndexPath(0, 0), IndexPath(2, 0));
    const std::vector<std::string> expected{"B", "C", "A", "D"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(storedNames(), expected);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(storedList()[i]["position"], i);
}

TEST_F(PresetsControllerEditingTests, DuplicatingTwiceCopiesTheCopyWithTheCurrentSoundAtTheEnd) {
    show({"Bass", "Other"});
    load("Bass");
    set(P::cutoff, 0.25f);  // moved since loading
    // Each call copies the current preset and makes the copy current, so the second one starts
    // from "Bass [copy]" and adds the suffix again.
    screen->duplicatePreset();
    screen->duplicatePreset();
    EXPECT_EQ(names(), (std::vector<std::string>{"Bass", "Other", "Bass [copy]", "Bass [copy] [copy]"}));
    EXPECT_EQ(currentName(), "Bass [copy] [copy]");
    auto copy = named("Bass [copy]");
    EXPECT_FALSE(copy->isUser());
    EXPECT_NE(copy->uid(), named("Bass")->uid());
    // The copy takes the sound as it is now, with the cutoff at 0.25, while the original keeps the
    // values it was loaded with.
    EXPECT_TRUE(copy->matchesValues(conductor.get()));
    EXPECT_FALSE(named("Bass")->matchesValues(conductor.get()));
}

TEST_F(PresetsControllerEditingTests, RenamingStoresTheTrimmedNameAndPublishesIt) {
    show({"Old", "Other"});
    load("Old");
    table().layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<PresetCell>(table().cellForRow(IndexPath(0, 0)));
    ASSERT_NE(cell, nullptr);
    cell->editPressed();
    drain();
    auto popOver = std::dynamic_pointer_cast<PresetSavePopOver>(screen->presentedViewController());
    ASSERT_NE(popOver, nullptr);
    EXPECT_TRUE(popOver->isEditingPreset());
    EXPECT_EQ(popOver->outlets().nameTextField.lock()->text(), "Old");
    picture("save_popover_rename");
    // Ctrl+A selects the old name, to be typed over.
    auto field = popOver->outlets().nameTextField.lock();
    ASSERT_TRUE(field->becomeFirstResponder());
    window->selectAll();
    EXPECT_EQ(field->selectedRange(), (std::pair<std::size_t, std::size_t>{0, 3}));
    picture("save_popover_name_selected");
    // The three trailing spaces must be gone from both the list and the stored names.
    popOver->outlets().nameTextField.lock()->setText("New name   ");
    popOver->savePressed();
    drain();
    EXPECT_EQ(names(), (std::vector<std::string>{"New name", "Other"}));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"New name", "Other"}));
    EXPECT_TRUE(named("New name")->isUser());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(PresetsControllerEditingTests, AFavouriteReachesTheStoredListAndSavesEvenWithoutACurrentPreset) {
    show({"A", "B"});
    load("B");
    screen->toggleFavorite();
    EXPECT_TRUE(named("B")->isFavorite());
    EXPECT_TRUE(storedList()[1]["isFavorite"]);
    conductor->setCurrentPreset(nullptr);
    // With the stored list deleted, the file can exist afterwards only if the second toggle wrote
    // it, although no preset is current.
    std::filesystem::remove(FilePersistence::url(PresetsList::fileName, AppGroup::sharedContainer()).fileSystemPath());
    screen->toggleFavorite();
    EXPECT_TRUE(FilePersistence::exists(PresetsList::fileName, AppGroup::sharedContainer()));
}

TEST_F(PresetsControllerEditingTests, ALongDescriptionScrollsToItsLastLine) {
    show({"A", "B"});
    std::string info;
    for (int i = 1; i <= 24; ++i) info += "Line " + std::to_string(i) + " of a long description. ";
    info += "The last line.";
    named("A")->setInfoText(info);
    load("A");
    drain();
    ASSERT_EQ(description().text(), info);
    // Converting to nullptr gives window coordinates, which both the wheel event and the
    // comparison of the rendered window need.
    const CGRect box = description().convert(description().bounds(), nullptr);
    const auto before = RenderProbe::render(*window, 1);
    // The distance is far beyond the content, so the scroll has to stop at its end: content height
    // less box height, where the last line sits at the bottom.
    EXPECT_TRUE(window->scrollWheelAt({box.midX(), box.midY()}, 0, 100000));
    EXPECT_GT(description().contentOffset().y, 0);
    EXPECT_EQ(description().contentOffset().y, description().contentSize().height - box.height());
    const auto after = RenderProbe::render(*window, 1);
    // Counts only pixels inside the box, so a change elsewhere in the window cannot satisfy the
    // check; an offset that moved without redrawing the text would fail it.
    EXPECT_GT(RenderProbe::changedPixels(*before->cgImage(), *after->cgImage(), int(box.minX()), int(box.minY()),
                                         int(box.width()), int(box.height())),
              100)
        << "the box shows other lines";
    picture("presets_description_scrolled");
}

TEST_F(PresetsControllerEditingTests, DescriptionDoneStoresItAndCancelRestoresIt) {
    show({"A", "B"});
    load("A");
    description().becomeFirstResponder();
    description().insertText(" Round and warm.");
    drain();
    EXPECT_FALSE(button(screen->outlets().doneEditingButton).isHidden());
    picture("presets_description_editing");
    // Read back from the box, since the result also includes the text that was there before the
    // insertion.
    const auto typed = description().text();
    screen->doneEditingPressed();
    drain();
    EXPECT_EQ(named("A")->infoText(), typed);
    EXPECT_EQ(storedList()[0]["infoText"], typed);
    EXPECT_TRUE(named("A")->isUser());
    EXPECT_TRUE(button(screen->outlets().doneEditingButton).isHidden());

    // Set without Done, so it is in the box only. Cancel goes back to the current preset's stored
    // text, and with no current preset to an empty box with its placeholder.
    description().setText("scribble");
    screen->cancelEditingPressed();
    EXPECT_EQ(description().text(), typed);
    conductor->setCurrentPreset(nullptr);
    screen->cancelEditingPressed();
    EXPECT_EQ(description().text(), "");
    EXPECT_EQ(description().placeholder(), PresetsController::noDescriptionText);
}

// What was typed into the description is stored before another preset loads, as Done stores it: by a tap on
// another row or the arrows, also once a click outside the box ended editing. Cancel still drops it.
TEST_F(PresetsControllerEditingTests, TypedDescriptionIsStoredBeforeAnotherPresetLoads) {
    show({"A", "B", "C"});
    load("A");
    // Types through the window, so the text reaches the box only as first responder. Returns the
    // box's whole text, not just the part typed.
    const auto type = [&](const std::string& text) {
        description().becomeFirstResponder();
        window->insertText(text);
        return description().text();
    };
    const auto typedIntoA = type("Round and warm.");
    // The typed text must go to A, the preset being left, and not to B, whose own text the box
    // shows afterwards.
    table().delegate()->didSelectRow(table(), IndexPath(1, 0));
    drain();
    EXPECT_EQ(currentName(), "B");
    EXPECT_EQ(named("A")->infoText(), typedIntoA);
    EXPECT_EQ(storedList()[0]["infoText"], typedIntoA);
    EXPECT_EQ(description().text(), named("B")->infoText());

    const auto typedIntoB = type(" Deep.");
    // Ends editing with neither Done nor Cancel. The text is still pending then, and nextPreset()
    // has to store it in B before C loads.
    screen->touchesBegan({}, nullptr);  // a click beside the box
    ASSERT_FALSE(description().isFirstResponder());
    screen->nextPreset();
    drain();
    EXPECT_EQ(currentName(), "C");
    EXPECT_EQ(named("B")->infoText(), typedIntoB);
    EXPECT_EQ(storedList()[1]["infoText"], typedIntoB);

    const auto before = named("C")->infoText();
    type(" Scribble.");
    // Cancel comes before the change of preset, so nothing is left pending and C keeps the text it
    // had.
    screen->cancelEditingPressed();
    screen->previousPreset();
    drain();
    EXPECT_EQ(named("C")->infoText(), before);
    EXPECT_EQ(description().text(), named("B")->infoText());
}

TEST_F(PresetsControllerEditingTests, TheNewPresetButtonAndDescriptionEditingOnEachIdiom) {
    for (const auto idiom : {UIUserInterfaceIdiom::pad, UIUserInterfaceIdiom::phone}) {
        UIDevice::current().setUserInterfaceIdiom(idiom);
        show({"A"});
        screen->outlets().newPresetButton.lock()->callback()(1);
        EXPECT_EQ(names(), (std::vector<std::string>{"A", PresetsController::newPresetName}));
        EXPECT_EQ(currentName(), PresetsController::newPresetName);
        EXPECT_TRUE(named(PresetsController::newPresetName)->isUser());
        EXPECT_EQ(storedNames().size(), 2u);

        auto& newPreset = *screen->outlets().newPresetButton.lock();
        // The delegate methods are called directly, so the buttons are checked without moving the
        // focus. Only the phone hides the new-preset button while the description is edited.
        screen->textViewDidBeginEditing(description());
        EXPECT_EQ(newPreset.isHidden(), idiom == UIUserInterfaceIdiom::phone);
        EXPECT_FALSE(button(screen->outlets().cancelEditingButton).isHidden());
        screen->textViewDidEndEditing(description());
        EXPECT_FALSE(newPreset.isHidden());
        EXPECT_TRUE(button(screen->outlets().cancelEditingButton).isHidden());
        // Gives the next idiom a fresh screen and list. The SetUp() after the last round is
        // matched by the TearDown() that GoogleTest runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(PresetsControllerEditingTests, ReorderModeRetitlesItsButtonAndGivesEachRowTheHandleImage) {
    show({"A", "B", "C"});
    load("B");
    reorderButton().callback()(1);
    table().layoutIfNeeded();
    EXPECT_TRUE(table().isEditing());
    EXPECT_EQ(reorderButton().title(UIControlState::normal), "I'M DONE!");
    EXPECT_EQ(reorderButton().titleColor(UIControlState::normal), UIColor::black());
    EXPECT_EQ(reorderButton().backgroundColor(), UIColor(0.902, 0.533, 0.0078, 1));
    // The cells' images are compared with this one, which counts on named() giving an equal result
    // for the same name each time.
    const auto handle = UIImage::named(PresetCell::handleImageName);
    ASSERT_NE(handle, nullptr);
    for (const auto& cell : table().visibleCells()) {
        ASSERT_NE(cell->reorderControl(), nullptr);
        const auto& image = cell->reorderControl()->imageView();
        EXPECT_EQ(image->image(), handle);
        EXPECT_EQ(image->contentMode(), UIViewContentMode::center);
        EXPECT_EQ(image->frame().size, (CGSize{44, 44}));
    }
    picture("presets_reorder");

    // The same button leaves the mode. Its title and colours go back, and the row of B, still the
    // current preset, is selected again.
    reorderButton().callback()(1);
    drain();
    EXPECT_FALSE(table().isEditing());
    EXPECT_EQ(reorderButton().title(UIControlState::normal), "Reorder");
    EXPECT_EQ(reorderButton().titleColor(UIControlState::normal), UIColor::white(0.733, 1));
    EXPECT_EQ(reorderButton().backgroundColor(), UIColor::white(0.176, 1));
    EXPECT_EQ(table().indexPathForSelectedRow(), IndexPath(1, 0));
}

TEST_F(PresetsControllerEditingTests, APresetRowShowsItsButtonsOnlyWhenSelected) {
    auto cell = PresetCell::make();
    // No table is involved here, so the test wakes the cell itself before configuring it.
    cell->awakeFromNib();
    auto preset = SubhowlPreset::make("Low");
    preset->setPosition(4);
    preset->setIsFavorite(true);
    cell->configure(preset);
    const auto& o = cell->outlets();
    EXPECT_EQ(o.presetNameLabel.lock()->text(), "4: Low");
    EXPECT_EQ(o.favoriteButton.lock()->image(UIControlState::normal), UIImage::named(PresetCell::favoriteFilledImageName));
    // Selected first, then not, so the second round shows that the cell takes back what selection
    // changed.
    for (const bool selected : {true, false}) {
        cell->setSelected(selected, false);
        EXPECT_EQ(o.presetNameLabel.lock()->textColor(), selected ? UIColor::white(1, 1) : UIColor::white(0.867, 1));
        EXPECT_EQ(cell->backgroundColor(), selected ? UIColor(0.243, 0.243, 0.263, 1) : UIColor::clear());
        for (const auto& b : {o.duplicateButton, o.renameButton, o.shareButton}) EXPECT_EQ(b.lock()->isHidden(), !selected);
        // Hidden in both states, even though this preset is a favourite and the button carries the
        // filled image.
        EXPECT_TRUE(o.favoriteButton.lock()->isHidden());
    }
    EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), UIColor::clear());
}

TEST_F(PresetsControllerEditingTests, ASelectedBankRowOffersItsButtonsByTheMarkAndTheLeadingNumber) {
    // The mark decides on sharing, the mark and number together on editing: "1 Factory ‣" can be
    // shared but not edited, "7 Mine ‣" allows both, and "Plain", without the mark, neither.
    struct Case {
        std::string name;
        bool shareHidden, editHidden;
    };
    // Not selected first: both hidden; then the rules of the selected row ("‣" in the name, the first three banks).
    for (const Case& c : {Case{"1 Factory ‣", false, true}, Case{"0 Basics ‣", false, true}, Case{"7 Mine ‣", false, false},
                          Case{"Plain", true, true}}) {
        // A new cell for each case, so that no button state carries over from the bank before.
        auto cell = CategoryCell::make();
        cell->awakeFromNib();
        cell->setCurrentCategory(c.name);
        cell->setSelected(false, false);
        cell->setSelected(true, false);
        EXPECT_EQ(cell->outlets().shareButton.lock()->isHidden(), c.shareHidden) << c.name;
        EXPECT_EQ(cell->outlets().editButton.lock()->isHidden(), c.editHidden) << c.name;
        EXPECT_EQ(cell->outlets().categoryLabel.lock()->textColor(), UIColor::white(1, 1));
        cell->setSelected(false, false);
        EXPECT_EQ(cell->outlets().categoryLabel.lock()->textColor(), UIColor::white(0.733, 1));
    }
}

}  // namespace
