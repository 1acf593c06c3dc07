#pragma once

// What the program shows and needs of an MP3 file without decoding it: the ID3 tag texts and the
// playing time, from the first frame header and a Xing/Info or VBRI header when there is one. A file
// without such a header whose frames change their bit rate is timed by counting its frames.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/codec/mpa_frame.h"
#include "platform/object/types.h"
#include "platform/system/file.h"

namespace fw {

class Mp3Info {
public:
    // Opens the file for shared reading and analyses it; the file stays open until destruction.
    explicit Mp3Info(const std::string& path);
    ~Mp3Info();
    Mp3Info(const Mp3Info&) = delete;
    Mp3Info& operator=(const Mp3Info&) = delete;

    // Finds the tags and the first frame header; the valid flag.
    bool Analyze();
    // 100-ns units; 0 when not valid.
    int64_t GetDuration();
    // Recorded by GetDuration on the constant-rate path; 0 before.
    int64_t GetFileLength() const { return _file_length; }
    // A byte offset for a position in percent, through the VBR table.
    bool GetSeekOffset(double percent, int64_t& offset) const;

    bool IsValid() const { return _valid != 0; }
    int GetSampleRate() const { return _sample_rate; }
    int GetChannels() const { return _channels; }
    int GetBitRate() const { return _bit_rate; }  // kilobits per second x 1024
    int GetLayer() const { return _layer; }
    int GetVersion() const { return _mpeg25 ? 25 : _low_sampling_frequency ? 2 : 1; }  // 1, 2, or 25 for MPEG 2.5
    // 384 for layer I, 576 for layer III below 32 kHz, else 1152.
    int GetSamplesPerFrame() const;
    int GetVbrKind() const { return _vbr_kind; }  // 0 none, 1 Xing or Info, 2 VBRI
    int GetFrames() const { return _frames; }
    int GetTagBytes() const { return _tag_bytes; }
    bool HasId3v2() const { return _has_id3v2 != 0; }
    // The first frame of the file's stream, found as the splitter finds it (a frame that the next one
    // follows), or nothing when the file holds none. Reads from the first frame on.
    std::optional<MpaFrame> FindStreamFrame();
    // The first frame of a free-format stream in the file (no bit rate in its headers), or nothing.
    std::optional<MpaFrame> FindFreeFormatFrame();

    std::string _genre, _year, _album, _track, _length, _artist, _title;

private:
    int ReadByte();
    int ReadBigEndian16();
    uint32_t ReadBigEndian32();
    uint32_t ReadSyncSafe28();
    // Reads up to `count` bytes; sets the end-of-file flag when short.
    int ReadBytes(void* buffer, int count);
    bool Seek(int64_t offset);
    int NextNibble();
    int ReadId3v2Frame(uint32_t remaining);
    int ReadTextFrame(uint32_t size, std::string& text);
    void ReadId3v1();
    // The sync's third nibble, its last bit the MPEG 2.5 flag; -1 when there is no sync.
    int FindFrameSync();
    void ReadVbrHeader();
    // Where the frames lie: past an ID3v2 tag, and before an ID3v1 tag.
    void AudioRange(uint64_t* start, uint64_t* end);
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count);
    // The duration of a file whose frames do not all have one bit rate, by its frames; nothing for one
    // of a constant rate.
    std::optional<int64_t> CountedDuration();

    int _nibble_pending = 0;
    BYTE _current_byte = 0;
    int _tag_bytes = 0;
    int _has_id3v2 = 0;
    std::string _path;
    int _valid = 0;
    int _end_of_file = 0;
    int _low_sampling_frequency = 0;
    int _mpeg25 = 0;  // the header's first version bit was 0 as well: 8, 11.025 and 12 kHz
    int _joint_stereo = 0;
    CFile _file;
    int _sample_rate = 0;
    int _channels = 0;
    int _bit_rate = 0;
    int _layer = 0;
    int _no_crc = 0;
    int _id3v2_major = 0;
    int _id3v2_revision = 0;
    int _vbr_kind = 0;
    int _frames = 0;
    int _vbr_bytes = 0;
    int _table_size = 0;
    int _frames_per_entry = 0;
    std::vector<int> _table;
    int64_t _file_length = 0;
};

}  // namespace fw
