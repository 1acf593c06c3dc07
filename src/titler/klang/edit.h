#pragma once

// Editing objects through the command call that made them: edit re-runs the creating command
// with some arguments replaced and puts the result into the edited object in place; extract
// reads one argument of that call; unique gives an object its own copy of a shared sub-object.

#include <cstdint>
#include <vector>

#include "titler/klang/command_table.h"
#include "titler/klang/kobj.h"

namespace fw::titler {

// What the title model lends an edit: the node that new nodes attach to (cleared while the
// creating command runs again) and the redraw of an edited node.
struct EditServices {
    virtual ~EditServices() = default;
    virtual KOBJ* AttachPoint() = 0;
    virtual void SetAttachPoint(KOBJ* node) = 0;
    virtual void Changed(KOBJ* object) = 0;
};
void SetEditServices(EditServices* services);

struct EditOptions {
    std::int32_t remove = 0;  // the first list value replaced (delete)
    std::int32_t thru = 0;    // the last one
    std::int32_t insert = 0;  // new list values go before this one
    bool relative = false;    // numbers are added to the old ones
    bool conservative = false;
};

// Edits `object` with `items`: keyword, option and positional arguments of its creating command.
KOBJ* k_edit_object(KOBJ* object, const std::vector<KVAL>& items, const EditOptions& options);

namespace kedit {
KOBJ* edit(KOBJ* object, KListCount params, std::int32_t remove, std::int32_t thru, std::int32_t insert,
           std::int32_t relative, KOBJ* all, std::int32_t conservative);
const KVAL* extract(KOBJ* object, KVAL* param_name, std::int32_t index);
KOBJ* unique(KOBJ* object, KVAL* param_name, std::int32_t index);
}  // namespace kedit

void InstallEditHandlers();

}  // namespace fw::titler
