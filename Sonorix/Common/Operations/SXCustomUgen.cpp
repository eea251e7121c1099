/*
 * Builds custom ugens and runs them from the interpreter's callback. The word's slot changes type
 * on the way: it arrives holding a plain pointer to the registered ugen, and the init pass
 * replaces that with a heap-held shared pointer to a duplicate. The compute and destroy passes
 * read the slot in that second form, so they depend on init having run.
 */
#include "SXCustomUgen.h"

#include <cstdio>

std::shared_ptr<SXCustomUgen> SXCustomUgen::make(std::string name, std::string argTypes, std::any userData,
                                                 ComputeFunction computeFunction) {
    // Holding the function behind a shared pointer lets duplicates use it without copying its
    // captures.
    return std::make_shared<SXCustomUgen>(std::move(name), std::move(argTypes), std::move(userData),
                                          std::make_shared<const ComputeFunction>(std::move(computeFunction)));
}

SXCustomUgen::SXCustomUgen(std::string name, std::string argTypes, std::any userData,
                           std::shared_ptr<const ComputeFunction> computeFunction)
    : name_(std::move(name)), argTypes_(std::move(argTypes)), userData_(std::move(userData)),
      computeFunction_(std::move(computeFunction)), stack_(std::make_shared<SXSporthStack>()) {}

const SXCustomUgen::ComputeFunction& SXCustomUgen::computeFunction() const {
    static const ComputeFunction none;
    return computeFunction_ ? *computeFunction_ : none;
}

std::shared_ptr<SXCustomUgen> SXCustomUgen::duplicate() const {
    // Copying the std::any copies the value inside, so a stored shared pointer still leads to the
    // same object.
    return std::make_shared<SXCustomUgen>(name_, argTypes_, userData_, computeFunction_);
}

void SXCustomUgen::callComputeFunction(SXCustomUgen* ugen) {
    // Calling an empty std::function would throw, so both the pointer and the function are tested.
    if (ugen && ugen->computeFunction_ && *ugen->computeFunction_)
        (*ugen->computeFunction_)(*ugen, *ugen->stack_, ugen->userData_);
}

extern "C" int customUgenFunction(plumber_data* pd, sporth_stack* stack, void** ud) {
    switch (pd->mode) {
    case PLUMBER_CREATE:
        return SPORTH_OK;
    case PLUMBER_INIT: {
        // From here on the slot holds the program's own duplicate, owned through a heap-held pointer.
        auto* registered = static_cast<SXCustomUgen*>(*ud);
        auto* owned = new std::shared_ptr<SXCustomUgen>(registered->duplicate());
        *ud = owned;
        SXCustomUgen& ugen = **owned;
        // The stack must be bound before the first run, and later compute passes reuse this
        // binding.
        ugen.stack()->setStack(stack);
        // The slot already owns the duplicate here, so a destroy pass after a failed check deletes
        // the right type.
        if (sporth_check_args(stack, ugen.argTypes().c_str()) != SPORTH_OK) {
            std::fprintf(stderr, "Not enough arguments for format '%s' on custom ugen '%s'\n", ugen.argTypes().c_str(),
                         ugen.name().c_str());
            stack->error++;
            return SPORTH_NOTOK;
        }
        SXCustomUgen::callComputeFunction(&ugen);
        return SPORTH_OK;
    }
    case PLUMBER_COMPUTE:
        SXCustomUgen::callComputeFunction(static_cast<std::shared_ptr<SXCustomUgen>*>(*ud)->get());
        return SPORTH_OK;
    case PLUMBER_DESTROY:
        delete static_cast<std::shared_ptr<SXCustomUgen>*>(*ud);
        *ud = nullptr;
        return SPORTH_OK;
    default:
        std::fprintf(stderr, "aux (f)unction: unknown mode!\n");
        return SPORTH_OK;
    }
}
