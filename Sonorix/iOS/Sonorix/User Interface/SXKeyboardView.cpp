/*
 * Draws a piano keyboard and converts touches into note-on and note-off calls to a delegate. Both
 * sides use the geometry from computeOctaveSize: an octave splits into 7 white keys, and its upper
 * part into 28 columns that also hold the black keys. onKeys_ is the shared state: touch handlers
 * change it through pressAdded and pressRemoved, which notify the delegate, and drawing colours
 * keys from it. The touch handlers call verifyTouches to release keys that no finger holds.
 * Programmatic notes light keys without telling the delegate.
 */
#include "SXKeyboardView.h"

#include <algorithm>
#include <cmath>

#include "UITouch.h"
#include "UIEvent.h"
#include "UIGraphics.h"

namespace SonorixUI {

const std::array<std::string, 7> SXKeyboardView::naturalNotes = {"C", "D", "E", "F", "G", "A", "B"};
const std::array<std::string, 12> SXKeyboardView::notesWithSharps = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                     "F#", "G",  "G#", "A",  "A#", "B"};
// Four columns per white key; a black key takes the last column of one and the first of the next,
// so C# is columns 3 and 4. E and F meet without one, so columns 9 to 11 are all E.
const std::array<int, 28> SXKeyboardView::topKeyNotes = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5,
                                                         5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11};
const std::array<int, 7> SXKeyboardView::whiteKeyNotes = {0, 2, 4, 5, 7, 9, 11};

namespace {

// A column of `count` equal columns from a quotient: left of the first is the first, and a quotient that
// rounding lifts to `count` at an octave's right edge is the last.
size_t column(double quotient, size_t count) {
    const double t = std::trunc(quotient);
    if (!(t > 0)) return 0;
    return t >= double(count) ? count - 1 : size_t(t);
}

// A touch that has ended or was cancelled holds no key, even while the event still lists it.
bool holdsKey(const UITouch& touch) {
    return touch.phase() != UITouchPhase::ended && touch.phase() != UITouchPhase::cancelled;
}

SXKeyboardView::Touches allTouches(const UIEvent* event) {
    if (!event) return std::nullopt;
    return event->allTouches();
}

}  // namespace

SXKeyboardView::SXKeyboardView(const CGRect& frame) : UIView(frame) { setMultipleTouchEnabled(true); }

SXKeyboardView::SXKeyboardView(const NSCoder& coder) : SXKeyboardView(coder.frame()) {}

SXKeyboardView::SXKeyboardView(int width, int height, int firstOctave, int octaveCount, bool polyphonic)
    : UIView(CGRect(0, 0, width, height)), octaveCount_(octaveCount), firstOctave_(firstOctave),
      polyphonicMode_(polyphonic) {
    computeOctaveSize();
    setMultipleTouchEnabled(true);
}

void SXKeyboardView::prepareForInterfaceBuilder() {
    computeOctaveSize();
    setContentMode(UIViewContentMode::redraw);
    setClipsToBounds(true);
}

int SXKeyboardView::octaves() const { return std::max(octaveCount_, 1); }

void SXKeyboardView::computeOctaveSize() {
    // Leaves room for about one more white key after the last octave. With width 1000 and 2
    // octaves, 1000/2 − 1000/28 is 500 − 35 = 465 in whole numbers, leaving 70 against a key width
    // of about 66.
    const auto w = int64_t(bounds().width()), h = int64_t(bounds().height());
    const int64_t n = octaves();
    oneOctaveSize_ = CGSize{CGFloat(w / n - w / (n * n * 7)), CGFloat(h)};
}

// Drawing may ask for notes outside 0 to 255; the test comes before the cast to Note.
bool SXKeyboardView::isOn(int note) const { return note >= 0 && note <= 255 && onKeys_.contains(Note(note)); }

void SXKeyboardView::setPolyphonicMode(bool polyphonic) {
    polyphonicMode_ = polyphonic;
    // Walks a copy, since a delegate's noteOff may change onKeys_.
    if (auto d = delegate())
        for (Note note : std::set<Note>(onKeys_)) d->noteOff(note);
    onKeys_.clear();
    setNeedsDisplay();
}

// MARK: Notes

void SXKeyboardView::programmaticNoteOn(Note note) {
    // Membership here shields the key from verifyTouches, which would otherwise release it for
    // having no finger on it.
    programmaticOnKeys_.insert(note);
    onKeys_.insert(note);
    setNeedsDisplay();
}

void SXKeyboardView::programmaticNoteOff(Note note) {
    programmaticOnKeys_.erase(note);
    onKeys_.erase(note);
    setNeedsDisplay();
}

// With ow 700, no offset and x = 780, octave is 1 and within is 80. In the lower part 80/100 gives
// column 0, semitone 0; in the upper part 80/25 gives column 3, semitone 1.
std::optional<SXKeyboardView::Note> SXKeyboardView::noteFromTouchLocation(CGPoint p) const {
    if (!bounds().contains(p)) return std::nullopt;
    const double ow = oneOctaveSize_.width, oh = oneOctaveSize_.height;
    if (!(ow > 0)) return std::nullopt;
    const double x = p.x - xOffset_;
    const double octave = std::trunc(x / ow);
    if (!(std::abs(octave) <= 1000)) return std::nullopt;  // an inset far outside the view
    const double within = x - ow * octave;
    const int semitone = p.y > oh * topKeyHeightRatio_ ? whiteKeyNotes[column(within / (ow / 7), 7)]
                                                       : topKeyNotes[column(within / (ow / 28), 28)];
    const int64_t note = (int64_t(firstOctave_) + int64_t(octave)) * 12 + semitone + baseMIDINote;
    if (note < 0 || note > 255) return std::nullopt;
    return Note(note);
}

std::vector<SXKeyboardView::Note> SXKeyboardView::notesFromTouches(const UITouchSet& touches) const {
    std::vector<Note> notes;
    for (const auto& touch : touches)
        if (auto note = noteFromTouchLocation(touch->location(this))) notes.push_back(*note);
    return notes;
}

void SXKeyboardView::pressAdded(Note note) {
    // Other keys are released first, so the delegate gets their noteOff before this noteOn. The
    // loop needs a copy because pressRemoved erases from onKeys_.
    if (!polyphonicMode_) {
        const auto sounding = onKeys_;
        for (Note other : sounding)
            if (other != note) pressRemoved(other);
    }
    // insert reports whether the key was new, so a second finger on a sounding key sends no second
    // noteOn.
    if (onKeys_.insert(note).second)
        if (auto d = delegate()) d->noteOn(note);
}

void SXKeyboardView::pressRemoved(Note note, const Touches& touches) {
    if (onKeys_.erase(note) == 0) return;
    if (auto d = delegate()) d->noteOff(note);
    // For example, holding 60 and then pressing 64 turns 60 off; lifting 64 finds 60 still held
    // and sounds it again.
    if (polyphonicMode_ || !touches) return;
    // Monophonic: the highest key still held sounds again.
    UITouchSet holding;
    for (const auto& touch : *touches)
        if (holdsKey(*touch)) holding.insert(touch);
    std::vector<Note> held = notesFromTouches(holding);
    std::erase(held, note);
    if (!held.empty()) pressAdded(*std::max_element(held.begin(), held.end()));
}

void SXKeyboardView::verifyTouches(const Touches& touches) {
    UITouchSet holding;
    if (touches)
        for (const auto& touch : *touches)
            if (holdsKey(*touch)) holding.insert(touch);
    const std::vector<Note> held = notesFromTouches(holding);
    // Collected first, as pressRemoved erases from the set being walked. With no event nothing
    // counts as held, so all but programmatic keys are released.
    std::vector<Note> released;
    for (Note note : onKeys_)
        if (std::find(held.begin(), held.end(), note) == held.end()) released.push_back(note);
    for (Note note : released)
        if (!programmaticOnKeys_.contains(note)) pressRemoved(note);
}

// MARK: Touches

void SXKeyboardView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    for (Note note : notesFromTouches(touches)) pressAdded(note);
    verifyTouches(allTouches(event));
    setNeedsDisplay();
}

void SXKeyboardView::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    for (const auto& touch : touches) {
        const auto now = noteFromTouchLocation(touch->location(this));
        if (!now) continue;
        const auto before = noteFromTouchLocation(touch->previousLocation(this));
        // Movement within a key does not retrigger it. The key left behind is released by
        // pressAdded in monophonic mode, by verifyTouches otherwise.
        if (!before || *before != *now) {
            pressAdded(*now);
            setNeedsDisplay();
        }
    }
    verifyTouches(allTouches(event));
}

void SXKeyboardView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    const Touches all = allTouches(event);
    for (const auto& touch : touches) {
        const auto note = noteFromTouchLocation(touch->location(this));
        if (!note || !all) continue;
        // The event can still list the ended touch, so it is excluded by identity. Two fingers
        // lifting from one key together see each other here and skip the release; verifyTouches
        // then makes it, since neither holds the key.
        const bool heldElsewhere = std::any_of(all->begin(), all->end(), [&](const auto& other) {
            return other != touch && noteFromTouchLocation(other->location(this)) == note;
        });
        if (!heldElsewhere) pressRemoved(*note, all);
    }
    verifyTouches(all);
    setNeedsDisplay();
}

void SXKeyboardView::touchesCancelled(const UITouchSet&, UIEvent* event) {
    verifyTouches(allTouches(event));
    setNeedsDisplay();
}

// MARK: Drawing

void SXKeyboardView::draw(const CGRect&) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    computeOctaveSize();
    const int n = octaves();
    for (int i = 0; i < n; ++i) drawOctaveCanvas(i);
    const CGFloat ow = oneOctaveSize_.width, oh = oneOctaveSize_.height, kw = ow / 7;
    // The remaining width plus one key, less 1: with width 1000, 2 octaves and kw 66.43 it is 1000
    // − 13 × 66.43 − 1 ≈ 135, so the fill starting at 930 covers the right edge.
    const CGFloat closingWidth = CGFloat(int64_t(bounds().width())) - (7 * n - 1) * kw - 1;
    context->setFillColor(UIColor::black().cgColor());
    context->fill(CGRect(ow * n, 0, closingWidth, oh));
    context->setFillColor(whiteKeyColor(0, n).cgColor());
    context->fill(CGRect(ow * n + xOffset_, 1, closingWidth, oh - 2));
}

void SXKeyboardView::drawOctaveCanvas(int i) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    computeOctaveSize();
    const CGFloat ow = oneOctaveSize_.width, oh = oneOctaveSize_.height, kw = ow / 7, column = ow / 28;
    context->setFillColor(UIColor::black().cgColor());
    context->fill(CGRect(ow * i, 0, ow, oh));
    // Keys are drawn 1 narrower than their spacing, so the black fill shows through as a dividing
    // line.
    for (int j = 0; j < 7; ++j) {
        context->setFillColor(whiteKeyColor(j, i).cgColor());
        context->fill(CGRect(ow * i + xOffset_ + kw * j, 1, kw - 1, oh - 2));
    }
    // Painted after the white keys so that black keys cover them; columns of natural notes are
    // transparent and leave the white key visible.
    for (int c = 0; c < 28; ++c) {
        context->setFillColor(topKeyColor(c, i).cgColor());
        context->fill(CGRect(ow * i + xOffset_ + column * c, 1, column, oh * topKeyHeightRatio_));
    }
}

UIColor SXKeyboardView::whiteKeyColor(int key, int octaveNumber) const {
    if (key < 0 || key >= int(whiteKeyNotes.size())) return whiteKeyOff_;
    return isOn((firstOctave_ + octaveNumber) * 12 + whiteKeyNotes[size_t(key)] + baseMIDINote) ? keyOnColor_
                                                                                                 : whiteKeyOff_;
}

UIColor SXKeyboardView::topKeyColor(int column, int octaveNumber) const {
    if (column < 0 || column >= int(topKeyNotes.size())) return UIColor::white(1, 0);
    const int semitone = topKeyNotes[size_t(column)];
    if (notesWithSharps[size_t(semitone)].find('#') == std::string::npos) return UIColor::white(1, 0);
    return isOn((firstOctave_ + octaveNumber) * 12 + semitone + baseMIDINote) ? keyOnColor_ : blackKeyOff_;
}

}  // namespace SonorixUI
