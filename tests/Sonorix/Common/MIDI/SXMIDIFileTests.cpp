/*
 * Builds MIDI files as bytes in memory and checks what SXMIDIFile makes of them. A file is cut
 * into chunks, a track chunk into chunk events, and these become meta events and playable events
 * with positions in beats. Reading stops at the first chunk or event that makes no sense, keeps
 * what came before, and logs the byte found there with the count of bytes processed. The tests
 * compare those log lines too, so their wording and numbers are part of what is checked.
 */
#include "MIDILogMessages.h"
#include "OSLog.h"
#include "SXMIDIFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length is written with its high byte first and counts the body alone, not the eight bytes of
// tag and length: a body of four bytes gives 00 00 00 04.
Bytes chunk(const std::string& tag, const Bytes& body) {
    Bytes bytes(tag.begin(), tag.end());
    const auto n = static_cast<uint32_t>(body.size());
    bytes.insert(bytes.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    return bytes + body;
}

// The body is six bytes, so a header takes 14 bytes in all; the log lines below that say
// "processed 14" stop right behind it.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
    return chunk("MThd", {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                          uint8_t(division >> 8), uint8_t(division)});
}

Bytes track(const Bytes& body) { return chunk("MTrk", body); }

const Bytes endOfTrack = {0x00, 0xFF, 0x2F, 0x00};

SXMIDIFile file(const Bytes& bytes) { return SXMIDIFile("test.mid", bytes); }

// Makes a chunk without any file header; its events then count 480 ticks per beat, which the
// positions expected below rely on.
MIDIFileTrackChunk trackChunk(const Bytes& body) {
    auto bytes = track(body);
    auto chunk = MIDIFileTrackChunk::make(bytes);
    // EXPECT and not ASSERT, because the fatal form can only be used in a function that returns
    // void.
    EXPECT_TRUE(chunk);
    return *chunk;
}

}  // namespace

TEST(SXMIDIFile, HeaderAndTracksOfFormatZeroAndOne) {
    const Bytes tempoTrack = track(Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20} + endOfTrack);
    const Bytes noteTrack = track(Bytes{0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00} + endOfTrack);

    auto one = file(header(1, 2, 480) + tempoTrack + noteTrack);
    EXPECT_EQ(one.filename(), "test.mid");
    EXPECT_EQ(one.chunks().size(), 3u);
    EXPECT_EQ(one.format(), 1);
    EXPECT_EQ(one.numberOfTracks(), 2);
    EXPECT_EQ(one.timeDivision(), 480);
    EXPECT_EQ(one.ticksPerBeat(), 480);
    EXPECT_EQ(one.timeFormat(), MIDITimeFormat::ticksPerBeat);
    EXPECT_FALSE(one.framesPerSecond());
    EXPECT_FALSE(one.ticksPerFrame());
    ASSERT_EQ(one.trackChunks().size(), 2u);
    // trackChunks() holds both tracks, but tracks() leaves out the first one of a format-1 file,
    // whose place is that of the tempo track.
    ASSERT_EQ(one.tracks().size(), 1u);
    EXPECT_EQ(one.tracks()[0].chunk().rawData(), noteTrack);  // the tempo track is left out
    ASSERT_TRUE(one.tempoTrack());
    EXPECT_EQ(one.tempoTrack()->track().chunk().rawData(), tempoTrack);
    EXPECT_EQ(one.tempoTrack()->tempoData(), (Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    // 0x07A120 is 500000 µs per quarter, and 60000000 / 500000 = 120.
    EXPECT_EQ(one.tempoTrack()->tempo(), 120.0f);

    auto zero = file(header(0, 1, 96) + noteTrack);
    EXPECT_EQ(zero.format(), 0);
    EXPECT_EQ(zero.ticksPerBeat(), 96);
    EXPECT_EQ(zero.tracks().size(), 1u);
    // Format 0 has a single track that holds everything, so none is set aside.
    EXPECT_FALSE(zero.tempoTrack());

    // A format-1 file whose first track sets no tempo has no tempo track, and still leaves it out.
    auto noTempo = file(header(1, 2, 480) + noteTrack + noteTrack);
    EXPECT_FALSE(noTempo.tempoTrack());
    EXPECT_EQ(noTempo.tracks().size(), 1u);
}

TEST(SXMIDIFile, SMPTEDivisions) {
    struct Case {
        uint16_t division;
        int framesPerSecond;
        int ticksPerFrame;
    };
    // A set high bit marks frame-based time. The high byte is then the negative frame rate and the
    // low byte the ticks per frame: 0xE7 is -25 as a signed byte, giving 25, and 0x28 is 40.
    const Case cases[] = {{0xE728, 25, 40}, {0xE804, 24, 4}, {0xE350, 29, 80}, {0xE250, 30, 80}};
    for (const auto& c : cases) {
        auto smpte = file(header(0, 1, c.division) + track(endOfTrack));
        EXPECT_EQ(smpte.timeFormat(), MIDITimeFormat::framesPerSecond);
        EXPECT_EQ(smpte.framesPerSecond(), c.framesPerSecond);
        EXPECT_EQ(smpte.ticksPerFrame(), c.ticksPerFrame);
        EXPECT_FALSE(smpte.ticksPerBeat());
    }
}

TEST(SXMIDIFile, ReadsFromDiskOrHasOnlyItsName) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("sxmidifile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "song.mid";
    const Bytes bytes = header(0, 1, 480) + track(Bytes{0x00, 0x90, 0x3C, 0x64} + endOfTrack);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read below.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    SXMIDIFile fromURL(URL::fileURLWithPath(path));
    EXPECT_EQ(fromURL.filename(), "song.mid");
    EXPECT_EQ(fromURL.chunks().size(), 2u);
    EXPECT_EQ(SXMIDIFile(path.string()).tracks().size(), 1u);

    // A path that does not exist and a folder are treated alike: the name is kept, numbers read as
    // 0, and the lists and optional values are empty.
    for (const auto& unreadable : {folder / "missing.mid", folder}) {
        SXMIDIFile missing(URL::fileURLWithPath(unreadable));
        EXPECT_EQ(missing.filename(), unreadable.filename().string());
        EXPECT_TRUE(missing.chunks().empty());
        EXPECT_EQ(missing.format(), 0);
        EXPECT_EQ(missing.numberOfTracks(), 0);
        EXPECT_EQ(missing.timeDivision(), 0);
        EXPECT_FALSE(missing.timeFormat());
        EXPECT_FALSE(missing.ticksPerBeat());
        EXPECT_TRUE(missing.trackChunks().empty());
        EXPECT_TRUE(missing.tracks().empty());
    }
    std::filesystem::remove_all(folder);
}

TEST(MIDIFileTrackChunk, ParsesEventsWithRunningStatus) {
    auto events = trackChunk({0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}).chunkEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].data, (Bytes{0x00, 0x90, 0x3C, 0x64}));
    EXPECT_FALSE(events[0].runningStatus);
    EXPECT_EQ(events[0].timeOffset, 0);
    EXPECT_EQ(events[1].data, (Bytes{0x60, 0x3C, 0x00}));
    // Only an event that leaves out its status byte carries the running status; the first one,
    // with 0x90 in its own data, has none.
    EXPECT_EQ(events[1].runningStatus, 0x90);
    EXPECT_EQ(events[1].timeOffset, 0);
    EXPECT_EQ(events[1].deltaTime(), 96u);
    EXPECT_EQ(events[2].data, (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    // timeOffset is the sum of the deltas before the event, not counting its own: 0 + 96 here, and
    // still 0 for the second event.
    EXPECT_EQ(events[2].timeOffset, 96);
    for (const auto& event : events) {
        EXPECT_EQ(event.timeDivision, 480);
        EXPECT_EQ(event.timeFormat, MIDITimeFormat::ticksPerBeat);
    }

    SXMIDIFileTrack track(trackChunk({0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
    auto metas = track.metaEvents();
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(metas[0].type(), SXMIDIMetaEventType::endOfTrack);
    // 96 ticks / 480 ticks per beat = 0.2, which is also the track's length as its last event
    // stands there.
    EXPECT_DOUBLE_EQ(*metas[0].positionInBeats, 0.2);
    EXPECT_DOUBLE_EQ(track.length(), 0.2);
    // Of the three chunk events the meta event is left out here, and the running status is written
    // back into the second note.
    ASSERT_EQ(track.events().size(), 2u);
    EXPECT_EQ(track.events()[1].bytes(), (Bytes{0x90, 0x3C, 0x00}));
    EXPECT_DOUBLE_EQ(*track.events()[1].positionInBeats(), 0.2);
}

TEST(MIDIFileTrackChunk, CutsEachKindOfEvent) {
    struct Case {
        const char* name;
        Bytes body;
        std::vector<Bytes> events;  // each event's data: delta time and own bytes
        std::vector<std::string> log;
    };
    // The count in a log line includes the delta time already read: after the SysEx, 4 + 6 bytes
    // of events and one of delta make 11 of 13, and 60 is the data byte 0x3C found where a status
    // was needed. An event cut by the end, or one whose length runs past it, is kept with the
    // bytes there are and nothing is logged. A delta time with no event after it is dropped, also
    // without a log entry.
    const Case cases[] = {
        {"program change and channel pressure",
         {0x00, 0xC0, 0x05, 0x00, 0xD0, 0x40},
         {{0x00, 0xC0, 0x05}, {0x00, 0xD0, 0x40}},
         {}},
        {"pitch wheel under running status",
         {0x00, 0xE1, 0x00, 0x40, 0x10, 0x7F, 0x7F},
         {{0x00, 0xE1, 0x00, 0x40}, {0x10, 0x7F, 0x7F}},
         {}},
        {"program change under running status", {0x00, 0xC2, 0x01, 0x05, 0x02}, {{0x00, 0xC2, 0x01}, {0x05, 0x02}}, {}},
        {"SysEx cancels running status",
         {0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0x3C, 0x00},
         {{0x00, 0x90, 0x3C, 0x64}, {0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7}},
         {"error parsing midi file - byte is 60, processed 11 of 13"}},
        {"a meta event cancels it too", {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 0x3C},
         {{0x00, 0x90, 0x3C, 0x64}, {0x00, 0xFF, 0x01, 0x01, 'x'}},
         {"error parsing midi file - byte is 60, processed 10 of 11"}},
        {"data byte with no running status",
         {0x00, 0x3C, 0x40},
         {},
         {"error parsing midi file - byte is 60, processed 1 of 3"}},
        {"unknown meta type",
         {0x00, 0xFF, 0x60, 0x00},
         {},
         {"error parsing midi file - byte is 255, processed 1 of 4"}},
        {"system byte first", {0x00, 0xF8}, {}, {"error parsing midi file - byte is 248, processed 1 of 2"}},
        {"body ends after a delta time", {0x00, 0xC0, 0x05, 0x81, 0x00}, {{0x00, 0xC0, 0x05}}, {}},
        {"message cut by the end", {0x00, 0x90, 0x3C}, {{0x00, 0x90, 0x3C}}, {}},
        {"meta length past the end", {0x00, 0xFF, 0x03, 0x7F, 'a', 'b'}, {{0x00, 0xFF, 0x03, 0x7F, 'a', 'b'}}, {}},
        {"SysEx length past the end",
         {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01},
         {{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}},
         {}},
        {"delta time running to the end", {0x00, 0xC0, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {{0x00, 0xC0, 0x05}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the log compared below holds no lines of earlier cases.
        OSLogCapture capture;
        std::vector<Bytes> events;
        for (const auto& event : trackChunk(c.body).chunkEvents()) events.push_back(event.data);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(midiMessages(capture), c.log);
    }
}

TEST(SXMIDIFile, ReadsAFormatOneSongIntoEvents) {
    // The second tempo comes after a delta of 0x87 0x40 = 7 * 128 + 64 = 960 ticks, which is 2
    // beats at 480 ticks per beat.
    const Bytes conductor = track(Bytes{0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g',   // track name
                                        0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  // 4/4
                                        0x00, 0xFF, 0x51, 0x03, 0x0A, 0xAE, 0x60,        // 700000 µs: 85.7142
                                        0x87, 0x40, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // at beat 2: 120
                                        0x00, 0xFF, 0x2F, 0x00});
    const Bytes bass = track(Bytes{0x00, 0xFF, 0x03, 0x04, 'B', 'a', 's', 's',
                                   0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,  // GM on
                                   0x00, 0xB1, 0x07, 0x64,                          // volume
                                   0x00, 0x91, 0x24, 0x70,                          // note on
                                   0x83, 0x60, 0x24, 0x00,                          // running status: off
                                   0x00, 0x26, 0x60,                                // next note on
                                   0x83, 0x60, 0x81, 0x26, 0x40,                    // note off
                                   0x00, 0xFF, 0x2F, 0x00});
    auto song = file(header(1, 2, 480) + conductor + bass);
    ASSERT_TRUE(song.tempoTrack());
    EXPECT_EQ(song.tempoTrack()->tempo(), 85.7142f);  // the first set-tempo event
    EXPECT_EQ(song.tempoTrack()->name(), "Song");
    auto tempi = song.tempoTrack()->metaEvents();
    // Name, time signature, two tempos and end of track, so index 3 is the second tempo.
    ASSERT_EQ(tempi.size(), 5u);
    EXPECT_EQ(tempi[3].type(), SXMIDIMetaEventType::setTempo);
    EXPECT_DOUBLE_EQ(*tempi[3].positionInBeats, 2.0);
    EXPECT_DOUBLE_EQ(song.tempoTrack()->length(), 2.0);

    const auto tracks = song.tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const auto& track = tracks[0];
    EXPECT_EQ(track.name(), "Bass");
    struct Expected {
        Bytes bytes;
        double beats;
    };
    // The SysEx keeps the length byte 0x05 that the file puts after 0xF0. Each delta of 0x83 0x60
    // is 480 ticks, one beat. The events at beat 1 had no status in the file and get 0x91 from the
    // running status, while the last one brings its own 0x81.
    const Expected expected[] = {{{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 0},
                                 {{0xB1, 0x07, 0x64}, 0},
                                 {{0x91, 0x24, 0x70}, 0},
                                 {{0x91, 0x24, 0x00}, 1},
                                 {{0x91, 0x26, 0x60}, 1},
                                 {{0x81, 0x26, 0x40}, 2}};
    auto events = track.events();
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].bytes(), expected[i].bytes) << i;
        EXPECT_DOUBLE_EQ(*events[i].positionInBeats(), expected[i].beats) << i;
    }
    // The six events without the SysEx.
    EXPECT_EQ(track.channelEvents().size(), 5u);
    EXPECT_DOUBLE_EQ(track.length(), 2.0);
}

TEST(SXMIDIFileTempoTrack, TempoFromMicrosecondsPerQuarter) {
    struct Case {
        Bytes tempoData;
        float tempo;
    };
    // The last three bytes are the µs per quarter, high byte first, and the tempo is 60000000
    // divided by them, cut off after four decimals: 333333 gives 180.00018 and so 180.0001. Zero
    // and empty data fall back to 120, which also avoids a division by zero.
    const Case cases[] = {
        {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 120.0f},    // 500000
        {{0xFF, 0x51, 0x03, 0x0A, 0xAE, 0x60}, 85.7142f},  // 700000: truncated, not rounded
        {{0xFF, 0x51, 0x03, 0x05, 0x16, 0x15}, 180.0001f}, // 333333
        {{0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, 120.0f},    // no time per quarter: the default, not infinity
        {{0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}, 3.5762f},
        {{0x00, 0x01}, 60000000.0f},                       // fewer than three bytes: all of them (1 µs)
        {{}, 120.0f},
    };
    auto tempoTrack =
        SXMIDIFileTempoTrack::make(trackChunk(Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20} + endOfTrack));
    ASSERT_TRUE(tempoTrack);
    for (const auto& c : cases) {
        // tempo() has to follow the new data; the 120 of the track it was made from must not
        // stick.
        tempoTrack->setTempoData(c.tempoData);
        EXPECT_EQ(tempoTrack->tempo(), c.tempo);
    }
    // A track without a set-tempo event cannot be made into a tempo track.
    EXPECT_FALSE(SXMIDIFileTempoTrack::make(trackChunk(endOfTrack)));
}

TEST(SXMIDIFileTrack, Names) {
    struct Case {
        Bytes body;
        std::optional<std::string> name;
    };
    // The name is the text of a track name event (0xFF 0x03) and must be valid UTF-8; 0xC3 0xA9 is
    // one character in two bytes. In the fifth case the note number is 3, the same value as the
    // track name type, and must not be taken for it; the real name comes one event later.
    const Case cases[] = {
        {Bytes{0x00, 0xFF, 0x03, 0x04, 'B', 'a', 's', 's'} + endOfTrack, "Bass"},
        {Bytes{0x00, 0xFF, 0x03, 0x04, 0xC3, 0xA9, 't', 'e'} + endOfTrack, "\xC3\xA9te"},
        {Bytes{0x00, 0xFF, 0x03, 0x02, 0xC3, 0x28} + endOfTrack, std::nullopt},  // not UTF-8
        {Bytes{0x00, 0xFF, 0x01, 0x02, 'h', 'i'} + endOfTrack, std::nullopt},    // a text event is no name
        {Bytes{0x00, 0x90, 0x03, 0x40, 0x00, 0xFF, 0x03, 0x01, 'A'}, "A"},        // data byte 3 is no kind
        {endOfTrack, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SXMIDIFileTrack(trackChunk(c.body)).name(), c.name);
}

TEST(SXMIDIFile, TruncatedOrLyingFiles) {
    const Bytes good = header(0, 1, 480) + track(Bytes{0x00, 0x90, 0x3C, 0x64} + endOfTrack);
    // Overwrites the length of the chunk that starts at the given index, skipping its four tag
    // bytes. It works on a copy, so the good file stays as it was for the other cases.
    auto lengthSaying = [](Bytes bytes, std::size_t at, uint32_t length) {
        bytes[at + 4] = uint8_t(length >> 24), bytes[at + 5] = uint8_t(length >> 16);
        bytes[at + 6] = uint8_t(length >> 8), bytes[at + 7] = uint8_t(length);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t chunks;
        std::size_t tracks;
        std::vector<std::string> log;
    };
    // The good file has 30 bytes: 14 of header, then a track with 8 of tag and length and 8 of
    // body. A chunk whose length runs past the end is refused whole, unlike a cut event inside a
    // track. Nothing is searched for after a bad spot, so the track behind the unknown chunk is
    // not read, and garbage in front leaves no chunks at all. The logged byte is the first of the
    // refused chunk: 77 is 'M', 88 is 'X'.
    const Case cases[] = {
        {"empty", {}, 0, 0, {}},
        {"whole", good, 2, 1, {}},
        {"cut inside the track", Bytes(good.begin(), good.end() - 3), 1, 0,
         {"error parsing midi file - byte is 77, processed 14 of 27"}},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 10), 0, 0,
         {"error parsing midi file - byte is 77, processed 0 of 10"}},
        {"track claims 4 GB", lengthSaying(good, 14, 0xFFFFFFFF), 1, 0,
         {"error parsing midi file - byte is 77, processed 14 of 30"}},
        {"header claims more", lengthSaying(good, 0, 100), 0, 0,
         {"error parsing midi file - byte is 77, processed 0 of 30"}},
        {"unknown chunk", good + chunk("XFIL", {1, 2, 3}) + track(endOfTrack), 2, 1,
         {"error parsing midi file - byte is 88, processed 30 of 53"}},
        {"fewer than nine bytes left", good + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 0}, 2, 1,
         {"error parsing midi file - byte is 77, processed 30 of 38"}},
        {"trailing garbage",
         good + Bytes(20, 0xAA),
         2,
         1,
         {"error parsing midi file - byte is 170, processed 30 of 50"}},
        {"a header between tracks", good + header(0, 1, 480) + track(endOfTrack), 4, 0, {}},
        {"two headers first", header(0, 1, 480) + good, 3, 1, {}},
        {"garbage first", Bytes(3, 0) + good, 0, 0, {"error parsing midi file - byte is 0, processed 0 of 33"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OSLogCapture capture;
        auto read = file(c.bytes);
        EXPECT_EQ(read.chunks().size(), c.chunks);
        EXPECT_EQ(read.tracks().size(), c.tracks);
        EXPECT_EQ(midiMessages(capture), c.log);
    }
}

TEST(SXMIDIFile, ShortHeaderReadsMissingFieldsAsAbsent) {
    // The body holds three of the six bytes: a whole format field, half of the track count, and no
    // division. A field that is not there in full reads as 0, and without a division there is no
    // time format either.
    auto shortHeader = file(chunk("MThd", {0x00, 0x01, 0x00}) + track(endOfTrack) + track(endOfTrack));
    ASSERT_TRUE(shortHeader.headerChunk());
    EXPECT_EQ(shortHeader.format(), 1);
    EXPECT_EQ(shortHeader.numberOfTracks(), 0);
    EXPECT_EQ(shortHeader.timeDivision(), 0);
    EXPECT_FALSE(shortHeader.timeFormat());
    EXPECT_FALSE(shortHeader.ticksPerBeat());
    EXPECT_FALSE(shortHeader.framesPerSecond());
    // The tracks come from the chunks and not from the count in the header, which reads as 0 here.
    // The format is 1, so the first of the two is left out.
    EXPECT_EQ(shortHeader.tracks().size(), 1u);
}
