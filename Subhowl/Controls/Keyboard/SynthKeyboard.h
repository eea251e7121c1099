#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KeyboardVelocitySetting.h"
#include "NSCoder.h"
#include "NoteData.h"
#include "SXKeyboardDelegate.h"
#include "UIColor.h"
#include "UIView.h"

// The piano keyboard at the bottom of the main screen: a number of octaves and a closing C. It turns touches into
// notes and velocities, keeps the set of sounding keys, and tells its delegate when a key starts and stops
// sounding. The main screen also shows MIDI notes on it without informing the delegate. Hold (latch) and
// monophonic modes, three label modes, a dark scheme and three velocity modes. Main thread only.
//
// A key with pitch class p in drawn octave k (0 leftmost) is note (firstOctave + k) x 12 + p + 24. Only notes the
// instrument can take (0 ... 127) are ever played.
class SynthKeyboard : public UIView {
public:
    explicit SynthKeyboard(const CGRect& frame);
    explicit SynthKeyboard(const NSCoder& coder);
    // Sized width x height with the given octaves; polyphonic is not kept (the keyboard starts monophonic).
    SynthKeyboard(CGFloat width, CGFloat height, int firstOctave, int octaveCount, bool polyphonic);

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    CGSize intrinsicContentSize() const override { return {1024, 84}; }
    // The layout editor's preview: geometry computed, redrawn on bounds change, clipped.
    void prepareForInterfaceBuilder();

    // MARK: Settings (setting these does not redraw unless said; callers request the redraw)
    int octaveCount() const { return octaveCount_; }
    void setOctaveCount(int count) { octaveCount_ = count; }
    int firstOctave() const { return firstOctave_; }
    void setFirstOctave(int octave);  // redraws
    CGFloat topKeyHeightRatio() const { return topKeyHeightRatio_; }
    void setTopKeyHeightRatio(CGFloat ratio) { topKeyHeightRatio_ = ratio; }
    // 0 no labels, 1 a label on every C, 2 a label on every white key.
    int labelMode() const { return labelMode_; }
    void setLabelMode(int mode) { labelMode_ = mode; }
    bool darkMode() const { return darkMode_; }
    void setDarkMode(bool dark) { darkMode_ = dark; }
    const UIColor& whiteKeyOff() const { return whiteKeyOff_; }
    void setWhiteKeyOff(const UIColor& c) { whiteKeyOff_ = c; }
    const UIColor& blackKeyOff() const { return blackKeyOff_; }
    void setBlackKeyOff(const UIColor& c) { blackKeyOff_ = c; }
    // A sounding white key in the light scheme.
    const UIColor& keyOnUserColor() const { return keyOnUserColor_; }
    void setKeyOnUserColor(const UIColor& c) { keyOnUserColor_ = c; }
    // The sounding colour the last colour lookup chose.
    const UIColor& keyOnColor() const { return keyOnColor_; }
    bool holdMode() const { return holdMode_; }
    void setHoldMode(bool hold) { holdMode_ = hold; }
    bool polyphonicMode() const { return polyphonicMode_; }
    void setPolyphonicMode(bool polyphonic);  // releases every key
    std::uint8_t currentVelocity() const { return currentVelocity_; }
    void setCurrentVelocity(std::uint8_t velocity) { currentVelocity_ = velocity; }
    KeyboardVelocitySetting velocitySetting() const { return velocitySetting_; }
    void setVelocitySetting(KeyboardVelocitySetting setting) { velocitySetting_ = setting; }
    CGFloat xOffset() const { return xOffset_; }
    void setXOffset(CGFloat offset) { xOffset_ = offset; }
    CGFloat topKeyWidthIncrease() const { return topKeyWidthIncrease_; }
    void setTopKeyWidthIncrease(CGFloat increase) { topKeyWidthIncrease_ = increase; }

    // Held weakly; without one the keyboard plays to nobody.
    std::shared_ptr<SXKeyboardDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SXKeyboardDelegate>& delegate) { delegate_ = delegate; }

    // MARK: State
    // One octave's width and height as the last geometry found them.
    CGSize oneOctaveSize() const { return oneOctaveSize_; }
    // Keys sounding (drawn pressed) and notes a finger has pressed and not yet released.
    const std::set<std::uint8_t>& onKeys() const { return onKeys_; }
    const std::set<std::uint8_t>& touchedNotes() const { return touchedNotes_; }

    static const std::array<std::string, 7> naturalNotes;
    static const std::array<std::string, 12> notesWithSharps;
    // Pitch class of each of the 28 columns of an octave's black-key zone, and of each white key.
    static const std::array<int, 28> topKeyNotes;
    static const std::array<int, 7> whiteKeyNotes;

    // MARK: Operations
    virtual void drawOctaveCanvas(int octaveNumber);
    virtual void addLabels(int i, int octaveNumber, const CGRect& whiteKeysRect);
    // The note under each touch that lands on a key, in the set's order.
    virtual std::vector<NoteData> notesFromTouches(const UITouchSet& touches);
    virtual std::optional<NoteData> noteFromTouchLocation(CGPoint location);
    // Makes a key sound; the main screen passes sendToDelegate false to show a MIDI note.
    virtual void pressAdded(std::uint8_t note, std::uint8_t velocity, bool sendToDelegate);
    // Stops a key; in monophonic mode a key another of `touches` still rests on sounds again.
    virtual void pressRemoved(std::uint8_t note, const UITouchSet* touches, bool sendToDelegate);
    virtual void allNotesOff();
    // Releases the notes no finger of `touches` holds any more.
    virtual void verifyTouches(const UITouchSet* touches);
    virtual UIColor whiteKeyColor(int i, int octaveNumber);
    virtual UIColor topKeyColor(int i, int octaveNumber);

    void draw(const CGRect& rect) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    // Whole points of the view and the octave size they give. A keyboard without room for a key draws and plays
    // nothing; fewer than one octave counts as one.
    struct Geometry {
        long long width = 0, height = 0;
        int octaves = 1;
        CGFloat octaveWidth = 0, octaveHeight = 0;
        bool hasRoom() const { return octaveWidth > 0 && octaveHeight > 0; }
    };
    Geometry geometry();
    long long noteNumber(int pitchClass, int octaveNumber) const;
    bool isSounding(int pitchClass, int octaveNumber) const;
    std::optional<std::uint8_t> velocity(long long note, CGFloat y) const;
    void noteOff(std::uint8_t note) const;
    // The event's touches still on the glass (a lifted or cancelled touch holds no key); without an event, the
    // given touches that are still down, or none.
    static UITouchSet touchesStillDown(const UIEvent* event, const UITouchSet* fallback);

    int octaveCount_ = 2;
    int firstOctave_ = 3;
    CGFloat topKeyHeightRatio_ = 0.55;
    int labelMode_ = 2;
    UIColor whiteKeyOff_ = UIColor::white();
    UIColor blackKeyOff_ = UIColor::white(17.0 / 255, 1);
    UIColor keyOnUserColor_ = UIColor::white(170.0 / 255, 1);
    UIColor keyOnColor_ = UIColor::white(170.0 / 255, 1);
    bool darkMode_ = false;
    std::weak_ptr<SXKeyboardDelegate> delegate_;
    CGSize oneOctaveSize_;
    CGFloat xOffset_ = 1.0;
    std::set<std::uint8_t> onKeys_;
    CGFloat topKeyWidthIncrease_ = 4.0;
    bool holdMode_ = false;
    std::set<std::uint8_t> touchedNotes_;
    bool polyphonicMode_ = false;
    std::uint8_t currentVelocity_ = 127;
    KeyboardVelocitySetting velocitySetting_ = KeyboardVelocitySetting::fixed;
};
