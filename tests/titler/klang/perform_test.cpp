/*
 * Checks how commands run when the program's own code issues them and when they come from script
 * text. A local table describes small C++ functions as commands; the fixture registers it and
 * installs an undo store that logs its calls and a document that receives recorded text. command()
 * takes a routine and an array of values, fills in defaults and then performs the command, returns
 * its text or builds an action. The log and the document show what was checkpointed and recorded.
 * Both are global settings that point into the fixture, so TearDown must detach them.
 */
#include "titler/klang/perform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "without_handler.h"
#include "k_test_support.h"
#include "kedit_fixture.h"
#include "titler/klang/command_calls.h"
#include "titler/klang/command_table.h"
#include "titler/klang/frame.h"
#include "titler/klang/recorder.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;
using testing::LoggingUndoStore;

// Turns success and failure alike into a text, so one table can hold both. The safe form of
// execution puts the message into error instead of throwing.
std::string Outcome(const char* text) {
    k_register_builtins();
    std::string error;
    KVAL result = k_execute_safe(text, error);
    if (!error.empty())
        return "error: " + error;
    return k_text(&result) ? k_text(&result) : "<undefined>";
}

// Commands of the global list: an undoable one with defaults, a failing one and a list sum.
std::int32_t scale_by(std::int32_t amount, double factor, const char* label) {
    // The 1000 makes a label that arrived visible in the result; a null label is tolerated.
    return std::int32_t(amount * factor) + (label && *label ? 1000 : 0);
}
void fail_now() {
    k_error("refused");
}
// List items do not arrive as C++ arguments. The parameter holds only their count, and k_next_item
// hands them out one by one in order, so the loop must not ask for more than count.
std::int32_t total(KListCount items, std::int32_t offset) {
    std::int32_t sum = offset;
    for (int i = 0; i < items.count; ++i)
        sum += k_int(k_next_item());
    return sum;
}
std::int32_t count_items(KListCount) {
    // Reads the count through a nested script, which must still see the list of the command that
    // is running.
    KVAL count = k_execute("@listcount");
    return k_int(&count);
}
std::int32_t one_too_many(KListCount items) {
    // Asks for one item more than there are, to provoke the error at the end of a list.
    for (int i = 0; i <= items.count; ++i)
        k_next_item();
    return 0;
}
std::int32_t shape(std::int32_t kind) {
    return kind;
}

// Has a function of its own, although its body equals that of shape, because command() finds a
// command by the address of its routine and this one is registered as undoable.
std::int32_t reshape(std::int32_t kind) {
    return kind;
}

// The tables carry no length: kChoiceLast marks the final choice here, as kParLast marks the final
// parameter below. Without the mark a search would run past the end.
constexpr EnumChoice kKinds[] = {{"round", 1, nullptr, 0, 0}, {"square", 2, nullptr, kChoiceLast, 0}};
// Shows both sources of a default: amount takes the constant 7 from its record, while factor calls
// a function that writes 2.0.
const ParamRecord kScaleParams[] = {
    {"amount", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 7, nullptr, 0, nullptr, 0},
    {"factor", nullptr, kTypeReal, nullptr, nullptr, [](KVAL* out) { k_set_real(2.0, out); }, 0, nullptr, 0,
     nullptr, 0},
    {"label", nullptr, kTypeString | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, "", 0,
     nullptr, 0},
};
// The list comes first and takes the plain arguments that follow the command, so in script text
// offset has to be given by name.
const ParamRecord kTotalParams[] = {
    {"items", nullptr, kTypeInt | kParList, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"offset", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
const ParamRecord kItemsParam[] = {
    {"items", nullptr, kTypeAny | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
const ParamRecord kShapeParam[] = {
    {"kind", nullptr, kTypeChoice | kParLast, nullptr, kKinds, nullptr, 0, nullptr, 0, nullptr, 0}};
// The flags decide what surrounds a call: kCmdUndoable asks for a checkpoint, which kCmdFunction
// entries go without. The record "unwrapped" has no unpacking routine and serves to test that
// error. The empty record closes the table.
CommandRecord kTestCommands[] = {
    {"scale_by", nullptr, KUnpack<&scale_by>, KRoutineOf<&scale_by>, kScaleParams, kTypeInt | kCmdUndoable, 0,
     0, 0, 0, nullptr},
    {"fail_now", nullptr, KUnpack<&fail_now>, KRoutineOf<&fail_now>, nullptr, kCmdNoResult | kCmdUndoable, 0,
     0, 0, 0, nullptr},
    {"total", nullptr, KUnpack<&total>, KRoutineOf<&total>, kTotalParams, kTypeInt | kCmdFunction, 0, 0, 0, 0,
     nullptr},
    {"count_items", nullptr, KUnpack<&count_items>, KRoutineOf<&count_items>, kItemsParam,
     kTypeInt | kCmdFunction, 0, 0, 0, 0, nullptr},
    {"one_too_many", nullptr, KUnpack<&one_too_many>, KRoutineOf<&one_too_many>, kItemsParam,
     kTypeInt | kCmdFunction, 0, 0, 0, 0, nullptr},
    {"shape", nullptr, KUnpack<&shape>, KRoutineOf<&shape>, kShapeParam, kTypeInt | kCmdFunction, 0, 0, 0, 0,
     nullptr},
    {"unwrapped", nullptr, nullptr, KRoutineOf<&shape>, kShapeParam, kTypeInt, 0, 0, 0, 0, nullptr},
    {"reshape", nullptr, KUnpack<&reshape>, KRoutineOf<&reshape>, kShapeParam, kTypeInt | kCmdUndoable, 0, 0, 0,
     0, nullptr},
    {},
};

// Each test gets the commands, a learn document and an undo store, and leaves none behind.
class CommandEntry : public ::testing::Test {
protected:
    void SetUp() override {
        k_register_builtins();
        // Registered commands outlive a test, so the table is added only by the first one that
        // runs.
        if (!FindCommand("scale_by"))
            RegisterCommandTable(kTestCommands);
        SetUndoStore(&_store);
        SetLearnDocument(&_learned.document);
    }
    void TearDown() override {
        SetRecording(false);
        SetUndoStore(nullptr);
        SetLearnDocument(nullptr);
    }

    LoggingUndoStore _store;
    testing::TextDocument _learned;
};

TEST_F(CommandEntry, PerformsWithDefaultsForMarkersAndRecordsOneNamedCheckpoint) {
    SetRecording(true);
    // kNoReal and the null text are markers that ask for the default: 5 * 2.0 = 10. Defaulted
    // arguments are also left out of the recorded text, which is just "scale_by 5".
    const KVAL arguments[] = {KVAL(std::int32_t(5)), KVAL(kNoReal), KVAL(static_cast<const char*>(nullptr))};
    const CommandResult result = command(kPerformNow, KRoutineOf<&scale_by>, arguments);
    EXPECT_EQ(result.value, 10);
    EXPECT_EQ(result.action, nullptr);
    EXPECT_EQ(_learned.Text(), "scale_by 5\r\n");
    EXPECT_EQ(_store.log, (std::vector<std::string>{"open", "name scale_by|scale_by 5", "close"}));

    // Here the marker stands for amount: 7 * 0.5 = 3.5 is cut to 3, and the label adds 1000.
    const KVAL defaulted[] = {KVAL(kNoInt), KVAL(0.5), KVAL("x")};
    EXPECT_EQ(command(kPerformNow | kNoRecord, KRoutineOf<&scale_by>, defaulted).value, 1003);
    EXPECT_EQ(_learned.Text(), "scale_by 5\r\n");  // not recorded

    _store.log.clear();
    // The checkpoint is already open and named when the command throws, so it has to be abandoned
    // instead of closed.
    EXPECT_EQ(ErrorOf([] { command(kPerformNow, KRoutineOf<&fail_now>, {}); }), "refused");
    EXPECT_EQ(_store.log, (std::vector<std::string>{"open", "name fail_now|fail_now", "abandon"}));
}

// The checkpoint of a statement run from the program's own code names its choice as the statement does,
// so that redoing the step runs it again.
TEST_F(CommandEntry, AChoiceArgumentIsNamedInTheCheckpointsText) {
    KVAL square = k_execute("reshape square");
    EXPECT_EQ(k_int(&square), 2);
    EXPECT_EQ(_store.log, (std::vector<std::string>{"open", "name reshape|reshape square", "close"}));
    _store.log.clear();
    // The beginning of a choice is enough to select it, but the checkpoint gets the full name.
    KVAL round = k_execute("reshape kind=rou");
    EXPECT_EQ(k_int(&round), 1);
    EXPECT_EQ(_store.log, (std::vector<std::string>{"open", "name reshape|reshape round", "close"}));
}

TEST_F(CommandEntry, RecordsARunningProgramsCommandsOnlyWhenTheirTextIsBuiltAnyway) {
    SetRecording(true);
    EXPECT_EQ(Outcome("total 1 2 3"), "6");
    EXPECT_EQ(_learned.Text(), "");  // a function, not undoable
    EXPECT_EQ(Outcome("scale_by 4"), "8");
    EXPECT_EQ(_learned.Text(), "scale_by 4\r\n");  // undo wrapping built its text
    // Without an undo store in use no checkpoint needs a text, so the command still runs but
    // leaves nothing in the document.
    _store.enabled = false;
    EXPECT_EQ(Outcome("scale_by 3"), "6");
    EXPECT_EQ(_learned.Text(), "scale_by 4\r\n");
}

TEST_F(CommandEntry, ChecksOptionsAndReturnsTextOrTheBuiltAction) {
    const KVAL arguments[] = {KVAL(std::int32_t(12345)), KVAL(1.5), KVAL("two words")};
    char buffer[10];
    command_to_buffer(kReturnText, buffer, sizeof buffer, KRoutineOf<&scale_by>, arguments);
    EXPECT_STREQ(buffer, "scale_by ");  // 9 characters and the terminator
    std::string text;
    command(kReturnText, KRoutineOf<&scale_by>, arguments, &text);
    // The text has to read back as the same command, so a string with a blank in it is quoted.
    EXPECT_EQ(text, "scale_by 12345 1.5 \"two words\"");

    // Building alone performs nothing, so options that ask for performing, text, recording or echo
    // contradict it.
    for (std::uint32_t other : {kPerformNow, kReturnText, kAlwaysRecord, kEcho})
        EXPECT_EQ(ErrorOf([&] { command(kBuildOnly | other, KRoutineOf<&scale_by>, arguments); }),
                  "command: illegal combination of options");
    EXPECT_EQ(ErrorOf([] { command(kPerformNow, static_cast<const void*>(&kTestCommands), {}); }),
              "command: C routine not a command!!!");

    // Build only: the frame's pending action, choices by name.
    const KVAL square[] = {KVAL(std::int32_t(2))};
    // The action comes back as a plain pointer, while the frame's pending member holds it. Slot 1
    // is the first argument: the number 2 has been turned into the name "square".
    ACTION* built = command_action(KRoutineOf<&shape>, square);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(k_current_frame()->pending.get(), built);
    EXPECT_STREQ(k_string_data(&built->slots[1]), "square");
    // Takes the unperformed action out of the current frame, so that it does not linger there
    // after the test.
    k_current_frame()->pending = nullptr;

    // The parameter kind has no default, so the marker cannot be replaced and the error names the
    // parameter.
    const KVAL none[] = {KVAL(kNoInt)};
    EXPECT_EQ(ErrorOf([&] { command(kPerformNow, KRoutineOf<&shape>, none); }),
              "exec command: unsupplied param 'kind'");
    // Passed as a record found by name, because its routine is the same as that of shape and the
    // address would not tell them apart.
    EXPECT_EQ(ErrorOf([&] { command(kPerformNow, FindCommand("unwrapped"), square); }),
              "Missing wrapper function for unwrapped");
}

TEST_F(CommandEntry, IteratesListParametersAndCountsThem) {
    // In an array of values a list is written as its count followed by its items. The 3 covers 1,
    // 2 and 4, and the 100 is the offset: 7 + 100 = 107.
    const KVAL arguments[] = {KVAL(std::int32_t(3)), KVAL(std::int32_t(1)), KVAL(std::int32_t(2)),
                              KVAL(std::int32_t(4)), KVAL(std::int32_t(100))};
    EXPECT_EQ(command(kPerformNow, KRoutineOf<&total>, arguments).value, 107);
    const KVAL empty[] = {KVAL(std::int32_t(0)), KVAL(std::int32_t(9))};
    EXPECT_EQ(command(kPerformNow, KRoutineOf<&total>, empty).value, 9);

    struct Case {
        const char* text;
        const char* outcome;
    };
    // Items and a named offset add up to 5 + 6 + 1 = 12. Outside a command with a list, asking for
    // the next item is an error, but the count is simply 0.
    const Case cases[] = {
        {"total 5 6 offset=1", "12"},
        {"count_items a b c d", "4"},
        {"count_items", "0"},
        {"one_too_many 1 2", "error: No more items in list"},
        {"@listnext", "error: No list parameters"},
        {"@listcount", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.text), c.outcome) << c.text;
}

TEST_F(CommandEntry, RunsATypedLineAsOneNamedCheckpointAndRecordsIt) {
    SetRecording(true);
    // Outer blanks are dropped, and the whole line becomes one checkpoint named after its first
    // command. The result is that of the last command, 1 + 1 = 2.
    KVAL result = k_execute_learned("  scale_by 2; total 1 1  ");
    EXPECT_EQ(k_int(&result), 2);
    // front() and back() need a log that is not empty, so the test has to stop here otherwise.
    ASSERT_FALSE(_store.log.empty());
    EXPECT_EQ(_store.log.front(), "open");
    EXPECT_EQ(_store.log[1], "name scale_by|scale_by 2; total 1 1");
    EXPECT_EQ(_store.log.back(), "close");
    // The line, then the undoable command whose checkpoint built its text.
    EXPECT_EQ(_learned.Text(), "scale_by 2; total 1 1\r\nscale_by 2\r\n");

    _store.log.clear();
    // An error inside the line abandons the checkpoint of the whole line.
    EXPECT_NE(ErrorOf([] { k_execute_learned("fail_now"); }), "");
    EXPECT_EQ(_store.log.back(), "abandon");
}

TEST_F(CommandEntry, LearnWritesVariablesAsTextThatReadsBack) {
    k_execute("$learn_int = 5\n$learn_text = \"\"\n$learn_real = 2.5");
    // Without variables there is nothing to write, and the command returns 0; otherwise it returns
    // 1.
    EXPECT_EQ(Outcome("learn"), "0");
    EXPECT_EQ(_learned.Text(), "");
    EXPECT_EQ(Outcome("learn $learn_int $learn_text $learn_real"), "1");
    EXPECT_EQ(_learned.Text(), "$learn_int = 5\r\n$learn_text = \"\"\r\n$learn_real = 2.5\r\n");
    k_execute("$v = 3");
    // With -clear the new text replaces the document instead of following it. A short name is
    // padded before the equals sign, and longer names push the sign to the right.
    EXPECT_EQ(Outcome("learn $v -clear"), "1");
    EXPECT_EQ(_learned.Text(), "$v       = 3\r\n");
    // With -declare a global line precedes the assignment.
    EXPECT_EQ(Outcome("learn $learn_int -clear -declare"), "1");
    EXPECT_EQ(_learned.Text(), "global $learn_int\r\n$learn_int = 5\r\n");
    // The insertion point is left behind the new text, so whatever is learned next follows it.
    EXPECT_EQ(_learned.SelectionStart(), _learned.Text().size());

    EXPECT_EQ(Outcome("learn $no_such_variable"), "error: [learn:list]  Undefined symbol $no_such_variable");
    EXPECT_EQ(Outcome("learn @no_such"), "error: [learn:list]  Undefined system variable no_such");
    EXPECT_EQ(Outcome("learn plain"), "error: [learn:list]  Must be a variable");
    // A learn command that failed must not leave the learning state switched on.
    EXPECT_FALSE(k_is_learning());

    // Running the learned text again gives the same values.
    _learned.document.DeleteContents();
    Outcome("learn $learn_int $learn_real -clear");
    // The variables are overwritten first, so the expected value can only come from running the
    // learned text: 5 * 10 + 2.5 = 52.5.
    k_execute("$learn_int = 0\n$learn_real = 0");
    k_execute(_learned.Text().c_str());
    EXPECT_EQ(Outcome("$learn_int * 10 + $learn_real"), "52.5");
}

TEST_F(CommandEntry, IssuesBuiltInCommandsByName) {
    // Undo and redo go straight to the store and open no checkpoint of their own, as the log
    // shows.
    call_undo(kPerformNow);
    call_redo(kPerformNow);
    EXPECT_EQ(_store.log, (std::vector<std::string>{"undo", "redo"}));
    KPTR<KNODE> node(new KNODE);
    const KVAL copied[] = {KVAL(node.get()), KVAL(std::int32_t(1))};
    ACTION* built = action_dup(copied);
    ASSERT_NE(built, nullptr);
    // The object is required, so a call without arguments fails. The action built before stays
    // pending in the frame, as checked below.
    EXPECT_EQ(ErrorOf([] { action_dup(); }), "exec command: unsupplied param 'object'");
    EXPECT_EQ(built->Command(), FindBuiltinCommand("dup"));
    EXPECT_EQ(k_current_frame()->pending.get(), built);
    k_current_frame()->pending = nullptr;
    // With its handler taken away the command is still known by name, but performing it ends in an
    // error.
    testing::WithoutHandler no_shapes("rectangle");
    EXPECT_EQ(ErrorOf([] { call_rectangle(kPerformNow); }), "'rectangle' not available");
}

}  // namespace
}  // namespace fw::titler
