/*
 * Takes a program from text to the interpreter by two paths. init compiles straight into pd_, so
 * no render may run meanwhile, while recompile builds beside the current program and swaps through
 * the hand-off. Both register the custom words before parsing and count the values a frame leaves
 * before hasProgram_, which the process methods test, becomes true.
 */
#include "SXOperationKernel.h"

#include "SXLog.h"

#include <string>

SXOperationKernel::SXOperationKernel() = default;

SXOperationKernel::~SXOperationKernel() {
    handOff().freeRetired();
    plumber_clean(&pd_);
}

void SXOperationKernel::registerCustomUgens() {
    for (const SXCustomUgenInfo& entry : customUgens_)
        plumber_ftmap_add_function(&pd_, entry.name.c_str(), entry.function, entry.userData.get());
}

void SXOperationKernel::init(int32_t channelCount, double rate) {
    SXSoundpipeKernel::init(channelCount, rate);
    plumber_register(&pd_);
    plumber_init(&pd_);
    registerCustomUgens();
    // The context must be in place before compile, whose init pass sets up the program's unit
    // generators on it.
    pd_.sp = sp;
    refusesFormat_ = false;
    // Without stored code compile is skipped and refusesFormat_ stays false: having no program is
    // not a refusal.
    hasProgram_ = sporthCode_ && compile();
}

bool SXOperationKernel::compile() {
    if (plumber_parse_string(&pd_, sporthCode_->c_str()) == PLUMBER_OK &&
        plumber_compute(&pd_, PLUMBER_INIT) == PLUMBER_OK) {
        refusesFormat_ = !fillsEveryChannel();
        return !refusesFormat_;
    }
    SXLog("The operation program does not compile:", std::string(plumber_error_message(&pd_)));
    return false;
}

bool SXOperationKernel::fillsEveryChannel() {
    const int values = plumber_output_count(&pd_);
    // On two channels, a program leaving one value is refused, while one leaving three passes and
    // computeFrame drops the third.
    if (values >= channels) return true;
    SXLogTo(SXSettings::general(), OSLogType::error,
            "The operation program leaves " + std::to_string(values) + (values == 1 ? " value" : " values") +
                " a frame, fewer than the " + std::to_string(channels) + " channels it would play on: it does not run");
    return false;
}

bool SXOperationKernel::recompile() {
    handOff().freeRetired();
    // A null internal means no interpreter is set up, as on a new kernel whose pd_ is still
    // zeroed, so init's set-up steps are done here.
    if (!pd_.internal) {
        plumber_register(&pd_);
        plumber_init(&pd_);
        pd_.sp = sp;
    }
    const auto registerAll = [](plumber_data*, void* kernel) {
        static_cast<SXOperationKernel*>(kernel)->registerCustomUgens();
        return PLUMBER_OK;
    };
    const std::string text = sporthCode_.value_or("");
    const bool compiled = plumber_recompile_string_v2(&pd_, text.c_str(), this, registerAll) == PLUMBER_OK;
    if (!compiled) SXLog("The operation program does not compile:", std::string(plumber_error_message(&pd_)));
    if (!compiled || !fillsEveryChannel()) {
        // The render thread reads this flag, so it changes through the hand-off too.
        handOff().perform([this] { hasProgram_ = false; });
        return false;
    }
    handOff().performRetiring([this] {
        // Swap and flag share one step, so a render cannot find the flag set before the new
        // program is in place.
        handOff().retire(plumber_swap_program(&pd_), plumber_free_program);
        hasProgram_ = true;
    });
    return true;
}

void SXOperationKernel::clean() {
    handOff().freeRetired();
    plumber_clean(&pd_);
    hasProgram_ = false;
}

std::array<float, SXOperationKernel::kParameterCount> SXOperationKernel::parameters() const {
    std::array<float, kParameterCount> values{};
    // Each load is atomic by itself, but the array is no snapshot: a render in between may mix
    // values from different frames.
    for (int k = 0; k < kParameterCount; ++k) values[k] = parameters_[k].load(std::memory_order_relaxed);
    return values;
}

void SXOperationKernel::setParameters(const std::vector<double>& values) {
    for (int k = 0; k < kParameterCount; ++k)
        parameters_[k].store(k < int(values.size()) ? float(values[k]) : 0.0f, std::memory_order_relaxed);
}
