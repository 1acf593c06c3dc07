#pragma once

// A fixed array of values taken from the list argument of the current command call (point lists
// of the spline commands). Lists have no command-text form.

#include <cstdint>

#include "titler/klang/kobj.h"
#include "titler/klang/kval.h"

namespace fw::titler {

class LIST : public KOBJ {
    DECLARE_SERIAL(LIST)
    KOBJ_DECLARE_REGISTRATION
public:
    LIST();
    explicit LIST(int count);
    ~LIST() override;

    std::uint8_t strict = 0;
    std::uint8_t uniform = 0;
    std::uint8_t sized = 0;
    std::int32_t count = 0;
    KVAL* items = nullptr;
};

// The list iteration of the current call, which the play engine provides.
struct ListSource {
    virtual ~ListSource() = default;
    virtual void Rewind() = 0;
    virtual KVAL* NextItem() = 0;  // raises "No more items in list" at the end
};
void SetListSource(ListSource* source);
ListSource* GetListSource();

// Builds a list from the next `count` items of the current list iteration.
LIST* k_make_list(int count, int size, int strict);

}  // namespace fw::titler
