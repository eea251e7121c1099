/*
 * Runs the shared audio session against a live JACK server and checks what it reports about rate,
 * buffer and ports. The engine made on the JACK device is what brings that device's state to the
 * session. A second client then registers and drops a physical port, and the test waits for the
 * two route changes this must cause. Notifications arrive on a thread other than the test's, so
 * what the observer records is shared under a mutex.
 */
#include "AVAudioEngine.h"
#include "AVAudioSession.h"
#include "JackAudioDevice.h"
#include "JackClient.h"
#include "JackTestServer.h"
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Notes the id of JACK's process thread.
class ProcessThread : public JackClient::ProcessHandler {
public:
    // Runs on JACK's thread and overwrites the id in every cycle; the member is atomic because the
    // test thread reads it while cycles may still run.
    void process(jack_nframes_t) noexcept override { id.store(std::this_thread::get_id()); }
    std::atomic<std::thread::id> id{};
};

}  // namespace

TEST(AVAudioSessionOnJack, theSessionReportsTheServerAndItsRouteChanges) {
    auto session = AVAudioSession::sharedInstance();
    session->resetForTesting();
    // The server the environment names (the test run's dummy server), else one of the test's own.
    std::optional<JackTestServer> server;
    ProcessThread processThread;  // outlives the client it is added to
    auto client = JackClient::open({}, "session");
    if (!client) client = server.emplace("session").connect();
    ASSERT_TRUE(client) << "no JACK server, and jackd did not come up";
    // The optional server doubles as a flag: the test's own server is expected to run at 48000 Hz
    // with 256 frames, while one found through the environment may have other settings, so its
    // client is asked.
    const double rate = server ? 48000 : client->sampleRate();
    const uint32_t frames = server ? 256 : client->bufferSize();
    client->addProcessHandler(&processThread);
    auto device = JackAudioDevice::make(client);
    auto engine = AVAudioEngine::make(device);
    engine->start();

    EXPECT_EQ(session->sampleRate(), rate);
    EXPECT_DOUBLE_EQ(session->ioBufferDuration(), frames / rate);
    auto route = session->currentRoute();
    ASSERT_EQ(route.outputs.size(), 1u);
    EXPECT_EQ(route.outputs[0].portType, AVAudioSessionPortLineOut);
    EXPECT_EQ(route.outputs[0].portName, "system");
    EXPECT_EQ(route.outputs[0].UID, "system:playback");
    EXPECT_FALSE(route.outputs[0].dataSources);
    ASSERT_EQ(route.inputs.size(), 1u);
    EXPECT_EQ(route.inputs[0].UID, "system:capture");
    EXPECT_EQ(session->availableInputs(), route.inputs);

    // Guards both vectors, which the observer fills from another thread while count() polls from
    // this one.
    std::mutex mutex;
    std::vector<unsigned long> reasons;
    std::vector<std::thread::id> threads;
    auto token = NotificationCenter::defaultCenter().addObserver(
        AVAudioSessionRouteChangeNotification, session.get(), [&](const Notification& n) {
            std::lock_guard lock(mutex);
            reasons.push_back(*n.value<unsigned long>(AVAudioSessionRouteChangeReasonKey));
            threads.push_back(std::this_thread::get_id());
        });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return reasons.size();
    };
    // A card appearing and going: another client's physical port.
    auto card = JackClient::open(client->serverName(), "card");
    // Opened by the first client's server name, so the card lands on the same server whichever of
    // the two ways above found it.
    ASSERT_TRUE(card);
    // A playback port is an input as JACK sees it, since clients write into it, yet the session
    // has to count it as an output of the route.
    jack_port_t* port = jack_port_register(card->handle(), "playback_9", JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput | JackPortIsPhysical | JackPortIsTerminal, 0);
    ASSERT_TRUE(port);
    // Waiting here before unregistering keeps the two changes apart and fixes their order for the
    // checks on reasons[0] and reasons[1].
    EXPECT_TRUE(waitFor([&] { return count() >= 1; })) << "no route change came as the playback port appeared";
    jack_port_unregister(card->handle(), port);
    EXPECT_TRUE(waitFor([&] { return count() >= 2; })) << "no route change came as the playback port went";
    NotificationCenter::defaultCenter().removeObserver(token);

    std::lock_guard lock(mutex);
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[0], static_cast<unsigned long>(AVAudioSessionRouteChangeReason::newDeviceAvailable));
    EXPECT_EQ(reasons[1], static_cast<unsigned long>(AVAudioSessionRouteChangeReason::oldDeviceUnavailable));
    for (auto thread : threads) {
        // Neither the test thread nor JACK's process thread may run the observer: it locks a mutex
        // and allocates, which could stall a render cycle.
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_NE(thread, processThread.id.load()) << "posted from the render thread";
    }
    engine->stop();
    client->removeProcessHandler(&processThread);
    session->resetForTesting();
}
