#include "disc/content/dvd_info_base.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace fw::disc::content {

std::string FormatText(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void TInfoBytes::Refuse(const std::string& why) const {
    throw EDVDInfoError("Damaged " + _table + ": " + why);
}

void TInfoBytes::Need(int64_t offset, int64_t count) const {
    if (offset < 0 || count < 0 || offset + count > _size)
        Refuse(FormatText("%lld bytes at offset %lld lie past its end (%lld bytes)", (long long)count,
                          (long long)offset, (long long)_size));
}

uint8_t TInfoBytes::U8(int64_t offset) const {
    Need(offset, 1);
    return _data[offset];
}

uint16_t TInfoBytes::BE16(int64_t offset) const {
    Need(offset, 2);
    return uint16_t(_data[offset] << 8 | _data[offset + 1]);
}

uint32_t TInfoBytes::BE32(int64_t offset) const {
    Need(offset, 4);
    return uint32_t(_data[offset]) << 24 | uint32_t(_data[offset + 1]) << 16 |
           uint32_t(_data[offset + 2]) << 8 | _data[offset + 3];
}

void TInfoBytes::Copy(int64_t offset, void* target, int64_t count) const {
    Need(offset, count);
    if (count > 0)
        std::memcpy(target, _data + offset, size_t(count));
}

TInfoBytes TInfoBytes::At(int64_t offset, const std::string& table) const {
    if (offset < 0 || offset >= _size)
        throw EDVDInfoError(FormatText("Damaged %s: its offset %lld lies past the end of %s (%lld bytes)",
                                       table.c_str(), (long long)offset, _table.c_str(), (long long)_size));
    return TInfoBytes(_data + offset, _size - offset, table);
}

TInfoBytes TInfoBytes::Announced(uint32_t end_address) const {
    const int64_t size = int64_t(end_address) + 1;
    if (size > _size)
        Refuse(FormatText("its announced size of %lld bytes lies past the end of the file (%lld bytes left)",
                          (long long)size, (long long)_size));
    return TInfoBytes(_data, size, _table);
}

void TInfoBytes::CheckCount(int64_t header, int64_t count, int64_t entry_size, const char* what) const {
    if (header + count * entry_size > _size)
        Refuse(FormatText("%lld %s do not fit its size of %lld bytes", (long long)count, what,
                          (long long)_size));
}

void TInfoWriter::PutBE16(int64_t offset, uint32_t v) {
    _out[size_t(_start + offset)] = char(v >> 8);
    _out[size_t(_start + offset + 1)] = char(v);
}

void TInfoWriter::PutBE32(int64_t offset, uint32_t v) {
    PutBE16(offset, v >> 16);
    PutBE16(offset + 2, v & 0xFFFF);
}

TDVDInfoComponent::TDVDInfoComponent(TDVDInfoComponent* owner, std::string name, int64_t fixed_size)
    : FixedSize(fixed_size), _owner(owner), _name(std::move(name)) {}

TDVDInfoComponent::~TDVDInfoComponent() = default;

int64_t TDVDInfoComponent::GetTableSize(bool InSectors) {
    int64_t size = FixedSize;
    for (auto& child : _components)
        size += child->GetTableSize(InSectors);
    return size;
}

std::vector<uint8_t> TDVDInfoComponent::ReadRest(TStream* stream) {
    const int64_t rest = std::max<int64_t>(0, stream->Size() - stream->Position());
    std::vector<uint8_t> bytes(static_cast<size_t>(rest));
    if (rest > 0)
        stream->ReadBuffer(bytes.data(), rest);
    return bytes;
}

void TDVDInfoComponent::LoadFromStream(TStream* Stream) {
    const auto bytes = ReadRest(Stream);
    LoadTable(TInfoBytes(bytes.data(), int64_t(bytes.size()), _name));
}

void TDVDInfoComponent::SaveToStream(TStream* Stream) {
    std::string out;
    SaveTable(out);
    Stream->WriteBuffer(out.data(), int64_t(out.size()));
}

void TDVDInfoComponent::CheckSaveSize(int64_t expected, int64_t written) const {
    if (expected != written)
        throw EStreamError(FormatText("Save size mismatch %lld expected %lld written.", (long long)expected,
                                      (long long)written));
}

void TDVDInfoComponent::FreeComponent(TDVDInfoComponent* child) {
    auto it = std::find_if(_components.begin(), _components.end(), [&](auto& c) { return c.get() == child; });
    if (it != _components.end())
        _components.erase(it);
}

}  // namespace fw::disc::content
