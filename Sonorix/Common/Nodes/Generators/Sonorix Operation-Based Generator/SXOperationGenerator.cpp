/*
 * Turns a program text, or operations built by a closure, into a generator node, then passes the
 * node's calls on to its unit. The closure forms of make end in the text form, which goes through
 * setUp. The node keeps its own text and custom ugens so that restart can hand both over again,
 * ugens first, because setting the text compiles it at once.
 */
#include "SXOperationGenerator.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"
#include "SXOperationPrograms.h"

AudioComponentDescription SXOperationGenerator::ComponentDescription() { return AUDescription::generator("cstg"); }

SXOperationGenerator::SXOperationGenerator() {
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXOperationGenerator> SXOperationGenerator::make() { return std::make_shared<SXOperationGenerator>(); }

void SXOperationGenerator::setUp(const std::shared_ptr<SXOperationGenerator>& node, const std::string& sporth,
                                 std::vector<std::shared_ptr<SXCustomUgen>> customUgens) {
    registerComponent<SXOperationGenerator>();
    node->sporth_ = sporth;
    node->customUgens_ = std::move(customUgens);
    instantiateNodeUnit<SXOperationGenerator, SXOperationGeneratorAudioUnit>(
        node, &SXOperationGenerator::internalAU_, nullptr,
        [ugens = node->customUgens_, sporth](SXOperationGeneratorAudioUnit& au) {
            au.setCustomUgens(ugens);
            au.setSporth(sporth);
        });
}

std::shared_ptr<SXOperationGenerator> SXOperationGenerator::make(const std::string& sporth,
                                                                 std::vector<std::shared_ptr<SXCustomUgen>> customUgens) {
    auto node = std::make_shared<SXOperationGenerator>();
    setUp(node, sporth, std::move(customUgens));
    return node;
}

std::shared_ptr<SXOperationGenerator> SXOperationGenerator::make(int channelCount, const OperationsClosure& operations) {
    // Calling an empty std::function throws, so a missing closure counts as one that returned no
    // operations.
    const auto made = operations ? operations(SXOperation::parameters()) : std::vector<std::shared_ptr<SXOperation>>{};
    const auto sporth = SXOperationPrograms::forChannels(made, channelCount);
    // The failure is only logged: the caller still gets a node, not null.
    if (!sporth) SXLog("Operation initialization failed.");
    return make(sporth.value_or(""));
}

std::shared_ptr<SXOperationGenerator> SXOperationGenerator::make(const OperationClosure& operation) {
    const auto result = operation ? operation(SXOperation::parameters()) : nullptr;
    const auto sporth = SXOperationPrograms::forOperation(result);
    if (!sporth) SXLog("Operation initialization failed.");
    return make(sporth.value_or(""));
}

// Because restart ends in start(), a generator that was stopped is started by a new text.
void SXOperationGenerator::setSporth(const std::string& text) {
    sporth_ = text;
    restart();
}

void SXOperationGenerator::trigger(int index) {
    if (internalAU_) internalAU_->trigger(index);
}

// Observers of "isStarted" are told twice, once by stop() and once by start().
void SXOperationGenerator::restart() {
    stop();
    if (internalAU_) {
        internalAU_->setCustomUgens(customUgens_);
        internalAU_->setSporth(sporth_);
    }
    start();
}

// Without a unit the result is an empty vector, not 14 zeros, so check the size before indexing.
std::vector<double> SXOperationGenerator::parameters() const {
    return internalAU_ ? internalAU_->parameters() : std::vector<double>{};
}

void SXOperationGenerator::setParameters(const std::vector<double>& values) {
    if (internalAU_) internalAU_->setParameters(values);
}

void SXOperationGenerator::start() {
    if (internalAU_) internalAU_->start();
    // Sent on every call, even without a unit or when already started.
    didChangeValue("isStarted");
}

void SXOperationGenerator::stop() {
    if (internalAU_) internalAU_->stop();
    didChangeValue("isStarted");
}
