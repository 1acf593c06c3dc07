#include <string>

#include "titler/klang/action.h"
#include "titler/klang/kenum.h"
#include "titler/klang/perform.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

constexpr int kKeywordForm = 1, kBareObject = 2, kSecondName = 4;

std::string NumberText(const KVAL* value) {
    const char* text = k_text(value);
    return text ? text : "";
}

}  // namespace

std::string EnumArgumentText(KPARAM* parameter, std::int32_t value) {
    const EnumChoice* choice = param_choices(parameter);
    for (; choice; ++choice) {
        if (choice->value == value)
            return choice->text;
        if (choice->flags & kChoiceLast)
            break;
    }
    return "?";
}

std::string QuotedArgument(KPARAM* parameter, const std::string& text) {
    if (text.empty())
        return "\"\"";
    const bool name_type = parameter->record && (parameter->record->flags & kTypeMask) == kTypeName;
    std::string written = text;
    if (((text[0] == '@' || text[0] == '$') && !name_type) || NeedsQuotes(text))
        QuoteText(written);
    return written;
}

std::string ArgumentText(KPARAM* parameter, const KVAL* value, int options) {
    const char* second = parameter->record ? parameter->record->second_name : nullptr;
    const std::string name = (options & kSecondName) && second ? second : parameter->Name();
    const std::uint32_t flags = parameter->record ? parameter->record->flags : 0;
    if (flags & kParSwitch)
        return (value->kind != kUndefined && k_int_value(value) ? "-" : "-no") + name;
    std::string text = (options & kKeywordForm) ? name + "=" : "";
    int kind = (flags & kParUnevaluated) ? kObject : k_kind_of_type(flags);
    if (kind == kAnyKind)
        kind = value->kind;
    switch (kind) {
    case kInt:
        text += value->kind == kInt && value->u.i == kNoInt ? "@noval" : NumberText(value);
        break;
    case kReal:
        text += value->kind == kReal && value->u.d == kNoReal ? "@noval" : NumberText(value);
        break;
    case kString:
        if (value->IsNull())
            text += "@null";
        else if (value->kind == kUndefined)
            text += "@noval";
        else
            text += QuotedArgument(parameter, NumberText(value));
        break;
    case kObject:
        if (value->kind != kObject)
            text += value->IsNull() ? "@null" : value->kind == kUndefined ? "@noval" : "NULL";
        else if (std::string named = ObjectName(value->u.object, true); !named.empty())
            text += named;
        else
            text.append((options & kBareObject) ? "" : "(")
                .append(ObjectText(value->u.object))
                .append((options & kBareObject) ? "" : ")");
        break;
    case kChoiceKind:
        if (value->kind == kString) {
            // A statement not yet run holds the choice as it was written, perhaps shortened.
            const EnumChoice* choices = param_choices(parameter);
            const EnumChoice* choice = choices ? choice_by_text(choices, NumberText(value).c_str()) : nullptr;
            text += QuotedArgument(parameter, choice ? std::string(choice->text) : NumberText(value));
        } else {
            text += QuotedArgument(parameter, EnumArgumentText(parameter, k_int_value(value)));
        }
        break;
    default:
        text += NumberText(value);
        break;
    }
    return text;
}

int CommandStatementText(std::uint32_t options, ACTION* action, std::string& text) {
    KCOMMAND* command = action->Command();
    if (!command || !command->Name()[0])
        return 0;
    const char separator = (options & kBreakableBlanks) ? kSepBlank : ' ';
    const int extra = (options & kSecondNames) ? kSecondName : 0;
    std::string line = command->Name();
    bool skipped = false;
    KPARAM* list = nullptr;
    int list_first = -1;
    bool list_keyword = false;
    int p = 0;
    for (int i = 1; i < action->slot_count && action->slots[i].kind != kEndOfElements;) {
        const KVAL& slot = action->slots[i];
        while (p < command->ChildCount() && p != slot.param_index) {
            ++p;
            skipped = true;
        }
        KPARAM* param = command->Param(p);
        if (!param)
            break;
        const std::uint32_t flags = param->record ? param->record->flags : 0;
        if (flags & kParList) {
            list = param;
            list_first = i;
            list_keyword = skipped;
            skipped = true;
            while (i < action->slot_count && action->slots[i].param_index == p && action->slots[i].kind != kEndOfElements)
                ++i;
            ++p;
            continue;
        }
        bool write = true;
        if (!(flags & kParAlwaysWritten)) {
            KVAL default_value;
            k_default_argument(param, &default_value);
            if (default_value.kind != kUndefined && k_equal(&slot, &default_value))
                write = false;
        }
        if (write) {
            line += separator;
            line += ArgumentText(param, &slot, (skipped ? kKeywordForm : 0) | extra);
        } else {
            skipped = true;
        }
        ++i;
        ++p;
    }
    if (list) {
        for (int i = list_first; i < action->slot_count && action->slots[i].param_index == list->position &&
                                 action->slots[i].kind != kEndOfElements;
             ++i) {
            line += separator;
            line += ArgumentText(list, &action->slots[i], (i == list_first && list_keyword ? kKeywordForm : 0) | extra);
        }
    }
    text = line;
    return 1;
}

}  // namespace fw::titler
