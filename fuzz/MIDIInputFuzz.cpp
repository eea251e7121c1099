// Feeds random packet lists from two outside sources through the hub's input path (packet reading,
// SysEx gathering, transformers and dispatch), and the same bytes through the event record's readers.
//
// Input: a series of packets, each [control][length low][length high][bytes…]: control bit 0 picks the
// source, bit 1 sends the packets gathered so far as one list first; the length is cut to what is left.
#include "MIDITestBackend.h"
#include "OSLog.h"
#include "SXSettings.h"
#include "SXMIDI.h"
#include "SXMIDIEvent.h"
#include "SXMIDISysExGatherer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Checks what reaches a listener: data bytes are 7-bit, channels 0 to 15, system messages usable.
class CheckingListener : public SXMIDIListener {
public:
    void receivedMIDINoteOn(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID>, MIDITimeStamp) override {
        check(n < 128 && v < 128 && c < 16);
    }
    void receivedMIDINoteOff(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID>, MIDITimeStamp) override {
        check(n < 128 && v < 128 && c < 16);
    }
    void receivedMIDIController(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID>,
                                MIDITimeStamp) override {
        check(n < 128 && v < 128 && c < 16);
    }
    void receivedMIDIPitchWheel(uint16_t v, uint8_t c, std::optional<MIDIUniqueID>, MIDITimeStamp) override {
        check(v <= 16383 && c < 16);
    }
    void receivedMIDISystemCommand(const std::vector<uint8_t>& data, std::optional<MIDIUniqueID>,
                                   MIDITimeStamp) override {
        check(!data.empty() && data[0] >= 0xF0 && data.size() <= SXMIDISysExGatherer::maximumSize);
        if (data[0] == 0xF0) check(data.back() == 0xF7);
    }
};

class PassingTransformer : public SXMIDITransformer {
public:
    std::vector<SXMIDIEvent> transform(const std::vector<SXMIDIEvent>& events) override { return events; }
};

struct Rig {
    std::shared_ptr<MIDITestBackend> backend = MIDITestBackend::install();
    std::shared_ptr<SXMIDI> hub = SXMIDI::make();
    MIDIEndpointRef sources[2] = {};

    Rig() {
        SXSettings::setEnableLogging(false);
        OSLogStore::shared().setEchoToStderr(false);
        MIDITestBackend::setDeliversSynchronously(true);
        sources[0] = backend->addSource("One", 101);
        sources[1] = backend->addSource("Two", 102);
        hub->openInput(MIDIUniqueID{101});
        hub->openInput(MIDIUniqueID{102});
        hub->addListener(std::make_shared<CheckingListener>());
        hub->addTransformer(std::make_shared<PassingTransformer>());
        hub->createVirtualPorts();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    std::vector<MIDIPacketData> pending;
    int pendingSource = 0;
    MIDITimeStamp time = 1;
    auto flush = [&] {
        if (pending.empty()) return;
        rig.backend->inject(rig.sources[pendingSource], pending);
        // The same list read as the event record reads whole lists, and as the hub's destination gets it.
        MIDIPacketListBuffer list(pending);
        SXMIDIEvent::midiEventsFrom(list.list());
        rig.backend->sendTo(rig.hub->virtualInput(), pending);
        pending.clear();
    };
    std::size_t at = 0;
    while (at + 3 <= size) {
        uint8_t control = data[at];
        std::size_t length = data[at + 1] | (std::size_t(data[at + 2]) << 8);
        at += 3;
        length = std::min(length, size - at);
        int source = control & 1;
        if ((control & 2) || source != pendingSource) flush();
        pendingSource = source;
        pending.push_back({time++, std::vector<uint8_t>(data + at, data + at + length)});
        at += length;
    }
    flush();
    std::vector<uint8_t> all(data, data + size);
    SXMIDIEvent::generateFrom(all);
    SXMIDIEvent::fromBytes(all, 0, false);
    SXMIDIEvent::fromBytes(all, 0, true);
    // Leave no SysEx of the shared state hanging into the next input.
    rig.hub->stopReceivingSysEx();
    return 0;
}
