/*
 * Builds a video CD or super video CD image from program stream files: a data file of raw
 * 2352-byte sectors and the cue sheet that describes it. `WriteImage` checks the limits and lets a
 * `Writer` work in a temporary folder; the writer measures the streams, fixes where everything
 * lies, builds track 1 with its file system and control files in memory, then writes that track
 * and one track per stream, each sector sealed by `SealSector`. `FindGroupStarts` is a separate
 * scan that lists where groups of pictures begin, by pack and frame.
 */
#include "disc/producer/video_cd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "disc/content/image_track.h"
#include "platform/system/atomic_file.h"
#include "platform/system/atomic_folder.h"
#include "platform/system/cue_names.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"

namespace fw::vcd {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- sector coding

struct Tables {
    // `forward` doubles a byte in the 256-element field with polynomial 0x11D, `backward` undoes a
    // multiplication by 3 in that field, and `edc` holds the checksum step for one byte.
    std::array<uint8_t, 256> forward{}, backward{};
    std::array<uint32_t, 256> edc{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            // For 0x80, the shift gives 0x100 and the reduction 0x1D, so `forward[0x80]` is 0x1D.
            // A byte plus its double is three times the byte, so `backward[0x9D]` is 0x80.
            const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            forward[i] = uint8_t(j);
            backward[i ^ j] = uint8_t(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};

const Tables& Coding() {
    // Built on the first call; the language makes that first call run once even when threads race
    // for it.
    static const Tables tables;
    return tables;
}

// Starts from 0 and is not inverted at the end, so data of nothing but zeros gives 0.
uint32_t Edc(const uint8_t* data, size_t size) {
    uint32_t edc = 0;
    for (size_t i = 0; i < size; ++i) edc = (edc >> 8) ^ Coding().edc[(edc ^ data[i]) & 0xFF];
    return edc;
}

// One of the two product codes over the 2064 bytes from the header on.
void EccBlock(const uint8_t* source, int major_count, int minor_count, int major_mult, int minor_inc, uint8_t* dest) {
    // For the first code this is 86 * 24 = 2064 bytes. For the second it is 52 * 43 = 2236, which
    // takes in the first code's 172 parity bytes as well.
    const int size = major_count * minor_count;
    for (int major = 0; major < major_count; ++major) {
        // Each code word starts here and steps by `minor_inc`, wrapping at `size`. In the first
        // code word 3 starts at byte 3 and steps by 86, down a column; in the second it starts at
        // 87 and steps by 88, along a diagonal.
        int index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (int minor = 0; minor < minor_count; ++minor) {
            const uint8_t t = source[index];
            index += minor_inc;
            if (index >= size) index -= size;
            a ^= t;
            b ^= t;
            a = Coding().forward[a];
        }
        // `a` is now the weighted sum and `b` the plain one. The two parity bytes must bring both
        // sums to zero; dividing by 3 through `backward` gives the first, and the plain sum then
        // gives the second.
        a = Coding().backward[Coding().forward[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = uint8_t(a ^ b);
    }
}

// Two decimal digits in one byte: 59 becomes 0x59. Holds for 0 to 99.
uint8_t Bcd(int n) { return uint8_t(((n / 10) << 4) | (n % 10)); }

// Disc time starts 150 sectors, two seconds, before sector 0: sector 0 is 00:02:00 and -150 is
// 00:00:00. Callers with a plain duration take 150 off first.
void Msf(int64_t lba, uint8_t* out) {
    const int64_t a = lba + 150;
    out[0] = Bcd(int(a / 4500));
    out[1] = Bcd(int(a / 75 % 60));
    out[2] = Bcd(int(a % 75));
}

// A position within the data file for the cue sheet, so without the 150 sectors that `Msf` adds:
// 300 becomes "00:04:00".
std::string MsfText(int64_t lba) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(lba / 4500), int(lba / 75 % 60), int(lba % 75));
    return text;
}

void Header(uint8_t* sector, int64_t lba) {
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(sector, sync, 12);
    Msf(lba, sector + 12);
    // Mode 2, in the form-1 and form-2 sectors alike.
    sector[15] = 2;
}

// ---------------------------------------------------------------- byte helpers

void Be16(uint8_t* p, uint32_t v) {
    // Bits above the low 16 are dropped, which `Be32` relies on when it passes the whole value for
    // its second half.
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Be32(uint8_t* p, uint32_t v) {
    Be16(p, v >> 16);
    Be16(p + 2, v);
}
void Le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Le32(uint8_t* p, uint32_t v) {
    Le16(p, v);
    Le16(p + 2, v >> 16);
}
// The file system stores many numbers twice, little-endian and then big-endian. This takes 4
// bytes, and `Both32` takes 8.
void Both16(uint8_t* p, uint32_t v) {
    Le16(p, v);
    Be16(p + 2, v);
}
void Both32(uint8_t* p, uint32_t v) {
    Le32(p, v);
    Be32(p + 4, v);
}
// Pads with spaces and cuts what is too long; no terminating zero is written.
void Text(uint8_t* p, const std::string& text, size_t size) {
    std::memset(p, ' ', size);
    std::memcpy(p, text.data(), std::min(size, text.size()));
}

// ---------------------------------------------------------------- the file system

struct File {
    std::string name;       // "INFO.VCD;1"
    uint32_t extent = 0;
    uint32_t size = 0;
    bool form2 = false;
};

struct Folder {
    std::string name;  // upper case; empty for the root
    uint32_t extent = 0;
    std::vector<File> files;
};

constexpr uint16_t kXaDirectory = 0x8D55, kXaForm1 = 0x0D55, kXaForm2 = 0x1555;

// Writes one directory record with its extended-architecture field and returns its length, so that
// callers can lay records end to end. `p` must have room for the whole record.
size_t Record(uint8_t* p, const std::string& name, uint32_t extent, uint32_t size, bool directory, uint16_t xa) {
    const size_t name_len = name.size();
    // The fixed part and the name are padded to an even length, after which the 14-byte system use
    // field follows. The 10-letter "INFO.VCD;1" gives 33 + 10 + 1 = 44, and 58 in all; a one-byte
    // name gives 48.
    const size_t base = 33 + name_len + ((name_len % 2 == 0) ? 1 : 0);
    const size_t len = base + 14;
    std::memset(p, 0, len);
    p[0] = uint8_t(len);
    Both32(p + 2, extent);
    Both32(p + 10, size);
    // A fixed date, the first of January 2000 as years count from 1900, so the same input gives
    // the same record.
    const uint8_t date[7] = {100, 1, 1, 0, 0, 0, 0};
    std::memcpy(p + 18, date, 7);
    p[25] = directory ? 2 : 0;
    Both16(p + 28, 1);
    p[32] = uint8_t(name_len);
    std::memcpy(p + 33, name.data(), name_len);
    uint8_t* xa_field = p + base;
    Be16(xa_field + 4, xa);
    xa_field[6] = 'X';
    xa_field[7] = 'A';
    return len;
}

// The directory sector of `folder`, below a root at `root`.
void FolderSector(uint8_t* data, const Folder& folder, uint32_t parent) {
    std::memset(data, 0, 2048);
    size_t at = 0;
    // The one-byte names 0 and 1 stand for the folder itself and its parent.
    at += Record(data + at, std::string(1, '\0'), folder.extent, 2048, true, kXaDirectory);
    at += Record(data + at, std::string(1, '\1'), parent, 2048, true, kXaDirectory);
    for (const File& f : folder.files)
        at += Record(data + at, f.name, f.extent, f.size, false, f.form2 ? kXaForm2 : kXaForm1);
}

}  // namespace

// Completes a raw 2352-byte sector whose subheader and data are already in place from byte 16 on.
// It must come last, since a later change to those bytes would no longer match the checksum.
void SealSector(uint8_t* sector, int64_t lba, bool form1) {
    Header(sector, lba);
    if (form1) {
        // The checksum covers the 8 subheader bytes and 2048 data bytes, 16 to 2071. It has to be
        // stored before the parity, which covers it too.
        Le32(sector + 2072, Edc(sector + 16, 2056));
        uint8_t saved[4];
        std::memcpy(saved, sector + 12, 4);
        std::memset(sector + 12, 0, 4);  // mode 2 protects the header as zeros
        // The order of the two calls matters: the second code also reads the parity that the first
        // one writes at 2076.
        EccBlock(sector + 12, 86, 24, 2, 86, sector + 2076);
        EccBlock(sector + 12, 52, 43, 86, 88, sector + 2076 + 172);
        // The zeros stood in for the address and mode only while the parity was computed.
        std::memcpy(sector + 12, saved, 4);
    } else {
        // Form 2 has no parity: 2332 bytes from the subheader on, then the checksum in the last
        // four.
        Le32(sector + 2348, Edc(sector + 16, 2332));
    }
}

namespace {

// Reads a program stream pack by pack and hands on the bytes of its video packets only: sound and
// padding may hold any byte pattern, a picture's start code among them.
class VideoBytes {
public:
    explicit VideoBytes(std::ifstream& in) : _in(in) {}

    // The next video byte and the file offset it came from; false at the end of the stream.
    bool Next(uint8_t* byte, int64_t* offset) {
        // A packet may hold a header and no video at all, so this goes on until one has bytes
        // left.
        while (_left == 0)
            if (!NextPacket()) return false;
        int c = Get();
        if (c < 0) return false;
        --_left;
        *byte = uint8_t(c);
        *offset = _offset - 1;
        return true;
    }

private:
    static constexpr int kPackStart = 0xBA, kEnd = 0xB9, kFirstVideo = 0xE0, kLastVideo = 0xEF;

    // The single place that takes bytes from the file, so `_offset` counts all that were consumed,
    // whether used or skipped; the byte just returned lay at `_offset - 1`.
    int Get() {
        if (_at == _got) {
            _in.read(reinterpret_cast<char*>(_buffer.data()), std::streamsize(_buffer.size()));
            _got = size_t(_in.gcount());
            _at = 0;
            if (_got == 0) return -1;
        }
        ++_offset;
        return _buffer[_at++];
    }
    // Goes through `Get` byte by byte, so that refilling the buffer and counting the offset need
    // no second copy here.
    bool Skip(int64_t count) {
        for (; count > 0; --count)
            if (Get() < 0) return false;
        return true;
    }
    // Moves to the next start code of the stream's layer: a pack, a packet or the end.
    int NextCode() {
        // All ones, so that bytes from before this search cannot form part of a start code.
        uint32_t window = 0xFFFFFFFF;
        for (;;) {
            const int c = Get();
            if (c < 0) return -1;
            window = (window << 8) | uint32_t(c);
            // Codes below `kEnd` belong to the video layer and are passed over. After damaged data
            // this search also finds the next pack or packet.
            if ((window & 0xFFFFFF00u) == 0x100u && uint8_t(window) >= kEnd) return int(uint8_t(window));
        }
    }
    bool NextPacket() {
        for (;;) {
            const int code = NextCode();
            if (code < 0) return false;
            // An end code does not end the reading, since more packs may follow it in the same
            // file.
            if (code == kEnd) continue;
            if (code == kPackStart) {
                const int first = Get();
                if (first < 0) return false;
                if ((first & 0xC0) == 0x40) {  // the second coding's pack header, with stuffing
                    if (!Skip(8)) return false;
                    // The low three bits count the stuffing bytes, 0 to 7, that follow the ten
                    // fixed bytes.
                    const int stuffing = Get();
                    if (stuffing < 0 || !Skip(stuffing & 7)) return false;
                } else if (!Skip(7)) {
                    return false;
                }
                continue;
            }
            const int high = Get(), low = Get();
            if (high < 0 || low < 0) return false;
            int64_t length = (high << 8) | low;
            // Sound, padding and system packets are stepped over by their length, so nothing
            // inside them is taken for a start code.
            if (code < kFirstVideo || code > kLastVideo) {
                if (!Skip(length)) return false;
                continue;
            }
            const int64_t header = HeaderLength(length);
            if (header < 0) return false;
            // What remains of the packet after its header is video, which `Next` hands out byte by
            // byte.
            _left = length - header;
            if (_left > 0) return true;
        }
    }
    // Reads a video packet's header; the bytes it took, or -1 at the end of the stream.
    int64_t HeaderLength(int64_t length) {
        int64_t used = 0;
        int c = Get();
        if (c < 0) return -1;
        ++used;
        if ((c & 0xC0) == 0x80) {  // the second coding's header: flags, then a counted rest
            const int flags = Get(), rest = Get();
            if (flags < 0 || rest < 0 || !Skip(std::min<int64_t>(rest, length - 3))) return -1;
            // Three bytes are the flags and the count itself: a packet of 2028 bytes with a count
            // of 10 has a 13-byte header and 2015 bytes of video. The result is held to the
            // packet's length.
            return std::min<int64_t>(length, 3 + rest);
        }
        // The first coding may put stuffing bytes of 0xFF before its header.
        while (c == 0xFF && used < length) {
            if ((c = Get()) < 0) return -1;
            ++used;
        }
        if ((c & 0xC0) == 0x40) {  // buffer size
            if (!Skip(1) || (c = Get()) < 0) return -1;
            used += 2;
        }
        // The time stamps' first byte is already read as `c`, so 4 more bytes follow for one stamp
        // and 9 for two.
        const int64_t stamps = (c & 0xF0) == 0x20 ? 4 : (c & 0xF0) == 0x30 ? 9 : 0;
        if (!Skip(std::min(stamps, length - used))) return -1;
        return std::min(length, used + stamps);
    }

    std::ifstream& _in;
    std::vector<uint8_t> _buffer = std::vector<uint8_t>(1 << 20);
    size_t _at = 0, _got = 0;
    int64_t _offset = 0, _left = 0;
};

}  // namespace

// Lists the groups in file order, each with the pack where playing can start and the number of
// frames before it. An empty result comes with `error` set, whether the file could not be read or
// holds no group.
std::vector<GroupStart> FindGroupStarts(const std::string& path, std::string* error) {
    std::ifstream in;
    if (!fw::OpenFileStreamForReading(in, path)) {
        *error = "cannot read " + path;
        return {};
    }
    constexpr uint8_t kPicture = 0x00, kExtension = 0xB5, kSequence = 0xB3, kGroup = 0xB8;
    constexpr uint8_t kPictureCoding = 8, kFramePicture = 3;
    std::vector<GroupStart> starts;
    VideoBytes video(in);
    uint32_t window = 0xFFFFFFFF;
    uint8_t byte = 0;
    int64_t offset = 0, last_pack = -1;
    std::array<int64_t, 4> offsets{};  // where the last four video bytes lay in the file
    // Pictures are counted in fields, so that a pair of field pictures counts as one frame.
    int64_t fields = 0;
    int64_t sequence_pack = -1;  // the pack of a sequence header that no picture has followed yet
    int after_picture = -1;      // bytes seen of a picture coding extension, -1 when none is awaited
    bool field_picture = false;
    for (int64_t count = 0; video.Next(&byte, &offset); ++count) {
        window = (window << 8) | byte;
        // A ring of four offsets. At count 7 slot 3 is written, and slot (7 + 1) % 4 = 0 holds
        // count 4, the first byte of a start code that ends here.
        offsets[size_t(count % 4)] = offset;
        if (after_picture >= 0) {
            // Counts the bytes after the extension's start code. The high half of the first names
            // the kind of extension, and the low two bits of the third tell a frame from a single
            // field.
            ++after_picture;
            if (after_picture == 1 && (byte >> 4) != kPictureCoding) after_picture = -1;
            else if (after_picture == 3) {
                field_picture = (byte & 3) != kFramePicture;
                // The picture's header added 2 fields. Two field pictures so give 2 - 1 + 2 - 1 =
                // 2, one frame.
                if (field_picture) --fields;  // counted as a frame when its header came
                after_picture = -1;
            }
        }
        if ((window & 0xFFFFFF00u) != 0x100u) continue;
        const uint8_t code = uint8_t(window);
        // A start code may be split between two packets: it begins where its first byte lay.
        const int64_t pack = offsets[size_t((count + 1) % 4)] / kPackSize;
        if (code == kSequence) {
            sequence_pack = pack;
        } else if (code == kGroup) {
            // Playing starts at the sequence header that leads the group, where there is one.
            const int64_t entry = sequence_pack >= 0 ? sequence_pack : pack;
            // Two groups that start in the same pack give one entry, the first, because the disc
            // is addressed by whole packs.
            if (entry != last_pack) starts.push_back({entry, fields / 2});
            last_pack = entry;
            sequence_pack = -1;
        } else if (code == kPicture) {
            fields += 2;
            // A sequence header followed by a picture does not lead a later group, so it is
            // forgotten here.
            sequence_pack = -1;
            after_picture = -1;
        } else if (code == kExtension) {
            after_picture = 0;
        }
    }
    if (starts.empty()) *error = path + " holds no group of pictures";
    return starts;
}

namespace {

// Makes both files of one image. The steps depend on each other: `Write` sets each track's
// `packs`, `Layout` needs them to set `start` and the sector numbers, and `TrackOne` needs all of
// these. `Psd` must run before `Lot` and `Info`, which use its offsets and size. The disc is held
// by reference and changed, so it must outlive the writer.
class Writer {
public:
    Writer(Disc& disc, const std::function<bool(int)>& progress) : _disc(disc), _progress(progress) {}

    // Writes into `bin` and `cue`; a failure names the files they become, `shown_bin` and
    // `shown_cue`, with the reason.
    bool Write(const std::string& bin, const std::string& cue, const std::string& shown_bin,
               const std::string& shown_cue, std::string* error);

private:
    void Layout();
    std::vector<uint8_t> TrackOne();
    std::vector<uint8_t> Info() const;
    std::vector<uint8_t> Entries() const;
    std::vector<uint8_t> Lot() const;
    std::vector<uint8_t> Psd();
    std::vector<uint8_t> Tracks() const;
    std::vector<uint8_t> Search() const;

    Disc& _disc;
    const std::function<bool(int)>& _progress;
    // Filled by `Psd` in the order of the descriptors, and read by `Lot`.
    std::vector<uint32_t> _offsets;  // each descriptor's offset in the PSD, in multiplier units
    std::vector<uint8_t> _psd;
    int64_t _track_one = 0, _total = 0;
    int64_t _psd_sectors = 0, _tracks_sector = 0, _search_sector = 0, _fs_end = 0;
};

// The disc's identification sector. It takes the size of `_psd`, so that must be built already.
std::vector<uint8_t> Writer::Info() const {
    std::vector<uint8_t> d(2048, 0);
    std::memcpy(d.data(), _disc.super ? "SUPERVCD" : "VIDEO_CD", 8);
    d[8] = _disc.super ? 1 : 2;
    d[9] = 0;
    Text(&d[10], _disc.volume, 16);
    Be16(&d[26], 1);
    Be16(&d[28], 1);
    // One bit per track marks PAL, lowest bit first: the tenth track, `t` = 9, is bit 1 of byte
    // 31.
    for (size_t t = 0; t < _disc.tracks.size() && t < 98; ++t)
        if (_disc.tracks[t].pal) d[30 + t / 8] |= uint8_t(1u << (t % 8));
    Be32(&d[44], uint32_t(_psd.size()));
    Msf(-150, &d[48]);  // no segment play items: 00:00:00
    d[51] = kOffsetMultiplier;
    Be16(&d[52], uint16_t(_disc.descriptors.size()));
    Be16(&d[54], 0);
    return d;
}

std::vector<uint8_t> Writer::Entries() const {
    std::vector<uint8_t> d(2048, 0);
    std::memcpy(d.data(), "ENTRYVCD", 8);
    d[8] = _disc.super ? 1 : 2;
    Be16(&d[10], uint16_t(_disc.entries.size()));
    for (size_t i = 0; i < _disc.entries.size() && i < 500; ++i) {
        const Entry& e = _disc.entries[i];
        // `track` counts from 0 and CD track 1 holds the file system, so the first stream is CD
        // track 2. The number is stored as decimal digits, like the time after it.
        d[12 + 4 * i] = Bcd(e.track + 2);
        Msf(_disc.tracks[size_t(e.track)].start + e.pack, &d[12 + 4 * i + 1]);
    }
    return d;
}

// Maps a list's number to its offset in the PSD. Numbers start from 1, so list `i + 1` lies at
// byte 2 * (i + 1), and unused places stay 0xFFFF.
std::vector<uint8_t> Writer::Lot() const {
    std::vector<uint8_t> d(size_t(kLotSectors) * 2048, 0xFF);
    Be16(&d[0], 0);
    for (size_t i = 0; i < _offsets.size(); ++i) Be16(&d[2 + 2 * i], _offsets[i]);
    return d;
}

// Works in two passes because a link may point to a later descriptor, whose offset must be known
// before the link is written.
std::vector<uint8_t> Writer::Psd() {
    // Offsets first: each descriptor's size is known without its links.
    _offsets.clear();
    uint32_t at = 0;
    for (const Descriptor& desc : _disc.descriptors) {
        _offsets.push_back(at / kOffsetMultiplier);
        const size_t size = desc.selection ? 20 + 2 * desc.choices.size() : 14 + 2 * desc.items.size();
        // Sizes are rounded up so that each descriptor starts on a whole unit. If the unit is 8
        // bytes, a selection with 3 choices takes 26 bytes, rounded to 32, and the next offset is
        // 4 higher.
        at += uint32_t((size + kOffsetMultiplier - 1) / kOffsetMultiplier * kOffsetMultiplier);
    }
    std::vector<uint8_t> d(at, 0);
    // Turns a descriptor's index into its offset. A negative or too large index becomes `kNoList`,
    // so an absent link needs no special case at the callers.
    auto link = [this](int index) -> uint16_t {
        return index < 0 || size_t(index) >= _offsets.size() ? kNoList : uint16_t(_offsets[size_t(index)]);
    };
    for (size_t i = 0; i < _disc.descriptors.size(); ++i) {
        const Descriptor& desc = _disc.descriptors[i];
        uint8_t* p = &d[_offsets[i] * kOffsetMultiplier];
        // The same number from 1 that places the descriptor in the table of `Lot`.
        const uint16_t lid = uint16_t(i + 1);
        if (desc.selection) {
            p[0] = 0x18;
            p[1] = 0;
            p[2] = uint8_t(desc.choices.size());
            p[3] = 1;  // selections are numbered from 1
            Be16(p + 4, lid);
            Be16(p + 6, link(desc.previous));
            Be16(p + 8, link(desc.next));
            Be16(p + 10, link(desc.back));
            Be16(p + 12, link(desc.default_choice));
            Be16(p + 14, kNoList);  // no time-out
            p[16] = 0xFF;            // wait for a choice
            p[17] = 1;               // shown once, then it waits
            Be16(p + 18, desc.items.empty() ? 0 : desc.items[0]);
            for (size_t c = 0; c < desc.choices.size(); ++c) Be16(p + 20 + 2 * c, link(desc.choices[c]));
        } else {
            p[0] = 0x10;
            p[1] = uint8_t(desc.items.size());
            Be16(p + 2, lid);
            Be16(p + 4, link(desc.previous));
            Be16(p + 6, link(desc.next));
            Be16(p + 8, link(desc.back));
            // The playing time is in fifteenths of a second: 60 seconds give 900. Longer times
            // stop at the field's largest value.
            Be16(p + 10, uint16_t(std::min(desc.seconds * 15, 0xFFFF)));
            p[12] = 0;  // no wait after each item
            p[13] = 0;
            for (size_t k = 0; k < desc.items.size(); ++k) Be16(p + 14 + 2 * k, desc.items[k]);
        }
    }
    return d;
}

// The super video CD's track table: a three-byte playing time for each track, followed by one byte
// for each track's contents.
std::vector<uint8_t> Writer::Tracks() const {
    std::vector<uint8_t> d(2048, 0);
    std::memcpy(d.data(), "TRACKSVD", 8);
    d[8] = 1;
    d[10] = uint8_t(_disc.tracks.size());
    for (size_t t = 0; t < _disc.tracks.size(); ++t) {
        const int64_t frames = int64_t(_disc.tracks[t].seconds * 75);
        // A duration, so the 150 that `Msf` adds is taken off first: 10 seconds are 750 frames,
        // passed as 600 and stored as 00:10:00.
        Msf(frames - 150, &d[11 + 3 * t]);
    }
    // Each track: one sound stream (bits 0-1) and its video standard (bits 2-4: 3 NTSC, 7 PAL).
    for (size_t t = 0; t < _disc.tracks.size(); ++t)
        d[11 + 3 * _disc.tracks.size() + t] = uint8_t(1 | ((_disc.tracks[t].pal ? 7 : 3) << 2));
    return d;
}

// The size depends only on the tracks' `seconds`, not on where they start. `Layout` relies on this
// when it asks for the size before the start sectors are set.
std::vector<uint8_t> Writer::Search() const {
    // Scan points every half second over the tracks.
    std::vector<uint8_t> d(13, 0);
    std::memcpy(d.data(), "SEARCHSV", 8);
    d[8] = 1;
    d[12] = 1;  // the interval: half a second
    uint32_t points = 0;
    for (const Track& t : _disc.tracks) {
        // At least one point, so that a track shorter than half a second still appears in the
        // table.
        const int64_t count = std::max<int64_t>(1, int64_t(t.seconds * 2));
        for (int64_t k = 0; k < count && points < 0xFFFF; ++k, ++points) {
            uint8_t msf[3];
            // Spreads the points evenly over the packs, assuming a steady rate: with 600 packs and
            // 16 points, point 4 lies 150 sectors after the start.
            Msf(t.start + t.packs * k / count, msf);
            d.insert(d.end(), msf, msf + 3);
        }
    }
    // Written through the vector afresh, since the inserts above may have moved its storage. The
    // table is then filled up to whole sectors: 7200 points take 13 + 21600 bytes, which makes 11
    // sectors.
    Be16(&d[10], points);
    d.resize((d.size() + 2047) / 2048 * 2048, 0);
    return d;
}

// Gives everything its sector: the control files one after another in track 1, then the streams.
// `TrackOne` and `Write` must follow the same sums, or the addresses stored on the disc point
// elsewhere.
void Writer::Layout() {
    _psd = Psd();
    _psd_sectors = int64_t((_psd.size() + 2047) / 2048);
    int64_t next = kPsdSector + std::max<int64_t>(1, _psd_sectors);
    if (_disc.super) {
        _tracks_sector = next++;
        _search_sector = next;
        next += int64_t(Search().size() / 2048);
    }
    _fs_end = next;
    // Track 1 is at least 300 sectors long, the four seconds a CD track must have, even when its
    // files need less.
    _track_one = std::max<int64_t>(300, next);
    int64_t lba = _track_one;
    for (Track& t : _disc.tracks) {
        lba += kPregap;
        // The first sector with stream data, after the gap and the front margin. Entry points,
        // search points and directory records are all taken from it.
        t.start = lba + kFrontMargin;
        lba += kFrontMargin + t.packs + kRearMargin;
    }
    _total = lba;
}

// Builds the 2048 user bytes of each track 1 sector in memory; `Write` adds the raw framing.
// Sectors that are not filled here stay zero.
std::vector<uint8_t> Writer::TrackOne() {
    std::vector<uint8_t> user(size_t(_track_one) * 2048, 0);
    auto sector = [&user](int64_t n) { return &user[size_t(n) * 2048]; };
    const char* control = _disc.super ? "SVCD" : "VCD";
    const char* ext = _disc.super ? ".SVD;1" : ".VCD;1";
    std::vector<Folder> folders;
    folders.push_back({"", 20, {}});
    folders.push_back({"CDI", 21, {}});
    folders.push_back({"EXT", 22, {}});
    Folder mpeg{_disc.super ? "MPEG2" : "MPEGAV", 23, {}};
    for (size_t t = 0; t < _disc.tracks.size(); ++t) {
        char name[32];
        // The two-digit number keeps the names in sorted order, as a directory needs them.
        std::snprintf(name, sizeof name, _disc.super ? "AVSEQ%02d.MPG;1" : "AVSEQ%02d.DAT;1", int(t + 1));
        // The size counts 2048 bytes per sector, as the file system does, although form-2 sectors
        // carry more.
        mpeg.files.push_back({name, uint32_t(_disc.tracks[t].start), uint32_t(_disc.tracks[t].packs * 2048), true});
    }
    folders.push_back(mpeg);
    folders.push_back({"SEGMENT", 24, {}});
    Folder controlf{control, 25, {}};
    // The files are added in the order of their names, including the two super video CD files at
    // the end; a new one has to go in its sorted place.
    controlf.files.push_back({std::string("ENTRIES") + ext, kEntriesSector, 2048, false});
    controlf.files.push_back({std::string("INFO") + ext, kInfoSector, 2048, false});
    controlf.files.push_back({std::string("LOT") + ext, kLotSector, uint32_t(kLotSectors) * 2048, false});
    controlf.files.push_back({std::string("PSD") + ext, kPsdSector, uint32_t(_psd.size()), false});
    if (_disc.super) {
        controlf.files.push_back({"SEARCH.DAT;1", uint32_t(_search_sector), uint32_t(Search().size()), false});
        controlf.files.push_back({"TRACKS.SVD;1", uint32_t(_tracks_sector), 2048, false});
    }
    folders.push_back(controlf);
    // Folders in the order a path table wants them: the root, then its children by name.
    std::sort(folders.begin() + 1, folders.end(), [](const Folder& a, const Folder& b) { return a.name < b.name; });
    uint32_t extent = 20;
    // The final extents are given after sorting, so those in the lists above are only
    // placeholders. Six folders take sectors 20 to 25, behind the path tables at 18 and 19.
    for (Folder& f : folders) f.extent = extent++;
    // The root lists its folders.
    {
        uint8_t* d = sector(folders[0].extent);
        size_t at = 0;
        at += Record(d + at, std::string(1, '\0'), folders[0].extent, 2048, true, kXaDirectory);
        // The root has no parent and names itself as one.
        at += Record(d + at, std::string(1, '\1'), folders[0].extent, 2048, true, kXaDirectory);
        for (size_t i = 1; i < folders.size(); ++i)
            at += Record(d + at, folders[i].name, folders[i].extent, 2048, true, kXaDirectory);
    }
    for (size_t i = 1; i < folders.size(); ++i) FolderSector(sector(folders[i].extent), folders[i], folders[0].extent);
    // Path tables, little- and big-endian.
    std::vector<uint8_t> path_l, path_m;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string name = i == 0 ? std::string(1, '\0') : folders[i].name;
        uint8_t entry[40] = {};
        entry[0] = uint8_t(name.size());
        // An entry is padded to an even length: "CDI" takes 8 + 3 + 1 = 12 bytes.
        const size_t len = 8 + name.size() + (name.size() % 2);
        std::memcpy(entry + 8, name.data(), name.size());
        Le32(entry + 2, folders[i].extent);
        // The parent's number in the table: the root is 1, and every folder here, the root
        // included, has it as parent.
        Le16(entry + 6, 1);
        path_l.insert(path_l.end(), entry, entry + len);
        // The same buffer is reused, with just the two numbers overwritten in the other byte
        // order.
        Be32(entry + 2, folders[i].extent);
        Be16(entry + 6, 1);
        path_m.insert(path_m.end(), entry, entry + len);
    }
    std::memcpy(sector(18), path_l.data(), path_l.size());
    std::memcpy(sector(19), path_m.data(), path_m.size());
    // The primary volume descriptor and the set terminator.
    uint8_t* pvd = sector(16);
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    Text(pvd + 8, "CD-RTOS CD-BRIDGE", 32);
    Text(pvd + 40, _disc.volume, 32);
    // The size of the whole image, not of track 1 alone, since the streams' directory records
    // point into later tracks.
    Both32(pvd + 80, uint32_t(_total));
    Both16(pvd + 120, 1);
    Both16(pvd + 124, 1);
    Both16(pvd + 128, 2048);
    Both32(pvd + 132, uint32_t(path_l.size()));
    Le32(pvd + 140, 18);
    Be32(pvd + 148, 19);
    Record(pvd + 156, std::string(1, '\0'), folders[0].extent, 2048, true, kXaDirectory);
    // `Record` has written 48 bytes, 14 more than fit here. The text field filled next starts at
    // 156 + 34 = 190 and covers the surplus, so it must come after this.
    pvd[156] = 34;  // the root's record here has no system use field
    Text(pvd + 190, "", 128);
    Text(pvd + 318, "", 128);
    Text(pvd + 446, "", 128);
    Text(pvd + 574, "CDI/CDI_VCD.APP;1", 128);
    Text(pvd + 702, "", 37);
    Text(pvd + 739, "", 37);
    Text(pvd + 776, "", 37);
    for (int k = 0; k < 4; ++k) {
        // Sixteen zero digits and a zero byte stand for a date that is not given.
        std::memset(pvd + 813 + 17 * k, '0', 16);
        pvd[813 + 17 * k + 16] = 0;
    }
    pvd[881] = 1;
    // This mark tells readers that the sectors and directory records use the extended
    // architecture.
    std::memcpy(pvd + 1024, "CD-XA001", 8);
    uint8_t* end = sector(17);
    end[0] = 255;
    std::memcpy(end + 1, "CD001", 5);
    end[6] = 1;
    // The control files.
    std::memcpy(sector(kInfoSector), Info().data(), 2048);
    std::memcpy(sector(kEntriesSector), Entries().data(), 2048);
    const auto lot = Lot();
    std::memcpy(sector(kLotSector), lot.data(), lot.size());
    std::memcpy(sector(kPsdSector), _psd.data(), _psd.size());
    if (_disc.super) {
        std::memcpy(sector(_tracks_sector), Tracks().data(), 2048);
        const auto search = Search();
        std::memcpy(sector(_search_sector), search.data(), search.size());
    }
    return user;
}

bool Writer::Write(const std::string& bin, const std::string& cue, const std::string& shown_bin,
                   const std::string& shown_cue, std::string* error) {
    const auto cannot_write = [&](const std::string& shown, int why) {
        *error = "cannot write " + shown + ": " + std::strerror(why);
        return false;
    };
    for (Track& t : _disc.tracks) {
        std::error_code ec;
        // The size is taken first, because the layout and thus track 1, which is written before
        // any stream, depend on it. A file shorter than one pack is refused.
        const auto size = fs::file_size(t.path, ec);
        if (ec || size < uint64_t(kPackSize)) {
            *error = "cannot read " + t.path;
            return false;
        }
        // A last partial pack counts as a whole one.
        t.packs = int64_t((size + kPackSize - 1) / kPackSize);
    }
    Layout();
    const std::vector<uint8_t> user = TrackOne();
    std::FILE* out = std::fopen(bin.c_str(), "wb");
    if (!out)
        return cannot_write(shown_bin, errno);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(out, &std::fclose);
    std::vector<uint8_t> raw(kRawSector);
    int64_t lba = 0;
    int last_percent = -1;
    // Writes the sector in `raw` and moves `lba` on, so a sector must be sealed with `lba` before
    // this call. Returns false on a write error or when the caller stops the make, with `error`
    // set.
    auto put = [&]() -> bool {
        if (std::fwrite(raw.data(), 1, raw.size(), file.get()) != raw.size())
            return cannot_write(shown_bin, errno);
        ++lba;
        const int percent = int(lba * 100 / std::max<int64_t>(1, _total));
        // The callback runs only when the whole percentage changes, not for each sector, and its
        // answer of false stops the writing.
        if (percent != last_percent && _progress) {
            last_percent = percent;
            if (!_progress(percent)) {
                *error = "stopped";
                return false;
            }
        }
        return true;
    };
    // Track 1: form-1 sectors, the file system's; the last one ends the record and the file.
    for (int64_t s = 0; s < _track_one; ++s) {
        std::fill(raw.begin(), raw.end(), 0);
        // The first 16 sectors and the fill after the control files are empty and carry no data
        // mark.
        const bool in_fs = s >= 16 && s < _fs_end;
        // 0x08 marks data, and 0x81 adds the end of a record and of a file. Sector 17, the set
        // terminator, gets 0x89, and so does the last control sector.
        const uint8_t submode = uint8_t(in_fs ? 0x08 : 0x00) | uint8_t(s == 17 || s == _fs_end - 1 ? 0x81 : 0);
        const uint8_t sub[4] = {0, 0, submode, 0};
        std::memcpy(&raw[16], sub, 4);
        // The subheader is stored twice, as the sector format asks.
        std::memcpy(&raw[20], sub, 4);
        std::memcpy(&raw[24], &user[size_t(s) * 2048], 2048);
        SealSector(raw.data(), lba, true);
        if (!put()) return false;
    }
    for (const Track& t : _disc.tracks) {
        // The stream object is given the gap and the front margin as one lead-in, so its reads
        // cover the whole track from the first gap sector on.
        const int64_t lead_in = (kPregap + kFrontMargin) * int64_t(kPackSize), lead_out = kRearMargin * int64_t(kPackSize);
        disc::content::TVideoTrackStream stream(t.path, 0, t.packs * kPackSize, lead_in, lead_out, 0);
        std::vector<uint8_t> sector(2336);
        // The same sum as in `Layout`; a difference would shift all later tracks against their
        // stored addresses.
        const int64_t sectors = kPregap + kFrontMargin + t.packs + kRearMargin;
        for (int64_t s = 0; s < sectors; ++s) {
            if (stream.Read(sector.data(), 2336) != 2336) {
                *error = "cannot read " + t.path;
                return false;
            }
            std::fill(raw.begin(), raw.end(), 0);
            // A read gives a sector's 2336 bytes from the subheader on. `SealSector` adds the 16
            // bytes before them and writes the checksum into the last four.
            std::memcpy(&raw[16], sector.data(), 2336);
            SealSector(raw.data(), lba, false);
            if (!put()) return false;
        }
    }
    // Buffered data may fail to reach the disk only now, and the result of the later automatic
    // `fclose` is not looked at.
    if (std::fflush(file.get()) != 0)
        return cannot_write(shown_bin, errno);
    // A stream need not set `errno` when it fails, so an older value must not be left to be
    // reported; `EIO` stands in when none was set.
    errno = 0;
    std::ofstream sheet(cue);
    sheet << "FILE " << CueQuotedName(fs::path(bin).filename().string()) << " BINARY\r\n";
    sheet << "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
    int64_t at = _track_one;
    for (size_t t = 0; t < _disc.tracks.size(); ++t) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d MODE2/2352\r\n", int(t + 2));
        // Index 00 is where the gap starts and index 01 where it ends. The gap's sectors are in
        // the data file, so both are positions in it.
        sheet << line << "    INDEX 00 " << MsfText(at) << "\r\n    INDEX 01 " << MsfText(at + kPregap) << "\r\n";
        at += kPregap + kFrontMargin + _disc.tracks[t].packs + kRearMargin;
    }
    // Closed before the test, so that a failure to flush the last text is seen as well.
    sheet.close();
    if (!sheet)
        return cannot_write(shown_cue, errno != 0 ? errno : EIO);
    return true;
}

}  // namespace

// Makes the image in one call and returns false with `error` set on failure. `disc` is changed
// along the way: its tracks get their `packs` and `start`.
bool WriteImage(Disc& disc, const std::string& bin, const std::string& cue, std::string* error,
                const std::function<bool(int)>& progress) {
    // A CD holds 99 tracks, and the file system takes the first.
    if (disc.tracks.empty() || disc.tracks.size() > 98) {
        *error = "a video CD holds 1 to 98 tracks";
        return false;
    }
    if (disc.entries.size() > 500) {
        *error = "a video CD holds at most 500 entry points";
        return false;
    }
    if (disc.descriptors.empty() || disc.descriptors.size() > 32767) {
        *error = "a video CD's playback control needs 1 to 32767 lists";
        return false;
    }
    // Both files are made in a work folder beside the sheet under their own names, as the sheet
    // names its data file, and put in place once both are whole: a make that fails or is stopped
    // leaves an older image of those names as it was.
    AtomicFolder work(cue);
    if (!work.IsReady()) {
        *error = work.LastError();
        return false;
    }
    const std::string bin_made = JoinPath(work.WorkFolder(), FileNameOf(bin));
    const std::string cue_made = JoinPath(work.WorkFolder(), FileNameOf(cue));
    Writer writer(disc, progress);
    // The data file is put in place first, so a new sheet appears only once the file it names is
    // there. `Write` has closed both files by then.
    return writer.Write(bin_made, cue_made, bin, cue, error) && CommitTemporary(bin_made, bin, error) &&
           CommitTemporary(cue_made, cue, error);
}

}  // namespace fw::vcd
