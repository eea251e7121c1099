#pragma once

#include "SXCustomUgen.h"
#include "SXSoundpipeKernel.h"
#include "sporth.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

// What the operation effect's and generator's kernels share: an interpreter running one program per frame,
// its custom words, and 14 parameters (registers 0 ... 13) that any thread may read and write.
//
// The program is compiled off the render thread, at init (render-resource allocation) or by recompile(), which
// hands the compiled program to the render thread through the hand-off; the program it replaces is freed off
// the render thread. A program that does not compile never runs: the kernel then renders as if stopped, and
// the failure is logged. Neither does a program that leaves fewer values a frame than the kernel has channels:
// the error is logged, and at init the kernel refuses the format (refusesFormat), which its unit's allocation
// turns into a failure; a program that leaves more values than channels plays, its extra values dropped.
class SXOperationKernel : public SXSoundpipeKernel {
public:
    static constexpr int kParameterCount = 14;

    SXOperationKernel();
    ~SXOperationKernel() override;

    // Sets the interpreter up again and compiles the stored program with the custom words registered.
    void init(int32_t channelCount, double sampleRate) override;
    void startRamp(AUParameterAddress, float, uint32_t) override {}
    void handleMIDIEvent(const AUMIDIEvent&) override {}

    // The program compiled at the next init (or by recompile()).
    void setSporthCode(const std::string& text) { sporthCode_ = text; }
    const std::optional<std::string>& sporthCode() const { return sporthCode_; }
    // The custom words registered at every compile, each under its own name. The kernel keeps them alive.
    void addCustomUgen(const SXCustomUgenInfo& entry) { customUgens_.push_back(entry); }
    void setCustomUgens(std::vector<SXCustomUgenInfo> entries) { customUgens_ = std::move(entries); }
    const std::vector<SXCustomUgenInfo>& customUgens() const { return customUgens_; }

    // Compiles the stored program into a fresh state while the old may still run, and has the render thread
    // take it at the start of its next cycle. False (logged) when it does not compile: the kernel then falls
    // silent until a program compiles.
    bool recompile();
    // Releases the interpreter and its program (render resources released).
    void clean();
    // Whether the last init compiled a program that leaves fewer values a frame than its channel count, and what
    // the unit's failed allocation then says.
    bool refusesFormat() const { return refusesFormat_; }
    static constexpr const char* kFormatRefusedText = "the operation program leaves fewer values than the format has channels";

    std::array<float, kParameterCount> parameters() const;
    // The first 14 numbers, 0 for those missing.
    void setParameters(const std::vector<double>& values);

    void start() { started_.store(true, std::memory_order_relaxed); }
    void stop() { started_.store(false, std::memory_order_relaxed); }
    bool isPlaying() const { return started_.load(std::memory_order_relaxed); }

protected:
    // Render thread: whether a compiled program is there to run.
    bool hasProgram() const { return hasProgram_; }
    // Render thread: runs one frame and hands its outputs to `write(channel, value)` for each of `outputs`
    // channels: the values the frame left, topmost first. A channel past them gets 0 and values past the channels
    // are dropped, so a program made for another channel count (the generated ones leave two values) neither
    // starves the stack nor floods it, either of which would silence it for good.
    template <typename Write>
    void computeFrame(int32_t outputs, Write&& write) {
        sporth_stack* stack = pd_.stack;
        const int base = stack->pos;
        plumber_compute(&pd_, PLUMBER_COMPUTE);
        const int left = stack->pos - base;
        for (int32_t c = 0; c < outputs; ++c) write(c, c < left ? sporth_stack_pop_float(stack) : 0.0f);
        if (stack->pos > base) stack->pos = base;
    }

    plumber_data pd_{};
    std::array<std::atomic<float>, kParameterCount> parameters_{};
    std::atomic<bool> started_{false};

private:
    bool compile();
    // After a compile: whether the program leaves a value for every channel (logged when not).
    bool fillsEveryChannel();
    void registerCustomUgens();

    std::optional<std::string> sporthCode_;
    std::vector<SXCustomUgenInfo> customUgens_;
    bool hasProgram_ = false;
    bool refusesFormat_ = false;
};
