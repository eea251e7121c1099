/*
 * Plays sound through a live JACK server and checks what comes out on the other side. The engine
 * and its device play as one client; a second client, Listener, is wired to the device's output
 * ports and records there, so frequency and level are measured outside the engine. SineSource
 * feeds the device's input ports in the same way. Both helpers do their work on a JACK process
 * thread while the test thread waits. The first three tests need a default server already running;
 * those that stop a server or change its buffer size start one of their own.
 */
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "JackAudioDevice.h"
#include "JackClient.h"
#include "JackTestServer.h"
#include "NotificationCenter.h"
#include "OSStatusError.h"
#include "SignalAnalysis.h"
#include "TestAudioUnits.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A second JACK client that records what reaches its two input ports.
class Listener : public JackClient::ProcessHandler {
public:
    explicit Listener(std::shared_ptr<JackClient> client) : client_(std::move(client)) {
        for (int c = 0; c < 2; ++c) {
            ports_[c] = jack_port_register(client_->handle(), ("in_" + std::to_string(c + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            recorded_[c].assign(kCapacity, 0.0f);
        }
        // Added last, because process may run from the next cycle on and uses both ports. The
        // buffers already have their full size, so it never allocates.
        client_->addProcessHandler(this);
    }
    // The body runs before the members are destroyed, so the client is still held and the buffers
    // still exist while the handler is taken off.
    ~Listener() override { client_->removeProcessHandler(this); }

    void connectFrom(const std::vector<std::string>& sources) {
        for (std::size_t c = 0; c < sources.size() && c < 2; ++c)
            ASSERT_EQ(jack_connect(client_->handle(), sources[c].c_str(), jack_port_name(ports_[c])), 0);
    }

    // Records `frames` frames after skipping `skip`, and returns them per channel.
    std::array<std::vector<float>, 2> record(std::size_t frames, std::size_t skip = 4096) {
        // The process thread reads skip_ and wanted_ only once it sees armed_ set, so storing
        // armed_ last publishes them.
        skip_ = skip;
        wanted_ = std::min(frames, kCapacity);
        filled_ = 0;
        armed_ = true;
        // A timeout is noted as a failure without ending the test, and the recording returned is
        // then shorter than asked for.
        if (!waitFor([&] { return filled_.load() >= wanted_; }))
            ADD_FAILURE() << "the listener recorded " << filled_.load() << " of the " << wanted_ << " frames waited for";
        armed_ = false;
        // A cycle that saw armed_ set may still be writing. Waiting for its end keeps the copy
        // below, and the next call's reset, from racing with it.
        client_->waitForProcessCycleEnd();
        std::array<std::vector<float>, 2> out;
        for (int c = 0; c < 2; ++c) out[c].assign(recorded_[c].begin(), recorded_[c].begin() + long(filled_.load()));
        return out;
    }

    void process(jack_nframes_t frames) noexcept override {
        if (!armed_.load()) return;
        const float* in[2] = {static_cast<const float*>(jack_port_get_buffer(ports_[0], frames)),
                              static_cast<const float*>(jack_port_get_buffer(ports_[1], frames))};
        for (jack_nframes_t f = 0; f < frames; ++f) {
            // Skipping counts frames, not cycles: with 1024-frame buffers and a skip of 512,
            // recording starts halfway through the first armed cycle.
            if (skip_ > 0) {
                --skip_;
                continue;
            }
            std::size_t at = filled_.load(std::memory_order_relaxed);
            if (at >= wanted_) return;
            recorded_[0][at] = in[0][f];
            recorded_[1][at] = in[1][f];
            // The release store follows the samples, so a reader that sees the new count also sees
            // the frames it covers.
            filled_.store(at + 1, std::memory_order_release);
        }
    }

private:
    // 131072 frames per channel, which is also the most that record returns however many are asked
    // for.
    static constexpr std::size_t kCapacity = 1 << 17;
    std::shared_ptr<JackClient> client_;
    jack_port_t* ports_[2] = {};
    std::array<std::vector<float>, 2> recorded_;
    std::atomic<bool> armed_{false};
    std::size_t skip_ = 0, wanted_ = 0;
    std::atomic<std::size_t> filled_{0};
};

// Returns a sine unit with parameter 0 set to the frequency and parameter 1 to the amplitude,
// attached to the engine but not yet connected. The callback fills a local by reference and the
// code after it uses that at once, so instantiate has to have called back by the time it returns.
std::shared_ptr<AVAudioUnit> attachSine(AVAudioEngine& engine, float frequency, float amplitude) {
    TestAudioUnits::registerAll();
    std::shared_ptr<AVAudioUnit> sine;
    AVAudioUnit::instantiate(TestAudioUnits::sineDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> unit, std::exception_ptr) { sine = unit; });
    auto tree = sine->auAudioUnit()->parameterTree();
    tree->parameterWithAddress(0)->setValue(frequency);
    tree->parameterWithAddress(1)->setValue(amplitude);
    engine.attach(sine);
    return sine;
}

}  // namespace

TEST(JackAudioDevice, theEnginePlaysThroughItsPortsAndKeepsThemAcrossStopAndStart) {
    ASSERT_TRUE(JackClient::shared()) << "needs a running JACK server (JACK_DEFAULT_SERVER)";
    auto engine = AVAudioEngine::make();
    auto device = std::dynamic_pointer_cast<JackAudioDevice>(engine->device());
    ASSERT_TRUE(device) << "the default device is not the JACK device: " << engine->device()->name();
    const double rate = device->sampleRate();
    EXPECT_GT(rate, 0);
    EXPECT_GT(device->bufferSize(), 0u);

    auto sine = attachSine(*engine, 1000, 0.5f);
    auto mixer = engine->mainMixerNode();
    engine->connect(sine, mixer, TestAudioUnits::stereo(rate));
    engine->start();
    auto ports = device->outputPortNames();
    ASSERT_EQ(ports.size(), 2u);
    // Connected to the system's playback by default, and the route says so.
    auto system = device->jackClient()->ports(JackPortIsPhysical | JackPortIsInput);
    ASSERT_GE(system.size(), 2u);
    EXPECT_TRUE(jack_port_connected_to(jack_port_by_name(device->jackClient()->handle(), ports[0].c_str()), system[0].c_str()));
    auto route = device->outputPorts();
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(route[0].type, "LineOut");
    EXPECT_EQ(route[0].uid, route[0].name + ":playback");
    EXPECT_EQ(route[0].channels, std::vector<std::string>(system.begin(), system.begin() + 2));

    auto listenerClient = JackClient::open({}, "listener");
    ASSERT_TRUE(listenerClient);
    Listener listener(listenerClient);
    listener.connectFrom(ports);

    auto sound = listener.record(32768);
    ASSERT_EQ(sound[0].size(), 32768u);
    for (auto& channel : sound) {
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(channel, rate), 1000.0, 2.0);
        // A sine's RMS is its peak divided by the square root of 2, so 0.5 gives about 0.354.
        EXPECT_NEAR(SignalAnalysis::rms(channel), 0.5 / std::sqrt(2.0), 0.02);
    }

    engine->stop();
    // The listener's client goes on cycling without the engine, so the recording still fills, now
    // with silence.
    EXPECT_TRUE(SignalAnalysis::isSilent(listener.record(4096, 512)[0]));
    EXPECT_EQ(device->outputPortNames(), ports);

    engine->start();
    // The listener is not connected again: the ports outlived the stop, and their connections with
    // them.
    auto again = listener.record(8192);
    EXPECT_NEAR(SignalAnalysis::rms(again[0]), 0.5 / std::sqrt(2.0), 0.02);
    engine->stop();
}

namespace {

// A client that plays a sine on two output ports.
class SineSource : public JackClient::ProcessHandler {
public:
    SineSource(std::shared_ptr<JackClient> client, double frequency) : client_(std::move(client)) {
        // Radians per frame: 600 Hz at a rate of 48000 gives about 0.0785, a period of 80 frames.
        // It is set before the handler is added, since process reads it.
        step_ = 2 * M_PI * frequency / client_->sampleRate();
        for (int c = 0; c < 2; ++c)
            ports_[c] = jack_port_register(client_->handle(), ("out_" + std::to_string(c + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        client_->addProcessHandler(this);
    }
    ~SineSource() override { client_->removeProcessHandler(this); }
    std::string portName(int c) const { return jack_port_name(ports_[c]); }
    void process(jack_nframes_t frames) noexcept override {
        float* out[2] = {static_cast<float*>(jack_port_get_buffer(ports_[0], frames)),
                         static_cast<float*>(jack_port_get_buffer(ports_[1], frames))};
        for (jack_nframes_t f = 0; f < frames; ++f) {
            out[0][f] = out[1][f] = float(0.3 * std::sin(phase_));
            // The phase carries over from one cycle to the next, so buffers join without a jump
            // that would disturb the measured frequency.
            phase_ += step_;
        }
    }

private:
    std::shared_ptr<JackClient> client_;
    jack_port_t* ports_[2] = {};
    double step_ = 0, phase_ = 0;
};

}  // namespace

TEST(JackAudioDevice, withInputEnabledTheInputNodeHearsTheInputPorts) {
    auto client = JackClient::shared();
    ASSERT_TRUE(client) << "needs a running JACK server";
    auto device = JackAudioDevice::make(client);
    EXPECT_EQ(device->inputChannelCount(), 0u);
    // Input is off until asked for. It is enabled before the engine is made, so the input node has
    // its 2 channels when it is connected.
    device->setInputEnabled(true);
    EXPECT_EQ(device->inputChannelCount(), 2u);
    auto engine = AVAudioEngine::make(device);
    auto input = engine->inputNode();
    EXPECT_EQ(input->outputFormat(0).channelCount(), 2u);
    engine->connect(input, engine->mainMixerNode(), input->outputFormat(0));
    engine->start();
    auto inputs = device->inputPortNames();
    ASSERT_EQ(inputs.size(), 2u);
    auto capture = device->inputPorts();
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture[0].type, "LineIn");

    auto sourceClient = JackClient::open({}, "source");
    ASSERT_TRUE(sourceClient);
    SineSource source(sourceClient, 600);
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ(jack_connect(sourceClient->handle(), source.portName(c).c_str(), inputs[std::size_t(c)].c_str()), 0);
    auto listenerClient = JackClient::open({}, "listener");
    ASSERT_TRUE(listenerClient);
    Listener listener(listenerClient);
    listener.connectFrom(device->outputPortNames());

    // The sound travels from the source through the device's inputs, the input node, the mixer and
    // the device's outputs to the listener. A peak of 0.3 should arrive as an RMS of about 0.212.
    auto heard = listener.record(16384);
    ASSERT_EQ(heard[0].size(), 16384u);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(heard[0], device->sampleRate()), 600.0, 2.0);
    EXPECT_NEAR(SignalAnalysis::rms(heard[1]), 0.3 / std::sqrt(2.0), 0.02);
    engine->stop();
}

TEST(JackAudioDevice, systemPortsComingAndGoingAreRouteChanges) {
    auto client = JackClient::shared();
    ASSERT_TRUE(client) << "needs a running JACK server";
    // What the device tells, kept for as long as the device may tell it: its events come on a thread of its own,
    // also while the test ends (the other client leaving the server is news too).
    struct Heard {
        std::mutex mutex;
        std::vector<int> reasons;
        std::vector<std::thread::id> threads;
    };
    auto heard = std::make_shared<Heard>();
    auto device = JackAudioDevice::make(client);
    device->addEventListener([heard](AudioDeviceEvent event, int reason) {
        if (event != AudioDeviceEvent::routeChanged) return;
        std::lock_guard lock(heard->mutex);
        heard->reasons.push_back(reason);
        heard->threads.push_back(std::this_thread::get_id());
    });
    auto& [mutex, reasons, threads] = *heard;
    auto count = [&] {
        std::lock_guard lock(mutex);
        return reasons.size();
    };

    // A card appearing: another client registers a physical port.
    auto card = JackClient::open({}, "card");
    ASSERT_TRUE(card);
    // To JACK a playback port is an input, since it takes sound in. The physical flag makes it
    // pass for hardware.
    jack_port_t* port = jack_port_register(card->handle(), "playback_9", JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput | JackPortIsPhysical | JackPortIsTerminal, 0);
    ASSERT_TRUE(port);
    ASSERT_TRUE(waitFor([&] { return count() >= 1; })) << "no route change came as the playback port appeared";
    // Unregistered only after the first change was heard, so the two reasons come in a known
    // order.
    jack_port_unregister(card->handle(), port);
    ASSERT_TRUE(waitFor([&] { return count() >= 2; })) << "no route change came as the playback port went";

    // Declared after card, so the lock is released before card's leaving can bring the listener
    // another event.
    std::lock_guard lock(mutex);
    EXPECT_EQ(reasons[0], int(AudioDeviceRouteChangeReason::newDeviceAvailable));
    EXPECT_EQ(reasons[1], int(AudioDeviceRouteChangeReason::oldDeviceUnavailable));
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

namespace {
using OwnServer = JackTestServer;
}  // namespace

TEST(JackAudioDevice, theServerGoingAwayStopsTheEngineAndReportsAConfigurationChange) {
    OwnServer server("devfiles-stop");
    auto client = server.connect();
    ASSERT_TRUE(client) << "jackd did not come up";
    auto device = JackAudioDevice::make(client);
    auto engine = AVAudioEngine::make(device);
    auto sine = attachSine(*engine, 440, 0.25f);
    engine->connect(sine, engine->mainMixerNode(), TestAudioUnits::stereo(device->sampleRate()));

    std::atomic<int> changes{0};
    // Starts true so that only the observer can make it false. The observer sets it before raising
    // changes, so once the wait sees a count the flag holds what was observed.
    std::atomic<bool> runningWhenTold{true};
    auto token = NotificationCenter::defaultCenter().addObserver(
        AVAudioEngineConfigurationChangeNotification, engine.get(), [&](const Notification&) {
            runningWhenTold = engine->isRunning();
            ++changes;
        });
    engine->start();
    ASSERT_TRUE(engine->isRunning());

    server.stop();

    EXPECT_TRUE(waitFor([&] { return changes.load() > 0; })) << "no configuration change was posted";
    EXPECT_EQ(changes.load(), 1);
    EXPECT_FALSE(runningWhenTold.load());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(client->alive());
    // With its client no longer alive the device cannot play, and the engine says so by throwing.
    EXPECT_THROW(engine->start(), OSStatusError);
    // The observer captures locals by reference, so it has to be gone before they are.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(JackAudioDevice, aNewBufferSizeDoesNotStopTheEngine) {
    OwnServer server("devfiles-buffer");
    auto client = server.connect();
    ASSERT_TRUE(client) << "jackd did not come up";
    auto device = JackAudioDevice::make(client);
    auto engine = AVAudioEngine::make(device);
    auto sine = attachSine(*engine, 1000, 0.5f);
    engine->connect(sine, engine->mainMixerNode(), TestAudioUnits::stereo(device->sampleRate()));
    engine->start();
    // The server's name is passed on so that the listener joins this test's server and not the
    // default one.
    auto listenerClient = JackClient::open(client->serverName(), "listener");
    ASSERT_TRUE(listenerClient);
    Listener listener(listenerClient);
    listener.connectFrom(device->outputPortNames());

    ASSERT_EQ(jack_set_buffer_size(client->handle(), 8192), 0);
    EXPECT_TRUE(waitFor([&] { return device->bufferSize() == 8192; })) << "the device never took the server's new buffer size";
    // Skips one whole cycle of the new size, then records four. A gap in the sound would lower the
    // RMS.
    auto heard = listener.record(32768, 8192);
    EXPECT_TRUE(engine->isRunning());
    ASSERT_EQ(heard[0].size(), 32768u);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(heard[0], device->sampleRate()), 1000.0, 2.0);
    EXPECT_NEAR(SignalAnalysis::rms(heard[0]), 0.5 / std::sqrt(2.0), 0.02);
    engine->stop();
}
