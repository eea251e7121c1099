#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LevelMeterClock.h"
#include "Notification.h"
#include "NotificationCenter.h"
#include "PresetCellDelegate.h"
#include "PresetPopOverDelegate.h"
#include "PresetsList.h"
#include "TypedNotes.h"
#include "UIDocumentPickerViewController.h"
#include "UITableView.h"
#include "UITextView.h"
#include "UIViewController.h"

class Conductor;
class FileWatcher;
class PresetUIButton;
class SubhowlPreset;
class Timer;
class UIActivityViewController;
class UIButton;
class VUMeter;

// The presets panel (storyboard "PresetsPanel"): the shared preset list in one table, loading a preset on a tap,
// the main container's arrows stepping through it, the current preset's description, and the preset list file,
// written after every change into the shared container and then into documents. Renaming, duplicating, deleting,
// moving, favourites, the save pop-over, sharing and import act on the same working list. Main thread only.
//
// Nothing is shown as saved that is not: when the list cannot be written to the shared container, the screen says
// so and why, and shows what is stored instead (the current preset as stored, or none when it never was).
//
// A row is current only while it is the preset that plays, as PlayingPreset decides it, also each time the list
// changes. A preset the list does not hold as it plays (SubhowlPreset::isUnlisted) has no row, even where a row has
// its uid: the display and the notes show it, and a change of it is saved as a preset of its own, added to the list
// under a name apart from the listed ones, never into another. Save always stores the sound playing, or says why
// it could not.
//
// Notes typed into the description belong to the preset they were typed for (TypedNotes) and are stored into it,
// as Done stores them, by every way out but Cancel: the end of editing, another preset loading (here or from the
// host), every change of the list made here, Share, and the screen going away. Only a save that adds a preset
// takes them into the preset it makes instead (Save under a new name; Save or Rename of a preset the list does not
// hold as it plays): that one preset is what the screen shows, notes and sound. Notes typed with no preset current,
// or for a preset deleted elsewhere meanwhile, have no preset to go into: the box keeps them for the next Save,
// also while presets load meanwhile (it says so once), and that Save takes them into the preset it saves, whichever
// it is; Cancel drops them. A save that would add a preset but could not be written leaves them typed.
class PresetsController : public UIViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public UIDocumentPickerDelegate,
                          public UITextViewDelegate,
                          public PresetCellDelegate,
                          public PresetPopOverDelegate {
public:
    static constexpr double meterInterval = LevelMeterClock::interval;
    static constexpr double rowHeight = 44;
    static constexpr const char* cellIdentifier = "PresetCell";
    static constexpr const char* newPresetName = "SubBass Init";
    static constexpr const char* tempFolder = "temp";
    // The description box's placeholder when no preset is current: drawn in the empty box, never its text, so it
    // is neither typed over nor saved.
    static constexpr const char* noDescriptionText =
        "No preset is current: the sound playing is in none of your presets. Save keeps it as a new preset.";

    // The views its scene connects: held weakly, as the view tree owns them.
    struct Outlets {
        std::weak_ptr<UITableView> tableView;
        std::weak_ptr<PresetUIButton> importButton, reorderButton, newPresetButton;
        std::weak_ptr<UIButton> doneEditingButton, cancelEditingButton;
        std::weak_ptr<UITextView> presetDescriptionField;
        std::weak_ptr<VUMeter> vuMeterLeft, vuMeterRight;
    };
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    PresetsController();
    ~PresetsController() override;

    const std::shared_ptr<Conductor>& conductor() const { return conductor_; }
    void setConductor(std::shared_ptr<Conductor> conductor) { conductor_ = std::move(conductor); }
    // The shared preset list unless another was set.
    std::shared_ptr<PresetsList> presetsList() const;
    void setPresetsList(std::shared_ptr<PresetsList> list) { presetsList_ = std::move(list); }
    const std::shared_ptr<Timer>& animationTimer() const { return meterClock_.timer(); }

    // MARK: The list
    virtual void displayPreset(const std::shared_ptr<SubhowlPreset>& preset);
    // Only for a loaded view in a window; a running timer is stopped first, so there is never more than one.
    virtual void startVUMeterTimer();
    void stopVUMeterTimer();
    virtual void presetChanged(const Notification& notification);
    virtual void nextPreset();
    virtual void previousPreset();
    virtual void publishPreset(const std::shared_ptr<SubhowlPreset>& preset);
    // Merges the presets of the named preset list resources of the main bundle.
    virtual void mergeResourcePresets(const std::vector<std::string>& names);
    // Writes the list, merged with what other processes stored meanwhile; true when the list holds the change:
    // written to the shared container, or kept while another program holds the list, to be written as soon as it
    // lets go. Its copy in documents is a spare: one that cannot be written prints "error saving" only.
    virtual bool savePresetsList();
    // Said when a change could not be written: the system's reason, and that the list shows what is stored.
    static constexpr const char* saveFailedTitle = "Change Could Not Be Saved";
    // Said when another program has held the list so long that nothing was written yet: the change stays, and is
    // written as soon as it lets go.
    static constexpr const char* notSavedYetTitle = "Change Not Saved Yet";
    // Said in place of that once the change is written after all.
    static constexpr const char* savedAtLastTitle = "Change Saved";
    // Said once for the window when a save was written but the user's presets offered to plug-in hosts were not.
    static constexpr const char* notOfferedToHostsTitle = "Hosts Will Not See This Change";
    // Said when Save under another preset's name wrote the sound into the preset playing.
    static constexpr const char* savedIntoPlayingTitle = "Saved Into the Preset Playing";
    // Said when a change of a preset the list does not hold as it plays added it to the list.
    static constexpr const char* addedToListTitle = "Added to Your Presets";
    // Said when such a change would add a preset the list already holds: that one is current instead.
    static constexpr const char* alreadyListedTitle = "Already in Your Presets";
    // Said when Save under a listed name, with no preset current, added the sound under a name apart.
    static constexpr const char* savedAsNewTitle = "Saved as a New Preset";
    // Said when the preset whose notes were being typed was deleted elsewhere: the box keeps them.
    static constexpr const char* notesPresetGoneTitle = "Preset Deleted Elsewhere";
    // Said when a preset loads while the box holds notes typed with no preset current: it keeps them.
    static constexpr const char* notesKeptTitle = "Notes Kept for Your Next Save";
    // Takes in the stored list as another process left it, keeping this list's unsaved changes, and shows it where
    // the table was scrolled to, the selected preset still selected. From the view's load on, this follows every
    // change of the file, and every save of this process: one of another screen of the same list is shown, one of
    // another list is followed from the file.
    void followStoredList();
    // Brings the factory presets back as the restore confirmation promises: a factory preset no listed preset
    // carries the uid of is appended; a listed one with a factory uid that is not a user preset takes back the
    // factory name, description, values and mod-wheel routing; user presets and copies stay as they are. Then
    // saves and shows the list. The sound playing does not change. False, with nothing restored, when the factory
    // list cannot be read; false too when the list could not be written.
    bool restoreFactoryPresets();
    virtual void selectCurrentPresetRow();
    virtual void appendPreset(const std::shared_ptr<SubhowlPreset>& preset);
    // The row of the conductor's current preset in the working list; none without one, and none for a preset
    // the list does not hold as it plays.
    std::optional<std::size_t> currentRow() const;
    void newPresetPressed();

    // MARK: Table
    int numberOfRows(UITableView&, int section) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, const IndexPath& indexPath) override;
    bool canMoveRow(UITableView&, const IndexPath&) override { return true; }
    void moveRow(UITableView&, const IndexPath& from, const IndexPath& to) override;
    void commit(UITableView& table, UITableViewCell::EditingStyle style, const IndexPath& indexPath) override;
    CGFloat heightForRow(UITableView&, const IndexPath&) override { return rowHeight; }
    void willDisplay(UITableView&, UITableViewCell& cell, const IndexPath&) override;
    void didSelectRow(UITableView& table, const IndexPath& indexPath) override;
    bool canFocusRow(UITableView&, const IndexPath&) override { return true; }

    // MARK: Editing
    void duplicatePreset() override;
    void sharePreset() override;
    void toggleFavorite() override;
    void performRenameSegue(const std::any& sender) override;
    void reorderPressed();
    void textViewDidBeginEditing(UITextView&) override;
    void textViewDidEndEditing(UITextView&) override;
    void doneEditingPressed();
    void cancelEditingPressed();
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

    // MARK: Saving, sharing, import
    void savePreset(const std::string& name, bool isEditing) override;
    // Typed notes the save pop-over held for its result are still typed: the box takes the keyboard back.
    void presetPopOverCancelled() override;
    void prepare(UIStoryboardSegue& segue, const std::any& sender) override;
    void importPressed();
    void documentPickerDidPick(UIDocumentPickerViewController&, const std::vector<std::string>& paths) override;
    // The largest preset file an import reads: the read itself stops one byte past it, so that a file that grew
    // after it was looked at is refused as well.
    static constexpr std::size_t maximumImportBytes = 1 << 20;
    // Tests: called with the picked file's path once it was looked at, just before it is read (none: no hook).
    static void setBeforeImportReadForTesting(std::function<void(const std::string& path)> hook);
    // The alert that tells an import was refused, naming the file and why.
    static constexpr const char* importRefusedTitle = "Could Not Import";
    // The share file's path below the caches folder: "temp/<name>.subhowl.json", the name made one file name.
    static std::string shareFilePath(const std::string& presetName);

    // MARK: Lifecycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // The list, the notes and the meters start below what the container covers of the panel's top (its silence
    // banner).
    void viewSafeAreaInsetsDidChange() override;

protected:
    // The synth's tracked amplitude; 0 without a conductor.
    virtual double currentAmplitude() const;

private:
    std::shared_ptr<PresetsController> self();
    // Stores what was typed into the description first.
    void loadPreset(const std::shared_ptr<SubhowlPreset>& preset);
    // Notes typed into the description and not stored yet are stored into the preset they were typed for, as Done
    // stores them. Every way out of the typed text but Cancel goes through here first.
    void storeTypedNotes();
    void storeNotes(const TypedNotes::Typed& typed);
    // The description shows the notes of `preset` (none: no preset is current), those of a listed preset as the
    // list now holds them; what was typed for another preset is stored first.
    void showNotes(const std::shared_ptr<SubhowlPreset>& preset);
    // The notes the description shows for `preset` while nothing is typed: a listed preset's as the list holds
    // them, another's its own.
    std::string notesOf(const SubhowlPreset& preset) const;
    // Notes typed for a preset the list no longer holds (deleted in another window) stay in the box as typed for
    // no preset, and the user is told.
    void keepNotesOfPresetGone();
    // Notes typed with no preset current, which the box keeps for the next Save whatever preset is current.
    std::optional<TypedNotes::Typed> notesKeptForNextSave() const;
    // True when the box keeps such notes as `current` becomes the preset playing; the user is told once.
    bool keepNotesOverLoad(const SubhowlPreset& current);
    // Notes typed over `preset` or kept for the next Save: those a save of it takes.
    std::optional<TypedNotes::Typed> notesTypedFor(const std::shared_ptr<SubhowlPreset>& preset) const;
    // The description follows the list: another window may have stored new notes for the preset it shows.
    void followStoredNotes();
    // The preset of the stored list with that uid, or none.
    std::shared_ptr<SubhowlPreset> storedPreset(const std::string& uid) const;
    // Whether a preset of the working list has that uid.
    bool lists(const std::string& uid) const;
    // The uid of the current preset's row; none when no row is current.
    std::optional<std::string> currentRowUid() const;
    // publishPreset(), telling whether the list was written.
    bool publish(const std::shared_ptr<SubhowlPreset>& preset);
    // Tells every screen that this preset (or none) is the one playing.
    void announce(const std::shared_ptr<SubhowlPreset>& preset);
    // Makes `made` current in place of the preset playing, the sound unchanged, and publishes it. When the list
    // cannot be written, the preset that played before is current again: nothing unsaved is named. False then.
    bool publishAsCurrent(const std::shared_ptr<SubhowlPreset>& made);
    // A preset the list does not hold as it plays (`unlisted`), changed by `change`, saved as a preset of its own:
    // added at the end of the list (its uid kept unless listed, its name made apart from the listed ones) and made
    // current when `unlisted` still plays, the listed presets unchanged. When the list holds that preset already (a
    // pick of the same host preset changed alike before), nothing is added: that one is current instead. The user
    // is told what happened, with `untouched` named as a listed preset left as it was (empty: none). Notes typed
    // over `unlisted` go into the same preset. False when the list could not be written: what was typed stays typed.
    bool saveUnlistedAsOwn(const std::shared_ptr<SubhowlPreset>& unlisted,
                           const std::function<void(SubhowlPreset&)>& change, const std::string& untouched);
    // The sound playing saved as a new preset of that name, with the notes the box shows, made current; false
    // when it could not be written, what was typed then still typed.
    bool saveSoundAsNew(const std::string& name);
    // No preset plays as such: no row is selected, and the notes show their placeholder.
    void showNoPreset();
    void importFile(const std::string& path);
    void refuseImport(const std::string& path, const std::string& reason);
    void followStoredListChanges();
    void storedListChanged(const Notification& notice);
    // What a save of the list, this screen's or the list's own later one, leaves to say.
    void tellSaveOutcome(const PresetsList::SaveOutcome& outcome);
    // Where the table is scrolled to and which preset its selected row shows.
    struct TablePlace {
        CGPoint offset;
        std::optional<std::string> selectedUid;
    };
    TablePlace tablePlace() const;
    // Reloads the table at that scroll position, selecting that preset wherever it is now, without scrolling to it.
    void reloadAt(const TablePlace& place);
    // The list changed: which preset plays is decided again (PlayingPreset::follow) and what changed is shown. A
    // current preset deleted here or elsewhere is current no more: the sound stays, and the screens stop naming it.
    void followPlayingPreset();
    // After a change that could not be written, the list now being what is stored: the current preset becomes the
    // stored one of its uid (its name and description as saved, the sound unchanged), and the user is told why.
    // `keptIn`: where the change is kept for later, when it is; `replacing`: the title of an alert still open
    // that this one tells the end of.
    void showStoredAfterFailedSave(const std::string& failure,
                                   const std::optional<std::filesystem::path>& keptIn = std::nullopt,
                                   const std::optional<std::string>& replacing = std::nullopt);
    // The stored preset of that uid becomes current, announced as loaded, its sound not loaded; false when none is
    // stored.
    bool makeStoredPresetCurrent(const std::string& uid);
    CGPoint tableOffset() const;
    // Lays the list, the notes and the meters out from their scene frames, clear of the safe-area insets.
    void layOutClearOfInsets();
    std::optional<TablePlace> placeBeforeFollow_;

    Outlets outlets_;
    // The list, the notes and the meters, with their frames as the scene laid them out.
    std::vector<std::pair<std::weak_ptr<UIView>, CGRect>> sceneFrames_;
    std::shared_ptr<Conductor> conductor_;
    mutable std::shared_ptr<PresetsList> presetsList_;
    LevelMeterClock meterClock_;
    std::unique_ptr<FileWatcher> storedListWatcher_;
    NotificationCenter::ObserverToken storedListObserver_;
    NotificationCenter::ObserverToken unsavedChangeObserver_;
    bool savingList_ = false;
    TypedNotes notes_;
    bool toldNotesKept_ = false;
    bool toldNotOfferedToHosts_ = false;
    bool toldNotSavedYet_ = false;  // the change waiting was said not saved yet, and nothing said since
};
