/*
 * Tells which kind of DV a frame holds by reading fixed bytes of its first DIF sequence, and maps
 * kinds to names and stream codes. For an AVI file, the stream's type or code only picks the
 * stream; its first chunk is then read and judged by the same frame test. `SourcePackByte` serves
 * both the kind and the channel count, and its callers must check the frame's size first. Nothing
 * is kept between calls.
 */
#include "platform/multimedia/dv_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/multimedia/avi_reader.h"
#include "platform/system/files.h"

namespace fw {
namespace {

constexpr size_t kSequenceBytes = 12000;
constexpr size_t kBlockBytes = 80;
constexpr uint8_t kPackSource = 0x60;

// Puts the first character in the lowest byte, as AVI files store these codes: "dvsd" becomes
// 0x64737664. Being constexpr, it can serve as a case label, and the array size admits only
// four-character literals.
constexpr DWORD Code(const char (&text)[5]) {
    return DWORD(uint8_t(text[0])) | DWORD(uint8_t(text[1])) << 8 | DWORD(uint8_t(text[2])) << 16 |
           DWORD(uint8_t(text[3])) << 24;
}

// Folds each byte by itself; masking to 0..255 keeps the argument within what `tolower` accepts.
DWORD Lower(DWORD code) {
    DWORD lower = 0;
    for (int i = 0; i < 4; ++i)
        lower |= DWORD(std::tolower(int((code >> (8 * i)) & 0xFF))) << (8 * i);
    return lower;
}

// The third data byte of the first source pack in the VAUX blocks (3 to 5) of the first
// sequence, or -1 when the frame carries none.
int SourcePackByte(const uint8_t* frame) {
    for (size_t block = 3; block <= 5; ++block) {
        // A block is a 3-byte ID followed by 15 packs of 5 bytes, each with its type first. Block
        // 3 starts at 240, so its packs start at 243. The last byte looked at lies in block 5, so
        // the frame must hold at least 480 bytes.
        const uint8_t* packs = frame + block * kBlockBytes + 3;
        for (int p = 0; p < 15; ++p)
            if (packs[p * 5] == kPackSource) return packs[p * 5 + 3];
    }
    return -1;
}

}  // namespace

DvVideoKind DvKindOfFrame(const uint8_t* frame, size_t size) {
    if (frame == nullptr || size < kSequenceBytes) return DvVideoKind::kUnknown;
    // The header block: section 0, sequence 0, block 0, and the zero bit after the DSF bit.
    if ((frame[0] >> 5) != 0 || (frame[1] >> 4) != 0 || frame[2] != 0 || (frame[3] & 0x40) != 0)
        return DvVideoKind::kUnknown;
    // VAUX blocks are section 2, blocks 0 to 2 of the sequence.
    for (size_t block = 3; block <= 5; ++block)
        if ((frame[block * kBlockBytes] >> 5) != 2) return DvVideoKind::kUnknown;
    // The signal type (STYPE, bits 4-0) says the rate and the lines; without a source pack the
    // frame is of 25 Mb/s.
    const int source = SourcePackByte(frame);
    // A missing pack (-1) counts as signal type 0, and only type 0 goes on to the APT test below.
    // A byte of 0xE4 masks to 0x04 and gives DVCPRO50 without looking at the APT.
    switch (source < 0 ? 0 : source & 0x1F) {
        case 0x00: break;
        case 0x04: return DvVideoKind::kDvcpro50;
        case 0x14:
        case 0x15:
        case 0x18: return DvVideoKind::kDvcproHd;
        default: return DvVideoKind::kUnknown;
    }
    // APT: 0 the consumer kind, 1 the 4:1:1 one.
    switch (frame[4] & 7) {
        case 0: return DvVideoKind::kConsumer;
        case 1: return DvVideoKind::kDvcpro25;
        default: return DvVideoKind::kUnknown;
    }
}

// Doesn't test the header block as `DvKindOfFrame` does, so a count of 1 is no proof of DV.
// Unlisted signal types also count as one channel.
size_t DvChannelsOfFrame(const uint8_t* frame, size_t size) {
    if (frame == nullptr || size < 6 * kBlockBytes) return 1;
    const int source = SourcePackByte(frame);
    switch (source < 0 ? 0 : source & 0x1F) {
        case 0x04:
        case 0x18: return 2;
        case 0x14:
        case 0x15: return 4;
        default: return 1;
    }
}

const char* DvKindName(DvVideoKind kind) {
    switch (kind) {
        case DvVideoKind::kConsumer: return "DV";
        case DvVideoKind::kDvcpro25: return "DVCPRO";
        case DvVideoKind::kDvcpro50: return "DVCPRO50";
        case DvVideoKind::kDvcproHd: return "DVCPRO HD";
        case DvVideoKind::kUnknown: break;
    }
    return "";
}

bool IsDvStreamCode(DWORD fourcc) {
    // The code is folded to lower case first, so new labels must be in lower case or they will
    // never match.
    switch (Lower(fourcc)) {
        case Code("dvsd"):
        case Code("dvsl"):
        case Code("dvhd"):
        case Code("dv25"):
        case Code("dv50"):
        case Code("dvh1"):
        case Code("dvpp"):
        case Code("dvcp"):
        case Code("dvc "):
        case Code("cdvc"):
        case Code("cdvh"):
        case Code("cdv5"):
        case Code("dvis"):
        case Code("pdvc"):
        case Code("dv1n"):
        case Code("dv1p"):
        case Code("dv5n"):
        case Code("dv5p"):
        case Code("dvhp"):
        case Code("dvhq"):
        case Code("dvh2"):
        case Code("dvh3"):
        case Code("dvh4"):
        case Code("dvh5"):
        case Code("dvh6"):
        case Code("mdvf"): return true;
        default: return false;
    }
}

DvVideoKind DvKindOfAviFile(const std::string& path) {
    const int fd = OpenFileForReading(path);
    if (fd < 0) return DvVideoKind::kUnknown;
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return DvVideoKind::kUnknown;
    AviReader avi;
    // Reads at an absolute offset and goes on after short or interrupted reads. Returns fewer
    // bytes than asked only at the end of the file, and -1 on an error.
    const auto read = [fd](uint64_t offset, void* buffer, uint32_t size) -> long {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd, static_cast<uint8_t*>(buffer) + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += size_t(n);
        }
        return long(done);
    };
    if (!avi.Open(read, uint64_t(info.st_size))) return DvVideoKind::kUnknown;
    for (const AviReader::Stream& stream : avi.Streams()) {
        const bool interleaved = stream.type == Code("iavs");
        // The handler may be missing or say something else, so the format's own code counts too:
        // biCompression, bytes 16 to 19 of the BITMAPINFOHEADER.
        const bool video = stream.type == Code("vids") &&
                           (IsDvStreamCode(stream.handler) ||
                            (stream.format.size() >= 20 &&
                             IsDvStreamCode(DWORD(stream.format[16]) | DWORD(stream.format[17]) << 8 |
                                            DWORD(stream.format[18]) << 16 | DWORD(stream.format[19]) << 24)));
        // A DV stream without chunks is passed over, and a later one may still decide.
        if ((!interleaved && !video) || stream.chunks.empty()) continue;
        // One sequence is enough for the test. A shorter chunk is read whole and then comes out as
        // unknown, since `DvKindOfFrame` wants all 12000 bytes.
        std::vector<uint8_t> first(std::min<uint32_t>(stream.chunks.front().size, uint32_t(kSequenceBytes)));
        if (read(stream.chunks.front().offset, first.data(), uint32_t(first.size())) != long(first.size()))
            return DvVideoKind::kUnknown;
        return DvKindOfFrame(first.data(), first.size());
    }
    return DvVideoKind::kUnknown;
}

// Each code returned for a known kind is also one that `IsDvStreamCode` accepts; keep the two in
// step.
DWORD DvStreamCodeOf(DvVideoKind kind) {
    switch (kind) {
        case DvVideoKind::kConsumer:
        case DvVideoKind::kDvcpro25: return Code("dvsd");
        case DvVideoKind::kDvcpro50: return Code("dv50");
        case DvVideoKind::kDvcproHd: return Code("dvh1");
        case DvVideoKind::kUnknown: break;
    }
    return 0;
}

}  // namespace fw
