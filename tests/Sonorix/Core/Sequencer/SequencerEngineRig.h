#pragma once

// A sequencer unit and a recording target unit, rendered directly as a host would. After each of the
// sequencer's cycles the recorder is rendered at sample time 0, so every MIDI message sent in that cycle
// arrives there at its offset: the offsets the sequencer gave, cycle by cycle.

#include "SXComponent.h"
#include "SXSequencerEngine.h"
#include "SXSequencerTrack.h"
#include "TestAudioUnits.h"

#include <cstdint>
#include <memory>
#include <vector>

class SequencerEngineRig {
public:
    static constexpr uint32_t kFrames = 512;

    struct Sent {
        int cycle;
        uint8_t status, data1, data2;
        uint32_t offset;
        bool operator==(const Sent&) const = default;
    };

    SequencerEngineRig() : output_(2), recorderOutput_(2), left_(4096), right_(4096) {
        registerComponent<SXSequencerTrack>();
        TestAudioUnits::registerAll();
        sequencer = std::dynamic_pointer_cast<SXSequencerEngine>(
            AUAudioUnit::instantiate(componentDescriptionOf<SXSequencerTrack>()));
        recorder = std::dynamic_pointer_cast<TestAudioUnits::RecorderUnit>(
            AUAudioUnit::instantiate(TestAudioUnits::recorderDescription()));
        sequencer->setTarget(recorder->audioUnit());
    }

    void allocate() {
        sequencer->allocateRenderResources();
        recorder->allocateRenderResources();
    }

    // One sequencer cycle of `frames` at the running sample time; what it sent.
    std::vector<Sent> cycle(uint32_t frames = kFrames) {
        renderSequencer(frames);
        return received();
    }

    // The sequencer's cycle alone: what it sends waits in the recorder's queue.
    OSStatus renderSequencer(uint32_t frames = kFrames) {
        const OSStatus status = render(*sequencer, sampleTime_, frames);
        sampleTime_ += frames;
        return status;
    }

    // What reached the recorder since the last call, as sent in the last cycle.
    std::vector<Sent> received() {
        render(*recorder, 0, 4096);
        std::vector<Sent> sent;
        const auto records = recorder->records();
        for (std::size_t i = consumed_; i < records.size(); ++i)
            if (records[i].type == AURenderEventType::MIDI)
                sent.push_back({cycles_, records[i].data[0], records[i].data[1], records[i].data[2],
                                uint32_t(records[i].sampleTime)});
        consumed_ = records.size();
        ++cycles_;
        return sent;
    }

    // Everything sent in that many cycles.
    std::vector<Sent> cycles(int count, uint32_t frames = kFrames) {
        std::vector<Sent> all;
        for (int i = 0; i < count; ++i) {
            auto sent = cycle(frames);
            all.insert(all.end(), sent.begin(), sent.end());
        }
        return all;
    }

    std::shared_ptr<SXSequencerEngine> sequencer;
    std::shared_ptr<TestAudioUnits::RecorderUnit> recorder;

private:
    OSStatus render(AUAudioUnit& unit, int64_t sampleTime, uint32_t frames) {
        AudioBufferListStorage& storage = &unit == recorder.get() ? recorderOutput_ : output_;
        AudioBufferList* list = storage.list();
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, frames * 4, left_.data()};
        list->mBuffers[1] = {1, frames * 4, right_.data()};
        AudioTimeStamp timestamp{};
        timestamp.mSampleTime = double(sampleTime);
        timestamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        return unit.render(&flags, &timestamp, frames, 0, list, pull_);
    }

    AudioBufferListStorage output_, recorderOutput_;
    AURenderPullInputBlock pull_;
    std::vector<float> left_, right_;
    int64_t sampleTime_ = 0;
    int cycles_ = 0;
    std::size_t consumed_ = 0;
};
