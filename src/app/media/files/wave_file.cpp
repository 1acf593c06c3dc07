/*
 * Reads the sound of RIFF WAVE files and writes new ones. WaveFile::Open walks the chunks once,
 * keeping the format, the sample count and the place of the sound, and ReadSource later seeks
 * straight to the bytes. CdWaveWriter reserves room for a header in Open, adds sound behind it in
 * Append and fills the header in when Finish knows the length. SoundEffectFile opens and parses in
 * one call and keeps the file open only if parsing succeeds.
 */
#include "app/media/files/wave_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_DYNCREATE(WaveFile, MediaFile)

namespace {

constexpr FOURCC kWave = MakeFourCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr FOURCC kData = MakeFourCC('d', 'a', 't', 'a');
constexpr FOURCC kFact = MakeFourCC('f', 'a', 'c', 't');
// Shorter than a plain PCM format by the sample size field; a 14-byte chunk passes the walk, but
// leaves wBitsPerSample at 0 and is then refused by Open.
constexpr int kMinFormatChunk = 14;
// Also the size of the buffer that the chunk is read into, so the check against it keeps the read
// in bounds.
constexpr int kMaxFormatChunk = 100;
constexpr int kLargeDataChunk = 65536;

// Writes the lowest byte first whatever the address: 44100, or 0xAC44, becomes 44 AC 00 00.
void PutLe32(BYTE* p, DWORD value) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(value >> (8 * i));
}

void PutLe16(BYTE* p, WORD value) {
    p[0] = BYTE(value);
    p[1] = BYTE(value >> 8);
}

// Summed in 64 bits, as two 32-bit values near the limit would wrap and pass. A parent at 8 with
// 100 bytes ends at 108, so a child at 44 may hold 64 bytes but not 65.
bool EndsBeyondParent(const MMCKINFO& parent, const MMCKINFO& child) {
    return uint64_t(child.dwDataOffset) + child.cksize > uint64_t(parent.dwDataOffset) + parent.cksize;
}

}  // namespace

// `lead` is used as the format string, with the path as its single argument.
void TraceCorruptChunk(const char* lead, const std::string& path, const MMCKINFO& parent, const MMCKINFO& child) {
    TracePrintf(lead, path.c_str());
    TracePrintf("The RIFF chunk ID '%.081x' specifies a size greater than RIFF header allows\n",
                static_cast<unsigned>(child.ckid));
    TracePrintf("    parent.dwDataOffset: %d\n", static_cast<int>(parent.dwDataOffset));
    TracePrintf("          parent.cksize: %d\n", static_cast<int>(parent.cksize));
    TracePrintf("  subchunk.dwDataOffset: %d\n", static_cast<int>(child.dwDataOffset));
    TracePrintf("        subchunk.cksize: %d\n", static_cast<int>(child.cksize));
}

// WaveFile.

WaveFile::WaveFile() : MediaFile() { Construct("", 1, 0); }

// Construct is called here and not in the base constructor, so virtual calls made during it reach
// WaveFile's overrides.
WaveFile::WaveFile(const std::string& path, int kind, int stream_index) : MediaFile() {
    Construct(path, kind, stream_index);
}

// The copy gets its own file handle and position; nothing open is shared with `other`.
WaveFile::WaveFile(const WaveFile& other) : MediaFile() {
    Construct(other.GetPath(), other.GetKind(), other.GetStreamIndex());
}

WaveFile::~WaveFile() { WaveFile::Close(); }

WaveFile* WaveFile::Clone() const { return new WaveFile(GetPath(), GetKind(), GetStreamIndex()); }

double WaveFile::GetRate() { return _format.Format().nSamplesPerSec; }

// Points into this object. After Close it gives null, though _format itself is not wiped.
const WAVEFORMATEX* WaveFile::GetWaveFormatEx() { return _has_format ? &_format.Format() : nullptr; }

bool WaveFile::Open(const std::string& path, int kind, int stream_index) {
    // Also zeroes the sizes and flags by which WalkChunks notices a second chunk of the same kind.
    Close();
    MediaFile::Open(path, kind, stream_index);
    // A WAVE file is served as a single audio stream, number 0.
    if (path.empty() || kind != kAudioStream || stream_index != 0)
        return false;
    _file = mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (_file == nullptr) {
        TracePrintf("WaveFile::Open %s mmioOpen failed\n", path.c_str());
        return false;
    }
    if (!WalkChunks()) {
        Close();
        return false;
    }
    const WAVEFORMATEX& format = _format.Format();
    if (format.wBitsPerSample == 0 || (format.wBitsPerSample == 4 && format.nChannels == 1))
        return false;
    // Long sound gets a larger read buffer. A failure here is only traced, and the open still
    // succeeds.
    if (_data_size > kLargeDataChunk && mmioSetBuffer(_file, nullptr, kLargeDataChunk, 0) != 0)
        TracePrintf("WaveFile::Open %s mmioSetBuffer failed\n", path.c_str());
    SetOpen(true);
    return true;
}

// Fills in the format, the place and size of the sound and the sample count in one pass, with
// chunks in any order and unknown ones skipped. On false, some fields may already be set; Open
// clears them through Close.
bool WaveFile::WalkChunks() {
    const std::string file = GetPath();
    const char* path = file.c_str();
    MMCKINFO riff;
    riff.fccType = kWave;
    if (mmioDescend(_file, &riff, nullptr, MMIO_FINDRIFF) != 0)
        return false;
    _sample_count = 0;
    MMCKINFO chunk;
    while (mmioDescend(_file, &chunk, &riff, 0) == 0) {
        if (EndsBeyondParent(riff, chunk)) {
            TraceCorruptChunk("File: %s might be corrupt!\n", GetPath(), riff, chunk);
            return false;
        }
        if (chunk.ckid == kFmt) {
            if (_has_format) {
                TracePrintf("WaveFile: %s has multiple format chunks?\n", path);
                return false;
            }
            // Set before the chunk is checked, which is harmless to callers because Open closes
            // the file on each failure below.
            _has_format = 1;
            if (chunk.cksize < kMinFormatChunk) {
                TracePrintf("WaveFile: %s has format chunk of incorrect size\n", path);
                return false;
            }
            if (chunk.cksize > kMaxFormatChunk) {
                TracePrintf("WaveFile: %s has format chunk larger than expected\n", path);
                return false;
            }
            BYTE bytes[kMaxFormatChunk] = {};
            if (mmioRead(_file, bytes, LONG(chunk.cksize)) != LONG(chunk.cksize)) {
                TracePrintf("WaveFile: could not read format chunk for file %s \n", path);
                return false;
            }
            _format.Clear();
            WAVEFORMATEX read{};
            // Copies at most the 18 fixed bytes; a 16-byte PCM chunk leaves the rest at zero.
            std::memcpy(&read, bytes, std::min<size_t>(chunk.cksize, 18));
            if (chunk.cksize < 18)
                read.cbSize = 0;
            // The extra bytes are limited to what the chunk holds: a cbSize of 100 in a 50-byte
            // chunk becomes 32, and a cbSize of 22 in a 40-byte chunk stays 22.
            const WORD extra =
                static_cast<WORD>(std::min<size_t>(read.cbSize, chunk.cksize > 18 ? chunk.cksize - 18 : 0));
            // The extra bytes follow in the chunk, not after this copy of its head: they are copied
            // from there.
            read.cbSize = 0;
            _format = read;
            _format.Format().cbSize = extra;
            if (extra > 0)
                std::memcpy(reinterpret_cast<BYTE*>(&_format.Format()) + 18, bytes + 18, extra);
        } else if (chunk.ckid == kData) {
            // The size doubles as the mark of a chunk already seen, so an empty data chunk does
            // not count as one.
            if (_data_size != 0) {
                TracePrintf("WaveFile: %s has multiple data chunks?\n", path);
                return false;
            }
            _data_size = static_cast<int>(chunk.cksize);
            _data_offset = static_cast<int>(chunk.dwDataOffset);
        } else if (chunk.ckid == kFact) {
            if (_sample_count != 0) {
                TracePrintf("WaveFile: %s has multiple fact chunks?\n", path);
                return false;
            }
            // Little-endian: 44 AC 00 00 is 44100. The top byte is widened to DWORD first, so its
            // shift by 24 cannot run into the sign of an int. A chunk under 4 bytes leaves the
            // count at 0.
            BYTE count[4] = {};
            if (chunk.cksize >= 4 && mmioRead(_file, count, 4) == 4)
                _sample_count = static_cast<int>(count[0] | count[1] << 8 | count[2] << 16 | DWORD(count[3]) << 24);
        }
        // Moves to the end of the chunk, however much of it was read; without this the next
        // descend would take sound bytes for a chunk header.
        mmioAscend(_file, &chunk, 0);
    }
    if (!_has_format) {
        TracePrintf("WaveFile: %s has no format chunk?\n", path);
        return false;
    }
    // A file cut short keeps the sizes it was written with: only the bytes it still holds are sound.
    std::error_code error;
    // With sound at offset 44, a stated size of 1000 and a file of 544 bytes, 500 bytes remain. If
    // the file size can't be had, the stated size stands.
    const uint64_t file_bytes = std::filesystem::file_size(file, error);
    if (!error && _data_size != 0 && uint64_t(unsigned(_data_offset)) + unsigned(_data_size) > file_bytes)
        _data_size = file_bytes > unsigned(_data_offset) ? static_cast<int>(file_bytes - unsigned(_data_offset)) : 0;
    if (_data_size != 0) {
        const WAVEFORMATEX& format = _format.Format();
        // Bits for one sample across all channels: 176400 bytes of 16-bit stereo are 176400 * 8 /
        // 32 = 44100 samples. The product is taken in 64 bits, as it can pass 32. A fact count is
        // kept unless it is 0 or exceeds this.
        const unsigned bits = unsigned(format.nChannels) * format.wBitsPerSample;
        const int computed = bits == 0 ? 0 : static_cast<int>(uint64_t(unsigned(_data_size)) * 8 / bits);
        if (_sample_count == 0 || _sample_count > computed)
            _sample_count = computed;
    }
    if (_sample_count == 0) {
        TracePrintf("WaveFile: %s could not determine size\n", path);
        return false;
    }
    return true;
}

unsigned WaveFile::ReadSource(unsigned byte_offset, void* buffer, unsigned bytes) {
    if (!_has_format || _file == nullptr)
        return 0;
    // Past the data chunk there is no sound to read.
    if (byte_offset >= unsigned(_data_size))
        return 0;
    const WAVEFORMATEX& format = _format.Format();
    // At least 1, since small samples can round down to 0 bytes and the next line divides by it.
    const unsigned block = std::max(1, format.nChannels * format.wBitsPerSample / 8);
    // An offset inside a block goes back to the block's start: with 4-byte blocks, 4002 becomes
    // 4000, and the bytes returned begin there.
    const unsigned aligned = byte_offset / block * block;
    if (mmioSeek(_file, LONG(_data_offset + aligned), SEEK_SET) < 0)
        TracePrintf("WaveFile::ReadSource %s: couldn't seek %d\n", GetPath().c_str(), static_cast<int>(byte_offset));
    // Counted from the offset asked for, which is never before the aligned one, so the read can't
    // pass the end of the sound.
    const unsigned count = std::min(bytes, unsigned(_data_size) - byte_offset);
    const LONG read = mmioRead(_file, buffer, LONG(count));
    return read < 0 ? 0 : unsigned(read);
}

void WaveFile::Close() {
    if (_file != nullptr)
        mmioClose(_file, 0);
    _file = nullptr;
    _data_offset = 0;
    _data_size = 0;
    _sample_count = 0;
    _has_format = 0;
    SetOpen(false);
}

// CdWaveWriter.

CdWaveWriter::CdWaveWriter() : _format(PcmWaveFormat(44100, 16, 2)) {}

// Destroying an open writer finishes the file; call Discard first to drop it instead.
CdWaveWriter::~CdWaveWriter() { Finish(); }

bool CdWaveWriter::Finish() {
    if (!_open)
        return false;
    // Cleared before any writing, so a second call, such as the destructor's after an explicit
    // Finish, returns false and touches nothing.
    _open = 0;
    BYTE header[kHeaderSize];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes, the "RIFF" mark and the size field.
    PutLe32(header + 4, DWORD(_data_bytes + kHeaderSize - 8));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    // The format chunk has 18 bytes, cbSize included, which puts the data chunk at 38 and the
    // first sound byte at 46.
    PutLe32(header + 16, 18);
    PutLe16(header + 20, _format.wFormatTag);
    PutLe16(header + 22, _format.nChannels);
    PutLe32(header + 24, _format.nSamplesPerSec);
    PutLe32(header + 28, _format.nAvgBytesPerSec);
    PutLe16(header + 32, _format.nBlockAlign);
    PutLe16(header + 34, _format.wBitsPerSample);
    PutLe16(header + 36, _format.cbSize);
    std::memcpy(header + 38, "data", 4);
    PutLe32(header + 42, DWORD(_data_bytes));
    // Finish also runs in the destructor, where an exception getting out would end the program, so
    // file errors become a false result.
    try {
        _file->SeekToBegin();
        _file->Write(header, kHeaderSize);
        if (_file->Commit())
            return true;
        TracePrintf("CdWaveWriter: can't finish %s: %s\n", _path.c_str(), _file->LastError().c_str());
    } catch (const CFileException&) {
        TracePrintf("CdWaveWriter: can't finish %s\n", _path.c_str());
    }
    _file->Discard();
    return false;
}

bool CdWaveWriter::Open(const std::string& path) {
    _path = path;
    if (_open)
        return true;
    _file = std::make_unique<AtomicFile>(path);
    if (!_file->IsReady())
        return false;
    // Holds the header's place, as the sizes in it are unknown until Finish.
    const BYTE placeholder[kHeaderSize] = {};
    try {
        _file->Write(placeholder, kHeaderSize);
    } catch (const CFileException&) {
        _file->Discard();
        return false;
    }
    _open = 1;
    return true;
}

// Takes the 18 fixed bytes and none of the extra ones. The format is used only when Finish writes
// the header, so it may be set after sound has been appended.
void CdWaveWriter::SetFormat(const WAVEFORMATEX& format) { std::memcpy(&_format, &format, 18); }

bool CdWaveWriter::Append(const std::vector<BYTE>& bytes) {
    if (!_open)
        return false;
    try {
        _file->SeekToEnd();
        _file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } catch (const CFileException&) {
        TracePrintf("CdWaveWriter: can't write %s\n", _path.c_str());
        return false;
    }
    // Raised only after the whole write succeeded, as Finish takes the header's sizes from it.
    _data_bytes += static_cast<int>(bytes.size());
    return true;
}

void CdWaveWriter::Discard() {
    if (_file)
        _file->Discard();
    // Keeps a later Finish, the destructor's included, from committing the dropped file.
    _open = 0;
}

// SoundEffectFile.

SoundEffectFile::~SoundEffectFile() { SoundEffectFile::Close(); }

bool SoundEffectFile::Open(const std::string& path) {
    Close();
    _path = path;
    _file = mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (_file == nullptr) {
        TracePrintf("SoundEffectFile: can't open %s\n", path.c_str());
        return false;
    }
    if (Parse())
        return true;
    // Gives up the file handle and whatever sound was gathered before the failure.
    Close();
    TracePrintf("SoundEffectFile: couldn't parse %s\n", path.c_str());
    return false;
}

void SoundEffectFile::Close() {
    if (_file != nullptr)
        mmioClose(_file, 0);
    _file = nullptr;
    _data.clear();
    // clear() alone would keep the memory reserved; this asks for it to be given back.
    _data.shrink_to_fit();
}

}  // namespace fw
