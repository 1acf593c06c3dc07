#include "titler/klang/text_functions.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "titler/klang/action.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kobj.h"
#include "titler/klang/knode.h"
#include "titler/klang/lexer.h"
#include "titler/klang/recorder.h"
#include "titler/klang/sysvar.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

constexpr double kRandomScale = 4.656612875245797e-10;  // nearest double to 1 / 2147483647
constexpr double kRandomRange = 2147483647.0;

std::uint32_t g_random_seed = 1;
bool (*g_in_document)(KNODE* node) = nullptr;

enum ObjectInfo : std::int32_t {
    kInfoIsNode = 0, kInfoHierarchy = 1, kInfoParent = 2, kInfoNext = 3, kInfoPrev = 4, kInfoChild = 5,
    kInfoLastChild = 6, kInfoRoot = 7, kInfoSiblings = 8, kInfoIndex = 9, kInfoLevel = 10, kInfoName = 11,
    kInfoEditable = 12,
};

void GetReturnValue(KVAL* destination, SYSVAR*) { k_copy_val(&k_current_frame()->result, destination); }

// Text results live here until the unpacking routine copies them into the result slot.
std::string& ResultText() {
    thread_local std::string text;
    return text;
}

int IsNotNegative(KVAL* value) { return k_int(value) >= 0; }
int IsLengthOrNoValue(KVAL* value) {
    const std::int32_t n = k_int(value);
    return n >= 0 || n == kNoInt;
}
void DefaultNoInt(KVAL* destination) { k_set_int(kNoInt, destination); }

constexpr std::uint32_t kLast = kParLast;
constexpr std::uint32_t kSwitch = kTypeInt | kParSwitch | kParConstantDefault;

constexpr ParamRecord kStringParam[] = {{"string", nullptr, kTypeString | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kIndexParams[] = {
    {"string", nullptr, kTypeString, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"substring", nullptr, kTypeString, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"last", nullptr, kSwitch | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kSubstrParams[] = {
    {"string", nullptr, kTypeString, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"position", nullptr, kTypeInt, IsNotNegative, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"length", nullptr, kTypeInt | kLast, IsLengthOrNoValue, nullptr, DefaultNoInt, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kExpression[] = {{"expression", nullptr, kTypeAny | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kAnyString[] = {{"string", nullptr, kTypeAny | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kNumber[] = {{"number", nullptr, kTypeAny | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kAscii[] = {{"ascii", nullptr, kTypeInt | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kVariable[] = {
    {"variable", nullptr, kTypeAny | kParMayBeUndefined | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kObjtypeParams[] = {
    {"object", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"capitalize", nullptr, kSwitch | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kEquivalentParams[] = {
    {"variable1", nullptr, kTypeAny | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"variable2", nullptr, kTypeAny | kParMayBeUndefined | kLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};

void GetRandom(KVAL* destination, SYSVAR*) {
    g_random_seed = g_random_seed * 1103515245u + 12345u;
    const std::uint32_t rotated = (g_random_seed << 16) | (g_random_seed >> 16);
    k_set_real(double(rotated & 0x7FFFFFFFu) * kRandomScale, destination);
}

int SetRandom(KVAL* value, SYSVAR*) {
    double x = std::fabs(k_number(value));
    if (x < 1.0)
        x *= kRandomRange;
    g_random_seed = std::uint32_t(std::uint64_t(std::fmod(std::trunc(x), 18446744073709551616.0)));
    return 1;
}

char AsciiCase(char c, bool upper) {
    if (upper && c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    return c;
}

const char* ConvertCase(const char* string, bool upper) {
    std::string& text = ResultText();
    text = string ? string : "";
    for (char& c : text)
        c = AsciiCase(c, upper);
    return text.c_str();
}

}  // namespace

namespace ktext {

std::int32_t length(const char* string) { return string ? std::int32_t(std::strlen(string)) : 0; }

std::int32_t index(const char* string, const char* substring, std::int32_t last) {
    const std::string_view text(string ? string : ""), part(substring ? substring : "");
    std::size_t found = text.find(part);
    if (found == std::string_view::npos)
        return 0;
    if (last == 1) {
        for (std::size_t next = found; (next = text.find(part, found + 1)) != std::string_view::npos;)
            found = next;
    }
    return std::int32_t(found + 1);
}

const char* substr(const char* string, std::int32_t position, std::int32_t length) {
    const std::string_view text(string ? string : "");
    std::string& result = ResultText();
    result.clear();
    if (position >= 1 && std::size_t(position) <= text.size()) {
        const std::size_t count = length == kNoInt ? std::string_view::npos : std::size_t(length);
        result = text.substr(std::size_t(position) - 1, count);
    }
    return result.c_str();
}

const char* lower(const char* string) { return ConvertCase(string, false); }
const char* upper(const char* string) { return ConvertCase(string, true); }

std::int32_t integer(KVAL* expression) { return k_int(expression); }

const KVAL* str2num(KVAL* string) {
    const char* text = k_string(string);
    while (*text == ' ' || *text == '\t')
        ++text;
    thread_local KVAL number;
    const char* end = k_scan_number(text, text, &number);
    if (!end || (number.kind != kInt && number.kind != kReal))
        k_routine_error(KRoutineOf<&str2num>, "String is not a valid number");
    return &number;
}

const char* num2str(KVAL* number) {
    ResultText() = k_string(number);
    return ResultText().c_str();
}

std::int32_t str2ascii(const char* string) {
    const std::size_t n = string ? std::strlen(string) : 0;
    if (n > 4)
        k_routine_error(KRoutineOf<&str2ascii>, "String longer than 4 bytes");
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < n; ++i)
        packed = (packed << 8) | std::uint8_t(string[i]);
    return std::int32_t(packed);
}

const char* ascii2str(std::int32_t ascii) {
    const auto value = std::uint32_t(ascii);
    int count = 4;
    while (count > 0 && ((value >> (8 * (count - 1))) & 0xFFu) == 0)
        --count;
    if (count == 0)
        k_routine_error(KRoutineOf<&ascii2str>, "Binary 0 not supported");
    std::string& text = ResultText();
    text.clear();
    for (int i = 0; i < count; ++i) {
        const char byte = char((value >> (8 * i)) & 0xFFu);
        if (byte == '\0')
            break;
        text += byte;
    }
    return text.c_str();
}

const char* vartype(KVAL* variable) {
    switch (variable->kind) {
    case kUndefined: return "NOVAL";
    case kInt: return "INT";
    case kReal: return "REAL";
    case kString: return "STRING";
    case kObject: return "OBJ";
    default: return "";
    }
}

const char* objtype(KOBJ* object, std::int32_t capitalize) {
    std::string& name = ResultText();
    name.clear();
    if (object)
        RegistrationName(object->GetRegistration(), name);
    if (capitalize == 1)
        for (char& c : name)
            c = AsciiCase(c, false);
    return name.c_str();
}

std::int32_t exists(KVAL* variable) { return variable->kind != kUndefined ? 1 : 0; }

std::int32_t equivalent(KVAL* variable1, KVAL* variable2) { return k_compare(variable1, variable2) == 0 ? 1 : 0; }

const KVAL* objinfo(KOBJ* object, std::int32_t function) {
    static KVAL result;
    k_free_val(&result);
    const bool numeric = function == kInfoIsNode || function == kInfoHierarchy || function == kInfoSiblings ||
                         function == kInfoIndex || function == kInfoLevel;
    if (numeric)
        k_set_int(0, &result);
    else if (function == kInfoName)
        k_set_string("", &result);
    else
        k_set_object(nullptr, &result);
    if (!object)
        return &result;
    if (function == kInfoName) {
        k_set_string(ObjectName(object, true).c_str(), &result);
        return &result;
    }
    if (function == kInfoEditable) {
        k_set_int(1, &result);
        return &result;
    }
    auto* node = dynamic_cast<KNODE*>(object);
    if (!node)
        return &result;
    auto position = [](KNODE* at) {
        KNODE* first = at;
        while (first->Previous())
            first = first->Previous();
        int index = 0;
        for (KNODE* walk = first; walk; walk = walk->Next()) {
            if (!(walk == first && (walk->Flags() & kObjListHead)))
                ++index;
            if (walk == at)
                break;
        }
        return index;
    };
    switch (function) {
    case kInfoIsNode: k_set_int(1, &result); break;
    case kInfoHierarchy: k_set_int(g_in_document && g_in_document(node) ? 1 : 0, &result); break;
    case kInfoParent: k_set_object(node->Parent(), &result); break;
    case kInfoNext: k_set_object(node->Next(), &result); break;
    case kInfoPrev: k_set_object(node->Previous(), &result); break;
    case kInfoChild: k_set_object(node->FirstChild(), &result); break;
    case kInfoLastChild: k_set_object(node->LastChild(), &result); break;
    case kInfoRoot: {
        KNODE* root = node;
        while (root->Parent())
            root = root->Parent();
        k_set_object(root, &result);
        break;
    }
    case kInfoLevel: {
        int level = 1;
        for (KNODE* up = node->Parent(); up; up = up->Parent())
            ++level;
        k_set_int(level, &result);
        break;
    }
    case kInfoIndex: k_set_int(position(node), &result); break;
    case kInfoSiblings: {
        KNODE* last = node;
        while (last->Next())
            last = last->Next();
        k_set_int(position(last), &result);
        break;
    }
    default: break;
    }
    return &result;
}

void execute(KVAL* command_value, KListCount params, std::int32_t use_defaults, std::int32_t learn) {
    KCOMMAND* command = nullptr;
    std::string name;
    if (command_value->kind == kObject) {
        command = dynamic_cast<KCOMMAND*>(command_value->u.object);
        if (!command)
            k_routine_error(KRoutineOf<&execute>, "Command required");
        name = command->Name();
    } else if (command_value->kind == kString) {
        name = k_string_data(command_value);
        command = FindCommand(name.c_str());
    } else {
        k_routine_error(KRoutineOf<&execute>, "Command required");
    }
    KPTR<ACTION> action(new ACTION(kActKfile, params.count + 2));
    k_set_string(name.c_str(), &action->slots[0]);
    for (int i = 0; i < params.count; ++i)
        k_copy_val(k_next_item(), &action->slots[i + 1]);
    action->slots[params.count + 1].kind = kEndOfElements;
    if (command)
        k_bind_action(command, action.get());
    if (!use_defaults)
        action->kind |= kActFillStored;
    if (command && learn && IsRecording()) {
        std::string text;
        if (CommandStatementText(0, action.get(), text))
            AppendLearnLine(text, true, true);
    }
    KFRAME* caller = k_current_frame();
    KFRAME* frame = k_push_frame();
    // Pushing cleared the caller's result; it holds the action while the new frame runs it.
    k_set_object(action.get(), &caller->result);
    frame->next_action = action.get();
    if (!learn)
        frame->flags |= kFrameNoRecord;
}

}  // namespace ktext

#define FW_TEXT_HANDLER(name, params) InstallHandler<&ktext::name>(#name, params)

void InstallTextHandlers() {
    FW_TEXT_HANDLER(length, kStringParam);
    FW_TEXT_HANDLER(index, kIndexParams);
    FW_TEXT_HANDLER(substr, kSubstrParams);
    FW_TEXT_HANDLER(lower, kStringParam);
    FW_TEXT_HANDLER(upper, kStringParam);
    FW_TEXT_HANDLER(integer, kExpression);
    FW_TEXT_HANDLER(str2num, kAnyString);
    FW_TEXT_HANDLER(num2str, kNumber);
    FW_TEXT_HANDLER(str2ascii, kStringParam);
    FW_TEXT_HANDLER(ascii2str, kAscii);
    FW_TEXT_HANDLER(vartype, kVariable);
    FW_TEXT_HANDLER(objtype, kObjtypeParams);
    FW_TEXT_HANDLER(exists, kVariable);
    FW_TEXT_HANDLER(equivalent, kEquivalentParams);
    InstallHandler<&ktext::objinfo>("objinfo");
    InstallHandler<&ktext::execute>("execute");
}

#undef FW_TEXT_HANDLER

void SetDocumentTreeTest(bool (*in_document)(KNODE* node)) { g_in_document = in_document; }

void InstallTextSysvars() {
    SetSysvarRoutines("random", GetRandom, SetRandom);
    SetSysvarRoutines("returnval", GetReturnValue, nullptr);
}

}  // namespace fw::titler
