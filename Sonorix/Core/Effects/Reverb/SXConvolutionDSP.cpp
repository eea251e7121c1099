#include "SXConvolutionDSP.h"

#include <algorithm>
#include <vector>

struct SXConvolutionDSP::ImpulseResponse {
    ImpulseResponse(float* data, uint32_t frames) : samples(data), size(frames) {
        if (sp_ftbl_bind(nullptr, &table, samples.get(), size) != SP_OK) table = nullptr;
    }
    ~ImpulseResponse() { sp_ftbl_destroy(&table); }
    ImpulseResponse(const ImpulseResponse&) = delete;
    ImpulseResponse& operator=(const ImpulseResponse&) = delete;

    std::unique_ptr<float[]> samples;
    uint32_t size;
    sp_ftbl* table = nullptr;  // bound to samples
};

struct SXConvolutionDSP::Engine {
    Engine() = default;
    ~Engine() {
        for (sp_conv*& channel : channels) sp_conv_destroy(&channel);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One object per channel (two at least, so that one- and two-channel streams keep the channel-0 object and
    // the other-channel object), each set up over the table; null when one cannot be (a refused partition, no
    // memory).
    static Engine* make(sp_data* sp, sp_ftbl* table, int32_t partitionLength, int32_t channelCount) {
        if (!sp || !table) return nullptr;
        auto engine = std::make_unique<Engine>();
        engine->channels.assign(std::size_t(std::max(channelCount, 2)), nullptr);
        for (sp_conv*& channel : engine->channels) {
            if (sp_conv_create(&channel) != SP_OK || sp_conv_init(sp, channel, table, SPFLOAT(partitionLength)) != SP_OK)
                return nullptr;
        }
        return engine.release();
    }

    // Every channel's own object: a channel shares no state with another, or it would hear theirs interleaved.
    std::vector<sp_conv*> channels;
};

bool SXConvolutionDSP::isValidPartitionLength(int64_t length) {
    return length >= 4 && length <= kLongestPartitionLength && (length & (length - 1)) == 0;
}

SXConvolutionDSP::SXConvolutionDSP() = default;

SXConvolutionDSP::~SXConvolutionDSP() {
    handOff().freeRetired();
    delete engine_;
}

void SXConvolutionDSP::setUpTable(float* table, uint32_t size) {
    if (!table) return;
    latest_ = std::make_shared<ImpulseResponse>(table, size);
}

void SXConvolutionDSP::setPartitionLength(int32_t length) {
    partitionLength_ = isValidPartitionLength(length) ? length : kDefaultPartitionLength;
}

uint32_t SXConvolutionDSP::tableLength() const { return latest_ ? latest_->size : 0; }

void SXConvolutionDSP::initConvolutionEngine() {
    if (!latest_ || !latest_->table) return;  // no response: the input passes through
    Engine* engine = Engine::make(sp, latest_->table, partitionLength_, channelCount);
    if (!engine) return;
    engineResponse_ = latest_;
    enginePartitionLength_ = partitionLength_;
    install(engine);
    handOff().freeRetired();
}

void SXConvolutionDSP::install(Engine* engine) {
    handOff().performRetiring([this, engine] {
        Engine* previous = engine_;
        engine_ = engine;
        handOff().retire(previous);
    });
}

void SXConvolutionDSP::init(int32_t channels, double rate) {
    SXSoundpipeDSPBase::init(channels, rate);
    // Released and allocated again, or allocated for more channels than the engines have: the engines come back
    // as they were set up, with fresh state.
    if (engine_ && engine_->channels.size() < std::size_t(std::max(channels, 0))) {
        handOff().freeRetired();
        delete engine_;
        engine_ = nullptr;
    }
    if (!engine_ && engineResponse_)
        engine_ = Engine::make(sp, engineResponse_->table, enginePartitionLength_, channels);
}

void SXConvolutionDSP::deinit() {
    handOff().freeRetired();
    delete engine_;
    engine_ = nullptr;
}

void SXConvolutionDSP::processSample(int32_t channel, float* in, float* out) {
    if (!engine_ || std::size_t(channel) >= engine_->channels.size()) {
        *out = *in;
        return;
    }
    SPFLOAT wet = 0;
    sp_conv_compute(sp, engine_->channels[std::size_t(channel)], in, &wet);
    *out = float(double(wet) * kOutputGain);
}

SXDSPBase* createConvolutionDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXConvolutionDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
