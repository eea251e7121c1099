#include "AVAudioEngine.h"
#include "AVAudioSession.h"
#include "JackAudioDevice.h"
#include "JackClient.h"
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;

namespace {

template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A dummy JACK server at 48000 Hz and 256 frames of the test's own, killed when it goes out of scope.
class DummyServer {
public:
    DummyServer() : name_("session-" + std::to_string(getpid())) {
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Asked to quit first, so that it leaves the server registry clean; killed when it does not.
    ~DummyServer() {
        if (pid_ <= 0 || kill(pid_, SIGTERM) != 0) return;
        if (!waitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::shared_ptr<JackClient> connect(const std::string& clientName = {}) const {
        std::shared_ptr<JackClient> client;
        if (pid_ > 0) waitFor([&] { return bool(client = JackClient::open(name_, clientName)); });
        return client;
    }

private:
    std::string name_;
    pid_t pid_ = 0;
};

// Notes the id of JACK's process thread.
class ProcessThread : public JackClient::ProcessHandler {
public:
    void process(jack_nframes_t) noexcept override { id.store(std::this_thread::get_id()); }
    std::atomic<std::thread::id> id{};
};

}  // namespace

TEST(AVAudioSessionOnJack, theSessionReportsTheServerAndItsRouteChanges) {
    auto session = AVAudioSession::sharedInstance();
    session->resetForTesting();
    // The server the environment names (the test run's dummy server), else one of the test's own.
    std::optional<DummyServer> server;
    ProcessThread processThread;  // outlives the client it is added to
    auto client = JackClient::open({}, "session");
    if (!client) client = server.emplace().connect();
    ASSERT_TRUE(client) << "no JACK server, and jackd did not come up";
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
    ASSERT_TRUE(card);
    jack_port_t* port = jack_port_register(card->handle(), "playback_9", JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput | JackPortIsPhysical | JackPortIsTerminal, 0);
    ASSERT_TRUE(port);
    EXPECT_TRUE(waitFor([&] { return count() >= 1; }));
    jack_port_unregister(card->handle(), port);
    EXPECT_TRUE(waitFor([&] { return count() >= 2; }));
    NotificationCenter::defaultCenter().removeObserver(token);

    std::lock_guard lock(mutex);
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[0], static_cast<unsigned long>(AVAudioSessionRouteChangeReason::newDeviceAvailable));
    EXPECT_EQ(reasons[1], static_cast<unsigned long>(AVAudioSessionRouteChangeReason::oldDeviceUnavailable));
    for (auto thread : threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_NE(thread, processThread.id.load()) << "posted from the render thread";
    }
    engine->stop();
    client->removeProcessHandler(&processThread);
    session->resetForTesting();
}
