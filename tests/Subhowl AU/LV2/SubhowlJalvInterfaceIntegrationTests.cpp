// The instrument's interface in a real host: jalv.gtk3 on a dummy JACK server, under Xvfb. The interface is found
// inside jalv's window, a click on its distortion switch changes what a JACK client records while another plays a
// note, and closing jalv's window ends it without a complaint of GTK's about the interface.
#include "BuildTreePaths.h"
#include "JackTestServer.h"
#include "ParentScene.h"
#include "RenderProbe.h"
#include "SignalAnalysis.h"
#include "SpawnedProcess.h"
#include "ScreenStyle.h"
#include "UIImage.h"
#include "XTestClient.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifdef SX_SUBHOWL_BUNDLE

namespace {

// Plays a held note over JACK MIDI and records the plug-in's left output.
struct Recorder {
    static constexpr std::size_t kCapacity = 48000 * 30;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn = nullptr;
    std::atomic<int> noteToStart{-1};
    std::vector<float> samples = std::vector<float>(kCapacity, 0.0f);
    std::atomic<std::size_t> recorded{0};

    static int process(jack_nframes_t frames, void* self) {
        auto* recorder = static_cast<Recorder*>(self);
        void* midi = jack_port_get_buffer(recorder->midiOut, frames);
        jack_midi_clear_buffer(midi);
        if (const int note = recorder->noteToStart.exchange(-1); note >= 0) {
            const jack_midi_data_t noteOn[3] = {0x90, jack_midi_data_t(note), 110};
            jack_midi_event_write(midi, 0, noteOn, 3);
        }
        const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder->audioIn, frames));
        const std::size_t at = recorder->recorded.load();
        const std::size_t count = std::min<std::size_t>(frames, kCapacity - at);
        std::copy(in, in + count, recorder->samples.begin() + std::ptrdiff_t(at));
        recorder->recorded.store(at + count);
        return 0;
    }
    // The next `frames` recorded from now on.
    std::vector<float> record(std::size_t frames) {
        const std::size_t from = recorded.load();
        if (from + frames > kCapacity) return {};
        if (!waitFor([&] { return recorded.load() >= from + frames; }, std::chrono::seconds(20))) return {};
        return {samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(from + frames)};
    }
    // Records until a recording of `frames` shows what `shows` looks for, as what the host was told reaches the
    // sound a few of its cycles later, or many on a busy machine; none when none did before the recorder is full.
    template <typename Shows>
    std::optional<std::vector<float>> recordUntil(std::size_t frames, Shows shows) {
        for (;;) {
            auto sound = record(frames);
            if (sound.empty()) return std::nullopt;
            if (shows(sound)) return sound;
        }
    }
};

// How much of a sound's energy lies in its overtones: the share of its spectrum's energy above `cut` Hz, as the
// median over short windows. A dummy server on a loaded machine can drop a cycle, and the click of a dropout
// spreads energy over the whole spectrum of the window it falls in; the median leaves that window out.
double overtoneShare(const std::vector<float>& sound, double cut) {
    const std::size_t size = 4096;
    std::vector<double> shares;
    for (std::size_t start = 0; start + size <= sound.size(); start += size) {
        const auto spectrum = SignalAnalysis::magnitudeSpectrum({sound.data() + start, size}, size);
        double high = 0, all = 0;
        for (std::size_t bin = 1; bin < spectrum.size(); ++bin) {
            const double energy = spectrum[bin] * spectrum[bin];
            all += energy;
            if (double(bin) * 48000.0 / double(size) > cut) high += energy;
        }
        shares.push_back(all > 0 ? high / all : 0);
    }
    if (shares.empty()) return 0;
    std::nth_element(shares.begin(), shares.begin() + std::ptrdiff_t(shares.size() / 2), shares.end());
    return shares[shares.size() / 2];
}

// jalv.gtk3 showing the plug-in's own interface, in a home of its own, its errors written to a file. It finds the
// bundle in the build's folder that holds only bundles.
SpawnedProcess jalvWindow(const std::string& server, const std::string& clientName, const std::string& home,
                          const std::string& errors) {
    // The distortion's amount starts well up, as the host sets it: at its default of 0 the switch alone changes
    // next to nothing in the sound. Super sustain holds the note at its level for as long as the test listens.
    return SpawnedProcess({"jalv.gtk3", "--jack-name", clientName, "-c", "subhowldistortAmount=0.8", "-c",
                           "subhowlsuperSustain=1", "-x", "urn:subhowl:instrument"},
                          {.environment = std::vector<std::string>{"JACK_DEFAULT_SERVER=" + server,
                                                                   "LV2_PATH=" + std::string(SX_SUBHOWL_BUNDLE) + "/../lv2",
                                                                   "JACK_NO_AUDIO_RESERVATION=1", "PATH=/usr/bin:/bin",
                                                                   "HOME=" + home,
                                                                   "DISPLAY=" + std::string(std::getenv("DISPLAY")),
                                                                   "NO_AT_BRIDGE=1"},
                           .inputHeldOpen = false,
                           .errorsToNull = false},
                          errors);
}

// Asks a top-level window to close, as its window manager's close button does.
void closeWindow(Display* display, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

// The lines of a file that hold `word`.
std::vector<std::string> linesWith(const std::filesystem::path& file, const std::string& word) {
    std::ifstream in(file);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
        if (line.find(word) != std::string::npos) found.push_back(line);
    return found;
}

// The top-level window of that name.
std::optional<Window> windowNamed(Display* display, Window under, const std::string& name) {
    char* title = nullptr;
    if (XFetchName(display, under, &title) && title) {
        const bool same = name == title;
        XFree(title);
        if (same) return under;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) found = windowNamed(display, children[i], name);
    if (children) XFree(children);
    return found;
}

// A mapped window without children inside `under`, of the given size: the interface's own.
std::optional<Window> leafOfSize(Display* display, Window under, int width, int height) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) found = leafOfSize(display, children[i], width, height);
    if (children) XFree(children);
    if (found || count > 0) return found;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, under, &attributes) && attributes.map_state == IsViewable &&
        attributes.width == width && attributes.height == height)
        return under;
    return std::nullopt;
}

class SubhowlJalvInterfaceIntegrationTests : public XDisplayTest {
protected:
    // The screens read and write the settings: in a home of the test's own, past the first run's welcome.
    void SetUp() override {
        XDisplayTest::SetUp();
        if (IsSkipped()) return;
        home = std::filesystem::temp_directory_path() / ("subhowl-jalv-ui-" + std::to_string(::getpid()));
        const auto shared = home / ".local/share/subhowl/Shared/group.org.subhowl.shared";
        std::filesystem::create_directories(shared);
        std::ofstream(shared / "settings.json") << R"({"firstRun": false})";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) std::filesystem::remove_all(home, ignored);
    }
    static std::filesystem::path pictures() {
        auto folder = std::filesystem::path(SX_TEST_BINARY_DIR) / "plugin";
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::filesystem::path home;
};

TEST_F(SubhowlJalvInterfaceIntegrationTests, ShowsEmbeddedInJalvAndItsDistortionSwitchChangesTheSound) {
    JackTestServer server("lv2-jalv-ui");
    ASSERT_TRUE(server.connect()) << "no dummy JACK server";
    const std::string serverName = "lv2-jalv-ui-" + std::to_string(getpid());
    const auto errors = home / "jalv-errors.txt";
    auto jalv = jalvWindow(serverName, "subhowlui", home.string(), errors.string());
    ASSERT_TRUE(jalv.started());

    // jalv's window carries the plug-in's name; the interface is a window of the container's size inside it.
    Display* display = client.display;
    const CGSize size = ParentScene::size(false, ParentScene::Deliverable::plugIn);
    std::optional<Window> top, widget;
    const bool shown = waitFor(
        [&] {
            // jalv's windows come and go as it lays itself out: a search that met one gone is made again.
            const bool searched = client.withoutXErrors([&] {
                top = windowNamed(display, DefaultRootWindow(display), "Subhowl");
                if (top) widget = leafOfSize(display, *top, int(size.width), int(size.height));
            });
            if (!searched) top = widget = std::nullopt;
            return widget.has_value() || !jalv.running();
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(shown && top) << "no jalv window named Subhowl";
    ASSERT_TRUE(widget) << "no interface of the plug-in's size inside jalv's window";
    // Drawn once the host's idle calls have run: the display shows the instrument's name in its own colour on its
    // own ground, and each navigation button (Main, More, Samples, About) its caption.
    const CGColor displayGround = ScreenStyle::display().cgColor(), displayText = ScreenStyle::displayText().cgColor();
    auto drawn = [&](const CGImage& picture) {
        bool captions = true;
        for (int button = 0; button < 4; ++button)
            captions = captions && RenderProbe::brightPixels(picture, 160 + button * 92, 14, 84, 36) > 30;
        return captions && RenderProbe::pixelsNear(picture, 576, 12, 318, 40, displayGround, 0.03) > 318 * 40 / 2 &&
               RenderProbe::pixelsNear(picture, 576, 12, 318, 40, displayText, 0.1) > 100;
    };
    auto shot = client.screenshotShowing(*widget, drawn);
    if (!shot) shot = client.screenshot(*widget);
    ASSERT_NE(shot, nullptr);
    RenderProbe::writePNG(UIImage(shot), (pictures() / "jalv_interface.png").string());
    EXPECT_TRUE(drawn(*shot)) << "the display's name on its ground and the navigation's captions";
    auto window = client.screenshot(*top);
    ASSERT_NE(window, nullptr);
    RenderProbe::writePNG(UIImage(window), (pictures() / "jalv_window.png").string());

    // A recording client and a MIDI client, connected to jalv's ports once they are up.
    jack_status_t status;
    auto recorder = std::make_unique<Recorder>();
    // Closed before the recorder it calls goes, however the test ends.
    const std::unique_ptr<jack_client_t, int (*)(jack_client_t*)> recording(
        jack_client_open("recorder", jack_options_t(JackNoStartServer | JackServerName), &status, serverName.c_str()),
        jack_client_close);
    jack_client_t* jackClient = recording.get();
    ASSERT_NE(jackClient, nullptr);
    recorder->midiOut = jack_port_register(jackClient, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    recorder->audioIn = jack_port_register(jackClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(jackClient, Recorder::process, recorder.get());
    ASSERT_EQ(jack_activate(jackClient), 0);
    auto connected = [&](const std::string& from, const std::string& to) {
        return waitFor([&] { return jack_connect(jackClient, from.c_str(), to.c_str()) == 0; },
                       std::chrono::seconds(20));
    };
    ASSERT_TRUE(connected("recorder:midi_out", "subhowlui:midi_in"));
    ASSERT_TRUE(connected("subhowlui:out_left", "recorder:in"));

    // Played again until it is heard: the instance may still be loading its waves when the first one comes.
    const auto heard = [&](const std::vector<float>& sound) {
        recorder->noteToStart = 36;
        return SignalAnalysis::rms(sound) > 0.01;
    };
    recorder->noteToStart = 36;
    ASSERT_TRUE(recorder->recordUntil(4800, heard)) << "the note is not heard";
    const auto clean = recorder->record(32768);
    ASSERT_FALSE(clean.empty());
    const double before = overtoneShare(clean, 300);

    // The main panel's AMP switch, 64 points below the bar, clicked on and off again as a user does. The clean
    // sub-bass has next to nothing above 300 Hz; the distortion at this amount puts about a tenth of the sound's
    // energy there. Each click reaches the sound once jalv has handed it to the plug-in: the recording waits for
    // that, then the next one is measured.
    const int ampX = 340, ampY = 64 + 300;
    constexpr double kDistorted = 0.01;
    auto shareOf = [](const std::vector<float>& sound) { return overtoneShare(sound, 300); };
    client.click(*widget, ampX, ampY);
    EXPECT_TRUE(recorder->recordUntil(16384, [&](const auto& sound) { return shareOf(sound) > kDistorted; }))
        << "overtones' share of the sound before " << before << ", never above " << kDistorted;
    const auto distorted = recorder->record(32768);
    ASSERT_FALSE(distorted.empty());
    const double on = shareOf(distorted);
    EXPECT_GT(on, kDistorted) << "overtones' share of the sound before " << before << ", after " << on;
    EXPECT_GT(SignalAnalysis::rms(distorted), 0.01);
    auto switched = client.screenshot(*widget);
    if (switched) RenderProbe::writePNG(UIImage(switched), (pictures() / "jalv_interface_amp.png").string());

    client.click(*widget, ampX, ampY);
    EXPECT_TRUE(recorder->recordUntil(16384, [&](const auto& sound) { return shareOf(sound) < on / 10; }))
        << "overtones' share with the switch on " << on << ", never below a tenth of it";
    const double off = shareOf(recorder->record(32768));
    EXPECT_LT(off, on / 10) << "overtones' share with the switch off again " << off;
    EXPECT_TRUE(jalv.running());

    jack_deactivate(jackClient);

    // Closed as a user closes it: jalv ends, and GTK has nothing to say about the interface's teardown.
    closeWindow(display, *top);
    EXPECT_TRUE(waitFor([&] { return !jalv.running(); }, std::chrono::seconds(20))) << "jalv did not end";
    for (const auto& line : linesWith(errors, "CRITICAL")) ADD_FAILURE() << line;
}

}  // namespace

#endif
