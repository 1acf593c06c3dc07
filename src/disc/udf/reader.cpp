// The reader: ISO 9660, Joliet and UDF directories through the caller's sector callback. Every
// size, offset and count taken from the volume is checked before it is used.

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "disc/udf/format.h"
#include "disc/udf/kalvex.h"
#include "disc/udf/writer_internal.h"

namespace fw::kalvex {

using namespace format;

namespace {

// Limits on what a volume can make the reader do: one directory may take up to 64 MiB of memory,
// and a descriptor scan ends after 64 sectors even if no terminator turns up.
constexpr uint32_t kMaxDirectoryBytes = 64u << 20;
constexpr uint32_t kMaxDescriptors = 64;

// State of one open volume, handed to the caller as an opaque block. udfReadInit fills it; later
// calls change the selected file system, the known directories and the current listing.
struct Reader {
    uint32_t magic = detail::kReaderMagic;
    ReadParameters params;
    uint32_t present = 0;
    // Crc16 of the sector of the primary volume descriptor: the ISO 9660 one if present, otherwise
    // the UDF one.
    uint16_t tag = 0;
    uint32_t volume_sectors = 0;
    ReadInformation info;
    uint32_t iso_root = 0, iso_root_size = 0, joliet_root = 0, joliet_root_size = 0;
    // udf_root is a block counted from partition_start, unlike the ISO and Joliet roots, which are
    // kept as the sector numbers recorded on the volume.
    uint32_t partition_start = 0, partition_length = 0, udf_root = 0;
    uint32_t file_system = 0;
    // udfGetFirstFile looks a directory up here to learn its size, so a directory has to be met in
    // its parent's listing before it can be opened itself.
    std::unordered_map<uint32_t, uint32_t> known;  // directory id → size (ISO 9660 and Joliet)
    // One directory is held at a time, with next as the index of the entry to return next.
    std::vector<ReadEntry> listing;
    size_t next = 0;
};

// Turns an opaque block back into a Reader. Null, or a block whose first field is not the reader's
// magic, gives null, which the entry points report as kErrorBadBlock.
Reader* AsReader(void* block) {
    auto* reader = static_cast<Reader*>(block);
    return reader != nullptr && reader->magic == detail::kReaderMagic ? reader : nullptr;
}

// Reads absolute sectors of the volume through the callback.
bool ReadSectors(Reader& r, uint32_t absolute, uint32_t count, uint8_t* out) {
    // The callback counts sectors from the start of the volume. With volume_start 1000, absolute
    // sector 1016 is asked for as 16; a sector below 1000 would wrap to a huge number, so it is
    // refused.
    if (absolute < r.params.volume_start || count == 0) return false;
    ReadRequest request;
    request.kind = kReadSectors;
    request.first = absolute - r.params.volume_start;
    request.count = count;
    request.buffer = out;
    return r.params.callback(r.params.context, &request) == 0;
}

// Reads whole sectors, so the buffer can be longer than asked: 3000 bytes give 2 sectors and a
// vector of 4096. Zero bytes succeed with an empty vector and no callback. Testing the limit first
// also keeps the rounding from overflowing.
bool ReadBytes(Reader& r, uint32_t absolute, uint32_t bytes, std::vector<uint8_t>* out) {
    if (bytes > kMaxDirectoryBytes) return false;
    const uint32_t sectors = (bytes + kSector - 1) / kSector;
    out->assign(size_t(sectors) * kSector, 0);
    if (sectors == 0) return true;
    return ReadSectors(r, absolute, sectors, out->data());
}

// Converts the 7-byte date of a directory record. The last byte is a signed offset from UTC in
// quarter hours: 4 means one hour ahead, so 3600 seconds are taken off. Month and day are clamped
// because a blank date holds zeros there.
uint64_t IsoTime(const uint8_t* p) {
    const int offset = int8_t(p[6]);
    const int64_t local = UnixOfUtc(1900 + p[0], std::clamp<int>(p[1], 1, 12), std::clamp<int>(p[2], 1, 31), p[3],
                                    p[4], p[5]);
    return UnixToFiletime(local - int64_t(offset) * 15 * 60);
}

// Converts a UDF timestamp. The low 12 bits of the first word are a signed offset in minutes:
// 0xF88 is 3976, less 4096 gives -120, two hours behind UTC, so 7200 seconds are added.
uint64_t UdfTime(const uint8_t* p) {
    const uint16_t type_zone = Get16(p);
    int zone = type_zone & 0x0FFF;
    if (zone & 0x800) zone -= 0x1000;
    // The offset counts only for type 1, local time, and -2047 means that no zone was given. In
    // both other cases the time is taken as UTC.
    if ((type_zone >> 12) != 1 || zone == -2047) zone = 0;
    const int64_t local = UnixOfUtc(Get16(p + 2), std::clamp<int>(p[4], 1, 12), std::clamp<int>(p[5], 1, 31), p[6],
                                    p[7], p[8]);
    // Hundredths, hundreds of microseconds and microseconds become units of 100 ns. Valid fields
    // reach at most 9,999,990; the remainder keeps larger ones from spilling into the seconds.
    const uint64_t sub = uint64_t(p[9]) * 100000 + uint64_t(p[10]) * 1000 + uint64_t(p[11]) * 10;
    return UnixToFiletime(local - int64_t(zone) * 60) + sub % 10000000;
}

// Cuts the name at 255 units so that the closing zero still has a place at index 255.
void SetName(ReadEntry& e, const std::u16string& name) {
    const size_t n = std::min<size_t>(name.size(), 255);
    std::copy_n(name.data(), n, e.name);
    e.name[n] = 0;
}

// ---------------------------------------------------------------- ISO 9660 and Joliet

bool ListIso(Reader& r, uint32_t extent, uint32_t size, bool joliet, std::vector<ReadEntry>* out) {
    // Walks the directory's records in order and appends one entry per file or subdirectory. A
    // malformed record fails the whole listing, and udfGetFirstFile then drops what was gathered.
    std::vector<uint8_t> data;
    if (!ReadBytes(r, extent, size, &data)) return false;
    size_t offset = 0;
    bool continuing = false;
    while (offset < size) {
        const uint8_t len = data[offset];
        if (len == 0) {
            // A record may not cross a sector boundary, so a zero length byte means the rest of
            // the sector is unused. From offset 2000 the walk goes on at 2048.
            offset = (offset / kSector + 1) * kSector;
            continue;
        }
        // A record has 33 fixed bytes and at least one identifier byte. These tests come before
        // the fields are read, so that the reads below stay inside the buffer.
        if (len < 34 || offset + len > data.size() || offset % kSector + len > kSector) return false;
        const uint8_t* p = &data[offset];
        const uint8_t id_len = p[32];
        if (33u + id_len > len) return false;
        const uint8_t flags = p[25];
        offset += len;
        // The one-byte identifiers 0 and 1 stand for the directory itself and its parent; they are
        // not listed.
        if (id_len == 1 && (p[33] == 0 || p[33] == 1)) continue;
        const uint32_t start = Get32(p + 2);
        const uint32_t bytes = Get32(p + 10);
        // A file too large for one extent has several records in a row, with flag 0x80 on those
        // that have a successor. The first makes the entry and the others add their size to it.
        if (continuing && !out->empty()) {
            out->back().size += bytes;
            continuing = (flags & 0x80) != 0;
            continue;
        }
        ReadEntry e;
        e.kind = (flags & 2) ? 1 : 0;
        e.start_sector = start;
        e.size = bytes;
        e.created = e.modified = e.accessed = IsoTime(p + 18);
        std::u16string name;
        if (joliet) {
            // Joliet names are big-endian 16-bit units; an odd last byte is left out.
            for (size_t i = 0; i + 1 < id_len; i += 2) name.push_back(char16_t(p[33 + i] << 8 | p[34 + i]));
        } else {
            const size_t n = std::min<size_t>(id_len, 255);
            std::memcpy(e.name8, p + 33, n);
            e.name8[n] = 0;
            for (size_t i = 0; i < id_len; ++i) name.push_back(char16_t(p[33 + i]));
        }
        // Removes the version and then a bare trailing dot: README.TXT;1 becomes README.TXT, and
        // README.;1 becomes README.
        const size_t semi = name.rfind(u';');
        if (semi != std::u16string::npos) name.resize(semi);
        if (!name.empty() && name.back() == u'.') name.pop_back();
        if (!joliet) {
            char* semi8 = std::strrchr(e.name8, ';');
            if (semi8 != nullptr) *semi8 = 0;
            const size_t l = std::strlen(e.name8);
            if (l > 0 && e.name8[l - 1] == '.') e.name8[l - 1] = 0;
        }
        SetName(e, name);
        // The start sector doubles as the caller's handle for the directory. Recording its size
        // here is what lets udfGetFirstFile open it later.
        if (e.kind == 1) {
            e.directory = start;
            r.known[start] = bytes;
        }
        out->push_back(e);
        continuing = (flags & 0x80) != 0;
    }
    return true;
}

// ---------------------------------------------------------------- UDF

bool ValidTag(const uint8_t* p, size_t available, uint16_t id) {
    // Checks a descriptor tag: the identifier, the sum of the 16 tag bytes without byte 4, which
    // holds that sum, and the CRC of the body.
    if (Get16(p) != id) return false;
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = uint8_t(sum + p[i]);
    if (sum != p[4]) return false;
    const uint16_t crc_length = Get16(p + 10);
    // The CRC length comes from the volume, so it has to fit the buffer before Crc16 runs over it.
    if (16u + crc_length > available) return false;
    return Crc16(p + 16, crc_length) == Get16(p + 8);
}

// What a file entry says about one file or directory. The content is either in embedded or spread
// over extents, as is_embedded tells.
struct UdfFile {
    uint8_t type = 0;
    uint64_t length = 0;
    uint64_t accessed = 0, modified = 0;
    std::vector<std::pair<uint32_t, uint32_t>> extents;  // (block, bytes)
    std::vector<uint8_t> embedded;
    bool is_embedded = false;
};

// Reads the file entry at a block of the partition and collects where its data lies. Failure
// leaves the output partly filled, so callers have to drop it.
bool ReadFileEntry(Reader& r, uint32_t block, UdfFile* file) {
    if (block >= r.partition_length) return false;
    uint8_t s[kSector];
    if (!ReadSectors(r, r.partition_start + block, 1, s)) return false;
    if (!ValidTag(s, kSector, 261)) return false;
    file->type = s[16 + 11];
    file->length = Get64(s + 56);
    file->accessed = UdfTime(s + 72);
    file->modified = UdfTime(s + 84);
    const uint32_t ea = Get32(s + 168), ad = Get32(s + 172);
    // The sum is made in 64 bits because two large 32-bit lengths could wrap round and appear to
    // fit the sector.
    if (uint64_t(176) + ea + ad > kSector) return false;
    const uint8_t* ads = s + 176 + ea;
    const uint16_t ad_type = Get16(s + 16 + 18) & 7;
    // Type 3 stores the data itself in place of allocation descriptors, so the file length may not
    // exceed that area.
    if (ad_type == 3) {
        if (file->length > ad) return false;
        file->is_embedded = true;
        file->embedded.assign(ads, ads + file->length);
        return true;
    }
    // Short descriptors take 8 bytes and long ones 16. Both begin with length and block, which is
    // what the loop reads; other kinds are refused.
    const uint32_t step = ad_type == 0 ? 8 : (ad_type == 1 ? 16 : 0);
    if (step == 0) return false;
    for (uint32_t i = 0; i + step <= ad; i += step) {
        // The top two bits of the length word are the extent type and the lower 30 the byte count.
        // A zero count ends the list.
        const uint32_t len = Get32(ads + i) & 0x3FFFFFFF;
        const uint32_t type = Get32(ads + i) >> 30;
        if (len == 0) break;
        if (type == 3) return false;  // continuation extents are not written by recorders of this size
        file->extents.emplace_back(Get32(ads + i + 4), len);
    }
    return true;
}

// Gathers the directory's data into one buffer, then walks its file identifiers. Sizes and dates
// are in the file entries, so every listed child costs a further sector read.
bool ListUdf(Reader& r, uint32_t fe_block, std::vector<ReadEntry>* out) {
    UdfFile dir;
    if (!ReadFileEntry(r, fe_block, &dir) || dir.type != 4) return false;
    if (dir.length > kMaxDirectoryBytes) return false;
    std::vector<uint8_t> data;
    if (dir.is_embedded) {
        data = dir.embedded;
    } else {
        for (auto [block, bytes] : dir.extents) {
            std::vector<uint8_t> part;
            if (block >= r.partition_length || !ReadBytes(r, r.partition_start + block, bytes, &part)) return false;
            // Drops the padding up to the sector end, so that an identifier split over two extents
            // is joined without a hole.
            part.resize(bytes);
            data.insert(data.end(), part.begin(), part.end());
            if (data.size() > kMaxDirectoryBytes) return false;
        }
        data.resize(std::min<size_t>(data.size(), dir.length));
    }
    size_t offset = 0;
    // The fixed part of a file identifier is 38 bytes; a shorter rest ends the walk.
    while (offset + 38 <= data.size()) {
        const uint8_t* p = &data[offset];
        if (Get16(p) != 257) return false;
        const uint8_t characteristics = p[18];
        const uint8_t name_len = p[19];
        const uint16_t iu_len = Get16(p + 36);
        // Identifiers are padded to a multiple of 4: with no implementation use and a 9-byte name,
        // 47 bytes become 48.
        const size_t len = (38 + size_t(iu_len) + name_len + 3) / 4 * 4;
        if (offset + 38 + iu_len + name_len > data.size()) return false;
        const uint32_t child = Get32(p + 24);
        const uint8_t* name = p + 38 + iu_len;
        offset += len;
        if (characteristics & 0x0C) continue;  // parent and deleted entries
        UdfFile file;
        if (!ReadFileEntry(r, child, &file)) return false;
        ReadEntry e;
        e.kind = file.type == 4 ? 1 : 0;
        SetName(e, UncompressUnicode(name, name_len));
        e.size = file.length;
        e.created = e.modified = file.modified;
        e.accessed = file.accessed;
        e.start_sector = file.extents.empty() ? 0 : r.partition_start + file.extents.front().first;
        // The handle is an absolute sector, from which udfGetFirstFile subtracts partition_start
        // again.
        if (e.kind == 1) e.directory = r.partition_start + child;
        out->push_back(e);
    }
    return true;
}

// Follows the UDF chain from the anchor at sector 256 to the volume descriptor sequence, then to
// the file set descriptor and the root's file entry. It returns true only if the chain holds to
// the end.
bool OpenUdf(Reader& r) {
    uint8_t s[kSector];
    if (!ReadSectors(r, r.params.volume_start + 256, 1, s) || !ValidTag(s, kSector, 2)) return false;
    const uint32_t vds_length = Get32(s + 16), vds = Get32(s + 20);
    const uint32_t count = std::min<uint32_t>(vds_length / kSector, kMaxDescriptors);
    uint32_t fsd_block = 0;
    bool have_partition = false, have_volume = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadSectors(r, vds + i, 1, s)) return false;
        const uint16_t id = Get16(s);
        // The descriptor's own identifier is passed in, so this tests checksum and CRC. A bad
        // descriptor ends the scan without failing it; what was found up to then decides.
        if (!ValidTag(s, kSector, id)) break;
        if (id == 5) {
            r.partition_start = Get32(s + 188);
            r.partition_length = Get32(s + 192);
            have_partition = true;
        } else if (id == 6) {
            fsd_block = Get32(s + 248 + 4);
            // The identifier is a 128-byte field whose last byte gives the used length, capped
            // here at the 127 bytes before it.
            const std::u16string name = UncompressUnicode(s + 84, std::min<size_t>(s[84 + 127], 127));
            std::copy_n(name.data(), std::min<size_t>(name.size(), 63), r.info.udf_logical_volume_identifier);
            have_volume = true;
        } else if (id == 1) {
            const std::u16string set = UncompressUnicode(s + 72, std::min<size_t>(s[72 + 127], 127));
            std::copy_n(set.data(), std::min<size_t>(set.size(), 63), r.info.udf_volume_set_identifier);
            if ((r.present & kPresentIso) == 0) r.tag = Crc16(s, kSector);
        } else if (id == 8) {
            break;
        }
    }
    // Both descriptors are needed: one places the partition, the other gives the file set's block
    // within it.
    if (!have_partition || !have_volume || fsd_block >= r.partition_length) return false;
    if (!ReadSectors(r, r.partition_start + fsd_block, 1, s) || !ValidTag(s, kSector, 256)) return false;
    r.udf_root = Get32(s + 400 + 4);
    if (r.udf_root >= r.partition_length) return false;
    return true;
}

// Scans the descriptors from sector 16 up to the terminator or the first sector without the CD001
// mark. What it finds is recorded in present as it goes, so a later read error does not undo it.
bool OpenIso(Reader& r) {
    uint8_t s[kSector];
    for (uint32_t i = 0; i < kMaxDescriptors; ++i) {
        if (!ReadSectors(r, r.params.volume_start + 16 + i, 1, s)) return false;
        if (std::memcmp(s + 1, "CD001", 5) != 0) break;
        const uint8_t type = s[0];
        if (type == 255) break;
        if (type == 1) {
            r.present |= kPresentIso;
            r.tag = Crc16(s, kSector);
            r.iso_root = Get32(s + 156 + 2);
            r.iso_root_size = Get32(s + 156 + 10);
            r.volume_sectors = Get32(s + 80);
            auto copy = [&](char* out, const uint8_t* in, size_t n) {
                std::memcpy(out, in, n);
                out[n] = 0;
                // Removes the padding from the end backwards; blanks inside the text stay.
                for (size_t k = n; k > 0 && (out[k - 1] == ' ' || out[k - 1] == 0); --k) out[k - 1] = 0;
            };
            copy(r.info.iso_system_identifier, s + 8, 32);
            copy(r.info.iso_volume_identifier, s + 40, 32);
            copy(r.info.iso_volume_set_identifier, s + 190, 128);
            copy(r.info.iso_publisher_identifier, s + 318, 128);
            copy(r.info.iso_application_identifier, s + 574, 128);
        } else if (type == 2 && s[88] == '%' && s[89] == '/' && (s[90] == '@' || s[90] == 'C' || s[90] == 'E')) {
            r.present |= kPresentJoliet;
            r.joliet_root = Get32(s + 156 + 2);
            r.joliet_root_size = Get32(s + 156 + 10);
            size_t n = 0;
            for (size_t k = 0; k < 16; ++k) {
                const char16_t c = char16_t(s[40 + 2 * k] << 8 | s[41 + 2 * k]);
                r.info.joliet_volume_identifier[k] = c;
                // n ends up one past the last unit that is neither a space nor zero, so the
                // terminator below cuts the padding. A blank field gives an empty name.
                if (c != u' ' && c != 0) n = k + 1;
            }
            r.info.joliet_volume_identifier[n] = 0;
        }
    }
    return r.present != 0;
}

}  // namespace

// Opens a volume and notes which file systems it has. The parameters are copied, but the callback
// and its context are used by later calls too and must stay usable until udfReadDeInit.
void* udfReadInit(ReadParameters* parameters) {
    if (parameters == nullptr || parameters->callback == nullptr) return nullptr;
    // The reader asks for the 2048 bytes of user data of each sector; a caller that would answer
    // with sectors of another size would write past the buffers it is given.
    if (parameters->sector_size != 0 && parameters->sector_size != kSector) return nullptr;
    auto* r = new (std::nothrow) Reader;
    if (r == nullptr) return nullptr;
    r->params = *parameters;
    r->params.sector_size = kSector;
    // The result is not needed, since present tells what was found. A volume with no known file
    // system still yields a reader, whose udfGetFirstFile then answers kErrorReadState.
    OpenIso(*r);
    if (r->present & kPresentIso) r->known[r->iso_root] = r->iso_root_size;
    if (r->present & kPresentJoliet) r->known[r->joliet_root] = r->joliet_root_size;
    if (OpenUdf(*r)) r->present |= kPresentUdf;
    return r;
}

int32_t udfReadDeInit(void* block) {
    Reader* r = AsReader(block);
    if (r == nullptr) return kErrorBadBlock;
    r->magic = 0;
    delete r;
    return kOk;
}

// Selects 0 for ISO 9660, 1 for Joliet or 2 for UDF, if the volume has it. The current listing is
// dropped because its handles belong to the earlier choice.
int32_t udfSetReadFileSystem(void* block, uint32_t file_system) {
    Reader* r = AsReader(block);
    if (r == nullptr) return kErrorBadBlock;
    const uint32_t needed[] = {kPresentIso, kPresentJoliet, kPresentUdf};
    if (file_system > 2 || (r->present & needed[file_system]) == 0) return kErrorReadState;
    r->file_system = file_system;
    r->listing.clear();
    r->next = 0;
    return kOk;
}

// Lists a directory, 0 being the root, and returns its first entry. The default file system is ISO
// 9660, so on a volume with UDF alone udfSetReadFileSystem has to come first. An empty directory
// gives kErrorNoMoreFiles.
int32_t udfGetFirstFile(void* block, uint32_t directory, ReadEntry* entry) {
    Reader* r = AsReader(block);
    if (r == nullptr) return kErrorBadBlock;
    if (entry == nullptr || r->present == 0) return kErrorReadState;
    r->listing.clear();
    r->next = 0;
    bool ok = false;
    if (r->file_system == 2) {
        if ((r->present & kPresentUdf) == 0) return kErrorReadState;
        uint32_t fe = r->udf_root;
        if (directory != 0) {
            if (directory < r->partition_start) return kErrorReadState;
            fe = directory - r->partition_start;
        }
        ok = ListUdf(*r, fe, &r->listing);
    } else {
        const bool joliet = r->file_system == 1;
        if ((r->present & (joliet ? kPresentJoliet : kPresentIso)) == 0) return kErrorReadState;
        uint32_t extent = joliet ? r->joliet_root : r->iso_root;
        if (directory != 0) extent = directory;
        auto known = r->known.find(extent);
        if (known == r->known.end()) return kErrorReadState;
        ok = ListIso(*r, extent, known->second, joliet, &r->listing);
    }
    if (!ok) {
        r->listing.clear();
        return kErrorReadState;
    }
    return udfGetNextFile(block, entry);
}

int32_t udfGetNextFile(void* block, ReadEntry* entry) {
    Reader* r = AsReader(block);
    if (r == nullptr) return kErrorBadBlock;
    if (entry == nullptr) return kErrorReadState;
    if (r->next >= r->listing.size()) return kErrorNoMoreFiles;
    *entry = r->listing[r->next++];
    return kOk;
}

// The caller sets kind in the request to choose what is filled in; an unknown kind gives
// kErrorReadState.
int32_t udfGetReadInformation(void* block, ReadInformation* request) {
    Reader* r = AsReader(block);
    if (r == nullptr) return kErrorBadBlock;
    if (request == nullptr) return kErrorReadState;
    switch (request->kind) {
        case 1:
            request->file_systems = r->present;
            request->volume_tag = r->tag;
            return kOk;
        case 16:
            request->values[0] = r->volume_sectors;
            request->values[1] = kSector;
            request->values[2] = r->params.volume_start;
            return kOk;
        case 257: {
            // Copying the whole structure would overwrite the caller's kind, so it is saved and
            // put back. The UDF names are blanked here and served by kind 258.
            const int32_t kind = request->kind;
            *request = r->info;
            request->kind = kind;
            std::memset(request->udf_logical_volume_identifier, 0, sizeof request->udf_logical_volume_identifier);
            std::memset(request->udf_volume_set_identifier, 0, sizeof request->udf_volume_set_identifier);
            return kOk;
        }
        case 258:
            if ((r->present & kPresentUdf) == 0) return kErrorReadState;
            std::memcpy(request->udf_logical_volume_identifier, r->info.udf_logical_volume_identifier,
                        sizeof request->udf_logical_volume_identifier);
            std::memcpy(request->udf_volume_set_identifier, r->info.udf_volume_set_identifier,
                        sizeof request->udf_volume_set_identifier);
            return kOk;
        default:
            return kErrorReadState;
    }
}

}  // namespace fw::kalvex
