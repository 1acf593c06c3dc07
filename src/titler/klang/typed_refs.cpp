#include "titler/klang/typed_refs.h"

namespace fw::titler {

void SerializeKobjPtr(KPTR<KOBJ>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

}  // namespace fw::titler
