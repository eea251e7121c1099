/*
 * Passes pattern edits and transport commands on to a sequencer unit, which holds the pattern,
 * length, tempo and position. The make functions create that unit and register the node with the
 * engine manager; setTarget() then tells the unit where to send its MIDI. Besides the unit, this
 * class stores only the target node and the ramp duration, which are kept even while there is no
 * unit.
 */
#include "SXSequencerTrack.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXManager.h"
#include "SXNodeUnitInstantiation.h"
#include "SXSettings.h"

AudioComponentDescription SXSequencerTrack::ComponentDescription() { return AUDescription::instrument("sqcr"); }

std::shared_ptr<SXSequencerTrack> SXSequencerTrack::make() {
    auto track = std::make_shared<SXSequencerTrack>();
    track->rampDuration_ = SXSettings::rampDuration();
    // The component has to be registered before a unit of its description can be instantiated.
    // Instantiation is handed the internalAU_ member to fill, and the methods below depend on it.
    registerComponent<SXSequencerTrack>();
    instantiateNodeUnit<SXSequencerTrack, SXSequencerEngine>(track, &SXSequencerTrack::internalAU_, nullptr);
    SXManager::addInternalConnection(track);
    return track;
}

std::shared_ptr<SXSequencerTrack> SXSequencerTrack::make(const std::shared_ptr<SXNode>& targetNode) {
    auto track = make();
    // Must follow make(): before the unit exists, setTarget() would store the node and tell no
    // unit about it.
    track->setTarget(targetNode);
    return track;
}

void SXSequencerTrack::setRampDuration(double seconds) {
    if (internalAU_) internalAU_->setRampDuration(seconds);
    rampDuration_ = seconds;
}

void SXSequencerTrack::setLength(double beats) {
    if (internalAU_) internalAU_->setLength(beats);
}

void SXSequencerTrack::setTempo(double bpm) {
    if (internalAU_) internalAU_->setTempo(bpm);
}

void SXSequencerTrack::setMaximumPlayCount(double count) {
    if (internalAU_) internalAU_->setMaximumPlayCount(count);
}

void SXSequencerTrack::setSeqEnabled(bool enabled) {
    if (internalAU_) internalAU_->setSeqEnabled(enabled);
}

void SXSequencerTrack::setLoopEnabled(bool enabled) {
    if (internalAU_) internalAU_->setLoopEnabled(enabled);
}

// The node is stored before the unit check, so targetNode() answers it either way. The unit
// receives a bare audio unit handle, while the stored pointer keeps the node itself alive. A node
// that gains its audio unit later has to be passed in again, and a null node clears the target.
void SXSequencerTrack::setTarget(const std::shared_ptr<SXNode>& node) {
    targetNode_ = node;
    if (!internalAU_) return;
    auto unit = node ? node->avAudioUnit() : nullptr;
    internalAU_->setTarget(unit ? unit->audioUnit() : nullptr);
}

void SXSequencerTrack::play() {
    if (internalAU_) internalAU_->start();
}

void SXSequencerTrack::playFromStart() {
    if (!internalAU_) return;
    // Seeking comes before starting, so that playback does not begin at the old position.
    internalAU_->seekTo(0);
    internalAU_->start();
}

void SXSequencerTrack::playAfterDelay(double beats) {
    if (!internalAU_) return;
    // The delay is a negative start position: 2 beats seeks to -2, and at 120 BPM beat 0 arrives
    // one second later.
    internalAU_->seekTo(-beats);
    internalAU_->start();
}

void SXSequencerTrack::stop() {
    if (internalAU_) internalAU_->stop();
}

void SXSequencerTrack::rewind() {
    if (internalAU_) internalAU_->rewind();
}

void SXSequencerTrack::seek(double beat) {
    if (internalAU_) internalAU_->seekTo(beat);
}

void SXSequencerTrack::add(uint8_t noteNumber, uint8_t velocity, uint8_t, double position, double duration) {
    // The duration as given: the engine counts a note's end from its start, across as many loop points as it spans.
    if (internalAU_) internalAU_->addMIDINote(noteNumber, velocity, position, duration);
}

void SXSequencerTrack::add(const SXMIDIStatus& status, uint8_t data1, uint8_t data2, double position) {
    if (internalAU_) internalAU_->addMIDIEvent(status.byte(), data1, data2, position);
}

void SXSequencerTrack::add(const SXMIDIEvent& event, double position) {
    const auto& bytes = event.bytes();
    // The size is tested first, so an empty event never has its first byte read. 0x80 to 0xEF are
    // the channel message statuses; 0xF0 and above are system messages. Two-byte messages such as
    // program change are dropped by the size test, and bytes after the third are not passed on.
    if (bytes.size() < 3 || bytes[0] < 0x80 || bytes[0] > 0xEF) return;
    if (auto status = SXMIDIStatus::make(bytes[0])) add(*status, bytes[1], bytes[2], position);
}

void SXSequencerTrack::removeEvent(double beat) {
    if (internalAU_) internalAU_->removeEvent(beat);
}

void SXSequencerTrack::removeNote(double beat) {
    if (internalAU_) internalAU_->removeNote(beat);
}

void SXSequencerTrack::clear() {
    if (internalAU_) internalAU_->clear();
}

void SXSequencerTrack::stopPlayingNotes() {
    if (internalAU_) internalAU_->stopPlayingNotes();
}
