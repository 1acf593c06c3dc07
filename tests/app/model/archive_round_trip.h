#pragma once

// Objects of the model through the program's archive and back, in memory.

#include <cstdint>
#include <vector>

#include "app/uikit/x_mem_file.h"
#include "platform/archive/archive.h"

namespace fw::test {

// The bytes an archive stores for `object`, written with its class.
inline std::vector<uint8_t> Store(CObject& object) {
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&object);
        ar.Close();
    }
    return {file.GetBuffer(), file.GetBuffer() + file.GetLength()};
}

// The object of class `T` that `bytes` hold.
template <class T>
RefPtr<T> Load(std::vector<uint8_t> bytes) {
    XMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    RefPtr<T> object;
    SerializeRefPtr(ar, object);
    return object;
}

// `object` stored and read back as a new object.
template <class T>
RefPtr<T> ThroughArchive(T& object) {
    return Load<T>(Store(object));
}

}  // namespace fw::test
