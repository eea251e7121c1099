/*
 * Checks the process-wide audio settings against a test audio session and a captured log. The
 * settings and the session are shared by the whole process, so the fixture puts both back, and
 * empties the log, around each test. A test writes settings, then reads the outcome from the
 * getters, from the calls and values the session recorded, and from the error lines logged under
 * "settings". Failures are provoked by arming one session operation with an error or a platform
 * exception before the settings code reaches it.
 */
#include "Bundle.h"
#include "SXSettings.h"
#include "SXTry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>

namespace {

using Options = AVAudioSessionCategoryOptions;
using Op = AVAudioSession::Operation;

// Each test starts from a fresh process's settings and session, with the log captured.
class SXSettingsTest : public ::testing::Test {
protected:
    // Resetting on both sides covers state left by earlier code in the same process as well as
    // state this test would leave for later ones.
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        // The main bundle is global too: BackgroundAudioComesFromTheMainBundleOnce installs one
        // and relies on this line to take it away.
        Bundle::setMain(nullptr);
    }
    // The log is emptied last, so that anything the two resets before it write there is dropped
    // and does not count as output of the test.
    void reset() {
        SXSettings::restoreDefaults();
        session->resetForTesting();
        capture.clear();
    }
    // The messages written into "settings" with the error type, without the position around them.
    std::vector<std::string> settingsErrors() const {
        // The position stands both before and after the message, so "SXSettings.cpp:f:12:text
        // (SXSettings.cpp:f:12)" yields "text". The two positions are not compared with each
        // other. A message with a line break would not match, because `.` stops at line ends.
        static const std::regex line(R"(^SXSettings\.cpp:\w+:\d+:(.*) \(SXSettings\.cpp:\w+:\d+\)$)");
        std::vector<std::string> messages;
        for (const auto& entry : capture.entries()) {
            std::smatch match;
            // Every captured entry is checked rather than filtered, so a line under another
            // category or level fails the calling test instead of being skipped.
            EXPECT_EQ(entry.category, "settings") << entry.text;
            EXPECT_EQ(entry.type, OSLogType::error) << entry.text;
            EXPECT_TRUE(std::regex_match(entry.text, match, line)) << entry.text;
            // A failed match leaves `match` empty; the whole text is kept then, so that the
            // caller's comparison still shows what was logged.
            messages.push_back(match.size() > 1 ? match[1].str() : entry.text);
        }
        return messages;
    }

    OSLogCapture capture;
    // The same object that SXSettings::session() returns, which is why failures armed here are met
    // by the settings code.
    std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
};

}  // namespace

TEST_F(SXSettingsTest, Defaults) {
    // All getters are read while the table is built, and a row that fails is named without hiding
    // the others. The numbers are compared exactly, so a default must be the very same double as
    // the literal here.
    const std::vector<std::pair<const char*, bool>> rows{
        {"sampleRate 44100", SXSettings::sampleRate() == 44100},
        {"channelCount 2", SXSettings::channelCount() == 2},
        {"audioFormat is the default", SXSettings::audioFormat() == SXSettings::defaultAudioFormat()},
        {"default format standard", SXSettings::defaultAudioFormat().isStandard()},
        {"audioInputEnabled false", !SXSettings::audioInputEnabled()},
        {"rampDuration 0.0002", SXSettings::rampDuration() == 0.0002},
        {"notificationsEnabled false", !SXSettings::notificationsEnabled()},
        {"bufferLength raw 10", SXSettings::bufferLength().rawValue() == 10},
        {"recordingBufferLength raw 10", SXSettings::recordingBufferLength().rawValue() == 10},
        {"fixTruncatedRecordings false", !SXSettings::fixTruncatedRecordings()},
        {"enableLogging true", SXSettings::enableLogging()},
        {"allowHaptics false", !SXSettings::allowHapticsAndSystemSoundsDuringRecording()},
        {"disableAVAudioSessionCategoryManagement false", !SXSettings::disableAVAudioSessionCategoryManagement()},
        {"disableAudioSessionDeactivationOnStop false", !SXSettings::disableAudioSessionDeactivationOnStop()},
        {"enableRouteChangeHandling true", SXSettings::enableRouteChangeHandling()},
        {"enableCategoryChangeHandling true", SXSettings::enableCategoryChangeHandling()},
        {"playbackWhileMuted false", !SXSettings::playbackWhileMuted()},
        {"mixWithOthers true", SXSettings::mixWithOthers()},
        {"defaultToSpeaker false", !SXSettings::defaultToSpeaker()},
        {"useBluetooth false", !SXSettings::useBluetooth()},
        {"allowAirPlay false", !SXSettings::allowAirPlay()},
        {"bluetoothOptions empty", SXSettings::bluetoothOptions().isEmpty()},
        {"enableEchoCancellation false", !SXSettings::enableEchoCancellation()},
        {"ioBufferDuration the session's", SXSettings::ioBufferDuration() == session->ioBufferDuration()},
        {"session the shared one", SXSettings::session() == AVAudioSession::sharedInstance()},
        {"headphones not plugged", !SXSettings::headPhonesPlugged()},
        {"category ambient", SXSettings::computedSessionCategory() == SXSettings::SessionCategory::ambient},
        {"options mix-with-others", SXSettings::computedSessionOptions() == Options(Options::mixWithOthers)},
    };
    for (const auto& [row, holds] : rows) EXPECT_TRUE(holds) << row;
}

// The category is chosen in order: audio input gives playAndRecord, otherwise playback while muted
// gives playback, otherwise it is ambient. Mixing adds its option in every category tested, while
// the Bluetooth, AirPlay and speaker options count only with input on.
TEST_F(SXSettingsTest, ComputedCategoryAndOptions) {
    using Category = SXSettings::SessionCategory;
    struct Case {
        const char* name;
        // Runs on restored defaults, so a case sets only what differs from them; mixing is
        // therefore on unless a case turns it off.
        std::function<void()> set;
        Category category;
        // The raw option bits: 1 mixes with others, 4 allows Bluetooth, 8 defaults to the speaker,
        // 32 allows Bluetooth A2DP and 64 allows AirPlay. Input with Bluetooth thus gives 1 + 4 +
        // 32 = 37.
        uint32_t options;
    };
    const Case cases[] = {
        {"defaults", [] {}, Category::ambient, 1},
        {"muted playback", [] { SXSettings::setPlaybackWhileMuted(true); }, Category::playback, 1},
        {"input only", [] { SXSettings::setAudioInputEnabled(true); }, Category::playAndRecord, 1},
        {"input wins over muted playback", [] {
             SXSettings::setAudioInputEnabled(true);
             SXSettings::setPlaybackWhileMuted(true);
         }, Category::playAndRecord, 1},
        {"input, Bluetooth", [] {
             SXSettings::setAudioInputEnabled(true);
             SXSettings::setUseBluetooth(true);
         }, Category::playAndRecord, 37},
        {"input, Bluetooth options replace the two", [] {
             SXSettings::setAudioInputEnabled(true);
             SXSettings::setUseBluetooth(true);
             // Explicit Bluetooth options take the place of the usual pair 4 + 32 instead of
             // adding to it, which leaves 1 + 32 = 33.
             SXSettings::setBluetoothOptions(Options::allowBluetoothA2DP);
         }, Category::playAndRecord, 33},
        {"input, everything", [] {
             SXSettings::setAudioInputEnabled(true);
             SXSettings::setUseBluetooth(true);
             SXSettings::setAllowAirPlay(true);
             SXSettings::setDefaultToSpeaker(true);
         }, Category::playAndRecord, 1 + 4 + 8 + 32 + 64},
        {"input, no mixing", [] {
             SXSettings::setAudioInputEnabled(true);
             SXSettings::setMixWithOthers(false);
             SXSettings::setDefaultToSpeaker(true);
         }, Category::playAndRecord, 8},
        {"input options ignored while input is off", [] {
             // All four input-dependent settings are written, yet only the mixing bit, 1, comes
             // out, because input stays off.
             SXSettings::setUseBluetooth(true);
             SXSettings::setAllowAirPlay(true);
             SXSettings::setDefaultToSpeaker(true);
             SXSettings::setBluetoothOptions(Options::allowBluetooth);
         }, Category::ambient, 1},
        {"no mixing, input off", [] { SXSettings::setMixWithOthers(false); }, Category::ambient, 0},
    };
    for (const auto& c : cases) {
        // The setters accumulate in shared state, so without this a case would inherit the
        // settings of the one before.
        SXSettings::restoreDefaults();
        c.set();
        EXPECT_EQ(SXSettings::computedSessionCategory(), c.category) << c.name;
        EXPECT_EQ(SXSettings::computedSessionOptions().rawValue, c.options) << c.name;
    }
}

TEST_F(SXSettingsTest, BufferLengthsCategoriesAndRampTypes) {
    // The loop crosses both ends of the accepted range, 5 to 12. The raw value is a power of two:
    // 5 stands for 32 samples, 12 for 4096, and 4 and 13 are refused.
    for (int raw = 0; raw <= 16; ++raw) {
        auto length = SXSettings::BufferLength::make(raw);
        ASSERT_EQ(length.has_value(), raw >= 5 && raw <= 12) << raw;
        if (length) {
            EXPECT_EQ(length->samplesCount(), 1u << raw);
        }
    }
    const SXSettings::BufferLength length = SXSettings::BufferLength::samples1024;
    EXPECT_NEAR(length.duration(), 0.0232, 0.0001);
    // The same `length` object now gives 1024 / 48000 = 0.021333 s instead of 1024 / 44100 =
    // 0.0232 s, so a duration follows the current sample rate and must not be kept across a change
    // of rate.
    SXSettings::setSampleRate(48000);
    EXPECT_NEAR(length.duration(), 0.021333, 0.000001);

    // Raw values 1 and 5 are distinct categories with the same platform text, so the text cannot
    // be mapped back to a single raw value. The rows -1 and 7 lie just outside the range.
    const std::vector<std::pair<int, std::optional<std::string>>> categories{
        {-1, std::nullopt},
        {0, "AVAudioSessionCategoryAmbient"},
        {1, "AVAudioSessionCategorySoloAmbient"},
        {2, "AVAudioSessionCategoryPlayback"},
        {3, "AVAudioSessionCategoryRecord"},
        {4, "AVAudioSessionCategoryPlayAndRecord"},
        {5, "AVAudioSessionCategorySoloAmbient"},
        {6, "AVAudioSessionCategoryMultiRoute"},
        {7, std::nullopt},
    };
    for (const auto& [raw, text] : categories) {
        auto category = SXSettings::SessionCategory::make(raw);
        ASSERT_EQ(category.has_value(), text.has_value()) << raw;
        if (category) {
            EXPECT_EQ(category->description(), *text);
        }
        // Where make() refuses -1 and 7, avCategory() takes them and falls back to the solo
        // ambient text.
        EXPECT_EQ(SXSettings::SessionCategory::avCategory(raw), text.value_or("AVAudioSessionCategorySoloAmbient"));
    }
    for (int raw = -1; raw <= 4; ++raw) EXPECT_EQ(SXSettings::RampType::make(raw).has_value(), raw >= 0 && raw <= 3);
}

TEST_F(SXSettingsTest, WritingRateOrChannelsReplacesTheFormatAndAsksTheSession) {
    // Writing the channel count keeps the rate, 44100, and builds a new standard format from the
    // two.
    SXSettings::setChannelCount(1);
    EXPECT_EQ(SXSettings::audioFormat(), *AVAudioFormat::standardFormat(44100, 1));
    // The single channel set above must survive this write; the session is asked for the new rate
    // as well.
    SXSettings::setSampleRate(48000);
    EXPECT_EQ(SXSettings::audioFormat(), *AVAudioFormat::standardFormat(48000, 1));
    EXPECT_EQ(session->preferredSampleRate(), 48000);
    // The default format is separate from the current one and stays at 44100 Hz stereo whatever is
    // written.
    EXPECT_EQ(SXSettings::defaultAudioFormat(), *AVAudioFormat::standardFormat(44100, 2));

    // A refused format leaves the empty one; the session refuses its rate, which is logged only.
    SXSettings::setChannelCount(0);
    EXPECT_TRUE(SXSettings::audioFormat().isEmpty());
    // The rate is read from the current format, so an empty format reads as 0 while the session
    // below keeps the 48000 it last accepted.
    EXPECT_EQ(SXSettings::sampleRate(), 0);
    EXPECT_EQ(session->preferredSampleRate(), 48000);
    // Exactly one line also shows that the two accepted writes above logged nothing, and the
    // assertion guards the index used next. Only the start of the line is compared, since the rest
    // is the session's own error text.
    ASSERT_EQ(settingsErrors().size(), 1u);
    EXPECT_TRUE(settingsErrors()[0].starts_with("Could not set preferred sample rate to 0.0 ")) << settingsErrors()[0];
}

TEST_F(SXSettingsTest, DirectHandOversLogRefusals) {
    const NSError refused("Test.Domain", 1, {{NSLocalizedDescriptionKey, std::string("refused")}});
    // Each operation is armed separately, so the three setters below each meet their own refusal.
    session->setFailure(Op::setPreferredSampleRate, refused);
    session->setFailure(Op::setAllowHapticsAndSystemSoundsDuringRecording, refused);
    session->setFailure(Op::setPreferredIOBufferDuration, refused);
    SXSettings::setSampleRate(96000);
    SXSettings::setAllowHapticsAndSystemSoundsDuringRecording(true);
    SXSettings::setIoBufferDuration(0.01);
    SXSettings::setIoBufferDuration(std::numeric_limits<double>::infinity());
    // A refusal does not undo the write: the settings keep the value asked for, and can then
    // differ from what the session uses.
    EXPECT_EQ(SXSettings::sampleRate(), 96000);
    EXPECT_TRUE(SXSettings::allowHapticsAndSystemSoundsDuringRecording());
    // The texts differ in form: the first two end with the localized description, "refused", the
    // third with the error's full description, and the last with a fixed reason because no session
    // error exists.
    EXPECT_EQ(settingsErrors(), (std::vector<std::string>{
                                    "Could not set preferred sample rate to 96000.0 refused",
                                    "Could not set allow haptics to true refused",
                                    "Could not set the preferred IO buffer duration to 0.01: " + refused.description(),
                                    "Could not set the preferred IO buffer duration to inf: not a finite duration",
                                }));
    // The non-finite duration never reached the session.
    auto calls = session->calls();
    // The one call is the write of 0.01; a refused call is recorded like an accepted one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Op::setPreferredIOBufferDuration), 1);
}

TEST_F(SXSettingsTest, SetSessionAppliesThePolicyInOrder) {
    SXSettings::setAllowHapticsAndSystemSoundsDuringRecording(true);
    // The haptics setter has already called the session itself, so its call is dropped to leave
    // only those made by setSession.
    session->clearCalls();
    SXSettings::setSession(SXSettings::SessionCategory::playAndRecord, Options(37));
    // The order matters: activation comes last, so a step that throws before it leaves the session
    // inactive.
    EXPECT_EQ(session->calls(), (std::vector<Op>{Op::setCategory, Op::setAllowHapticsAndSystemSoundsDuringRecording,
                                                 Op::setPreferredIOBufferDuration, Op::setActive}));
    EXPECT_EQ(session->category(), AVAudioSessionCategoryPlayAndRecord);
    EXPECT_EQ(session->mode(), AVAudioSessionModeDefault);
    EXPECT_EQ(session->categoryOptions(), Options(37));
    EXPECT_TRUE(session->allowHapticsAndSystemSoundsDuringRecording());
    // The duration comes from the default buffer length, 1024 samples, at the default rate of
    // 44100.
    EXPECT_DOUBLE_EQ(session->preferredIOBufferDuration(), 1024 / 44100.0);
    EXPECT_TRUE(session->isActive());
    EXPECT_TRUE(capture.entries().empty());
}

TEST_F(SXSettingsTest, SetSessionFailures) {
    const NSError refused("Test.Domain", 1, {{NSLocalizedDescriptionKey, std::string("refused")}});
    const NSException raised(NSException::genericException, "raised");
    // What SXTry makes of `raised`.
    const NSError bridged(SXTryErrorDomain, 0,
                          {{NSLocalizedDescriptionKey, std::string("NSGenericException: raised")},
                           {NSLocalizedFailureReasonErrorKey, std::string("raised")},
                           {"exception", raised}});
    const std::string category = "Cannot set AVAudioSession Category to AVAudioSessionCategoryPlayAndRecord with options: "
                                 "AVAudioSessionCategoryOptions(rawValue: 37) ";
    // The number is 1024 / 44100 printed in full, so these texts hold only while the default rate
    // and buffer length stand.
    const std::string buffer = "Cannot set Preferred IO Buffer Duration to 0.023219954648526078 ( = 1024 samples) due to ";
    struct Case {
        Op operation;
        bool exception;  // raise the platform exception instead of refusing with an error
        std::string message;
        // Whether the error leaves setSession after it has been logged.
        bool throws;
        // Whether the session is active afterwards, that is, whether the steps up to activation
        // all ran.
        bool activated;
    };
    // Haptics is the one step here whose refusal is only logged: the later steps run and the
    // session becomes active. A failure in any other row is logged and thrown, which ends the
    // sequence.
    const Case cases[] = {
        {Op::setCategory, false, category + "refused", true, false},
        {Op::setCategory, true, category + "NSGenericException: raised", true, false},
        {Op::setAllowHapticsAndSystemSoundsDuringRecording, false, "Could not allow haptics: " + refused.description(), false, true},
        {Op::setPreferredIOBufferDuration, false, buffer + "refused", true, false},
        {Op::setPreferredIOBufferDuration, true, buffer + "NSGenericException: raised", true, false},
        {Op::setActive, false, "Cannot set AVAudioSession.setActive to true " + refused.description(), true, false},
        {Op::setActive, true, "Cannot set AVAudioSession.setActive to true " + bridged.description(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.operation)) + (c.exception ? " raising" : " refusing"));
        // SetUp covers only the first row; the others need the failure armed before them and its
        // log line removed.
        reset();
        if (c.exception)
            session->setFailure(c.operation, raised);
        else
            session->setFailure(c.operation, refused);
        bool threw = false;
        try {
            SXSettings::setSession(SXSettings::SessionCategory::playAndRecord, Options(37));
        } catch (const NSError& error) {
            threw = true;
            // A raised platform exception must arrive as an NSError in SXTry's domain, while a
            // refusal keeps its own domain. Anything else thrown is not caught here and fails the
            // test.
            EXPECT_EQ(error.domain(), c.exception ? SXTryErrorDomain : "Test.Domain");
            EXPECT_EQ(error.localizedDescription(), c.exception ? "NSGenericException: raised" : "refused");
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(session->isActive(), c.activated);
        // Comparing the whole list shows that each failure is logged once, even when it is also
        // thrown.
        EXPECT_EQ(settingsErrors(), std::vector<std::string>{c.message});
    }
}

TEST_F(SXSettingsTest, SetSessionDoesNothingWhenCategoryManagementIsDisabled) {
    SXSettings::setDisableAVAudioSessionCategoryManagement(true);
    // Armed so that setSession would throw if it reached the session despite the setting.
    session->setFailure(Op::setCategory, NSError("Test.Domain", 1));
    EXPECT_NO_THROW(SXSettings::setSession(SXSettings::SessionCategory::playback, {}));
    EXPECT_TRUE(session->calls().empty());
    EXPECT_TRUE(capture.entries().empty());
}

// A refused format leaves the sample rate 0, so the buffer's duration is infinite: the session is not
// asked for it, and the rest of the policy still applies.
TEST_F(SXSettingsTest, SetSessionNeverHandsTheSessionANonFiniteDuration) {
    SXSettings::setSampleRate(0);
    // The premise of the test: 1024 / 0.0 is infinite in floating point.
    ASSERT_TRUE(std::isinf(SXSettings::bufferLength().duration()));
    // Writing the rate has itself called the session and logged a refusal, so both records are
    // emptied before the call under test.
    session->clearCalls();
    capture.clear();
    EXPECT_NO_THROW(SXSettings::setSession(SXSettings::SessionCategory::playback, {}));
    // The buffer duration call is missing from the list and activation still follows: unlike a
    // refusal by the session, a non-finite duration is logged without throwing.
    EXPECT_EQ(session->calls(),
              (std::vector<Op>{Op::setCategory, Op::setAllowHapticsAndSystemSoundsDuringRecording, Op::setActive}));
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(settingsErrors(), (std::vector<std::string>{
                                    "Cannot set Preferred IO Buffer Duration to inf ( = 1024 samples) due to the "
                                    "sample rate 0.0"}));
}

TEST_F(SXSettingsTest, BackgroundAudioComesFromTheMainBundleOnce) {
    struct Case {
        // Empty for a bundle that has no info dictionary at all, as opposed to one that lacks the
        // key.
        std::optional<nlohmann::json> dictionary;
        bool supported;
    };
    // Support needs an array made up of strings with "audio" among them. The plain string "audio"
    // does not count, and neither does an array that holds "audio" next to a number.
    const Case cases[] = {
        {nlohmann::json{{"UIBackgroundModes", {"audio"}}}, true},
        {nlohmann::json{{"UIBackgroundModes", {"fetch", "audio"}}}, true},
        {nlohmann::json{{"UIBackgroundModes", {"fetch"}}}, false},
        {nlohmann::json{{"UIBackgroundModes", "audio"}}, false},
        {nlohmann::json{{"UIBackgroundModes", {"audio", 3}}}, false},
        {nlohmann::json{{"CFBundleShortVersionString", "1.0"}}, false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Also forgets the answer kept from the row before, so that each row reads its own bundle.
        SXSettings::restoreDefaults();
        Bundle::setMain(std::make_shared<Bundle>("/nonexistent", c.dictionary));
        EXPECT_EQ(SXSettings::appSupportsBackgroundAudio(), c.supported) << (c.dictionary ? c.dictionary->dump() : "none");
        // The dictionary is swapped for one that would give the opposite answer, such as "fetch"
        // after a supported row, so an unchanged result shows that the first answer was kept.
        Bundle::main()->setInfoDictionary(nlohmann::json{{"UIBackgroundModes", {c.supported ? "fetch" : "audio"}}});
        EXPECT_EQ(SXSettings::appSupportsBackgroundAudio(), c.supported) << "read once";
    }
}

TEST_F(SXSettingsTest, HeadphonesPlugged) {
    // Wired headphones and both Bluetooth ports count as plugged; line out and USB audio do not.
    const std::vector<std::pair<AVAudioSessionPort, bool>> outputs{
        {AVAudioSessionPortHeadphones, true},     {AVAudioSessionPortBluetoothHFP, true},
        {AVAudioSessionPortBluetoothA2DP, true},  {AVAudioSessionPortBuiltInSpeaker, false},
        {AVAudioSessionPortLineOut, false},       {AVAudioSessionPortUSBAudio, false},
    };
    for (const auto& [type, plugged] : outputs) {
        AVAudioSessionRouteDescription route;
        // The speaker comes first in each route, so a plugged port is found only if the outputs
        // after the first are looked at too.
        route.outputs.push_back({AVAudioSessionPortBuiltInSpeaker, "Speaker", "spk", std::nullopt, std::nullopt});
        route.outputs.push_back({type, "Out", "out-1", std::nullopt, std::nullopt});
        session->updateRoute(route, AVAudioSessionRouteChangeReason::newDeviceAvailable);
        EXPECT_EQ(SXSettings::headPhonesPlugged(), plugged) << type;
    }
}
