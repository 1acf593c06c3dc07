/*
 * Cuts each call's bytes at their start codes and copies them unit by unit, changing only what a
 * join needs. Group headers get a time code from the count of pictures already passed on, while
 * the source's own time codes are followed separately to notice jumps. The last sequence header is
 * kept so that it can be repeated before a group that lacks one. This state lasts from call to
 * call until Reset, so pieces must be passed in playing order, and Finish comes last.
 */
#include "components/goprenumber/gop_stream.h"

namespace fw::goprenumber {

namespace {

constexpr size_t kGroupHeaderBytes = 8;
constexpr size_t kSequenceHeaderBytes = 8;
constexpr size_t kPictureHeaderBytes = 6;
constexpr uint8_t kUserDataCode = 0xB2;

bool IsStartCode(const uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// The offsets of the start codes in the bytes, in order.
std::vector<size_t> FindStartCodes(const uint8_t* data, size_t size) {
    std::vector<size_t> found;
    // The bound keeps the byte after the 00 00 01 prefix readable, so a prefix in the last three
    // bytes is not reported.
    for (size_t i = 0; i + 3 < size; ++i) {
        if (IsStartCode(data + i)) {
            found.push_back(i);
            // Together with the loop's own step this moves past the prefix, within which no other
            // can begin.
            i += 2;
        }
    }
    return found;
}

// The nominal pictures per second of a sequence header's frame-rate code.
int NominalRate(uint8_t code) {
    // Time codes count whole pictures per second, so neighbouring codes share a rate. The 0 for
    // other codes makes the caller keep the rate it has.
    switch (code) {
        case 1: case 2: return 24;
        case 3: return 25;
        case 4: case 5: return 30;
        case 6: return 50;
        case 7: case 8: return 60;
        default: return 0;
    }
}

uint32_t ReadBig32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteBig32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

}  // namespace

// Packs hours from bit 19, minutes from 13, a marker bit at 12, seconds from 6 and the picture
// from 0. At rate 25, 90130 pictures are 3605 seconds and 5 pictures, or 1:00:05 and picture 5,
// stored as 528709. Hours wrap after 23.
uint32_t GopStream::TimeCodeOf(int64_t pictures, int rate) {
    if (rate <= 0) rate = 25;
    const int64_t seconds_total = pictures / rate;
    const uint32_t picture = uint32_t(pictures % rate);
    const uint32_t seconds = uint32_t(seconds_total % 60);
    const uint32_t minutes = uint32_t((seconds_total / 60) % 60);
    const uint32_t hours = uint32_t((seconds_total / 3600) % 24);
    return (hours << 19) | (minutes << 13) | (1u << 12) | (seconds << 6) | picture;
}

// Undoes TimeCodeOf for counts below 24 hours, ignoring the marker bit and the top bit: 528709 at
// rate 25 gives 3605 * 25 + 5 = 90130.
int64_t GopStream::PicturesOf(uint32_t time_code, int rate) {
    if (rate <= 0) rate = 25;
    const int64_t hours = (time_code >> 19) & 0x1F;
    const int64_t minutes = (time_code >> 13) & 0x3F;
    const int64_t seconds = (time_code >> 6) & 0x3F;
    const int64_t picture = time_code & 0x3F;
    return ((hours * 60 + minutes) * 60 + seconds) * rate + picture;
}

// Assigning a fresh object returns each member to its initializer, so a new field needs one to be
// reset here.
void GopStream::Reset() {
    *this = GopStream();
}

void GopStream::Rewrite(const uint8_t* data, size_t size, bool discontinuity, std::vector<uint8_t>& out) {
    if (data == nullptr || size == 0) return;
    const std::vector<size_t> codes = FindStartCodes(data, size);
    const size_t first = codes.empty() ? size : codes.front();
    // Bytes before the first start code continue the unit begun in an earlier call and pass
    // unchanged.
    out.insert(out.end(), data, data + first);
    bool sequence_before_group = false;
    // A discontinuity before anything was written is the start of the stream, not a join.
    bool join = discontinuity && _written;
    for (size_t n = 0; n < codes.size(); ++n) {
        const size_t at = codes[n];
        const size_t end = n + 1 < codes.size() ? codes[n + 1] : size;
        const uint8_t code = data[at + 3];
        const size_t length = end - at;
        // Leaving the switch with break copies the unit below; continue skips that copy, for units
        // that are dropped or have been written already.
        switch (code) {
            case kSequenceEndCode:
                // Only the joined stream's own end closes the sequence.
                continue;
            case kSequenceHeaderCode: {
                // The saved copy takes in the extension and user data units that follow the
                // header. The outer loop still visits and copies those units itself.
                size_t block_end = end;
                for (size_t m = n + 1; m < codes.size(); ++m) {
                    const uint8_t next = data[codes[m] + 3];
                    if (next != kExtensionCode && next != kUserDataCode) break;
                    block_end = m + 1 < codes.size() ? codes[m + 1] : size;
                }
                _sequence_header.assign(data + at, data + block_end);
                // The low four bits of byte 7 hold the frame-rate code; a header too short or with
                // an unlisted code leaves the rate as it was.
                if (length >= kSequenceHeaderBytes)
                    if (const int rate = NominalRate(data[at + 7] & 0x0F); rate > 0) _rate = rate;
                sequence_before_group = true;
                break;
            }
            case kGroupCode: {
                if (length < kGroupHeaderBytes) break;
                // The four bytes after the start code hold 25 bits of time code and then 7 more
                // bits, flags included.
                const uint32_t bits = ReadBig32(data + at + 4);
                const int64_t source_pictures = PicturesOf(bits >> 7, _rate);
                // A source that runs on counts up by the pictures since its last group: after a
                // group at 0 with 12 pictures the next must say 12, and any other number marks a
                // join. The initial -1 means that there is no earlier group to compare with.
                if (_source_group_pictures >= 0 && source_pictures != _source_group_pictures + _pictures_since_source_group)
                    join = true;
                _source_group_pictures = source_pictures;
                _pictures_since_source_group = 0;
                if (join && !sequence_before_group && !_sequence_header.empty())
                    out.insert(out.end(), _sequence_header.begin(), _sequence_header.end());
                if (join) ++_joins;
                join = false;
                // An offset is kept, not a pointer, because the insert may move the vector's
                // storage.
                const size_t header = out.size();
                out.insert(out.end(), data + at, data + end);
                // The first group of all cannot refer to pictures before it.
                bool leading_pictures = false;
                if (_groups == 0 && n + 1 < codes.size() && data[codes[n + 1] + 3] == kPictureCode &&
                    codes[n + 1] + kPictureHeaderBytes <= size) {
                    const uint8_t* picture = data + codes[n + 1];
                    // The ten bits after the picture start code are the temporal reference. If the
                    // first coded picture has 2, two pictures shown before it are still to come,
                    // and they may need the missing earlier group.
                    leading_pictures = ((uint32_t(picture[4]) << 2) | (picture[5] >> 6)) != 0;
                }
                RewriteGroup(out.data() + header);
                // Bit 0x40 marks a closed group, which needs nothing before it; otherwise 0x20
                // sets the broken link. This follows RewriteGroup, which keeps the low seven bits.
                if (leading_pictures && !(out[header + 7] & 0x40)) out[header + 7] |= 0x20;
                ++_groups;
                sequence_before_group = false;
                _written = true;
                continue;
            }
            case kPictureCode:
                // Counting comes after the group header was written, so a group's time code is the
                // number of pictures before it.
                ++_pictures;
                ++_pictures_since_source_group;
                sequence_before_group = false;
                break;
            default:
                break;
        }
        out.insert(out.end(), data + at, data + end);
        _written = true;
    }
}

void GopStream::RewriteGroup(uint8_t* header) {
    const uint32_t bits = ReadBig32(header + 4);
    const uint32_t flags = bits & 0x7F;
    WriteBig32(header + 4, (TimeCodeOf(_pictures, _rate) << 7) | flags);
}

std::vector<uint8_t> GopStream::Finish() {
    if (!_written) return {};
    return {0x00, 0x00, 0x01, kSequenceEndCode};
}

}  // namespace fw::goprenumber
