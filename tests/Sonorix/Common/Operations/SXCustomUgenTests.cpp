/*
 * Runs custom ugens inside a real Sporth interpreter to pin down what the callback does in each
 * pass: create, init, compute and destroy. The registered ugen acts as a template: every use in a
 * program works on a duplicate with its own user data and stack object, while the compute function
 * is shared. A text has to be parsed and initialised before it can be computed.
 */
#include "SXCustomUgen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An interpreter with one ugen registered as the kernels register it.
struct UgenInterpreter {
    // The interpreter keeps only the raw pointer from ugen.get(), so the caller's shared_ptr must
    // outlive this object. Registration has to come before parsing, which looks the name up.
    explicit UgenInterpreter(const std::shared_ptr<SXCustomUgen>& ugen) {
        sp_create(&sp);
        plumber_register(&pd);
        plumber_init(&pd);
        plumber_ftmap_add_function(&pd, ugen->name().c_str(), customUgenFunction, ugen.get());
        pd.sp = sp;
    }
    ~UgenInterpreter() {
        // pd.sp points at sp, so the plumber goes first while that is still valid.
        plumber_clean(&pd);
        sp_destroy(&sp);
    }
    bool compile(const char* text) {
        // Parsing performs the create pass and PLUMBER_INIT the init pass; the second is skipped
        // when the first fails.
        return plumber_parse_string(&pd, text) == PLUMBER_OK && plumber_compute(&pd, PLUMBER_INIT) == PLUMBER_OK;
    }
    sp_data* sp = nullptr;
    plumber_data pd{};
};

// Adds 1 to its argument, counts its calls in its user data and records the stack object it ran with.
struct Calls {
    // Raw pointers, good for comparing identities; they may be followed only until the destroy
    // pass releases the duplicates.
    std::vector<const SXSporthStack*> stacks;
    std::vector<const SXCustomUgen*> ugens;
};

// The function captures calls by reference, so Calls must outlive the ugen. User data starts as
// the int 0, the type the any_cast below depends on.
std::shared_ptr<SXCustomUgen> countingUgen(Calls& calls) {
    return SXCustomUgen::make("plusOne", "f", 0, [&calls](SXCustomUgen& ugen, SXSporthStack& stack, std::any& data) {
        stack.pushFloat(stack.popFloat() + 1.0f);
        data = std::any_cast<int>(data) + 1;
        calls.stacks.push_back(&stack);
        calls.ugens.push_back(&ugen);
    });
}

}  // namespace

TEST(SXCustomUgen, TooFewArgumentsFailTheInitWithTheMessageAndNeverRunTheFunction) {
    Calls calls;
    const auto ugen = countingUgen(calls);
    UgenInterpreter sporth(ugen);
    // Format 'f' wants one float and nothing precedes the ugen, so the stack is empty when the
    // init pass checks it.
    ASSERT_EQ(plumber_parse_string(&sporth.pd, "_plusOne fe"), PLUMBER_OK);  // create does nothing
    testing::internal::CaptureStderr();
    EXPECT_EQ(plumber_compute(&sporth.pd, PLUMBER_INIT), PLUMBER_NOTOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not enough arguments for format 'f' on custom ugen 'plusOne'\n");
    EXPECT_TRUE(calls.ugens.empty());
    EXPECT_EQ(plumber_compute(&sporth.pd, PLUMBER_COMPUTE), PLUMBER_NOTOK);  // the failed program never runs
    EXPECT_TRUE(calls.ugens.empty());
}

TEST(SXCustomUgen, EachUseRunsOnItsOwnDuplicateWhoseUserDataAloneChangesAndWhichDestroyReleases) {
    Calls calls;
    const auto ugen = countingUgen(calls);
    std::weak_ptr<SXCustomUgen> firstDuplicate;
    {
        UgenInterpreter sporth(ugen);
        ASSERT_TRUE(sporth.compile("1 _plusOne fe 10 _plusOne fe +"));
        ASSERT_EQ(calls.ugens.size(), 2u);  // once each in the init pass
        plumber_compute(&sporth.pd, PLUMBER_COMPUTE);
        // 1 + 1 = 2 and 10 + 1 = 11, which add up to 13.
        EXPECT_EQ(sporth_stack_pop_float(sporth.pd.stack), 13.0f);
        // Two calls from init and two from compute: indices 0 and 2 belong to the first use, 1 and
        // 3 to the second.
        ASSERT_EQ(calls.ugens.size(), 4u);
        EXPECT_NE(calls.ugens[0], calls.ugens[1]);
        EXPECT_NE(calls.stacks[0], calls.stacks[1]);
        EXPECT_EQ(calls.ugens[0], calls.ugens[2]);
        for (const SXCustomUgen* used : calls.ugens) EXPECT_NE(used, ugen.get());
        // One init call plus one compute call make 2, while the template keeps its 0.
        EXPECT_EQ(std::any_cast<int>(calls.ugens[2]->userData()), 2);
        EXPECT_EQ(std::any_cast<int>(ugen->userData()), 0);
        EXPECT_EQ(calls.ugens[0]->stack()->stack(), sporth.pd.stack);
        EXPECT_EQ(ugen->stack()->stack(), nullptr);  // the registered ugen's own stack object is never attached
        // A weak reference does not keep the duplicate alive, so its expiry after the destroy pass
        // shows that the last owner let go.
        firstDuplicate = const_cast<SXCustomUgen*>(calls.ugens[0])->weak_from_this();
        EXPECT_FALSE(firstDuplicate.expired());
        plumber_compute(&sporth.pd, PLUMBER_DESTROY);
        EXPECT_TRUE(firstDuplicate.expired());
    }
    EXPECT_EQ(std::any_cast<int>(ugen->userData()), 0);
    const auto copy = ugen->duplicate();
    EXPECT_EQ(copy->name(), "plusOne");
    EXPECT_EQ(copy->argTypes(), "f");
    EXPECT_NE(copy->stack(), ugen->stack());
    EXPECT_EQ(&copy->computeFunction(), &ugen->computeFunction());  // shared, not copied
    ASSERT_TRUE(ugen->computeFunction());
}

TEST(SXCustomUgen, AnUnknownPassIsReportedAndAnswersOK) {
    plumber_data pd{};
    // With a null stack and an empty slot, this case relies on the callback turning the mode away
    // before it uses either.
    pd.mode = 9;
    void* slot = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(customUgenFunction(&pd, nullptr, &slot), SPORTH_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "aux (f)unction: unknown mode!\n");
}
