/*
 * Exercises commands that take an object apart into the arguments of the call that made it, and
 * build it again from them. The SWATCH type supplies both directions: its command makes one from
 * arguments, and MakeAction turns one back into a call of that command. `edit`, `extract`,
 * `unique`, `learn` and the text form are then checked by comparing the fields or the text before
 * and after. The parameter table, the command's function and MakeAction must agree on the order of
 * arguments. The fixture registers the command and installs the services that record what an edit
 * reports.
 */
#include "titler/klang/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "k_test_support.h"
#include "titler/klang/frame.h"
#include "titler/klang/ksym.h"
#include "titler/klang/perform.h"
#include "titler/klang/recorder.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace edit_testing {

// A small object made by a command, which it can name again.
class SWATCH : public KOBJ {
    DECLARE_SERIAL(SWATCH)
    KOBJ_DECLARE_REGISTRATION
public:
    SWATCH() : KOBJ(&SWATCH::registration) {}
    ACTION* MakeAction() override;
    // Copies through EditInPlace, so a new field has to be added there alone to be carried by
    // both. The copy is shallow: `inner` points to the same object as in the original.
    KOBJ* Duplicate() override {
        auto* copy = new SWATCH;
        copy->EditInPlace(this);
        return copy;
    }
    // The cast is unchecked, so `other` must be a SWATCH. The object keeps its identity and takes
    // over the other's fields, which is how a variable sees the edit without being assigned.
    int EditInPlace(KOBJ* other) override {
        auto* from = static_cast<SWATCH*>(other);
        size = from->size;
        label = from->label;
        tint = from->tint;
        colors = from->colors;
        inner = from->inner;
        return 1;
    }
    std::int32_t size = 0;
    std::string label;
    double tint = 0;
    std::vector<std::int32_t> colors;
    // May be null, and may be shared with other swatches; `unique` is what separates them.
    KPTR<KOBJ> inner;
};
KOBJ_IMPLEMENT_REGISTRATION(SWATCH, "swch")
IMPLEMENT_SERIAL(SWATCH, KOBJ, 1)

class BLOT : public KOBJ {
    DECLARE_SERIAL(BLOT)
    KOBJ_DECLARE_REGISTRATION
public:
    // An object of a second type. It lets the swatch command return something that is not a
    // SWATCH, and it serves as the attach point.
    BLOT() : KOBJ(&BLOT::registration) {}
};
KOBJ_IMPLEMENT_REGISTRATION(BLOT, "blot")
IMPLEMENT_SERIAL(BLOT, KOBJ, 1)

}  // namespace edit_testing

namespace {

using edit_testing::BLOT;
using edit_testing::SWATCH;
using testing::ErrorOf;

// The parameters stand in the order of kSwatchParams. A list arrives as its count only, and its
// items are then fetched one at a time.
KOBJ* swatch(std::int32_t size, const char* label, double tint, KListCount colors, std::int32_t blot, KOBJ* inner) {
    // Returns the other type, which gives the tests an edit whose result does not match the
    // original object.
    if (blot)
        return new BLOT;
    auto* made = new SWATCH;
    made->size = size;
    made->label = label ? label : "";
    made->tint = tint;
    // Each k_next_item call moves on to the next item, so the loop makes exactly as many calls as
    // the count says.
    for (int i = 0; i < colors.count; ++i)
        made->colors.push_back(k_int(k_next_item()));
    made->inner = inner;
    return made;
}

// One record per parameter of swatch(), in the same order. A size that is not given is 1, the
// default for tint comes from a function, and "shade" is a second name for tint. The last record
// carries kParLast.
const ParamRecord kSwatchParams[] = {
    {"size", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr, 0},
    {"label", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
    {"tint", nullptr, kTypeReal, nullptr, nullptr, [](KVAL* out) { k_set_real(0.0, out); }, 0, nullptr, 0,
     "shade", 0},
    {"colors", nullptr, kTypeInt | kParList, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"blot", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"inner", nullptr, kTypeObject | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
// The empty record ends the table.
CommandRecord kSwatchCommand[] = {
    {"swatch", nullptr, KUnpack<&swatch>, KRoutineOf<&swatch>, kSwatchParams, kTypeObject | kCmdFunction, 0,
     0, 0, 0, nullptr},
    {},
};

}  // namespace

// Lays the arguments out flat in table order, with the list as its count followed by its items.
// Colours 1 2 3 after size 5 give 5, label, tint, 3, 1, 2, 3, then the switch and the inner
// object. The command is looked up by name, so it must be registered before an object is taken
// apart.
ACTION* edit_testing::SWATCH::MakeAction() {
    std::vector<KVAL> arguments{KVAL(size), KVAL(label.c_str()), KVAL(tint),
                                KVAL(std::int32_t(colors.size()))};
    for (std::int32_t color : colors)
        arguments.emplace_back(color);
    // The `blot` switch is off, since a call with it on would not have made a SWATCH.
    arguments.emplace_back(std::int32_t(0));
    arguments.emplace_back(inner.get());
    return k_action_from_c_args(0, FindCommand("swatch"), arguments);
}

namespace {

// The model's attach point, watched.
struct Attachments final : EditServices {
    KPTR<KOBJ> point;
    // Plain pointers in order of notification, one entry per call, so an object edited twice
    // appears twice.
    std::vector<KOBJ*> changed;
    KOBJ* AttachPoint() override { return point.get(); }
    void SetAttachPoint(KOBJ* node) override { point = node; }
    void Changed(KOBJ* object) override { changed.push_back(object); }
};

class EditCommand : public ::testing::Test {
protected:
    // Runs before each test, while the command table stays registered for the whole process; the
    // lookup keeps it from being registered a second time.
    void SetUp() override {
        k_register_builtins();
        if (!FindCommand("swatch"))
            RegisterCommandTable(kSwatchCommand);
        _attachments.point = new BLOT;
        SetEditServices(&_attachments);
    }
    // The services are a member of the fixture, so the pointer to them is withdrawn before the
    // fixture goes away.
    void TearDown() override { SetEditServices(nullptr); }

    std::string Run(const char* text) {
        std::string error;
        KVAL result = k_execute_safe(text, error);
        if (!error.empty())
            return "error: " + error;
        return k_text(&result) ? k_text(&result) : "<undefined>";
    }
    // Evaluates the variable's name as a script. The pointer is borrowed: it stays good as long as
    // the variable, or something else, holds the object. Null means that the value is no object or
    // is not a SWATCH.
    SWATCH* Held(const char* name) {
        KVAL value = k_execute(name);
        return value.kind == kObject ? dynamic_cast<SWATCH*>(value.u.object) : nullptr;
    }
    // Tint is cut to a whole number, so 2.5 shows as 2, and each colour is followed by a blank,
    // which is why the expected texts end in " ]".
    std::string Describe(const char* name) {
        SWATCH* s = Held(name);
        if (!s)
            return "none";
        std::string text =
            std::to_string(s->size) + " " + s->label + " " + std::to_string(int(s->tint)) + " [";
        for (std::int32_t c : s->colors)
            text += std::to_string(c) + " ";
        return text + "]";
    }

    Attachments _attachments;
};

TEST_F(EditCommand, ReplacesChosenArgumentsAndKeepsTheRest) {
    struct Case {
        const char* edit;
        const char* after;
    };
    // With -relative the number is added, 3 + 2 = 5. List items given alone go to the end;
    // `delete` takes out one item, or a range with `thru`, and puts the new ones in its place;
    // `insert=2` puts them before the second item. Positions count from 1.
    const Case cases[] = {
        {"edit $s size=9", "9 plain 3 [10 20 30 40 ]"},
        {"edit $s -relative size=2", "5 plain 3 [10 20 30 40 ]"},
        {"edit $s label=\"new\" shade=8", "3 new 8 [10 20 30 40 ]"},
        {"edit $s colors=7", "3 plain 3 [10 20 30 40 7 ]"},
        {"edit $s delete=2 thru=3 colors=7 8", "3 plain 3 [10 7 8 40 ]"},
        {"edit $s delete=1 colors=5", "3 plain 3 [5 20 30 40 ]"},
        {"edit $s insert=2 colors=5", "3 plain 3 [10 5 20 30 40 ]"},
        {"edit $s", "3 plain 3 [10 20 30 40 ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        // Made anew for each case, so no edit builds on the one before.
        k_execute("$s = swatch 3 plain 3. 10 20 30 40");
        SWATCH* before = Held("$s");
        // The search is limited to position 0, so this tests that the result's text starts with
        // the class name and leaves the rest open.
        EXPECT_EQ(Run(c.edit).rfind("SWATCH(", 0), 0u);
        EXPECT_EQ(Held("$s"), before);  // the same object, edited in place
        EXPECT_EQ(Describe("$s"), c.after);
    }
    // Eight cases run but seven changes are reported: `edit $s` without any argument changes
    // nothing and notifies no one.
    EXPECT_EQ(_attachments.changed.size(), 7u);
}

TEST_F(EditCommand, ExtractsArgumentsAndCopiesASharedObject) {
    k_execute("$e = swatch 4 name 2. 10 20 30");
    struct Case {
        const char* text;
        const char* outcome;
    };
    // Index 0 gives the number of items, no index gives the first item, and items count from 1. A
    // name may be shortened as long as it fits one parameter: "lab" finds label, while "s" fits
    // two names and is refused.
    const Case cases[] = {
        {"extract $e size", "4"},
        {"extract $e lab", "name"},
        {"extract $e shade", "2."},
        {"extract $e colors 0", "3"},
        {"extract $e colors", "10"},
        {"extract $e colors 3", "30"},
        {"extract $e colors 4", "error: [extract:index]  Can't find 'colors[4]' in object"},
        {"extract $e nothing", "error: 'nothing' is not a parameter of the 'swatch' command"},
        {"extract $e s", "error: 's' is not a parameter of the 'swatch' command"},  // size or shade
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.text), c.outcome) << c.text;
}

TEST_F(EditCommand, AFailedEditLeavesTheObjectTheAttachPointAndTheFrameAsTheyWere) {
    k_execute("$f = swatch 6 keep 1.");
    KOBJ* attach = _attachments.point.get();
    // Taken before the failing edits, to show that an error on the way out leaves no mark on the
    // current frame.
    const std::uint32_t flags = k_current_frame()->flags;
    // The switch makes the command return a BLOT, which cannot be copied into a SWATCH.
    EXPECT_EQ(Run("edit $f -blot"), "error: edit changed object type");
    EXPECT_EQ(Run("edit $f size=\"many\""), "error: Number required");
    EXPECT_EQ(Describe("$f"), "6 keep 1 []");
    EXPECT_EQ(_attachments.point.get(), attach);
    EXPECT_EQ(k_current_frame()->flags, flags);
    // `all` takes the whole content from another object. That one has size 2 and defaults
    // elsewhere, so the empty label leaves two blanks in a row in the description.
    EXPECT_EQ(Run("edit $f all=(swatch 2)").rfind("SWATCH(", 0), 0u);
    EXPECT_EQ(Describe("$f"), "2  0 []");
    EXPECT_EQ(Run("edit $f all=(swatch -blot)"), "error: [edit:all]  Must be same type as original object");
    EXPECT_EQ(Run("edit $f all=(swatch 2) 5"), "error: [edit:all]  Too many parameters with 'all' option");
}

TEST_F(EditCommand, TheTextFormOfAnObjectMakesItAgain) {
    k_execute("$t = swatch 5 \"a label\" 2.5 1 2 3 inner=(swatch 7 deep)");
    const std::string text = ObjectText(Held("$t"));
    // The named argument is written ahead of the list although it was typed after it, and the
    // nested object becomes a call in parentheses.
    EXPECT_EQ(text, "swatch 5 \"a label\" 2.5 inner=(swatch 7 deep) 1 2 3");
    KVAL again = k_execute(text.c_str());
    // `again` holds the new object, so the plain pointer is good until the end of the test.
    auto* copy = dynamic_cast<SWATCH*>(again.u.object);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, Held("$t"));
    EXPECT_EQ(ObjectText(copy), text);
    auto* inner = dynamic_cast<SWATCH*>(copy->inner.get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->size, 7);
    EXPECT_EQ(inner->label, "deep");

    // A long call wraps at 72 columns and still reads back the same.
    k_execute("$long = swatch 9 \"a label that is long enough to need a second line\" 1.25 "
              "100 200 300 400 500 600 700 800 900 1000 inner=(swatch 2 \"also quite a long text\")");
    // The separator marks must still be in the text here, because WrapText works on them to find
    // where a line may break.
    std::string wrapped = ObjectTextKeepSeparators(Held("$long"));
    WrapText(wrapped, 0);
    std::size_t lines = 0;
    // Looks at each line that ends in a line end; the length leaves out those two characters. A
    // last line without one is not measured.
    for (std::size_t start = 0, end; (end = wrapped.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 74u);
        ++lines;
    }
    EXPECT_GE(lines, 1u);
    KVAL reread = k_execute(wrapped.c_str());
    EXPECT_EQ(ObjectText(reread.u.object), ObjectText(Held("$long")));
}

TEST_F(EditCommand, UniqueGivesAnObjectItsOwnCopyOfASharedOne) {
    k_execute("$shared = swatch 2 common\n$u1 = swatch 1 inner=$shared\n$u2 = swatch 3 inner=$shared");
    SWATCH* shared = Held("$shared");
    ASSERT_EQ(Held("$u1")->inner.get(), shared);
    ASSERT_EQ(Held("$u2")->inner.get(), shared);
    // Only the reference inside $u2 is replaced by a copy. The copy has equal content, so the
    // pointers have to be compared to tell it from the shared object.
    EXPECT_EQ(Run("unique $u2 inner").rfind("SWATCH(", 0), 0u);
    KOBJ* own = Held("$u2")->inner.get();
    EXPECT_NE(own, shared);
    EXPECT_EQ(ObjectText(own), "swatch 2 common");
    EXPECT_EQ(Held("$u1")->inner.get(), shared);  // the other keeps the shared one
    EXPECT_EQ(Run("unique $u2 size"), "0");       // not an object: none
}

// The learn document's text, kept in memory.
struct LearnedText final : LearnDocument {
    std::string text;
    void DeleteContents() override { text.clear(); }
    // The line comes with separator marks in it; they are turned into ordinary text on a copy, as
    // the argument is const. Both flags are ignored, so a line end always follows.
    void InsertLine(const std::string& line, bool, bool) override {
        std::string shown = line;
        ShowSeparators(shown);
        text += shown + "\n";
    }
    void PrependLine(const std::string& line) override { text.insert(0, line + "\n"); }
    void CaretToEnd() override {}
    int TextLength() const override { return int(text.size()); }
};

TEST_F(EditCommand, LearnWritesAnObjectAsTheCallsThatMakeIt) {
    LearnedText learned;
    SetLearnDocument(&learned);
    k_execute("$lt = swatch 5 \"a label\" 2.5 1 2 3 inner=(swatch 7 deep)");
    EXPECT_EQ(Run("learn $lt"), "1");
    // The inner object gets a line of its own before the object that uses it. The variable's name
    // is padded to eight columns.
    EXPECT_EQ(learned.text, "swatch 7 deep\n$lt      = swatch 5 \"a label\" 2.5 inner=(swatch 7 deep) 1 2 3\n");
    const std::string before = ObjectText(Held("$lt"));
    // Drops the object first, so the comparison below can succeed only if the learned text really
    // makes it again.
    k_execute("$lt = 0");
    k_execute(learned.text.c_str());
    EXPECT_EQ(ObjectText(Held("$lt")), before);

    // An object held by two variables is written once; the second names the first.
    learned.text.clear();
    k_execute("$la = swatch 1\n$lb = $la");
    EXPECT_EQ(Run("learn $la $lb"), "1");
    // Size 1 is the default, so the call is written without it.
    EXPECT_EQ(learned.text, "$la      = swatch\n$lb      = $la\n");
    // The document is a local of this test, so the pointer to it must not outlive the function.
    SetLearnDocument(nullptr);
}

}  // namespace
}  // namespace fw::titler
