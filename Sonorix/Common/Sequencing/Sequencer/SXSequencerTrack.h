#pragma once

#include "SXMIDIEvent.h"
#include "SXMIDIStatus.h"
#include "SXNode.h"
#include "SXSequencerEngine.h"

#include <memory>

// A node that plays a looped pattern of MIDI events and notes (beats as doubles, MIDI values as bytes) into
// the unit of a target node, through its own sequencer unit (SXSequencerEngine). Its audio output is silence;
// it hands itself to the engine manager's internal connections so that the engine pulls it. Made stopped:
// 4 beats at 120 BPM, sequencing and looping on. Without its unit every getter answers 0 or false and every
// command does nothing. Control thread only.
class SXSequencerTrack : public SXNode {
public:
    using SXAudioUnitType = SXSequencerEngine;
    static AudioComponentDescription ComponentDescription();

    static std::shared_ptr<SXSequencerTrack> make();
    static std::shared_ptr<SXSequencerTrack> make(const std::shared_ptr<SXNode>& targetNode);

    const std::shared_ptr<SXSequencerEngine>& internalAU() const { return internalAU_; }
    void setInternalAU(std::shared_ptr<SXSequencerEngine> unit) { internalAU_ = std::move(unit); }
    // The node last given as target; setting it here does not change the unit's target (setTarget does).
    const std::shared_ptr<SXNode>& targetNode() const { return targetNode_; }
    void setTargetNode(std::shared_ptr<SXNode> node) { targetNode_ = std::move(node); }
    double rampDuration() const { return rampDuration_; }
    void setRampDuration(double seconds);

    double length() const { return internalAU_ ? internalAU_->length() : 0; }
    void setLength(double beats);
    double tempo() const { return internalAU_ ? internalAU_->tempo() : 0; }
    void setTempo(double bpm);
    double maximumPlayCount() const { return internalAU_ ? internalAU_->maximumPlayCount() : 0; }
    void setMaximumPlayCount(double count);
    bool seqEnabled() const { return internalAU_ && internalAU_->seqEnabled(); }
    void setSeqEnabled(bool enabled);
    bool loopEnabled() const { return internalAU_ && internalAU_->loopEnabled(); }
    void setLoopEnabled(bool enabled);
    bool isPlaying() const { return internalAU_ && internalAU_->isPlaying(); }
    double currentPosition() const { return internalAU_ ? internalAU_->currentPosition() : 0; }

    // Keeps the node and gives the unit the node's unit as target (none while the node has no unit).
    void setTarget(const std::shared_ptr<SXNode>& node);
    void play();
    void playFromStart();
    // Playback reaches beat 0 after that many beats.
    void playAfterDelay(double beats);
    void stop();
    void rewind();
    void seek(double beat);

    // On the first MIDI channel whatever `channel` says. A note running past the pattern's end ends in a later
    // pass, when its whole duration has played; one as long as the pattern sounds through every pass.
    void add(uint8_t noteNumber, uint8_t velocity, uint8_t channel, double position, double duration);
    void add(const SXMIDIStatus& status, uint8_t data1, uint8_t data2, double position);
    // Only channel messages of at least three bytes; anything else is ignored.
    void add(const SXMIDIEvent& event, double position);
    void removeEvent(double beat);
    void removeNote(double beat);
    void clear();
    void stopPlayingNotes();

private:
    std::shared_ptr<SXSequencerEngine> internalAU_;
    std::shared_ptr<SXNode> targetNode_;
    double rampDuration_ = 0;
};
