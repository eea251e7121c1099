/*
 * Exercises a byte ring that carries tagged, time-stamped MIDI events from one thread to another,
 * and the step that turns what is queued into packet lists. A reader looks at the oldest event's
 * header with front, which removes nothing, then takes the event with pop or discard. A push that
 * finds too little room is refused whole and counted in dropped, so the tests can balance events
 * read against events refused. Draining uses up the ring and groups neighbouring events of one
 * tag.
 */
#include "JackMIDIBackend.h"
#include "MIDIEventRing.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
// Takes the oldest event: front gives its size for the buffer, and pop's return value trims that
// to what was copied. An empty ring gives an empty vector and leaves the caller's header as it
// was.
std::vector<Byte> popAll(MIDIEventRing& ring, MIDIEventRing::Header* header = nullptr) {
    MIDIEventRing::Header h;
    if (!ring.front(h)) return {};
    if (header) *header = h;
    std::vector<Byte> bytes(h.size);
    bytes.resize(ring.pop(bytes.data(), bytes.size()));
    return bytes;
}
}  // namespace

TEST(MIDIEventRing, keepsEventsInOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    MIDIEventRing ring(64);  // room for 64 bytes: 16 of header per event
    ASSERT_EQ(ring.capacity(), 64u);
    std::vector<Byte> note{0x90, 60, 100};
    // Cycle enough times that events straddle the end of the buffer.
    for (int round = 0; round < 50; ++round) {
        // A round takes 19 + 18 = 37 of the 64 bytes and is read empty before the next, so both
        // pushes must succeed while the start offset keeps moving.
        ASSERT_TRUE(ring.push(uint32_t(round), 1000 + round, note.data(), note.size()));
        ASSERT_TRUE(ring.push(uint32_t(round) + 100, 2000 + round, note.data(), 2));
        MIDIEventRing::Header header;
        EXPECT_EQ(popAll(ring, &header), note);
        EXPECT_EQ(header.tag, uint32_t(round));
        EXPECT_EQ(header.time, MIDITimeStamp(1000 + round));
        EXPECT_EQ(popAll(ring, &header), std::vector<Byte>(note.begin(), note.begin() + 2));
        EXPECT_EQ(header.tag, uint32_t(round) + 100);
    }
    EXPECT_EQ(ring.dropped(), 0u);

    // Full: the third event of 19 bytes does not fit in 64, and is dropped whole.
    EXPECT_TRUE(ring.push(1, 1, note.data(), 3));
    EXPECT_TRUE(ring.push(2, 1, note.data(), 3));
    EXPECT_TRUE(ring.push(3, 1, note.data(), 3));
    // Three events hold 57 bytes, leaving 7 where 19 are needed.
    EXPECT_FALSE(ring.push(4, 1, note.data(), 3));
    std::vector<Byte> huge(ring.largestEvent() + 1, 0xF0);
    EXPECT_FALSE(ring.push(5, 1, huge.data(), huge.size()));
    EXPECT_EQ(ring.dropped(), 2u);
    for (uint32_t tag = 1; tag <= 3; ++tag) {
        MIDIEventRing::Header header;
        EXPECT_EQ(popAll(ring, &header).size(), 3u);
        EXPECT_EQ(header.tag, tag);
    }
    MIDIEventRing::Header none;
    EXPECT_FALSE(ring.front(none));
    EXPECT_EQ(ring.pop(nullptr, 0), 0u);
}

TEST(MIDIEventRing, popCopiesNoMoreThanTheReaderHasRoomFor) {
    MIDIEventRing ring(256);
    std::vector<Byte> sysEx(40, 0x11);
    ASSERT_TRUE(ring.push(7, 5, sysEx.data(), sysEx.size()));
    ASSERT_TRUE(ring.push(8, 6, sysEx.data(), 1));
    std::array<Byte, 16> small{};
    small.fill(0xEE);
    EXPECT_EQ(ring.pop(small.data(), 8), 8u);
    EXPECT_EQ(small[8], 0xEE);
    MIDIEventRing::Header header;
    ASSERT_TRUE(ring.front(header));  // the short read removed the whole event
    EXPECT_EQ(header.tag, 8u);
    ring.discard();
    EXPECT_FALSE(ring.front(header));
}

TEST(MIDIEventRing, aProducerAndAConsumerOnTwoThreadsLoseAndReorderNothingThatWasAccepted) {
    MIDIEventRing ring(1024);
    constexpr uint32_t kEvents = 200000;
    std::vector<uint32_t> accepted;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kEvents; ++i) {
            Byte bytes[4] = {Byte(i), Byte(i >> 8), Byte(i >> 16), Byte(i % 3)};
            // The producer never retries. The main thread reads accepted only after the join, so
            // it needs no lock.
            if (ring.push(i, i, bytes, 1 + i % 4)) accepted.push_back(i);
        }
    });
    std::vector<uint32_t> seen;
    bool corrupt = false;
    auto drain = [&] {
        MIDIEventRing::Header header;
        while (ring.front(header)) {
            Byte bytes[8];
            std::size_t n = ring.pop(bytes, sizeof bytes);
            uint32_t i = header.tag;
            // Event 5, for example, must arrive with 2 bytes, time 5 and first byte 5.
            corrupt |= n != 1 + i % 4 || header.time != i || bytes[0] != Byte(i);
            seen.push_back(i);
        }
    };
    while (producer.joinable()) {
        drain();
        // A push ends up either read or dropped, so the sum reaches kEvents only after the last
        // one. Joining sooner would stop the draining while pushes go on.
        if (seen.size() + ring.dropped() >= kEvents) producer.join();
    }
    drain();
    EXPECT_FALSE(corrupt);
    EXPECT_EQ(seen, accepted);
    EXPECT_EQ(seen.size() + ring.dropped(), kEvents);
}

TEST(JackMIDIBackend, drainedEventsBecomePacketListsOnePerRunOfTheSameTag) {
    MIDIEventRing ring(4096);
    std::vector<Byte> on{0x90, 60, 100}, off{0x80, 60, 0}, clock{0xF8};
    std::vector<Byte> longSysEx(70000 - 2, 0x22);  // too big for the ring: dropped, counted
    longSysEx.insert(longSysEx.begin(), 0xF0);
    longSysEx.push_back(0xF7);
    std::vector<Byte> sysEx(300, 0x33);  // longer than a packet's declared 256 bytes
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    // The tags run 1, 1, 2, 2, 2, 1. The 70000-byte SysEx is refused without splitting tag 2's
    // run, and the last event starts a third list: joining the first would lose the order.
    ring.push(1, 10, on.data(), on.size());
    ring.push(1, 0, clock.data(), clock.size());
    ring.push(2, 30, off.data(), off.size());
    ring.push(2, 31, longSysEx.data(), longSysEx.size());
    ring.push(2, 32, sysEx.data(), sysEx.size());
    ring.push(1, 40, off.data(), off.size());

    auto lists = JackMIDIBackend::drainIntoPacketLists(ring);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].first, 1u);
    EXPECT_EQ(lists[0].second.packets(), (std::vector<MIDIPacketData>{{10, on}, {1, clock}}));  // never time 0
    EXPECT_EQ(lists[1].first, 2u);
    EXPECT_EQ(lists[1].second.packets(), (std::vector<MIDIPacketData>{{30, off}, {32, sysEx}}));
    EXPECT_EQ(lists[2].second.packets(), (std::vector<MIDIPacketData>{{40, off}}));
    EXPECT_EQ(ring.dropped(), 1u);
    EXPECT_TRUE(JackMIDIBackend::drainIntoPacketLists(ring).empty());
}

TEST(JackMIDIBackend, uniqueIDsOfPortNamesArePositiveAndTheSameEachTime) {
    for (std::string name : {"", "system:midi_capture_1", "a2j:Keyboard [20] (capture): Keyboard MIDI 1"}) {
        MIDIUniqueID id = JackMIDIBackend::uniqueIDForPortName(name);
        EXPECT_GT(id, 0) << name;
        EXPECT_EQ(id, JackMIDIBackend::uniqueIDForPortName(name)) << name;
    }
    EXPECT_NE(JackMIDIBackend::uniqueIDForPortName("system:midi_capture_1"),
              JackMIDIBackend::uniqueIDForPortName("system:midi_capture_2"));
}
