#include "common/dv/dv_util.h"

#include <array>

#include "platform/object/trace.h"

namespace fw {
namespace {

constexpr size_t kDifBlockBytes = 80;
constexpr size_t kSequenceBytes = 12000;
constexpr int kPacksPerVauxBlock = 15;
constexpr int kSyncBlocksPerSubcode = 6;
constexpr size_t kMaxVauxPacks = 45;

constexpr uint8_t kPackTitleTimecode = 0x13;
constexpr uint8_t kPackSourceControl = 0x61;
constexpr uint8_t kPackRecordingDate = 0x62;
constexpr uint8_t kPackRecordingTime = 0x63;
constexpr uint8_t kNoInformation = 0xFF;

// The packs of the VAUX of the first DIF sequence, by type; a later pack of one type wins.
struct VauxTable {
    uint8_t count = 0;
    std::array<uint8_t, 256> index;
    std::array<std::array<uint8_t, 4>, kMaxVauxPacks> data{};

    explicit VauxTable(const uint8_t* sequence) {
        index.fill(kNoInformation);
        for (int block = 3; block <= 5; ++block) {
            const uint8_t* packs = sequence + block * kDifBlockBytes + 3;
            for (int p = 0; p < kPacksPerVauxBlock; ++p) {
                const uint8_t* pack = packs + p * 5;
                if (pack[0] == kNoInformation || count >= kMaxVauxPacks)
                    continue;
                index[pack[0]] = count;
                for (int i = 0; i < 4; ++i)
                    data[count][i] = pack[1 + i];
                ++count;
            }
        }
    }
    const uint8_t* Find(uint8_t type) const {
        return index[type] == kNoInformation ? nullptr : data[index[type]].data();
    }
};

// Sequences of the frame as its DSF bit says, but no more than lie inside `size`.
size_t SequenceCount(const uint8_t* frame, size_t size) {
    if (size < 4)
        return 0;
    const size_t wanted = (frame[3] & 0x80) ? 12 : 10;
    const size_t whole = size / kSequenceBytes;
    return wanted < whole ? wanted : whole;
}

// Data bytes of the first pack of `type` in the subcode blocks of every sequence, or null.
const uint8_t* FindSubcodePack(const uint8_t* frame, size_t size, uint8_t type) {
    const size_t sequences = SequenceCount(frame, size);
    for (size_t s = 0; s < sequences; ++s) {
        for (int block = 1; block <= 2; ++block) {
            const uint8_t* sync_blocks = frame + s * kSequenceBytes + block * kDifBlockBytes + 3;
            for (int b = 0; b < kSyncBlocksPerSubcode; ++b) {
                const uint8_t* pack = sync_blocks + b * 8 + 3;
                if (pack[0] == type)
                    return pack + 1;
            }
        }
    }
    return nullptr;
}

// Data bytes of the first pack of `type` in the VAUX blocks of every sequence, or null.
const uint8_t* FindVauxPack(const uint8_t* frame, size_t size, uint8_t type) {
    const size_t sequences = SequenceCount(frame, size);
    for (size_t s = 0; s < sequences; ++s) {
        for (int block = 3; block <= 5; ++block) {
            const uint8_t* packs = frame + s * kSequenceBytes + block * kDifBlockBytes + 3;
            for (int p = 0; p < kPacksPerVauxBlock; ++p) {
                if (packs[p * 5] == type)
                    return packs + p * 5 + 1;
            }
        }
    }
    return nullptr;
}

int Bcd(uint8_t byte, int tens_bits) {
    return (byte & 0x0F) + 10 * ((byte >> 4) & ((1 << tens_bits) - 1));
}

// Frames, seconds, minutes, hours in the time code's digit widths.
void DecodeTime(const uint8_t* data, int* hours, int* minutes, int* seconds, int* frames) {
    *frames = Bcd(data[0] & 0x3F, 2);
    *seconds = Bcd(data[1] & 0x7F, 3);
    *minutes = Bcd(data[2] & 0x7F, 3);
    *hours = Bcd(data[3] & 0x3F, 2);
}

}  // namespace

bool DvUtil::GetFrameAspectRatio(int* aspect, const uint8_t* frame, size_t size) {
    if (size < 3) {
        TracePrintf("DvUtil::GetFrameAspectRatio, buffer size too small: %d\n", static_cast<int>(size));
        return false;
    }
    if (size < kSequenceBytes)
        return false;
    const VauxTable vaux(frame);
    const uint8_t* control = vaux.Find(kPackSourceControl);
    if (control == nullptr)
        return false;
    switch (control[1] & 0x07) {
        case 0: *aspect = kDvAspect4x3; break;
        case 2:
        case 7: *aspect = kDvAspect16x9Anamorphic; break;
        case 6: *aspect = kDvAspect14x9Anamorphic; break;
        default: *aspect = kDvAspect16x9Letterbox; break;
    }
    return true;
}

bool DvUtil::GetFrameTimecode(const uint8_t* frame, size_t size, int* hours, int* minutes, int* seconds,
                              int* frames) {
    const uint8_t* data = FindSubcodePack(frame, size, kPackTitleTimecode);
    if (data == nullptr)
        return false;
    DecodeTime(data, hours, minutes, seconds, frames);
    return !(*frames > 30 || *seconds > 60 || *minutes > 60 || *hours > 3);
}

bool DvUtil::GetRecordingTime(const uint8_t* frame, size_t size, int* hours, int* minutes, int* seconds,
                              int* frames) {
    const uint8_t* data = FindVauxPack(frame, size, kPackRecordingTime);
    if (data == nullptr)
        return false;
    DecodeTime(data, hours, minutes, seconds, frames);
    if (*frames == 45)
        *frames = 0;
    return true;
}

bool DvUtil::GetRecordingDate(const uint8_t* frame, size_t size, int* day, int* month, int* year) {
    const uint8_t* data = FindVauxPack(frame, size, kPackRecordingDate);
    if (data == nullptr)
        return false;
    *day = Bcd(data[1], 2);
    *month = Bcd(data[2], 1);
    *year = Bcd(data[3], 4);
    return *month <= 12 && *day <= 31;
}

namespace {

// Section types of a DIF block's ID (its first byte's top three bits).
enum Section : uint8_t { kHeaderSection = 0, kSubcodeSection = 1, kVauxSection = 2, kAudioSection = 3, kVideoSection = 4 };
constexpr size_t kBlocksPerSequence = kSequenceBytes / kDifBlockBytes;

// What the block at `index` (0-149) of a DIF sequence is, and its number within its section: the
// header, two subcode and three VAUX blocks, then nine audio blocks each followed by fifteen video
// blocks.
void PlaceOfBlock(size_t index, Section* section, size_t* number) {
    if (index == 0) {
        *section = kHeaderSection, *number = 0;
    } else if (index < 3) {
        *section = kSubcodeSection, *number = index - 1;
    } else if (index < 6) {
        *section = kVauxSection, *number = index - 3;
    } else if ((index - 6) % 16 == 0) {
        *section = kAudioSection, *number = (index - 6) / 16;
    } else {
        *section = kVideoSection, *number = (index - 6) - (index - 6) / 16 - 1;
    }
}

}  // namespace

bool DvUtil::IsDvFrame(const uint8_t* frame, size_t size) {
    if (!frame || size == 0 || size % kSequenceBytes != 0)
        return false;
    // The header's DSF bit: 625 lines carry twelve sequences a channel, 525 lines ten.
    const size_t per_channel = (frame[3] & 0x80) ? 12 : 10;
    const size_t sequences = size / kSequenceBytes;
    if (sequences % per_channel != 0 || sequences / per_channel > 4)
        return false;
    for (size_t s = 0; s < sequences; ++s) {
        const uint8_t* sequence = frame + s * kSequenceBytes;
        for (size_t b = 0; b < kBlocksPerSequence; ++b) {
            const uint8_t* id = sequence + b * kDifBlockBytes;
            Section section;
            size_t number;
            PlaceOfBlock(b, &section, &number);
            if ((id[0] >> 5) != section || (id[1] >> 4) != s % per_channel || id[2] != number)
                return false;
        }
    }
    return true;
}

}  // namespace fw
