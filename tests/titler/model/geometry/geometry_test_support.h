#pragma once

// Small helpers of the geometry tests: a memory archive round trip.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/system/file.h"

namespace fw::titler::testing {

// The bytes that `store` writes.
inline std::vector<std::uint8_t> StoredBytes(const std::function<void(CArchive&)>& store) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
        ar.Close();
    }
    const auto length = static_cast<std::size_t>(file.GetLength());
    std::vector<std::uint8_t> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<std::uint32_t>(length));
    return bytes;
}

// Loads from `bytes` with `load`.
inline void LoadBytes(const std::vector<std::uint8_t>& bytes, const std::function<void(CArchive&)>& load) {
    CMemFile file;
    file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    load(ar);
}

}  // namespace fw::titler::testing
