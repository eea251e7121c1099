#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NSCoder.h"
#include "SXMIDIListener.h"
#include "UIView.h"

namespace SonorixUI {

// What the keyboard view tells of notes that touches start and stop. Declared beside the view rather than in
// a header of its own: the app's keyboard protocol already owns that file name.
class SXKeyboardDelegate {
public:
    virtual ~SXKeyboardDelegate() = default;
    virtual void noteOn(uint8_t note) = 0;
    virtual void noteOff(uint8_t note) = 0;
};

// An on-screen piano: `octaveCount` octaves and a closing C, turned from touches into MIDI notes for a weakly
// held delegate, with sounding keys lit. Monophonic, the newest press sounds alone and lifting it brings back
// the highest key still held; polyphonic, every touched key sounds. Keys lit from code are not announced.
//
// It listens to MIDI without handling any message. Main thread only.
class SXKeyboardView : public UIView, public SXMIDIListener {
public:
    using Note = uint8_t;
    using Touches = std::optional<UITouchSet>;

    // The octave size stays unknown, and touches give no note, until the first draw.
    explicit SXKeyboardView(const CGRect& frame);
    explicit SXKeyboardView(const NSCoder& coder);
    // A frame of (0, 0, width, height); `polyphonic` taken without releasing anything.
    SXKeyboardView(int width, int height, int firstOctave, int octaveCount, bool polyphonic);

    // Settings below take effect at the next redraw or touch.
    int octaveCount() const { return octaveCount_; }
    void setOctaveCount(int count) { octaveCount_ = count; }
    int firstOctave() const { return firstOctave_; }
    void setFirstOctave(int octave) { firstOctave_ = octave; }
    CGFloat topKeyHeightRatio() const { return topKeyHeightRatio_; }
    void setTopKeyHeightRatio(CGFloat ratio) { topKeyHeightRatio_ = ratio; }
    // Kept for storyboards; nothing reads it.
    const UIColor& polyphonicButton() const { return polyphonicButton_; }
    void setPolyphonicButton(UIColor color) { polyphonicButton_ = color; }
    const UIColor& whiteKeyOff() const { return whiteKeyOff_; }
    void setWhiteKeyOff(UIColor color) { whiteKeyOff_ = color; }
    const UIColor& blackKeyOff() const { return blackKeyOff_; }
    void setBlackKeyOff(UIColor color) { blackKeyOff_ = color; }
    const UIColor& keyOnColor() const { return keyOnColor_; }
    void setKeyOnColor(UIColor color) { keyOnColor_ = color; }
    std::shared_ptr<SXKeyboardDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SXKeyboardDelegate>& delegate) { delegate_ = delegate; }
    CGSize oneOctaveSize() const { return oneOctaveSize_; }
    CGFloat xOffset() const { return xOffset_; }
    void setXOffset(CGFloat offset) { xOffset_ = offset; }
    const std::set<Note>& onKeys() const { return onKeys_; }
    const std::set<Note>& programmaticOnKeys() const { return programmaticOnKeys_; }
    bool polyphonicMode() const { return polyphonicMode_; }
    // Switching, even to the same mode, stops every sounding key (the delegate hears each) and clears them;
    // keys lit from code stay lit-from-code but go dark.
    void setPolyphonicMode(bool polyphonic);

    static constexpr int baseMIDINote = 24;
    static const std::array<std::string, 7> naturalNotes;
    static const std::array<std::string, 12> notesWithSharps;
    // Semitone of each of the 28 equal columns of an octave's black-key zone, and of each white key.
    static const std::array<int, 28> topKeyNotes;
    static const std::array<int, 7> whiteKeyNotes;

    CGSize intrinsicContentSize() const override { return {1024, 84}; }
    static constexpr bool requiresConstraintBasedLayout() { return true; }
    void prepareForInterfaceBuilder() override;

    // Lights a key, or darks it, without telling the delegate.
    virtual void programmaticNoteOn(Note note);
    virtual void programmaticNoteOff(Note note);

    // The note under a point of the view: none outside the bounds, before the octave size is known and for a
    // note outside 0…255.
    virtual std::optional<Note> noteFromTouchLocation(CGPoint point) const;
    // The notes of the touches' locations, in the set's order; touches over no key are skipped.
    virtual std::vector<Note> notesFromTouches(const UITouchSet& touches) const;
    virtual void pressAdded(Note note);
    virtual void pressRemoved(Note note, const Touches& touches = std::nullopt);
    // Releases every sounding key that none of the touches holds, except keys lit from code.
    virtual void verifyTouches(const Touches& touches);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    // The cancelled touches hold no key any more.
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    void draw(const CGRect& rect) override;
    virtual void drawOctaveCanvas(int octaveNumber);
    virtual UIColor whiteKeyColor(int key, int octaveNumber) const;
    virtual UIColor topKeyColor(int column, int octaveNumber) const;

private:
    void computeOctaveSize();
    bool isOn(int note) const;
    // The octave count the geometry divides by: at least 1.
    int octaves() const;

    int octaveCount_ = 2;
    int firstOctave_ = 4;
    CGFloat topKeyHeightRatio_ = 0.55;
    UIColor polyphonicButton_ = UIColor::white();
    UIColor whiteKeyOff_ = UIColor::white();
    UIColor blackKeyOff_ = UIColor::black();
    UIColor keyOnColor_ = UIColor::red();
    std::weak_ptr<SXKeyboardDelegate> delegate_;
    CGSize oneOctaveSize_;
    CGFloat xOffset_ = 1;
    std::set<Note> onKeys_;
    std::set<Note> programmaticOnKeys_;
    bool polyphonicMode_ = false;
};

}  // namespace SonorixUI
