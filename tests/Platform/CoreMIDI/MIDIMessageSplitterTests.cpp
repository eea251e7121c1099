/*
 * Feeds MIDI byte streams, cut into packets at chosen places, to a splitter and checks the whole
 * messages it hands back. The split helper builds one packet list per call and collects what the
 * callback receives, in order of completion. The splitter object holds the state between calls, so
 * a test that reuses one sees a message begun in one list finished in the next.
 */
#include "MIDIMessageSplitter.h"

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<Byte>;

// Feeds `bytes` cut before each index of `cuts` (a packet per piece, one list) and returns the messages.
std::vector<Bytes> split(MIDIMessageSplitter& splitter, const Bytes& bytes, std::vector<std::size_t> cuts = {}) {
    std::vector<MIDIPacketData> pieces;
    std::size_t start = 0;
    // The end of the stream is the last cut: {1, 4} over 6 bytes gives pieces of 1, 3 and 2 bytes.
    // Cuts must ascend and stay within the bytes, or the iterator ranges are invalid.
    cuts.push_back(bytes.size());
    for (auto cut : cuts) {
        pieces.push_back({MIDITimeStamp(100 + start), Bytes(bytes.begin() + long(start), bytes.begin() + long(cut))});
        start = cut;
    }
    MIDIPacketListBuffer list(pieces);
    std::vector<Bytes> messages;
    splitter.feed(list.list(), [&](MIDITimeStamp, const Byte* data, std::size_t size) {
        messages.emplace_back(data, data + size);
    });
    return messages;
}
}  // namespace

TEST(MIDIMessageSplitter, cutsStreamsIntoWholeMessages) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::size_t> cuts;
        std::vector<Bytes> expected;
    };
    // Messages are expected in the order they are completed, so the 0xF8 inside a note comes
    // before that note. After 0xF6 the two 9s have no running status to belong to and vanish.
    const std::vector<Case> cases = {
        {"three messages in one packet", {0x90, 60, 100, 0xC1, 5, 0xE0, 0, 64}, {}, {{0x90, 60, 100}, {0xC1, 5}, {0xE0, 0, 64}}},
        {"running status written out", {0x90, 60, 100, 62, 90, 64, 0}, {}, {{0x90, 60, 100}, {0x90, 62, 90}, {0x90, 64, 0}}},
        {"message split across packets", {0x90, 60, 100, 0xB0, 7, 127}, {1, 4}, {{0x90, 60, 100}, {0xB0, 7, 127}}},
        {"real-time inside a message and a SysEx", {0x90, 0xF8, 60, 100, 0xF0, 1, 0xFE, 2, 0xF7}, {6},
         {{0xF8}, {0x90, 60, 100}, {0xFE}, {0xF0, 1, 2, 0xF7}}},
        {"SysEx gathered across packets", {0xF0, 0x7E, 1, 2, 3, 0xF7}, {2, 3}, {{0xF0, 0x7E, 1, 2, 3, 0xF7}}},
        {"SysEx interrupted by a status byte is dropped", {0xF0, 1, 2, 0x80, 60, 0}, {}, {{0x80, 60, 0}}},
        {"system common messages and no running status after them", {0xF2, 1, 2, 0xF3, 4, 0xF6, 9, 9, 0xF1, 3},
         {}, {{0xF2, 1, 2}, {0xF3, 4}, {0xF6}, {0xF1, 3}}},
        {"stray data and undefined status bytes skipped", {5, 6, 0xF4, 7, 0xF5, 0xF7, 0xD3, 40}, {}, {{0xD3, 40}}},
        {"unfinished message left at the end", {0x90, 60}, {}, {}},
    };
    for (const auto& c : cases) {
        MIDIMessageSplitter splitter;
        EXPECT_EQ(split(splitter, c.bytes, c.cuts), c.expected) << c.name;
    }
}

TEST(MIDIMessageSplitter, keepsItsStateFromOneListToTheNextUntilReset) {
    MIDIMessageSplitter splitter;
    EXPECT_TRUE(split(splitter, {0xF0, 1, 2}).empty());
    EXPECT_EQ(split(splitter, {3, 0xF7, 0x90, 60}), (std::vector<Bytes>{{0xF0, 1, 2, 3, 0xF7}}));
    // The 100 completes the note left open by the list before, and 61, 0 reuse its 0x90. After the
    // reset, 62, 1 have no status to reuse.
    EXPECT_EQ(split(splitter, {100, 61, 0}), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 61, 0}}));
    splitter.reset();
    EXPECT_TRUE(split(splitter, {62, 1}).empty());
}

TEST(MIDIMessageSplitter, dropsASysExLongerThanItsCapAndCarriesOn) {
    MIDIMessageSplitter splitter(8);
    Bytes bytes{0xF0};
    // This SysEx is 22 bytes long and passes the cap of 8 in the second packet, so the dropping
    // must last into the third.
    bytes.insert(bytes.end(), 20, 0x11);
    bytes.insert(bytes.end(), {0xF7, 0xF0, 1, 0xF7});
    EXPECT_EQ(split(splitter, bytes, {5, 13}), (std::vector<Bytes>{{0xF0, 1, 0xF7}}));
}

TEST(MIDIMessageSplitter, readsEachPacketOnlyUpToItsLengthAndStampsTheCompletingPacketsTime) {
    MIDIPacketListBuffer list({{10, {0x90, 60}}, {20, {100}}, {30, {}}, {40, {0x80, 60, 0}}});
    std::vector<std::pair<MIDITimeStamp, Bytes>> messages;
    MIDIMessageSplitter splitter;
    splitter.feed(list.list(), [&](MIDITimeStamp time, const Byte* data, std::size_t size) {
        messages.emplace_back(time, Bytes(data, data + size));
    });
    EXPECT_EQ(messages, (std::vector<std::pair<MIDITimeStamp, Bytes>>{{20, {0x90, 60, 100}}, {40, {0x80, 60, 0}}}));
}
