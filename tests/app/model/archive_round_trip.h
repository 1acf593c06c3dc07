#pragma once

// Objects of the model through the program's archive and back, in memory.

#include <cstdint>
#include <utility>
#include <vector>

#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "platform/object/ref_ptr.h"

namespace fw::test {

// The bytes that `write` stores into an archive.
template <class Write>
std::vector<uint8_t> StoredBytes(Write write) {
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return {file.GetBuffer(), file.GetBuffer() + file.GetLength()};
}

// Reads `bytes` through an archive with `read`.
template <class Read>
void ReadBytes(std::vector<uint8_t> bytes, Read read) {
    XMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
}

// The bytes an archive stores for `object`, written with its class.
inline std::vector<uint8_t> Store(CObject& object) {
    return StoredBytes([&](CArchive& ar) { ar.WriteObject(&object); });
}

// The object of class `T` that `bytes` hold.
template <class T>
RefPtr<T> Load(std::vector<uint8_t> bytes) {
    RefPtr<T> object;
    ReadBytes(std::move(bytes), [&](CArchive& ar) { SerializeRefPtr(ar, object); });
    return object;
}

// `object` stored and read back as a new object.
template <class T>
RefPtr<T> ThroughArchive(T& object) {
    return Load<T>(Store(object));
}

}  // namespace fw::test
