/*
 * Compares the Sporth text generated from operation trees with expected text, space by space.
 * Where there is something to store, a program makes a table with one zero per stored operation,
 * writes each dependency followed by a store into its slot, and ends with the root reading those
 * slots back. Slot numbers are kept on the operation objects and outlast the program that assigned
 * them, so sharing an operation between trees is a case of its own. Number formatting and the word
 * for each unary operation are checked on single expressions.
 */
#include "SXNumberParameter.h"
#include "SXOperation.h"
#include "SXStereoOperation.h"
#include "VisibleWhitespace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Program texts are written with ␠ for a space and ⏎ for a line feed, so that every space can be seen.

std::shared_ptr<SXParameter> integer(int64_t v) { return SXNumberParameter::integer(v); }

}  // namespace

TEST(SXOperation, TheWorkedExampleGivesItsProgramAndLeavesTheStoredLocations) {
    const auto n = SXOperation::parameters()[0];
    const auto f = n->midiNoteToFrequency();
    const auto g = abs(f);
    // Inputs come before the operations that use them and the root is left out; the position in
    // this list is the slot number.
    EXPECT_EQ(g->flattenedDependencies(), (std::vector<std::shared_ptr<SXOperation>>{n, f}));
    // Two dependencies give the two zeros in the table. The parameter goes to slot 0, mtof reads 0
    // and writes 1, and abs reads 1 and leaves its result on the stack.
    EXPECT_EQ(g->programText(), text("\"sx\"␠\"0␠0␠\"␠gen_vals␠⏎"
                                     "␠⏎"
                                     "(0␠p)␠␠0␠\"sx\"␠tset⏎"
                                     "␠⏎"
                                     "0␠\"sx\"␠tget␠mtof␠␠1␠\"sx\"␠tset⏎"
                                     "␠⏎"
                                     "1␠\"sx\"␠tget␠abs␠␠⏎"));
    EXPECT_EQ(n->savedLocation(), 0);
    EXPECT_EQ(f->savedLocation(), 1);
    // The root is never stored, so it keeps -1, the mark for having no slot.
    EXPECT_EQ(g->savedLocation(), -1);
}

TEST(SXOperation, ProgramTextsOfTheEdgeCases) {
    const auto left = SXOperation::leftInput();
    const auto input = SXStereoOperation::input();
    // One object given twice as input: it is stored once, in slot 1, and that slot is read twice.
    const auto shared = SXOperation::parameters()[2]->floor();
    const auto first440 = SXOperation::make(440.0);
    const auto second440 = SXOperation::make(440.0);
    const auto withSetup = SXOperation::make("tone", "_setup␠", {SXOperation::parameters()[1]});
    // This replaces the setup text given to make, so the expected program has SETUP and no trace
    // of _setup.
    withSetup->setSetupSporth("SETUP");
    struct Case {
        const char* name;
        std::shared_ptr<SXOperationBase> root;
        std::string expected;
    };
    // A mono root with nothing to store has no table line, whereas the stereo root here writes one
    // with an empty string. Setup text goes just before the statement of its own operation, the
    // root's included.
    const std::vector<Case> cases = {
        {"fixed text", SXOperation::make("(3 p) "), "␠⏎(3␠p)␠␠⏎"},
        {"no dependencies", SXOperation::make("abs", "", {integer(2)}), "␠⏎2␠abs␠␠⏎"},
        {"one dependency", left->abs(),
         "\"sx\"␠\"0␠\"␠gen_vals␠⏎␠⏎(14␠p)␠␠0␠\"sx\"␠tset⏎␠⏎0␠\"sx\"␠tget␠abs␠␠⏎"},
        {"one input twice", SXOperation::make("add", "", {shared, shared}),
         "\"sx\"␠\"0␠0␠\"␠gen_vals␠⏎␠⏎(2␠p)␠␠0␠\"sx\"␠tset⏎␠⏎0␠\"sx\"␠tget␠floor␠␠1␠\"sx\"␠tset⏎"
         "␠⏎1␠\"sx\"␠tget␠1␠\"sx\"␠tget␠add␠␠⏎"},
        // Equal texts are stored once; the second object is written inline, with a space after "440.0".
        {"equal texts", SXOperation::make("add", "", {first440, second440}),
         "\"sx\"␠\"0␠\"␠gen_vals␠⏎␠⏎440.0␠0␠\"sx\"␠tset⏎␠⏎0␠\"sx\"␠tget␠440.0␠add␠␠⏎"},
        {"stereo input", input, "\"sx\"␠\"\"␠gen_vals␠⏎␠⏎((14␠p)␠(15␠p))␠⏎"},
        {"left of the stereo input", input->left(), "␠⏎((14␠p)␠(15␠p))␠drop␠␠⏎"},
        {"right of the stereo input", input->right(), "␠⏎((14␠p)␠(15␠p))␠swap␠drop␠␠⏎"},
        {"mono of the stereo input", input->toMono(), "␠⏎((14␠p)␠(15␠p))␠add␠␠⏎"},
        {"number inputs", SXOperation::make("+", "", {integer(3), SXNumberParameter::float64(440)}),
         "␠⏎3␠440.0␠+␠␠⏎"},
        {"a float as root", SXOperation::make(440.0), "␠⏎440.0␠⏎"},
        {"setup texts", SXOperation::make("dup", "ROOT", {withSetup}),
         "\"sx\"␠\"0␠0␠\"␠gen_vals␠⏎␠⏎(1␠p)␠␠0␠\"sx\"␠tset⏎SETUP␠⏎0␠\"sx\"␠tget␠tone␠␠1␠\"sx\"␠tset⏎"
         "ROOT␠⏎1␠\"sx\"␠tget␠dup␠␠⏎"},
    };
    for (const Case& c : cases) {
        const auto* mono = dynamic_cast<SXOperation*>(c.root.get());
        // The table holds only mono and stereo operations, so whatever fails the dynamic_cast is
        // stereo and the static_cast holds.
        const std::string program = mono ? mono->programText() : static_cast<SXStereoOperation&>(*c.root).programText();
        EXPECT_EQ(program, text(c.expected)) << c.name;
    }
    EXPECT_EQ(second440->savedLocation(), -1);
    // The stereo input is not listed as a dependency of its mono mix, which is why its text
    // appears inline with no slot.
    EXPECT_TRUE(input->toMono()->dependencies().empty());
}

TEST(SXOperation, NumbersArePlainDecimalsThatReadBackAsTheSameValue) {
    struct Case {
        std::shared_ptr<SXParameter> number;
        std::string mono;
    };
    // Integers have no decimal point, floating values at least one digit after it, and none has an
    // exponent. A float32 is written by its own precision: 0.1f gives 0.1, not the longer digits
    // it gets when widened to double. Negative zero keeps its sign.
    for (const Case& c : std::vector<Case>{
             {integer(3), "3 "},
             {integer(-12), "-12 "},
             {SXNumberParameter::float64(440), "440.0 "},
             {SXNumberParameter::float32(0.5f), "0.5 "},
             {SXNumberParameter::float32(0.1f), "0.1 "},
             {SXNumberParameter::float64(0.1), "0.1 "},
             {SXNumberParameter::float64(1e-05), "0.00001 "},
             {SXNumberParameter::float64(1e21), "1000000000000000000000.0 "},
             {SXNumberParameter::float64(-0.0), "-0.0 "},
             {SXNumberParameter::float64(-2.5), "-2.5 "},
         }) {
        EXPECT_EQ(c.number->toMono()->expressionText(), c.mono);
        // In stereo the same number is written twice, once for each channel.
        EXPECT_EQ(c.number->toStereo()->expressionText(), c.mono + c.mono);
    }
    EXPECT_EQ(std::stod(SXNumberParameter::decimalText(1.0 / 3.0)), 1.0 / 3.0);
    // A constant operation has no space after its number, unlike a number parameter, whose text
    // ends in one.
    EXPECT_EQ(SXOperation::make(1e-05)->expressionText(), "0.00001");
    EXPECT_EQ(SXOperation::make(2.0)->toStereo()->expressionText(), "2.0 2.0 ");
}

TEST(SXOperation, AnOperationStoredByAnEarlierProgramIsNotReadFromItsOldSlot) {
    // f is stored at slot 1 by the first tree; the second reaches it only inline, through a stereo operation,
    // where the old slot would be read from a table the second program does not even make.
    const auto f = SXOperation::parameters()[0]->midiNoteToFrequency();
    // Its dependencies are the parameter in slot 0 and f in slot 1.
    const auto first = f->abs();
    const auto second = SXStereoOperation::make("", "", {f, f})->toMono();
    // Taken before first is written, while f has no slot yet; the later text must equal this one.
    const std::string fresh = second->programText();
    first->programText();
    EXPECT_EQ(f->savedLocation(), 1);
    EXPECT_EQ(second->programText(), fresh);
    EXPECT_EQ(fresh, text("␠⏎(0␠p)␠mtof␠(0␠p)␠mtof␠␠␠add␠␠⏎"));
}

TEST(SXOperation, UnaryOperationsApplyTheirWordToTheOperation) {
    const auto x = SXOperation::parameters()[4];
    // The Sporth word can differ from the function name: fract becomes frac and
    // midiNoteToFrequency becomes mtof.
    for (const auto& [operation, word] : std::vector<std::pair<std::shared_ptr<SXOperation>, std::string>>{
             {abs(x), "abs"}, {floor(x), "floor"}, {fract(x), "frac"}, {log(x), "log"}, {log10(x), "log10"},
             {round(x), "round"}, {x->midiNoteToFrequency(), "mtof"}}) {
        EXPECT_EQ(operation->module(), word);
        EXPECT_EQ(operation->dependencies(), (std::vector<std::shared_ptr<SXOperation>>{x}));
        EXPECT_EQ(operation->expressionText(), "(4 p) " + word + " ");
    }
    // An operation that is mono already answers itself, not a wrapper around it.
    EXPECT_EQ(x->toMono(), x);
    // The trigger reads the same p index as parameters()[0], and the right input sits at 15,
    // beyond parameter 13.
    EXPECT_EQ(SXOperation::trigger()->expressionText(), "(0 p) ");
    EXPECT_EQ(SXOperation::parameters()[13]->expressionText(), "(13 p) ");
    EXPECT_EQ(SXOperation::rightInput()->expressionText(), "(15 p) ");
}
