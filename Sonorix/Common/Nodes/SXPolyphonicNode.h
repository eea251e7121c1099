#pragma once

#include "SXNode.h"
#include "SXPolyphonic.h"

#include <memory>

class AVAudioUnitMIDIInstrument;
class SXTuningTable;

// The base of instrument nodes: note entry points and one tuning table shared by every instrument of
// the process. An instrument leaves the engine when it is destroyed.
//
// A subclass that replaces one `play` form should bring the other into scope (`using SXPolyphonicNode::play;`).
class SXPolyphonicNode : public SXNode, public SXPolyphonic {
public:
    SXPolyphonicNode() = default;
    SXPolyphonicNode(std::shared_ptr<AVAudioNode> avAudioNode, bool attach) : SXNode(std::move(avAudioNode), attach) {}
    SXPolyphonicNode(std::shared_ptr<AVAudioUnit> avAudioUnit, bool attach) : SXNode(std::move(avAudioUnit), attach) {}
    template <std::derived_from<AVAudioUnit> Unit>
    SXPolyphonicNode(std::shared_ptr<Unit> avAudioUnit, bool attach)
        : SXNode(std::shared_ptr<AVAudioUnit>(std::move(avAudioUnit)), attach) {}
    ~SXPolyphonicNode() override;

    virtual std::shared_ptr<AVAudioUnitMIDIInstrument> midiInstrument() const { return midiInstrument_; }
    virtual void setMidiInstrument(std::shared_ptr<AVAudioUnitMIDIInstrument> instrument) {
        midiInstrument_ = std::move(instrument);
    }

    // Made on first use with 12-tone equal temperament; replaceable.
    static std::shared_ptr<SXTuningTable> tuningTable();
    static void setTuningTable(std::shared_ptr<SXTuningTable> table);

    // Base: logs the note and asks for an override.
    void play(uint8_t noteNumber, uint8_t velocity, double frequency, uint8_t channel) override;
    // Base: the note's frequency from the shared table, then the frequency form. The adjustment is not used.
    // Note numbers above 127 have no frequency: they are logged and not played.
    void play(uint8_t noteNumber, uint8_t velocity, uint8_t channel, double perNoteAdjustment) override;
    void stop(uint8_t noteNumber) override;

private:
    std::shared_ptr<AVAudioUnitMIDIInstrument> midiInstrument_;
};
