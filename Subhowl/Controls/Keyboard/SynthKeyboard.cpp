/*
 * Draws a piano keyboard and turns touches on it into note-on and note-off calls to a delegate.
 * The touch handlers map each finger to a note, and pressAdded and pressRemoved then update
 * onKeys_, the set of sounding notes that drawing also reads to light keys. touchedNotes_
 * separately remembers the notes fingers have pressed, so verifyTouches can release those no
 * longer held. Drawing and hit testing share geometry(), which must run before code that reads
 * oneOctaveSize_.
 */
#include "SynthKeyboard.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ControlColor.h"
#include "NSString.h"
#include "StyleKitDrawing.h"
#include "UIBezierPath.h"
#include "UIEvent.h"
#include "UIGraphics.h"
#include "UITouch.h"

namespace {
constexpr long long highestNote = 127;  // the instrument takes no note above this
// Caps a side before it is converted, so that a huge value still fits the integer type.
constexpr long long largestSide = 1LL << 30;

// A side of the view in whole points; no room for a side that is not a finite, positive number.
long long wholePoints(CGFloat side) {
    // The fraction is dropped: 320.7 gives 320, while 0.9, NaN and infinity give 0.
    if (!std::isfinite(side) || side < 1) return 0;
    return static_cast<long long>(std::min<CGFloat>(side, CGFloat(largestSide)));
}
}  // namespace

const std::array<std::string, 7> SynthKeyboard::naturalNotes = {"C", "D", "E", "F", "G", "A", "B"};
const std::array<std::string, 12> SynthKeyboard::notesWithSharps = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                    "F#", "G",  "G#", "A",  "A#", "B"};
// The pitch class under each of 28 columns, four to a white key. A black key takes the two columns
// around a white-key boundary: columns 3 and 4 are C#, on either side of the line between C and D
// at column 4.
const std::array<int, 28> SynthKeyboard::topKeyNotes = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5,
                                                        5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11};
// Semitones above C for each white key, indexed by its position from the left.
const std::array<int, 7> SynthKeyboard::whiteKeyNotes = {0, 2, 4, 5, 7, 9, 11};

SynthKeyboard::SynthKeyboard(const CGRect& frame) : UIView(frame) { setMultipleTouchEnabled(true); }

SynthKeyboard::SynthKeyboard(const NSCoder& coder) : UIView(coder.frame()) { setMultipleTouchEnabled(true); }

SynthKeyboard::SynthKeyboard(CGFloat width, CGFloat height, int firstOctave, int octaveCount, bool)
    : UIView(CGRect(0, 0, width, height)) {
    octaveCount_ = octaveCount;
    firstOctave_ = firstOctave;
    // Runs after the octave count is set, because the octave's width is derived from it.
    geometry();
    setMultipleTouchEnabled(true);
    setNeedsDisplay();
}

void SynthKeyboard::prepareForInterfaceBuilder() {
    geometry();
    // Redraws on a change of size instead of stretching the old picture.
    setContentMode(UIViewContentMode::redraw);
    setClipsToBounds(true);
}

void SynthKeyboard::setFirstOctave(int octave) {
    // onKeys_ holds note numbers, not positions, so after the shift a sounding note lights
    // whichever key now stands for it.
    firstOctave_ = octave;
    setNeedsDisplay();
}

void SynthKeyboard::setPolyphonicMode(bool polyphonic) {
    polyphonicMode_ = polyphonic;
    // Releases everything on each call, so single-note mode does not begin with several keys
    // sounding.
    allNotesOff();
}

// MARK: Geometry and colours

SynthKeyboard::Geometry SynthKeyboard::geometry() {
    // Works in whole points with integer division. With a width of 700 and two octaves, an octave
    // is 700 / 2 - 700 / 28 = 325 wide, leaving 50 at the right for the closing C beside white
    // keys of about 46. Callers that divide by the octave's width test hasRoom() first.
    Geometry g;
    g.width = wholePoints(bounds().width());
    g.height = wholePoints(bounds().height());
    // A count of zero or less is laid out as one octave.
    g.octaves = std::max(1, octaveCount_);
    const long long n = g.octaves;
    // The octaves leave about one white key's width at the right for the closing C. More octaves than points
    // leave no room at all (and keep 7 n² within range).
    const long long w = n <= g.width ? g.width / n - g.width / (7 * n * n) : 0;
    g.octaveWidth = CGFloat(std::max(0LL, w));
    g.octaveHeight = CGFloat(g.height);
    oneOctaveSize_ = {g.octaveWidth, g.octaveHeight};
    return g;
}

long long SynthKeyboard::noteNumber(int pitchClass, int octaveNumber) const {
    // First octave 2, octave index 1 and pitch class 4 give 3 * 12 + 4 + 24 = 64. The sum is made
    // in long long so that an extreme octave cannot overflow, and it may lie outside the playable
    // range, which callers check.
    return (static_cast<long long>(firstOctave_) + octaveNumber) * 12 + pitchClass + 24;
}

bool SynthKeyboard::isSounding(int pitchClass, int octaveNumber) const {
    const long long note = noteNumber(pitchClass, octaveNumber);
    // The range is tested before narrowing: 316 would otherwise wrap to 60 and light the wrong
    // key.
    return note >= 0 && note <= 255 && onKeys_.contains(std::uint8_t(note));
}

UIColor SynthKeyboard::whiteKeyColor(int i, int octaveNumber) {
    // Stores the scheme's colours in members as well as returning one, and addLabels later reads
    // whiteKeyOff_. keyOnColor_ is shared with topKeyColor, which gives it another value, so both
    // set it anew on each call.
    if (darkMode_) {
        whiteKeyOff_ = rgb255(34, 34, 34);
        keyOnColor_ = rgb255(94, 94, 99);
    } else {
        whiteKeyOff_ = UIColor::white();
        keyOnColor_ = keyOnUserColor_;
    }
    if (i < 0 || i >= int(whiteKeyNotes.size())) return whiteKeyOff_;
    return isSounding(whiteKeyNotes[size_t(i)], octaveNumber) ? keyOnColor_ : whiteKeyOff_;
}

UIColor SynthKeyboard::topKeyColor(int i, int octaveNumber) {
    if (darkMode_) {
        blackKeyOff_ = UIColor(0.2370533, 0.2378353, 0.2605919, 1);
        keyOnColor_ = rgb255(110, 110, 115);
    } else {
        blackKeyOff_ = rgb255(17, 17, 17);
        keyOnColor_ = rgb255(74, 61, 61);
    }
    // A clear colour makes drawOctaveCanvas skip the column.
    if (i < 0 || i >= int(topKeyNotes.size())) return UIColor::white(1, 0);
    const int pitchClass = topKeyNotes[size_t(i)];
    // Columns over a white key stay clear, so each black key shows as the union of its two columns.
    if (notesWithSharps[size_t(pitchClass)].find('#') == std::string::npos) return UIColor::white(1, 0);
    return isSounding(pitchClass, octaveNumber) ? keyOnColor_ : blackKeyOff_;
}

// MARK: Drawing

void SynthKeyboard::draw(const CGRect&) {
    const Geometry g = geometry();
    if (!g.hasRoom()) return;
    for (int k = 0; k < g.octaves; ++k) drawOctaveCanvas(k);

    // The closing C stands alone after the last octave. rest is the space left over plus one key's
    // width less 1: for a width of 700 and two octaves of 325 that is 50 + 46.4 - 1 = 95.4. Half
    // of it, 47.7, becomes the key, close to the 45.4 of the other white keys.
    const CGFloat w = g.octaveWidth, h = g.octaveHeight;
    const CGFloat n = g.octaves;
    const CGFloat rest = CGFloat(g.width) - (w / 7) * (7 * n - 1) - 1;
    UIColor::black().setFill();
    UIBezierPath::rect(CGRect(n * w, 0, rest, h)).fill();
    const CGRect key(n * w + xOffset_, 1, rest * 0.5, h - 2);
    // Octave indices start at 0, so the count itself names the octave after the last, whose C this
    // is.
    whiteKeyColor(0, g.octaves).setFill();
    UIBezierPath::roundedRect(key, UIRectCorner::bottomLeft | UIRectCorner::bottomRight, {5, 5}).fill();
    addLabels(0, g.octaves, key);
}

void SynthKeyboard::drawOctaveCanvas(int octaveNumber) {
    const CGFloat w = oneOctaveSize_.width, h = oneOctaveSize_.height;
    const CGFloat left = octaveNumber * w;
    // The black ground shows through the 1-point gap each white key leaves, and so separates the
    // keys.
    UIColor::black().setFill();
    UIBezierPath::rect(CGRect(left, 0, w, h)).fill();

    for (int i = 0; i < 7; ++i) {
        const CGRect key(left + xOffset_ + i * w / 7, 1, w / 7 - 1, h - 2);
        whiteKeyColor(i, octaveNumber).setFill();
        UIBezierPath::roundedRect(key, UIRectCorner::bottomLeft | UIRectCorner::bottomRight, {5, 5}).fill();
        addLabels(i, octaveNumber, key);
    }
    // Black keys come after the white ones because they lie over their upper part.
    for (int j = 0; j < 28; ++j) {
        const UIColor colour = topKeyColor(j, octaveNumber);
        if (colour.alpha() <= 0) continue;  // a clear fill leaves nothing
        // The extra width is split evenly between the two sides, which keeps the column centred.
        const CGRect column(left + xOffset_ + j * w / 28 - topKeyWidthIncrease_ * 0.5, 1,
                            w / 28 + topKeyWidthIncrease_, h * topKeyHeightRatio_);
        colour.setFill();
        UIBezierPath::roundedRect(column, UIRectCorner::bottomLeft | UIRectCorner::bottomRight, {3, 3}).fill();
    }
}

void SynthKeyboard::addLabels(int i, int octaveNumber, const CGRect& whiteKeysRect) {
    // Mode 2 labels every white key and mode 1 only the Cs, including the closing one; other modes
    // label none.
    if (!(labelMode_ == 2 || (labelMode_ == 1 && i == 0))) return;
    if (i < 0 || i >= int(naturalNotes.size())) return;
    // In the dark scheme a sounding key names itself in a silent key's colour (the key was just filled, so that
    // colour is the scheme's): the scheme's label grey all but matches its lit key. The light scheme's label grey
    // reads on a lit key as it is.
    const bool sounding = isSounding(whiteKeyNotes[size_t(i)], octaveNumber);
    const UIColor textColor = !darkMode_ ? rgb255(130, 130, 135) : sounding ? whiteKeyOff_ : rgb255(81, 86, 93);
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;

    // The number is the octave used in noteNumber, so C2 is note 2 * 12 + 24 = 48.
    const NSString text(naturalNotes[size_t(i)] + std::to_string(static_cast<long long>(firstOctave_) + octaveNumber));
    const NSStringAttributes attributes{
        .font = StyleKitDrawing::font("AvenirNextCondensed-Regular", 14),
        .foregroundColor = textColor,
        .paragraphStyle = NSParagraphStyle{.alignment = NSTextAlignment::center},
    };
    const CGFloat textHeight =
        text.boundingRect({whiteKeysRect.width(), std::numeric_limits<CGFloat>::infinity()},
                          NSStringDrawingOptions::usesLineFragmentOrigin, attributes)
            .height();
    context->saveGState();
    context->clip(whiteKeysRect);
    // Sits 6 points above the key's lower edge, clear of the black keys drawn later when the key
    // is long enough.
    text.draw(CGRect(whiteKeysRect.minX(), whiteKeysRect.minY() + whiteKeysRect.height() - textHeight - 6,
                     whiteKeysRect.width(), textHeight),
              attributes);
    context->restoreGState();
}

// MARK: Notes from touches

std::vector<NoteData> SynthKeyboard::notesFromTouches(const UITouchSet& touches) {
    // Touches on no playable key are left out, and two fingers on one key give two entries.
    std::vector<NoteData> notes;
    for (const auto& touch : touches)
        if (auto note = noteFromTouchLocation(touch->location(this))) notes.push_back(*note);
    return notes;
}

std::optional<NoteData> SynthKeyboard::noteFromTouchLocation(CGPoint location) {
    // Finds the octave from x, then picks the white-key or the 28-column table by height. With
    // octaves 325 wide and first octave 2, a low touch 400 points from the first key is in octave
    // index 1, 75 points in, on white key 1: (1 + 2) * 12 + 2 + 24 = 62, a D.
    if (!bounds().contains(location)) return std::nullopt;
    const Geometry g = geometry();
    if (!g.hasRoom()) return std::nullopt;
    const CGFloat w = g.octaveWidth, h = g.octaveHeight;

    // Takes off the same offset the drawing adds, so touches line up with the painted keys.
    const CGFloat fromFirstKey = location.x - xOffset_;
    // Left of the first key's edge still belongs to the first octave.
    const long long k = std::max(0LL, static_cast<long long>(std::trunc(fromFirstKey / w)));
    const CGFloat u = fromFirstKey - w * CGFloat(k);

    long long note;
    if (k >= g.octaves) {
        // Anywhere right of the octaves is the closing C: no other key is drawn there.
        note = (static_cast<long long>(g.octaves) + firstOctave_) * 12 + 24;
    } else if (location.y > h * topKeyHeightRatio_) {
        const long long column = std::max(0LL, static_cast<long long>(std::trunc(u / (w / 7))));
        // Rounding at an octave's right edge can yield column 7, one past the table.
        if (column >= static_cast<long long>(whiteKeyNotes.size())) return std::nullopt;
        note = (k + firstOctave_) * 12 + whiteKeyNotes[size_t(column)] + 24;
    } else {
        // In the upper zone, 50 points into a 325-point octave is column 4, C#; lower down the
        // same x is the D.
        const long long column = std::max(0LL, static_cast<long long>(std::trunc(u / (w / 28))));
        if (column >= static_cast<long long>(topKeyNotes.size())) return std::nullopt;
        note = (k + firstOctave_) * 12 + topKeyNotes[size_t(column)] + 24;
    }
    // Keys outside 0 to 127 are drawn but silent: with first octave 8, the G is 127 and plays,
    // while the G# would be 128.
    if (note < 0 || note > highestNote) return std::nullopt;
    const auto velocity = this->velocity(note, location.y);
    if (!velocity) return std::nullopt;
    return NoteData{std::uint8_t(note), *velocity};
}

std::optional<std::uint8_t> SynthKeyboard::velocity(long long note, CGFloat y) const {
    if (velocitySetting_ == KeyboardVelocitySetting::fixed) return currentVelocity_;
    // The caller has already limited note to 0 to 127, so the remainder is a valid pitch class.
    // The 24 in the note formula is two whole octaves and does not disturb it.
    const int pitchClass = int(note % 12);
    const bool white = std::find(whiteKeyNotes.begin(), whiteKeyNotes.end(), pitchClass) != whiteKeyNotes.end();
    // Depth is measured along the key's own length, so a black key covers the full range within
    // its shorter zone. This reads oneOctaveSize_, which noteFromTouchLocation has just refreshed.
    CGFloat depth = white ? y / bounds().height() : y / (oneOctaveSize_.height * topKeyHeightRatio_);
    if (!std::isfinite(depth)) depth = 0;  // a black-key zone of no height: the touch is at its top
    // On a white key 200 high touched at y = 150, depth is 0.75 and fromTop 31.75: normal gives 95
    // and inverted 31.
    const CGFloat fromTop = 127 * std::clamp<CGFloat>(1 - depth, 0, 1);
    const CGFloat v = velocitySetting_ == KeyboardVelocitySetting::normal ? 127 - fromTop : fromTop;
    return std::uint8_t(std::clamp<CGFloat>(std::trunc(v), 0, 127));
}

// MARK: Sounding keys

void SynthKeyboard::noteOff(std::uint8_t note) const {
    // Without a delegate nothing is sent, yet the callers still update onKeys_.
    if (auto d = delegate()) d->noteOff(note, 0);
}

void SynthKeyboard::pressAdded(std::uint8_t note, std::uint8_t velocity, bool sendToDelegate) {
    bool toggledOff = false;
    if (holdMode_ && onKeys_.contains(note)) {
        // Hold latches: pressing a sounding key releases it, whoever pressed it.
        onKeys_.erase(note);
        noteOff(note);
        setNeedsDisplay();
        toggledOff = true;
    }
    if (!polyphonicMode_) {
        // Walks a copy, since erasing from the set being walked would invalidate the loop's
        // iterator. The other notes end before the new one starts, and their note-offs are sent
        // whatever sendToDelegate says.
        for (std::uint8_t other : std::set(onKeys_)) {
            if (other == note) continue;
            onKeys_.erase(other);
            noteOff(other);
            setNeedsDisplay();
        }
    }
    // A note already sounding is not struck again, and toggledOff keeps a key that hold has just
    // released from sounding at once. With sendToDelegate false the key only lights.
    if (!onKeys_.contains(note) && !toggledOff) {
        onKeys_.insert(note);
        if (sendToDelegate)
            if (auto d = delegate()) d->noteOn(note, velocity, 0);
    }
    setNeedsDisplay();
}

void SynthKeyboard::pressRemoved(std::uint8_t note, const UITouchSet* touches, bool sendToDelegate) {
    // In single-note mode a newer key may already have silenced this one; lifting its finger then
    // changes nothing.
    if (!onKeys_.contains(note)) return;
    onKeys_.erase(note);
    if (sendToDelegate) noteOff(note);
    if (!polyphonicMode_) {
        // A finger still resting on another key sounds it again.
        std::vector<NoteData> resting = touches ? notesFromTouches(*touches) : std::vector<NoteData>{};
        // The released note is taken out first, or another touch on the same key would restart it.
        std::erase_if(resting, [note](const NoteData& d) { return d.noteNumber == note; });
        if (!resting.empty()) pressAdded(resting.back().noteNumber, resting.back().noteVelocity, true);
    }
    setNeedsDisplay();
}

void SynthKeyboard::allNotesOff() {
    // The delegate is told before the set is emptied, as the set is the only list of what sounds.
    for (std::uint8_t note : onKeys_) noteOff(note);
    onKeys_.clear();
    setNeedsDisplay();
}

void SynthKeyboard::verifyTouches(const UITouchSet* touches) {
    // Releases notes in touchedNotes_ that no given touch rests on: with 60 and 64 touched and 64
    // still held, 60 goes. Null touches release them all. Sounding notes that were not recorded as
    // touched are left alone.
    std::set<std::uint8_t> held;
    if (touches)
        for (const NoteData& d : notesFromTouches(*touches)) held.insert(d.noteNumber);
    std::vector<std::uint8_t> stale;
    // Needs both ranges sorted. The result is gathered first because the loop below erases from
    // touchedNotes_.
    std::set_difference(touchedNotes_.begin(), touchedNotes_.end(), held.begin(), held.end(),
                        std::back_inserter(stale));
    for (std::uint8_t note : stale) {
        // No touches are passed, so this release does not sound another key in single-note mode.
        pressRemoved(note, nullptr, true);
        touchedNotes_.erase(note);
    }
}

// MARK: Touches

UITouchSet SynthKeyboard::touchesStillDown(const UIEvent* event, const UITouchSet* fallback) {
    UITouchSet down;
    // An event reports its fingers in every phase, so lifted and cancelled ones are filtered out
    // below. Without an event the fallback is used, and without either the result is empty.
    const UITouchSet* all = event ? &event->allTouches() : fallback;
    if (!all) return down;
    for (const auto& touch : *all)
        if (touch->phase() != UITouchPhase::ended && touch->phase() != UITouchPhase::cancelled) down.insert(touch);
    return down;
}

void SynthKeyboard::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    for (const NoteData& d : notesFromTouches(touches)) {
        // Pressed before the check below, so the new notes are recorded when it compares them with
        // the fingers down.
        pressAdded(d.noteNumber, d.noteVelocity, true);
        touchedNotes_.insert(d.noteNumber);
    }
    // Skipped under hold, where keys must outlast the fingers that pressed them.
    if (!holdMode_) {
        const UITouchSet down = touchesStillDown(event, &touches);
        verifyTouches(&down);
    }
    setNeedsDisplay();
}

void SynthKeyboard::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    for (const auto& touch : touches) {
        const auto now = noteFromTouchLocation(touch->location(this));
        // A finger that slid off the keys presses nothing; the check after the loop releases the
        // key it left.
        if (!now) continue;
        const auto before = noteFromTouchLocation(touch->previousLocation(this));
        // Movement within one key does not strike it again, even if the velocity would now differ.
        // With hold on, entering a sounding key releases it, as a fresh press would.
        if (before && before->noteNumber == now->noteNumber) continue;
        // The key left behind is released by the verification below.
        pressAdded(now->noteNumber, now->noteVelocity, true);
        touchedNotes_.insert(now->noteNumber);
        setNeedsDisplay();
    }
    if (!holdMode_) {
        const UITouchSet down = touchesStillDown(event, &touches);
        verifyTouches(&down);
    }
}

void SynthKeyboard::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (holdMode_) return;  // latched keys keep sounding
    // Has no fallback, because the touches passed in are the ones being lifted.
    const UITouchSet down = touchesStillDown(event, nullptr);
    if (event) {
        for (const auto& touch : touches) {
            const auto lifted = noteFromTouchLocation(touch->location(this));
            if (!lifted) continue;
            // Another finger on the same key keeps it sounding.
            const bool stillHeld = std::any_of(down.begin(), down.end(), [&](const auto& other) {
                const auto there = noteFromTouchLocation(other->location(this));
                return there && there->noteNumber == lifted->noteNumber;
            });
            if (stillHeld) continue;
            // The remaining touches go along so that single-note mode can return to a key still
            // held.
            pressRemoved(lifted->noteNumber, &down, true);
            touchedNotes_.erase(lifted->noteNumber);
        }
    }
    // Also catches fingers lifted outside the keys, which the loop skips. Without an event it
    // releases every touched note.
    verifyTouches(event ? &down : nullptr);
    setNeedsDisplay();
}

void SynthKeyboard::touchesCancelled(const UITouchSet&, UIEvent* event) {
    // Unlike touchesEnded, this does not test hold, so a cancel also releases latched notes that
    // were touched and have no finger on them.
    const UITouchSet down = touchesStillDown(event, nullptr);
    verifyTouches(event ? &down : nullptr);
}
