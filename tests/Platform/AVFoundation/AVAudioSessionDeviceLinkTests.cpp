/*
 * Checks how the state of an audio device reaches the shared session, using a device whose rate,
 * buffer and ports a test can alter at will. Making an engine on the device hands its state to the
 * session without a notification. After that, a simulated route or configuration change, or a
 * start of the engine, brings the session up to date, so tests assign the device's fields first
 * and trigger the report second. The session is one object shared by the tests, which is why it is
 * reset around them.
 */
#include "AVAudioEngine.h"
#include "AVAudioSession.h"
#include "AVAudioSessionDeviceLink.h"
#include "NotificationCenter.h"
#include "NullAudioDevice.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A null device whose rate, cycle and ports the test sets, as a device with hardware would report them.
class PortedDevice : public NullAudioDevice {
public:
    PortedDevice() : NullAudioDevice(48000, 256) { setManualPumping(true); }
    // The four overrides answer from the public fields at the moment of the call, so a plain
    // assignment changes what the device reports, but nobody is told of it until a change is
    // simulated or the engine starts.
    double sampleRate() const override { return rate; }
    uint32_t bufferSize() const override { return frames; }
    std::vector<AudioDevicePort> outputPorts() const override { return outputs; }
    std::vector<AudioDevicePort> inputPorts() const override { return inputs; }

    double rate = 48000;
    uint32_t frames = 256;
    // One entry is one port of the route, however many channels it has: the two names in the last
    // list still give a single output in currentRoute().
    std::vector<AudioDevicePort> outputs{{"LineOut", "system", "system:playback", {"system:playback_1", "system:playback_2"}}};
    std::vector<AudioDevicePort> inputs{{"LineIn", "system", "system:capture", {"system:capture_1"}}};
};

// The session's route-change notifications while it lives.
class RouteChanges {
public:
    // Passing the session as the sender keeps out posts of other objects. The callback captures
    // this, so the recorder has to stay at one address while it is registered.
    explicit RouteChanges(const std::shared_ptr<AVAudioSession>& session) {
        token_ = NotificationCenter::defaultCenter().addObserver(
            AVAudioSessionRouteChangeNotification, session.get(), [this, session](const Notification& n) {
                reasons.push_back(*n.value<unsigned long>(AVAudioSessionRouteChangeReasonKey));
                previous.push_back(*n.value<AVAudioSessionRouteDescription>(AVAudioSessionRouteChangePreviousRouteKey));
                // Asked from inside the callback, so it shows whether the session had already
                // taken the new route when it told its observers.
                routeWhenTold.push_back(session->currentRoute());
                threads.push_back(std::this_thread::get_id());
            });
    }
    ~RouteChanges() { NotificationCenter::defaultCenter().removeObserver(token_); }

    std::vector<unsigned long> reasons;
    // These run in step with reasons: the same index in all four vectors belongs to the same
    // notification.
    std::vector<AVAudioSessionRouteDescription> previous, routeWhenTold;
    std::vector<std::thread::id> threads;

private:
    NotificationCenter::ObserverToken token_;
};

// Resets the shared session on both sides of a test, so that neither an earlier test's device
// state nor this one's leaks into the next.
class AVAudioSessionDeviceLinkTest : public ::testing::Test {
protected:
    void SetUp() override { session->resetForTesting(); }
    void TearDown() override { session->resetForTesting(); }
    std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
};

// Builds the description expected for a device port. The two optional members stay unset, because
// a device port brings no data sources.
AVAudioSessionPortDescription described(const char* type, const char* name, const char* uid) {
    return {type, name, uid, std::nullopt, std::nullopt};
}

}  // namespace

TEST_F(AVAudioSessionDeviceLinkTest, theNullDeviceReportsItsRateAndBufferAndNoPorts) {
    // Registered before the engine is made, so that a notification sent while the device is taken
    // over would be caught.
    RouteChanges changes(session);
    auto device = std::make_shared<NullAudioDevice>(48000, 256);
    auto engine = AVAudioEngine::make(device);
    EXPECT_EQ(session->sampleRate(), 48000);
    EXPECT_DOUBLE_EQ(session->ioBufferDuration(), 256 / 48000.0);
    EXPECT_TRUE(session->currentRoute().outputs.empty());
    EXPECT_TRUE(session->currentRoute().inputs.empty());
    // An empty list differs from an unset one: unset means no device has reported yet. The next
    // line dereferences the optional, hence ASSERT.
    ASSERT_TRUE(session->availableInputs()) << "the device reported: it has none";
    EXPECT_TRUE(session->availableInputs()->empty());
    EXPECT_TRUE(changes.reasons.empty()) << "taking a device over is not a route change";
}

TEST_F(AVAudioSessionDeviceLinkTest, thePortsOfTheDeviceAreTheRoute) {
    auto device = std::make_shared<PortedDevice>();
    auto engine = AVAudioEngine::make(device);
    AVAudioSessionRouteDescription expected;
    expected.outputs = {described(AVAudioSessionPortLineOut, "system", "system:playback")};
    expected.inputs = {described(AVAudioSessionPortLineIn, "system", "system:capture")};
    EXPECT_EQ(session->currentRoute(), expected);
    EXPECT_EQ(session->availableInputs(), expected.inputs);
    // An input of the device can be preferred; it has no data sources to choose from.
    EXPECT_NO_THROW(session->setPreferredInput(expected.inputs[0]));
    // Throws because the input just preferred has no data sources, so no id could match, not even
    // 0.
    EXPECT_THROW(session->setInputDataSource(AVAudioSessionDataSourceDescription{0, "Front"}), NSError);
}

TEST_F(AVAudioSessionDeviceLinkTest, routeChangesOfTheDeviceArePostedWithTheirReasons) {
    auto device = std::make_shared<PortedDevice>();
    auto engine = AVAudioEngine::make(device);
    RouteChanges changes(session);
    // Kept as the route with the system output alone, to compare with the previous route carried
    // by the first notification.
    const auto before = session->currentRoute();

    struct Step {
        AudioDeviceRouteChangeReason reason;
        std::vector<AudioDevicePort> outputs;
    };
    const AudioDevicePort card{"LineOut", "card", "card:playback", {"card:playback_1"}};
    // The outputs go from one to two, to one, to none. The list copies device->outputs[0] here,
    // before the loop starts to overwrite that vector.
    const std::vector<Step> steps{
        {AudioDeviceRouteChangeReason::newDeviceAvailable, {device->outputs[0], card}},
        {AudioDeviceRouteChangeReason::oldDeviceUnavailable, {card}},
        {AudioDeviceRouteChangeReason::routeConfigurationChange, {}},
    };
    for (const auto& step : steps) {
        // The ports must be in place before the change is simulated, as the session takes the
        // route from the device at that point.
        device->outputs = step.outputs;
        device->simulateRouteChange(int(step.reason));
    }
    // The device's reasons come out as the platform's numbers: new device 1, old device gone 2,
    // route configuration change 8.
    EXPECT_EQ(changes.reasons, (std::vector<unsigned long>{1, 2, 8}));
    ASSERT_EQ(changes.previous.size(), 3u);
    EXPECT_EQ(changes.previous[0], before);
    // The second step's previous route is the one the first step set up, system and card together;
    // by the time observers hear of it, the route is the card alone.
    EXPECT_EQ(changes.previous[1].outputs.size(), 2u);
    EXPECT_EQ(changes.routeWhenTold[1].outputs, (std::vector{described("LineOut", "card", "card:playback")}));
    EXPECT_TRUE(session->currentRoute().outputs.empty());
    // The steps touched the outputs alone, so the input must have survived all three changes.
    EXPECT_EQ(session->currentRoute().inputs.size(), 1u);
}

TEST_F(AVAudioSessionDeviceLinkTest, aNewConfigurationIsKnownWhenTheEngineTellsOfIt) {
    auto device = std::make_shared<PortedDevice>();
    auto engine = AVAudioEngine::make(device);
    engine->start();
    // Starts at a value no device reports, so the check below also fails if the notification does
    // not arrive.
    double rateWhenTold = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        AVAudioEngineConfigurationChangeNotification, engine.get(),
        [&](const Notification&) { rateWhenTold = session->sampleRate(); });
    // Both the rate and the ports change before the single report, and the session must know them
    // by the time the engine's own observers are called: a client that rebuilds its graph in that
    // callback reads the rate from the session.
    device->rate = 96000;
    device->outputs.clear();
    device->simulateConfigurationChange();
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(rateWhenTold, 96000);
    EXPECT_TRUE(session->currentRoute().outputs.empty());

    // A start reports the device as it is then.
    device->frames = 1024;
    engine->start();
    // The new buffer size was assigned without simulating a change, so the start is what carried
    // it over: 1024 / 96000 is about 10.7 ms.
    EXPECT_DOUBLE_EQ(session->ioBufferDuration(), 1024 / 96000.0);
    engine->stop();
}

TEST_F(AVAudioSessionDeviceLinkTest, aGoneEngineNoLongerSpeaksForItsDevice) {
    auto device = std::make_shared<PortedDevice>();
    auto engine = AVAudioEngine::make(device);
    // The device outlives the engine here. Its later route change must find no engine to pass it
    // on, and the session must stay silent.
    engine.reset();
    RouteChanges changes(session);
    device->simulateRouteChange(int(AudioDeviceRouteChangeReason::newDeviceAvailable));
    EXPECT_TRUE(changes.reasons.empty());
}
