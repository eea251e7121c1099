#pragma once

#include "SXSporthStack.h"
#include "sporth.h"

#include <any>
#include <functional>
#include <memory>
#include <string>

// A word of the language whose work is done by the framework's user: when a program calls it, the compute
// function pops the word's arguments from the stack and pushes its results. It runs once when the program is
// initialised and then once per frame on the render thread, where it must not block, lock or allocate.
//
// Each use of the word in a compiled program runs on a duplicate of the registered ugen, with its own stack
// object and its own copy of the user data, released when the program is destroyed.
class SXCustomUgen : public std::enable_shared_from_this<SXCustomUgen> {
public:
    using ComputeFunction = std::function<void(SXCustomUgen& ugen, SXSporthStack& stack, std::any& userData)>;

    // argTypes is the argument format checked before the ugen first runs ("f" = one number, "s" a string).
    static std::shared_ptr<SXCustomUgen> make(std::string name, std::string argTypes, std::any userData,
                                              ComputeFunction computeFunction);
    virtual ~SXCustomUgen() = default;

    const std::string& name() const { return name_; }
    const std::string& argTypes() const { return argTypes_; }
    const std::any& userData() const { return userData_; }
    std::any& userData() { return userData_; }
    void setUserData(std::any userData) { userData_ = std::move(userData); }
    const std::shared_ptr<SXSporthStack>& stack() const { return stack_; }
    // The user's work, shared with every duplicate; an empty function for a ugen made without one.
    const ComputeFunction& computeFunction() const;
    void setStack(std::shared_ptr<SXSporthStack> stack) { stack_ = std::move(stack); }

    // A new ugen with this one's name, format, current user data and (shared) compute function, and a stack
    // object of its own.
    virtual std::shared_ptr<SXCustomUgen> duplicate() const;

    // Runs the ugen's compute function with its stack object and its user data (which the function may change).
    static void callComputeFunction(SXCustomUgen* ugen);

    SXCustomUgen(std::string name, std::string argTypes, std::any userData,
                 std::shared_ptr<const ComputeFunction> computeFunction);

private:
    std::string name_;
    std::string argTypes_;
    std::any userData_;
    std::shared_ptr<const ComputeFunction> computeFunction_;
    std::shared_ptr<SXSporthStack> stack_;
};

// How a kernel registers a ugen with the interpreter. The entry keeps the ugen alive: a unit outlives its node
// (an engine keeps it, and compiles again when it reallocates it), and every compile duplicates the ugen.
struct SXCustomUgenInfo {
    std::string name;
    plumber_dyn_func function;
    std::shared_ptr<SXCustomUgen> userData;
};

// The interpreter function registered for every ugen: in the init pass it puts a duplicate of the registered
// ugen in the word's slot (owning it), checks the arguments and runs it once; in the compute pass it runs the
// duplicate; in the destroy pass it releases it.
extern "C" int customUgenFunction(plumber_data* pd, sporth_stack* stack, void** ud);
