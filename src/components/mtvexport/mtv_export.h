#pragma once

// The companion-file library of MPEG exports ("MtvExportLib.dll"): it allocates a description
// record of a finished MPEG file, which the caller fills at fixed offsets, and writes it beside the
// file. Its own file layout: the magic "MTVX", a version, the creator and source path as
// length-prefixed UTF-8, the count of filled bytes, then the whole record.

#include <cstdint>

#include "platform/object/module.h"

namespace fw::mtvexport {

// Bytes of a record; every offset the caller fills lies below this.
inline constexpr uint32_t kRecordBytes = 0x400;
inline constexpr uint32_t kVersion = 0x10000;

using AllocMtvFunction = void* (*)(uint32_t version, int* reserved, const char* creator, const char* source_path,
                                   int* status, int flags);
using SaveFileFunction = int (*)(const char* mtv_path, void* record, int* byte_count, int flags);
using FreeMtvFunction = void (*)(void* record, int flags);

const ModuleRecord& MtvExportModule();

}  // namespace fw::mtvexport
