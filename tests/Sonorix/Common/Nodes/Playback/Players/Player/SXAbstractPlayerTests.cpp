#include "SXAbstractPlayer.h"

#include "SXFaderDSP.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A player of a 10 s file at a rate of the test's choosing, with a fader of its own.
class TenSecondPlayer : public SXAbstractPlayer {
public:
    explicit TenSecondPlayer(double rate) : rate_(rate) { setFaderNode(SXFader::make()); }
    double duration() const override { return 10.0; }
    double sampleRate() const override { return rate_; }

private:
    double rate_;
};

struct Point {
    AUParameterAddress address;
    float value;
    AUEventSampleTime at, anchor;
    AUAudioFrameCount ramp;
};

std::vector<Point> pointsOf(const SXFader& fader) {
    std::vector<Point> points;
    auto* automation = fader.parameterAutomation();
    for (int32_t i = 0; i < automation->numberOfPoints(); ++i) {
        auto p = automation->point(i);
        points.push_back({p.address, p.value, p.sampleTime, p.anchorTime, p.rampDuration});
    }
    return points;
}

// The left-gain points (each gain point is preceded by its shape points and followed by its right-gain twin).
std::vector<Point> gainPoints(const SXFader& fader) {
    std::vector<Point> gains;
    for (auto& p : pointsOf(fader))
        if (p.address == SXFaderDSP::leftGainAddress) gains.push_back(p);
    return gains;
}

// The offset shape value that goes with each left-gain point (0 when none was given).
std::vector<float> offsetsOf(const SXFader& fader) {
    std::vector<float> offsets;
    float pending = 0;
    for (auto& p : pointsOf(fader)) {
        if (p.address == SXFaderDSP::offsetAddress) pending = p.value;
        if (p.address == SXFaderDSP::leftGainAddress) offsets.push_back(std::exchange(pending, 0.0f));
    }
    return offsets;
}

class SXAbstractPlayerTest : public SonorixEngineFixture {
protected:
    void TearDown() override {
        SXAbstractPlayer::Fade::audioTaper = {3.0, 0.3333};
        SonorixEngineFixture::TearDown();
    }
};

TEST_F(SXAbstractPlayerTest, FadeDefaultsFollowTheAudioTaperAtTheMomentARecordIsMade) {
    SXAbstractPlayer::Fade fade;
    EXPECT_EQ(fade.maximumGain, 1.0);
    EXPECT_EQ(fade.inTaper(), 3.0);
    EXPECT_EQ(fade.inSkew, 0.3333);
    EXPECT_EQ(fade.outTaper(), 0.3333);
    EXPECT_EQ(fade.outSkew, 1.0);
    EXPECT_EQ(SXAbstractPlayer::Fade::minimumGain, 0.0);
    EXPECT_EQ(SXAbstractPlayer::Fade::reverseAudioTaper.in, 0.3333);
    SXAbstractPlayer::Fade::audioTaper = {2.0, 0.5};
    SXAbstractPlayer::Fade later;
    EXPECT_EQ(later.inTaper(), 2.0);
    EXPECT_EQ(later.outTaper(), 0.5);
    EXPECT_EQ(fade.inTaper(), 3.0);
}

// Only a changed fade time or taper, or a changed loop bound, marks the record.
TEST_F(SXAbstractPlayerTest, OnlyRealChangesMarkFadesAndLoops) {
    struct Case {
        const char* what;
        std::function<void(SXAbstractPlayer::Fade&)> change;
        bool marks;
    };
    const Case cases[] = {
        {"inTime unchanged", [](auto& f) { f.setInTime(0.0); }, false},
        {"inTime changed", [](auto& f) { f.setInTime(1.0); }, true},
        {"outTaper changed", [](auto& f) { f.setOutTaper(2.0); }, true},
        {"inTaper unchanged", [](auto& f) { f.setInTaper(3.0); }, false},
        {"inSkew", [](auto& f) { f.inSkew = 0.9; }, false},
        {"maximumGain", [](auto& f) { f.maximumGain = 0.5; }, false},
    };
    for (auto& c : cases) {
        SXAbstractPlayer::Fade fade;
        c.change(fade);
        EXPECT_EQ(fade.needsUpdate, c.marks) << c.what;
    }
    SXAbstractPlayer::Loop loop;
    loop.setStart(0.0);
    EXPECT_FALSE(loop.needsUpdate);
    loop.setEnd(2.0);
    EXPECT_TRUE(loop.needsUpdate);
}

TEST_F(SXAbstractPlayerTest, FadednessWindowClampsAndRenderingMode) {
    TenSecondPlayer player(48000);
    EXPECT_FALSE(player.isFaded());
    player.fade().setOutTime(0.5);
    EXPECT_TRUE(player.isFaded());
    player.fade().setOutTime(0);
    player.fade().setInTime(0.1);
    EXPECT_TRUE(player.isFaded());

    player.setStartTime(-1.5);
    EXPECT_EQ(player.startTime(), 0.0);
    player.setEndTime(0);
    EXPECT_EQ(player.endTime(), 10.0);
    player.setEndTime(12);
    EXPECT_EQ(player.endTime(), 10.0);
    player.setEndTime(4);
    player.loop().setEnd(7.5);
    player.setIsLooping(true);
    EXPECT_EQ(player.endTime(), 7.5);
    player.setIsLooping(false);
    EXPECT_EQ(player.endTime(), 4.0);

    SXAbstractPlayer bare;
    bare.setEndTime(3);  // no file: any end becomes 0
    EXPECT_EQ(bare.endTime(), 0.0);
    EXPECT_EQ(bare.sampleRate(), SXSettings::sampleRate());
    EXPECT_EQ(bare.renderingMode(), SXAbstractPlayer::RenderingMode::realtime);
}

// Gain other than 1 needs the fader; unity bypasses it. A stop envelope starts it too.
TEST_F(SXAbstractPlayerTest, GainStartsAndBypassesTheFader) {
    TenSecondPlayer player(44100);
    auto fader = player.faderNode();
    fader->stop();
    player.setGain(0.5);
    EXPECT_TRUE(fader->isStarted());
    EXPECT_EQ(fader->gain(), 0.5);
    EXPECT_EQ(player.fade().maximumGain, 0.5);
    player.setGain(1.0);
    EXPECT_FALSE(fader->isStarted());
    EXPECT_EQ(player.gain(), 1.0);
    player.setStopEnvelopeTime(0.2);
    EXPECT_TRUE(fader->isStarted());
    player.bypassFader();
    EXPECT_FALSE(fader->isStarted());
    player.startFader();
    EXPECT_TRUE(fader->isStarted());
    fader->setGain(0.1);
    player.resetFader();
    EXPECT_EQ(fader->gain(), 1.0);
}

// The example: 48 kHz, fade in 2 s, fade out 1 s, window 0 ... 10 s, playback from the start, startFrame 512.
TEST_F(SXAbstractPlayerTest, AFadedPlaybackWritesTheExamplesPoints) {
    TenSecondPlayer player(48000);
    player.fade().setInTime(2);
    player.fade().setOutTime(1);
    player.setEndTime(10);
    auto fader = player.faderNode();
    fader->setGain(0.7);
    ASSERT_TRUE(player.scheduleFader(AVAudioTime::make(uint64_t(99), int64_t(4000), 48000), 512));
    EXPECT_EQ(fader->gain(), 0.0);
    const auto gains = gainPoints(*fader);
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_EQ(gains[0].value, 0.0f);
    EXPECT_EQ(gains[0].at, 0);
    EXPECT_EQ(gains[0].anchor, 0);
    EXPECT_EQ(gains[0].ramp, 0u);
    EXPECT_EQ(gains[1].value, 1.0f);
    EXPECT_EQ(gains[1].at, 512);
    EXPECT_EQ(gains[1].anchor, 4000);
    EXPECT_EQ(gains[1].ramp, 96000u);
    EXPECT_EQ(gains[2].value, 0.0f);
    EXPECT_EQ(gains[2].at, 512 + 9 * 48000);
    EXPECT_EQ(gains[2].ramp, 48000u);
    EXPECT_EQ(offsetsOf(*fader), (std::vector<float>{0, 0, 0}));
    // Each gain point comes with its taper, skew and offset, then left and right gain.
    const auto all = pointsOf(*fader);
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all[0].address, SXFaderDSP::taperAddress);
    EXPECT_FLOAT_EQ(all[0].value, 3.0f);
    EXPECT_FLOAT_EQ(all[10].value, 0.3333f);  // the fade-out's taper
    EXPECT_FLOAT_EQ(all[11].value, 1.0f);     // and skew
    EXPECT_EQ(all[14].address, SXFaderDSP::rightGainAddress);

    // Scheduling again replaces the points.
    ASSERT_TRUE(player.scheduleFader(AVAudioTime::make(int64_t(0), 48000), 512));
    EXPECT_EQ(pointsOf(*fader).size(), 15u);
    // Without a time nothing is written.
    EXPECT_TRUE(player.scheduleFader(nullptr, 512));
    EXPECT_EQ(pointsOf(*fader).size(), 15u);
}

// A playback that begins inside a fade continues it from there.
TEST_F(SXAbstractPlayerTest, OffsetsContinueFadesWhereThePlaybackBegins) {
    struct Case {
        double offset, inTime, outTime, end;
        std::vector<AUEventSampleTime> at;
        std::vector<AUAudioFrameCount> ramps;
        std::vector<float> offsets;
    };
    const Case cases[] = {
        // 1 s into a 2 s fade-in: the ramp starts 48000 frames along.
        {1, 2, 0, 10, {0, 512}, {0, 96000}, {0, 48000}},
        // Beyond the fade-in: full gain at once.
        {3, 2, 0, 10, {AUEventSampleTimeImmediate}, {0}, {0}},
        // A 0.5 s window with a 2 s fade-out: the fade-out is 1.5 s under way.
        {0.25, 0, 2, 0.5, {AUEventSampleTimeImmediate, 0}, {0, 96000}, {0, 72000}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.offset);
        TenSecondPlayer player(48000);
        player.fade().setInTime(c.inTime);
        player.fade().setOutTime(c.outTime);
        player.setEndTime(c.end);
        player.setOffsetTime(c.offset);
        ASSERT_TRUE(player.scheduleFader(AVAudioTime::make(int64_t(0), 48000), 512));
        const auto gains = gainPoints(*player.faderNode());
        ASSERT_EQ(gains.size(), c.at.size());
        for (std::size_t i = 0; i < gains.size(); ++i) {
            EXPECT_EQ(gains[i].at, c.at[i]);
            EXPECT_EQ(gains[i].ramp, c.ramps[i]);
        }
        EXPECT_EQ(offsetsOf(*player.faderNode()), c.offsets);
    }
}

// Times that give no frame count are refused with a log line; nothing is written and the gain stays.
TEST_F(SXAbstractPlayerTest, TimesThatDoNotConvertScheduleNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double offset, inTime, outTime;
    };
    const Case cases[] = {
        {"negative offset in a fade-in", -1, 2, 0},
        {"not-a-number fade-in", 0, nan, 0},
        {"a fade-out of 2^32 frames", 0, 0, 1e6},
        {"an infinite fade-in", 0, std::numeric_limits<double>::infinity(), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        TenSecondPlayer player(48000);
        player.setEndTime(10);
        player.fade().setInTime(c.inTime);
        player.fade().setOutTime(c.outTime);
        player.setOffsetTime(c.offset);
        player.faderNode()->setGain(0.7);
        EXPECT_FALSE(player.scheduleFader(AVAudioTime::make(int64_t(0), 48000), 512));
        EXPECT_TRUE(pointsOf(*player.faderNode()).empty());
        EXPECT_EQ(player.faderNode()->gain(), 0.7);
        EXPECT_TRUE(logged("do not convert to frames"));
    }
    TenSecondPlayer player(48000);
    player.fadeOut(-1);
    EXPECT_TRUE(pointsOf(*player.faderNode()).empty());
}

// fadeOut: one immediate point over the duration with the record's out-taper, and the automation runs.
TEST_F(SXAbstractPlayerTest, FadeOutAddsOneImmediatePointAndStartsTheAutomation) {
    TenSecondPlayer player(44100);
    player.fade().setOutTaper(0.5);
    player.fadeOut(0.5);
    const auto all = pointsOf(*player.faderNode());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].address, SXFaderDSP::taperAddress);
    EXPECT_FLOAT_EQ(all[0].value, 0.5f);
    EXPECT_EQ(all[1].at, AUEventSampleTimeImmediate);
    EXPECT_EQ(all[1].ramp, 22050u);
    EXPECT_EQ(all[1].value, 0.0f);
    EXPECT_TRUE(player.faderNode()->parameterAutomation()->anchorTime());
    player.fadeOut(1, 4.0);
    EXPECT_FLOAT_EQ(pointsOf(*player.faderNode())[0].value, 4.0f);
}

// Detaching takes the player's node and the fader out and drops the fader.
TEST_F(SXAbstractPlayerTest, DetachRemovesTheNodeAndTheFader) {
    auto node = AVAudioMixerNode::make();
    SXAbstractPlayer player(std::shared_ptr<AVAudioNode>(node), true);
    auto fader = SXFader::make();
    SXManager::engine()->attach(fader->avAudioUnitOrNode());
    player.setFaderNode(fader);
    EXPECT_TRUE(node->engine());
    player.detach();
    EXPECT_FALSE(node->engine());
    EXPECT_FALSE(fader->avAudioUnitOrNode()->engine());
    EXPECT_FALSE(player.faderNode());
}

}  // namespace
