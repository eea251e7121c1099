// A tool run by hand (scripts/midi-timing.sh runs it), not a benchmark: how long after a JACK MIDI note-on's own frame
// the app is heard, and how much that delay varies from note to note.
//
// On the server named by JACK_DEFAULT_SERVER, one client of it sends notes from its MIDI output (the app opens new
// sources by itself), each at a known frame that falls at a different place in its cycle, and another records the
// app's "subhowl:output_1": two clients, so that the graph has no loop (JACK would delay one of its connections by a
// cycle to break it). A note's delay is the frame of its first sample above the threshold less the frame
// it was sent at. The waveform starts the same way for every note, so any spread between delays is jitter.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kNotes = 24;
constexpr double kNoteSeconds = 0.15;
constexpr double kGapSeconds = 0.6;  // the note's release dies away within it
constexpr float kThreshold = 1e-3f;
constexpr const char* kAppOutput = "subhowl:output_1";

struct Probe {
    jack_client_t* sender = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn = nullptr;
    std::vector<jack_nframes_t> noteOn, noteOff;  // frames, counted from `origin`
    std::vector<float> heard;                     // from `origin` on
    std::atomic<bool> armed{false};
    std::atomic<jack_nframes_t> origin{0};
    std::atomic<std::size_t> written{0};
};

int send(jack_nframes_t frames, void* arg) {
    auto& probe = *static_cast<Probe*>(arg);
    void* midi = jack_port_get_buffer(probe.midiOut, frames);
    jack_midi_clear_buffer(midi);
    if (!probe.armed.load()) return 0;
    const jack_nframes_t start = jack_last_frame_time(probe.sender) - probe.origin.load();
    auto sendDue = [&](const std::vector<jack_nframes_t>& at, jack_midi_data_t status, jack_midi_data_t velocity) {
        for (jack_nframes_t frame : at)
            if (frame >= start && frame < start + frames) {
                const jack_midi_data_t bytes[3] = {status, 40, velocity};
                jack_midi_event_write(midi, frame - start, bytes, 3);
            }
    };
    // Offsets within one cycle must rise: each list is in time order, and a note's on and off never share a cycle.
    sendDue(probe.noteOn, 0x90, 100);
    sendDue(probe.noteOff, 0x80, 0);
    return 0;
}

int record(jack_nframes_t frames, void* arg) {
    auto& probe = *static_cast<Probe*>(arg);
    if (!probe.armed.load()) return 0;
    const jack_nframes_t start = jack_last_frame_time(probe.recorder) - probe.origin.load();
    // Where the cycle's frames belong (a cycle the server skipped stays silent): until origin, `start` wraps round.
    if (start >= probe.heard.size()) return 0;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(probe.audioIn, frames));
    std::size_t at = start;
    for (jack_nframes_t i = 0; i < frames && at < probe.heard.size(); ++i) probe.heard[at++] = in[i];
    probe.written.store(at);
    return 0;
}

template <typename Condition>
bool waitUntil(Condition condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

int main() {
    Probe probe;
    jack_status_t status{};
    probe.sender = jack_client_open("midi-timing-sender", JackNoStartServer, &status);
    probe.recorder = probe.sender ? jack_client_open("midi-timing-recorder", JackNoStartServer, &status) : nullptr;
    if (!probe.recorder) {
        std::fprintf(stderr, "no JACK server\n");
        if (probe.sender) jack_client_close(probe.sender);
        return 1;
    }
    const double rate = jack_get_sample_rate(probe.sender);
    const jack_nframes_t period = jack_get_buffer_size(probe.sender);
    probe.midiOut = jack_port_register(probe.sender, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    probe.audioIn = jack_port_register(probe.recorder, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    const auto gap = jack_nframes_t(kGapSeconds * rate);
    for (int i = 0; i < kNotes; ++i) {
        // Start one cycle in, then move by a prime number of frames so the notes fall all over the cycle.
        const jack_nframes_t on = period + jack_nframes_t(i) * gap + jack_nframes_t(i * 257) % period;
        probe.noteOn.push_back(on);
        probe.noteOff.push_back(on + jack_nframes_t(kNoteSeconds * rate));
    }
    probe.heard.resize(std::size_t(kNotes + 1) * gap + period);
    jack_set_process_callback(probe.sender, send, &probe);
    jack_set_process_callback(probe.recorder, record, &probe);
    int result = 0;
    if (jack_activate(probe.sender) != 0 || jack_activate(probe.recorder) != 0) {
        std::fprintf(stderr, "cannot activate\n");
        result = 1;
    } else if (!waitUntil([&] { return jack_port_by_name(probe.recorder, kAppOutput) != nullptr; }, 30) ||
               jack_connect(probe.recorder, kAppOutput, jack_port_name(probe.audioIn)) != 0) {
        std::fprintf(stderr, "the app's output %s is not there\n", kAppOutput);
        result = 1;
    } else if (!waitUntil([&] { return jack_port_connected(probe.midiOut) > 0; }, 30)) {
        std::fprintf(stderr, "the app did not open the probe's MIDI output\n");
        result = 1;
    }
    if (result == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the app settle after connecting
        probe.origin.store(jack_last_frame_time(probe.sender) + 2 * period);
        probe.armed.store(true);
        waitUntil([&] { return probe.written.load() >= probe.heard.size(); }, 60 + kNotes * kGapSeconds * 2);
        probe.armed.store(false);
    }
    for (jack_client_t* client : {probe.sender, probe.recorder}) {
        jack_deactivate(client);
        jack_client_close(client);
    }
    if (result != 0) return result;

    std::vector<long> delays;
    int unclear = 0;
    for (int i = 0; i < kNotes; ++i) {
        const std::size_t on = probe.noteOn[std::size_t(i)];
        const std::size_t end = std::min(probe.heard.size(), on + gap);
        const bool quietBefore = std::all_of(probe.heard.begin() + long(on - period / 2), probe.heard.begin() + long(on),
                                             [](float x) { return std::fabs(x) < kThreshold; });
        const auto onset = std::find_if(probe.heard.begin() + long(on), probe.heard.begin() + long(end),
                                        [](float x) { return std::fabs(x) >= kThreshold; });
        if (!quietBefore || onset == probe.heard.begin() + long(end)) {
            std::printf("note %2d: %s\n", i, quietBefore ? "not heard" : "the note before still sounds");
            ++unclear;
            continue;
        }
        delays.push_back(long(onset - probe.heard.begin()) - long(on));
        std::printf("note %2d sent at frame %4u of its cycle: heard %ld frames later\n", i,
                    unsigned((on - period) % period), delays.back());
    }
    if (delays.empty()) {
        std::fprintf(stderr, "no note was heard\n");
        return 1;
    }
    const double mean = double(std::accumulate(delays.begin(), delays.end(), 0L)) / double(delays.size());
    double variance = 0;
    for (long d : delays) variance += (double(d) - mean) * (double(d) - mean);
    const auto [least, most] = std::minmax_element(delays.begin(), delays.end());
    const double ms = 1000.0 / rate;
    std::printf("%zu notes at %.0f Hz, %u frames a cycle (%d unclear)\n", delays.size(), rate, unsigned(period), unclear);
    std::printf("latency: mean %.2f ms (%.1f frames), min %.2f ms (%ld), max %.2f ms (%ld)\n", mean * ms, mean,
                double(*least) * ms, *least, double(*most) * ms, *most);
    std::printf("jitter: max - min %.2f ms (%ld frames), standard deviation %.2f ms\n",
                double(*most - *least) * ms, *most - *least, std::sqrt(variance / double(delays.size())) * ms);
    return 0;
}
