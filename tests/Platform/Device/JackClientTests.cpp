#include "AudioDevice.h"
#include "JackAudioDevice.h"
#include "JackClient.h"
#include "JackTestServer.h"
#include "JackUnregisteredPorts.h"
#include "NullAudioDevice.h"
#include "WaitFor.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Points JACK at a server name nobody runs, for the length of a test.
class NoServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) saved = old;
        setenv("JACK_DEFAULT_SERVER", ("nobody-runs-this-" + std::to_string(getpid())).c_str(), 1);
    }
    void TearDown() override {
        if (saved) setenv("JACK_DEFAULT_SERVER", saved->c_str(), 1);
        else unsetenv("JACK_DEFAULT_SERVER");
    }
    std::optional<std::string> saved;
};

}  // namespace

// With no server, the default device is the JACK device waiting for one: it plays silent on the null device's
// clock meanwhile, and no server is started for it. A process that may not connect to a server (a plug-in) gets
// the null device.
TEST_F(NoServer, withoutAServerTheDefaultDeviceWaitsSilentlyForOneAndNoServerIsStarted) {
    EXPECT_EQ(JackClient::shared(), nullptr);
    auto device = std::dynamic_pointer_cast<JackAudioDevice>(AudioDevice::makeDefault());
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->hasServer());
    EXPECT_EQ(device->sampleRate(), NullAudioDevice().sampleRate());
    EXPECT_TRUE(device->outputPorts().empty());
    std::atomic<int> cycles{0};
    device->start([&](uint64_t, uint32_t, const float* const*, uint32_t, float* const*, uint32_t) { ++cycles; });
    EXPECT_TRUE(waitFor([&] { return cycles.load() > 2; })) << "the engine's cycles go on while it waits";
    device->stop();
    // Had a server been started for the probe, it would answer now.
    EXPECT_EQ(JackClient::open(), nullptr);

    JackClient::setServerConnectionsAllowed(false);
    auto plugInDevice = AudioDevice::makeDefault();
    JackClient::setServerConnectionsAllowed(true);
    EXPECT_TRUE(std::dynamic_pointer_cast<NullAudioDevice>(plugInDevice)) << plugInDevice->name();
}

namespace {

bool hasPort(JackClient& client, const std::string& name) {
    return jack_port_by_name(client.handle(), name.c_str()) != nullptr;
}

}  // namespace

// What a process does as it ends: the client leaves the server at once, though others still hold it, and is from
// then on as one whose server went away, without telling its listeners so.
TEST(JackClientOnItsOwnServer, closedItLeavesTheServerWhileStillHeld) {
    JackTestServer server("jack-client-close");
    auto watcher = server.connect("watcher");
    auto client = server.connect("closing");
    ASSERT_TRUE(watcher && client);
    ASSERT_TRUE(jack_port_register(client->handle(), "probe", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    const std::string probe = client->name() + ":probe";
    ASSERT_TRUE(waitFor([&] { return hasPort(*watcher, probe); })) << "the watcher never saw the probe port";
    std::atomic<int> shutDowns{0};
    client->addListener([&](JackClientEvent event) { shutDowns += event == JackClientEvent::serverShutDown; });

    client->close();
    EXPECT_FALSE(client->alive());
    EXPECT_EQ(client->handle(), nullptr);
    EXPECT_TRUE(client->ports(JackPortIsPhysical).empty());
    EXPECT_TRUE(waitFor([&] { return !hasPort(*watcher, probe); })) << "the probe port stayed after its client closed";
    EXPECT_EQ(shutDowns.load(), 0);
    client.reset();  // closes nothing twice
}

namespace {

// Writes a constant into one port each cycle.
struct ConstantWriter : JackClient::ProcessHandler {
    explicit ConstantWriter(jack_port_t* port) : port(port) {}
    void process(jack_nframes_t frames) noexcept override {
        auto* samples = static_cast<float*>(jack_port_get_buffer(port, frames));
        std::fill(samples, samples + frames, 0.5f);
    }
    jack_port_t* port;
};

// The loudest sample its input heard in the latest cycle, and how many cycles it heard.
struct PeakReader : JackClient::ProcessHandler {
    explicit PeakReader(jack_port_t* port) : port(port) {}
    void process(jack_nframes_t frames) noexcept override {
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
        float loudest = 0;
        for (jack_nframes_t i = 0; i < frames; ++i) loudest = std::max(loudest, std::abs(samples[i]));
        peak.store(loudest);
        ++cycles;
    }
    // Whether a whole cycle begun after the call heard `level`.
    bool hears(float level) {
        const int from = cycles.load();
        return waitFor([&] { return cycles.load() > from + 1 && peak.load() == level; });
    }
    jack_port_t* port;
    std::atomic<float> peak{0};
    std::atomic<int> cycles{0};
};

// A handler on a client's process thread while it is in scope: a test that ends early, at a fatal failure, takes it
// off the thread before it goes.
template <typename Handler>
class OnProcessThread {
public:
    OnProcessThread(JackClient& client, jack_port_t* port) : client_(client), handler_(port) {}
    ~OnProcessThread() {
        if (added_) client_.removeProcessHandler(&handler_);
    }
    OnProcessThread(const OnProcessThread&) = delete;
    OnProcessThread& operator=(const OnProcessThread&) = delete;

    // Whether the client took it.
    bool add() { return added_ = client_.addProcessHandler(&handler_); }
    void remove() {
        client_.removeProcessHandler(&handler_);
        added_ = false;
    }
    Handler* operator->() { return &handler_; }

private:
    JackClient& client_;
    Handler handler_;
    bool added_ = false;
};

}  // namespace

// A port let go is never unregistered while its client is active: libjack walks a client's ports on a thread of its
// own, unlocked, each time the server recomputes latencies, and a port unregistered as the walk passes it crashes the
// process. It leaves its name and its connections, plays nothing to whoever connects it again, and is the next port
// asked for of its type and direction, under the new name.
TEST(JackClientOnItsOwnServer, aPortLetGoStaysSilentAndUnconnectedUntilTheNextOfItsKindTakesIt) {
    JackTestServer server("jack-client-spares");
    auto owner = server.connect("owner");
    ASSERT_TRUE(owner);
    JackUnregisteredPorts unregistered(server.name(), "owner");
    ASSERT_TRUE(unregistered.listening());
    // Heard by the client itself, on its own process thread: JACK hands buffers between clients' threads by means
    // ThreadSanitizer does not see.
    jack_port_t* in = jack_port_register(owner->handle(), "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ASSERT_TRUE(in);
    OnProcessThread<PeakReader> reader(*owner, in);
    ASSERT_TRUE(reader.add());

    jack_port_t* tone = owner->registerPort("tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    ASSERT_TRUE(tone);
    OnProcessThread<ConstantWriter> writer(*owner, tone);
    ASSERT_TRUE(writer.add());
    ASSERT_EQ(jack_connect(owner->handle(), "owner:tone", "owner:in"), 0);
    ASSERT_TRUE(reader->hears(0.5f)) << "the port never played";

    writer.remove();
    owner->releasePort(tone);
    EXPECT_EQ(jack_port_by_name(owner->handle(), "owner:tone"), nullptr) << "its name stayed taken";
    EXPECT_STREQ(jack_port_name(tone), "owner:spare_1");
    // The server publishes its graph a cycle after a change.
    EXPECT_TRUE(waitFor([&] { return jack_port_connected(tone) == 0; })) << "the spare kept its connection";
    ASSERT_EQ(jack_connect(owner->handle(), "owner:spare_1", "owner:in"), 0);
    EXPECT_TRUE(reader->hears(0)) << "the spare played its last buffer again";

    EXPECT_EQ(owner->registerPort("again", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput), tone);
    EXPECT_STREQ(jack_port_name(tone), "owner:again");
    EXPECT_TRUE(waitFor([&] { return jack_port_connected(tone) == 0; }))
        << "a port handed out again keeps the spare's connections";
    jack_port_t* keys = owner->registerPort("keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    EXPECT_TRUE(keys && keys != tone) << "a port of another type was taken for it";
    EXPECT_EQ(unregistered.unregistered(), std::vector<std::string>{});
}

// A test's server that cannot start (here: a name JACK cannot make its semaphores of) fails the test at once, with
// what the server said, instead of leaving the test to wait out its limit.
TEST(JackClientOnItsOwnServer, aTestServerThatCannotStartSaysSoWithItsMessage) {
    JackTestServer server("jack/unusable");
    std::shared_ptr<JackClient> client;
    EXPECT_NONFATAL_FAILURE(client = server.connect(), "Failed to open server");
    EXPECT_EQ(client, nullptr);
}

// A listener may drop the last reference to its client (an engine going away as it hears of a change): the client
// then ends on its own worker thread, leaves the server, and the thread ends with it.
TEST(JackClientThreads, aListenerMayLetGoOfTheLastReferenceToItsClient) {
    JackTestServer server("jack-client-last");
    auto watcher = server.connect("watcher");
    ASSERT_TRUE(watcher);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto holder = std::make_shared<std::shared_ptr<JackClient>>(server.connect("let-go"));
        ASSERT_TRUE(*holder);
        JackClient& client = **holder;
        ASSERT_TRUE(jack_port_register(client.handle(), "probe", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        const std::string probe = client.name() + ":probe";
        std::weak_ptr<JackClient> weak = *holder;
        client.addListener([holder](JackClientEvent) { holder->reset(); });
        holder.reset();  // the listener's copy is the only way to the client left, besides the client itself

        jack_port_t* port = jack_port_register(watcher->handle(), "nudge", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ASSERT_TRUE(port);
        EXPECT_TRUE(waitFor([&] { return weak.expired(); })) << "the client let go by its listener never ended";
        EXPECT_TRUE(waitFor([&] { return !hasPort(*watcher, probe); })) << "the let-go client's probe port stayed";
        jack_port_unregister(watcher->handle(), port);
    }
}

// A device made while no server runs joins the first one started under the name JACK_DEFAULT_SERVER gives, as a
// device joins a server that came back: it stops and tells of a configuration change, and its next start plays at
// that server's rate on ports of its own, connected to the playback ports, and tells that it restarted. Its silent
// clock, the server watch and JACK's threads meet here.
TEST(JackClientThreads, aDeviceMadeWithoutAServerJoinsTheFirstOneThatStarts) {
    const std::string suffix = "jack-device-later";
    const JackServerNamed named(suffix + "-" + std::to_string(getpid()));
    std::atomic<int> cycles{0}, changes{0}, restarts{0};
    auto render = [&](uint64_t, uint32_t frames, const float* const*, uint32_t, float* const* outputs, uint32_t channels) {
        ++cycles;
        for (uint32_t c = 0; c < channels; ++c) std::fill(outputs[c], outputs[c] + frames, 0.25f);
    };
    auto device = std::dynamic_pointer_cast<JackAudioDevice>(AudioDevice::makeDefault());
    ASSERT_NE(device, nullptr);
    device->addEventListener([&](AudioDeviceEvent event, int) {
        changes += event == AudioDeviceEvent::configurationChanged;
        restarts += event == AudioDeviceEvent::restarted;
    });
    device->start(render);
    EXPECT_TRUE(waitFor([&] { return cycles.load() > 2; })) << "the device's silent clock ran no cycles";

    JackTestServer server(suffix);
    auto watcher = server.connect("watcher");
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(waitFor([&] { return changes.load() == 1; })) << "the device did not join the server";
    EXPECT_TRUE(device->hasServer());
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(device->sampleRate(), 48000);
    device->start(render);  // as the engine does after a configuration change
    EXPECT_EQ(restarts.load(), 1);
    const auto ports = device->outputPortNames();
    ASSERT_FALSE(ports.empty());
    jack_port_t* own = jack_port_by_name(watcher->handle(), ports[0].c_str());
    ASSERT_NE(own, nullptr);
    // The watcher sees the server's graph as the server has published it, a moment after the connection.
    EXPECT_TRUE(waitFor([&] { return jack_port_connected_to(own, "system:playback_1"); }))
        << "the device's port never showed connected to the playback port";
    device->stop();
}

// A server that starts while the device is being made, after its first look for one and before it follows the shared
// client, is joined as the device is made. Here the shared client is opened on that server meanwhile, as the server
// watch does for another of its listeners (the MIDI hub): no watch starts for the device then, so a device that did
// not look again would wait in silence until that server went away.
TEST(JackClientThreads, aServerThatStartsAsTheDeviceIsMadeIsJoinedAtOnce) {
    const std::string suffix = "jack-device-between";
    const JackServerNamed named(suffix + "-" + std::to_string(getpid()));
    std::optional<JackTestServer> server;
    std::shared_ptr<JackClient> opened;
    JackAudioDevice::setAfterFirstLookForTesting([&] {
        server.emplace(suffix);
        if (server->connect("watcher")) opened = JackClient::shared();
    });
    auto device = JackAudioDevice::makeOnSharedClient();
    JackAudioDevice::setAfterFirstLookForTesting(nullptr);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(opened, nullptr) << "the shared client did not open on the server started in between";

    EXPECT_TRUE(device->hasServer());
    EXPECT_EQ(device->jackClient().get(), opened.get());
    EXPECT_EQ(device->sampleRate(), 48000);
}
