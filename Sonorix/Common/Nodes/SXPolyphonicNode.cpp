/*
 * Turns a note number into a frequency through one tuning table shared by the process, then hands
 * the note to the frequency form of play. That call is virtual, so a subclass's override receives
 * notes from both forms. The base frequency form and stop just log.
 */
#include "SXPolyphonicNode.h"

#include "SXLog.h"
#include "SXTuningTable.h"

#include <mutex>

namespace {

std::mutex tuningTableMutex;
std::shared_ptr<SXTuningTable> sharedTuningTable;

}  // namespace

SXPolyphonicNode::~SXPolyphonicNode() {
    // Only this class's detach can run here: a subclass part is already gone.
    SXPolyphonicNode::detach();
}

std::shared_ptr<SXTuningTable> SXPolyphonicNode::tuningTable() {
    std::lock_guard lock(tuningTableMutex);
    // Testing and creating under one lock keeps two first callers from making separate tables.
    // After a null table is set, the next call lands here and makes a new default.
    if (!sharedTuningTable) sharedTuningTable = std::make_shared<SXTuningTable>();
    return sharedTuningTable;
}

void SXPolyphonicNode::setTuningTable(std::shared_ptr<SXTuningTable> table) {
    std::lock_guard lock(tuningTableMutex);
    sharedTuningTable = std::move(table);
}

void SXPolyphonicNode::play(uint8_t noteNumber, uint8_t velocity, double frequency, uint8_t channel) {
    SXLog("Playing note: " + SXLogText(int(noteNumber)) + ", velocity: " + SXLogText(int(velocity)) +
          ", frequency: " + SXLogText(frequency) + ", channel: " + SXLogText(int(channel)) + ", " +
          "override in subclass");
}

void SXPolyphonicNode::play(uint8_t noteNumber, uint8_t velocity, uint8_t channel, double /*perNoteAdjustment*/) {
    // This local pointer keeps the table alive if another thread replaces it during the lookup.
    auto table = tuningTable();
    if (!table || noteNumber >= SXTuningTableBase::midiNoteCount) {
        SXLog("Note " + SXLogText(int(noteNumber)) + " has no frequency in the tuning table; not played");
        return;
    }
    play(noteNumber, velocity, table->tableData()[noteNumber], channel);
}

void SXPolyphonicNode::stop(uint8_t noteNumber) {
    SXLog("Stopping note " + SXLogText(int(noteNumber)) + ", override in subclass");
}
