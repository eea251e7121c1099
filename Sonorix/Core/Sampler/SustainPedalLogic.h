#pragma once

#include <array>

namespace SonorixCore {

// Which keys are down and which notes sound, so that a note let go while the pedal is down keeps sounding
// until the pedal lifts.
class SustainPedalLogic {
public:
    static constexpr int kNoteCount = 128;

    // Returns true when the pedal is down and the key was already down (then nothing is marked).
    bool keyDownAction(unsigned note);
    // Returns true when the note is to stop now (pedal up); false when the pedal holds it.
    bool keyUpAction(unsigned note);
    void pedalDown() { isPedalDown = true; }
    void pedalUp() { isPedalDown = false; }
    // No key down, nothing sounding, the pedal up.
    void reset() {
        keyDown.fill(false);
        isPlaying.fill(false);
        isPedalDown = false;
    }
    bool isNoteSustaining(unsigned note) const { return isPlaying[note] && !keyDown[note]; }
    bool isAnyKeyDown() const;
    int firstKeyDown() const;

private:
    std::array<bool, kNoteCount> keyDown{};
    std::array<bool, kNoteCount> isPlaying{};
    bool isPedalDown = false;
};

} // namespace SonorixCore
