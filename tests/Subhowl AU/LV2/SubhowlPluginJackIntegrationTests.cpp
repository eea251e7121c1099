// Inside a host, MIDI and audio come from the host only: an instance of the plug-in opens no client of a
// JACK server, even when one runs (scripts/run-tests.sh starts one and names it in JACK_DEFAULT_SERVER).
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "SubhowlInterfaceHome.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The clients that register on the server while it watches, heard from the server itself.
class ClientWatch {
public:
    ClientWatch() {
        jack_status_t status{};
        client_ = jack_client_open("subhowl-watch", JackNoStartServer, &status);
        if (!client_) return;
        jack_set_client_registration_callback(
            client_,
            [](const char* name, int registered, void* self) {
                if (!registered) return;
                auto* watch = static_cast<ClientWatch*>(self);
                std::lock_guard lock(watch->mutex_);
                watch->registered_.push_back(name);
            },
            this);
        jack_activate(client_);
    }
    ~ClientWatch() {
        if (client_) jack_client_close(client_);
    }
    bool watching() const { return client_ != nullptr; }

    // Opens and closes a client of the test's own and waits until the server has told of it: the server tells
    // in order, so every registration before it has been heard too.
    bool sync(const std::string& name) {
        jack_status_t status{};
        jack_client_t* probe = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!probe) return false;
        jack_client_close(probe);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (std::find(registered_.begin(), registered_.end(), name) != registered_.end()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(registered_, {});
    }

private:
    jack_client_t* client_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> registered_;
};

}  // namespace

class SubhowlPluginJack : public ::testing::Test {
protected:
    // The preset list the instances read, and what they offer hosts, in a home of the test's own.
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
};

TEST_F(SubhowlPluginJack, AnInstanceOpensNoClientWhileItIsMadeRunAndFreed) {
    ClientWatch watch;
    ASSERT_TRUE(watch.watching()) << "no JACK server: run through scripts/run-tests.sh";
    ASSERT_TRUE(watch.sync("subhowl-probe-before")) << "the server tells of no client";
    watch.take();

    LV2TestHost host(SX_SUBHOWL_BUNDLE, "urn:subhowl:instrument");
    ASSERT_NE(host.plugin(), nullptr);
    for (int round = 0; round < 2; ++round) {
        LV2TestInstance synth(host, 48000);
        ASSERT_TRUE(synth.valid());
        synth.noteOn(0, 36);
        synth.addMIDI(10, {0xB0, 1, 64});
        synth.render(48000, 512);
    }
    ASSERT_TRUE(watch.sync("subhowl-probe-after"));
    EXPECT_EQ(watch.take(), std::vector<std::string>{"subhowl-probe-after"});
}
