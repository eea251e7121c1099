/*
 * Checks the process-wide private notification centre: what a post puts into its notification, and
 * when and on which thread observers run. Recorder keeps the notifications of one name, while
 * Everything turns whatever arrives into text so that two runs can be compared. A post from an
 * ordinary thread reaches its observers before the call returns; one from a thread inside a
 * RenderThreadScope waits in a bounded queue until DispatchQueue::main().drain(). The centre, its
 * queue and its count of dropped posts outlive a test, so observers are removed at the end and
 * counts are compared with an earlier reading. The last test stands apart and checks the raw
 * values of the mod-wheel destinations.
 */
#include "LocalNotificationCenter.h"

#include "DispatchQueue.h"
#include "ModwheelDestination.h"
#include "RenderThreadScope.h"
#include "SubhowlPreset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Observes one name on the private centre for the length of a test.
struct Recorder {
    explicit Recorder(const std::string& name) {
        // The callback keeps this object's address, so a Recorder must stay where it was built
        // until its destructor has removed the observer; a copy would not receive anything and
        // would remove the same token again.
        token = LocalNotificationCenter::shared()->center().addObserver(
            name, nullptr, [this](const Notification& n) { received.push_back(n); });
    }
    ~Recorder() { LocalNotificationCenter::shared()->center().removeObserver(token); }
    NotificationCenter::ObserverToken token;
    std::vector<Notification> received;
};

// Posts identify an instrument by the address of its string, not by the text. Namespace scope
// keeps both addresses valid and distinct however late a queued post is delivered.
const std::string instrumentUid = "A1B2";
const std::string otherUid = "C3D4";

// Every notification on the private centre, as text (name, object, each user-info entry with its type), and
// the thread it arrived on.
struct Everything {
    Everything() {
        token = LocalNotificationCenter::shared()->center().addObserver("", nullptr, [this](const Notification& n) {
            // Observers run on whichever thread posts or drains, so both lists grow under one lock
            // and entry i of threads belongs to entry i of received.
            std::lock_guard lock(mutex);
            received.push_back(describe(n));
            threads.push_back(std::this_thread::get_id());
        });
    }
    ~Everything() { LocalNotificationCenter::shared()->center().removeObserver(token); }

    // Two notifications give equal text only when name, object address, entry order, value types
    // and values agree. A key of 36 reads "key=u8 36"; a preset is written as its address, so an
    // equal copy of the preset would differ.
    static std::string describe(const Notification& n) {
        std::ostringstream text;
        text << n.name << " from " << n.object;
        for (const auto& [key, value] : n.userInfo) {
            text << " " << key << "=";
            // any_cast on a pointer yields null on a mismatch instead of throwing, and it matches
            // the exact type only: an int 36 ends up as "a value of another type". The cast of the
            // byte to int prints a number where the stream would print a character.
            if (auto* f = std::any_cast<float>(&value)) text << "float " << *f;
            else if (auto* b = std::any_cast<std::uint8_t>(&value)) text << "u8 " << int(*b);
            else if (auto* p = std::any_cast<BaseParameter>(&value)) text << "param " << p->identifier();
            else if (auto* s = std::any_cast<std::shared_ptr<SubhowlPreset>>(&value)) text << "preset " << s->get();
            else text << "a value of another type";
        }
        return text.str();
    }
    // Empties both lists, so anything to be checked in threads has to be read before this call.
    // The next batch then starts from nothing.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        threads.clear();
        return std::move(received);
    }

    NotificationCenter::ObserverToken token;
    std::mutex mutex;
    std::vector<std::string> received;
    std::vector<std::thread::id> threads;
};

// Runs the work on a fresh thread marked as rendering for exactly as long as the work lasts. The
// join makes the capture by reference valid and means that all posts of the work have been made
// when this returns.
void onARenderThread(const std::function<void()>& work) {
    std::thread([&] {
        const RenderThreadScope rendering;
        work();
    }).join();
}

}  // namespace

TEST(LocalNotificationCenter, SharedInstanceIsPrivate) {
    EXPECT_EQ(LocalNotificationCenter::shared(), LocalNotificationCenter::shared());
    EXPECT_NE(&LocalNotificationCenter::shared()->center(), &NotificationCenter::defaultCenter());
    Recorder cutoff("cutoff");
    // The same name and object on the default centre must not show up in the recorder, which
    // listens on the private one.
    NotificationCenter::defaultCenter().post("cutoff", &instrumentUid);
    EXPECT_TRUE(cutoff.received.empty());
}

TEST(LocalNotificationCenter, NamesAndUserInfo) {
    auto& local = *LocalNotificationCenter::shared();
    using U8 = std::uint8_t;
    // Each row ties a post method to the name it must arrive under and to the entries it must
    // carry. The floats are exact in binary, so they can be compared with EXPECT_EQ. The
    // PresetLoaded row posts a null preset and asks only that an entry of that type is found.
    struct Case {
        std::string name;
        std::function<void()> post;
        std::function<void(const Notification&)> check;
    } cases[] = {
        {"cutoff", [&] { local.postParameterChange(&instrumentUid, BaseParameter::cutoff, 0.25f); },
         [](const Notification& n) {
             EXPECT_EQ(*n.value<float>("normalized"), 0.25f);
             EXPECT_EQ(*n.value<BaseParameter>("param"), BaseParameter::cutoff);
         }},
        {"superSustain", [&] { local.postParameterChange(&instrumentUid, BaseParameter::superSustainEnable, 1); },
         [](const Notification& n) { EXPECT_EQ(*n.value<BaseParameter>("param"), BaseParameter::superSustainEnable); }},
        {"KeyPressedViaMIDI", [&] { local.postKeyPressedViaMIDI(&instrumentUid, 36); },
         [](const Notification& n) { EXPECT_EQ(*n.value<U8>("key"), 36); }},
        {"KeyReleasedViaMIDI", [&] { local.postKeyReleasedViaMIDI(&instrumentUid, 37); },
         [](const Notification& n) { EXPECT_EQ(*n.value<U8>("key"), 37); }},
        {"ModWheelViaMIDI", [&] { local.postModWheelViaMIDI(&instrumentUid, 127); },
         [](const Notification& n) { EXPECT_EQ(*n.value<U8>("modwheel"), 127); }},
        {"PitchBendViaMIDI", [&] { local.postPitchBendViaMIDI(&instrumentUid, 0.75f); },
         [](const Notification& n) { EXPECT_EQ(*n.value<float>("pitchBend"), 0.75f); }},
        {"PresetLoaded", [&] { local.postPresetLoaded(&instrumentUid, nullptr); },
         [](const Notification& n) { EXPECT_NE(n.value<std::shared_ptr<SubhowlPreset>>("preset"), nullptr); }},
        {"MIDIController", [&] { local.postMIDIController(&instrumentUid, 2, 74, 100); },
         [](const Notification& n) {
             EXPECT_EQ(*n.value<U8>("channel"), 2);
             EXPECT_EQ(*n.value<U8>("controller"), 74);
             EXPECT_EQ(*n.value<U8>("value"), 100);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder(c.name);
        c.post();
        // No drain comes before this check: the test thread is not a render thread, so the
        // observer has already run. ASSERT stops the test here, because the next lines index the
        // first element.
        ASSERT_EQ(recorder.received.size(), 1u);
        EXPECT_EQ(recorder.received[0].object, &instrumentUid);
        c.check(recorder.received[0]);
    }
}

TEST(LocalNotificationCenter, MIDIKnobTouchedHasNeitherObjectNorUserInfo) {
    Recorder recorder(LocalNotificationCenter::midiKnobTouched());
    LocalNotificationCenter::shared()->postMIDIKnobTouched();
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0].name, "MIDIKnobTouched");
    EXPECT_EQ(recorder.received[0].object, nullptr);
    EXPECT_TRUE(recorder.received[0].userInfo.empty());
    EXPECT_EQ(LocalNotificationCenter::audioRouteChange(), "AudioRouteChange");
    EXPECT_EQ(LocalNotificationCenter::audioInterruptionBegan(), "AudioInterruptionBegan");
    EXPECT_EQ(LocalNotificationCenter::audioInterruptionEnded(), "AudioInterruptionEnded");
}

// Posts arrive from the MIDI thread and the render thread while the screens add and remove observers;
// an observer may post in turn (the centre calls it outside its lock).
TEST(LocalNotificationCenter, PostsFromManyThreadsWithReentrantObservers) {
    auto& local = *LocalNotificationCenter::shared();
    std::atomic<int> pitchBends{0}, keys{0};
    // The relay posts from inside a delivery. If the centre held its lock while calling observers,
    // this nested post would need the same lock again on the same thread.
    auto relay = local.center().addObserver("KeyPressedViaMIDI", nullptr, [&](const Notification&) {
        ++keys;
        local.postPitchBendViaMIDI(&instrumentUid, 0.5f);
    });
    auto counter = local.center().addObserver("PitchBendViaMIDI", nullptr, [&](const Notification&) { ++pitchBends; });
    std::atomic<bool> stop{false};
    // Keeps changing the observer list of the very name being posted, so deliveries overlap with
    // additions and removals.
    std::thread churn([&] {
        while (!stop) {
            auto t = local.center().addObserver("KeyPressedViaMIDI", nullptr, [](const Notification&) {});
            local.center().removeObserver(t);
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) local.postKeyPressedViaMIDI(&instrumentUid, 40);
        });
    // Order matters: once the posters are joined every delivery has finished, nested ones
    // included. Then the churn thread is stopped, and only then do the observers go, whose
    // callbacks refer to locals of this test.
    for (auto& t : posters) t.join();
    stop = true;
    churn.join();
    local.center().removeObserver(relay);
    local.center().removeObserver(counter);
    // 3 threads times 2000 posts make 6000 keys, and each key is relayed as one pitch bend, which
    // makes 6000 again.
    EXPECT_EQ(keys.load(), 6000);
    EXPECT_EQ(pitchBends.load(), 6000);
}

// The instrument's render thread must not run observers: its posts wait for the main queue, which posts
// them as if they had been posted there, in the same order.
TEST(LocalNotificationCenter, PostsFromARenderThreadArriveOnTheMainQueueInOrderAndUnchanged) {
    auto& local = *LocalNotificationCenter::shared();
    const auto preset = SubhowlPreset::make("Deep");
    // Nine posts covering each post method, with differing objects and names mixed, so that a
    // queue sorted by kind or by instrument would change the order.
    const auto postEveryShape = [&] {
        local.postParameterChange(&instrumentUid, BaseParameter::cutoff, 0.25f);
        local.postMIDIController(&instrumentUid, 2, 74, 100);
        local.postParameterChange(&otherUid, BaseParameter::waveform, 3);
        local.postKeyPressedViaMIDI(&instrumentUid, 36);
        local.postKeyReleasedViaMIDI(&instrumentUid, 36);
        local.postModWheelViaMIDI(&instrumentUid, 127);
        local.postPitchBendViaMIDI(&instrumentUid, 0.75f);
        local.postPresetLoaded(&instrumentUid, preset);
        local.postMIDIKnobTouched();
    };
    Everything everything;
    DispatchQueue::main().drain();
    const std::size_t droppedBefore = local.droppedNotificationCount();  // the shared centre's, since the start
    // The run on the test thread supplies the expected texts; the same lambda then runs on a
    // render thread and must give the same list.
    postEveryShape();
    const auto direct = everything.take();
    ASSERT_EQ(direct.size(), 9u);

    onARenderThread(postEveryShape);
    // Reading the list without its mutex is fine here, since the render thread has been joined and
    // nothing else posts.
    EXPECT_TRUE(everything.received.empty()) << "an observer ran on the render thread";
    DispatchQueue::main().drain();
    // Has to come before take(), which clears the thread list. Nine times this thread's id means
    // that drain() ran the observers on its caller.
    EXPECT_EQ(everything.threads, std::vector<std::thread::id>(9, std::this_thread::get_id()));
    EXPECT_EQ(everything.take(), direct);
    EXPECT_EQ(local.droppedNotificationCount(), droppedBefore);
}

// A render call may carry thousands of events; the records are kept until the main queue comes. Past the
// queue's room a post is lost and counted, never waited for.
TEST(LocalNotificationCenter, ABurstFromARenderThreadIsKeptWholeAndAnOverflowIsCounted) {
    auto& local = *LocalNotificationCenter::shared();
    Everything everything;
    DispatchQueue::main().drain();
    const std::size_t droppedBefore = local.droppedNotificationCount();
    onARenderThread([&] {
        for (int i = 0; i < 4096; ++i) local.postModWheelViaMIDI(&instrumentUid, std::uint8_t(i % 128));
    });
    // Read before the drain: all 4096 posts must have found room while nothing was emptying the
    // queue.
    EXPECT_EQ(local.droppedNotificationCount(), droppedBefore);
    DispatchQueue::main().drain();
    auto received = everything.take();
    ASSERT_EQ(received.size(), 4096u);
    // Samples posts 0, 1000, 2000, 3000 and 4000. Post 1000 carries 1000 % 128 = 104 and post 4000
    // carries 32, so a lost or displaced record would show up as another value.
    for (int i = 0; i < 4096; i += 1000)
        EXPECT_EQ(received[std::size_t(i)],
                  Everything::describe({"ModWheelViaMIDI", &instrumentUid, {{"modwheel", std::uint8_t(i % 128)}}}));

    // The drain above left the queue empty, so exactly kPendingCapacity posts fit and the last 5
    // are refused and counted.
    onARenderThread([&] {
        for (std::size_t i = 0; i < LocalNotificationCenter::kPendingCapacity + 5; ++i)
            local.postPitchBendViaMIDI(&instrumentUid, 0.5f);
    });
    EXPECT_EQ(local.droppedNotificationCount(), droppedBefore + 5);
    DispatchQueue::main().drain();
    EXPECT_EQ(everything.take().size(), LocalNotificationCenter::kPendingCapacity);
}

// An instrument going away takes what it left unposted with it: its address may be another's by the time the
// main queue drains. Others' posts, and posts made after the discard, stay.
TEST(LocalNotificationCenter, DiscardingAnInstrumentDropsOnlyItsEarlierRenderThreadPosts) {
    auto& local = *LocalNotificationCenter::shared();
    Everything everything;
    DispatchQueue::main().drain();
    onARenderThread([&] {
        local.postKeyPressedViaMIDI(&instrumentUid, 1);
        local.postKeyPressedViaMIDI(&otherUid, 2);
    });
    // Covers what is queued for this address at this moment. Key 1 goes, key 2 belongs to the
    // other instrument, and key 3 is posted afterwards with the same address and must survive.
    local.discardPending(&instrumentUid);
    onARenderThread([&] { local.postKeyPressedViaMIDI(&instrumentUid, 3); });
    DispatchQueue::main().drain();
    std::vector<std::string> keys;
    // The text ends in the key number, as in "key=u8 2", so the last character is enough as long
    // as the keys have one digit.
    for (const auto& text : everything.take()) keys.push_back(text.substr(text.size() - 1));
    EXPECT_EQ(keys, (std::vector<std::string>{"2", "3"}));
}

TEST(ModwheelDestination, RawValues) {
    EXPECT_EQ(modwheelDestinationFromRawValue(0), ModwheelDestination::vibrato);
    EXPECT_EQ(modwheelDestinationFromRawValue(1), ModwheelDestination::noDestination);
    // 2 is the first raw value past the two destinations and gives an empty optional, not a
    // fallback.
    EXPECT_FALSE(modwheelDestinationFromRawValue(2));
    EXPECT_EQ(allModwheelDestinations.size(), 2u);
}
