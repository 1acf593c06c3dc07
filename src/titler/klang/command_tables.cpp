/*
 * Describes the built-in commands as data: parameter lists and choice lists feed command rows, and
 * the rows are grouped into tables that end in an empty row. A row starts with no handler;
 * InstallCommandHandler later finds it by name, checks the handler's parameter names and result
 * type against it, and writes the handler in. The rows are therefore writable shared state, while
 * the parameter lists are constant. Those lists have no count, so a walk over them stops at the
 * kParLast flag, and a list without it would be read past its end. Lookups go through
 * command_tables, which fixes the order of the search.
 */
#include "titler/klang/command_tables.h"

#include <cstring>

#include "titler/klang/kenum.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kobj.h"
#include "titler/klang/param_routines.h"

namespace fw::titler {
namespace {

// A parameter that the table knows by name only: its owner's handler gives its type and default.
constexpr std::uint32_t kNamedOnly = kTypeAny | kParMayBeUndefined;

// A parameter row with only a name, flags and a default; the other fields stay empty.
constexpr ParamRecord Param(const char* name, std::uint32_t flags, std::int32_t default_int = 0,
                            const char* default_text = nullptr) {
    // Positions matter in this aggregate: the fourth field is the check routine, the fifth the
    // choice list, the sixth the default routine, the ninth a tag and the tenth a second spelling.
    // An entry that needs one of those writes the full braces instead of calling Param.
    return {name, nullptr, flags, nullptr, nullptr, nullptr, default_int, default_text, 0, nullptr, 0};
}

// A command row as the table gives it: its handler and its node are installed later.
constexpr CommandRecord Row(const char* name, const ParamRecord* params, std::uint32_t flags,
                            std::uint32_t menu_id, std::uint32_t category) {
    // InstallCommandHandler later writes the unpack routine and the handler identity. The params
    // given here stay in force unless the handler brings its own list; null params stand for a
    // command with no parameters.
    return {name, nullptr, nullptr, nullptr, params, flags, menu_id, category, 0, 0, nullptr};
}

// Values start at 1, so 0 matches neither choice. kChoiceLast belongs on the final entry and must
// move when a choice is added behind it.
constexpr EnumChoice kScopeRangeChoices[] = {{"global", 1, nullptr, 0, 0},
                                             {"local", 2, nullptr, kChoiceLast, 0}};
// The number, not the position, identifies a choice: hierarchy is eighth in the list but has value
// 1. The thirteen values cover 0 to 12 without a repeat, so a new choice needs 13 or more.
constexpr EnumChoice kObjinfoFunctionChoices[] = {{"isnode", 0, nullptr, 0, 0},
                                                  {"parent", 2, nullptr, 0, 0},
                                                  {"next", 3, nullptr, 0, 0},
                                                  {"prev", 4, nullptr, 0, 0},
                                                  {"child", 5, nullptr, 0, 0},
                                                  {"lastchild", 6, nullptr, 0, 0},
                                                  {"root", 7, nullptr, 0, 0},
                                                  {"hierarchy", 1, nullptr, 0, 0},
                                                  {"siblings", 8, nullptr, 0, 0},
                                                  {"index", 9, nullptr, 0, 0},
                                                  {"level", 10, nullptr, 0, 0},
                                                  {"name", 11, nullptr, 0, 0},
                                                  {"editable", 12, nullptr, kChoiceLast, 0}};
// Values are not in list order: newline is 10, center is 1 and left is 11. Entries can be
// reordered as long as each keeps its number and kChoiceLast stays on the final one.
constexpr EnumChoice kTextControlCodeChoices[] = {
    {"newline", 10, nullptr, 0, 0},         {"tab", 9, nullptr, 0, 0},
    {"centerrow", 5, nullptr, 0, 0},        {"left", 11, nullptr, 0, 0},
    {"center", 1, nullptr, 0, 0},           {"right", 2, nullptr, 0, 0},
    {"decimal", 3, nullptr, kChoiceLast, 0}};
// Runs from 0 to 4; kLayerPositionCommandChoices goes on from 5, so a value from one list cannot
// be mistaken for one from the other.
constexpr EnumChoice kLayerSelectWhichChoices[] = {{"layer", 0, nullptr, 0, 0},
                                                   {"next", 1, nullptr, 0, 0},
                                                   {"previous", 2, nullptr, 0, 0},
                                                   {"first", 3, nullptr, 0, 0},
                                                   {"last", 4, nullptr, kChoiceLast, 0}};
// Holds 5 to 9, clear of the values used for selecting a layer. For example, forward gives 6,
// which no entry of kLayerSelectWhichChoices has.
constexpr EnumChoice kLayerPositionCommandChoices[] = {{"set", 5, nullptr, 0, 0},
                                                       {"forward", 6, nullptr, 0, 0},
                                                       {"backward", 7, nullptr, 0, 0},
                                                       {"to_front", 8, nullptr, 0, 0},
                                                       {"to_back", 9, nullptr, kChoiceLast, 0}};
// Shares one number range with the vertical list: center 4, full 5, off 1 and unchanged 10 are the
// same in both, while 2, 3 and 6 occur in this list alone.
constexpr EnumChoice kJustifyHorizontalChoices[] = {{"left", 2, nullptr, 0, 0},
                                                    {"right", 3, nullptr, 0, 0},
                                                    {"center", 4, nullptr, 0, 0},
                                                    {"full", 5, nullptr, 0, 0},
                                                    {"spread", 6, nullptr, 0, 0},
                                                    {"off", 1, nullptr, 0, 0},
                                                    {"unchanged", 10, nullptr, kChoiceLast, 0}};
// Top, bottom and baseline take 7, 8 and 9, which the horizontal list leaves free. Reusing one of
// these numbers there would give one value two meanings.
constexpr EnumChoice kJustifyVerticalChoices[] = {{"top", 7, nullptr, 0, 0},
                                                  {"bottom", 8, nullptr, 0, 0},
                                                  {"center", 4, nullptr, 0, 0},
                                                  {"full", 5, nullptr, 0, 0},
                                                  {"baseline", 9, nullptr, 0, 0},
                                                  {"off", 1, nullptr, 0, 0},
                                                  {"unchanged", 10, nullptr, kChoiceLast, 0}};
// Current is 3 and any is 2, although current is listed first. The view commands use 3 as their
// default, so renumbering current means changing those defaults as well.
constexpr EnumChoice kViewChannelChoices[] = {{"a", 0, nullptr, 0, 0},
                                              {"b", 1, nullptr, 0, 0},
                                              {"current", 3, nullptr, 0, 0},
                                              {"any", 2, nullptr, kChoiceLast, 0}};
// Numbered 1 to 10 in list order, which leaves 0 outside the choices.
constexpr EnumChoice kWindowFunctionChoices[] = {
    {"freeze", 1, nullptr, 0, 0},       {"thaw", 2, nullptr, 0, 0},
    {"cascade", 3, nullptr, 0, 0},      {"auto_cascade", 4, nullptr, 0, 0},
    {"no_cascade", 5, nullptr, 0, 0},   {"load_layout", 6, nullptr, 0, 0},
    {"reset_layout", 7, nullptr, 0, 0}, {"save_layout", 8, nullptr, 0, 0},
    {"select", 9, nullptr, 0, 0},       {"delete_layout", 10, nullptr, kChoiceLast, 0}};
// The default of filename_util is stored as the number 2, which is simple here; renumbering the
// choices would silently make it select another part.
constexpr EnumChoice kFilenameUtilPartChoices[] = {{"path", 0, nullptr, 0, 0},
                                                   {"drive", 1, nullptr, 0, 0},
                                                   {"simple", 2, nullptr, 0, 0},
                                                   {"base", 3, nullptr, 0, 0},
                                                   {"extension", 4, nullptr, kChoiceLast, 0}};

// The list comes first and has variable length. Through KUnpack, two names fill slots 0 and 1,
// which puts commands in slot 2 and declare in slot 6.
constexpr ParamRecord kLearnParams[] = {
    Param("list", kTypeName | kParList),
    Param("commands", kTypeInt | kParSwitch | kParConstantDefault),
    Param("vars", kTypeInt | kParSwitch | kParConstantDefault),
    Param("string", kTypeString | kParConstantDefault),
    Param("clear", kTypeInt | kParSwitch | kParConstantDefault),
    Param("declare", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// The params list varies in length, so the slots behind it shift: with three entries, object is
// slot 0, params are 1 to 3 and delete is 4. Here all is an object with a named default, not the
// on/off switch that free or text_find call all.
constexpr ParamRecord kEditParams[] = {
    Param("object", kTypeObject | kParNamedDefault, 0, "node"),
    Param("params", kTypeAny | kParList | kParUnevaluated),
    Param("delete", kTypeInt | kParConstantDefault),
    Param("thru", kTypeInt | kParConstantDefault),
    Param("insert", kTypeInt | kParConstantDefault),
    Param("relative", kTypeInt | kParSwitch | kParConstantDefault),
    Param("all", kTypeObject | kParNamedDefault, 0, "null"),
    Param("conservative", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// Serves both extract and unique. An index left out becomes 1, since the third argument of Param
// overrides its usual 0.
constexpr ParamRecord kParamOfObjectParams[] = {
    Param("object", kTypeObject),
    Param("param_name", kTypeAny),
    Param("index", kTypeInt | kParConstantDefault | kParLast, 1),
};
// Shared by if, elseif and while. The test goes in unevaluated, so that while can work it out
// afresh on each round.
constexpr ParamRecord kTestParams[] = {
    Param("test", kTypeInt | kParUnevaluated | kParLast),
};
// The constant default lets a bare else stand without a command, whereas if and elseif must be
// given their test.
constexpr ParamRecord kElseParams[] = {
    Param("command", kTypeInt | kParUnevaluated | kParConstantDefault | kParLast),
};
// All three expressions are required and go in unevaluated: test and incr belong to each round, so
// a value worked out once beforehand would be of no use.
constexpr ParamRecord kForParams[] = {
    Param("init", kTypeInt | kParUnevaluated),
    Param("test", kTypeInt | kParUnevaluated),
    Param("incr", kTypeInt | kParUnevaluated | kParLast),
};
// Unlike the test of while, count has a constant default, so loop may be written without one.
constexpr ParamRecord kLoopParams[] = {
    Param("count", kTypeInt | kParUnevaluated | kParConstantDefault | kParLast),
};
constexpr ParamRecord kReturnParams[] = {
    Param("expression", kTypeInt | kParUnevaluated | kParConstantDefault | kParLast),
};
constexpr ParamRecord kGlobalParams[] = {
    Param("variables", kTypeName | kParList | kParLast),
};
// Differs from kGlobalParams by its default, so local may be used without names while global may
// not.
constexpr ParamRecord kLocalParams[] = {
    Param("variables", kTypeName | kParList | kParConstantDefault | kParLast, 0, ""),
};
// The range has no default and comes ahead of the names. KUnpack reads range from slot 0 and the
// names from slot 1 on, as many as list_count says.
constexpr ParamRecord kScopeParams[] = {
    {"range", nullptr, kTypeChoice, nullptr, kScopeRangeChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    Param("variables", kTypeName | kParList | kParLast),
};
// Five switches follow the list, each 0 unless set. With one name they occupy slots 1 to 5; with
// three names, 3 to 7.
constexpr ParamRecord kFreeParams[] = {
    Param("list", kTypeName | kParList),
    Param("commands", kTypeInt | kParSwitch | kParConstantDefault),
    Param("variables", kTypeInt | kParSwitch | kParConstantDefault),
    Param("sysvars", kTypeInt | kParSwitch | kParConstantDefault),
    Param("params", kTypeInt | kParSwitch | kParConstantDefault),
    Param("all", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// Used by length, lower, upper and str2ascii, so a change here reaches all four commands.
constexpr ParamRecord kStringParams[] = {
    Param("string", kTypeString | kParLast),
};
// Both strings are required and have the same type, so a call that passes them in the wrong order
// is not caught by the types.
constexpr ParamRecord kIndexParams[] = {
    Param("string", kTypeString),
    Param("substring", kTypeString),
    Param("last", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// A length left out is supplied by DefaultNoInt, so its check has to admit "none" as well;
// position must be given and uses the stricter check. The default comes from a routine, which is
// why kParConstantDefault is absent.
constexpr ParamRecord kSubstrParams[] = {
    Param("string", kTypeString),
    {"position", nullptr, kTypeInt, CheckNonNegative, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"length", nullptr, kTypeInt | kParLast, CheckNonNegativeOrNone, nullptr, DefaultNoInt, 0, nullptr, 0,
     nullptr, 0},
};
// Accepts any type, so the handler has to find out for itself which kind of value it was given.
constexpr ParamRecord kIntegerParams[] = {
    Param("expression", kTypeAny | kParLast),
};
// Typed as any in spite of its name, so the table does not hold the argument to a string.
constexpr ParamRecord kStr2numParams[] = {
    Param("string", kTypeAny | kParLast),
};
constexpr ParamRecord kNum2strParams[] = {
    Param("number", kTypeAny | kParLast),
};
constexpr ParamRecord kAscii2strParams[] = {
    Param("ascii", kTypeInt | kParLast),
};
// With two params, KUnpack reads command from slot 0, params from 1 and 2, default from 3 and
// learn from 4.
constexpr ParamRecord kExecuteParams[] = {
    Param("command", kTypeAny),
    Param("params", kTypeAny | kParList),
    Param("default", kTypeInt | kParSwitch | kParConstantDefault),
    Param("learn", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// Undefined has to be allowed, as exists and vartype are asked about variables that may have no
// value yet.
constexpr ParamRecord kVariableParams[] = {
    Param("variable", kTypeAny | kParMayBeUndefined | kParLast),
};
// Leaving out function gives 0, which is isnode in kObjinfoFunctionChoices.
constexpr ParamRecord kObjinfoParams[] = {
    Param("object", kTypeObject),
    {"function", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kObjinfoFunctionChoices,
     nullptr, 0, nullptr, 0, nullptr, 0},
};
// An undefined object is let through here, whereas objinfo insists on one.
constexpr ParamRecord kObjtypeParams[] = {
    Param("object", kTypeObject | kParMayBeUndefined),
    Param("capitalize", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// Both sides may be undefined, so a missing value can be compared with a present one.
constexpr ParamRecord kEquivalentParams[] = {
    Param("variable1", kTypeAny | kParMayBeUndefined),
    Param("variable2", kTypeAny | kParMayBeUndefined | kParLast),
};
// The entries leave type and default open. An installed list must repeat direction, node, type and
// wrap in this order, but may give them other flags.
constexpr ParamRecord kTreeParams[] = {
    Param("direction", kNamedOnly),
    Param("node", kNamedOnly),
    Param("type", kNamedOnly),
    Param("wrap", kNamedOnly | kParLast),
};
// The order of node and attachnode is part of the interface: swapping them would reverse the two
// in calls that pass arguments by position.
constexpr ParamRecord kAttachParams[] = {
    Param("node", kNamedOnly),
    Param("attachnode", kNamedOnly),
    Param("insert", kNamedOnly | kParLast),
};
constexpr ParamRecord kDetachParams[] = {
    Param("node", kNamedOnly),
    Param("what", kNamedOnly | kParLast),
};
// The object falls back to what the name node stands for, the same named default as in edit.
// attach is 0 unless set.
constexpr ParamRecord kDupParams[] = {
    Param("object", kTypeObject | kParNamedDefault, 0, "node"),
    Param("attach", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// One entry is both first and last here, so SameParamNames finishes on its first round.
constexpr ParamRecord kRootParams[] = {
    Param("xform", kNamedOnly | kParLast),
};
// Rectangle and ellipse both start out with this list, and a list installed for either has to
// match all nine names.
constexpr ParamRecord kFigureParams[] = {
    Param("box", kNamedOnly),
    Param("look", kNamedOnly),
    Param("xform", kNamedOnly),
    Param("same_priority", kNamedOnly),
    Param("show", kNamedOnly),
    Param("attach", kNamedOnly),
    Param("add", kNamedOnly),
    Param("lock", kNamedOnly),
    Param("button_info", kNamedOnly | kParLast),
};
// Twenty-three names, starting with the same three as kFigureParams. extra_space and auto_size
// also carry a second spelling, which SameParamNames does not compare; a handler list that
// replaces this one has to bring those spellings along itself.
constexpr ParamRecord kFieldParams[] = {
    Param("box", kNamedOnly),
    Param("look", kNamedOnly),
    Param("xform", kNamedOnly),
    Param("font", kNamedOnly),
    Param("baseline", kNamedOnly),
    Param("tablist", kNamedOnly),
    Param("horizontal", kNamedOnly),
    Param("vertical", kNamedOnly),
    Param("horizontal2", kNamedOnly),
    Param("vertical2", kNamedOnly),
    {"extra_space", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, "spacejustify", 0},
    Param("wordwrap", kNamedOnly),
    {"auto_size", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, "autosize", 0},
    Param("string", kNamedOnly),
    Param("string_usage", kNamedOnly),
    Param("frequency", kNamedOnly),
    Param("same_priority", kNamedOnly),
    Param("show", kNamedOnly),
    Param("attach", kNamedOnly),
    Param("add", kNamedOnly),
    Param("maintain_aspect", kNamedOnly),
    Param("lock", kNamedOnly),
    Param("button_info", kNamedOnly | kParLast),
};
// These entries are complete, so a handler can be installed with null params and keep them. The
// switches insert, show and attach default to 1, code to 0. tx and ty take their 0.0 from the
// default routine field, because default_int holds whole numbers.
constexpr ParamRecord kLetterParams[] = {
    Param("character", kTypeString | kParConstantDefault, 0, ""),
    {"font", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "font", KTag("font"),
     nullptr, 0},
    {"look", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "look", KTag("look"),
     nullptr, 0},
    {"tx", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0,
     nullptr, 0},
    {"ty", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0,
     nullptr, 0},
    Param("code", kTypeInt | kParConstantDefault),
    Param("insert", kTypeInt | kParSwitch | kParConstantDefault, 1),
    Param("show", kTypeInt | kParSwitch | kParConstantDefault, 1),
    Param("attach", kTypeInt | kParSwitch | kParConstantDefault | kParLast, 1),
};
// code must be given, while font and look fall back to named defaults. Unlike letter, this list
// has no insert or show.
constexpr ParamRecord kTextControlParams[] = {
    {"code", nullptr, kTypeChoice, nullptr, kTextControlCodeChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "font", KTag("font"),
     nullptr, 0},
    {"look", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "look", KTag("look"),
     nullptr, 0},
    {"tx", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0,
     nullptr, 0},
    {"ty", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0,
     nullptr, 0},
    Param("attach", kTypeInt | kParSwitch | kParConstantDefault | kParLast, 1),
};
// Same as kTextControlParams without the leading code, so each argument stands one place earlier:
// font is slot 0 here and slot 1 there.
constexpr ParamRecord kNewlineParams[] = {
    {"font", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "font", KTag("font"),
     nullptr, 0},
    {"look", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "look", KTag("look"),
     nullptr, 0},
    {"tx", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0,
     nullptr, 0},
    {"ty", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0,
     nullptr, 0},
    Param("attach", kTypeInt | kParSwitch | kParConstantDefault | kParLast, 1),
};
// The list is the sole entry, so all argument slots belong to it and list_count equals their
// number.
constexpr ParamRecord kTypeParams[] = {
    Param("list", kTypeString | kParList | kParLast),
};
// A call by position reaches x and y only after direction, which takes the first place.
constexpr ParamRecord kTextCursorParams[] = {
    Param("direction", kNamedOnly),
    Param("x", kNamedOnly),
    Param("y", kNamedOnly),
    Param("select", kNamedOnly),
    Param("pixel", kNamedOnly | kParLast),
};
// Four commands share this entry: select and text_delete in the graphic table, cut and copy in the
// file and view table.
constexpr ParamRecord kWhatParams[] = {
    Param("what", kNamedOnly | kParLast),
};
constexpr ParamRecord kCaseParams[] = {
    Param("func", kNamedOnly),
    Param("what", kNamedOnly | kParLast),
};
// direction, select and pixel also occur in text_cursor, but each at another position, so argument
// indexes cannot be carried over between the two handlers.
constexpr ParamRecord kLeadingParams[] = {
    Param("amount", kNamedOnly),
    Param("direction", kNamedOnly),
    Param("select", kNamedOnly),
    Param("pixel", kNamedOnly),
    Param("individual", kNamedOnly | kParLast),
};
// Common to row_exchange and even_space, so a rename here affects both.
constexpr ParamRecord kDirectionParams[] = {
    Param("direction", kNamedOnly | kParLast),
};
// replace may stay undefined, which a const char* handler argument sees as nullptr, distinct from
// an empty string. The five switches start at 0.
constexpr ParamRecord kTextFindParams[] = {
    Param("find", kTypeString),
    Param("replace", kTypeString | kParMayBeUndefined),
    Param("match_case", kTypeInt | kParSwitch | kParConstantDefault),
    Param("whole_word", kTypeInt | kParSwitch | kParConstantDefault),
    Param("reverse", kTypeInt | kParSwitch | kParConstantDefault),
    Param("all", kTypeInt | kParSwitch | kParConstantDefault),
    Param("quiet", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// Optional in the same way as replace in text_find, so a handler must be ready for nullptr.
constexpr ParamRecord kTextReplaceParams[] = {
    Param("replace", kTypeString | kParMayBeUndefined | kParLast),
};
// amount and pixel occur in leading too, but pixel is slot 1 here and slot 3 there.
constexpr ParamRecord kShiftRowParams[] = {
    Param("amount", kNamedOnly),
    Param("pixel", kNamedOnly | kParLast),
};
// Seven commands use this pair: the face, edge, shadow, frame, underline, background and
// subbackground shaders. A parameter added here must also be added to any list that a handler of
// those commands brings.
constexpr ParamRecord kShaderHideParams[] = {
    Param("shader", kNamedOnly),
    Param("hide", kNamedOnly | kParLast),
};
// Twenty-one names. mix2__compositing has two underscores, and the comparison on installation is
// exact, so a handler list with a single underscore would be refused.
constexpr ParamRecord kDebugOptionsParams[] = {
    Param("ugly", kNamedOnly),
    Param("wire_over", kNamedOnly),
    Param("idle_slice", kNamedOnly),
    Param("read_timeout", kNamedOnly),
    Param("mix2__compositing", kNamedOnly),
    Param("mj", kNamedOnly),
    Param("gm_trace", kNamedOnly),
    Param("gm_sanity", kNamedOnly),
    Param("fastread", kNamedOnly),
    Param("tvres", kNamedOnly),
    Param("double_buffer", kNamedOnly),
    Param("render_onboard", kNamedOnly),
    Param("alpha", kNamedOnly),
    Param("desktop", kNamedOnly),
    Param("wire", kNamedOnly),
    Param("cache_size", kNamedOnly),
    Param("markers", kNamedOnly),
    Param("prompt_if_converting", kNamedOnly),
    Param("netkiro_wait", kNamedOnly),
    Param("netkiro_verbose", kNamedOnly),
    Param("netkiro_trace", kNamedOnly | kParLast),
};
// which must be given; number defaults to 0, so next or first can be written alone.
constexpr ParamRecord kLayerSelectParams[] = {
    {"which", nullptr, kTypeChoice, nullptr, kLayerSelectWhichChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    Param("number", kTypeInt | kParConstantDefault | kParLast),
};
// Same shape as kLayerSelectParams, but the choice is called command, so the two lists would not
// pass for each other on installation.
constexpr ParamRecord kLayerPositionParams[] = {
    {"command", nullptr, kTypeChoice, nullptr, kLayerPositionCommandChoices, nullptr, 0, nullptr, 0, nullptr,
     0},
    Param("number", kTypeInt | kParConstantDefault | kParLast),
};
// list is not flagged as a list here. SameParamNames ignores that flag, so a handler's own list
// can add kParList without a mismatch.
constexpr ParamRecord kTablistParams[] = {
    Param("list", kNamedOnly),
    Param("decimal_tab", kNamedOnly | kParLast),
};
constexpr ParamRecord kTabSetParams[] = {
    Param("type", kNamedOnly | kParLast),
};
// No default of 0 is supplied by this entry, unlike the all switch of text_find; left out, the
// value is undefined.
constexpr ParamRecord kTabClearParams[] = {
    Param("all", kNamedOnly | kParLast),
};
constexpr ParamRecord kFbufToTextureParams[] = {
    Param("fbuf", kNamedOnly | kParLast),
};
// Twelve names. Counted from 0, nonnative_aspect and unknown_resolution are slots 7 and 8 here,
// but 4 and 5 in file_open and 2 and 3 in replace_background.
constexpr ParamRecord kTextureParams[] = {
    Param("name", kNamedOnly),
    Param("opacity", kNamedOnly),
    Param("group", kNamedOnly),
    Param("hgroup", kNamedOnly),
    Param("vgroup", kNamedOnly),
    Param("tx", kNamedOnly),
    Param("ty", kNamedOnly),
    Param("nonnative_aspect", kNamedOnly),
    Param("unknown_resolution", kNamedOnly),
    Param("scale_to_target", kNamedOnly),
    Param("how_to_scale_to_target", kNamedOnly),
    Param("replaceable", kNamedOnly | kParLast),
};
// The corners go row by row: top left, top right, bottom left, bottom right. vscale precedes
// hscale, yet hilight_hoffset precedes hilight_voffset, so positions need checking one by one.
constexpr ParamRecord kRampParams[] = {
    Param("top_left", kNamedOnly),
    Param("top_right", kNamedOnly),
    Param("bottom_left", kNamedOnly),
    Param("bottom_right", kNamedOnly),
    Param("opacity", kNamedOnly),
    Param("vscale", kNamedOnly),
    Param("hscale", kNamedOnly),
    Param("hilight_enabled", kNamedOnly),
    Param("hilight_hoffset", kNamedOnly),
    Param("hilight_voffset", kNamedOnly),
    Param("hilight_direction", kNamedOnly),
    Param("hilight_thickness", kNamedOnly),
    Param("hilight_color", kNamedOnly),
    Param("group", kNamedOnly | kParLast),
};
// Text and layers justify by the same two choices.
constexpr ParamRecord kJustifyParams[] = {
    {"horizontal", nullptr, kTypeChoice | kParConstantDefault, nullptr, kJustifyHorizontalChoices, nullptr,
     10, nullptr, 0, nullptr, 0},
    {"vertical", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kJustifyVerticalChoices,
     nullptr, 10, nullptr, 0, nullptr, 0},
};
// Same name and second spelling as in kFieldParams; a rename has to be made in both.
constexpr ParamRecord kFieldSizeParams[] = {
    {"auto_size", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, "autosize", 0},
};
// The row for align promises no result, so a handler of any result type is accepted for it.
constexpr ParamRecord kAlignParams[] = {
    Param("part", kNamedOnly | kParLast),
};
constexpr ParamRecord kMakeSameParams[] = {
    Param("dimension", kNamedOnly | kParLast),
};
constexpr ParamRecord kDiddleParams[] = {
    Param("count", kNamedOnly | kParLast),
};
// Has the first three of the four names in kOffsetParams. The end mark sits on what here and on
// pixel there, so neither list can replace the other.
constexpr ParamRecord kOriginParams[] = {
    Param("x", kNamedOnly),
    Param("y", kNamedOnly),
    Param("what", kNamedOnly | kParLast),
};
// translate, move and position take the same four arguments, so the command name alone tells such
// calls apart.
constexpr ParamRecord kOffsetParams[] = {
    Param("x", kNamedOnly),
    Param("y", kNamedOnly),
    Param("what", kNamedOnly),
    Param("pixel", kNamedOnly | kParLast),
};
// Six names in reading order, three to a line: pin is slot 3 and absolute slot 5.
constexpr ParamRecord kScaleParams[] = {
    Param("s", kNamedOnly),   Param("sx", kNamedOnly),   Param("sy", kNamedOnly),
    Param("pin", kNamedOnly), Param("what", kNamedOnly), Param("absolute", kNamedOnly | kParLast),
};
// Matches the first five names of kScaleParams but ends at what. Pointing size at the longer list
// would offer it an absolute parameter.
constexpr ParamRecord kSizeParams[] = {
    Param("s", kNamedOnly),
    Param("sx", kNamedOnly),
    Param("sy", kNamedOnly),
    Param("pin", kNamedOnly),
    Param("what", kNamedOnly | kParLast),
};
constexpr ParamRecord kWidthParams[] = {
    Param("width", kNamedOnly),
    Param("what", kNamedOnly | kParLast),
};
// Separate from kWidthParams because names are checked on installation: a list with width in place
// of height would end in k_fatal.
constexpr ParamRecord kHeightParams[] = {
    Param("height", kNamedOnly),
    Param("what", kNamedOnly | kParLast),
};
// There is no pin here, in contrast to scale and skew, so what is slot 1, not slot 2 as in skew.
constexpr ParamRecord kRotateParams[] = {
    Param("rz", kNamedOnly),
    Param("what", kNamedOnly),
    Param("absolute", kNamedOnly | kParLast),
};
// pin stands between skew and what. Dropping it would move what and absolute one slot down for a
// handler that unpacks by position.
constexpr ParamRecord kSkewParams[] = {
    Param("skew", kNamedOnly),
    Param("pin", kNamedOnly),
    Param("what", kNamedOnly),
    Param("absolute", kNamedOnly | kParLast),
};
constexpr ParamRecord kKernParams[] = {
    Param("kern", kNamedOnly),
    Param("direction", kNamedOnly),
    Param("what", kNamedOnly),
    Param("pixel", kNamedOnly | kParLast),
};
// Both values may be undefined; a handler taking doubles through KUnpack then receives kNoReal and
// has to test for it.
constexpr ParamRecord kUnshapeParams[] = {
    Param("widen", kNamedOnly),
    Param("threshold", kNamedOnly | kParLast),
};
// Used by duplicate_line, which yields nothing, and by line2world in the geometry table, which
// yields a real.
constexpr ParamRecord kLineParams[] = {
    Param("line", kNamedOnly | kParLast),
};
// If interpolate is left undefined, a handler taking std::int32_t receives kNoInt and has to test
// for it before using the argument as a switch.
constexpr ParamRecord kMotionSuppressParams[] = {
    Param("field_number", kNamedOnly),
    Param("interpolate", kNamedOnly | kParLast),
};
constexpr ParamRecord kMaskKeyLumaParams[] = {
    Param("clear_threshold", kNamedOnly),
    Param("tolerance", kNamedOnly),
    Param("mask_sense", kNamedOnly | kParLast),
};
// tolerance keeps slot 1, as in kMaskKeyLumaParams; color takes the place of the threshold and
// there is no mask_sense.
constexpr ParamRecord kMaskKeyColorParams[] = {
    Param("color", kNamedOnly),
    Param("tolerance", kNamedOnly | kParLast),
};
constexpr ParamRecord kGrabParams[] = {
    Param("two_frames", kNamedOnly | kParLast),
};
// Shared by insert and center_row, whose rows differ in menu id and category.
constexpr ParamRecord kValueParams[] = {
    Param("value", kNamedOnly | kParLast),
};
// bold, italic, small_cap and wordwrap take this same argument. It may be undefined, so the table
// accepts a bare bold and leaves its meaning to the handler.
constexpr ParamRecord kStatusParams[] = {
    Param("status", kNamedOnly | kParLast),
};
// These are open values, without the choice lists that the justify commands attach to the same two
// names.
constexpr ParamRecord kScrollParams[] = {
    Param("horizontal", kNamedOnly),
    Param("vertical", kNamedOnly | kParLast),
};
constexpr ParamRecord kTextToFieldParams[] = {
    Param("multiple", kNamedOnly | kParLast),
};
// Resolution and aspect come in x, y pairs after video_standard. kFilesParams starts with the same
// name but spells its sizes custom_hz_res and custom_vt_res.
constexpr ParamRecord kHardwareParams[] = {
    Param("video_standard", kNamedOnly),
    Param("custom_xres", kNamedOnly),
    Param("custom_yres", kNamedOnly),
    Param("custom_xaspect", kNamedOnly),
    Param("custom_yaspect", kNamedOnly | kParLast),
};
// Twenty names in reading order, two to a line: ox is slot 0, s is slot 3, kxy is slot 13 and
// local is slot 19. s stands alone between oz and sx, so the groups after it do not start at
// multiples of three.
constexpr ParamRecord kXformParams[] = {
    Param("ox", kNamedOnly),  Param("oy", kNamedOnly),
    Param("oz", kNamedOnly),  Param("s", kNamedOnly),
    Param("sx", kNamedOnly),  Param("sy", kNamedOnly),
    Param("sz", kNamedOnly),  Param("rx", kNamedOnly),
    Param("ry", kNamedOnly),  Param("rz", kNamedOnly),
    Param("tx", kNamedOnly),  Param("ty", kNamedOnly),
    Param("tz", kNamedOnly),  Param("kxy", kNamedOnly),
    Param("kxz", kNamedOnly), Param("kyx", kNamedOnly),
    Param("kyz", kNamedOnly), Param("kzx", kNamedOnly),
    Param("kzy", kNamedOnly), Param("local", kNamedOnly | kParLast),
};
constexpr ParamRecord kBox2fboxParams[] = {
    Param("box", kNamedOnly | kParLast),
};
constexpr ParamRecord kFbox2boxParams[] = {
    Param("fbox", kNamedOnly | kParLast),
};
// The order is top, bottom, left, right, and it holds for box in the colour and mathematics table
// as well as fbox in the geometry table. A call that passes left first by position would fill top.
constexpr ParamRecord kBoxSidesParams[] = {
    Param("top", kNamedOnly),
    Param("bottom", kNamedOnly),
    Param("left", kNamedOnly),
    Param("right", kNamedOnly | kParLast),
};
constexpr ParamRecord kCurveParams[] = {
    Param("list", kNamedOnly | kParLast),
};
// Takes worldline and its row returns an integer; line2world goes the other way, with line as its
// argument and a real as its result.
constexpr ParamRecord kWorld2lineParams[] = {
    Param("worldline", kNamedOnly | kParLast),
};
constexpr ParamRecord kWorld2dotParams[] = {
    Param("worlddot", kNamedOnly | kParLast),
};
// The row for dot2world returns a real, so a handler returning std::int32_t would be refused.
constexpr ParamRecord kDot2worldParams[] = {
    Param("dot", kNamedOnly | kParLast),
};
// insert and attach have no default in this list, whereas the fully written letter list sets both
// to 1.
constexpr ParamRecord kNodeParams[] = {
    Param("xform", kNamedOnly),
    Param("insert", kNamedOnly),
    Param("attach", kNamedOnly | kParLast),
};
// Eight names in reading order, from list at slot 0 to value at slot 7. The row for spline carries
// kCmdKeywordPassThrough, which the other geometry rows do not.
constexpr ParamRecord kSplineParams[] = {
    Param("list", kNamedOnly),       Param("time", kNamedOnly),
    Param("increment", kNamedOnly),  Param("tension", kNamedOnly),
    Param("continuity", kNamedOnly), Param("bias", kNamedOnly),
    Param("dynamic", kNamedOnly),    Param("value", kNamedOnly | kParLast),
};
// The row for splineval has result type any, and the check on installation asks for exactly that
// type, so a handler declared as returning a real does not fit.
constexpr ParamRecord kSplinevalParams[] = {
    Param("spline", kNamedOnly),
    Param("time", kNamedOnly),
    Param("normalize", kNamedOnly),
    Param("attach", kNamedOnly),
    Param("geometric", kNamedOnly | kParLast),
};
// A call with two arguments leaves z undefined, and KUnpack hands a double parameter kNoReal in
// its place.
constexpr ParamRecord kPointParams[] = {
    Param("x", kNamedOnly),
    Param("y", kNamedOnly),
    Param("z", kNamedOnly | kParLast),
};
constexpr ParamRecord kPathParams[] = {
    Param("path", kNamedOnly),      Param("path2", kNamedOnly),
    Param("corners", kNamedOnly),   Param("real_beztang", kNamedOnly),
    Param("scale_bez", kNamedOnly), Param("flatness", kNamedOnly | kParLast),
};
// db and database are two separate parameters, not two spellings of one; a second spelling would
// stand in the tenth field, as for auto_size.
constexpr ParamRecord kFileOpenParams[] = {
    Param("name", kNamedOnly),
    Param("type", kNamedOnly),
    Param("quiet", kNamedOnly),
    Param("searchpath", kNamedOnly),
    Param("nonnative_aspect", kNamedOnly),
    Param("unknown_resolution", kNamedOnly),
    Param("db", kNamedOnly),
    Param("database", kNamedOnly),
    Param("workspace", kNamedOnly),
    Param("stillnum", kNamedOnly | kParLast),
};
// Fourteen names. The tail runs title, category, user, memo, whereas kFileSaveAsParams has
// category before title, so a positional index cannot be carried from one command to the other.
constexpr ParamRecord kFileSaveParams[] = {
    Param("type", kNamedOnly),          Param("glyphs", kNamedOnly),
    Param("bitmap", kNamedOnly),        Param("auto_comment", kNamedOnly),
    Param("compress", kNamedOnly),      Param("screen_width", kNamedOnly),
    Param("screen_height", kNamedOnly), Param("export_key", kNamedOnly),
    Param("quiet", kNamedOnly),         Param("selection", kNamedOnly),
    Param("title", kNamedOnly),         Param("category", kNamedOnly),
    Param("user", kNamedOnly),          Param("memo", kNamedOnly | kParLast),
};
// Twenty names. From type to selection the order is that of file_save, two slots later because
// name and comment come first: quiet is slot 8 there and slot 10 here.
constexpr ParamRecord kFileSaveAsParams[] = {
    Param("name", kNamedOnly),       Param("comment", kNamedOnly),         Param("type", kNamedOnly),
    Param("glyphs", kNamedOnly),     Param("bitmap", kNamedOnly),          Param("auto_comment", kNamedOnly),
    Param("compress", kNamedOnly),   Param("screen_width", kNamedOnly),    Param("screen_height", kNamedOnly),
    Param("export_key", kNamedOnly), Param("quiet", kNamedOnly),           Param("selection", kNamedOnly),
    Param("db", kNamedOnly),         Param("database", kNamedOnly),        Param("workspace", kNamedOnly),
    Param("stillnum", kNamedOnly),   Param("category", kNamedOnly),        Param("title", kNamedOnly),
    Param("user", kNamedOnly),       Param("memo", kNamedOnly | kParLast),
};
constexpr ParamRecord kFileInfoParams[] = {
    Param("name", kNamedOnly),
    Param("searchpath", kNamedOnly | kParLast),
};
// channel has no default here, unlike the channel of the view commands, which falls back to 3.
constexpr ParamRecord kFileNewParams[] = {
    Param("type", kNamedOnly),
    Param("channel", kNamedOnly | kParLast),
};
// Lists type, number, channel and all in the same order as kViewHideParams, but leaves their types
// and defaults open.
constexpr ParamRecord kFileCloseParams[] = {
    Param("type", kNamedOnly),
    Param("number", kNamedOnly),
    Param("channel", kNamedOnly),
    Param("all", kNamedOnly | kParLast),
};
constexpr ParamRecord kClearParams[] = {
    Param("type", kNamedOnly),
    Param("doc", kNamedOnly | kParLast),
};
// A channel left out becomes 3, which is current in kViewChannelChoices. activate defaults to 1,
// so it counts as set unless the caller passes 0.
constexpr ParamRecord kViewShowParams[] = {
    Param("type", kTypeChoice),
    Param("number", kTypeInt | kParConstantDefault),
    {"channel", nullptr, kTypeChoice | kParConstantDefault, nullptr, kViewChannelChoices, nullptr, 3, nullptr,
     0, nullptr, 0},
    Param("all", kTypeInt | kParSwitch | kParConstantDefault),
    Param("activate", kTypeInt | kParSwitch | kParConstantDefault | kParLast, 1),
};
// The first four names repeat kViewShowParams, but all ends the list because there is no activate.
// The end flag is part of the entry, so the two commands cannot share one array.
constexpr ParamRecord kViewHideParams[] = {
    Param("type", kTypeChoice),
    Param("number", kTypeInt | kParConstantDefault),
    {"channel", nullptr, kTypeChoice | kParConstantDefault, nullptr, kViewChannelChoices, nullptr, 3, nullptr,
     0, nullptr, 0},
    Param("all", kTypeInt | kParSwitch | kParConstantDefault | kParLast),
};
// function has no default and must be given; layout is optional, so a call such as freeze need not
// pass one.
constexpr ParamRecord kWindowParams[] = {
    {"function", nullptr, kTypeChoice, nullptr, kWindowFunctionChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    Param("layout", kTypeString | kParConstantDefault | kParLast, 0, ""),
};
// Each of the four names is also a command in the file and view table with an object as its
// result.
constexpr ParamRecord kSettingsParams[] = {
    Param("windows", kNamedOnly),
    Param("toolbars", kNamedOnly),
    Param("styles", kNamedOnly),
    Param("files", kNamedOnly | kParLast),
};
constexpr ParamRecord kFilesParams[] = {
    Param("video_standard", kNamedOnly),
    Param("custom_hz_res", kNamedOnly),
    Param("custom_vt_res", kNamedOnly),
    Param("vii_export_type", kNamedOnly | kParLast),
};
// Window and box entries alternate, so the even slots end in _window and the odd ones in _box.
constexpr ParamRecord kWindowsParams[] = {
    Param("startup_window", kNamedOnly), Param("restore_box", kNamedOnly),
    Param("graphic_window", kNamedOnly), Param("graphic_box", kNamedOnly),
    Param("styles_window", kNamedOnly),  Param("styles_box", kNamedOnly),
    Param("browser_window", kNamedOnly), Param("browser_box", kNamedOnly | kParLast),
};
constexpr ParamRecord kToolbarsParams[] = {
    Param("tooltips", kNamedOnly),   Param("save_settings_on_exit", kNamedOnly),
    Param("cxscreen", kNamedOnly),   Param("cyscreen", kNamedOnly),
    Param("resolution", kNamedOnly), Param("undo_enabled", kNamedOnly | kParLast),
};
// Sixty-four names: 24 pairs of font and look, then 16 colours. Counted from 0, the font with
// number n is at 2(n - 1) and its look one later, so font3 is slot 4 and look3 slot 5. Colours
// start at 48, which puts color16 at 63.
constexpr ParamRecord kStylesParams[] = {
    Param("font1", kNamedOnly),   Param("look1", kNamedOnly),
    Param("font2", kNamedOnly),   Param("look2", kNamedOnly),
    Param("font3", kNamedOnly),   Param("look3", kNamedOnly),
    Param("font4", kNamedOnly),   Param("look4", kNamedOnly),
    Param("font5", kNamedOnly),   Param("look5", kNamedOnly),
    Param("font6", kNamedOnly),   Param("look6", kNamedOnly),
    Param("font7", kNamedOnly),   Param("look7", kNamedOnly),
    Param("font8", kNamedOnly),   Param("look8", kNamedOnly),
    Param("font9", kNamedOnly),   Param("look9", kNamedOnly),
    Param("font10", kNamedOnly),  Param("look10", kNamedOnly),
    Param("font11", kNamedOnly),  Param("look11", kNamedOnly),
    Param("font12", kNamedOnly),  Param("look12", kNamedOnly),
    Param("font13", kNamedOnly),  Param("look13", kNamedOnly),
    Param("font14", kNamedOnly),  Param("look14", kNamedOnly),
    Param("font15", kNamedOnly),  Param("look15", kNamedOnly),
    Param("font16", kNamedOnly),  Param("look16", kNamedOnly),
    Param("font17", kNamedOnly),  Param("look17", kNamedOnly),
    Param("font18", kNamedOnly),  Param("look18", kNamedOnly),
    Param("font19", kNamedOnly),  Param("look19", kNamedOnly),
    Param("font20", kNamedOnly),  Param("look20", kNamedOnly),
    Param("font21", kNamedOnly),  Param("look21", kNamedOnly),
    Param("font22", kNamedOnly),  Param("look22", kNamedOnly),
    Param("font23", kNamedOnly),  Param("look23", kNamedOnly),
    Param("font24", kNamedOnly),  Param("look24", kNamedOnly),
    Param("color1", kNamedOnly),  Param("color2", kNamedOnly),
    Param("color3", kNamedOnly),  Param("color4", kNamedOnly),
    Param("color5", kNamedOnly),  Param("color6", kNamedOnly),
    Param("color7", kNamedOnly),  Param("color8", kNamedOnly),
    Param("color9", kNamedOnly),  Param("color10", kNamedOnly),
    Param("color11", kNamedOnly), Param("color12", kNamedOnly),
    Param("color13", kNamedOnly), Param("color14", kNamedOnly),
    Param("color15", kNamedOnly), Param("color16", kNamedOnly | kParLast),
};
// Starts with name and type like kReplaceTextureParams, but two more entries follow, so the end
// marks differ and the lists are not interchangeable.
constexpr ParamRecord kReplaceBackgroundParams[] = {
    Param("name", kNamedOnly),
    Param("type", kNamedOnly),
    Param("nonnative_aspect", kNamedOnly),
    Param("unknown_resolution", kNamedOnly | kParLast),
};
constexpr ParamRecord kChannelParams[] = {
    Param("usage", kNamedOnly | kParLast),
};
constexpr ParamRecord kPasteParams[] = {
    Param("text", kNamedOnly | kParLast),
};
constexpr ParamRecord kSetIdleParams[] = {
    Param("on", kNamedOnly | kParLast),
};
constexpr ParamRecord kReplaceTextureParams[] = {
    Param("name", kNamedOnly),
    Param("type", kNamedOnly | kParLast),
};
constexpr ParamRecord kSetDefaultPriorityParams[] = {
    Param("priority", kNamedOnly | kParLast),
};
// Forty-five names, mostly one to a line. Two of the prompt entries also carry a shorter second
// spelling, which a replacing list has to repeat because the check on installation does not look
// at it. The five _path entries follow the same order as the five _dir entries.
constexpr ParamRecord kPreferenceParams[] = {
    Param("startup_layout", kNamedOnly),
    Param("resolution", kNamedOnly),
    Param("auto_select", kNamedOnly),
    Param("cursor_unit", kNamedOnly),
    Param("ibeam", kNamedOnly),
    Param("timeout", kNamedOnly),
    Param("cap_size", kNamedOnly),
    Param("fast_render", kNamedOnly),
    Param("wordwrap", kNamedOnly),
    Param("decimal_tab", kNamedOnly),
    Param("pre_render", kNamedOnly),
    Param("character_list", kNamedOnly),
    Param("field_box", kNamedOnly),
    Param("text_cursor", kNamedOnly),
    Param("safe_title", kNamedOnly),
    Param("tab_stops", kNamedOnly),
    Param("hard_return", kNamedOnly),
    Param("aura_style", kNamedOnly),
    Param("prompt_if_clearing", kNamedOnly),
    Param("prompt_if_closing", kNamedOnly),
    Param("prompt_if_exiting", kNamedOnly),
    {"prompt_if_file_components_not_found", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0,
     "prompt_if_file_not_found", 0},
    Param("prompt_if_converting", kNamedOnly),
    Param("auto_logon", kNamedOnly),
    Param("shaped_video", kNamedOnly),
    Param("window_color", kNamedOnly),
    Param("safe_top", kNamedOnly),
    Param("safe_bottom", kNamedOnly),
    Param("safe_left", kNamedOnly),
    Param("safe_right", kNamedOnly),
    {"prompt_if_extension_differs", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0,
     "prompt_if_ext_diff", 0},
    Param("use_nonnative_bitmap", kNamedOnly),
    Param("graphic_dir", kNamedOnly),
    Param("style_dir", kNamedOnly),
    Param("macro_dir", kNamedOnly),
    Param("motion_dir", kNamedOnly),
    Param("face_dir", kNamedOnly),
    Param("graphic_path", kNamedOnly),
    Param("style_path", kNamedOnly),
    Param("macro_path", kNamedOnly),
    Param("motion_path", kNamedOnly),
    Param("face_path", kNamedOnly),
    Param("quickkey_function_keys", kNamedOnly),
    Param("enhanced_keypad", kNamedOnly),
    Param("restrict", kNamedOnly | kParLast),
};
// function is slot 1 here and in kDeviceUtilParams, but slot 0 is called file in one and name in
// the other.
constexpr ParamRecord kFileUtilParams[] = {
    Param("file", kNamedOnly),
    Param("function", kNamedOnly),
    Param("directory", kNamedOnly),
    Param("type", kNamedOnly | kParLast),
};
// A part left out becomes 2, which is simple in kFilenameUtilPartChoices. No other entry in these
// lists has the kParFileName flag.
constexpr ParamRecord kFilenameUtilParams[] = {
    Param("name", kTypeString | kParFileName | kParConstantDefault, 0, ""),
    {"part", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kFilenameUtilPartChoices,
     nullptr, 2, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDeviceUtilParams[] = {
    Param("name", kNamedOnly),
    Param("function", kNamedOnly | kParLast),
};
// Twenty-four names, two to a line. size is slot 2 and name is slot 15; font_change uses the same
// two names at slots 1 and 0.
constexpr ParamRecord kFontParams[] = {
    Param("typeface", kNamedOnly),    Param("xform", kNamedOnly),
    Param("size", kNamedOnly),        Param("width", kNamedOnly),
    Param("kerning", kNamedOnly),     Param("leading", kNamedOnly),
    Param("spacing", kNamedOnly),     Param("small_cap", kNamedOnly),
    Param("ligature", kNamedOnly),    Param("capsize", kNamedOnly),
    Param("xresolution", kNamedOnly), Param("yresolution", kNamedOnly),
    Param("filter", kNamedOnly),      Param("charlist", kNamedOnly),
    Param("accent", kNamedOnly),      Param("name", kNamedOnly),
    Param("filtertype", kNamedOnly),  Param("filterscale", kNamedOnly),
    Param("bold", kNamedOnly),        Param("italic", kNamedOnly),
    Param("rotate", kNamedOnly),      Param("skew", kNamedOnly),
    Param("keyboard", kNamedOnly),    Param("orientation", kNamedOnly | kParLast),
};
constexpr ParamRecord kLookParams[] = {
    Param("details", kNamedOnly | kParLast),
};
// One of five related lists: face, underline, frame, edge and shadow each start with shader and
// blur and keep hide just before priority. A change to those common parameters has to be made in
// all five.
constexpr ParamRecord kFaceParams[] = {
    Param("shader", kNamedOnly),
    Param("blur", kNamedOnly),
    Param("hide", kNamedOnly),
    Param("priority", kNamedOnly),
    Param("export", kNamedOnly | kParLast),
};
// height is slot 3 here but slot 4 in kFrameParams, where descender comes in between.
constexpr ParamRecord kUnderlineParams[] = {
    Param("shader", kNamedOnly),   Param("blur", kNamedOnly),
    Param("shape", kNamedOnly),    Param("height", kNamedOnly),
    Param("width", kNamedOnly),    Param("offset", kNamedOnly),
    Param("spaces", kNamedOnly),   Param("hide", kNamedOnly),
    Param("priority", kNamedOnly), Param("export", kNamedOnly | kParLast),
};
// The single offset of underline is split into hzoffset and vtoffset, which together with
// descender moves spaces from slot 6 to slot 8.
constexpr ParamRecord kFrameParams[] = {
    Param("shader", kNamedOnly),    Param("blur", kNamedOnly),     Param("shape", kNamedOnly),
    Param("descender", kNamedOnly), Param("height", kNamedOnly),   Param("width", kNamedOnly),
    Param("hzoffset", kNamedOnly),  Param("vtoffset", kNamedOnly), Param("spaces", kNamedOnly),
    Param("hide", kNamedOnly),      Param("priority", kNamedOnly), Param("export", kNamedOnly | kParLast),
};
// import stands before export; it occurs in edge and shadow, but not in face, underline or frame.
constexpr ParamRecord kEdgeParams[] = {
    Param("shader", kNamedOnly),   Param("blur", kNamedOnly),   Param("shape", kNamedOnly),
    Param("type", kNamedOnly),     Param("size", kNamedOnly),   Param("hide", kNamedOnly),
    Param("priority", kNamedOnly), Param("import", kNamedOnly), Param("export", kNamedOnly | kParLast),
};
// Ends in the same four names as kEdgeParams, but type is slot 2 here and slot 3 there, since this
// list has no shape.
constexpr ParamRecord kShadowParams[] = {
    Param("shader", kNamedOnly),    Param("blur", kNamedOnly),     Param("type", kNamedOnly),
    Param("direction", kNamedOnly), Param("distance", kNamedOnly), Param("hide", kNamedOnly),
    Param("priority", kNamedOnly),  Param("import", kNamedOnly),   Param("export", kNamedOnly | kParLast),
};
// set_style_preset and select_style_preset both take this number and share a menu id, so the
// command name is what separates them.
constexpr ParamRecord kStylePresetParams[] = {
    Param("number", kNamedOnly | kParLast),
};
// Used by layer_edit, font_edit and look_edit, whose rows carry kCmdKeywordPassThrough. params is
// not flagged as a list or as unevaluated here, in contrast to the params of edit; a handler's
// list can add those flags.
constexpr ParamRecord kEditedParams[] = {
    Param("params", kNamedOnly | kParLast),
};
constexpr ParamRecord kFontChangeParams[] = {
    Param("name", kNamedOnly),
    Param("size", kNamedOnly | kParLast),
};
constexpr ParamRecord kLookReplaceParams[] = {
    Param("look", kNamedOnly | kParLast),
};
// Shared by detail_set and detail_delete, though of the two rows just detail_set carries
// kCmdKeywordPassThrough. An index left out arrives undefined; this entry supplies no default.
constexpr ParamRecord kDetailIndexParams[] = {
    Param("index", kNamedOnly | kParLast),
};
// index leads here but comes second in kDetailInsertParams, so a positional index is slot 0 for
// detail_edit and slot 1 for detail_insert.
constexpr ParamRecord kDetailEditParams[] = {
    Param("index", kNamedOnly),
    Param("params", kNamedOnly | kParLast),
};
constexpr ParamRecord kDetailInsertParams[] = {
    Param("detail", kNamedOnly),
    Param("index", kNamedOnly | kParLast),
};
constexpr ParamRecord kButtonInfoParams[] = {
    Param("button_type", kNamedOnly),
    Param("highlight_type", kNamedOnly | kParLast),
};
// The parameter has the same name as the button_info command, whose row returns an object.
constexpr ParamRecord kButtonReplaceParams[] = {
    Param("button_info", kNamedOnly | kParLast),
};
// Shared by set_button_select and set_button_active, whose rows differ in menu id, 2758 and 2757.
constexpr ParamRecord kButtonColorParams[] = {
    Param("color", kNamedOnly | kParLast),
};
// opacity and clip close the list at slots 3 and 4, as in kRgbParams, so the two lists line up
// slot by slot.
constexpr ParamRecord kYuvParams[] = {
    Param("y", kNamedOnly),
    Param("u", kNamedOnly),
    Param("v", kNamedOnly),
    Param("opacity", kNamedOnly),
    Param("clip", kNamedOnly | kParLast),
};
// space comes between opacity and clip, so clip is slot 5 here and slot 4 in the yuv and rgb
// lists.
constexpr ParamRecord kHsvParams[] = {
    Param("hue", kNamedOnly),     Param("saturation", kNamedOnly), Param("value", kNamedOnly),
    Param("opacity", kNamedOnly), Param("space", kNamedOnly),      Param("clip", kNamedOnly | kParLast),
};
constexpr ParamRecord kRgbParams[] = {
    Param("red", kNamedOnly),     Param("green", kNamedOnly),           Param("blue", kNamedOnly),
    Param("opacity", kNamedOnly), Param("clip", kNamedOnly | kParLast),
};
constexpr ParamRecord kComponentParams[] = {
    Param("color", kNamedOnly),
    Param("component", kNamedOnly),
    Param("space", kNamedOnly | kParLast),
};
// sin, cos and tan share this required real, which has neither a check routine nor a default.
constexpr ParamRecord kAngleParams[] = {
    Param("angle", kTypeReal | kParLast),
};
// A real arc sine exists for inputs from -1 to 1 alone, hence the check routine; 2.0, for example,
// has no real result.
constexpr ParamRecord kAsinParams[] = {
    {"sine", nullptr, kTypeReal | kParLast, CheckSine, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
// Cosines have the same range as sines, so CheckSine serves here too. The list is separate because
// the parameter has another name.
constexpr ParamRecord kAcosParams[] = {
    {"cosine", nullptr, kTypeReal | kParLast, CheckSine, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
// Needs no range check like that of asin, because a tangent can be any real number.
constexpr ParamRecord kAtanParams[] = {
    Param("tangent", kTypeReal | kParLast),
};
// sine comes before cosine, the same order as y and x in std::atan2. Two values let a handler tell
// opposite directions apart: 1, 1 and -1, -1 have the same quotient.
constexpr ParamRecord kAtan2Params[] = {
    Param("sine", kTypeReal),
    Param("cosine", kTypeReal | kParLast),
};
constexpr ParamRecord kSqrtParams[] = {
    Param("input", kTypeReal | kParLast),
};
// The order matters, as 2 to the power 3 is 8 but 3 to the power 2 is 9.
constexpr ParamRecord kPowerParams[] = {
    Param("number", kTypeReal),
    Param("power", kTypeReal | kParLast),
};
constexpr ParamRecord kAbsParams[] = {
    Param("number", kTypeReal | kParLast),
};
// A bare beep gets 500 for both values; one positional argument changes the frequency and keeps
// the length at 500.
constexpr ParamRecord kBeepParams[] = {
    Param("frequency", kTypeInt | kParConstantDefault, 500),
    Param("length", kTypeInt | kParConstantDefault | kParLast, 500),
};

}  // namespace

// Language and functions.
CommandRecord kLanguageTable[] = {
    Row("{", nullptr, kTypeObject, 0, 0x800000),
    Row("}", nullptr, kTypeObject, 0, 0x800000),
    Row("learn", kLearnParams, kTypeInt | kCmdFunction | 0x4000, 0, 0x20000),
    Row("edit", kEditParams, kTypeObject | 0x10 | kCmdFunction | kCmdKeywordPassThrough, 0, 0x400000),
    Row("extract", kParamOfObjectParams, kTypeAny | kCmdFunction, 0, 0x400000),
    Row("break", nullptr, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("continue", nullptr, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("end", nullptr, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("if", kTestParams, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("else", kElseParams, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("elseif", kTestParams, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("for", kForParams, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("while", kTestParams, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("loop", kLoopParams, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("return", kReturnParams, kCmdNoResult | kCmdStatement, 0, 0x80000),
    Row("global", kGlobalParams, kCmdNoResult | kCmdStatement, 0, 0x20000),
    Row("local", kLocalParams, kCmdNoResult | kCmdStatement, 0, 0x20000),
    Row("scope", kScopeParams, kCmdNoResult | 0x10 | kCmdStatement, 0, 0x20000),
    Row("free", kFreeParams, kCmdNoResult, 0, 0x20000),
    Row("length", kStringParams, kTypeInt | kCmdFunction, 0, 0x100000),
    Row("index", kIndexParams, kTypeInt | kCmdFunction, 0, 0x100000),
    Row("substr", kSubstrParams, kTypeString | kCmdFunction, 0, 0x100000),
    Row("lower", kStringParams, kTypeString | kCmdFunction, 0, 0x100000),
    Row("upper", kStringParams, kTypeString | kCmdFunction, 0, 0x100000),
    Row("integer", kIntegerParams, kTypeInt | kCmdFunction, 0, 0x200000),
    Row("str2num", kStr2numParams, kTypeAny | kCmdFunction, 0, 0x100000),
    Row("num2str", kNum2strParams, kTypeString | kCmdFunction, 0, 0x100000),
    Row("str2ascii", kStringParams, kTypeInt | kCmdFunction, 0, 0x100000),
    Row("ascii2str", kAscii2strParams, kTypeString | kCmdFunction, 0, 0x100000),
    Row("execute", kExecuteParams, kCmdNoResult | 0x10 | kCmdFunction | kCmdKeywordPassThrough, 0, 0x20000),
    Row("vartype", kVariableParams, kTypeString | kCmdFunction, 0, 0x20000),
    Row("objinfo", kObjinfoParams, kTypeAny | 0x10 | kCmdFunction, 0, 0x400000),
    Row("objtype", kObjtypeParams, kTypeString | kCmdFunction, 0, 0x400000),
    Row("exists", kVariableParams, kTypeInt | kCmdFunction, 0, 0x20000),
    Row("equivalent", kEquivalentParams, kTypeInt | 0x10 | kCmdFunction, 0, 0x420000),
    Row("tree", kTreeParams, kTypeObject | 0x10, 0, 0x800000),
    Row("attach", kAttachParams, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x800000),
    Row("detach", kDetachParams, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x800000),
    Row("unique", kParamOfObjectParams, kTypeObject | 0x10 | kCmdFunction, 0, 0x400000),
    Row("dup", kDupParams, kTypeObject | 0x10 | kCmdFunction, 0, 0x400000),
    {},
};

// Graphic editing.
CommandRecord kGraphicTable[] = {
    Row("root", kRootParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x800000),
    Row("rectangle", kFigureParams, kTypeObject | kCmdUndoable | kCmdFunction, 2607, 0x10),
    Row("ellipse", kFigureParams, kTypeObject | kCmdUndoable | kCmdFunction, 2608, 0x10),
    Row("field", kFieldParams, kTypeObject | kCmdUndoable | kCmdFunction, 2609, 0x18),
    Row("letter", kLetterParams, kTypeObject | kCmdUndoable | kCmdFunction | 0x2000, 2610, 0x18),
    Row("text_control", kTextControlParams, kTypeObject | kCmdUndoable | kCmdFunction | 0x2000, 2610, 0x8),
    Row("newline", kNewlineParams, kTypeObject | kCmdUndoable | kCmdFunction | 0x2000, 2610, 0x8),
    Row("type", kTypeParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2610, 0x8),
    Row("text_cursor", kTextCursorParams, kCmdNoResult | kCmdUndoable | kCmdFunction | 0x800, 2610, 0x8),
    Row("select", kWhatParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2611, 0x1A),
    Row("text_delete", kWhatParams, kCmdNoResult | kCmdUndoable, 2610, 0xA),
    Row("case", kCaseParams, kCmdNoResult | kCmdUndoable, 2610, 0x8),
    Row("leading", kLeadingParams, kCmdNoResult | kCmdUndoable, 2612, 0x200),
    Row("row_exchange", kDirectionParams, kCmdNoResult | kCmdUndoable, 2613, 0x8),
    Row("text_find", kTextFindParams, kTypeObject | kCmdUndoable, 2614, 0xA),
    Row("text_replace", kTextReplaceParams, kTypeObject | kCmdUndoable, 2600, 0x8),
    Row("shift_row", kShiftRowParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2615, 0x8),
    Row("face_shader", kShaderHideParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2616, 0x800),
    Row("edge_shader", kShaderHideParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2617, 0x800),
    Row("shadow_shader", kShaderHideParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2618, 0x800),
    Row("frame_shader", kShaderHideParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2619, 0x800),
    Row("underline_shader", kShaderHideParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2620, 0x800),
    Row("debug_options", kDebugOptionsParams, kTypeObject | 0x10 | kCmdFunction, 0, 0x1000000),
    Row("layer_select", kLayerSelectParams, kCmdNoResult | kCmdUndoable, 2621, 0x12),
    Row("layer_position", kLayerPositionParams, kCmdNoResult | kCmdUndoable, 2622, 0x10),
    Row("layer_delete", nullptr, kCmdNoResult | kCmdUndoable, 2623, 0x10),
    Row("tablist", kTablistParams, kTypeObject | kCmdFunction, 0, 0x8),
    Row("tab_set", kTabSetParams, kCmdNoResult | kCmdUndoable, 2624, 0x8),
    Row("tab_clear", kTabClearParams, kCmdNoResult | kCmdUndoable, 2625, 0x8),
    Row("fbuf_to_texture", kFbufToTextureParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x800),
    Row("texture", kTextureParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x800),
    Row("ramp", kRampParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x800),
    Row("justify_text", kJustifyParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2626, 0x18),
    Row("justify_layer", kJustifyParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2626, 0x18),
    Row("field_size", kFieldSizeParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 0, 0x18),
    Row("align", kAlignParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2759, 0x18),
    Row("even_space", kDirectionParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2760, 0x18),
    Row("make_same", kMakeSameParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2761, 0x18),
    Row("cacheclear", nullptr, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x1000000),
    Row("glyphmgrdump", nullptr, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x1000000),
    Row("typefacedump", nullptr, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x1000000),
    Row("diddle", kDiddleParams, kCmdNoResult | 0x10, 0, 0x1000000),
    Row("origin", kOriginParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2627, 0x800000),
    Row("translate", kOffsetParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2628, 0x800000),
    Row("move", kOffsetParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2629, 0x800000),
    Row("position", kOffsetParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2630, 0x800000),
    Row("scale", kScaleParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2631, 0x800000),
    Row("full_screen", nullptr, kCmdNoResult | kCmdUndoable | kCmdFunction, 2679, 0x800000),
    Row("size", kSizeParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2632, 0x800000),
    Row("width", kWidthParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2633, 0x800000),
    Row("height", kHeightParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2634, 0x800000),
    Row("rotate", kRotateParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2635, 0x800000),
    Row("skew", kSkewParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2636, 0x800000),
    Row("kern", kKernParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2637, 0x800200),
    Row("background_shader", kShaderHideParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2638, 0x800),
    Row("subbackground_shader", kShaderHideParams, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x800),
    Row("colorbars", nullptr, kCmdNoResult | kCmdUndoable, 2639, 0x1000020),
    Row("layers_to_bgd", nullptr, kCmdNoResult | kCmdUndoable, 2640, 0x10),
    Row("bgd_to_layer", nullptr, kCmdNoResult | kCmdUndoable, 2641, 0x10),
    Row("unshape", kUnshapeParams, kCmdNoResult | 0x10 | kCmdUndoable, 2642, 0x1000010),
    Row("duplicate_line", kLineParams, kCmdNoResult | 0x10 | kCmdUndoable, 2642, 0x1000010),
    Row("motion_suppress", kMotionSuppressParams, kCmdNoResult | kCmdUndoable, 2602, 0x10),
    Row("mask_key_luma", kMaskKeyLumaParams, kCmdNoResult | kCmdUndoable, 2603, 0x2),
    Row("mask_key_color", kMaskKeyColorParams, kCmdNoResult | kCmdUndoable, 2604, 0x2),
    Row("grab", kGrabParams, kCmdNoResult | kCmdUndoable, 2605, 0x20),
    Row("insert", kValueParams, kCmdNoResult | kCmdUndoable, 2643, 0xA),
    Row("bold", kStatusParams, kCmdNoResult | kCmdUndoable, 2644, 0x200),
    Row("italic", kStatusParams, kCmdNoResult | kCmdUndoable, 2645, 0x200),
    Row("small_cap", kStatusParams, kCmdNoResult | kCmdUndoable, 2646, 0x200),
    Row("center_row", kValueParams, kCmdNoResult | kCmdUndoable, 2647, 0x8),
    Row("tabs_to_spacers", nullptr, kCmdNoResult | 0x10 | kCmdUndoable, 2648, 0x8),
    Row("wordwrap", kStatusParams, kCmdNoResult | kCmdUndoable, 2649, 0x8),
    Row("scroll", kScrollParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2650, 0x4008),
    Row("text_to_field", kTextToFieldParams, kCmdNoResult | kCmdUndoable, 2606, 0x18),
    {},
};

// Video hardware.
CommandRecord kHardwareTable[] = {
    Row("hardware", kHardwareParams, kTypeObject | kCmdFunction, 0, 0x40),
    {},
};

// Geometry.
CommandRecord kGeometryTable[] = {
    Row("xform", kXformParams, kTypeObject | kCmdFunction, 0, 0x800000),
    Row("box2fbox", kBox2fboxParams, kTypeObject | kCmdFunction, 0, 0x400000),
    Row("fbox2box", kFbox2boxParams, kTypeObject | kCmdFunction, 0, 0x400000),
    Row("fbox", kBoxSidesParams, kTypeObject | kCmdFunction, 0, 0x400000),
    Row("curve", kCurveParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x8000),
    Row("world2line", kWorld2lineParams, kTypeInt | kCmdFunction, 0, 0x200000),
    Row("world2dot", kWorld2dotParams, kTypeInt | kCmdFunction, 0, 0x200000),
    Row("line2world", kLineParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("dot2world", kDot2worldParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("node", kNodeParams, kTypeObject | 0x10 | kCmdFunction | 0x2000, 0, 0x800000),
    Row("spline", kSplineParams, kTypeObject | 0x10 | kCmdFunction | kCmdKeywordPassThrough | 0x2000, 0,
        0x8000),
    Row("splineval", kSplinevalParams, kTypeAny | 0x10 | kCmdFunction, 0, 0x8000),
    Row("point", kPointParams, kTypeObject | 0x10 | kCmdFunction, 0, 0x8000),
    Row("path", kPathParams, kTypeObject | 0x10 | kCmdFunction | 0x2000, 0, 0x8000),
    {},
};

// Files, views, windows and clipboard.
CommandRecord kFileViewTable[] = {
    Row("file_open", kFileOpenParams, kTypeInt | kCmdUndoable, 2601, 0x1),
    Row("file_save", kFileSaveParams, kTypeInt, 0, 0x1),
    Row("file_save_as", kFileSaveAsParams, kTypeInt, 0, 0x1),
    Row("file_info", kFileInfoParams, kTypeInt, 0, 0x1),
    Row("file_new", kFileNewParams, kTypeInt | kCmdUndoable, 2654, 0x1),
    Row("file_close", kFileCloseParams, kTypeInt | kCmdUndoable, 2655, 0x1),
    Row("clear", kClearParams, kCmdNoResult | kCmdUndoable, 2656, 0x2A),
    Row("view_show", kViewShowParams, kCmdNoResult | kCmdUndoable, 2657, 0x4),
    Row("view_hide", kViewHideParams, kCmdNoResult | kCmdUndoable, 2658, 0x4),
    Row("window", kWindowParams, kCmdNoResult, 0, 0x80),
    Row("settings", kSettingsParams, kTypeObject | kCmdFunction, 0, 0x40),
    Row("files", kFilesParams, kTypeObject | kCmdFunction, 0, 0x40),
    Row("windows", kWindowsParams, kTypeObject | kCmdFunction, 0, 0x40),
    Row("toolbars", kToolbarsParams, kTypeObject | kCmdFunction, 0, 0x40),
    Row("styles", kStylesParams, kTypeObject | kCmdFunction, 0, 0x40),
    Row("shutdown", nullptr, kCmdNoResult, 0, 0x20000),
    Row("replace_background", kReplaceBackgroundParams, kTypeInt | kCmdUndoable, 2659, 0x1),
    Row("channel", kChannelParams, kCmdNoResult | kCmdUndoable, 2660, 0x20),
    Row("cut", kWhatParams, kCmdNoResult | kCmdUndoable, 2661, 0x8),
    Row("copy", kWhatParams, kCmdNoResult, 2662, 0x8),
    Row("paste", kPasteParams, kCmdNoResult | kCmdUndoable, 2663, 0x8),
    Row("set_idle", kSetIdleParams, kCmdNoResult | 0x10, 0, 0x19),
    Row("replace_texture", kReplaceTextureParams, kTypeInt | kCmdUndoable, 2664, 0x1),
    Row("set_default_priority", kSetDefaultPriorityParams, kCmdNoResult | 0x10, 0, 0x1000000),
    {},
};

// Preferences.
CommandRecord kPreferenceTable[] = {
    Row("preference", kPreferenceParams, kTypeObject | kCmdFunction, 0, 0x40),
    {},
};

// File and device utilities.
CommandRecord kUtilityTable[] = {
    Row("file_util", kFileUtilParams, kTypeAny | kCmdFunction, 0, 0x1),
    Row("filename_util", kFilenameUtilParams, kTypeString | kCmdFunction, 0, 0x1),
    Row("device_util", kDeviceUtilParams, kTypeAny | kCmdFunction, 0, 0x1),
    Row("hires_record", nullptr, kCmdNoResult | 0x10, 0, 0x1),
    {},
};

// Styles, looks and buttons.
CommandRecord kStyleTable[] = {
    Row("font", kFontParams, kTypeObject | kCmdFunction, 0, 0x200),
    Row("look", kLookParams, kTypeObject | kCmdFunction, 0, 0x400),
    Row("face", kFaceParams, kTypeObject | kCmdFunction, 0, 0x400),
    Row("underline", kUnderlineParams, kTypeObject | kCmdFunction, 0, 0x400),
    Row("frame", kFrameParams, kTypeObject | kCmdFunction, 0, 0x400),
    Row("edge", kEdgeParams, kTypeObject | kCmdFunction, 0, 0x400),
    Row("shadow", kShadowParams, kTypeObject | kCmdFunction, 0, 0x400),
    Row("set_style_preset", kStylePresetParams, kCmdNoResult | kCmdUndoable, 2665, 0x1108),
    Row("select_style_preset", kStylePresetParams, kCmdNoResult | kCmdUndoable, 2665, 0x1108),
    Row("pick_style", nullptr, kCmdNoResult | kCmdUndoable, 2666, 0x1108),
    Row("pick_font", nullptr, kCmdNoResult | kCmdUndoable, 2667, 0x1308),
    Row("pick_look", nullptr, kCmdNoResult | kCmdUndoable, 2668, 0x1508),
    Row("pick_presets", nullptr, kCmdNoResult | kCmdUndoable, 2669, 0x1108),
    Row("layer_edit", kEditedParams, kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough,
        2670, 0x12),
    Row("font_change", kFontChangeParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2671, 0x200),
    Row("font_edit", kEditedParams, kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough, 2671,
        0x200),
    Row("look_replace", kLookReplaceParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2672, 0x400),
    Row("look_edit", kEditedParams, kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough, 2673,
        0x400),
    Row("detail_set", kDetailIndexParams, kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough,
        2674, 0x400),
    Row("detail_edit", kDetailEditParams, kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough,
        2675, 0x400),
    Row("detail_insert", kDetailInsertParams, kCmdNoResult | kCmdUndoable, 2676, 0x400),
    Row("detail_delete", kDetailIndexParams, kCmdNoResult | kCmdUndoable, 2677, 0x400),
    Row("button_info", kButtonInfoParams, kTypeObject | kCmdFunction, 0, 0x400),
    Row("button_replace", kButtonReplaceParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2754, 0x400),
    Row("set_button_select", kButtonColorParams, kCmdNoResult | kCmdUndoable, 2758, 0x400),
    Row("set_button_active", kButtonColorParams, kCmdNoResult | kCmdUndoable, 2757, 0x400),
    Row("group", nullptr, kCmdNoResult | kCmdUndoable, 2756, 0x400),
    Row("ungroup", nullptr, kCmdNoResult | kCmdUndoable, 2755, 0x400),
    {},
};

// Undo.
CommandRecord kUndoTable[] = {
    Row("undo_enable", nullptr, kTypeInt, 0, 0x2),
    Row("undo_disable", nullptr, kTypeInt, 0, 0x2),
    Row("undo", nullptr, kCmdNoResult | 0x80, 0, 0x2),
    Row("redo", nullptr, kCmdNoResult, 0, 0x2),
    {},
};

// Colour and mathematics.
CommandRecord kColourMathTable[] = {
    Row("yuv", kYuvParams, kTypeObject | kCmdFunction, 0, 0x800),
    Row("hsv", kHsvParams, kTypeObject | kCmdFunction, 0, 0x800),
    Row("rgb", kRgbParams, kTypeObject | kCmdFunction, 0, 0x800),
    Row("component", kComponentParams, kTypeReal | kCmdFunction, 0, 0x800),
    Row("box", kBoxSidesParams, kTypeObject | kCmdFunction, 0, 0x400000),
    Row("sin", kAngleParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("cos", kAngleParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("tan", kAngleParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("asin", kAsinParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("acos", kAcosParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("atan", kAtanParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("atan2", kAtan2Params, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("sqrt", kSqrtParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("power", kPowerParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("abs", kAbsParams, kTypeReal | kCmdFunction, 0, 0x200000),
    Row("beep", kBeepParams, kCmdNoResult | kCmdFunction, 0, 0x40000),
    Row("heapdump", nullptr, kTypeInt | 0x10, 0, 0x1000000),
    Row("fontlist", nullptr, kCmdNoResult | 0x10, 0, 0x200),
    {},
};

// Hands out the rows through non-const pointers, because InstallCommandHandler writes to them in
// place.
const std::array<CommandRecord*, kCommandTableCount>& command_tables() {
    // A local static is ready on first use, even if that happens while other globals are still
    // being initialised. The array has to be full: FindRow follows each pointer without a null
    // check, so a larger kCommandTableCount needs another table here.
    static const std::array<CommandRecord*, kCommandTableCount> tables{
        kLanguageTable,   kGraphicTable, kHardwareTable, kGeometryTable, kFileViewTable,
        kPreferenceTable, kUtilityTable, kStyleTable,    kUndoTable,     kColourMathTable};
    return tables;
}

namespace {

// Linear search with an exact, case-sensitive comparison. The first match wins, so a name repeated
// in a later table would not be found; names need to be unique across all ten tables.
CommandRecord* FindRow(const char* name) {
    // The inner loop stops at the closing empty row, whose name is null, and tests for it before
    // strcmp, which must not be given a null pointer. A search for undo passes through eight
    // tables before it reaches the third row of the undo table.
    for (CommandRecord* table : command_tables())
        for (CommandRecord* row = table; row->name; ++row)
            if (std::strcmp(row->name, name) == 0)
                return row;
    // An unknown name gives a null pointer, which the caller turns into a fatal error.
    return nullptr;
}

// Compares two lists entry by entry, by name and by end mark. Types, defaults, choices and second
// spellings may differ, and this is what lets a typed handler list replace a table list of
// kNamedOnly entries.
bool SameParamNames(const ParamRecord* a, const ParamRecord* b) {
    // Two missing lists agree, one missing list does not. A handler list offered for a command
    // without parameters, such as pick_font, is therefore refused.
    if (!a || !b)
        return a == b;
    // The loop has no bound of its own. It relies on kParLast being set on the final entry of each
    // list, and both pointers move together.
    for (;; ++a, ++b) {
        // The end marks must agree at each step, which stops the walk before it runs beyond the
        // shorter list. For example, a handler list of width, what and pixel fails against
        // kWidthParams at the second entry, where what ends one list but not the other.
        if (std::strcmp(a->name, b->name) != 0 || (a->flags & kParLast) != (b->flags & kParLast))
            return false;
        // The marks were just found equal, so testing one is enough to know that both lists end
        // here.
        if (a->flags & kParLast)
            return true;
    }
}

}  // namespace

// Connects a handler to its row. The checks come before the first write, so a row is changed only
// once the handler has been found to fit. Installing again under the same name replaces the
// earlier handler.
void InstallCommandHandler(const char* name, UnpackRoutine unpack, const void* routine,
                           const ParamRecord* params, int result_type) {
    CommandRecord* row = FindRow(name);
    // The row is used right below without another test, so this relies on k_fatal not returning.
    if (!row)
        k_fatal("No built-in command '%s'!!", name);
    // Null params skip the comparison and keep the table's list, which suits rows with fully
    // written entries such as beep. A supplied list must have the same names in the same order.
    if (params && !SameParamNames(row->params, params))
        k_fatal("Parameters of '%s' differ from its table!!", name);
    // -1 stands for a row that promises no result. Otherwise the type bits alone are kept: substr,
    // with kTypeString | kCmdFunction, comes down to kTypeString.
    const int row_type = (row->flags & kCmdNoResult) ? -1 : int(row->flags & kTypeMask);
    // A row without a result accepts any handler type. Otherwise the types must be equal, except
    // that an integer handler may serve a choice row, since choices have integer values.
    const bool fits = row_type == -1 || row_type == result_type ||
                      (row_type == int(kTypeChoice) && result_type == int(kTypeInt));
    // Types are not converted here: an integer handler for sqrt, whose row returns a real, is
    // rejected and not widened.
    if (!fits)
        k_fatal("Handler of '%s' returns the wrong type!!", name);
    // unpack and routine describe the same handler and have to change together, or the row would
    // pair one handler's unpacking with another's identity.
    row->unpack = unpack;
    row->routine = routine;
    // The pointer is stored, not the entries, so the handler's list must live as long as the table
    // does, as a static array will.
    if (params)
        row->params = params;
    // A command node that already exists has to be told about the new list, so this must come
    // after params is set. If there is no node yet, there is nothing to refresh, and installation
    // may therefore come before or after the nodes are made.
    if (row->command)
        row->command->RebuildParams();
}

}  // namespace fw::titler
