/*
 * Creates operations and keeps the process-wide set of register reads that programs use as their
 * inputs. The reads are built together on first access, and the static getters and setters reach
 * them through two small templates that take the lock. The unary operations, as methods or free
 * functions, wrap an existing operation as the single input of a new one.
 */
#include "SXOperation.h"

#include "SXNumberParameter.h"

#include <mutex>

namespace {

// The class-level register reads, made once; replaced only by their setters.
struct RegisterReads {
    // Guards which operations the members point to, not the fields of those operations, which
    // generating a program writes.
    std::mutex mutex;
    std::shared_ptr<SXOperation> trigger = SXOperation::make("(0 p) ");
    std::vector<std::shared_ptr<SXOperation>> parameters = [] {
        std::vector<std::shared_ptr<SXOperation>> reads;
        // Element i reads register i, so element 3 is "(3 p) ". Element 0 has the same text as the
        // trigger but is a separate object. Registers 14 and 15 are the left and right inputs
        // below.
        for (int i = 0; i < 14; ++i) reads.push_back(SXOperation::make("(" + std::to_string(i) + " p) "));
        return reads;
    }();
    std::shared_ptr<SXOperation> leftInput = SXOperation::make("(14 p) ");
    std::shared_ptr<SXOperation> rightInput = SXOperation::make("(15 p) ");
};

RegisterReads& registerReads() {
    // A function-local static is initialised once even when several threads arrive together, and
    // not before the first use.
    static RegisterReads reads;
    return reads;
}

template <typename T>
T read(T RegisterReads::*member) {
    auto& reads = registerReads();
    std::lock_guard lock(reads.mutex);
    return reads.*member;
}

template <typename T>
void write(T RegisterReads::*member, T value) {
    auto& reads = registerReads();
    std::lock_guard lock(reads.mutex);
    reads.*member = std::move(value);
}

}  // namespace

std::shared_ptr<SXOperation> SXOperation::make(std::string module, std::string setup,
                                               std::vector<std::shared_ptr<SXParameter>> inputs) {
    return std::make_shared<SXOperation>(std::move(module), std::move(setup), std::move(inputs));
}

std::shared_ptr<SXOperation> SXOperation::make(std::string valueText) {
    return std::make_shared<SXOperation>(std::move(valueText));
}

std::shared_ptr<SXOperation> SXOperation::make(double value) { return make(SXNumberParameter::decimalText(value)); }

std::shared_ptr<SXOperation> SXOperation::toMono() const {
    // The operation must already be owned by a shared pointer, as make ensures; otherwise
    // shared_from_this throws. The cast is needed because this method is const while inputs are
    // held as non-const.
    return std::const_pointer_cast<SXOperation>(shared_from_this());
}

// The new operation shares ownership of this one, so a chain such as abs then floor keeps its
// earlier steps alive.
std::shared_ptr<SXOperation> SXOperation::unary(const char* word) const { return make(word, "", {toMono()}); }

std::shared_ptr<SXOperation> SXOperation::trigger() { return read(&RegisterReads::trigger); }
void SXOperation::setTrigger(std::shared_ptr<SXOperation> operation) { write(&RegisterReads::trigger, std::move(operation)); }
std::vector<std::shared_ptr<SXOperation>> SXOperation::parameters() { return read(&RegisterReads::parameters); }
void SXOperation::setParameters(std::vector<std::shared_ptr<SXOperation>> operations) {
    write(&RegisterReads::parameters, std::move(operations));
}
std::shared_ptr<SXOperation> SXOperation::leftInput() { return read(&RegisterReads::leftInput); }
void SXOperation::setLeftInput(std::shared_ptr<SXOperation> operation) {
    write(&RegisterReads::leftInput, std::move(operation));
}
std::shared_ptr<SXOperation> SXOperation::rightInput() { return read(&RegisterReads::rightInput); }
void SXOperation::setRightInput(std::shared_ptr<SXOperation> operation) {
    write(&RegisterReads::rightInput, std::move(operation));
}

// These forward straight to the methods, so the operation must not be null.
std::shared_ptr<SXOperation> abs(const std::shared_ptr<SXOperation>& operation) { return operation->abs(); }
std::shared_ptr<SXOperation> floor(const std::shared_ptr<SXOperation>& operation) { return operation->floor(); }
std::shared_ptr<SXOperation> fract(const std::shared_ptr<SXOperation>& operation) { return operation->fract(); }
std::shared_ptr<SXOperation> log(const std::shared_ptr<SXOperation>& operation) { return operation->log(); }
std::shared_ptr<SXOperation> log10(const std::shared_ptr<SXOperation>& operation) { return operation->log10(); }
std::shared_ptr<SXOperation> round(const std::shared_ptr<SXOperation>& operation) { return operation->round(); }
