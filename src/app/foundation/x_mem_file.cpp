#include "app/foundation/x_mem_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fw {

FW_IMPLEMENT_MEMCLASS(XMemFile, "XMemFile")

namespace {

int32_t Clamped(std::ptrdiff_t bytes) {
    return static_cast<int32_t>(std::max<std::ptrdiff_t>(std::min<std::ptrdiff_t>(bytes, INT32_MAX), INT32_MIN));
}

}  // namespace

XMemFile::XMemFile(uint32_t grow_bytes) : CMemFile(grow_bytes) { class_info.AddCount(1); }

XMemFile::XMemFile(uint8_t* buffer, uint32_t buffer_size, uint32_t grow_bytes)
    : CMemFile(buffer, buffer_size, grow_bytes) {
    class_info.AddCount(1);
}

XMemFile::~XMemFile() {
    // The base would free the buffer once this class is gone, past the counting hook.
    Close();
    class_info.AddCount(-1);
}

uint8_t* XMemFile::Alloc(size_t bytes) {
    uint8_t* block = CMemFile::Alloc(bytes);
    if (block) class_info.AddBytes(Clamped(static_cast<std::ptrdiff_t>(bytes)));
    return block;
}

uint8_t* XMemFile::Realloc(uint8_t* buffer, size_t bytes) {
    // Only a buffer of the file's own is reallocated; an attached one is copied through Alloc.
    uint8_t* block = CMemFile::Realloc(buffer, bytes);
    if (block) class_info.AddBytes(Clamped(static_cast<std::ptrdiff_t>(bytes) - static_cast<std::ptrdiff_t>(_buffer_size)));
    return block;
}

void XMemFile::Free(uint8_t* buffer) {
    if (buffer == _buffer) class_info.AddBytes(-Clamped(static_cast<std::ptrdiff_t>(_buffer_size)));
    CMemFile::Free(buffer);
}

XByteArray::~XByteArray() {
    if (_record) _record->AddBytes(-Clamped(static_cast<std::ptrdiff_t>(_bytes.size())));
}

void XByteArray::SetSize(std::size_t size, std::size_t grow_by) {
    if (_record) _record->AddBytes(Clamped(static_cast<std::ptrdiff_t>(size) - static_cast<std::ptrdiff_t>(_bytes.size())));
    if (grow_by && size > _bytes.capacity()) _bytes.reserve((size + grow_by - 1) / grow_by * grow_by);
    _bytes.resize(size, 0);
}

}  // namespace fw
