/*
 * Reads the tags, first frame header and variable-rate header of an MP3 file, and from them
 * derives playing time and seek offsets. The constructor runs Analyze, which goes through the
 * tags, then looks for the frame sync nibble by nibble, then reads the Xing, Info or VBRI header.
 * The helpers share one file position, a pending half byte and an end-of-file flag, so the order
 * of reads matters. The later methods use ReadAt, which moves that position too, and rest on the
 * fields Analyze left behind.
 */
#include "app/media/files/mp3_info.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/object/utf.h"

namespace fw {
namespace {

// Limits the search for a sync to the first 100000 bytes after the tag.
constexpr int kMaxNibbles = 200000;
constexpr int kId3v1Size = 128;
constexpr int kFrameHeaderBytes = 10;
constexpr int64_t kUnits = 10000000;

// Ties a frame id to the member that takes its text, so ReadId3v2Frame needs no branch per id.
struct TextFrame {
    const char* id;
    std::string Mp3Info::*field;
};
constexpr TextFrame kTextFrames[] = {
    {"TCON", &Mp3Info::_genre}, {"TYER", &Mp3Info::_year},   {"TALB", &Mp3Info::_album}, {"TRCK", &Mp3Info::_track},
    {"TLEN", &Mp3Info::_length}, {"TPE1", &Mp3Info::_artist}, {"TIT2", &Mp3Info::_title},
};

// Fixed-width tag fields are padded with zeros or blanks: the text ends at the first zero, then
// loses its trailing white space.
std::string CutAndTrim(const char* bytes, size_t size) {
    std::string text(bytes, strnlen(bytes, size));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

}  // namespace

Mp3Info::Mp3Info(const std::string& path) : _path(path) {
    if (_file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        Analyze();
}

Mp3Info::~Mp3Info() { _file.Abort(); }

// A short or failed read fills the rest of the buffer with zeros and sets _end_of_file, so callers
// may decode the bytes unchecked and look at the flag later. With no open file or a count of 0 the
// buffer is not touched.
int Mp3Info::ReadBytes(void* buffer, int count) {
    if (!_file.IsOpen() || count <= 0)
        return 0;
    uint32_t n = 0;
    try {
        n = _file.Read(buffer, uint32_t(count));
    } catch (const CFileException&) {
        n = 0;
    }
    if (int(n) < count) {
        _end_of_file = 1;
        std::memset(static_cast<BYTE*>(buffer) + n, 0, size_t(count) - n);
    }
    return int(n);
}

bool Mp3Info::Seek(int64_t offset) {
    try {
        _file.Seek(offset, CFile::begin);
        // The waiting low half belongs to the old position and would otherwise come out as the
        // first nibble of the new one. _end_of_file is not cleared here; Analyze does that itself.
        _nibble_pending = 0;
        return true;
    } catch (const CFileException&) {
        _end_of_file = 1;
        return false;
    }
}

int Mp3Info::ReadByte() {
    BYTE b = 0;
    ReadBytes(&b, 1);
    return b;
}

int Mp3Info::ReadBigEndian16() {
    BYTE b[2];
    ReadBytes(b, 2);
    return b[0] << 8 | b[1];
}

uint32_t Mp3Info::ReadBigEndian32() {
    BYTE b[4];
    ReadBytes(b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Seven bits count in each byte, the top one being masked off: 00 00 02 01 gives 2 * 128 + 1 =
// 257.
uint32_t Mp3Info::ReadSyncSafe28() {
    BYTE b[4];
    ReadBytes(b, 4);
    return uint32_t(b[0] & 0x7F) << 21 | uint32_t(b[1] & 0x7F) << 14 | uint32_t(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}

// Hands out the high half of a byte, then the low: 0xFB gives 15, then 11. Returns -1 at the end
// of the file. The byte readers don't know of a waiting low half, so don't mix them in between two
// nibbles.
int Mp3Info::NextNibble() {
    if (_nibble_pending) {
        _nibble_pending = 0;
        return _current_byte & 0x0F;
    }
    BYTE b = 0;
    if (ReadBytes(&b, 1) < 1)
        return -1;
    _current_byte = b;
    _nibble_pending = 1;
    return b >> 4;
}

// Succeeds only with a frame header whose bit rate is known. Tag texts are kept even when it
// fails, as they are read first.
bool Mp3Info::Analyze() {
    _valid = 0;
    _has_id3v2 = 0;
    _vbr_kind = 0;
    _tag_bytes = 0;
    _frames = 0;
    _vbr_bytes = 0;
    _end_of_file = 0;
    Seek(0);
    BYTE id[3];
    ReadBytes(id, 3);
    if (std::memcmp(id, "ID3", 3) == 0) {
        _has_id3v2 = 1;
        _id3v2_major = ReadByte();
        _id3v2_revision = ReadByte();
        ReadByte();  // flags
        const uint32_t size = ReadSyncSafe28();
        // The stated size leaves out the tag's own 10-byte header.
        _tag_bytes = int(size + 10);
        uint32_t remaining = size;
        while (remaining > 0 && !_end_of_file) {
            const int n = ReadId3v2Frame(remaining);
            // A 0 means padding or a broken frame. Stopping when the frame uses up the rest keeps
            // the unsigned subtraction below from wrapping.
            if (n == 0 || uint32_t(n) >= remaining)
                break;
            remaining -= uint32_t(n);
        }
        // Tags that follow the first are no audio either, and a picture in one must not pass for
        // a frame's header.
        uint64_t end = 0;
        try {
            end = _file.GetLength();
        } catch (const CFileException&) {
        }
        const uint64_t audio = SkipId3v2Tags(
            [this](uint64_t offset, uint8_t* buffer, size_t count) { return ReadAt(offset, buffer, count); }, end);
        // Moves the start of the audio only forward, and only to a value that an int can hold.
        if (audio > uint64_t(_tag_bytes) && audio <= uint64_t(std::numeric_limits<int>::max()))
            _tag_bytes = int(audio);
    } else {
        // The tag at the end of the file is looked at only when there is none at the start.
        ReadId3v1();
    }
    // Reading the tag may have hit the end of the file; the search for the audio starts afresh.
    _end_of_file = 0;
    // An ID3v1 tag also sets _tag_bytes, but it stands at the end, so only a leading tag is
    // skipped.
    Seek(_has_id3v2 ? _tag_bytes : 0);
    const int sync_nibble = FindFrameSync();
    if (sync_nibble < 0)
        return _valid != 0;
    // The nibbles after the 12 sync bits.
    const int version_nibble = NextNibble();
    // FF FB 90 44 as an example: the sync took F F F, version is B, rate 9, sample 0, mode 4. That
    // is MPEG-1 layer III without a checksum, 128 kbit/s, 44100 Hz, joint stereo.
    const int rate_nibble = NextNibble();
    const int sample_nibble = NextNibble();
    const int mode_nibble = NextNibble();
    NextNibble();  // mode extension, copyright and original: the header's last nibble
    // The sync's third nibble held the top three bits; version and layer follow in the rest.
    _low_sampling_frequency = (version_nibble & 0x08) == 0 ? 1 : 0;
    // Both version bits 0: the extension below MPEG-2's rates, at half of them.
    _mpeg25 = _low_sampling_frequency && (sync_nibble & 0x01) == 0 ? 1 : 0;
    const int layer_bits = (version_nibble >> 1) & 0x03;
    _layer = layer_bits == 3 ? 1 : layer_bits == 2 ? 2 : layer_bits == 1 ? 3 : 0;
    _no_crc = version_nibble & 0x01;
    // Each layer has its table of rates; a reserved layer reads by layer III's.
    const int rate = MpaBitRateOf(GetVersion(), _layer == 0 ? 3 : _layer, rate_nibble & 0x0F);
    _sample_rate = MpaSampleRateOf(GetVersion(), (sample_nibble >> 2) & 0x03);
    const int mode = (mode_nibble >> 2) & 0x03;
    _joint_stereo = mode == 1 ? 1 : 0;
    // Mode 3 is the single channel; stereo, joint stereo and dual channel all have two.
    _channels = mode == 3 ? 1 : 2;
    if (rate == 0)
        return false;
    // Held in steps of 1024, so 128 gives 131072. A rate of 0 has left above, which keeps
    // GetDuration's division by this value sound once _valid is set.
    _bit_rate = rate * 1024;
    ReadVbrHeader();
    _valid = 1;
    return true;
}

// Returns the third nibble rather than a flag, because its lowest bit belongs to the version and
// Analyze needs it. -1 stands for the end of the file or the search limit.
int Mp3Info::FindFrameSync() {
    // Two nibbles of 15, then one with its top three bits set: the 11 sync bits, at any nibble.
    int previous2 = -1;
    int previous1 = -1;
    for (int examined = 0; examined < kMaxNibbles; ++examined) {
        const int nibble = NextNibble();
        if (nibble < 0)
            return -1;
        if (previous2 == 0x0F && previous1 == 0x0F && (nibble & 0x0E) == 0x0E)
            return nibble;
        // The window moves on by one nibble, so a sync may begin in the middle of a byte or inside
        // a run of ones.
        previous2 = previous1;
        previous1 = nibble;
    }
    return -1;
}

// Returns the bytes the frame took with its 10-byte header, or 0 to end the tag. Text frames
// listed in the table are stored; others, such as pictures, are skipped without being read.
int Mp3Info::ReadId3v2Frame(uint32_t remaining) {
    if (remaining < uint32_t(kFrameHeaderBytes))
        return 0;
    char id[4];
    if (ReadBytes(id, 4) < 4 || id[0] == 0)
        return 0;
    uint32_t size = ReadBigEndian32();
    // The fourth version of the tag gives a frame's size in seven bits a byte, as the tag's own.
    if (_id3v2_major >= 4)
        size = (size & 0x7F) | ((size >> 1) & 0x3F80) | ((size >> 2) & 0x1FC000) | ((size >> 3) & 0xFE00000);
    // The two flag bytes are passed over to reach the frame's contents.
    ReadByte();
    ReadByte();
    // A frame that claims to run past the tag ends the tag here.
    if (size > remaining - uint32_t(kFrameHeaderBytes))
        return 0;
    int consumed = kFrameHeaderBytes;
    for (const TextFrame& frame : kTextFrames) {
        if (std::memcmp(id, frame.id, 4) == 0)
            return consumed + ReadTextFrame(size, this->*frame.field);
    }
    try {
        _file.Seek(int64_t(size), CFile::current);
    } catch (const CFileException&) {
        _end_of_file = 1;
    }
    return consumed + int(size);
}

// Text encodings of the tag's fourth version beside Latin-1 (0) and marked wide text (1).
constexpr int kBigEndianText = 2, kUtf8Text = 3;

// The first byte names the encoding and the rest is text. Returns the bytes really read, encoding
// included, which is less than `size` only when the file ended early.
int Mp3Info::ReadTextFrame(uint32_t size, std::string& text) {
    if (size == 0)
        return 0;
    const int encoding = ReadByte();
    if (size == 1) {
        text.clear();
        return 1;
    }
    std::string bytes(size - 1, '\0');
    const int read = ReadBytes(bytes.data(), int(size - 1));
    bytes.resize(size_t(read));
    if (encoding == 0 || encoding == kUtf8Text) {
        text = StoredTextToUtf8(bytes.substr(0, strnlen(bytes.data(), bytes.size())));
    } else {
        // Wide text: with a byte-order mark, or big-endian without one.
        size_t start = 0;
        bool swap = encoding == kBigEndianText;
        // The first two bytes are taken as the mark and skipped. FE FF means big-endian, anything
        // else little-endian: FE FF 00 41 gives "A".
        if (encoding != kBigEndianText && bytes.size() > 2) {
            swap = BYTE(bytes[0]) == 0xFE && BYTE(bytes[1]) == 0xFF;
            start = 2;
        }
        std::u16string wide;
        // Stops at a zero character, and an odd last byte is ignored.
        for (size_t i = start; i + 1 < bytes.size(); i += 2) {
            const BYTE a = BYTE(bytes[i]);
            const BYTE b = BYTE(bytes[i + 1]);
            const char16_t c = swap ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
            if (c == 0)
                break;
            wide.push_back(c);
        }
        text = Utf16ToUtf8(wide);
    }
    return read + 1;
}

// Takes the last 128 bytes of the file: "TAG", then 30 bytes of title and 30 of artist; the other
// fields are not used. GetDuration later subtracts the size set here from the file's length.
void Mp3Info::ReadId3v1() {
    try {
        const uint64_t length = _file.GetLength();
        if (length < uint64_t(kId3v1Size))
            return;
        _file.Seek(int64_t(length) - kId3v1Size, CFile::begin);
    } catch (const CFileException&) {
        return;
    }
    char tag[3];
    if (ReadBytes(tag, 3) < 3 || std::memcmp(tag, "TAG", 3) != 0)
        return;
    _tag_bytes = kId3v1Size;
    char body[125];
    ReadBytes(body, 125);
    _title = StoredTextToUtf8(CutAndTrim(body, 30));
    _artist = StoredTextToUtf8(CutAndTrim(body + 30, 30));
}

void Mp3Info::ReadVbrHeader() {
    // The reader stands right behind the four header bytes, nibble-aligned or not.
    const bool mono = _channels == 1;
    // Size of the side information between frame header and Xing tag, which depends on version and
    // channels: 32 bytes for MPEG-1 stereo, 17 for its mono, 17 and 9 for the lower rates.
    const int side = _low_sampling_frequency ? (mono ? 9 : 17) : (mono ? 17 : 32);
    // Builds bytes from nibbles because the sync may have been found at half a byte; ReadBytes
    // would then be out of step with the stream. Past the end it gives zeros, as ReadBytes does.
    auto read_bytes = [this](BYTE* out, int count) {
        for (int i = 0; i < count; ++i) {
            const int high = NextNibble();
            const int low = NextNibble();
            if (high < 0 || low < 0) {
                _end_of_file = 1;
                out[i] = 0;
            } else {
                out[i] = BYTE(high << 4 | low);
            }
        }
    };
    auto read32 = [&]() {
        BYTE b[4];
        read_bytes(b, 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    auto read16 = [&]() {
        BYTE b[2];
        read_bytes(b, 2);
        return int(b[0] << 8 | b[1]);
    };
    std::vector<BYTE> skipped(static_cast<size_t>(side));
    read_bytes(skipped.data(), side);
    BYTE tag[4];
    read_bytes(tag, 4);
    if (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0) {
        _vbr_kind = 1;
        const uint32_t flags = read32();
        // The fields stand in the file in the order of their flags and an absent one takes no
        // space, so these reads can't be reordered.
        if (flags & 1)
            _frames = int(read32());
        if (flags & 2)
            _vbr_bytes = int(read32());
        if (flags & 4) {
            _table_size = 100;
            _table.resize(100);
            BYTE entries[100];
            read_bytes(entries, 100);
            for (int i = 0; i < 100; ++i)
                _table[size_t(i)] = entries[i];
        } else {
            // Without a table there is nothing to seek by; a byte count of 0 makes GetSeekOffset
            // refuse.
            _vbr_bytes = 0;
        }
        return;
    }
    // "VBRI" stands 32 bytes behind the frame header: where the tag just read was for the widest
    // side information, further on for the others.
    if (side < 32) {
        // With 17 bytes of side information, 17 + 4 = 21 have been read; skipping 11 more reaches
        // 32, where the tag is read anew.
        std::vector<BYTE> gap(size_t(32 - side - 4));
        read_bytes(gap.data(), int(gap.size()));
        read_bytes(tag, 4);
    }
    if (std::memcmp(tag, "VBRI", 4) != 0)
        return;
    _vbr_kind = 2;
    BYTE skip[6];
    read_bytes(skip, 6);
    _vbr_bytes = int(read32());
    _frames = int(read32());
    const int entries = read16();
    read16();  // scale
    const int entry_size = read16();
    _frames_per_entry = read16();
    // Other entry widths are not decoded, and the byte count is cleared so that GetSeekOffset
    // refuses.
    if (entries > 0 && (entry_size == 1 || entry_size == 2 || entry_size == 4)) {
        _table_size = entries;
        _table.resize(size_t(entries));
        // If the file ends early, the entries not reached keep the 0 that resize gave them.
        for (int i = 0; i < entries && !_end_of_file; ++i) {
            BYTE b[4] = {};
            read_bytes(b, entry_size);
            uint32_t value = 0;
            for (int k = 0; k < entry_size; ++k)
                value = value << 8 | b[k];
            _table[size_t(i)] = int(value);
        }
    } else {
        _vbr_bytes = 0;
    }
}

// Returns 100 ns units, from the best source there is: the frame count of the variable-rate
// header, else a walk over the frames if their rates vary, else an estimate from file size and bit
// rate. 0 means that Analyze found no usable frame.
int64_t Mp3Info::GetDuration() {
    if (!_valid)
        return 0;
    if (_vbr_kind != 0 && _frames != 0) {
        if (_sample_rate == 0)
            return 0;
        const int64_t per_frame = GetSamplesPerFrame();
        // The header's frame count is unsigned 32-bit: in steps that stay within 64 bits.
        const int64_t samples = per_frame * int64_t(uint32_t(_frames));
        // Whole seconds and the rest are scaled apart to keep the products small: 100000 samples
        // at 44100 Hz are 2 seconds and 11800 samples, so 20000000 + 2675736.
        return samples / _sample_rate * kUnits + samples % _sample_rate * kUnits / _sample_rate;
    }
    try {
        _file_length = int64_t(_file.GetLength());
    } catch (const CFileException&) {
        _file_length = 0;
    }
    if (const std::optional<int64_t> counted = CountedDuration())
        return *counted;
    // Bytes times 8 bits times 10000000 units, over bits per second. 1310720 bytes at 131072 give
    // 800000000, which is 80 seconds, and the next line makes that 81.6. The added 2 percent
    // offsets most of the 2.4 percent that the 1024 scale of _bit_rate takes off.
    int64_t duration = (_file_length - _tag_bytes) * 80000000 / _bit_rate;
    duration = duration * 102 / 100;
    return duration;
}

int Mp3Info::GetSamplesPerFrame() const {
    if (_layer == 1)
        return 384;
    return _layer == 3 && _low_sampling_frequency ? 576 : 1152;
}

// Unlike ReadBytes it neither fills up a short read nor sets _end_of_file: the count returned is
// all the caller learns. It moves the shared position, hence the cleared nibble.
size_t Mp3Info::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) {
    try {
        _file.Seek(int64_t(offset), CFile::begin);
        _nibble_pending = 0;
        return _file.Read(buffer, uint32_t(count));
    } catch (const CFileException&) {
        return 0;
    }
}

void Mp3Info::AudioRange(uint64_t* start, uint64_t* end) {
    *start = _has_id3v2 ? uint64_t(_tag_bytes) : 0;
    try {
        *end = _file.GetLength();
    } catch (const CFileException&) {
        *end = 0;
    }
    BYTE tag[3] = {};
    // The closing tag is cut off only if it lies wholly behind the leading one, so the cut can't
    // move the end before the start.
    if (*end >= uint64_t(kId3v1Size) + *start && ReadAt(*end - kId3v1Size, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0)
        *end -= kId3v1Size;
}

std::optional<MpaFrame> Mp3Info::FindStreamFrame() {
    uint64_t start = 0, end = 0;
    AudioRange(&start, &end);
    std::optional<MpaFrame> found;
    WalkMpaFrames([this](uint64_t offset, uint8_t* buffer, size_t count) { return ReadAt(offset, buffer, count); },
                  start, end, [&](const MpaFrame& frame, uint64_t, uint32_t) {
                      found = frame;
                      // Returning false ends the walk at its first frame.
                      return false;
                  });
    return found;
}

std::optional<MpaFrame> Mp3Info::FindFreeFormatFrame() {
    uint64_t start = 0, end = 0;
    AudioRange(&start, &end);
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // free function.
    return fw::FindFreeFormatFrame(
        [this](uint64_t offset, uint8_t* buffer, size_t count) { return ReadAt(offset, buffer, count); }, start, end);
}

// Reads through all the frames, so the cost grows with the file. Gives a value only when the bit
// rates differ; a constant rate is left to GetDuration's estimate.
std::optional<int64_t> Mp3Info::CountedDuration() {
    uint64_t start = 0, end = 0;
    AudioRange(&start, &end);
    int first_rate = -1;
    bool varies = false;
    int64_t samples = 0;
    int sample_rate = 0;
    WalkMpaFrames([this](uint64_t offset, uint8_t* buffer, size_t count) { return ReadAt(offset, buffer, count); },
                  start, end, [&](const MpaFrame& frame, uint64_t, uint32_t) {
                      if (first_rate < 0)
                          first_rate = frame.bit_rate;
                      varies = varies || frame.bit_rate != first_rate;
                      samples += frame.SamplesPerFrame();
                      sample_rate = frame.sample_rate;
                      return true;
                  });
    if (!varies || sample_rate == 0)
        return std::nullopt;
    return samples / sample_rate * kUnits + samples % sample_rate * kUnits / sample_rate;
}

// Turns a share of the playing time into a byte offset within the audio; the size of a leading tag
// is not added in. Needs a header with both a table and a byte count.
bool Mp3Info::GetSeekOffset(double percent, int64_t& offset) const {
    if (_vbr_kind == 0 || _vbr_bytes == 0 || _table.empty())
        return false;
    percent = std::clamp(percent, 0.0, 100.0);
    if (_vbr_kind == 1) {
        const int i = std::min(int(percent), 99);
        const double a = _table[size_t(i)];
        const double b = i == 99 ? 256.0 : _table[size_t(i + 1)];
        // Entries are 256ths of the byte count, with a straight line drawn between neighbours. At
        // 50.5 percent, entries 120 and 124 give 122, so 1000000 bytes give 476562. At 100 percent
        // the assumed 256 after the last entry yields the full count.
        offset = int64_t((a + (percent - i) * (b - a)) * _vbr_bytes / 256);
        return true;
    }
    // VBRI: one slice of the playing time per table entry.
    if (_sample_rate == 0 || _table_size <= 0)
        return false;
    const int64_t per_frame = GetSamplesPerFrame();
    const double total_ms = double(per_frame * _frames / _sample_rate) * 1000.0;
    const double slice = total_ms / _table_size;
    const double wanted = total_ms * percent / 100.0;
    double time = 0;
    int64_t at = 0;
    int i = 0;
    // Table entries are the byte sizes of equal slices of time, so the offset is the sum of the
    // slices that lie fully before the wanted time.
    while (i < _table_size && time + slice <= wanted) {
        at += _table[size_t(i)];
        time += slice;
        ++i;
    }
    if (i < _table_size && slice > 0) {
        // Part of the next entry, in steps of its frames.
        const double fraction = (wanted - time) / slice;
        const int steps = std::max(1, _frames_per_entry);
        // Rounds down to a whole step: 0.6 of an entry with 4 frames becomes 2 of 4, so half of
        // its bytes are added. The minimum of 1 step above avoids a division by zero.
        const double whole = double(int(fraction * steps)) / steps;
        at += int64_t(_table[size_t(i)] * whole);
    }
    offset = at;
    return true;
}

}  // namespace fw
