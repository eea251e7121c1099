// The built program `subhowl` run as a player runs it: on the test's JACK server (jackd -d dummy) and virtual
// display (Xvfb) that scripts/run-tests.sh starts, clicked and played from this test's own X and JACK clients.
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include <nlohmann/json.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "AudioOutputStatus.h"
#include "BuildTreePaths.h"
#include "FileLock.h"
#include "JackClient.h"
#include "JackTestServer.h"
#include "JackUnregisteredPorts.h"
#include "WaitFor.h"
#include "RenderProbe.h"
#include "SignalAnalysis.h"
#include "UIImage.h"
#include "XTestClient.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The program in a process of its own, with its own home (settings and presets), its output in files.
class AppProcess {
public:
    // `environment`: variables to set ("" as value: unset).
    explicit AppProcess(const std::filesystem::path& home, const std::map<std::string, std::string>& environment = {})
        : home_(home) {
        std::map<std::string, std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        variables["HOME"] = home.string();  // what it offers plug-in hosts lands there too
        variables["XDG_DATA_HOME"] = (home / "data").string();
        variables["XDG_CACHE_HOME"] = (home / "cache").string();
        for (const auto& [name, value] : environment) {
            if (value.empty()) variables.erase(name);
            else variables[name] = value;
        }
        std::vector<std::string> entries;
        for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = SX_SUBHOWL_EXECUTABLE;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (home / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AppProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Ctrl-C in its terminal.
    void interrupt() const {
        if (pid_ > 0) kill(pid_, SIGINT);
    }
    // The exit status once the process ended within the limit (-1: ended by a signal).
    std::optional<int> waitForExit(std::chrono::milliseconds limit = 10s) {
        if (status_) return status_;
        waitFor([&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }, limit);
        return status_;
    }
    std::string stderrText() const {
        std::ifstream in(home_ / "stderr.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Where each of its threads is, for a failure that finds it stalled (when the machine has gdb); how it ended,
    // for one that finds it gone.
    std::string threadStacks() {
        if (pid_ <= 0) return {};
        if (int status = 0; !status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return WIFSIGNALED(status) ? "the app was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                             strsignal(WTERMSIG(status)) + ")\n"
                                       : "the app exited with status " + std::to_string(*status_) + "\n";
        }
        if (status_) return "the app had ended, with status " + std::to_string(*status_) + "\n";
        const std::string command = "timeout 60 gdb -batch -p " + std::to_string(pid_) +
                                    " -ex 'thread apply all bt' 2>&1 || echo '(no thread stacks: gdb is missing)'";
        std::string text = "the app's threads:\n";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char chunk[4096];
            while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
            pclose(pipe);
        }
        return text;
    }

private:
    std::filesystem::path home_;
    pid_t pid_ = 0;
    std::optional<int> status_;
};

// A JACK client of the test: it records what reaches its audio input and sends MIDI from its output.
class Listener : public JackClient::ProcessHandler {
public:
    static constexpr std::size_t capacity = 48000 * 4;

    explicit Listener(std::shared_ptr<JackClient> client) : client_(std::move(client)), samples_(capacity) {
        audioIn_ = client_->registerPort("in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        midiOut_ = client_->registerPort("midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        client_->addProcessHandler(this);
    }
    ~Listener() override {
        client_->removeProcessHandler(this);
        client_->releasePort(audioIn_);
        client_->releasePort(midiOut_);
    }

    std::string audioInName() const { return jack_port_name(audioIn_); }
    std::string midiOutName() const { return jack_port_name(midiOut_); }
    bool midiOutConnected() const { return jack_port_connected(midiOut_) > 0; }
    // The MIDI port unregistered and registered again under its name, as a replugged keyboard's bridge does it;
    // `away` passes in between.
    void replugMidiOut(std::chrono::milliseconds away) {
        client_->removeProcessHandler(this);
        jack_port_unregister(client_->handle(), midiOut_);
        std::this_thread::sleep_for(away);
        midiOut_ = jack_port_register(client_->handle(), "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        client_->addProcessHandler(this);
    }

    // Records from now on, from the start of the buffer.
    void record() {
        written_.store(0);
        recording_.store(true);
    }
    // Whether `seconds` are recorded since record(); the recording goes on.
    bool hasRecorded(double seconds) const { return written_.load() >= std::size_t(seconds * client_->sampleRate()); }
    // What was recorded, once `seconds` of it are there.
    std::vector<float> recorded(double seconds) {
        const auto wanted = std::min(capacity, std::size_t(seconds * client_->sampleRate()));
        waitFor([&] { return written_.load() >= wanted; }, 5s);
        recording_.store(false);
        return std::vector<float>(samples_.begin(), samples_.begin() + std::ptrdiff_t(std::min(wanted, written_.load())));
    }
    // A three-byte message at the next cycle; returns once a cycle has taken it, so that messages sent one after
    // the other all reach the app, in order.
    void send(uint8_t status, uint8_t data1, uint8_t data2) {
        pending_.store(uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16 | 1u << 24);
        EXPECT_TRUE(waitFor([&] { return pending_.load() == 0; })) << "no JACK cycle took the message";
    }
    // The level of the next tenth of a second.
    double level() {
        record();
        return SignalAnalysis::rms(recorded(0.1));
    }
    // Whether the app is heard, within as long as a busy machine may take; `play` (a note-on) is sent again before
    // each listen, as a message may reach the app before it listens.
    bool hears(const std::function<void()>& play = {}) {
        return waitFor([&] {
            if (play) play();
            return level() > 0.01;
        }, 20s);
    }
    // A note's level: played (`play`) until it is heard, then the loudest tenth of a second of its first half
    // second (it dies away after that, at its preset's length).
    double noteLevel(const std::function<void()>& play) {
        double loudest = 0;
        if (!waitFor([&] {
                play();
                return (loudest = level()) > 1e-3;
            }, 20s))
            return 0;
        for (int tenth = 0; tenth < 4; ++tenth) loudest = std::max(loudest, level());
        return loudest;
    }
    // Whether the app falls silent (a released note has died away) within as long as a busy machine may take.
    bool fallsSilent() {
        return waitFor([&] { return level() < 1e-4; }, 20s);
    }

    void process(jack_nframes_t frames) noexcept override {
        void* midi = jack_port_get_buffer(midiOut_, frames);
        jack_midi_clear_buffer(midi);
        if (const uint32_t message = pending_.exchange(0); message) {
            const jack_midi_data_t bytes[3] = {jack_midi_data_t(message), jack_midi_data_t(message >> 8),
                                               jack_midi_data_t(message >> 16)};
            jack_midi_event_write(midi, 0, bytes, 3);
        }
        if (!recording_.load()) return;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(audioIn_, frames));
        std::size_t at = written_.load();
        for (jack_nframes_t i = 0; i < frames && at < capacity; ++i) samples_[at++] = in[i];
        written_.store(at);
    }

private:
    std::shared_ptr<JackClient> client_;
    jack_port_t* audioIn_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    std::vector<float> samples_;
    std::atomic<std::size_t> written_{0};
    std::atomic<bool> recording_{false};
    std::atomic<uint32_t> pending_{0};
};

// Two JACK clients of the test around the app: one sends MIDI messages at frames of the test's choosing, the other
// records the app's output by frame. Two, not one: a client that fed the app and heard it would close a loop
// in the graph, which JACK breaks by delaying one of its connections by a cycle.
//
// On a busy machine the server skips a cycle now and then (a client, the app or one of these, did not finish the
// one before in time): a message due in it is not sent, and the frames of it are not heard. A take says which.
class TimedNotes {
public:
    static constexpr uint8_t note = 40;

    // A message at a frame counted from the origin.
    struct Message {
        jack_nframes_t frame;
        std::array<jack_midi_data_t, 3> bytes;
    };

    // What came of sending messages: the app's output from the origin on, by frame (NaN where the server skipped
    // the cycle), and for each message in the order given, whether it was sent in its own cycle.
    struct Take {
        std::vector<float> heard;
        std::vector<bool> sent;

        bool recorded() const { return !heard.empty(); }
        bool allSent() const { return std::all_of(sent.begin(), sent.end(), [](bool s) { return s; }); }
        std::span<const float> slice(std::size_t from, std::size_t count) const {
            return SignalAnalysis::slice(heard, from, count);
        }
        // How many frames of [from, from + count) were heard.
        std::size_t heardCount(std::size_t from, std::size_t count) const {
            const auto frames = slice(from, count);
            return std::size_t(std::count_if(frames.begin(), frames.end(), [](float x) { return !std::isnan(x); }));
        }
        bool heardWhole(std::size_t from, std::size_t count) const {
            return from + count <= heard.size() && heardCount(from, count) == count;
        }
        // The loudest of the frames heard in [from, from + count), none when fewer than a cycle's worth were: too
        // little to tell whether something sounds there.
        std::optional<double> peak(std::size_t from, std::size_t count, std::size_t cycle) const {
            if (heardCount(from, count) < std::min(count, cycle)) return std::nullopt;
            double loudest = 0;
            for (float x : slice(from, count))
                if (!std::isnan(x)) loudest = std::max(loudest, double(std::fabs(x)));
            return loudest;
        }
    };

    TimedNotes(std::shared_ptr<JackClient> sending, std::shared_ptr<JackClient> recording)
        : sender_(std::move(sending)), recorder_(std::move(recording)) {
        midiOut_ = sender_->registerPort("midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        audioIn_ = recorder_->registerPort("in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        sender_->addProcessHandler(&sending_);
        recorder_->addProcessHandler(&recording_);
    }
    ~TimedNotes() {
        sender_->removeProcessHandler(&sending_);
        recorder_->removeProcessHandler(&recording_);
        sender_->releasePort(midiOut_);
        recorder_->releasePort(audioIn_);
    }
    TimedNotes(const TimedNotes&) = delete;
    TimedNotes& operator=(const TimedNotes&) = delete;

    std::string audioInName() const { return jack_port_name(audioIn_); }
    bool midiOutConnected() const { return jack_port_connected(midiOut_) > 0; }

    // A note at each of the frames (rising, each let go `length` frames later and before the next one starts): its
    // note-on and note-off are messages 2i and 2i + 1 of the take.
    static std::vector<Message> notes(const std::vector<jack_nframes_t>& at, jack_nframes_t length) {
        std::vector<Message> messages;
        for (jack_nframes_t on : at) {
            messages.push_back({on, {0x90, note, 100}});
            messages.push_back({on + length, {0x80, note, 0}});
        }
        return messages;
    }

    // Sends the messages (each at its frame, counted from an origin two cycles after the first cycle the sending
    // client runs once asked; in the order given where frames meet) and returns, once `frames` of the app's output
    // are recorded from the origin on, what came of it (nothing recorded when that is not within the limit).
    Take send(const std::vector<Message>& messages, std::size_t frames) {
        messages_.clear();
        for (std::size_t i = 0; i < messages.size(); ++i) messages_.push_back({messages[i], i});
        std::stable_sort(messages_.begin(), messages_.end(),
                         [](const Indexed& a, const Indexed& b) { return a.message.frame < b.message.frame; });
        sent_.assign(messages.size(), 0);
        heard_.assign(frames, std::numeric_limits<float>::quiet_NaN());
        written_.store(0);
        origin_.store(std::nullopt);
        armed_.store(true);  // publishes the lists to the process threads
        const bool recorded = waitFor([&] { return written_.load() >= frames; }, 60s);
        armed_.store(false);
        sender_->waitForProcessCycleEnd();
        recorder_->waitForProcessCycleEnd();
        if (!recorded) return {};
        return {heard_, std::vector<bool>(sent_.begin(), sent_.end())};
    }
    // Sends the pedal up and All Notes Off until the half second after their first half second is heard silent:
    // whatever a skipped cycle left sounding has ended.
    bool fallsSilent() {
        const auto half = std::size_t(sender_->sampleRate()) / 2;
        return waitFor([&] {
            const Take take = send({{0, {0xB0, 64, 0}}, {1, {0xB0, 123, 0}}}, 2 * half);
            const auto loudest = take.peak(half, half, sender_->bufferSize());
            return take.allSent() && loudest && *loudest < 1e-3;
        });
    }

private:
    struct Handler : JackClient::ProcessHandler {
        explicit Handler(std::function<void(jack_nframes_t)> work) : body(std::move(work)) {}
        void process(jack_nframes_t frames) noexcept override { body(frames); }
        std::function<void(jack_nframes_t)> body;
    };
    struct Indexed {
        Message message;
        std::size_t index;
    };
    // This cycle's first frame counted from the origin; none before the origin or while not armed. The sending
    // client sets the origin in the first cycle it sees armed, where the test's thread, however late it runs on a
    // busy machine, cannot have let the origin pass unsent; the recording client runs after it in every cycle.
    std::optional<std::size_t> cycleStart(JackClient& client, bool setsOrigin) {
        if (!armed_.load()) return std::nullopt;
        const jack_nframes_t now = jack_last_frame_time(client.handle());
        auto origin = origin_.load();
        if (!origin && setsOrigin) origin_.store(origin = now + 2 * client.bufferSize());
        if (!origin) return std::nullopt;
        const auto start = int32_t(now - *origin);
        return start < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(start));
    }
    void send(jack_nframes_t frames) {
        void* midi = jack_port_get_buffer(midiOut_, frames);
        jack_midi_clear_buffer(midi);
        const auto start = cycleStart(*sender_, true);
        if (!start) return;
        for (const auto& [message, index] : messages_)
            if (message.frame >= *start && message.frame < *start + frames)
                sent_[index] = jack_midi_event_write(midi, message.frame - *start, message.bytes.data(), 3) == 0;
    }
    void record(jack_nframes_t frames) {
        const auto start = cycleStart(*recorder_, false);
        if (!start || *start >= heard_.size()) return;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(audioIn_, frames));
        const std::size_t count = std::min<std::size_t>(frames, heard_.size() - *start);
        std::copy(in, in + count, heard_.begin() + std::ptrdiff_t(*start));
        written_.store(*start + count);
    }

    std::shared_ptr<JackClient> sender_, recorder_;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* audioIn_ = nullptr;
    Handler sending_{[this](jack_nframes_t frames) { send(frames); }};
    Handler recording_{[this](jack_nframes_t frames) { record(frames); }};
    std::vector<Indexed> messages_;
    std::vector<char> sent_;
    std::vector<float> heard_;
    std::atomic<bool> armed_{false};
    std::atomic<std::optional<jack_nframes_t>> origin_{std::nullopt};
    std::atomic<std::size_t> written_{0};
};

// The server's period for the length of a test, then the one it had.
class ServerPeriod {
public:
    ServerPeriod(std::shared_ptr<JackClient> client, jack_nframes_t frames)
        : client_(std::move(client)), before_(jack_get_buffer_size(client_->handle())) {
        jack_set_buffer_size(client_->handle(), frames);
    }
    ~ServerPeriod() { jack_set_buffer_size(client_->handle(), before_); }
    ServerPeriod(const ServerPeriod&) = delete;
    ServerPeriod& operator=(const ServerPeriod&) = delete;

private:
    std::shared_ptr<JackClient> client_;
    jack_nframes_t before_;
};

class SubhowlAppIntegrationTests : public XDisplayTest {
protected:
    void SetUp() override {
        XDisplayTest::SetUp();
        if (IsSkipped()) return;
        static int serial = 0;
        home = std::filesystem::temp_directory_path() /
               ("subhowl-app-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(sharedContainer());
        waitUntilNoAppOnServer();
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) std::filesystem::remove_all(home, ignored);
    }

    std::filesystem::path sharedContainer() const {
        return home / "data" / "subhowl" / "Shared" / "group.org.subhowl.shared";
    }
    // Settings past the first run, so that no intro covers the keyboard.
    void settingsPastTheFirstRun() const { std::ofstream(sharedContainer() / "settings.json") << R"({"firstRun": false})"; }

    // The server lets an ended app's client go a moment after the process ends. Until then its name is taken, and
    // this test's app would join under another ("subhowl-01").
    static void waitUntilNoAppOnServer() {
        auto probe = JackClient::open({}, "app-gone-probe");
        if (!probe) return;
        EXPECT_TRUE(waitFor([&] { return serverPorts(*probe, "^subhowl:").empty(); })) << "an earlier app stays";
    }
    static std::vector<std::string> serverPorts(JackClient& jack, const char* pattern = nullptr) {
        std::vector<std::string> names;
        if (const char** ports = jack_get_ports(jack.handle(), pattern, nullptr, 0)) {
            for (const char** port = ports; *port; ++port) names.emplace_back(*port);
            jack_free(ports);
        }
        return names;
    }
    static std::string portList(JackClient& jack) {
        std::string list = "ports on the server:";
        for (const auto& name : serverPorts(jack)) list += " " + name;
        return list;
    }

    std::shared_ptr<JackClient> jackClient(const std::string& name) {
        auto client = JackClient::open({}, name);
        if (!client) {
            ADD_FAILURE() << "no JACK server: run under scripts/run-tests.sh";
        }
        return client;
    }

    // The app's top-level window once it is shown, found by the title's start.
    std::optional<Window> appWindow(const std::string& title = "Subhowl", std::chrono::milliseconds limit = 15s) {
        std::optional<Window> found;
        waitFor([&] {
            // Windows come and go meanwhile: a search that met one gone is made again.
            const bool searched = client.withoutXErrors([&] {
                Window root = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(client.display, DefaultRootWindow(client.display), &root, &parent, &children, &count))
                    return;
                for (unsigned i = 0; i < count && !found; ++i) {
                    char* name = nullptr;
                    if (XFetchName(client.display, children[i], &name) && name) {
                        XWindowAttributes attributes;
                        if (std::string(name).rfind(title, 0) == 0 &&
                            XGetWindowAttributes(client.display, children[i], &attributes) &&
                            attributes.map_state == IsViewable)
                            found = children[i];
                        XFree(name);
                    }
                }
                if (children) XFree(children);
            });
            if (!searched) found = std::nullopt;
            return found.has_value();
        }, limit);
        return found;
    }
    std::string titleOf(Window window) {
        char* name = nullptr;
        std::string title;
        if (XFetchName(client.display, window, &name) && name) {
            title = name;
            XFree(name);
        }
        return title;
    }
    void close(Window window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(client.display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(client.display, "WM_DELETE_WINDOW", False));
        XSendEvent(client.display, window, False, NoEventMask, &e);
        XFlush(client.display);
    }
    // A white key's lower part in the pad layout's window points: white key `index` of the two octaves from C2.
    static std::pair<int, int> whiteKey(int index) {
        const int left = 138, top = 562, width = 878, height = 198;
        const double octave = width / 2 - width / 28;  // two octaves and the closing C
        return {left + int((index + 0.5) * octave / 7), top + height - 24};
    }
    // The app's output into the listener, the listener's MIDI into the app (which opens new sources as they
    // appear), and the window's first frames drawn.
    void connect(AppProcess& app, JackClient& jack, Listener& listener, Window window) {
        ASSERT_TRUE(waitFor([&] { return portExists(jack, "subhowl:output_1"); }))
            << portList(jack) << "\n" << app.stderrText() << app.threadStacks();
        ASSERT_EQ(jack_connect(jack.handle(), "subhowl:output_1", listener.audioInName().c_str()), 0);
        ASSERT_TRUE(waitFor([&] { return listener.midiOutConnected(); })) << app.stderrText();
        ASSERT_NE(drawn(window), nullptr) << "the window's first frames";
    }
    // The window's picture once the app has drawn its screens.
    std::shared_ptr<CGImage> drawn(Window window) { return client.screenshotShowing(window, RenderProbe::showsScreens); }
    // The window's first frames drawn, then the presets screen shown by a click on the display: its picture, none
    // when either never came.
    std::shared_ptr<CGImage> presetsScreen(Window window) {
        const auto main = drawn(window);
        if (!main) return nullptr;
        client.click(window, 735, 32);
        return changedFrom(window, *main, 0, 64, 1024, 440, 5000);
    }
    // The preset list the app stored, parsed (discarded when there is none yet).
    nlohmann::json storedList() const {
        std::ifstream in(sharedContainer() / "subSubhowl.json");
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str(), nullptr, false);
    }
    // The window's picture once the rectangle differs from `before` in more than `pixels` pixels.
    std::shared_ptr<CGImage> changedFrom(Window window, const CGImage& before, int x0, int y0, int width, int height,
                                         int pixels) {
        return client.screenshotShowing(window, [&](const CGImage& picture) {
            return RenderProbe::changedPixels(before, picture, x0, y0, width, height) > pixels;
        });
    }
    // The app started past its first run, with a JACK client of this name that plays it MIDI and hears it,
    // connected both ways (see connect()).
    struct Session {
        std::shared_ptr<JackClient> jack;
        std::unique_ptr<Listener> listener;
        std::unique_ptr<AppProcess> app;
        std::optional<Window> window;
    };
    void startConnected(const std::string& name, Session& session) {
        session.jack = jackClient(name);
        ASSERT_NE(session.jack, nullptr);
        session.listener = std::make_unique<Listener>(session.jack);
        settingsPastTheFirstRun();
        session.app = std::make_unique<AppProcess>(home);
        session.window = appWindow();
        ASSERT_TRUE(session.window) << session.app->stderrText();
        ASSERT_NO_FATAL_FAILURE(connect(*session.app, *session.jack, *session.listener, *session.window));
    }
    // The app fed by TimedNotes on the server at a period of 1024 frames: cycles long enough that a message's way
    // through the app's threads fits in one on a busy machine.
    struct TimedSession {
        std::shared_ptr<JackClient> sending, recording;
        std::unique_ptr<ServerPeriod> period;
        std::unique_ptr<TimedNotes> notes;
        std::unique_ptr<AppProcess> app;
        std::optional<Window> window;
    };
    void startTimed(const std::string& name, TimedSession& session) {
        session.sending = jackClient(name);
        session.recording = jackClient(name + " heard");
        ASSERT_TRUE(session.sending && session.recording);
        session.period = std::make_unique<ServerPeriod>(session.sending, 1024);
        ASSERT_TRUE(waitFor([&] { return session.sending->bufferSize() == 1024; })) << "the server's period";
        session.notes = std::make_unique<TimedNotes>(session.sending, session.recording);
        settingsPastTheFirstRun();
        session.app = std::make_unique<AppProcess>(home);
        session.window = appWindow();
        ASSERT_TRUE(session.window) << session.app->stderrText();
        ASSERT_TRUE(waitFor([&] { return portExists(*session.sending, "subhowl:output_1"); }))
            << session.app->stderrText() << session.app->threadStacks();
        ASSERT_EQ(jack_connect(session.sending->handle(), "subhowl:output_1", session.notes->audioInName().c_str()), 0);
        ASSERT_TRUE(waitFor([&] { return session.notes->midiOutConnected(); })) << session.app->stderrText();

        // Once a note is heard the app listens to the source; then a second without a sound (the app may have
        // more notes queued from before it listened).
        const auto second = jack_nframes_t(session.sending->sampleRate());
        ASSERT_TRUE(waitFor([&] {
            return session.notes->send(TimedNotes::notes({0}, second / 10), second).peak(0, second, 0).value_or(0) > 0.01;
        })) << "a first note\n" << session.app->stderrText() << session.app->threadStacks();
        ASSERT_TRUE(session.notes->fallsSilent()) << "silence after it";
    }
    static bool portExists(JackClient& jack, const std::string& name) {
        return jack_port_by_name(jack.handle(), name.c_str()) != nullptr;
    }
    static double hertz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
    // Whether a note played to the app now is heard at its pitch, sampled at the test servers' rate.
    static bool heardAt(Listener& ears, int note) {
        ears.send(0x90, uint8_t(note), 100);
        ears.record();
        const auto heard = ears.recorded(0.6);
        return SignalAnalysis::rms(heard) > 0.01 &&
               std::abs(SignalAnalysis::dominantFrequency(heard, 48000, 30, 400) - hertz(note)) < 2.0;
    }

    std::filesystem::path home;
};

TEST_F(SubhowlAppIntegrationTests, AClickOnAWhiteKeyIsHeardAtItsPitchAndClosingTheWindowEndsTheApp) {
    auto jack = jackClient("listener");
    ASSERT_NE(jack, nullptr);
    Listener listener(jack);
    settingsPastTheFirstRun();
    AppProcess app(home);
    ASSERT_TRUE(app.started());
    const auto window = appWindow();
    ASSERT_TRUE(window) << app.stderrText();
    ASSERT_TRUE(waitFor([&] { return portExists(*jack, "subhowl:output_1"); }))
        << portList(*jack) << "\n" << app.stderrText();
    ASSERT_EQ(jack_connect(jack->handle(), "subhowl:output_1", listener.audioInName().c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return app.stderrText().find("subhowl: playing on JACK at") != std::string::npos; }))
        << app.stderrText();
    // The first appearance saves the settings: the shared container's file, then the documents' copy.
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(home / "data" / "subhowl" / "Documents" / "settings.json"); }));
    EXPECT_TRUE(std::filesystem::exists(sharedContainer() / "settings.json"));

    // E2, the third white key: note 40.
    const auto [x, y] = whiteKey(2);
    ASSERT_NE(drawn(*window), nullptr) << "the window's first frames";
    client.press(*window, x, y);
    ASSERT_TRUE(listener.hears()) << "the key's note";
    listener.record();
    const auto heard = listener.recorded(0.8);
    client.release(*window, x, y);
    ASSERT_GT(heard.size(), 30000u);
    EXPECT_GT(SignalAnalysis::rms(heard), 0.01);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(heard, jack->sampleRate(), 30, 400), hertz(40), 2.0);

    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    EXPECT_TRUE(waitFor([&] { return !portExists(*jack, "subhowl:output_1"); })) << "the app's client left the server";
}

TEST_F(SubhowlAppIntegrationTests, AJackMIDINoteIsHeardAndLightsItsKeyAndHidingTheWindowSleeps) {
    Session session;
    // Through its start, a source joined, sleep and waking, the app unregisters none of its ports while it runs (one
    // unregistered as libjack's own thread walks the client's ports crashes it).
    JackUnregisteredPorts unregistered({}, "subhowl");
    ASSERT_TRUE(unregistered.listening());
    ASSERT_NO_FATAL_FAILURE(startConnected("keyboard", session));
    const auto& [jack, listenerOwned, appOwned, window] = session;
    Listener& listener = *listenerOwned;
    AppProcess& app = *appOwned;

    const auto [x, y] = whiteKey(7);  // C3, note 48
    const auto before = client.screenshot(*window);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(listener.hears([&] { listener.send(0x90, 48, 100); })) << "the note";
    listener.record();
    const auto heard = listener.recorded(0.8);
    EXPECT_GT(SignalAnalysis::rms(heard), 0.01);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(heard, jack->sampleRate(), 30, 400), hertz(48), 2.0);

    std::shared_ptr<CGImage> after;
    EXPECT_TRUE(waitFor([&] {
        after = client.screenshot(*window);
        return after && !RenderProbe::near(after->pixel(x, y), before->pixel(x, y));
    }, 20s)) << "the key lit";
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(RenderProbe::near(after->pixel(x, y), {94 / 255.0, 94 / 255.0, 99 / 255.0, 1}, 0.03));
    const auto pictures = std::filesystem::path(SX_TEST_BINARY_DIR) / "app";
    std::filesystem::create_directories(pictures);
    RenderProbe::writePNG(UIImage(after), (pictures / "x11_window_midi_key.png").string());
    listener.send(0x80, 48, 0);

    // Hidden, the app sleeps (background audio is off): its ports fall silent. Shown again, it plays.
    XUnmapWindow(client.display, *window);
    XFlush(client.display);
    listener.send(0x90, 48, 100);
    EXPECT_TRUE(waitFor([&] {
        listener.record();
        return SignalAnalysis::rms(listener.recorded(0.1)) < 1e-6;
    }, 20s)) << "silent while hidden";
    XMapWindow(client.display, *window);
    XFlush(client.display);
    ASSERT_TRUE(appWindow());
    EXPECT_TRUE(listener.hears([&] { listener.send(0x90, 48, 100); })) << "heard again once shown";
    listener.send(0x80, 48, 0);
    EXPECT_EQ(unregistered.unregistered(), std::vector<std::string>{});

    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// Hidden while a note sounds, the app fades the note out before it sleeps: the last it plays before falling silent is
// close to silence and reached without a step (a cut falls from the note's level to nothing in one sample). Shown
// again with the key still held, it fades the note back in the same way (a start at once jumps from nothing to
// wherever the wave stands).
TEST_F(SubhowlAppIntegrationTests, HidingTheWindowWhileANoteSoundsFadesItOutAndShowingItFadesItBackIn) {
    using namespace SignalAnalysis;
    Session session;
    ASSERT_NO_FATAL_FAILURE(startConnected("fading", session));
    Listener& listener = *session.listener;
    AppProcess& app = *session.app;
    const Window window = *session.window;

    ASSERT_TRUE(listener.hears([&] { listener.send(0x90, 36, 100); })) << "the note";
    listener.record();
    ASSERT_TRUE(waitFor([&] { return listener.hasRecorded(0.2); }));
    XUnmapWindow(client.display, window);
    XFlush(client.display);
    const auto heard = listener.recorded(3.0);
    const auto steady = slice(heard, 0, std::size_t(0.1 * session.jack->sampleRate()));
    std::size_t end = heard.size();
    while (end > 0 && std::abs(heard[end - 1]) < 1e-6) --end;
    ASSERT_LT(end, heard.size() - std::size_t(0.5 * session.jack->sampleRate())) << "silent while hidden";
    ASSERT_GT(end, std::size_t(0.2 * session.jack->sampleRate())) << "heard until the hiding";
    ASSERT_GT(peak(steady), 0.01);
    EXPECT_LT(peak(slice(heard, end - 16, 16)), 0.01 * peak(steady)) << "the last it played";
    EXPECT_LT(largestSampleStep(slice(heard, end - 1440, 1440)), 0.1 * peak(steady)) << "on its way there";

    // Recorded from a moment before the showing, so that the first sound has silence before it.
    listener.record();
    ASSERT_TRUE(waitFor([&] { return listener.hasRecorded(0.05); }));
    XMapWindow(client.display, window);
    XFlush(client.display);
    ASSERT_TRUE(appWindow());
    const auto woken = listener.recorded(1.0);
    const auto start = onset(woken, 1e-6);
    ASSERT_TRUE(start) << "heard once shown";
    ASSERT_GT(*start, 0u) << "silent until shown";
    const auto waking = slice(woken, *start - 1, std::size_t(0.03 * session.jack->sampleRate()));
    EXPECT_LT(largestSampleStep(waking), 0.1 * peak(steady))
        << "the largest step as it wakes; the steady note's is " << largestSampleStep(steady);
    EXPECT_GT(peak(waking), 0.5 * peak(steady)) << "the note held, back";
    listener.send(0x80, 36, 0);
    close(window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// What a source plays while the window is hidden (the app asleep, Don't Sleep off) takes effect as the window is
// shown, at once and in order, however long after the hiding it came: a note held from before is let go then, a note
// begun meanwhile and still held sounds from then on, bent as the wheel was left, and a note begun and ended
// meanwhile is never heard. Before, each sounded as long after the showing as it came after the hiding.
TEST_F(SubhowlAppIntegrationTests, WhatIsPlayedWhileTheWindowIsHiddenTakesEffectAtOnceAsItIsShown) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(startConnected("hidden", session));
    Listener& listener = *session.listener;
    AppProcess& app = *session.app;
    const Window window = *session.window;
    // Notes told apart by pitch: 784 Hz and 1047 Hz, far above the held one's strong partials, and 65.4 Hz bent up
    // two semitones to 73.4 Hz.
    constexpr uint8_t letGo = 79, unheard = 84, held = 36;
    const double rate = session.jack->sampleRate(), bent = hertz(held + 2);

    ASSERT_TRUE(listener.hears([&] { listener.send(0x90, letGo, 100); })) << "a note held from before";
    XUnmapWindow(client.display, window);
    XFlush(client.display);
    ASSERT_TRUE(waitFor([&] { return listener.level() < 1e-6; })) << "silent while hidden";
    listener.record();
    ASSERT_TRUE(SignalAnalysis::isSilent(listener.recorded(3.0))) << "silent for three seconds";
    listener.send(0x80, letGo, 0);
    listener.send(0x90, unheard, 100);
    listener.send(0x80, unheard, 0);
    listener.send(0x90, held, 100);
    listener.send(0xE0, 0x7F, 0x7F);  // the wheel up
    listener.record();
    ASSERT_TRUE(SignalAnalysis::isSilent(listener.recorded(0.5))) << "asleep as the notes came";

    listener.record();
    XMapWindow(client.display, window);
    XFlush(client.display);
    ASSERT_TRUE(appWindow()) << "shown";
    const auto heard = listener.recorded(2.5);
    const auto onset = SignalAnalysis::onset(heard, 1e-3);
    ASSERT_TRUE(onset) << "heard once shown";
    auto amplitude = [&](std::size_t from, double seconds, double hz) {
        return SignalAnalysis::toneAmplitude(SignalAnalysis::slice(heard, from, std::size_t(seconds * rate)), hz, rate);
    };
    // From a fifth of a second on, past the let-go note's release: the held note alone.
    const std::size_t settled = *onset + std::size_t(0.2 * rate);
    const double heldLevel = amplitude(settled, 0.3, bent);
    EXPECT_GT(heldLevel, 0.02) << "the note held while hidden, bent, from the showing on";
    EXPECT_LT(amplitude(settled, 0.3, hertz(letGo)), heldLevel / 10) << "the note let go while hidden still sounds";
    double unheardLevel = 0, unheardAt = 0;
    for (std::size_t from = *onset; from + std::size_t(0.1 * rate) <= heard.size(); from += std::size_t(0.05 * rate))
        if (const double level = amplitude(from, 0.1, hertz(unheard)); level > unheardLevel)
            std::tie(unheardLevel, unheardAt) = std::pair(level, double(from - *onset) / rate);
    EXPECT_LT(unheardLevel, 0.003) << "the note begun and ended while hidden, heard " << unheardAt << " s on";
    listener.send(0x80, held, 0);
    listener.send(0xE0, 0, 0x40);

    close(window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST_F(SubhowlAppIntegrationTests, AMIDISourceThatComesBackUnderItsNameIsHeardAgain) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(startConnected("replugged", session));
    const auto& [jack, listenerOwned, appOwned, window] = session;
    Listener& listener = *listenerOwned;
    AppProcess& app = *appOwned;
    // A note heard, then let go until it has died away.
    auto heard = [&] {
        const bool heard = listener.hears([&] { listener.send(0x90, 36, 100); });
        listener.send(0x80, 36, 0);
        EXPECT_TRUE(listener.fallsSilent()) << "the note let go";
        return heard;
    };
    EXPECT_TRUE(heard());
    // Back at once (a bridge restarting), or after the app has seen it go (a keyboard unplugged a while).
    for (auto away : {0ms, 1500ms}) {
        SCOPED_TRACE(away.count());
        listener.replugMidiOut(away);
        ASSERT_TRUE(waitFor([&] { return listener.midiOutConnected(); })) << "the app connects it again";
        EXPECT_TRUE(heard());
    }
    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST_F(SubhowlAppIntegrationTests, AJackMIDINoteSoundsAFixedTimeAfterItsFrameWhereverItFallsInItsCycle) {
    TimedSession session;
    ASSERT_NO_FATAL_FAILURE(startTimed("timed notes", session));
    TimedNotes& notes = *session.notes;
    AppProcess& app = *session.app;
    const auto& window = session.window;
    const auto second = jack_nframes_t(session.sending->sampleRate());

    // Notes that fall at frames all over their cycles, each after the one before has died away, played round after
    // round until a note has sounded at each of those frames one cycle after it (and the few frames the waveform
    // takes to rise past the threshold): the same delay wherever it fell. A note is judged where it and the note-off
    // before it were sent (a note-off lost to a skipped cycle leaves a note sounding), and the frames from a tenth
    // of a second before it to its sound were heard. A note whose way through the app's threads took longer than a
    // cycle on a busy machine is late, and played at the start of the cycle that takes it, as every note was before;
    // none is early.
    constexpr jack_nframes_t cycle = 1024;
    constexpr std::size_t count = 8;
    std::vector<jack_nframes_t> at;
    for (jack_nframes_t i = 0; i < count; ++i) at.push_back(second + i * second + i * 389 % cycle);
    const auto messages = TimedNotes::notes(at, second / 10);
    std::vector<std::set<long>> delays(count);  // each note's, over the rounds
    // The delay every note has been heard at, when there is one.
    auto sameEverywhere = [&]() -> std::optional<long> {
        for (long delay : delays.front())
            if (std::all_of(delays.begin(), delays.end(), [&](const auto& heard) { return heard.count(delay); }))
                return delay;
        return std::nullopt;
    };
    std::string rounds;
    for (int round = 0; round < 20 && !sameEverywhere(); ++round) {
        const auto take = notes.send(messages, std::size_t(10) * second);
        ASSERT_TRUE(take.recorded()) << "the recording";
        rounds += " [";
        for (std::size_t i = 0; i < count; ++i) {
            const jack_nframes_t on = at[i];
            const auto before = on - second / 10;
            const auto onset = SignalAnalysis::onset(take.slice(on, second / 2), 1e-3);
            const bool judged = take.sent[2 * i] && (i == 0 || take.sent[2 * i - 1]) &&
                                take.heardWhole(before, on - before + (onset ? *onset + 1 : second / 2));
            rounds += std::string(i ? " " : "") + (judged ? std::to_string(onset.value_or(-1)) : "-");
            if (!judged) continue;
            ASSERT_LT(take.peak(before, on - before, cycle).value_or(1), 1e-3) << "silence before the note at " << on;
            ASSERT_TRUE(onset) << "the note at " << on;
            delays[i].insert(long(*onset));
        }
        rounds += "]";
        if (!take.allSent()) {
            ASSERT_TRUE(notes.fallsSilent()) << "silence after a round with a message lost";
        }
    }
    const auto delay = sameEverywhere();
    ASSERT_TRUE(delay) << "delays from the notes' frames to their sound, round by round:" << rounds;
    EXPECT_GE(*delay, long(cycle)) << rounds;
    EXPECT_LT(*delay, long(cycle) + 64) << rounds;
    for (std::size_t i = 0; i < count; ++i)
        for (long late : delays[i]) {
            if (late == *delay) continue;
            EXPECT_GT(late, *delay) << "early: the note at " << at[i] << rounds;
            EXPECT_LT((at[i] + late) % cycle, 64u) << "late, but not at a cycle's start: the note at " << at[i] << rounds;
        }

    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// A source's controllers play in their place among its notes, though the app plays its notes a cycle after they
// come: an All Notes Off or a pedal sent less than a cycle after a note acts after it, not before, and a pedal sent
// less than a cycle before a note-off acts before it, not after.
TEST_F(SubhowlAppIntegrationTests, ControllersPlayInTheirPlaceAmongTheNotes) {
    TimedSession session;
    ASSERT_NO_FATAL_FAILURE(startTimed("timed controllers", session));
    TimedNotes& notes = *session.notes;
    const auto second = jack_nframes_t(session.sending->sampleRate());
    constexpr jack_midi_data_t n = TimedNotes::note;
    struct Case {
        const char* name;
        std::vector<TimedNotes::Message> messages;
        bool held;  // by the pedal, past the note-off; else silent by the end
    };
    // Early in a cycle, and what follows later in the same cycle (frames count from a cycle's start): acting as
    // it came, a controller would land at the next cycle's start, before the note played a cycle late; acting a
    // cycle after its notes, a pedal would come after the note-off it should hold.
    const jack_nframes_t on = 48 * 1024 + 100;
    const std::vector<Case> cases{
        {"All Notes Off just after a note-on", {{on, {0x90, n, 100}}, {on + 500, {0xB0, 123, 0}}}, false},
        {"the pedal pressed just after a note-off",
         {{on, {0x90, n, 100}}, {on + 200, {0x80, n, 0}}, {on + 500, {0xB0, 64, 127}}}, false},
        {"the pedal pressed just before a note-off",
         {{on, {0x90, n, 100}}, {on + 200, {0xB0, 64, 127}}, {on + 500, {0x80, n, 0}}}, true},
    };
    const std::size_t frames = std::size_t(4) * second;
    const std::size_t cycle = session.sending->bufferSize();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The note's first twentieth of a second, once it sounds a cycle after its frame (it or its release sounds
        // through it in every case), the half second from half a second on, and the recording's last: judged by the
        // frames heard there, played again where a skipped cycle lost a message or left too little heard to tell.
        std::optional<double> note, after, end;
        for (int attempt = 0; attempt < 10 && !(note && after && end); ++attempt) {
            const auto take = notes.send(c.messages, frames);
            ASSERT_TRUE(take.recorded()) << "the recording";
            // Pedal up and every note ended before what comes next.
            ASSERT_TRUE(notes.fallsSilent()) << "silence after the case";
            if (!take.allSent()) continue;
            note = take.peak(on + cycle, second / 20, cycle);
            after = take.peak(on + second / 2, second / 2, cycle);
            end = take.peak(frames - second / 2, second / 2, cycle);
        }
        ASSERT_TRUE(note && after && end) << "every message sent and enough heard, in ten attempts";
        EXPECT_GT(*note, 0.01) << "the note";
        if (c.held) {
            EXPECT_GT(*after, 0.01) << "the note let go";
        } else {
            EXPECT_LT(*end, 1e-4) << "the note still sounds";
        }
    }

    close(*session.window);
    EXPECT_EQ(session.app->waitForExit(), 0) << session.app->stderrText();
}

TEST_F(SubhowlAppIntegrationTests, AControllerLearnedByClicksMovesTheCutoffKnobAndTheSound) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(startConnected("controller", session));
    const auto& [jack, listenerOwned, appOwned, window] = session;
    Listener& listener = *listenerOwned;
    AppProcess& app = *appOwned;
    // The pad layout's points: "More" and "Learn" above and below the panels, the cutoff knob in the more panel;
    // the panels' rectangle, and the knob's square with its learn overlay's border.
    const int moreX = 294, moreY = 32, learnX = 738, learnY = 532, knobX = 340, knobY = 174;
    const int panelsY = 64, panelsHeight = 440, knobLeft = knobX - 57, knobTop = knobY - 57, knobSize = 114;
    const auto onMain = client.screenshot(*window);
    ASSERT_NE(onMain, nullptr);
    client.click(*window, moreX, moreY);
    client.click(*window, learnX, learnY);
    const auto learning = changedFrom(*window, *onMain, 0, panelsY, 1024, panelsHeight, 1000);
    ASSERT_NE(learning, nullptr) << "the more panel with learn overlays";
    client.click(*window, knobX, knobY);
    const auto touched = changedFrom(*window, *learning, knobLeft, knobTop, knobSize, knobSize, 50);
    ASSERT_NE(touched, nullptr) << "the touched knob's active look";
    listener.send(0xB0, 74, 64);
    // Bound: the knob has stopped waiting for a controller.
    EXPECT_NE(changedFrom(*window, *touched, knobLeft, knobTop, knobSize, knobSize, 50), nullptr) << "the knob bound";
    client.click(*window, learnX, learnY);  // learn off saves the binding
    EXPECT_TRUE(waitFor([&] {
        std::ifstream in(sharedContainer() / "settings.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("\"subhowlcutoff\"") != std::string::npos &&
               text.str().find("74") != std::string::npos;
    })) << "the binding reached the settings";

    // A note played again and again, heard with the controller up (its level once two in a row agree: the
    // controller has reached the sound), then with the controller down (once that has reached the sound).
    auto playNote = [&] {
        listener.send(0x80, 36, 0);
        listener.send(0x90, 36, 100);
    };
    listener.send(0xB0, 74, 127);
    double open = 0;
    EXPECT_TRUE(waitFor([&] {
        const double earlier = open;
        open = listener.noteLevel(playNote);
        return open > 0.01 && std::abs(open - earlier) < open * 0.1;
    }, 30s)) << "the note with the controller up, last heard at " << open;
    const auto openPicture = client.screenshot(*window);
    ASSERT_NE(openPicture, nullptr);
    listener.send(0xB0, 74, 0);
    double closed = open;
    EXPECT_TRUE(waitFor([&] { return (closed = listener.noteLevel(playNote)) < open / 3; }, 30s))
        << "with the controller down, last heard at " << closed << " against " << open;
    const auto closedPicture = changedFrom(*window, *openPicture, knobLeft, knobTop, knobSize, knobSize, 0);
    listener.send(0x80, 36, 0);
    ASSERT_NE(closedPicture, nullptr) << "the knob moved";
    const auto pictures = std::filesystem::path(SX_TEST_BINARY_DIR) / "panels";
    std::filesystem::create_directories(pictures);
    RenderProbe::writePNG(UIImage(openPicture), (pictures / "x11_learned_cutoff_open.png").string());
    RenderProbe::writePNG(UIImage(closedPicture), (pictures / "x11_learned_cutoff_closed.png").string());

    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST_F(SubhowlAppIntegrationTests, APresetNamedWithKeysInTheSavePopOverReachesTheSharedList) {
    settingsPastTheFirstRun();
    AppProcess app(home);
    const auto window = appWindow();
    ASSERT_TRUE(window) << app.stderrText();
    const auto presetsShown = presetsScreen(*window);
    ASSERT_NE(presetsShown, nullptr) << "the presets screen";
    // The pad layout's points: "Save" above the panels; the save pop-over centred on the presets panel, its title,
    // its name field and its save button.
    const int saveX = 981, saveY = 32, fieldX = 512, fieldY = 265, saveInX = 597, saveInY = 333;
    const int titleLeft = 440, titleTop = 205, fieldLeft = 356, fieldTop = 250;
    client.click(*window, saveX, saveY);
    // The pop-over is shown, its title in light letters, before the field is clicked.
    ASSERT_NE(client.screenshotShowing(*window, [&](const CGImage& picture) {
        return RenderProbe::brightPixels(picture, titleLeft, titleTop, 150, 25) > 30;
    }), nullptr) << "the save pop-over";
    client.click(*window, fieldX, fieldY);
    for (int i = 0; i < 40; ++i) client.key(*window, XK_BackSpace);  // the proposed name away
    for (KeySym sym : {XK_Cyrillic_BE, XK_Cyrillic_a, XK_Cyrillic_es}) client.typeSymbol(*window, sym);
    client.type(*window, U" growl \u4f4e\u97f3");
    // For the picture: the field's white letters once they stay as they are (its blue caret may blink).
    int lettersBefore = -1;
    const auto typed = client.screenshotShowing(*window, [&](const CGImage& picture) {
        const int letters = RenderProbe::brightPixels(picture, fieldLeft, fieldTop, 240, 30, 2.4);
        const bool steady = letters > 0 && letters == lettersBefore;
        lettersBefore = letters;
        return steady;
    });
    client.click(*window, saveInX, saveInY);
    const std::string expected = "\u0411\u0430\u0441 growl \u4f4e\u97f3";
    EXPECT_TRUE(waitFor([&] {
        const auto list = storedList();
        if (!list.is_array()) return false;
        for (const auto& preset : list)
            if (preset.value("name", "") == expected) return true;
        return false;
    })) << "the preset reached the shared list\n" << app.stderrText();
    // And the presets offered to plug-in hosts, in the user's LV2 folder.
    EXPECT_TRUE(waitFor([&] {
        std::error_code missing;
        for (const auto& file : std::filesystem::directory_iterator(home / ".lv2/subhowl-presets.lv2", missing)) {
            std::ifstream in(file.path());
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("rdfs:label \"" + expected + "\"") != std::string::npos) return true;
        }
        return false;
    })) << "offered to plug-in hosts";
    const auto pictures = std::filesystem::path(SX_TEST_BINARY_DIR) / "presets";
    std::filesystem::create_directories(pictures);
    if (presetsShown) RenderProbe::writePNG(UIImage(presetsShown), (pictures / "x11_presets_screen.png").string());
    if (typed) RenderProbe::writePNG(UIImage(typed), (pictures / "x11_save_popover_typed.png").string());
    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// Notes typed into the presets screen's description, the caret moved by clicks and by the keys of a desktop text
// box, are stored into the preset playing when the window is closed without Done.
TEST_F(SubhowlAppIntegrationTests, NotesTypedAreStoredWhenTheWindowClosesWithoutDone) {
    settingsPastTheFirstRun();
    AppProcess app(home);
    const auto window = appWindow();
    ASSERT_TRUE(window) << app.stderrText();
    ASSERT_NE(presetsScreen(*window), nullptr) << "the presets screen";
    client.click(*window, 800, 200);  // in the description
    for (int line = 0; line < 12; ++line) client.key(*window, XK_Down);
    client.type(*window, U" low end.");
    for (int line = 0; line < 12; ++line) client.key(*window, XK_Up);
    client.type(*window, U"mine, ");
    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    const auto list = storedList();
    ASSERT_TRUE(list.is_array()) << "the stored list";
    const auto typed = std::find_if(list.begin(), list.end(), [](const nlohmann::json& preset) {
        const std::string notes = preset.value("infoText", "");
        return notes.starts_with("mine, ") && notes.ends_with(" low end.");
    });
    EXPECT_NE(typed, list.end()) << "the notes as typed, stored into their preset";
}

// The sequence a user meets while another program (this test's process) holds the preset list: a preset saved
// under a new name is kept; the window closed, the window says the change waits and stays; closed again, the app
// ends at once, the change kept in a file beside the list. The next app, started while the list is still held,
// writes it as soon as the other program lets go, and says so in its window.
TEST_F(SubhowlAppIntegrationTests, AChangeKeptForAnotherProgramOutlivesTheAppAndTheNextOneSavesIt) {
    settingsPastTheFirstRun();
    const std::map<std::string, std::string> silent{{"JACK_DEFAULT_SERVER", "no-such-server-" + std::to_string(getpid())}};
    const auto keptFiles = [&] {
        std::vector<std::filesystem::path> kept;
        for (const auto& file : std::filesystem::directory_iterator(sharedContainer()))
            if (file.path().filename().string().starts_with("subSubhowl.json.kept-")) kept.push_back(file.path());
        return kept;
    };
    const auto stores = [&](const std::string& name) {
        const auto list = storedList();
        return list.is_array() &&
               std::any_of(list.begin(), list.end(), [&](const auto& preset) { return preset.value("name", "") == name; });
    };
    auto other = std::make_unique<FileLock>(sharedContainer() / "subSubhowl.json.lock", 0);
    ASSERT_TRUE(other->isLocked());
    {
        AppProcess app(home, silent);
        const auto window = appWindow(AudioOutputStatus::silentTitle);
        ASSERT_TRUE(window) << app.stderrText();
        ASSERT_NE(presetsScreen(*window), nullptr) << "the presets screen";
        // The pad layout's points, as in the test of the save pop-over above.
        client.click(*window, 981, 32);
        ASSERT_NE(client.screenshotShowing(*window, [&](const CGImage& picture) {
            return RenderProbe::brightPixels(picture, 440, 205, 150, 25) > 30;
        }), nullptr) << "the save pop-over";
        client.click(*window, 512, 265);
        for (int i = 0; i < 40; ++i) client.key(*window, XK_BackSpace);
        client.type(*window, U"kept sub");
        client.click(*window, 597, 333);
        const auto saved = drawn(*window);
        ASSERT_NE(saved, nullptr);
        EXPECT_FALSE(stores("kept sub")) << "written while another program held the list";
        close(*window);
        EXPECT_NE(changedFrom(*window, *saved, 380, 280, 260, 200, 2000), nullptr) << "the window says nothing";
        EXPECT_FALSE(app.waitForExit(1s)) << "ended while the change waits, saying nothing";
        close(*window);
        EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
        EXPECT_EQ(keptFiles().size(), 1u) << "the change not kept\n" << app.stderrText();
        EXPECT_NE(app.stderrText().find("is kept in"), std::string::npos) << app.stderrText();
    }
    AppProcess next(home, silent);
    const auto window = appWindow(AudioOutputStatus::silentTitle);
    ASSERT_TRUE(window) << next.stderrText();
    const auto before = drawn(*window);
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(stores("kept sub"));
    other.reset();
    EXPECT_TRUE(waitFor([&] { return stores("kept sub") && keptFiles().empty(); }))
        << "the kept change not saved by the next app: " << keptFiles().size() << " kept files, stored "
        << storedList().dump() << "\n" << next.stderrText();
    EXPECT_NE(changedFrom(*window, *before, 380, 280, 260, 200, 2000), nullptr) << "the window does not say so";
    close(*window);
    EXPECT_EQ(next.waitForExit(), 0) << next.stderrText();
}

TEST_F(SubhowlAppIntegrationTests, WithoutAServerTheWindowOpensAndSaysItIsSilent) {
    AppProcess app(home, {{"JACK_DEFAULT_SERVER", "no-such-server-" + std::to_string(getpid())}});
    const auto window = appWindow(AudioOutputStatus::silentTitle);
    ASSERT_TRUE(window) << app.stderrText();
    EXPECT_EQ(titleOf(*window), AudioOutputStatus::silentTitle);
    // Desktops group and name the window by its program and its UTF-8 title.
    EXPECT_EQ(client.windowClass(*window), (std::pair<std::string, std::string>{"subhowl", "Subhowl"}));
    EXPECT_EQ(client.utf8Title(*window), AudioOutputStatus::silentTitle);
    EXPECT_TRUE(waitFor([&] { return app.stderrText().find(AudioOutputStatus::noServerLine()) != std::string::npos; }))
        << app.stderrText();
    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// Started before any server, the app plays silent until one starts under the name it was given, then joins it as it
// joins a server that comes back: its ports connected to the playback ports, the MIDI source opened, the title its
// own again, and a note heard at its pitch at the server's rate (not the silent device's).
TEST_F(SubhowlAppIntegrationTests, AServerStartedAfterTheAppIsJoinedAndTheAppIsHeard) {
    const std::string suffix = "subhowl-app-later";
    settingsPastTheFirstRun();
    AppProcess app(home, {{"JACK_DEFAULT_SERVER", suffix + "-" + std::to_string(getpid())}});
    const auto window = appWindow(AudioOutputStatus::silentTitle);
    ASSERT_TRUE(window) << app.stderrText();
    ASSERT_TRUE(waitFor([&] { return app.stderrText().find(AudioOutputStatus::noServerLine()) != std::string::npos; }))
        << app.stderrText();

    JackTestServer server(suffix);
    auto jack = server.connect("player");
    ASSERT_NE(jack, nullptr);
    Listener listener(jack);
    ASSERT_TRUE(waitFor([&] { return portExists(*jack, "subhowl:output_1"); }, 15s))
        << portList(*jack) << "\n" << app.stderrText();
    jack_port_t* output = jack_port_by_name(jack->handle(), "subhowl:output_1");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(waitFor([&] { return jack_port_connected_to(output, "system:playback_1"); })) << app.stderrText();
    EXPECT_TRUE(waitFor([&] { return titleOf(*window) == AudioOutputStatus::playingTitle; })) << app.stderrText();
    ASSERT_NO_FATAL_FAILURE(connect(app, *jack, listener, *window));
    EXPECT_TRUE(waitFor([&] { return heardAt(listener, 43); })) << app.stderrText();
    listener.send(0x80, 43, 0);
    EXPECT_NE(app.stderrText().find(AudioOutputStatus::serverFoundLine()), std::string::npos) << app.stderrText();
    EXPECT_NE(app.stderrText().find("playing on JACK at 48000 Hz"), std::string::npos) << app.stderrText();

    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST_F(SubhowlAppIntegrationTests, AServerThatGoesAwayLeavesTheAppSilentAndSaysSo) {
    JackTestServer server("subhowl-app-gone");
    auto watcher = server.connect("watcher");
    ASSERT_NE(watcher, nullptr);
    settingsPastTheFirstRun();
    AppProcess app(home, {{"JACK_DEFAULT_SERVER", "subhowl-app-gone-" + std::to_string(getpid())}});
    const auto window = appWindow();
    ASSERT_TRUE(window) << app.stderrText();
    ASSERT_TRUE(waitFor([&] { return portExists(*watcher, "subhowl:output_1"); }))
        << portList(*watcher) << "\n" << app.stderrText();
    EXPECT_EQ(titleOf(*window), "Subhowl");
    server.stop();
    EXPECT_TRUE(waitFor([&] { return titleOf(*window) == AudioOutputStatus::silentTitle; })) << app.stderrText();
    EXPECT_NE(app.stderrText().find(AudioOutputStatus::serverGoneLine()), std::string::npos) << app.stderrText();
    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// A server that goes away while a note plays, and a new one started under its name: the app says it is silent (in
// the title and over the panels), then joins the new server as it joined the first, its ports connected to the
// playback ports and the MIDI source opened, and is heard again without being started again.
TEST_F(SubhowlAppIntegrationTests, AServerThatComesBackIsJoinedAndTheAppIsHeardAgain) {
    std::optional<JackTestServer> server(std::in_place, "subhowl-app-back");
    const std::string serverName = server->name();
    auto jack = server->connect("player");
    ASSERT_NE(jack, nullptr);
    auto listener = std::make_unique<Listener>(jack);
    settingsPastTheFirstRun();
    AppProcess app(home, {{"JACK_DEFAULT_SERVER", serverName}});
    const auto window = appWindow();
    ASSERT_TRUE(window) << app.stderrText();
    ASSERT_NO_FATAL_FAILURE(connect(app, *jack, *listener, *window));
    const auto pictures = std::filesystem::path(SX_TEST_BINARY_DIR) / "app";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(waitFor([&] { return heardAt(*listener, 36); })) << app.stderrText();

    // The note still sounds as the server goes.
    listener.reset();
    jack.reset();
    server->stop();
    server.reset();
    ASSERT_TRUE(waitFor([&] { return titleOf(*window) == AudioOutputStatus::silentTitle; })) << app.stderrText();
    EXPECT_NE(app.stderrText().find(AudioOutputStatus::serverGoneLine()), std::string::npos) << app.stderrText();
    // The window says so over the panels, the held key (C1, note 36) lets go and the meters fall. The pad layout's
    // points: the banner along the panels' top, the key's lower part, the lowest segment of the left meter.
    const int bannerX = 200, bannerY = 80, meterX = 41, meterY = 338;
    const auto [keyX, keyY] = whiteKey(0);
    auto reddish = [](const CGColor& c) { return c.red > 0.45 && c.green < 0.25 && c.blue < 0.25; };
    std::shared_ptr<CGImage> silent;
    EXPECT_TRUE(waitFor([&] {
        silent = client.screenshot(*window);
        return silent && reddish(silent->pixel(bannerX, bannerY)) &&
               !RenderProbe::near(silent->pixel(keyX, keyY), {94 / 255.0, 94 / 255.0, 99 / 255.0, 1}, 0.03) &&
               silent->pixel(meterX, meterY).red < 0.3;
    })) << "the banner, the key let go and the meters fallen";
    if (silent) RenderProbe::writePNG(UIImage(silent), (pictures / "x11_server_gone.png").string());

    const auto messages = home / "jackd.txt";
    server.emplace("subhowl-app-back", messages.string());
    ASSERT_EQ(server->name(), serverName);
    auto said = [&] {
        std::ifstream in(messages);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()} + app.stderrText();
    };
    jack = server->connect("player");
    ASSERT_NE(jack, nullptr);
    listener = std::make_unique<Listener>(jack);
    ASSERT_TRUE(waitFor([&] { return portExists(*jack, "subhowl:output_1"); }, 15s))
        << portList(*jack) << "\n" << said();
    EXPECT_TRUE(waitFor([&] { return titleOf(*window) == AudioOutputStatus::playingTitle; })) << said();
    jack_port_t* output = jack_port_by_name(jack->handle(), "subhowl:output_1");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(waitFor([&] { return jack_port_connected_to(output, "system:playback_1"); })) << said();
    ASSERT_NO_FATAL_FAILURE(connect(app, *jack, *listener, *window)) << said();
    // The held note ended with the first server: nothing sounds until a new one is played.
    listener->record();
    EXPECT_LT(SignalAnalysis::rms(listener->recorded(0.3)), 1e-4);
    EXPECT_TRUE(waitFor([&] { return heardAt(*listener, 43); })) << app.stderrText();
    EXPECT_NE(app.stderrText().find(AudioOutputStatus::serverFoundLine()), std::string::npos) << app.stderrText();
    std::shared_ptr<CGImage> back;
    EXPECT_TRUE(waitFor([&] {
        back = client.screenshot(*window);
        return back && !reddish(back->pixel(bannerX, bannerY));
    })) << "the banner gone";
    if (back) RenderProbe::writePNG(UIImage(back), (pictures / "x11_server_back.png").string());
    listener->send(0x80, 43, 0);

    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    listener.reset();
    jack.reset();
}

// Ctrl-C ends the app with 0, and it leaves the JACK server as a client should: the server is left with no dead
// client that it fails to reach and waits for as it stops.
TEST_F(SubhowlAppIntegrationTests, CtrlCQuitsAndTheAppLeavesTheJackServerCleanly) {
    const auto messages = home / "jackd.txt";
    JackTestServer server("subhowl-app-quit", messages.string());
    auto watcher = server.connect("watcher");
    ASSERT_NE(watcher, nullptr);
    settingsPastTheFirstRun();
    AppProcess app(home, {{"JACK_DEFAULT_SERVER", server.name()}});
    const auto window = appWindow();
    ASSERT_TRUE(window) << app.stderrText();
    ASSERT_TRUE(waitFor([&] { return portExists(*watcher, "subhowl:output_1"); }))
        << portList(*watcher) << "\n" << app.stderrText() << app.threadStacks();
    app.interrupt();
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    watcher.reset();
    server.stop();
    std::ifstream in(messages);
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(said.find("fails name = subhowl"), std::string::npos) << said << app.stderrText();
}

TEST_F(SubhowlAppIntegrationTests, WithoutADisplayItEndsBeforeTouchingTheServer) {
    // A client of the test hears every client that joins the server.
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    jack_status_t status{};
    jack_client_t* watcher =
        server ? jack_client_open("watcher", jack_options_t(JackNoStartServer | JackServerName), &status, server)
               : jack_client_open("watcher", JackNoStartServer, &status);
    ASSERT_NE(watcher, nullptr) << "no JACK server: run under scripts/run-tests.sh";
    static std::atomic<int> joined{0};
    joined = 0;
    jack_set_client_registration_callback(watcher, [](const char*, int registered, void*) {
        if (registered) ++joined;
    }, nullptr);
    ASSERT_EQ(jack_activate(watcher), 0);

    AppProcess app(home, {{"DISPLAY", ""}});
    EXPECT_EQ(app.waitForExit(), 1);
    const std::string printed = app.stderrText();
    EXPECT_NE(printed.find("No X display"), std::string::npos) << printed;
    EXPECT_NE(printed.find("xvfb-run subhowl"), std::string::npos) << printed;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(joined.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(sharedContainer() / "settings.json"));
    jack_client_close(watcher);
}

}  // namespace

// "Don't Sleep", turned on by clicks in the MIDI settings, keeps a held note sounding while the window is hidden,
// and hides the background-audio switch.
TEST_F(SubhowlAppIntegrationTests, DontSleepKeepsAHeldNoteSoundingThroughAHiddenWindow) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(startConnected("dontsleep", session));
    const auto& [jack, listenerOwned, appOwned, window] = session;
    Listener& listener = *listenerOwned;
    AppProcess& app = *appOwned;

    // The pad layout's points: the "MIDI" button below the panels, and in its pop-over the two switches, an empty
    // spot of the pop-over's ground, its close button and the notice's "Ok".
    const int midiX = 627, midiY = 532, sleepX = 668, sleepY = 384, backgroundX = 668, backgroundY = 424;
    const int groundX = 598, groundY = 424, closeX = 931, closeY = 197, okX = 512, okY = 440;
    auto showsTheBackgroundSwitch = [&](const CGImage& picture) {
        for (int dx = -24; dx <= 24; dx += 4)
            for (int dy = -12; dy <= 12; dy += 4)
                if (!RenderProbe::near(picture.pixel(backgroundX + dx, backgroundY + dy), picture.pixel(groundX, groundY), 0.03))
                    return true;
        return false;
    };
    const auto closed = client.screenshot(*window);
    ASSERT_NE(closed, nullptr);
    client.click(*window, midiX, midiY);
    std::shared_ptr<CGImage> picture;
    ASSERT_TRUE(waitFor([&] {
        picture = client.screenshot(*window);
        return picture && showsTheBackgroundSwitch(*picture);
    }, 20s)) << "the MIDI settings opened";
    client.click(*window, sleepX, sleepY);
    // The notice is shown, its "Ok" over the pop-over, before it is clicked.
    ASSERT_NE(changedFrom(*window, *picture, okX - 60, okY - 20, 120, 40, 200), nullptr) << "the notice";
    client.click(*window, okX, okY);
    EXPECT_TRUE(waitFor([&] {
        picture = client.screenshot(*window);
        return picture && !showsTheBackgroundSwitch(*picture);
    }, 20s)) << "the background-audio switch hidden";
    ASSERT_NE(picture, nullptr);
    const auto pictures = std::filesystem::path(SX_TEST_BINARY_DIR) / "popovers";
    std::filesystem::create_directories(pictures);
    RenderProbe::writePNG(UIImage(picture), (pictures / "x11_dont_sleep_on.png").string());
    // Closed again, so that clicks reach the keys.
    client.click(*window, closeX, closeY);
    ASSERT_NE(client.screenshotShowing(*window, [&](const CGImage& shown) {
        return RenderProbe::changedPixels(*closed, shown, 300, 175, 655, 325) == 0;
    }), nullptr) << "the MIDI settings closed";

    XUnmapWindow(client.display, *window);
    XFlush(client.display);
    // The app handles its window's events in order: a key pressed after the window was hidden sounds only once the
    // app has handled the hiding, where it would have gone to sleep. Held, it sounds on.
    const auto [keyX, keyY] = whiteKey(8);
    client.press(*window, keyX, keyY);
    EXPECT_TRUE(listener.hears()) << "a key pressed while hidden heard";
    listener.record();
    EXPECT_GT(SignalAnalysis::rms(listener.recorded(0.3)), 0.01) << "still heard while hidden";
    client.release(*window, keyX, keyY);
    XMapWindow(client.display, *window);
    XFlush(client.display);
    ASSERT_TRUE(appWindow());
    EXPECT_TRUE(listener.hears([&] { listener.send(0x90, 36, 100); })) << "heard once shown again";
    listener.send(0x80, 36, 0);

    close(*window);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}
