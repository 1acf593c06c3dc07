#pragma once

// Image tracks: sectors taken from a file, either its bytes as they are (a prepared track image in
// the track's sector mode) or an MPEG program stream packed one pack a sector into mode-2 form-2
// sectors of 2336 bytes, each behind a doubled subheader that marks it as video, audio, padding or
// empty.

#include <cstdint>
#include <memory>
#include <string>

#include "disc/access/streams.h"
#include "disc/content/bit_stream.h"

namespace fw::disc::content {

class TImageTrackStream : public TStream {
public:
    // A window of `size` bytes from `offset` of the file, behind `lead_in` and before `lead_out`
    // bytes of empty data.
    TImageTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in, int64_t lead_out);
    ~TImageTrackStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return _total; }

protected:
    TRangeStream* _window;
    int64_t _lead_in, _data, _lead_out, _total;
    int64_t _position = 0;
};

class TVideoTrackStream : public TImageTrackStream {
public:
    // Lead-in and lead-out in bytes of 2324-byte units; `audio_coding` 0, 1 or 2.
    TVideoTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in, int64_t lead_out,
                      int audio_coding);
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;

private:
    void EmptySector(uint8_t* sector) const;
    std::unique_ptr<TMPEGVideoBitStream> _reader;
    int _audio_coding;
    bool _ended = false;
};

class TImageTrack {
public:
    void OpenTrack(int32_t start_position);
    void CloseTrack() { _stream.reset(); }
    TStream* Stream() const { return _stream.get(); }
    // Sectors of the track: lead-in, data and lead-out.
    int32_t Length() const;
    int32_t SectorSize() const;
    int32_t Position() const { return StartPosition - PreGap; }
    void SetSectorMode(int32_t mode);
    void SetFileName(const std::string& path);

    int32_t LeadIn = 0, LeadOut = 0;
    std::string FileName;
    int64_t DataSize = 0, StartOffset = 0;
    int32_t VideoMode = 0;
    int32_t SectorMode = 0;
    int32_t ModeSectorSize = 2048;
    int32_t PreGap = 150, PostGap = 0;
    int32_t StartPosition = 0;

private:
    std::unique_ptr<TImageTrackStream> _stream;
};

}  // namespace fw::disc::content
