#pragma once

#include <memory>
#include <optional>
#include <string>

class SubhowlPreset;
class UITextView;

// What the presets screen's description box holds: the notes of one preset, as the box was given them, and what
// was typed over them. It alone puts text into the box, and it names the preset in the same step, so that typed
// text always belongs to the preset whose notes it was typed over, whatever preset a host has made current
// meanwhile on another thread. Text equal to the notes the box was given is nothing typed. Main thread.
class TypedNotes {
public:
    struct Typed {
        std::shared_ptr<SubhowlPreset> preset;  // none: typed while no preset was current
        std::string text;
    };

    void setBox(std::weak_ptr<UITextView> box) { box_ = std::move(box); }

    // The preset whose notes the box shows; none when no preset is current.
    const std::shared_ptr<SubhowlPreset>& preset() const { return preset_; }
    // Whether `preset` is the one the box shows: the same object, or a listed preset of the same uid (the list
    // reads its presets again after every save). A preset the list does not hold as it plays is only itself.
    bool shows(const std::shared_ptr<SubhowlPreset>& preset) const;
    // The box shows `notes` of `preset`. For the preset it shows, what was typed stays as typed; with nothing
    // typed the box follows the notes given. For another preset the box ends its editing and shows the notes:
    // take() what was typed first, or it is lost.
    void show(const std::shared_ptr<SubhowlPreset>& preset, const std::string& notes);
    // The box's text, when it is not the notes it was given.
    std::optional<Typed> typed() const;
    // typed(), from now on counted as the preset's notes: the caller stores it.
    std::optional<Typed> take();
    // The preset the box shows is now held by `to` (the list read again, or a preset played unlisted that the list
    // now holds): what is typed stays in the box and belongs to `to`. None: its preset is gone, and what is typed
    // is typed for no preset.
    void rebind(const std::shared_ptr<SubhowlPreset>& from, const std::shared_ptr<SubhowlPreset>& to) {
        if (preset_ == from) preset_ = to;
    }
    // What was typed is dropped (Cancel): the box shows the notes it was given.
    void drop();

private:
    std::weak_ptr<UITextView> box_;
    std::shared_ptr<SubhowlPreset> preset_;
    std::string given_;
};
