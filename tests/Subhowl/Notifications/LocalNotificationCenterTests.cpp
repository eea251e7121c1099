#include "LocalNotificationCenter.h"
#include "ModwheelDestination.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Observes one name on the private centre for the length of a test.
struct Recorder {
    explicit Recorder(const std::string& name) {
        token = LocalNotificationCenter::shared()->center().addObserver(
            name, nullptr, [this](const Notification& n) { received.push_back(n); });
    }
    ~Recorder() { LocalNotificationCenter::shared()->center().removeObserver(token); }
    NotificationCenter::ObserverToken token;
    std::vector<Notification> received;
};

const std::string instrumentUid = "A1B2";

}  // namespace

TEST(LocalNotificationCenter, SharedInstanceIsPrivate) {
    EXPECT_EQ(LocalNotificationCenter::shared(), LocalNotificationCenter::shared());
    EXPECT_NE(&LocalNotificationCenter::shared()->center(), &NotificationCenter::defaultCenter());
    Recorder cutoff("cutoff");
    NotificationCenter::defaultCenter().post("cutoff", &instrumentUid);
    EXPECT_TRUE(cutoff.received.empty());
}

TEST(LocalNotificationCenter, NamesAndUserInfo) {
    auto& local = *LocalNotificationCenter::shared();
    using U8 = std::uint8_t;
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
TEST(LocalNotificationCenter, ConcurrentPostsWithReentrantObservers) {
    auto& local = *LocalNotificationCenter::shared();
    std::atomic<int> pitchBends{0}, keys{0};
    auto relay = local.center().addObserver("KeyPressedViaMIDI", nullptr, [&](const Notification&) {
        ++keys;
        local.postPitchBendViaMIDI(&instrumentUid, 0.5f);
    });
    auto counter = local.center().addObserver("PitchBendViaMIDI", nullptr, [&](const Notification&) { ++pitchBends; });
    std::atomic<bool> stop{false};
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
    for (auto& t : posters) t.join();
    stop = true;
    churn.join();
    local.center().removeObserver(relay);
    local.center().removeObserver(counter);
    EXPECT_EQ(keys.load(), 6000);
    EXPECT_EQ(pitchBends.load(), 6000);
}

TEST(ModwheelDestination, RawValues) {
    EXPECT_EQ(modwheelDestinationFromRawValue(0), ModwheelDestination::vibrato);
    EXPECT_EQ(modwheelDestinationFromRawValue(1), ModwheelDestination::noDestination);
    EXPECT_FALSE(modwheelDestinationFromRawValue(2));
    EXPECT_EQ(allModwheelDestinations.size(), 2u);
}
