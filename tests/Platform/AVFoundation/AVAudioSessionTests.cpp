/*
 * Checks the shared session by itself, with no engine or device: the test plays the device by
 * calling updateHardware, updateRoute and setAvailableInputs. It covers errors injected into the
 * setters, arguments the session refuses, and the difference between a value asked for and the
 * value in force. The session is a single shared object that keeps its state, so it is reset
 * before and after each test.
 */
#include "AVAudioSession.h"
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class AVAudioSessionTest : public ::testing::Test {
protected:
    void SetUp() override { session->resetForTesting(); }
    void TearDown() override { session->resetForTesting(); }
    std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
};

// Builds a built-in microphone whose data source ids are their positions: {"Front", "Back"} gives
// ids 0 and 1. Without sources the optional stays unset instead of holding an empty list.
AVAudioSessionPortDescription port(std::string name, std::string uid, std::vector<std::string> sources = {}) {
    AVAudioSessionPortDescription p{AVAudioSessionPortBuiltInMic, std::move(name), std::move(uid), std::nullopt, std::nullopt};
    if (!sources.empty()) {
        p.dataSources.emplace();
        for (std::size_t i = 0; i < sources.size(); ++i) p.dataSources->push_back({int64_t(i), sources[i]});
    }
    return p;
}

}  // namespace

TEST_F(AVAudioSessionTest, EverySetterCanBeMadeToFail) {
    using Op = AVAudioSession::Operation;
    // The input setters depend on this state: a preferred input has to be among the available
    // ones, and a data source has to belong to the preferred input.
    session->setAvailableInputs(std::vector{port("Mic", "mic-1", {"Front"})});
    session->setPreferredInput(port("Mic", "mic-1", {"Front"}));
    // The order matters at the end, where the input is preferred before its source is chosen. The
    // port passed there names no sources, yet choosing "Front" succeeds, so the session goes by
    // the listed input and not by the copy handed in.
    const std::vector<std::pair<Op, std::function<void()>>> setters{
        {Op::setCategory, [&] { session->setCategory(AVAudioSessionCategoryPlayback); }},
        {Op::setMode, [&] { session->setMode(AVAudioSessionModeMeasurement); }},
        {Op::setActive, [&] { session->setActive(true); }},
        {Op::setPreferredSampleRate, [&] { session->setPreferredSampleRate(48000); }},
        {Op::setPreferredIOBufferDuration, [&] { session->setPreferredIOBufferDuration(0.005); }},
        {Op::setAllowHapticsAndSystemSoundsDuringRecording, [&] { session->setAllowHapticsAndSystemSoundsDuringRecording(true); }},
        {Op::setPreferredInput, [&] { session->setPreferredInput(port("Mic", "mic-1")); }},
        {Op::setInputDataSource, [&] { session->setInputDataSource(AVAudioSessionDataSourceDescription{0, "Front"}); }},
    };
    for (const auto& [operation, call] : setters) {
        SCOPED_TRACE(toString(operation));
        // An injected failure stays until it is cleared or replaced. Each setter goes through
        // three rounds: an NSError, then an NSException put in its place, then a clean call.
        session->setFailure(operation, NSError::withStatus(-50, "refused"));
        try {
            call();
            // Reached when the setter returns normally; without it, a setter that ignored the
            // injected error would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const NSError& error) {
            EXPECT_EQ(error.code(), -50);
            EXPECT_EQ(error.localizedDescription(), "refused");
        }
        session->setFailure(operation, NSException(NSException::genericException, "raised"));
        EXPECT_THROW(call(), NSException);
        session->clearFailure(operation);
        EXPECT_NO_THROW(call());
        // The call that went through must be the newest entry of the session's call log.
        EXPECT_EQ(session->calls().back(), operation);
    }
    // The values left by the third round show that a cleared failure lets the setter do its work,
    // not merely return.
    EXPECT_EQ(session->category(), AVAudioSessionCategoryPlayback);
    EXPECT_EQ(session->mode(), AVAudioSessionModeMeasurement);
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(session->preferredSampleRate(), 48000);
    EXPECT_EQ(session->preferredIOBufferDuration(), 0.005);
    EXPECT_TRUE(session->allowHapticsAndSystemSoundsDuringRecording());
    EXPECT_EQ(session->inputDataSource()->dataSourceName, "Front");
    // The choice of source must also show on the listed input, not just through inputDataSource().
    EXPECT_EQ(session->availableInputs()->front().selectedDataSource->dataSourceName, "Front");
}

TEST_F(AVAudioSessionTest, RefusesValuesThePlatformRefuses) {
    // Zero and a negative number catch a missing range check. Infinity passes a test for being
    // positive, and NaN makes any comparison such as value <= 0 false, so both need a check for
    // finiteness.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(session->setPreferredIOBufferDuration(bad), NSError) << bad;
        EXPECT_THROW(session->setPreferredSampleRate(bad), NSError) << bad;
    }
    // Still at its reset value, so none of the refused calls stored its argument.
    EXPECT_EQ(session->preferredIOBufferDuration(), 0);
    EXPECT_THROW(session->setCategory("NoSuchCategory"), NSError);
    // No inputs have been listed since the reset, so there is nothing this port could match.
    EXPECT_THROW(session->setPreferredInput(port("USB", "usb-1")), NSError);  // not available
    session->setAvailableInputs(std::vector{port("Mic", "mic-1", {"Front", "Back"})});
    session->setPreferredInput(port("Mic", "mic-1"));
    // The listed sources have the ids 0 and 1, so 7 is refused although the preferred input does
    // have data sources.
    EXPECT_THROW(session->setInputDataSource(AVAudioSessionDataSourceDescription{7, "Side"}), NSError);
}

TEST_F(AVAudioSessionTest, DeviceReportsValuesInForceAndRouteChanges) {
    // What a reset session reports before any device has: 44100 Hz and 1024 frames, about 23.2 ms.
    EXPECT_EQ(session->sampleRate(), 44100);
    EXPECT_DOUBLE_EQ(session->ioBufferDuration(), 1024 / 44100.0);
    EXPECT_TRUE(session->currentRoute().outputs.empty());
    // Unset, as no device has said anything about its inputs; a device with none would give an
    // empty list.
    EXPECT_FALSE(session->availableInputs());

    session->setPreferredSampleRate(48000);
    EXPECT_EQ(session->sampleRate(), 44100);  // asked for, not in force until the device reports it
    session->updateHardware(48000, 256);
    EXPECT_EQ(session->sampleRate(), 48000);
    EXPECT_DOUBLE_EQ(session->ioBufferDuration(), 256 / 48000.0);

    std::vector<unsigned long> reasons;
    // Keeps just the number of outputs in the previous route, which is enough to tell the two
    // steps apart.
    std::vector<std::size_t> previousOutputs;
    auto token = NotificationCenter::defaultCenter().addObserver(
        AVAudioSessionRouteChangeNotification, session.get(), [&](const Notification& n) {
            reasons.push_back(*n.value<unsigned long>(AVAudioSessionRouteChangeReasonKey));
            previousOutputs.push_back(
                n.value<AVAudioSessionRouteDescription>(AVAudioSessionRouteChangePreviousRouteKey)->outputs.size());
        });
    AVAudioSessionRouteDescription headphones;
    headphones.outputs.push_back({AVAudioSessionPortHeadphones, "Headphones", "hp-1", std::nullopt, std::nullopt});
    // The route is replaced and the observer called before updateRoute returns: the results are
    // checked below without waiting.
    session->updateRoute(headphones, AVAudioSessionRouteChangeReason::newDeviceAvailable);
    session->updateRoute({}, AVAudioSessionRouteChangeReason::oldDeviceUnavailable);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(reasons, (std::vector<unsigned long>{1, 2}));
    // The first change starts from the empty route, so 0 outputs; the second starts from the
    // headphones, so 1.
    EXPECT_EQ(previousOutputs, (std::vector<std::size_t>{0, 1}));
}
