#include "app/media/files/sound_kind.h"

#include <algorithm>
#include <cstdio>

#include "app/foundation/astring.h"
#include "app/media/files/media_file.h"
#include "app/media/files/mp3_info.h"
#include "platform/multimedia/mmio.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

struct SoundKind {
    WORD tag;
    const char* name;
    bool read;
};

// The format tags of the WAVE header, with the names users know them by.
constexpr SoundKind kSoundKinds[] = {
    {0x0001, "PCM", true},
    {0x0002, "MS ADPCM", false},
    {0x0003, "floating-point", true},
    {0x0006, "A-law", true},
    {0x0007, "mu-law", true},
    {0x0010, "OKI ADPCM", false},
    {0x0011, "IMA ADPCM", false},
    {0x0014, "G.723 ADPCM", false},
    {0x0022, "TrueSpeech", false},
    {0x0031, "GSM", false},
    {0x0040, "G.721 ADPCM", false},
    // MPEG and MP3 files are read as such; their frames in a WAVE reach no decoder.
    {0x0050, "MPEG-in-WAVE", false},
    {0x0055, "MP3-in-WAVE", false},
    {0x0160, "Windows Media", false},
    {0x0161, "Windows Media", false},
    {0x0162, "Windows Media", false},
    {0x0163, "Windows Media", false},
    {0x0200, "Creative ADPCM", false},
    {0x2000, "AC-3", false},
};

constexpr WORD kExtensible = 0xFFFE;
// The extensible header's sub-format begins with the plain header's tag, 24 bytes into the chunk.
constexpr LONG kSubFormatAt = 24;
constexpr LONG kExtensibleChunk = 40;

constexpr FOURCC Id(const char (&code)[5]) {
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}

// The format tag that the file's "fmt " chunk names, the extensible header's sample kind in place of
// its own tag; 0 when the file is no RIFF WAVE or has no format chunk. Only the header is read, so a
// kind that no reader can measure is still named.
WORD StoredTag(const std::string& path) {
    HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READ);
    if (file == nullptr)
        return 0;
    WORD tag = 0;
    MMCKINFO riff{};
    riff.fccType = Id("WAVE");
    MMCKINFO chunk{};
    chunk.ckid = Id("fmt ");
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == 0 && mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == 0 &&
        chunk.cksize >= 16) {
        BYTE head[kExtensibleChunk] = {};
        const LONG wanted = LONG(std::min<DWORD>(chunk.cksize, kExtensibleChunk));
        if (mmioRead(file, head, wanted) == wanted) {
            tag = WORD(head[0] | head[1] << 8);
            if (tag == kExtensible && wanted >= kSubFormatAt + 2)
                tag = WORD(head[kSubFormatAt] | head[kSubFormatAt + 1] << 8);
        }
    }
    mmioClose(file, 0);
    return tag;
}

// The kind of the MP3 file's stream when the decoder cannot take it; empty otherwise.
std::string UntakenMpegKind(const std::optional<MpaFrame>& frame) {
    return frame && frame->version == 25 && frame->layer != 3 ? frame->KindName() : std::string();
}

}  // namespace

std::string UnreadSoundKind(const std::string& path) {
    if (!MediaFile::IsWavExtension(path))
        return {};
    const WORD tag = StoredTag(path);
    if (tag == 0)
        return {};
    for (const SoundKind& kind : kSoundKinds) {
        if (kind.tag == tag)
            return kind.read ? std::string() : std::string(kind.name);
    }
    char number[8];
    std::snprintf(number, sizeof number, "0x%04X", unsigned(tag));
    return number;
}

std::string UnreadSoundKindReason(const std::string& path) {
    const std::string kind = UnreadSoundKind(path);
    if (kind.empty())
        return {};
    AString text;
    text.FormatResource(ids::kSourceSoundKindUnread, kind.c_str());
    return text;
}

std::string UnplayableMp3Reason(const std::string& path) {
    Mp3Info info(path);
    const std::optional<MpaFrame> frame = info.IsValid() ? info.FindStreamFrame() : std::nullopt;
    std::string kind;
    if (!frame) {
        // Frames whose length no header gives are MPEG audio all the same: told by their kind.
        const std::optional<MpaFrame> free = info.FindFreeFormatFrame();
        if (!free)
            return AString::LoadResourceString(ids::kSourceIsNoSound);
        kind = "free-format " + free->KindName();
    } else {
        kind = UntakenMpegKind(frame);
    }
    if (kind.empty())
        return {};
    AString text;
    text.FormatResource(ids::kSourceSoundKindUnread, kind.c_str());
    return text;
}

}  // namespace fw
