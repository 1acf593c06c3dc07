/*
 * Keeps a fixed-size record in memory for one media file and writes it out as a small binary
 * companion file. AllocMtv hands out a zeroed Record as an opaque handle, the caller writes
 * straight into its bytes, SaveFile serialises it without changing it, and FreeMtv ends its life.
 * Callers reach the three functions by name through kEntries, and the handle carries all the state
 * they share.
 */
#include "components/mtvexport/mtv_export.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace fw::mtvexport {

namespace {

struct Texts {
    std::string creator;
    std::string source;
};

// The caller fills the bytes at offsets from the record's address, so they come first.
struct Record {
    uint8_t bytes[kRecordBytes];
    Texts* texts;
};
// With standard layout a Record and its first member share one address, so offset 0 from the
// handle is bytes[0].
static_assert(std::is_standard_layout_v<Record>);

// Lowest byte first on any machine: 0x400 is stored as 00 04 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    Put32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void* AllocMtv(uint32_t version, int* /*reserved*/, const char* creator, const char* source_path, int* status,
               int /*flags*/) {
    if (version != kVersion || !source_path || !*source_path) {
        if (status) *status = -1;
        return nullptr;
    }
    auto* record = new Record{};
    // A missing creator becomes an empty string, while a missing source path has already been
    // refused.
    record->texts = new Texts{creator ? creator : "", source_path};
    if (status) *status = 0;
    return record;
}

// 0 on success; -1 for bad arguments, -2 when the file cannot be written.
int SaveFile(const char* mtv_path, void* handle, int* byte_count, int /*flags*/) {
    auto* record = static_cast<Record*>(handle);
    if (!mtv_path || !record || !byte_count || *byte_count < 0 || static_cast<uint32_t>(*byte_count) > kRecordBytes) {
        return -1;
    }
    std::vector<uint8_t> out;
    out.insert(out.end(), {'M', 'T', 'V', 'X'});
    Put32(out, kVersion);
    PutText(out, record->texts->creator);
    PutText(out, record->texts->source);
    Put32(out, static_cast<uint32_t>(*byte_count));
    out.insert(out.end(), record->bytes, record->bytes + kRecordBytes);
    std::FILE* file = std::fopen(mtv_path, "wb");
    if (!file) return -2;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // Buffered bytes may reach the disk only in fclose, so its result counts as much as that of
    // fwrite.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(mtv_path);
        return -2;
    }
    return 0;
}

void FreeMtv(void* handle, int /*flags*/) {
    auto* record = static_cast<Record*>(handle);
    if (!record) return;
    delete record->texts;
    delete record;
}

const NamedEntry kEntries[] = {
    {"MTV_AllocMtv", reinterpret_cast<FARPROC>(&AllocMtv)},
    {"MTV_SaveFile", reinterpret_cast<FARPROC>(&SaveFile)},
    {"MTV_FreeMtv", reinterpret_cast<FARPROC>(&FreeMtv)},
};
const ModuleRecord kModule{"MtvExportLib.dll", {}, kEntries};
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& MtvExportModule() {
    return kModule;
}

}  // namespace fw::mtvexport
