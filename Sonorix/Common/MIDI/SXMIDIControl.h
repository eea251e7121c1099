/*
 * Holds one controller number as a small value type. Constants convert to and from it implicitly,
 * so it can be compared or switched on like the enum, while raw numbers go through make(), which
 * gives nothing for a number that has no constant.
 */
#pragma once

#include <cstdint>
#include <optional>

// The named controller numbers of control-change messages. Numbers without a case have no value.
class SXMIDIControl {
public:
    // The gaps are 35, 41, 46 to 63, 68, 69, 84 to 90 and 102 to 119. A new constant also needs
    // its number in the lookup table of make(), in ascending place.
    enum Value : uint8_t {
        modulationWheel = 1,
        breathControl = 2,
        footControl = 4,
        portamento = 5,
        dataEntry = 6,
        mainVolume = 7,
        balance = 8,
        pan = 10,
        expression = 11,
        damperOnOff = 64,
        portamentoOnOff = 65,
        sustenutoOnOff = 66,
        softPedalOnOff = 67,
        soundVariation = 70,
        resonance = 71,
        releaseTime = 72,
        attackTime = 73,
        cutoff = 74,
        soundControl6 = 75,
        soundControl7 = 76,
        soundControl8 = 77,
        soundControl9 = 78,
        soundControl10 = 79,
        gpButton1 = 80,
        gpButton2 = 81,
        gpButton3 = 82,
        gpButton4 = 83,
        reverbLevel = 91,
        tremoloLevel = 92,
        chorusLevel = 93,
        celesteLevel = 94,
        phaserLevel = 95,
        dataEntryPlus = 96,
        dataEntryMinus = 97,
        NrpnLsb = 98,
        NrpnMsb = 99,
        RpnLsb = 100,
        RpnMsb = 101,
        allSoundsOff = 120,
        allControllersOff = 121,
        localControlOnOff = 122,
        allNotesOff = 123,
        omniModeOff = 124,
        omniModeOn = 125,
        monoOperation = 126,
        polyOperation = 127,
        cc0 = 0,
        cc3 = 3,
        cc9 = 9,
        cc12 = 12,
        cc13 = 13,
        cc14 = 14,
        cc15 = 15,
        cc16 = 16,
        cc17 = 17,
        cc18 = 18,
        cc19 = 19,
        cc20 = 20,
        cc21 = 21,
        cc22 = 22,
        cc23 = 23,
        cc24 = 24,
        cc25 = 25,
        cc26 = 26,
        cc27 = 27,
        cc28 = 28,
        cc29 = 29,
        cc30 = 30,
        cc31 = 31,
        cc32 = 32,
        // Fine halves of the controllers 32 below them: modulationWheel 1 pairs with 33, pan 10
        // with 42.
        modulationWheelLsb = 33,
        breathControllerLsb = 34,
        footControlLsb = 36,
        portamentoLsb = 37,
        dataEntryLsb = 38,
        mainVolumeLsb = 39,
        balanceLsb = 40,
        panLsb = 42,
        expressionLsb = 43,
        effectControl1Lsb = 44,
        effectControl2Lsb = 45,
    };

    // Takes the constant unchecked, so a number cast to Value skips the lookup that make() does.
    constexpr SXMIDIControl(Value value) : value_(value) {}
    static std::optional<SXMIDIControl> make(uint8_t rawValue);
    // A plain literal, as in make(7), picks this overload.
    static std::optional<SXMIDIControl> make(int rawValue);

    constexpr operator Value() const { return value_; }
    uint8_t rawValue() const { return value_; }

private:
    Value value_;
};
