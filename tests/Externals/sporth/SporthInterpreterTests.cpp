/*
 * Runs small text programs through SporthTestInterpreter and checks the values they leave, the
 * error text and the stack state. Compiling runs the create and init passes; each call of frame
 * then runs one compute pass and pops values with the top first, so expected lists stand in
 * reverse order of pushing. Registers, named tables and the stack belong to the plumber_data
 * inside each interpreter, which is why most cases build a new one. The later tests use the stack
 * without a program, swap a recompiled program in while an old one runs, and register a word
 * written in C++.
 */
#include "SporthTestInterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

struct ProgramCase {
    std::string program;
    std::vector<float> expected;  // popped after the first frame, top first
};

// Each case gets a fresh interpreter, so a table or register set by one program cannot reach the
// next. The size of the expected list serves twice: as the output count the program must report
// and as the number of values popped.
void expectOutputs(const std::vector<ProgramCase>& cases) {
    for (const ProgramCase& c : cases) {
        SporthTestInterpreter sporth;
        ASSERT_TRUE(sporth.compile(c.program)) << c.program << ": " << sporth.error();
        // The count is checked apart from the pops because values left by the create and init
        // passes can lie under those of the first frame. A program with too few outputs could then
        // still be popped without an error.
        EXPECT_EQ(plumber_output_count(&sporth.pd), int(c.expected.size())) << c.program;
        const std::vector<float> outputs = sporth.frame(int(c.expected.size()));
        // The tolerance is absolute up to a magnitude of 1 and relative beyond it: 0.0001 for
        // 0.75, but 0.088 for 880.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(outputs[i], c.expected[i], 1e-4f * std::max(1.0f, std::fabs(c.expected[i]))) << c.program << " #" << i;
        EXPECT_EQ(sporth.pd.stack->error, 0u) << c.program;
    }
}

}  // namespace

// For "1 2 swap" the stack ends as 2 1, so the top-first list reads 1, 2. The nested line gives 1
// * (2 + 3) = 5 and then 4.5, which also shows that parentheses only group and that a # comment
// ends at its line break.
TEST(SporthInterpreter, ArithmeticAndStackWordsComputeWithTheFirstPushedAsTheLeftOperand) {
    expectOutputs({
        {"3 4 +", {7}},
        {"3 4 add", {7}},
        {"3 4 -", {-1}},
        {"3 4 sub", {-1}},
        {"3 4 *", {12}},
        {"3 4 mul", {12}},
        {"3 4 /", {0.75f}},
        {"3 4 div", {0.75f}},
        {"1 2 swap", {1, 2}},
        {"5 dup", {5, 5}},
        {"1 2 drop", {1}},
        {"(1 (2 3 +) *)\n# a comment (with a word: foo)\n-0.5 +", {4.5f}},
        {"440. 440.0 -", {0}},
    });
}

// The fraction is taken from the floor, so -1.25 gives -1.25 + 2 = 0.75, and halves round away
// from zero. For mtof, 12 steps double the result: 81 gives 880, and 60 gives 440 * 2^(-9/12),
// about 261.63.
TEST(SporthInterpreter, UnaryWordsFollowTheirDefinitionsOnNegativesToo) {
    expectOutputs({
        {"-1.25 frac", {0.75f}},
        {"1.25 frac", {0.25f}},
        {"-2.5 round", {-3}},
        {"2.5 round", {3}},
        {"-0.4 round", {0}},
        {"-1.5 floor", {-2}},
        {"-3 abs", {3}},
        {"69 mtof", {440}},
        {"81 mtof", {880}},
        {"60 mtof", {261.6256f}},
        {"100 log", {float(std::log(100.0))}},
        {"1000 log10", {3}},
    });
}

TEST(SporthInterpreter, RegistersAreReadAndWrittenByIndex) {
    SporthTestInterpreter sporth;
    ASSERT_TRUE(sporth.compile("(3 p) (14 p) +  (3 p) 2 * 7 pset  (7 p)"));
    // The registers are set after the compile, so the program has to read them in the compute
    // pass. The sum 0.5 + 0.25 is pushed first and ends up below; 0.5 * 2 goes through register 7
    // and is read back on top.
    sporth.pd.p[3] = 0.5f;
    sporth.pd.p[14] = 0.25f;
    EXPECT_EQ(sporth.frame(2), (std::vector<float>{1.0f, 0.75f}));
    EXPECT_EQ(sporth.pd.p[7], 1.0f);
}

// Past the last register there is nothing to read: 0.
TEST(SporthInterpreter, AnIndexPastTheLastRegisterReadsZero) {
    SporthTestInterpreter sporth;
    // Index 16 is the first one past the end. Index 15.5 must drop its fraction and read register
    // 15, since rounding it up would give 0.
    ASSERT_TRUE(sporth.compile("(16 p) (15.5 p) (1000 p)")) << sporth.error();
    // With the same nonzero value in each register, a zero can only come from the bounds check.
    for (float& r : sporth.pd.p) r = 0.75f;
    EXPECT_EQ(sporth.frame(3), (std::vector<float>{0.0f, 0.75f, 0.0f}));
    // An index that is too high is no error, unlike a negative one, which fails the compile in a
    // later test.
    EXPECT_EQ(sporth.pd.stack->error, 0u);
}

// An index loses its fraction and then wraps in both directions: with three entries, -1 reads
// entry 2, and 4.7 becomes 4 and then entry 1. A name may be written in double quotes, in single
// quotes or with a leading underscore.
TEST(SporthInterpreter, TablesWrapTheirIndexAndKeepTheLargerSizeUnderOneName) {
    expectOutputs({
        {"\"t\" \"1 2 3\" gen_vals 1 \"t\" tget", {2}},
        {"'t' '1 2 3' gen_vals -1 't' tget", {3}},
        {"_t '1 2 3' gen_vals 4.7 _t tget", {2}},
        {"\"t\" \"\" gen_vals 0.5 3 \"t\" tset 0 \"t\" tget", {0.5f}},
        // The two programs of a two-channel node share "sx": the larger table stays, whichever comes first.
        {"\"sx\" \"0 \" gen_vals \"sx\" \"0 0 0 \" gen_vals 9 2 \"sx\" tset 2 \"sx\" tget", {9}},
        {"\"sx\" \"0 0 0 \" gen_vals \"sx\" \"0 \" gen_vals 9 2 \"sx\" tset 2 \"sx\" tget", {9}},
    });
}

TEST(SporthInterpreter, DmetroFiresOnTheFirstFrameThenEveryFlooredPeriodPlusOneFrames) {
    // Ten samples a second make the period a handful of frames, short enough to list the firings
    // by hand.
    SporthTestInterpreter sporth(10);
    ASSERT_TRUE(sporth.compile("0.35 dmetro"));
    std::vector<int> fired;
    for (int frame = 0; frame < 13; ++frame)
        if (sporth.frame(1)[0] == 1.0f) fired.push_back(frame);
    EXPECT_EQ(fired, (std::vector<int>{0, 4, 8, 12}));  // floor(10 * 0.35) + 1 = 4
}

// The comparison is exact, not within a tolerance. Word and module both carry filter state from
// frame to frame, so a swapped argument or a skipped compute shows up as a mismatch.
TEST(SporthInterpreter, ModuleWordsRunAsTheModulesRunDirectly) {
    struct ModuleCase {
        std::string program;  // reads its input from register 14
        std::function<float(sp_data*, float)> direct;
    };
    sp_butlp* butlp = nullptr;
    sp_moogladder* moog = nullptr;
    sp_pareq* pareq = nullptr;
    sp_streson* streson = nullptr;
    // This interpreter runs no program. It only lends its Soundpipe data, at the same default
    // sample rate as the interpreters under test, so that both sides work out the same
    // coefficients.
    SporthTestInterpreter context;
    sp_butlp_create(&butlp);
    sp_butlp_init(context.sp, butlp);
    sp_moogladder_create(&moog);
    sp_moogladder_init(context.sp, moog);
    sp_pareq_create(&pareq);
    sp_pareq_init(context.sp, pareq);
    sp_streson_create(&streson);
    sp_streson_init(context.sp, streson);
    // The numbers in a program stand in the order the word takes them, after the input: for pareq
    // these are fc, v, q and mode. The lambdas hold references to the module pointers, so the
    // modules are destroyed only after the loop.
    const std::vector<ModuleCase> cases = {
        {"(14 p) 800 butlp", [&](sp_data* sp, float x) { butlp->freq = 800; float y; sp_butlp_compute(sp, butlp, &x, &y); return y; }},
        {"(14 p) 1200 0.6 moogladder", [&](sp_data* sp, float x) { moog->freq = 1200; moog->res = 0.6f; float y; sp_moogladder_compute(sp, moog, &x, &y); return y; }},
        {"(14 p) 500 2 0.7 0 pareq", [&](sp_data* sp, float x) { pareq->fc = 500; pareq->v = 2; pareq->q = 0.7f; pareq->mode = 0; float y; sp_pareq_compute(sp, pareq, &x, &y); return y; }},
        {"(14 p) 220 0.9 streson", [&](sp_data* sp, float x) { streson->freq = 220; streson->fdbgain = 0.9f; float y; sp_streson_compute(sp, streson, &x, &y); return y; }},
    };
    for (const ModuleCase& c : cases) {
        SporthTestInterpreter sporth;
        ASSERT_TRUE(sporth.compile(c.program)) << sporth.error();
        // The fixed seed feeds the same noise on every run, so a failing frame number can be
        // reproduced.
        std::mt19937 noise(7);
        std::uniform_real_distribution<float> sample(-1, 1);
        for (int i = 0; i < 2000; ++i) {
            const float x = sample(noise);
            sporth.pd.p[14] = x;
            ASSERT_EQ(sporth.frame(1)[0], c.direct(context.sp, x)) << c.program << " frame " << i;
        }
    }
    sp_butlp_destroy(&butlp);
    sp_moogladder_destroy(&moog);
    sp_pareq_destroy(&pareq);
    sp_streson_destroy(&streson);
}

TEST(SporthInterpreter, SineSoundsAtItsFrequencyAndAmplitude) {
    SporthTestInterpreter sporth(48000);
    ASSERT_TRUE(sporth.compile("1000 0.5 sine"));
    float peak = 0;
    // At 48000 samples a second, 1000 Hz takes 48 frames, so the loop covers exactly one cycle.
    // Frame 12 is its quarter, where the peak of 0.5 falls.
    for (int i = 0; i < 48; ++i) {
        const float y = sporth.frame(1)[0];
        EXPECT_NEAR(y, 0.5 * std::sin(2 * M_PI * 1000 * i / 48000.0), 1e-3) << i;
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, 0.5f, 1e-3f);
}

TEST(SporthInterpreter, TextThatIsNoProgramFailsNamingItsTokenAndLeavesNothingToRun) {
    struct ErrorCase {
        std::string program;
        std::string named;
    };
    // The texts 0 to 32 are 33 pushes onto a stack with room for 32, so the last number is the one
    // that does not fit and the one the message must name.
    const std::string thirtyThreePushes = [] {
        std::string text;
        for (int i = 0; i < 33; ++i) text += std::to_string(i) + " ";
        return text;
    }();
    // A number needs a digit before its point and takes no plus sign or exponent, so 1e-05, the
    // form C++ streams give small floats, is refused. A tab does not separate tokens, and an
    // unclosed string is named from its opening quote. The later cases parse well but fail on a
    // full or empty stack, a negative index, an unknown table or function name, or a string where
    // a number is wanted.
    for (const ErrorCase& c : std::vector<ErrorCase>{
             {"1 foo +", "'foo'"},
             {"1e-05", "'1e-05'"},
             {"inf", "'inf'"},
             {"nan", "'nan'"},
             {".5", "'.5'"},
             {"+1", "'+1'"},
             {"1\t2 +", "'1\t2'"},
             {"\"sx\" \"0 0 gen_vals", "\"0 0 gen_vals"},
             {"\"noise.wav\" loadwav", "'loadwav'"},
             {"_prog.sp load", "'load'"},
             {thirtyThreePushes, "'32'"},
             {"drop", "'drop'"},
             {"-1 p", "'p'"},
             {"0.5 -1 pset", "'pset'"},
             {"0 \"nothing\" tget", "'tget'"},
             {"_nobody fe", "'fe'"},
             {"1 \"s\" +", "'+'"},
         }) {
        SporthTestInterpreter sporth;
        // The parse is called directly instead of through compile, so that the failure is pinned
        // to this step and cannot come from the init pass.
        EXPECT_EQ(plumber_parse_string(&sporth.pd, c.program.c_str()), PLUMBER_NOTOK) << c.program;
        EXPECT_NE(sporth.error().find(c.named), std::string::npos) << c.program << " gave: " << sporth.error();
        EXPECT_EQ(plumber_compute(&sporth.pd, PLUMBER_INIT), PLUMBER_NOTOK) << c.program;
        EXPECT_EQ(plumber_compute(&sporth.pd, PLUMBER_COMPUTE), PLUMBER_NOTOK) << c.program;
        // Values pushed before the failing token, such as the 1 in "1 foo +", must be gone as
        // well.
        EXPECT_EQ(sporth.pd.stack->pos, 0) << c.program;
    }
}

TEST(SporthInterpreter, LongStringsAndLargeTablesCompile) {
    SporthTestInterpreter sporth;
    const std::string longText(10000, 'x');
    std::string header = "\"sx\" \"";
    for (int i = 0; i < 500; ++i) header += "0 ";
    // Index 499 is the last of the 500 entries. The 7 read from it is pushed before the two long
    // strings, so it is on top at the end only if gen_vals takes both strings off.
    header += "\" gen_vals 7 499 \"sx\" tset 499 \"sx\" tget \"" + longText + "\" \"" + longText + "\" gen_vals";
    ASSERT_TRUE(sporth.compile(header)) << sporth.error();
    EXPECT_EQ(sporth.frame(1)[0], 7.0f);
}

TEST(SporthStack, AnEmptyPopGivesZeroAndLatchesTheErrorAndAFullStackRefusesPushes) {
    sporth_stack stack{};
    EXPECT_EQ(sporth_stack_pop_float(&stack), 0.0f);
    EXPECT_EQ(stack.error, 1u);
    EXPECT_EQ(sporth_stack_push_float(&stack, 1), SPORTH_NOTOK);  // latched
    EXPECT_EQ(stack.pos, 0);

    // A new stack is needed here, because the error latched on the first one would refuse these
    // pushes although it is empty.
    sporth_stack full{};
    for (int i = 0; i < SPORTH_STACK_SIZE; ++i) ASSERT_EQ(sporth_stack_push_float(&full, float(i)), SPORTH_OK);
    EXPECT_EQ(sporth_stack_push_float(&full, 99), SPORTH_NOTOK);
    EXPECT_EQ(full.error, 1u);
    EXPECT_EQ(full.pos, SPORTH_STACK_SIZE);
    // The stack still holds its values, but once the error is latched a pop gives 0 instead of the
    // top one.
    EXPECT_EQ(sporth_stack_pop_float(&full), 0.0f);

    sporth_stack typed{};
    char text[] = "name";
    char* pointer = text;
    sporth_stack_push_float(&typed, 1);
    sporth_stack_push_string(&typed, &pointer);
    // The letters run from the bottom value to the top one, and n matches a float as well as a
    // string. Checking pops nothing, so the three calls look at the same two values.
    EXPECT_EQ(sporth_check_args(&typed, "fs"), SPORTH_OK);
    EXPECT_EQ(sporth_check_args(&typed, "nn"), SPORTH_OK);
    EXPECT_EQ(typed.error, 0u);
    EXPECT_EQ(sporth_check_args(&typed, "sf"), SPORTH_NOTOK);
    EXPECT_EQ(typed.error, 1u);
    EXPECT_EQ(sporth_stack_pop_string(&typed), nullptr);  // latched: no string
}

TEST(SporthInterpreter, AProgramLeavingTooFewValuesGivesZeroThenSilence) {
    SporthTestInterpreter sporth;
    ASSERT_TRUE(sporth.compile("0.5"));  // create and init leave one 0.5 each
    // The first three pops take the 0.5 of the compute, init and create passes; the fourth finds
    // the stack empty and latches the error.
    EXPECT_EQ(sporth.frame(4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(sporth.pd.stack->error, 1u);
    // A new compute pass does not clear the latched error, so the program's push is refused and
    // the output stays at 0.
    EXPECT_EQ(sporth.frame(1), (std::vector<float>{0.0f}));
}

TEST(SporthInterpreter, ARecompiledProgramRunsOnlyOnceSwappedInAndAFailedOneLeavesTheOldRunning) {
    SporthTestInterpreter sporth;
    ASSERT_TRUE(sporth.compile("1"));
    ASSERT_EQ(plumber_recompile_string_v2(&sporth.pd, "2 _name 3", nullptr, nullptr), PLUMBER_OK);
    EXPECT_EQ(plumber_output_count(&sporth.pd), 2);  // of the program compiled last; the string is no value
    EXPECT_EQ(sporth.frame(1)[0], 1.0f);
    // The swap hands back the program that was running, and the caller has to free it.
    void* old = plumber_swap_program(&sporth.pd);
    EXPECT_NE(old, nullptr);
    plumber_free_program(old);
    // The 2 lies directly under the 3, so the string between them in the text leaves nothing on
    // the stack.
    EXPECT_EQ(sporth.frame(2), (std::vector<float>{3.0f, 2.0f}));
    EXPECT_EQ(plumber_swap_program(&sporth.pd), nullptr);  // nothing waiting

    EXPECT_EQ(plumber_recompile_string_v2(&sporth.pd, "3 oops", nullptr, nullptr), PLUMBER_NOTOK);
    // After a failed compile the count is -1, although the program swapped in earlier still runs
    // and gives its two values.
    EXPECT_EQ(plumber_output_count(&sporth.pd), -1);
    EXPECT_NE(sporth.error().find("'oops'"), std::string::npos);
    EXPECT_EQ(plumber_swap_program(&sporth.pd), nullptr);
    EXPECT_EQ(sporth.frame(2), (std::vector<float>{3.0f, 2.0f}));
}

TEST(SporthInterpreter, ACustomWordRunsInEveryPassWithItsOwnSlot) {
    // Declared before the interpreter, the record is destroyed after it and so outlives the word
    // that writes to it.
    struct Record {
        std::vector<int> modes;
        std::vector<void*> slots;
    } record;
    // The word receives the address of its slot, which starts out holding the pointer given at
    // registration. Only init and compute take a value and push its double; create and destroy are
    // just recorded.
    const plumber_dyn_func word = [](plumber_data* pd, sporth_stack* stack, void** ud) {
        auto* r = static_cast<Record*>(*ud);
        r->modes.push_back(pd->mode);
        r->slots.push_back(ud);
        if (pd->mode == PLUMBER_INIT || pd->mode == PLUMBER_COMPUTE)
            sporth_stack_push_float(stack, sporth_stack_pop_float(stack) * 2);
        return PLUMBER_OK;
    };
    SporthTestInterpreter sporth;
    plumber_ftmap_add_function(&sporth.pd, "twice", word, &record);
    ASSERT_TRUE(sporth.compile("3 _twice fe")) << sporth.error();
    EXPECT_EQ(sporth.frame(1)[0], 6.0f);
    // The destroy pass is run by hand, so that it is in the record before the checks below and not
    // left to the interpreter's destructor.
    plumber_compute(&sporth.pd, PLUMBER_DESTROY);
    EXPECT_EQ(record.modes, (std::vector<int>{PLUMBER_CREATE, PLUMBER_INIT, PLUMBER_COMPUTE, PLUMBER_DESTROY}));
    for (void* slot : record.slots) EXPECT_EQ(slot, record.slots.front());
}
