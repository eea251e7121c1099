/*
 * Keeps two flags per note, key held and sounding, which differ only after a key lifts under the
 * pedal.
 */
#include "SustainPedalLogic.h"

namespace SonorixCore {

bool SustainPedalLogic::keyDownAction(unsigned note) {
    bool alreadyDown = false;
    if (isPedalDown && keyDown[note]) alreadyDown = true;
    else keyDown[note] = true;
    isPlaying[note] = true;
    return alreadyDown;
}

bool SustainPedalLogic::keyUpAction(unsigned note) {
    keyDown[note] = false;
    if (!isPedalDown) isPlaying[note] = false;
    return !isPedalDown;
}

bool SustainPedalLogic::isAnyKeyDown() const {
    for (bool down : keyDown)
        if (down) return true;
    return false;
}

// Scans upward, so with keys 60 and 64 held it gives 60.
int SustainPedalLogic::firstKeyDown() const {
    for (int note = 0; note < kNoteCount; ++note)
        if (keyDown[note]) return note;
    return -1;
}

} // namespace SonorixCore
