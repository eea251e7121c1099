// The bundles played by a real host: jalv on a dummy JACK server, a note sent over JACK MIDI.
#include "BuildTreePaths.h"
#include "JackTestServer.h"
#include "SpawnedProcess.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cmath>

namespace {

// Sends one note-on once connected and keeps the loudest sample heard.
struct Listener {
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn = nullptr;
    uint8_t note = 69;
    // The test's thread sets this and JACK's thread takes it; what the two exchange while the
    // client runs goes through these atomics.
    std::atomic<bool> sendNote{false};
    std::atomic<float> peak{0};
    std::atomic<uint64_t> cycles{0};

    static int process(jack_nframes_t frames, void* self) {
        auto* listener = static_cast<Listener*>(self);
        listener->cycles.fetch_add(1);
        void* midi = jack_port_get_buffer(listener->midiOut, frames);
        // JACK wants an output MIDI buffer cleared in each cycle before anything is written to it,
        // also when no note is due.
        jack_midi_clear_buffer(midi);
        // The exchange reads and resets the request in one step, so one request gives one note-on,
        // at the first frame of the cycle that takes it.
        if (listener->sendNote.exchange(false)) {
            const jack_midi_data_t noteOn[3] = {0x90, listener->note, 120};
            jack_midi_event_write(midi, 0, noteOn, 3);
        }
        const auto* in = static_cast<const float*>(jack_port_get_buffer(listener->audioIn, frames));
        float peak = listener->peak.load();
        for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(in[i]));
        // Only this callback writes the peak, so a separate load and store lose nothing. It never
        // falls, which is why silence has to be checked before the note is requested.
        listener->peak.store(peak);
        return 0;
    }
};

// jalv with a folder of the build tree's bundles on its path and its input held open (it reads commands from it).
SpawnedProcess jalv(const std::string& server, const std::string& clientName, const std::string& uri,
                    const std::string& lv2Path) {
    // The exact client name (-x with -n) lets the test address jalv's ports by name, and
    // JACK_DEFAULT_SERVER leads it to the test's server, which its arguments do not mention.
    return SpawnedProcess({"jalv", "-x", "-n", clientName, uri},
                          {.environment = std::vector<std::string>{"JACK_DEFAULT_SERVER=" + server,
                                                                   "LV2_PATH=" + lv2Path, "JACK_NO_AUDIO_RESERVATION=1",
                                                                   "PATH=/usr/bin:/bin"},
                           .inputHeldOpen = true,
                           .errorsToNull = false});
}

}  // namespace

// The client is the part before the colon in jalv's port names. The name becomes the suffix of the
// test's name, so it must be unique and made of characters GoogleTest accepts there.
struct JalvCase {
    const char* name;
    const char* uri;
    std::string lv2Path;
    const char* client;
    uint8_t note;
};

class LV2JalvIntegration : public ::testing::TestWithParam<JalvCase> {};

TEST_P(LV2JalvIntegration, PlaysANoteSentOverJackMIDI) {
    const JalvCase& bundle = GetParam();
    JackTestServer server("lv2-jalv");
    ASSERT_TRUE(server.connect()) << "no dummy JACK server";
    const std::string serverName = "lv2-jalv-" + std::to_string(getpid());
    const auto host = jalv(serverName, bundle.client, bundle.uri, bundle.lv2Path);
    ASSERT_TRUE(host.started());
    const std::string client = bundle.client;

    jack_status_t status;
    // JackServerName makes JACK read the extra name argument, and JackNoStartServer makes the call
    // fail instead of launching another server when that one is absent.
    jack_client_t* listenerClient =
        jack_client_open("listener", jack_options_t(JackNoStartServer | JackServerName), &status, serverName.c_str());
    ASSERT_NE(listenerClient, nullptr);
    Listener listener;
    listener.note = bundle.note;
    listener.midiOut = jack_port_register(listenerClient, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    listener.audioIn = jack_port_register(listenerClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The callback has to be set before the client is activated; JACK does not accept a new one
    // while it runs.
    jack_set_process_callback(listenerClient, Listener::process, &listener);
    ASSERT_EQ(jack_activate(listenerClient), 0);

    // jalv's ports come up one by one and take connections once its client runs.
    auto connected = [&](const std::string& from, const std::string& to) {
        // Connecting fails as long as either port is missing, so it is tried again until it
        // succeeds or 20 seconds have passed, when the result is false.
        return waitFor([&] { return jack_connect(listenerClient, from.c_str(), to.c_str()) == 0; }, std::chrono::seconds(20));
    };
    ASSERT_TRUE(connected("listener:midi_out", client + ":midi_in")) << "jalv did not bring the plug-in up";
    ASSERT_TRUE(connected(client + ":out_left", "listener:in"));
    // Listened to for a number of whole cycles (about a fifth of a second) with both connections made.
    const uint64_t connectedAt = listener.cycles.load();
    // With the count at 1000 when both connections stand, this waits for 1040, so the silence
    // checked next was heard through the connection and not merely on an unconnected input.
    ASSERT_TRUE(waitFor([&] { return listener.cycles.load() >= connectedAt + 40; })) << "the listener ran fewer than 40 cycles with both connections";
    EXPECT_LT(listener.peak.load(), 1e-4f) << "sound before the note";

    listener.sendNote = true;
    EXPECT_TRUE(waitFor([&] { return listener.peak.load() > 0.05f; }, std::chrono::seconds(5)))
        << "peak heard " << listener.peak.load();
    // Deactivating ends the callbacks, which hold a pointer to the local listener, before it goes
    // out of scope.
    jack_deactivate(listenerClient);
    jack_client_close(listenerClient);
}

INSTANTIATE_TEST_SUITE_P(Bundles, LV2JalvIntegration,
                         ::testing::Values(JalvCase{"TestSynth", "urn:subhowl:test:synth", std::string(SX_TEST_BINARY_DIR) + "/lv2",
                                                    "testsynth", 69}
#ifdef SX_SUBHOWL_BUNDLE
                                           ,
                                           JalvCase{"Subhowl", "urn:subhowl:instrument", std::string(SX_SUBHOWL_BUNDLE) + "/../lv2",
                                                    "subhowl", 36}
#endif
                                           ),
                         [](const auto& info) { return std::string(info.param.name); });
