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

constexpr EnumChoice kScopeRangeChoices[] = {{"global", 1, nullptr, 0, 0},
                                             {"local", 2, nullptr, kChoiceLast, 0}};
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
constexpr EnumChoice kTextControlCodeChoices[] = {
    {"newline", 10, nullptr, 0, 0},         {"tab", 9, nullptr, 0, 0},
    {"centerrow", 5, nullptr, 0, 0},        {"left", 11, nullptr, 0, 0},
    {"center", 1, nullptr, 0, 0},           {"right", 2, nullptr, 0, 0},
    {"decimal", 3, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kLayerSelectWhichChoices[] = {{"layer", 0, nullptr, 0, 0},
                                                   {"next", 1, nullptr, 0, 0},
                                                   {"previous", 2, nullptr, 0, 0},
                                                   {"first", 3, nullptr, 0, 0},
                                                   {"last", 4, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kLayerPositionCommandChoices[] = {{"set", 5, nullptr, 0, 0},
                                                       {"forward", 6, nullptr, 0, 0},
                                                       {"backward", 7, nullptr, 0, 0},
                                                       {"to_front", 8, nullptr, 0, 0},
                                                       {"to_back", 9, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kJustifyHorizontalChoices[] = {{"left", 2, nullptr, 0, 0},
                                                        {"right", 3, nullptr, 0, 0},
                                                        {"center", 4, nullptr, 0, 0},
                                                        {"full", 5, nullptr, 0, 0},
                                                        {"spread", 6, nullptr, 0, 0},
                                                        {"off", 1, nullptr, 0, 0},
                                                        {"unchanged", 10, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kJustifyVerticalChoices[] = {{"top", 7, nullptr, 0, 0},
                                                      {"bottom", 8, nullptr, 0, 0},
                                                      {"center", 4, nullptr, 0, 0},
                                                      {"full", 5, nullptr, 0, 0},
                                                      {"baseline", 9, nullptr, 0, 0},
                                                      {"off", 1, nullptr, 0, 0},
                                                      {"unchanged", 10, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kViewChannelChoices[] = {{"a", 0, nullptr, 0, 0},
                                                  {"b", 1, nullptr, 0, 0},
                                                  {"current", 3, nullptr, 0, 0},
                                                  {"any", 2, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kWindowFunctionChoices[] = {
    {"freeze", 1, nullptr, 0, 0},       {"thaw", 2, nullptr, 0, 0},
    {"cascade", 3, nullptr, 0, 0},      {"auto_cascade", 4, nullptr, 0, 0},
    {"no_cascade", 5, nullptr, 0, 0},   {"load_layout", 6, nullptr, 0, 0},
    {"reset_layout", 7, nullptr, 0, 0}, {"save_layout", 8, nullptr, 0, 0},
    {"select", 9, nullptr, 0, 0},       {"delete_layout", 10, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kFilenameUtilPartChoices[] = {{"path", 0, nullptr, 0, 0},
                                                   {"drive", 1, nullptr, 0, 0},
                                                   {"simple", 2, nullptr, 0, 0},
                                                   {"base", 3, nullptr, 0, 0},
                                                   {"extension", 4, nullptr, kChoiceLast, 0}};

constexpr ParamRecord kLearnParams[] = {
    {"list", nullptr, kTypeName | kParList, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"commands", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
    {"vars", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
    {"string", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"clear", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
    {"declare", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kEditParams[] = {
    {"object", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "node", 0, nullptr, 0},
    {"params", nullptr, kTypeAny | kParList | kParUnevaluated, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
    {"delete", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"thru", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"insert", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"relative", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
    {"all", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "null", 0, nullptr, 0},
    {"conservative", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr,
     nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kExtractParams[] = {
    {"object", nullptr, kTypeObject, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"param_name", nullptr, kTypeAny, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"index", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kIfParams[] = {
    {"test", nullptr, kTypeInt | kParUnevaluated | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kElseParams[] = {
    {"command", nullptr, kTypeInt | kParUnevaluated | kParConstantDefault | kParLast, nullptr, nullptr,
     nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kElseifParams[] = {
    {"test", nullptr, kTypeInt | kParUnevaluated | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kForParams[] = {
    {"init", nullptr, kTypeInt | kParUnevaluated, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"test", nullptr, kTypeInt | kParUnevaluated, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"incr", nullptr, kTypeInt | kParUnevaluated | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kWhileParams[] = {
    {"test", nullptr, kTypeInt | kParUnevaluated | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kLoopParams[] = {
    {"count", nullptr, kTypeInt | kParUnevaluated | kParConstantDefault | kParLast, nullptr, nullptr, nullptr,
     0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kReturnParams[] = {
    {"expression", nullptr, kTypeInt | kParUnevaluated | kParConstantDefault | kParLast, nullptr, nullptr,
     nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kGlobalParams[] = {
    {"variables", nullptr, kTypeName | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
};
constexpr ParamRecord kLocalParams[] = {
    {"variables", nullptr, kTypeName | kParList | kParConstantDefault | kParLast, nullptr, nullptr, nullptr,
     0, "", 0, nullptr, 0},
};
constexpr ParamRecord kScopeParams[] = {
    {"range", nullptr, kTypeChoice, nullptr, kScopeRangeChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    {"variables", nullptr, kTypeName | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
};
constexpr ParamRecord kFreeParams[] = {
    {"list", nullptr, kTypeName | kParList, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"commands", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
    {"variables", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
    {"sysvars", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
    {"params", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLengthParams[] = {
    {"string", nullptr, kTypeString | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kIndexParams[] = {
    {"string", nullptr, kTypeString, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"substring", nullptr, kTypeString, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"last", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSubstrParams[] = {
    {"string", nullptr, kTypeString, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"position", nullptr, kTypeInt, CheckNonNegative, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"length", nullptr, kTypeInt | kParLast, CheckNonNegativeOrNone, nullptr, DefaultNoInt, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kLowerParams[] = {
    {"string", nullptr, kTypeString | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kUpperParams[] = {
    {"string", nullptr, kTypeString | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kIntegerParams[] = {
    {"expression", nullptr, kTypeAny | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kStr2numParams[] = {
    {"string", nullptr, kTypeAny | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kNum2strParams[] = {
    {"number", nullptr, kTypeAny | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kStr2asciiParams[] = {
    {"string", nullptr, kTypeString | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kAscii2strParams[] = {
    {"ascii", nullptr, kTypeInt | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kExecuteParams[] = {
    {"command", nullptr, kTypeAny, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"params", nullptr, kTypeAny | kParList, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"default", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
    {"learn", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kVartypeParams[] = {
    {"variable", nullptr, kTypeAny | kParMayBeUndefined | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kObjinfoParams[] = {
    {"object", nullptr, kTypeObject, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"function", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kObjinfoFunctionChoices,
     nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kObjtypeParams[] = {
    {"object", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"capitalize", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr,
     0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kExistsParams[] = {
    {"variable", nullptr, kTypeAny | kParMayBeUndefined | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kEquivalentParams[] = {
    {"variable1", nullptr, kTypeAny | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"variable2", nullptr, kTypeAny | kParMayBeUndefined | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kTreeParams[] = {
    {"direction", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"node", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"wrap", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kAttachParams[] = {
    {"node", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"attachnode", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"insert", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDetachParams[] = {
    {"node", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kUniqueParams[] = {
    {"object", nullptr, kTypeObject, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"param_name", nullptr, kTypeAny, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"index", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kDupParams[] = {
    {"object", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "node", 0, nullptr, 0},
    {"attach", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kRootParams[] = {
    {"xform", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kRectangleParams[] = {
    {"box", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"xform", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"same_priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"show", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"attach", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"add", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"lock", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"button_info", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kEllipseParams[] = {
    {"box", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"xform", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"same_priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"show", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"attach", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"add", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"lock", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"button_info", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFieldParams[] = {
    {"box", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"xform", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"baseline", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tablist", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"horizontal", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"vertical", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"horizontal2", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"vertical2", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"extra_space", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, "spacejustify", 0},
    {"wordwrap", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"auto_size", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, "autosize", 0},
    {"string", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"string_usage", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"frequency", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"same_priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"show", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"attach", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"add", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"maintain_aspect", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"lock", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"button_info", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLetterParams[] = {
    {"character", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr,
     0},
    {"font", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "font", KTag("font"),
     nullptr, 0},
    {"look", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "look", KTag("look"),
     nullptr, 0},
    {"tx", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr,
     0},
    {"ty", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr,
     0},
    {"code", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"insert", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
    {"show", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
    {"attach", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTextControlParams[] = {
    {"code", nullptr, kTypeChoice, nullptr, kTextControlCodeChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "font", KTag("font"),
     nullptr, 0},
    {"look", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "look", KTag("look"),
     nullptr, 0},
    {"tx", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr,
     0},
    {"ty", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr,
     0},
    {"attach", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kNewlineParams[] = {
    {"font", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "font", KTag("font"),
     nullptr, 0},
    {"look", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "look", KTag("look"),
     nullptr, 0},
    {"tx", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr,
     0},
    {"ty", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr,
     0},
    {"attach", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTypeParams[] = {
    {"list", nullptr, kTypeString | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
};
constexpr ParamRecord kTextCursorParams[] = {
    {"direction", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"x", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"select", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pixel", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSelectParams[] = {
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTextDeleteParams[] = {
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kCaseParams[] = {
    {"func", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLeadingParams[] = {
    {"amount", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"direction", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"select", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pixel", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"individual", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kRowExchangeParams[] = {
    {"direction", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTextFindParams[] = {
    {"find", nullptr, kTypeString, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"replace", nullptr, kTypeString | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"match_case", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
    {"whole_word", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
    {"reverse", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
    {"quiet", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTextReplaceParams[] = {
    {"replace", nullptr, kTypeString | kParMayBeUndefined | kParLast, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
};
constexpr ParamRecord kShiftRowParams[] = {
    {"amount", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pixel", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFaceShaderParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kEdgeShaderParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kShadowShaderParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFrameShaderParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kUnderlineShaderParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDebugOptionsParams[] = {
    {"ugly", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"wire_over", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"idle_slice", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"read_timeout", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"mix2__compositing", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"mj", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"gm_trace", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"gm_sanity", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"fastread", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tvres", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"double_buffer", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"render_onboard", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"alpha", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"desktop", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"wire", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cache_size", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"markers", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"prompt_if_converting", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"netkiro_wait", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"netkiro_verbose", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"netkiro_trace", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLayerSelectParams[] = {
    {"which", nullptr, kTypeChoice, nullptr, kLayerSelectWhichChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    {"number", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kLayerPositionParams[] = {
    {"command", nullptr, kTypeChoice, nullptr, kLayerPositionCommandChoices, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"number", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kTablistParams[] = {
    {"list", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"decimal_tab", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTabSetParams[] = {
    {"type", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTabClearParams[] = {
    {"all", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFbufToTextureParams[] = {
    {"fbuf", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTextureParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"opacity", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"group", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hgroup", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"vgroup", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"ty", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"nonnative_aspect", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"unknown_resolution", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"scale_to_target", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"how_to_scale_to_target", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"replaceable", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kRampParams[] = {
    {"top_left", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"top_right", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bottom_left", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bottom_right", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"opacity", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"vscale", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hscale", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hilight_enabled", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hilight_hoffset", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hilight_voffset", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hilight_direction", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hilight_thickness", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hilight_color", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"group", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
// Text and layers justify by the same two choices.
constexpr ParamRecord kJustifyParams[] = {
    {"horizontal", nullptr, kTypeChoice | kParConstantDefault, nullptr, kJustifyHorizontalChoices,
     nullptr, 10, nullptr, 0, nullptr, 0},
    {"vertical", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kJustifyVerticalChoices,
     nullptr, 10, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFieldSizeParams[] = {
    {"auto_size", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, "autosize", 0},
};
constexpr ParamRecord kAlignParams[] = {
    {"part", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kEvenSpaceParams[] = {
    {"direction", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kMakeSameParams[] = {
    {"dimension", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDiddleParams[] = {
    {"count", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kOriginParams[] = {
    {"x", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTranslateParams[] = {
    {"x", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pixel", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kMoveParams[] = {
    {"x", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pixel", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kPositionParams[] = {
    {"x", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pixel", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kScaleParams[] = {
    {"s", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"sx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"sy", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pin", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"absolute", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSizeParams[] = {
    {"s", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"sx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"sy", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pin", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kWidthParams[] = {
    {"width", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kHeightParams[] = {
    {"height", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kRotateParams[] = {
    {"rz", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"absolute", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSkewParams[] = {
    {"skew", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pin", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"absolute", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kKernParams[] = {
    {"kern", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"direction", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pixel", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kBackgroundShaderParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSubbackgroundShaderParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kUnshapeParams[] = {
    {"widen", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"threshold", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDuplicateLineParams[] = {
    {"line", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kMotionSuppressParams[] = {
    {"field_number", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"interpolate", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kMaskKeyLumaParams[] = {
    {"clear_threshold", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tolerance", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"mask_sense", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kMaskKeyColorParams[] = {
    {"color", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tolerance", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kGrabParams[] = {
    {"two_frames", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kInsertParams[] = {
    {"value", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kBoldParams[] = {
    {"status", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kItalicParams[] = {
    {"status", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSmallCapParams[] = {
    {"status", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kCenterRowParams[] = {
    {"value", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kWordwrapParams[] = {
    {"status", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kScrollParams[] = {
    {"horizontal", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"vertical", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTextToFieldParams[] = {
    {"multiple", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kHardwareParams[] = {
    {"video_standard", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_xres", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_yres", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_xaspect", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_yaspect", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kXformParams[] = {
    {"ox", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"oy", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"oz", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"s", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"sx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"sy", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"sz", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"rx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"ry", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"rz", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"ty", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tz", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"kxy", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"kxz", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"kyx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"kyz", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"kzx", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"kzy", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"local", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kBox2fboxParams[] = {
    {"box", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFbox2boxParams[] = {
    {"fbox", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFboxParams[] = {
    {"top", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bottom", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"left", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"right", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kCurveParams[] = {
    {"list", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kWorld2lineParams[] = {
    {"worldline", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kWorld2dotParams[] = {
    {"worlddot", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLine2worldParams[] = {
    {"line", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDot2worldParams[] = {
    {"dot", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kNodeParams[] = {
    {"xform", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"insert", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"attach", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSplineParams[] = {
    {"list", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"time", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"increment", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tension", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"continuity", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bias", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"dynamic", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"value", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSplinevalParams[] = {
    {"spline", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"time", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"normalize", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"attach", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"geometric", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kPointParams[] = {
    {"x", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"z", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kPathParams[] = {
    {"path", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"path2", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"corners", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"real_beztang", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"scale_bez", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"flatness", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFileOpenParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"quiet", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"searchpath", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"nonnative_aspect", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"unknown_resolution", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"db", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"database", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"workspace", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"stillnum", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFileSaveParams[] = {
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"glyphs", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bitmap", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"auto_comment", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"compress", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"screen_width", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"screen_height", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"export_key", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"quiet", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"selection", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"title", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"category", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"user", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"memo", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFileSaveAsParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"comment", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"glyphs", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bitmap", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"auto_comment", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"compress", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"screen_width", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"screen_height", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"export_key", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"quiet", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"selection", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"db", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"database", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"workspace", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"stillnum", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"category", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"title", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"user", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"memo", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFileInfoParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"searchpath", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFileNewParams[] = {
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFileCloseParams[] = {
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"number", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"all", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kClearParams[] = {
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"doc", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kViewShowParams[] = {
    {"type", nullptr, kTypeChoice, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"number", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kTypeChoice | kParConstantDefault, nullptr, kViewChannelChoices, nullptr, 3,
     nullptr, 0, nullptr, 0},
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
    {"activate", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr,
     1, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kViewHideParams[] = {
    {"type", nullptr, kTypeChoice, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"number", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kTypeChoice | kParConstantDefault, nullptr, kViewChannelChoices, nullptr, 3,
     nullptr, 0, nullptr, 0},
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kWindowParams[] = {
    {"function", nullptr, kTypeChoice, nullptr, kWindowFunctionChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    {"layout", nullptr, kTypeString | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, "", 0,
     nullptr, 0},
};
constexpr ParamRecord kSettingsParams[] = {
    {"windows", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"toolbars", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"styles", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"files", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFilesParams[] = {
    {"video_standard", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_hz_res", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_vt_res", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"vii_export_type", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kWindowsParams[] = {
    {"startup_window", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"restore_box", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"graphic_window", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"graphic_box", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"styles_window", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"styles_box", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"browser_window", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"browser_box", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kToolbarsParams[] = {
    {"tooltips", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"save_settings_on_exit", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cxscreen", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cyscreen", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"resolution", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"undo_enabled", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kStylesParams[] = {
    {"font1", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look1", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font2", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look2", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font3", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look3", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font4", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look4", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font5", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look5", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font6", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look6", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font7", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look7", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font8", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look8", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font9", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look9", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font10", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look10", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font11", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look11", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font12", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look12", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font13", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look13", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font14", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look14", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font15", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look15", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font16", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look16", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font17", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look17", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font18", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look18", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font19", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look19", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font20", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look20", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font21", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look21", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font22", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look22", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font23", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look23", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"font24", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"look24", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color1", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color2", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color3", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color4", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color5", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color6", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color7", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color8", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color9", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color10", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color11", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color12", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color13", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color14", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color15", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"color16", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kReplaceBackgroundParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"nonnative_aspect", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"unknown_resolution", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
};
constexpr ParamRecord kChannelParams[] = {
    {"usage", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kCutParams[] = {
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kCopyParams[] = {
    {"what", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kPasteParams[] = {
    {"text", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSetIdleParams[] = {
    {"on", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kReplaceTextureParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSetDefaultPriorityParams[] = {
    {"priority", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kPreferenceParams[] = {
    {"startup_layout", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"resolution", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"auto_select", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cursor_unit", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"ibeam", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"timeout", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cap_size", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"fast_render", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"wordwrap", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"decimal_tab", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"pre_render", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"character_list", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"field_box", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"text_cursor", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"safe_title", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tab_stops", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hard_return", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"aura_style", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"prompt_if_clearing", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"prompt_if_closing", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"prompt_if_exiting", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"prompt_if_file_components_not_found", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0,
     "prompt_if_file_not_found", 0},
    {"prompt_if_converting", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"auto_logon", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"shaped_video", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"window_color", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"safe_top", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"safe_bottom", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"safe_left", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"safe_right", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"prompt_if_extension_differs", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0,
     "prompt_if_ext_diff", 0},
    {"use_nonnative_bitmap", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"graphic_dir", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"style_dir", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"macro_dir", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"motion_dir", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"face_dir", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"graphic_path", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"style_path", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"macro_path", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"motion_path", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"face_path", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"quickkey_function_keys", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"enhanced_keypad", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"restrict", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFileUtilParams[] = {
    {"file", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"function", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"directory", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFilenameUtilParams[] = {
    {"name", nullptr, kTypeString | kParFileName | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0,
     nullptr, 0},
    {"part", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kFilenameUtilPartChoices,
     nullptr, 2, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDeviceUtilParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"function", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFontParams[] = {
    {"typeface", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"xform", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"size", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"width", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"kerning", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"leading", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"spacing", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"small_cap", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"ligature", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"capsize", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"xresolution", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"yresolution", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"filter", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"charlist", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"accent", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"filtertype", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"filterscale", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bold", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"italic", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"rotate", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"skew", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"keyboard", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"orientation", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLookParams[] = {
    {"details", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFaceParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"blur", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"export", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kUnderlineParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"blur", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"shape", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"height", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"width", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"offset", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"spaces", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"export", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFrameParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"blur", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"shape", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"descender", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"height", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"width", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hzoffset", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"vtoffset", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"spaces", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"export", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kEdgeParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"blur", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"shape", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"size", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"import", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"export", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kShadowParams[] = {
    {"shader", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"blur", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"direction", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"distance", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"hide", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"priority", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"import", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"export", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSetStylePresetParams[] = {
    {"number", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSelectStylePresetParams[] = {
    {"number", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLayerEditParams[] = {
    {"params", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFontChangeParams[] = {
    {"name", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"size", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kFontEditParams[] = {
    {"params", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLookReplaceParams[] = {
    {"look", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLookEditParams[] = {
    {"params", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDetailSetParams[] = {
    {"index", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDetailEditParams[] = {
    {"index", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"params", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDetailInsertParams[] = {
    {"detail", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"index", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDetailDeleteParams[] = {
    {"index", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kButtonInfoParams[] = {
    {"button_type", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"highlight_type", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kButtonReplaceParams[] = {
    {"button_info", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSetButtonSelectParams[] = {
    {"color", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSetButtonActiveParams[] = {
    {"color", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kYuvParams[] = {
    {"y", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"u", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"v", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"opacity", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"clip", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kHsvParams[] = {
    {"hue", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"saturation", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"value", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"opacity", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"space", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"clip", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kRgbParams[] = {
    {"red", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"green", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"blue", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"opacity", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"clip", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kComponentParams[] = {
    {"color", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"component", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"space", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kBoxParams[] = {
    {"top", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bottom", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"left", nullptr, kNamedOnly, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"right", nullptr, kNamedOnly | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSinParams[] = {
    {"angle", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kCosParams[] = {
    {"angle", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTanParams[] = {
    {"angle", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kAsinParams[] = {
    {"sine", nullptr, kTypeReal | kParLast, CheckSine, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kAcosParams[] = {
    {"cosine", nullptr, kTypeReal | kParLast, CheckSine, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kAtanParams[] = {
    {"tangent", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kAtan2Params[] = {
    {"sine", nullptr, kTypeReal, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cosine", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kSqrtParams[] = {
    {"input", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kPowerParams[] = {
    {"number", nullptr, kTypeReal, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"power", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kAbsParams[] = {
    {"number", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kBeepParams[] = {
    {"frequency", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 500, nullptr, 0,
     nullptr, 0},
    {"length", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 500, nullptr, 0,
     nullptr, 0},
};

}  // namespace

// Language and functions.
CommandRecord kLanguageTable[] = {
    {"{", nullptr, nullptr, nullptr, nullptr, kTypeObject, 0, 0x800000, 0, 0, nullptr},
    {"}", nullptr, nullptr, nullptr, nullptr, kTypeObject, 0, 0x800000, 0, 0, nullptr},
    {"learn", nullptr, nullptr, nullptr, kLearnParams, kTypeInt | kCmdFunction | 0x4000, 0, 0x20000, 0, 0,
     nullptr},
    {"edit", nullptr, nullptr, nullptr, kEditParams,
     kTypeObject | 0x10 | kCmdFunction | kCmdKeywordPassThrough, 0, 0x400000, 0, 0, nullptr},
    {"extract", nullptr, nullptr, nullptr, kExtractParams, kTypeAny | kCmdFunction, 0, 0x400000, 0, 0,
     nullptr},
    {"break", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0, nullptr},
    {"continue", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0, nullptr},
    {"end", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0, nullptr},
    {"if", nullptr, nullptr, nullptr, kIfParams, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0, nullptr},
    {"else", nullptr, nullptr, nullptr, kElseParams, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0, nullptr},
    {"elseif", nullptr, nullptr, nullptr, kElseifParams, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0,
     nullptr},
    {"for", nullptr, nullptr, nullptr, kForParams, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0, nullptr},
    {"while", nullptr, nullptr, nullptr, kWhileParams, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0,
     nullptr},
    {"loop", nullptr, nullptr, nullptr, kLoopParams, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0, nullptr},
    {"return", nullptr, nullptr, nullptr, kReturnParams, kCmdNoResult | kCmdStatement, 0, 0x80000, 0, 0,
     nullptr},
    {"global", nullptr, nullptr, nullptr, kGlobalParams, kCmdNoResult | kCmdStatement, 0, 0x20000, 0, 0,
     nullptr},
    {"local", nullptr, nullptr, nullptr, kLocalParams, kCmdNoResult | kCmdStatement, 0, 0x20000, 0, 0,
     nullptr},
    {"scope", nullptr, nullptr, nullptr, kScopeParams, kCmdNoResult | 0x10 | kCmdStatement, 0, 0x20000, 0, 0,
     nullptr},
    {"free", nullptr, nullptr, nullptr, kFreeParams, kCmdNoResult, 0, 0x20000, 0, 0, nullptr},
    {"length", nullptr, nullptr, nullptr, kLengthParams, kTypeInt | kCmdFunction, 0, 0x100000, 0, 0, nullptr},
    {"index", nullptr, nullptr, nullptr, kIndexParams, kTypeInt | kCmdFunction, 0, 0x100000, 0, 0, nullptr},
    {"substr", nullptr, nullptr, nullptr, kSubstrParams, kTypeString | kCmdFunction, 0, 0x100000, 0, 0,
     nullptr},
    {"lower", nullptr, nullptr, nullptr, kLowerParams, kTypeString | kCmdFunction, 0, 0x100000, 0, 0,
     nullptr},
    {"upper", nullptr, nullptr, nullptr, kUpperParams, kTypeString | kCmdFunction, 0, 0x100000, 0, 0,
     nullptr},
    {"integer", nullptr, nullptr, nullptr, kIntegerParams, kTypeInt | kCmdFunction, 0, 0x200000, 0, 0,
     nullptr},
    {"str2num", nullptr, nullptr, nullptr, kStr2numParams, kTypeAny | kCmdFunction, 0, 0x100000, 0, 0,
     nullptr},
    {"num2str", nullptr, nullptr, nullptr, kNum2strParams, kTypeString | kCmdFunction, 0, 0x100000, 0, 0,
     nullptr},
    {"str2ascii", nullptr, nullptr, nullptr, kStr2asciiParams, kTypeInt | kCmdFunction, 0, 0x100000, 0, 0,
     nullptr},
    {"ascii2str", nullptr, nullptr, nullptr, kAscii2strParams, kTypeString | kCmdFunction, 0, 0x100000, 0, 0,
     nullptr},
    {"execute", nullptr, nullptr, nullptr, kExecuteParams,
     kCmdNoResult | 0x10 | kCmdFunction | kCmdKeywordPassThrough, 0, 0x20000, 0, 0, nullptr},
    {"vartype", nullptr, nullptr, nullptr, kVartypeParams, kTypeString | kCmdFunction, 0, 0x20000, 0, 0,
     nullptr},
    {"objinfo", nullptr, nullptr, nullptr, kObjinfoParams, kTypeAny | 0x10 | kCmdFunction, 0, 0x400000, 0, 0,
     nullptr},
    {"objtype", nullptr, nullptr, nullptr, kObjtypeParams, kTypeString | kCmdFunction, 0, 0x400000, 0, 0,
     nullptr},
    {"exists", nullptr, nullptr, nullptr, kExistsParams, kTypeInt | kCmdFunction, 0, 0x20000, 0, 0, nullptr},
    {"equivalent", nullptr, nullptr, nullptr, kEquivalentParams, kTypeInt | 0x10 | kCmdFunction, 0, 0x420000,
     0, 0, nullptr},
    {"tree", nullptr, nullptr, nullptr, kTreeParams, kTypeObject | 0x10, 0, 0x800000, 0, 0, nullptr},
    {"attach", nullptr, nullptr, nullptr, kAttachParams, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x800000, 0,
     0, nullptr},
    {"detach", nullptr, nullptr, nullptr, kDetachParams, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x800000, 0,
     0, nullptr},
    {"unique", nullptr, nullptr, nullptr, kUniqueParams, kTypeObject | 0x10 | kCmdFunction, 0, 0x400000, 0, 0,
     nullptr},
    {"dup", nullptr, nullptr, nullptr, kDupParams, kTypeObject | 0x10 | kCmdFunction, 0, 0x400000, 0, 0,
     nullptr},
    {},
};

// Graphic editing.
CommandRecord kGraphicTable[] = {
    {"root", nullptr, nullptr, nullptr, kRootParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x800000, 0, 0,
     nullptr},
    {"rectangle", nullptr, nullptr, nullptr, kRectangleParams, kTypeObject | kCmdUndoable | kCmdFunction,
     2607, 0x10, 0, 0, nullptr},
    {"ellipse", nullptr, nullptr, nullptr, kEllipseParams, kTypeObject | kCmdUndoable | kCmdFunction, 2608,
     0x10, 0, 0, nullptr},
    {"field", nullptr, nullptr, nullptr, kFieldParams, kTypeObject | kCmdUndoable | kCmdFunction, 2609, 0x18,
     0, 0, nullptr},
    {"letter", nullptr, nullptr, nullptr, kLetterParams, kTypeObject | kCmdUndoable | kCmdFunction | 0x2000,
     2610, 0x18, 0, 0, nullptr},
    {"text_control", nullptr, nullptr, nullptr, kTextControlParams,
     kTypeObject | kCmdUndoable | kCmdFunction | 0x2000, 2610, 0x8, 0, 0, nullptr},
    {"newline", nullptr, nullptr, nullptr, kNewlineParams, kTypeObject | kCmdUndoable | kCmdFunction | 0x2000,
     2610, 0x8, 0, 0, nullptr},
    {"type", nullptr, nullptr, nullptr, kTypeParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2610, 0x8, 0,
     0, nullptr},
    {"text_cursor", nullptr, nullptr, nullptr, kTextCursorParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction | 0x800, 2610, 0x8, 0, 0, nullptr},
    {"select", nullptr, nullptr, nullptr, kSelectParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2611,
     0x1A, 0, 0, nullptr},
    {"text_delete", nullptr, nullptr, nullptr, kTextDeleteParams, kCmdNoResult | kCmdUndoable, 2610, 0xA, 0,
     0, nullptr},
    {"case", nullptr, nullptr, nullptr, kCaseParams, kCmdNoResult | kCmdUndoable, 2610, 0x8, 0, 0, nullptr},
    {"leading", nullptr, nullptr, nullptr, kLeadingParams, kCmdNoResult | kCmdUndoable, 2612, 0x200, 0, 0,
     nullptr},
    {"row_exchange", nullptr, nullptr, nullptr, kRowExchangeParams, kCmdNoResult | kCmdUndoable, 2613, 0x8, 0,
     0, nullptr},
    {"text_find", nullptr, nullptr, nullptr, kTextFindParams, kTypeObject | kCmdUndoable, 2614, 0xA, 0, 0,
     nullptr},
    {"text_replace", nullptr, nullptr, nullptr, kTextReplaceParams, kTypeObject | kCmdUndoable, 2600, 0x8, 0,
     0, nullptr},
    {"shift_row", nullptr, nullptr, nullptr, kShiftRowParams, kCmdNoResult | kCmdUndoable | kCmdFunction,
     2615, 0x8, 0, 0, nullptr},
    {"face_shader", nullptr, nullptr, nullptr, kFaceShaderParams, kCmdNoResult | kCmdUndoable | kCmdFunction,
     2616, 0x800, 0, 0, nullptr},
    {"edge_shader", nullptr, nullptr, nullptr, kEdgeShaderParams, kCmdNoResult | kCmdUndoable | kCmdFunction,
     2617, 0x800, 0, 0, nullptr},
    {"shadow_shader", nullptr, nullptr, nullptr, kShadowShaderParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2618, 0x800, 0, 0, nullptr},
    {"frame_shader", nullptr, nullptr, nullptr, kFrameShaderParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2619, 0x800, 0, 0, nullptr},
    {"underline_shader", nullptr, nullptr, nullptr, kUnderlineShaderParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2620, 0x800, 0, 0, nullptr},
    {"debug_options", nullptr, nullptr, nullptr, kDebugOptionsParams, kTypeObject | 0x10 | kCmdFunction, 0,
     0x1000000, 0, 0, nullptr},
    {"layer_select", nullptr, nullptr, nullptr, kLayerSelectParams, kCmdNoResult | kCmdUndoable, 2621, 0x12,
     0, 0, nullptr},
    {"layer_position", nullptr, nullptr, nullptr, kLayerPositionParams, kCmdNoResult | kCmdUndoable, 2622,
     0x10, 0, 0, nullptr},
    {"layer_delete", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2623, 0x10, 0, 0,
     nullptr},
    {"tablist", nullptr, nullptr, nullptr, kTablistParams, kTypeObject | kCmdFunction, 0, 0x8, 0, 0, nullptr},
    {"tab_set", nullptr, nullptr, nullptr, kTabSetParams, kCmdNoResult | kCmdUndoable, 2624, 0x8, 0, 0,
     nullptr},
    {"tab_clear", nullptr, nullptr, nullptr, kTabClearParams, kCmdNoResult | kCmdUndoable, 2625, 0x8, 0, 0,
     nullptr},
    {"fbuf_to_texture", nullptr, nullptr, nullptr, kFbufToTextureParams, kTypeObject | kCmdFunction | 0x2000,
     0, 0x800, 0, 0, nullptr},
    {"texture", nullptr, nullptr, nullptr, kTextureParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x800, 0,
     0, nullptr},
    {"ramp", nullptr, nullptr, nullptr, kRampParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x800, 0, 0,
     nullptr},
    {"justify_text", nullptr, nullptr, nullptr, kJustifyParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2626, 0x18, 0, 0, nullptr},
    {"justify_layer", nullptr, nullptr, nullptr, kJustifyParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2626, 0x18, 0, 0, nullptr},
    {"field_size", nullptr, nullptr, nullptr, kFieldSizeParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 0,
     0x18, 0, 0, nullptr},
    {"align", nullptr, nullptr, nullptr, kAlignParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2759, 0x18,
     0, 0, nullptr},
    {"even_space", nullptr, nullptr, nullptr, kEvenSpaceParams, kCmdNoResult | kCmdUndoable | kCmdFunction,
     2760, 0x18, 0, 0, nullptr},
    {"make_same", nullptr, nullptr, nullptr, kMakeSameParams, kCmdNoResult | kCmdUndoable | kCmdFunction,
     2761, 0x18, 0, 0, nullptr},
    {"cacheclear", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x1000000, 0, 0,
     nullptr},
    {"glyphmgrdump", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x1000000, 0,
     0, nullptr},
    {"typefacedump", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | 0x10 | kCmdFunction, 0, 0x1000000, 0,
     0, nullptr},
    {"diddle", nullptr, nullptr, nullptr, kDiddleParams, kCmdNoResult | 0x10, 0, 0x1000000, 0, 0, nullptr},
    {"origin", nullptr, nullptr, nullptr, kOriginParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2627,
     0x800000, 0, 0, nullptr},
    {"translate", nullptr, nullptr, nullptr, kTranslateParams, kCmdNoResult | kCmdUndoable | kCmdFunction,
     2628, 0x800000, 0, 0, nullptr},
    {"move", nullptr, nullptr, nullptr, kMoveParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2629,
     0x800000, 0, 0, nullptr},
    {"position", nullptr, nullptr, nullptr, kPositionParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2630,
     0x800000, 0, 0, nullptr},
    {"scale", nullptr, nullptr, nullptr, kScaleParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2631,
     0x800000, 0, 0, nullptr},
    {"full_screen", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable | kCmdFunction, 2679,
     0x800000, 0, 0, nullptr},
    {"size", nullptr, nullptr, nullptr, kSizeParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2632,
     0x800000, 0, 0, nullptr},
    {"width", nullptr, nullptr, nullptr, kWidthParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2633,
     0x800000, 0, 0, nullptr},
    {"height", nullptr, nullptr, nullptr, kHeightParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2634,
     0x800000, 0, 0, nullptr},
    {"rotate", nullptr, nullptr, nullptr, kRotateParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2635,
     0x800000, 0, 0, nullptr},
    {"skew", nullptr, nullptr, nullptr, kSkewParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2636,
     0x800000, 0, 0, nullptr},
    {"kern", nullptr, nullptr, nullptr, kKernParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2637,
     0x800200, 0, 0, nullptr},
    {"background_shader", nullptr, nullptr, nullptr, kBackgroundShaderParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2638, 0x800, 0, 0, nullptr},
    {"subbackground_shader", nullptr, nullptr, nullptr, kSubbackgroundShaderParams,
     kCmdNoResult | 0x10 | kCmdFunction, 0, 0x800, 0, 0, nullptr},
    {"colorbars", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2639, 0x1000020, 0, 0,
     nullptr},
    {"layers_to_bgd", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2640, 0x10, 0, 0,
     nullptr},
    {"bgd_to_layer", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2641, 0x10, 0, 0,
     nullptr},
    {"unshape", nullptr, nullptr, nullptr, kUnshapeParams, kCmdNoResult | 0x10 | kCmdUndoable, 2642,
     0x1000010, 0, 0, nullptr},
    {"duplicate_line", nullptr, nullptr, nullptr, kDuplicateLineParams, kCmdNoResult | 0x10 | kCmdUndoable,
     2642, 0x1000010, 0, 0, nullptr},
    {"motion_suppress", nullptr, nullptr, nullptr, kMotionSuppressParams, kCmdNoResult | kCmdUndoable, 2602,
     0x10, 0, 0, nullptr},
    {"mask_key_luma", nullptr, nullptr, nullptr, kMaskKeyLumaParams, kCmdNoResult | kCmdUndoable, 2603, 0x2,
     0, 0, nullptr},
    {"mask_key_color", nullptr, nullptr, nullptr, kMaskKeyColorParams, kCmdNoResult | kCmdUndoable, 2604, 0x2,
     0, 0, nullptr},
    {"grab", nullptr, nullptr, nullptr, kGrabParams, kCmdNoResult | kCmdUndoable, 2605, 0x20, 0, 0, nullptr},
    {"insert", nullptr, nullptr, nullptr, kInsertParams, kCmdNoResult | kCmdUndoable, 2643, 0xA, 0, 0,
     nullptr},
    {"bold", nullptr, nullptr, nullptr, kBoldParams, kCmdNoResult | kCmdUndoable, 2644, 0x200, 0, 0, nullptr},
    {"italic", nullptr, nullptr, nullptr, kItalicParams, kCmdNoResult | kCmdUndoable, 2645, 0x200, 0, 0,
     nullptr},
    {"small_cap", nullptr, nullptr, nullptr, kSmallCapParams, kCmdNoResult | kCmdUndoable, 2646, 0x200, 0, 0,
     nullptr},
    {"center_row", nullptr, nullptr, nullptr, kCenterRowParams, kCmdNoResult | kCmdUndoable, 2647, 0x8, 0, 0,
     nullptr},
    {"tabs_to_spacers", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | 0x10 | kCmdUndoable, 2648, 0x8, 0,
     0, nullptr},
    {"wordwrap", nullptr, nullptr, nullptr, kWordwrapParams, kCmdNoResult | kCmdUndoable, 2649, 0x8, 0, 0,
     nullptr},
    {"scroll", nullptr, nullptr, nullptr, kScrollParams, kCmdNoResult | kCmdUndoable | kCmdFunction, 2650,
     0x4008, 0, 0, nullptr},
    {"text_to_field", nullptr, nullptr, nullptr, kTextToFieldParams, kCmdNoResult | kCmdUndoable, 2606, 0x18,
     0, 0, nullptr},
    {},
};

// Video hardware.
CommandRecord kHardwareTable[] = {
    {"hardware", nullptr, nullptr, nullptr, kHardwareParams, kTypeObject | kCmdFunction, 0, 0x40, 0, 0,
     nullptr},
    {},
};

// Geometry.
CommandRecord kGeometryTable[] = {
    {"xform", nullptr, nullptr, nullptr, kXformParams, kTypeObject | kCmdFunction, 0, 0x800000, 0, 0,
     nullptr},
    {"box2fbox", nullptr, nullptr, nullptr, kBox2fboxParams, kTypeObject | kCmdFunction, 0, 0x400000, 0, 0,
     nullptr},
    {"fbox2box", nullptr, nullptr, nullptr, kFbox2boxParams, kTypeObject | kCmdFunction, 0, 0x400000, 0, 0,
     nullptr},
    {"fbox", nullptr, nullptr, nullptr, kFboxParams, kTypeObject | kCmdFunction, 0, 0x400000, 0, 0, nullptr},
    {"curve", nullptr, nullptr, nullptr, kCurveParams, kTypeObject | kCmdFunction | 0x2000, 0, 0x8000, 0, 0,
     nullptr},
    {"world2line", nullptr, nullptr, nullptr, kWorld2lineParams, kTypeInt | kCmdFunction, 0, 0x200000, 0, 0,
     nullptr},
    {"world2dot", nullptr, nullptr, nullptr, kWorld2dotParams, kTypeInt | kCmdFunction, 0, 0x200000, 0, 0,
     nullptr},
    {"line2world", nullptr, nullptr, nullptr, kLine2worldParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0,
     nullptr},
    {"dot2world", nullptr, nullptr, nullptr, kDot2worldParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0,
     nullptr},
    {"node", nullptr, nullptr, nullptr, kNodeParams, kTypeObject | 0x10 | kCmdFunction | 0x2000, 0, 0x800000,
     0, 0, nullptr},
    {"spline", nullptr, nullptr, nullptr, kSplineParams,
     kTypeObject | 0x10 | kCmdFunction | kCmdKeywordPassThrough | 0x2000, 0, 0x8000, 0, 0, nullptr},
    {"splineval", nullptr, nullptr, nullptr, kSplinevalParams, kTypeAny | 0x10 | kCmdFunction, 0, 0x8000, 0,
     0, nullptr},
    {"point", nullptr, nullptr, nullptr, kPointParams, kTypeObject | 0x10 | kCmdFunction, 0, 0x8000, 0, 0,
     nullptr},
    {"path", nullptr, nullptr, nullptr, kPathParams, kTypeObject | 0x10 | kCmdFunction | 0x2000, 0, 0x8000, 0,
     0, nullptr},
    {},
};

// Files, views, windows and clipboard.
CommandRecord kFileViewTable[] = {
    {"file_open", nullptr, nullptr, nullptr, kFileOpenParams, kTypeInt | kCmdUndoable, 2601, 0x1, 0, 0,
     nullptr},
    {"file_save", nullptr, nullptr, nullptr, kFileSaveParams, kTypeInt, 0, 0x1, 0, 0, nullptr},
    {"file_save_as", nullptr, nullptr, nullptr, kFileSaveAsParams, kTypeInt, 0, 0x1, 0, 0, nullptr},
    {"file_info", nullptr, nullptr, nullptr, kFileInfoParams, kTypeInt, 0, 0x1, 0, 0, nullptr},
    {"file_new", nullptr, nullptr, nullptr, kFileNewParams, kTypeInt | kCmdUndoable, 2654, 0x1, 0, 0,
     nullptr},
    {"file_close", nullptr, nullptr, nullptr, kFileCloseParams, kTypeInt | kCmdUndoable, 2655, 0x1, 0, 0,
     nullptr},
    {"clear", nullptr, nullptr, nullptr, kClearParams, kCmdNoResult | kCmdUndoable, 2656, 0x2A, 0, 0,
     nullptr},
    {"view_show", nullptr, nullptr, nullptr, kViewShowParams, kCmdNoResult | kCmdUndoable, 2657, 0x4, 0, 0,
     nullptr},
    {"view_hide", nullptr, nullptr, nullptr, kViewHideParams, kCmdNoResult | kCmdUndoable, 2658, 0x4, 0, 0,
     nullptr},
    {"window", nullptr, nullptr, nullptr, kWindowParams, kCmdNoResult, 0, 0x80, 0, 0, nullptr},
    {"settings", nullptr, nullptr, nullptr, kSettingsParams, kTypeObject | kCmdFunction, 0, 0x40, 0, 0,
     nullptr},
    {"files", nullptr, nullptr, nullptr, kFilesParams, kTypeObject | kCmdFunction, 0, 0x40, 0, 0, nullptr},
    {"windows", nullptr, nullptr, nullptr, kWindowsParams, kTypeObject | kCmdFunction, 0, 0x40, 0, 0,
     nullptr},
    {"toolbars", nullptr, nullptr, nullptr, kToolbarsParams, kTypeObject | kCmdFunction, 0, 0x40, 0, 0,
     nullptr},
    {"styles", nullptr, nullptr, nullptr, kStylesParams, kTypeObject | kCmdFunction, 0, 0x40, 0, 0, nullptr},
    {"shutdown", nullptr, nullptr, nullptr, nullptr, kCmdNoResult, 0, 0x20000, 0, 0, nullptr},
    {"replace_background", nullptr, nullptr, nullptr, kReplaceBackgroundParams, kTypeInt | kCmdUndoable, 2659,
     0x1, 0, 0, nullptr},
    {"channel", nullptr, nullptr, nullptr, kChannelParams, kCmdNoResult | kCmdUndoable, 2660, 0x20, 0, 0,
     nullptr},
    {"cut", nullptr, nullptr, nullptr, kCutParams, kCmdNoResult | kCmdUndoable, 2661, 0x8, 0, 0, nullptr},
    {"copy", nullptr, nullptr, nullptr, kCopyParams, kCmdNoResult, 2662, 0x8, 0, 0, nullptr},
    {"paste", nullptr, nullptr, nullptr, kPasteParams, kCmdNoResult | kCmdUndoable, 2663, 0x8, 0, 0, nullptr},
    {"set_idle", nullptr, nullptr, nullptr, kSetIdleParams, kCmdNoResult | 0x10, 0, 0x19, 0, 0, nullptr},
    {"replace_texture", nullptr, nullptr, nullptr, kReplaceTextureParams, kTypeInt | kCmdUndoable, 2664, 0x1,
     0, 0, nullptr},
    {"set_default_priority", nullptr, nullptr, nullptr, kSetDefaultPriorityParams, kCmdNoResult | 0x10, 0,
     0x1000000, 0, 0, nullptr},
    {},
};

// Preferences.
CommandRecord kPreferenceTable[] = {
    {"preference", nullptr, nullptr, nullptr, kPreferenceParams, kTypeObject | kCmdFunction, 0, 0x40, 0, 0,
     nullptr},
    {},
};

// File and device utilities.
CommandRecord kUtilityTable[] = {
    {"file_util", nullptr, nullptr, nullptr, kFileUtilParams, kTypeAny | kCmdFunction, 0, 0x1, 0, 0, nullptr},
    {"filename_util", nullptr, nullptr, nullptr, kFilenameUtilParams, kTypeString | kCmdFunction, 0, 0x1, 0,
     0, nullptr},
    {"device_util", nullptr, nullptr, nullptr, kDeviceUtilParams, kTypeAny | kCmdFunction, 0, 0x1, 0, 0,
     nullptr},
    {"hires_record", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | 0x10, 0, 0x1, 0, 0, nullptr},
    {},
};

// Styles, looks and buttons.
CommandRecord kStyleTable[] = {
    {"font", nullptr, nullptr, nullptr, kFontParams, kTypeObject | kCmdFunction, 0, 0x200, 0, 0, nullptr},
    {"look", nullptr, nullptr, nullptr, kLookParams, kTypeObject | kCmdFunction, 0, 0x400, 0, 0, nullptr},
    {"face", nullptr, nullptr, nullptr, kFaceParams, kTypeObject | kCmdFunction, 0, 0x400, 0, 0, nullptr},
    {"underline", nullptr, nullptr, nullptr, kUnderlineParams, kTypeObject | kCmdFunction, 0, 0x400, 0, 0,
     nullptr},
    {"frame", nullptr, nullptr, nullptr, kFrameParams, kTypeObject | kCmdFunction, 0, 0x400, 0, 0, nullptr},
    {"edge", nullptr, nullptr, nullptr, kEdgeParams, kTypeObject | kCmdFunction, 0, 0x400, 0, 0, nullptr},
    {"shadow", nullptr, nullptr, nullptr, kShadowParams, kTypeObject | kCmdFunction, 0, 0x400, 0, 0, nullptr},
    {"set_style_preset", nullptr, nullptr, nullptr, kSetStylePresetParams, kCmdNoResult | kCmdUndoable, 2665,
     0x1108, 0, 0, nullptr},
    {"select_style_preset", nullptr, nullptr, nullptr, kSelectStylePresetParams, kCmdNoResult | kCmdUndoable,
     2665, 0x1108, 0, 0, nullptr},
    {"pick_style", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2666, 0x1108, 0, 0,
     nullptr},
    {"pick_font", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2667, 0x1308, 0, 0,
     nullptr},
    {"pick_look", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2668, 0x1508, 0, 0,
     nullptr},
    {"pick_presets", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2669, 0x1108, 0, 0,
     nullptr},
    {"layer_edit", nullptr, nullptr, nullptr, kLayerEditParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough, 2670, 0x12, 0, 0, nullptr},
    {"font_change", nullptr, nullptr, nullptr, kFontChangeParams, kCmdNoResult | kCmdUndoable | kCmdFunction,
     2671, 0x200, 0, 0, nullptr},
    {"font_edit", nullptr, nullptr, nullptr, kFontEditParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough, 2671, 0x200, 0, 0, nullptr},
    {"look_replace", nullptr, nullptr, nullptr, kLookReplaceParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2672, 0x400, 0, 0, nullptr},
    {"look_edit", nullptr, nullptr, nullptr, kLookEditParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough, 2673, 0x400, 0, 0, nullptr},
    {"detail_set", nullptr, nullptr, nullptr, kDetailSetParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough, 2674, 0x400, 0, 0, nullptr},
    {"detail_edit", nullptr, nullptr, nullptr, kDetailEditParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction | kCmdKeywordPassThrough, 2675, 0x400, 0, 0, nullptr},
    {"detail_insert", nullptr, nullptr, nullptr, kDetailInsertParams, kCmdNoResult | kCmdUndoable, 2676,
     0x400, 0, 0, nullptr},
    {"detail_delete", nullptr, nullptr, nullptr, kDetailDeleteParams, kCmdNoResult | kCmdUndoable, 2677,
     0x400, 0, 0, nullptr},
    {"button_info", nullptr, nullptr, nullptr, kButtonInfoParams, kTypeObject | kCmdFunction, 0, 0x400, 0, 0,
     nullptr},
    {"button_replace", nullptr, nullptr, nullptr, kButtonReplaceParams,
     kCmdNoResult | kCmdUndoable | kCmdFunction, 2754, 0x400, 0, 0, nullptr},
    {"set_button_select", nullptr, nullptr, nullptr, kSetButtonSelectParams, kCmdNoResult | kCmdUndoable,
     2758, 0x400, 0, 0, nullptr},
    {"set_button_active", nullptr, nullptr, nullptr, kSetButtonActiveParams, kCmdNoResult | kCmdUndoable,
     2757, 0x400, 0, 0, nullptr},
    {"group", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2756, 0x400, 0, 0, nullptr},
    {"ungroup", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | kCmdUndoable, 2755, 0x400, 0, 0, nullptr},
    {},
};

// Undo.
CommandRecord kUndoTable[] = {
    {"undo_enable", nullptr, nullptr, nullptr, nullptr, kTypeInt, 0, 0x2, 0, 0, nullptr},
    {"undo_disable", nullptr, nullptr, nullptr, nullptr, kTypeInt, 0, 0x2, 0, 0, nullptr},
    {"undo", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | 0x80, 0, 0x2, 0, 0, nullptr},
    {"redo", nullptr, nullptr, nullptr, nullptr, kCmdNoResult, 0, 0x2, 0, 0, nullptr},
    {},
};

// Colour and mathematics.
CommandRecord kColourMathTable[] = {
    {"yuv", nullptr, nullptr, nullptr, kYuvParams, kTypeObject | kCmdFunction, 0, 0x800, 0, 0, nullptr},
    {"hsv", nullptr, nullptr, nullptr, kHsvParams, kTypeObject | kCmdFunction, 0, 0x800, 0, 0, nullptr},
    {"rgb", nullptr, nullptr, nullptr, kRgbParams, kTypeObject | kCmdFunction, 0, 0x800, 0, 0, nullptr},
    {"component", nullptr, nullptr, nullptr, kComponentParams, kTypeReal | kCmdFunction, 0, 0x800, 0, 0,
     nullptr},
    {"box", nullptr, nullptr, nullptr, kBoxParams, kTypeObject | kCmdFunction, 0, 0x400000, 0, 0, nullptr},
    {"sin", nullptr, nullptr, nullptr, kSinParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"cos", nullptr, nullptr, nullptr, kCosParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"tan", nullptr, nullptr, nullptr, kTanParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"asin", nullptr, nullptr, nullptr, kAsinParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"acos", nullptr, nullptr, nullptr, kAcosParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"atan", nullptr, nullptr, nullptr, kAtanParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"atan2", nullptr, nullptr, nullptr, kAtan2Params, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"sqrt", nullptr, nullptr, nullptr, kSqrtParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"power", nullptr, nullptr, nullptr, kPowerParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"abs", nullptr, nullptr, nullptr, kAbsParams, kTypeReal | kCmdFunction, 0, 0x200000, 0, 0, nullptr},
    {"beep", nullptr, nullptr, nullptr, kBeepParams, kCmdNoResult | kCmdFunction, 0, 0x40000, 0, 0, nullptr},
    {"heapdump", nullptr, nullptr, nullptr, nullptr, kTypeInt | 0x10, 0, 0x1000000, 0, 0, nullptr},
    {"fontlist", nullptr, nullptr, nullptr, nullptr, kCmdNoResult | 0x10, 0, 0x200, 0, 0, nullptr},
    {},
};

const std::array<CommandRecord*, kCommandTableCount>& command_tables() {
    static const std::array<CommandRecord*, kCommandTableCount> tables{
        kLanguageTable,   kGraphicTable, kHardwareTable, kGeometryTable, kFileViewTable,
        kPreferenceTable, kUtilityTable, kStyleTable,    kUndoTable,     kColourMathTable};
    return tables;
}

namespace {

CommandRecord* FindRow(const char* name) {
    for (CommandRecord* table : command_tables())
        for (CommandRecord* row = table; row->name; ++row)
            if (std::strcmp(row->name, name) == 0)
                return row;
    return nullptr;
}

bool SameParamNames(const ParamRecord* a, const ParamRecord* b) {
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b) {
        if (std::strcmp(a->name, b->name) != 0 || (a->flags & kParLast) != (b->flags & kParLast))
            return false;
        if (a->flags & kParLast)
            return true;
    }
}

}  // namespace

void InstallCommandHandler(const char* name, UnpackRoutine unpack, const void* routine,
                           const ParamRecord* params, int result_type) {
    CommandRecord* row = FindRow(name);
    if (!row)
        k_fatal("No built-in command '%s'!!", name);
    if (params && !SameParamNames(row->params, params))
        k_fatal("Parameters of '%s' differ from its table!!", name);
    const int row_type = (row->flags & kCmdNoResult) ? -1 : int(row->flags & kTypeMask);
    const bool fits = row_type == -1 || row_type == result_type ||
                      (row_type == int(kTypeChoice) && result_type == int(kTypeInt));
    if (!fits)
        k_fatal("Handler of '%s' returns the wrong type!!", name);
    row->unpack = unpack;
    row->routine = routine;
    if (params)
        row->params = params;
    if (row->command)
        row->command->RebuildParams();
}

}  // namespace fw::titler
