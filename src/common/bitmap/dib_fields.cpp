/*
 * Overwrites one field's rows with the other's in place; field 0 keeps the even rows, field 1 the
 * odd.
 */
#include <cstring>

#include "common/bitmap/dib.h"

namespace fw {

void Dib::DoubleLines(int field) {
    constexpr int kFewestLines = 240;
    if (!IsValid() || Height() < kFewestLines || Stride() == 0)
        return;
    const int pairs = Height() / 2;
    for (int i = 0; i < pairs; ++i)
        std::memmove(RowAddress(2 * i + 1 - field), RowAddress(2 * i + field), Stride());
}

}  // namespace fw
