/*
 * Changes an object by running the command that created it a second time with altered arguments.
 * An edit fetches the creating action, binds the new items to the same command, merges old and new
 * values parameter by parameter, runs the merged action and takes what it made from the current
 * frame's result. Extraction only needs the first step and then reads a value from the action. The
 * frame's result and the installed EditServices are shared state; with no services, the attach
 * point and redraw steps are skipped.
 */
#include "titler/klang/edit.h"

#include <algorithm>
#include <vector>

#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/parser.h"
#include "titler/klang/perform.h"

namespace fw::titler {
namespace {

EditServices* g_edit_services = nullptr;

std::uint32_t ParamFlags(KPARAM* param) {
    return param && param->record ? param->record->flags : 0;
}

// Reading the creating action records nothing, and the re-run attaches its object nowhere; both
// are put back however the edit ends.
class EditScope {
public:
    // The earlier state of the flag is remembered so that a scope opened inside another one does
    // not switch recording back on when it ends.
    EditScope() : _frame(k_current_frame()), _had_mark(_frame->flags & kFrameNoRecord) {
        _frame->flags |= kFrameNoRecord;
        if (g_edit_services) {
            _attach = g_edit_services->AttachPoint();
            g_edit_services->SetAttachPoint(nullptr);
        }
    }
    ~EditScope() {
        if (!_had_mark)
            _frame->flags &= ~kFrameNoRecord;
        if (g_edit_services)
            g_edit_services->SetAttachPoint(_attach.get());
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    KFRAME* _frame;
    bool _had_mark;
    KPTR<KOBJ> _attach;
};

KPTR<ACTION> CreatingAction(KOBJ* object) {
    KPTR<ACTION> action(k_object_action(object));
    if (!action || !action->Command())
        k_error("Can't edit object");
    return action;
}

// A list item as it was written: an unevaluated argument arrives wrapped in an expression.
void TakeItem(const KVAL* item, KVAL* out) {
    const auto* wrapper = item->kind == kObject ? dynamic_cast<ACTION*>(item->u.object) : nullptr;
    if (wrapper && wrapper->Kind() == kActExpression && wrapper->slot_count == 1)
        k_copy_val(&wrapper->slots[0], out);
    else
        k_copy_val(item, out);
    if (k_is_variable_token(out)) {
        // Marks such as the keyword mark belong to the written item, not to the value it resolves
        // to, so they are carried across both replacements.
        const std::uint8_t marks = out->marks;
        k_resolve_variable_token(out);
        out->marks = marks;
    }
    if (VAR* variable = k_variable_of(out)) {
        const std::uint8_t marks = out->marks;
        k_copy_val(&variable->value, out);
        out->marks = marks;
    }
}

// The new arguments, bound to the creating command's parameters as statement text would be.
KPTR<ACTION> NewArguments(KCOMMAND* command, const std::vector<KVAL>& items) {
    // The two extra slots are for the command name and the end marker: three items fill slots 1 to
    // 3 and the marker goes in slot 4.
    KPTR<ACTION> action(new ACTION(kActKfile, int(items.size()) + 2));
    k_set_string(command->Name(), &action->slots[0]);
    for (std::size_t i = 0; i < items.size(); ++i)
        k_copy_val(&items[i], &action->slots[i + 1]);
    action->slots[items.size() + 1].kind = kEndOfElements;
    k_bind_action(command, action.get());
    return action;
}

// The result points into the action's slots, so the action must outlive it.
std::vector<const KVAL*> ValuesOf(ACTION* action, int param) {
    std::vector<const KVAL*> values;
    for (int i = 1; i < action->slot_count && action->slots[i].kind != kEndOfElements; ++i)
        if (action->slots[i].param_index == param)
            values.push_back(&action->slots[i]);
    return values;
}

void Evaluated(KPARAM* param, const KVAL* given, KVAL* out) {
    k_copy_val(given, out);
    const std::uint32_t flags = ParamFlags(param);
    if (flags & kParUnevaluated)
        return;
    k_convert_argument(param, out);
}

KPTR<ACTION> Merge(ACTION* original, ACTION* given, const EditOptions& options) {
    KCOMMAND* command = original->Command();
    std::vector<KVAL> out;
    for (int p = 0; p < command->ChildCount(); ++p) {
        KPARAM* param = command->Param(p);
        const auto old_values = ValuesOf(original, p);
        const auto new_values = ValuesOf(given, p);
        if (!(ParamFlags(param) & kParList)) {
            if (old_values.empty())
                k_error("Program error: Original action mismatch???");
            out.emplace_back();
            KVAL& slot = out.back();
            k_copy_val(old_values.front(), &slot);
            if (!new_values.empty()) {
                KVAL value;
                Evaluated(param, new_values.front(), &value);
                // Numbers are added only when both have the same kind; otherwise the new value
                // replaces the old one even with relative set. Old 10 and relative 5 give 15, and
                // the unsigned sum makes integer overflow wrap.
                if (options.relative && value.kind == kInt && slot.kind == kInt)
                    slot.u.i = std::int32_t(std::uint32_t(slot.u.i) + std::uint32_t(value.u.i));
                else if (options.relative && value.kind == kReal && slot.kind == kReal)
                    slot.u.d += value.u.d;
                else
                    k_copy_val(&value, &slot);
            }
            slot.param_index = std::uint8_t(p);
            continue;
        }
        // List positions are 1-based and 0 means not given. With old values A B C D, remove 2,
        // thru 3 and a new X, A is kept, X goes in at 2, B and C are dropped and D is kept: A X D.
        // With insert 2 alone, last is 0, so nothing is dropped: A X B C D.
        const int at = options.insert > 0 ? options.insert : options.remove;
        const int last = std::max(options.remove, options.thru);
        bool inserted = false;
        auto insert_new = [&] {
            for (const KVAL* value : new_values) {
                out.emplace_back();
                Evaluated(param, value, &out.back());
                out.back().param_index = std::uint8_t(p);
            }
            inserted = true;
        };
        for (std::size_t n = 0; n < old_values.size(); ++n) {
            const int i = int(n) + 1;
            if (i == at)
                insert_new();
            // The positions apply to each list parameter of the command, so the conservative
            // option spares a list that gets no new values from the removal.
            const bool keep = i < options.remove || i > last || (options.conservative && new_values.empty());
            if (keep) {
                out.emplace_back();
                k_copy_val(old_values[n], &out.back());
            }
        }
        // Reached with no position given, or one past the end of the old list: the new values are
        // appended.
        if (!inserted)
            insert_new();
    }
    KPTR<ACTION> merged(new ACTION(kActCommand, int(out.size()) + 2));
    merged->command = command;
    k_set_string(command->Name(), &merged->slots[0]);
    for (std::size_t i = 0; i < out.size(); ++i)
        k_move_val(&out[i], &merged->slots[i + 1]);
    merged->slots[out.size() + 1].kind = kEndOfElements;
    merged->slots[out.size() + 1].param_index = 255;
    return merged;
}

void ReplaceContents(KOBJ* edited, KOBJ* made) {
    // The class is checked before BeforeEdit runs, so a mismatch is reported before the edited
    // object is touched.
    if (!made->SameClass(edited))
        k_error("edit changed object type");
    edited->BeforeEdit(made);
    if (!edited->EditInPlace(made))
        k_error("Can't edit object");
}

void SetLastResult(KOBJ* object) {
    k_set_object(object, &k_current_frame()->result);
}

}  // namespace

void SetEditServices(EditServices* services) {
    g_edit_services = services;
}

KOBJ* k_edit_object(KOBJ* object, const std::vector<KVAL>& items, const EditOptions& options) {
    if (!object)
        k_error("Can't edit object");
    // The re-run overwrites the frame's result, which may hold a reference to this object, so one
    // is kept here until the end.
    KPTR<KOBJ> keep(object);
    KPTR<ACTION> original;
    KPTR<KOBJ> made;
    {
        // The block ends this scope before Changed is called, so the redraw runs with the attach
        // point already restored.
        EditScope scope;
        original = CreatingAction(object);
        KCOMMAND* command = original->Command();
        KPTR<ACTION> given = NewArguments(command, items);
        KPTR<ACTION> merged = Merge(original.get(), given.get(), options);
        perform_argaction(merged.get());
        KVAL& result = k_current_frame()->result;
        // A command that returns no object stops the edit here, before the original's contents are
        // replaced.
        if (result.kind != kObject || !result.u.object)
            k_error("Command did not return an object!");
        made = result.u.object;
        ReplaceContents(object, made.get());
    }
    if (g_edit_services)
        g_edit_services->Changed(object);
    SetLastResult(object);
    return object;
}

namespace kedit {

KOBJ* edit(KOBJ* object, KListCount params, std::int32_t remove, std::int32_t thru, std::int32_t insert,
           std::int32_t relative, KOBJ* all, std::int32_t conservative) {
    if (!object)
        k_error("Can't edit object");
    if (all) {
        if (params.count > 0)
            k_param_error(KRoutineOf<&edit>, 6, "Too many parameters with 'all' option");
        if (!all->SameClass(object))
            k_param_error(KRoutineOf<&edit>, 6, "Must be same type as original object");
        // The edited object takes a copy of the other's contents.
        ReplaceContents(object, all);
        if (g_edit_services)
            g_edit_services->Changed(object);
        SetLastResult(object);
        return object;
    }
    std::vector<KVAL> items(std::size_t(params.count));
    for (auto& item : items)
        TakeItem(k_next_item(), &item);
    // With nothing to change, the creating command is not run again, but the object still becomes
    // the last result.
    if (items.empty() && !remove && !thru && !insert && !relative) {
        SetLastResult(object);
        return object;
    }
    return k_edit_object(object, items, {remove, thru, insert, relative != 0, conservative != 0});
}

const KVAL* extract(KOBJ* object, KVAL* param_name, std::int32_t index) {
    // Static so that the returned pointer outlives the call. The next call frees the value, so a
    // caller must copy whatever it wants to keep.
    static KVAL result;
    k_free_val(&result);
    if (!object)
        k_error("Can't edit object");
    KPTR<ACTION> action;
    {
        EditScope scope;
        action = k_object_action(object);
    }
    if (!action || !action->Command()) {
        std::string type;
        object->GetTypeName(type);
        k_error("Can't extract from %s", type.c_str());
    }
    KCOMMAND* command = action->Command();
    const char* name = k_text(param_name) ? k_text(param_name) : "";
    const std::string wanted = name;
    KPARAM* param = k_param_by_prefix(command, wanted.c_str());
    if (!param || param == kAmbiguousParam)
        k_error("'%s' is not a parameter of the '%s' command", wanted.c_str(), command->Name());
    const auto values = ValuesOf(action.get(), param->position);
    if (ParamFlags(param) & kParList) {
        // Index 0 on a list asks for its length, so three values give 3. A parameter that is not a
        // list ignores the index and reads its one value.
        if (index == 0) {
            k_set_int(std::int32_t(values.size()), &result);
            k_copy_val(&result, &k_current_frame()->result);
            return &result;
        }
    } else {
        index = 1;
    }
    if (index < 1 || std::size_t(index) > values.size()) {
        if (index == 1)
            k_param_error(KRoutineOf<&extract>, 2, "Can't find '%s' in object", wanted.c_str());
        k_param_error(KRoutineOf<&extract>, 2, "Can't find '%s[%d]' in object", wanted.c_str(), index);
    }
    k_copy_val(values[std::size_t(index - 1)], &result);
    k_copy_val(&result, &k_current_frame()->result);
    return &result;
}

KOBJ* unique(KOBJ* object, KVAL* param_name, std::int32_t index) {
    const KVAL* value = extract(object, param_name, index);
    // Index 0 on a list also ends here, since extract then gives a count and not an object.
    if (value->kind != kObject || !value->u.object)
        return nullptr;
    KPTR<KOBJ> copy(dup(value->u.object, 0));
    if (!copy)
        return nullptr;
    std::vector<KVAL> items(2);
    k_set_string(k_text(param_name), &items[0]);
    items[0].marks = kMarkKeyword;
    k_set_object(copy.get(), &items[1]);
    // The index is passed as remove, so in a list the item at that place is swapped for the copy:
    // index 2 of A B C replaces only B. The conservative option keeps the command's other lists
    // whole.
    k_edit_object(object, items, {index, 0, 0, false, true});
    // The edit made the edited object the last result. Putting the copy there instead also keeps
    // it referenced after the local KPTR is gone.
    SetLastResult(copy.get());
    return copy.get();
}

}  // namespace kedit

void InstallEditHandlers() {
    InstallHandler<&kedit::edit>("edit");
    InstallHandler<&kedit::extract>("extract");
    InstallHandler<&kedit::unique>("unique");
}

}  // namespace fw::titler
