/*
 * Feeds system messages to a real-time listener and checks its transport state, the calls its
 * observers get and the text it logs. Start and continue lead to playing; stop pauses a playing
 * transport and stops a paused one. Observers are told in the order they were added, once for each
 * time they were added. The listener holds them weakly, so the tests keep them alive through
 * shared pointers of their own.
 */
#include "MIDILogMessages.h"
#include "OSLog.h"
#include "SXMIDISystemRealTimeListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using State = SXMIDISystemRealTimeListener::SRTState;

// Writes into a vector owned by the test, so several observers can share one list and their order
// shows. The vector has to outlive the observer.
class RecordingObserver : public SXMIDISystemRealTimeObserver {
public:
    explicit RecordingObserver(std::vector<std::string>& calls, std::string name = "")
        : calls_(calls), name_(std::move(name)) {}
    void startSRT(SXMIDISystemRealTimeListener& listener) override { record("start", listener); }
    void stopSRT(SXMIDISystemRealTimeListener& listener) override { record("stop", listener); }
    void continueSRT(SXMIDISystemRealTimeListener& listener) override { record("continue", listener); }

    // Null until the first call. It is compared by address and not used to reach the listener.
    SXMIDISystemRealTimeListener* lastListener = nullptr;

private:
    void record(const std::string& call, SXMIDISystemRealTimeListener& listener) {
        calls_.push_back(name_ + call);
        lastListener = &listener;
    }
    std::vector<std::string>& calls_;
    std::string name_;
};

}  // namespace

TEST(SXMIDISystemRealTimeListener, TransportStateMachine) {
    struct Case {
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<State> states;  // after each message
        std::vector<std::string> calls;
        std::vector<std::string> log;
    };
    // A stop is announced each time, even if nothing is playing: 0xFA, 0xFC, 0xFC goes through
    // playing, paused and stopped, and the observer is told to stop twice.
    const Case cases[] = {
        {{{0xFA}, {0xFC}, {0xFC}},
         {State::playing, State::paused, State::stopped},
         {"start", "stop", "stop"},
         {"Incoming MMC [Start]", "Incoming MMC [Stop]", "Incoming MMC [Stop]"}},
        {{{0xFC}}, {State::stopped}, {"stop"}, {"Incoming MMC [Stop]"}},
        {{{0xFB}}, {State::playing}, {"continue"}, {"Incoming MMC [Continue]"}},
        {{{0xFA}, {0xFC}, {0xFB}, {0xFA}},
         {State::playing, State::paused, State::playing, State::playing},
         {"start", "stop", "continue", "start"},
         {"Incoming MMC [Start]", "Incoming MMC [Stop]", "Incoming MMC [Continue]", "Incoming MMC [Start]"}},
        // Clock, song position, a channel message and nothing at all change nothing and tell nobody.
        {{{0xFA}, {0xF8}, {0xF2, 0x10, 0x00}, {0x90, 0x3C, 0x40}, {}, {0xFF}},
         {State::playing, State::playing, State::playing, State::playing, State::playing, State::playing},
         {"start"},
         {"Incoming MMC [Start]"}},
    };
    for (const auto& c : cases) {
        // Made anew for each case and before any message is sent, so it holds the log lines of
        // this case alone.
        OSLogCapture capture;
        std::vector<std::string> calls;
        auto listener = SXMIDISystemRealTimeListener::make();
        // This local pointer keeps the observer alive during the loop, as the listener does not.
        auto observer = std::make_shared<RecordingObserver>(calls);
        listener->addObserver(observer);
        std::vector<State> states;
        for (const auto& message : c.bytes) {
            listener->receivedMIDISystemCommand(message, 0);
            // Recorded after each message, including ignored ones, so the states match the
            // messages one for one while calls and log lines may be fewer.
            states.push_back(listener->state());
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(midiMessages(capture), c.log);
        // Holds because each case in the table causes at least one call; with none the pointer
        // would still be null.
        EXPECT_EQ(observer->lastListener, listener.get());
    }
}

TEST(SXMIDISystemRealTimeListener, HearsNothingAsAHubListener) {
    std::vector<std::string> calls;
    auto listener = SXMIDISystemRealTimeListener::make();
    auto observer = std::make_shared<RecordingObserver>(calls);
    listener->addObserver(observer);
    // Going through the base type picks the overload with a port ID, the form a hub listener
    // receives. The start byte sent that way changes no state, unlike the two-argument call used
    // in the other tests.
    SXMIDIListener& asListener = *listener;
    asListener.receivedMIDISystemCommand({0xFA}, MIDIUniqueID{1}, 0);
    EXPECT_EQ(listener->state(), State::stopped);
    EXPECT_TRUE(calls.empty());
}

TEST(SXMIDISystemRealTimeListener, ObserversInOrderWithDuplicates) {
    std::vector<std::string> calls;
    auto listener = SXMIDISystemRealTimeListener::make();
    auto a = std::make_shared<RecordingObserver>(calls, "a.");
    auto b = std::make_shared<RecordingObserver>(calls, "b.");
    listener->addObserver(a);
    listener->addObserver(b);
    listener->addObserver(a);
    listener->receivedMIDISystemCommand({0xFA}, 0);
    // Adding the same observer twice makes two entries, so it is told twice, each time at its own
    // place in the list.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.start", "b.start", "a.start"}));

    calls.clear();
    listener->removeObserver(*a);  // every entry of it
    listener->receivedMIDISystemCommand({0xFC}, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"b.stop"}));

    calls.clear();
    {
        auto gone = std::make_shared<RecordingObserver>(calls, "gone.");
        listener->addObserver(gone);
    }  // held weakly: an observer that is gone is not told
    listener->receivedMIDISystemCommand({0xFB}, 0);
    // a was removed and the third observer has been destroyed, so b is the one left to hear the
    // continue.
    EXPECT_EQ(calls, (std::vector<std::string>{"b.continue"}));

    listener->removeAllObserver(a.get());  // empties the list whatever it is given
    EXPECT_TRUE(listener->observers().empty());
}
