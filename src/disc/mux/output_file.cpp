/*
 * Holds small writes in _pending and passes them to CFile in runs of at most 1 MiB. The overrides
 * call WritePending before the base operation, so bytes land in call order. GetPosition alone adds
 * the gathered size instead of writing.
 */
#include "disc/mux/output_file.h"

#include <cstring>

namespace fw {

MuxOutputFile::~MuxOutputFile() {
    try {
        // A destructor must not let an exception out, so a failure of this last write goes unseen;
        // Close lets it through.
        WritePending();
    } catch (const CFileException&) {
    }
}

void MuxOutputFile::WritePending() const {
    if (_pending.empty()) {
        return;
    }
    // The buffer is kept for the next packs, whether the write succeeds or throws.
    struct Clear {
        std::vector<uint8_t>& pending;
        ~Clear() { pending.clear(); }
    } clear{_pending};
    // The qualified call reaches the base write; the override would only gather the same bytes
    // again.
    const_cast<MuxOutputFile*>(this)->CFile::Write(_pending.data(), static_cast<uint32_t>(_pending.size()));
}

void MuxOutputFile::Write(const void* buffer, uint32_t count) {
    // With 2048-byte packs the 513th call writes out the first 512.
    if (_pending.size() + count > kBuffer) {
        WritePending();
    }
    // _pending is empty by now, so a large block can go straight out without overtaking earlier
    // bytes.
    if (count >= kBuffer) {
        CFile::Write(buffer, count);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    _pending.insert(_pending.end(), bytes, bytes + count);
}

uint32_t MuxOutputFile::Read(void* buffer, uint32_t count) {
    WritePending();
    return CFile::Read(buffer, count);
}

uint64_t MuxOutputFile::Seek(int64_t offset, uint32_t from) {
    WritePending();
    return CFile::Seek(offset, from);
}

uint64_t MuxOutputFile::GetPosition() const { return CFile::GetPosition() + _pending.size(); }

uint64_t MuxOutputFile::GetLength() const {
    WritePending();
    return CFile::GetLength();
}

void MuxOutputFile::SetLength(uint64_t new_length) {
    WritePending();
    CFile::SetLength(new_length);
}

void MuxOutputFile::Flush() {
    WritePending();
    CFile::Flush();
}

void MuxOutputFile::Close() {
    WritePending();
    CFile::Close();
}

void MuxOutputFile::Abort() {
    try {
        WritePending();
    } catch (const CFileException&) {
    }
    _pending.clear();
    CFile::Abort();
}

}  // namespace fw
