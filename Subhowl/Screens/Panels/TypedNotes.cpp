/*
 * Tells typed text from given text by comparing the box with given_, the notes last handed over.
 * show() and take() move given_ forward, and drop() puts it back into the box. A box that is gone
 * counts as nothing typed.
 */
#include "TypedNotes.h"

#include "SubhowlPreset.h"
#include "UITextView.h"

bool TypedNotes::shows(const std::shared_ptr<SubhowlPreset>& preset) const {
    if (preset == preset_) return true;
    return preset && preset_ && !preset->isUnlisted() && !preset_->isUnlisted() && preset->uid() == preset_->uid();
}

void TypedNotes::show(const std::shared_ptr<SubhowlPreset>& preset, const std::string& notes) {
    auto box = box_.lock();
    // Both answers are taken before preset_ and given_ change, since shows() and typed() compare
    // against the old values.
    const bool same = shows(preset);
    const bool typedOver = same && typed();
    preset_ = preset;
    given_ = notes;
    if (!box || typedOver) return;
    // The same text again leaves the caret and the scroll where they are.
    if (box->text() != notes) box->setText(notes);
    if (!same && box->isFirstResponder()) box->resignFirstResponder();
}

std::optional<TypedNotes::Typed> TypedNotes::typed() const {
    auto box = box_.lock();
    if (!box || box->text() == given_) return std::nullopt;
    return Typed{preset_, box->text()};
}

std::optional<TypedNotes::Typed> TypedNotes::take() {
    auto typedText = typed();
    if (typedText) given_ = typedText->text;
    return typedText;
}

void TypedNotes::drop() {
    if (auto box = box_.lock(); box && box->text() != given_) box->setText(given_);
}
