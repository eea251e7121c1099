/*
 * Keeps a process-wide table from graph-node identifiers to the functions that receive their MIDI
 * messages. Registration, removal and lookup share one mutex, which is released before a found
 * receiver is called.
 */
#include "MusicNodeReceivers.h"

#include "MusicDevice.h"

#include <map>
#include <mutex>

namespace {

struct Table {
    std::mutex mutex;
    std::map<AUNode, MusicNodeReceivers::Receiver> receivers;
};

Table& table() {
    // Built on first use, which C++ makes safe when several threads arrive at once.
    static Table instance;
    return instance;
}

}  // namespace

void MusicNodeReceivers::set(AUNode node, Receiver receiver) {
    // Must return before the lock is taken, as remove locks the same non-recursive mutex.
    if (!receiver) return remove(node);
    std::lock_guard lock(table().mutex);
    table().receivers[node] = std::move(receiver);
}

void MusicNodeReceivers::setAudioUnit(AUNode node, AudioUnit unit) {
    set(node, [unit](const std::vector<UInt8>& message) {
        // Lets through only status bytes 0x80 to 0xEF, so system-exclusive data, which begins with
        // 0xF0, stops here.
        if (message.size() < 2 || message.size() > 3 || message[0] < 0x80 || message[0] >= 0xF0) return;
        MusicDeviceMIDIEvent(unit, message[0], message[1], message.size() > 2 ? message[2] : 0, 0);
    });
}

void MusicNodeReceivers::remove(AUNode node) {
    std::lock_guard lock(table().mutex);
    table().receivers.erase(node);
}

// Hands out a copy, so the receiver runs outside the lock and may itself change the table. A copy
// already taken can still be called after remove.
MusicNodeReceivers::Receiver MusicNodeReceivers::find(AUNode node) {
    std::lock_guard lock(table().mutex);
    auto it = table().receivers.find(node);
    return it == table().receivers.end() ? nullptr : it->second;
}
