/*
 * Copies the list argument of the current command call into a LIST that owns its values.
 * k_make_list walks the installed list source twice, first to check that the items match and then,
 * after a rewind, to copy them, so a rejected list is never allocated.
 */
#include "titler/klang/klist.h"

#include <new>
#include <string>

#include "titler/klang/kerror.h"

namespace fw::titler {
namespace {

ListSource* g_list_source = nullptr;

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(LIST, "list")
IMPLEMENT_SERIAL(LIST, KOBJ, 1)

LIST::LIST() : KOBJ(&LIST::registration) {}
// `count` is the number of slots, not of filled items. With no slots `items` stays null, which
// delete[] accepts.
LIST::LIST(int slots) : LIST() {
    count = slots;
    items = slots > 0 ? new KVAL[std::size_t(slots)] : nullptr;
}
LIST::~LIST() { delete[] items; }

void SetListSource(ListSource* source) { g_list_source = source; }
ListSource* GetListSource() { return g_list_source; }

LIST* k_make_list(int count, int size, int strict) {
    const KRoutine self = reinterpret_cast<KRoutine>(&k_make_list);
    if (count <= 0)
        k_param_error(self, 0, "no list provided?");
    // A size of 0 means "as many as count". With count 3, size 0 gives three slots; size 5 gives
    // five, of which the first three are filled.
    if (size != 0 && size < count)
        k_param_error(self, 1, "more than 'size' items in list");
    if (!g_list_source)
        k_error("No more items in list");
    const int slots = size != 0 ? size : count;

    bool uniform = true;
    int first_kind = -1;
    const CRuntimeClass* first_class = nullptr;
    for (int i = 0; i < count; ++i) {
        KVAL* item = g_list_source->NextItem();
        // The first item sets the kind, and for objects the class, that the others are compared
        // with. A mismatch raises when strict, else it just clears `uniform`.
        if (i == 0) {
            first_kind = item->kind;
            if (item->kind == kObject)
                first_class = k_object(item)->GetRuntimeClass();
            continue;
        }
        if (first_kind == kObject) {
            KOBJ* object = k_object(item);
            if (object->GetRuntimeClass() != first_class) {
                if (strict) {
                    std::string type;
                    object->GetTypeName(type);
                    k_param_error(self, 0, "items in list are not all %s K-objects", type.c_str());
                }
                uniform = false;
            }
        } else if (item->kind != first_kind) {
            if (strict)
                k_param_error(self, 0, "items in list are not all the same type");
            uniform = false;
        }
    }

    LIST* list = nullptr;
    try {
        list = new LIST(slots);
    } catch (const std::bad_alloc&) {
        k_error("no room for list");
    }
    list->strict = strict ? 1 : 0;
    list->uniform = uniform ? 1 : 0;
    list->sized = size != 0 ? 1 : 0;
    // The checking pass has used up the items.
    g_list_source->Rewind();
    for (int i = 0; i < count; ++i)
        k_copy_val(g_list_source->NextItem(), &list->items[i]);
    return list;
}

}  // namespace fw::titler
