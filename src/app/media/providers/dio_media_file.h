#pragma once

// The readers that MediaFile::Create makes for AVI and MPEG files (video and audio) and for WAV audio.
// They parse nothing themselves: Open asks for the stream's sample provider and everything (lengths,
// rates, formats, aspect, field order, sample times and data) comes from it. Video frames are decoded
// here or, for formats decoded only in a graph, grabbed through the application's frame-grabbing
// graph. Each describes its stream as media types for the graph code.
//
// GetFrame, Read, ReadSource and Close hold the file's lock; the media-type caches are filled without
// it and survive Close.

#include <memory>

#include "app/media/files/media_file.h"
#include "platform/graph/media_type.h"

namespace fw {

class DibDecoder;

class DIOMediaFile : public MediaFile {
    DECLARE_SERIAL(DIOMediaFile)
    FW_DECLARE_MEMCLASS()

public:
    DIOMediaFile();
    DIOMediaFile(const std::string& path, int kind, int stream_index);
    DIOMediaFile(const DIOMediaFile& other);
    ~DIOMediaFile() override;

    DIOMediaFile* Clone() const override;
    bool GetSampleStart(int index, Timecode* start, int* flag) override;
    bool GetSampleStop(int index, Timecode* stop, int* flag) override;
    int GetSeekPosition(Timecode frame, Timecode* position, int* reserved) override;
    bool Open(const std::string& path, int kind, int stream_index) override;

    // The stream's own type; null when the provider gives none. Cached.
    virtual const CMediaType* GetMediaType();
    // The type frames are grabbed in. Cached.
    virtual const CMediaType* GetGrabMediaType(bool full_size);
    // The type the stream's source delivers. Cached.
    virtual const CMediaType* GetDeliveredMediaType();

    // Frame time in 100 ns: frame (as unsigned) / rate x 10^7, truncated.
    int64_t FrameToTime(int frame);

protected:
    std::unique_ptr<CMediaType> _media_type;
    std::unique_ptr<CMediaType> _grab_media_type;
    std::unique_ptr<CMediaType> _delivered_media_type;
};

class DIOAudioMediaFile : public DIOMediaFile {
    DECLARE_SERIAL(DIOAudioMediaFile)
    FW_DECLARE_MEMCLASS()

public:
    DIOAudioMediaFile();
    DIOAudioMediaFile(const std::string& path, int kind, int stream_index);
    DIOAudioMediaFile(const DIOAudioMediaFile& other);
    ~DIOAudioMediaFile() override;

    DIOAudioMediaFile* Clone() const override;
    unsigned GetLength() override { return static_cast<unsigned>(_length); }
    double GetRate() override { return _rate; }
    int GetStartSample() override { return 0; }
    int GetAudioBytesPerSecond() override;
    bool NeedsAudioDecoder() override;
    const WAVEFORMATEX* GetWaveFormatEx() override;
    int Read(int start, int count, void* buffer, int bytes) override;
    unsigned ReadSource(unsigned byte_offset, void* buffer, unsigned bytes) override;
    const WAVEFORMATEX* GetPcmWaveFormatEx() override;
    int ReadPcm(int start, int count, void* buffer, int bytes, bool allow_resample) override;
    bool Open(const std::string& path, int kind, int stream_index) override;
    void Close() override;

    const CMediaType* GetMediaType() override;
    const CMediaType* GetGrabMediaType(bool full_size) override;
    const CMediaType* GetDeliveredMediaType() override;

private:
    double _rate = 0.0;
    int32_t _start_sample = 0;
    int32_t _length = 0;
};

class DIOVideoMediaFile : public DIOMediaFile {
    DECLARE_SERIAL(DIOVideoMediaFile)
    FW_DECLARE_MEMCLASS()

public:
    DIOVideoMediaFile();
    DIOVideoMediaFile(const std::string& path, int kind, int stream_index);
    DIOVideoMediaFile(const DIOVideoMediaFile& other);
    ~DIOVideoMediaFile() override;

    DIOVideoMediaFile* Clone() const override;
    DWORD GetFourCC() override;
    RECT GetRect() override { return _frame_rect; }
    unsigned GetLength() override { return static_cast<unsigned>(_length); }
    double GetRate() override { return _rate; }
    int GetStartSample() override { return 0; }
    int GetDataRate() override;
    double GetOverheadPercent() override;
    // False for MS-MPEG-4 video that the source delivers as such, with the reason text.
    bool CheckUsable(std::string& reason) override;
    int GetFieldOrder() override { return _field_order; }
    bool GetAspectRatio(int& x, int& y) override;
    bool HasAspectRatio() override { return _aspect_known != 0; }
    bool IsWidescreen() override { return _aspect_x == 16 && _aspect_y == 9; }
    // A frame at or past the end (compared unsigned) is a colour-bar picture. A decoder failure
    // sends this and every later frame through the frame-grabbing graph.
    void GetFrame(RefPtr<Dib>& out, unsigned frame, const BITMAPINFOHEADER* wanted, void* bits) override;
    void GetCompressedFrame(RefPtr<Dib>& out, int index) override;
    const BITMAPINFO* GetFrameFormat(int index) override;
    bool Open(const std::string& path, int kind, int stream_index) override;
    void Close() override;

    const CMediaType* GetMediaType() override;
    const CMediaType* GetGrabMediaType(bool full_size) override;
    const CMediaType* GetDeliveredMediaType() override;
    // Replaces the grab type by a 24-bit one of the wanted size when the size differs.
    void SetGrabSize(const BITMAPINFOHEADER* wanted);

private:
    std::unique_ptr<DibDecoder> _decoder;
    double _rate = 0.0;
    int32_t _start_sample = 0;
    int32_t _length = 0;
    int32_t _field_order = 0;
    int32_t _aspect_known = 0;
    int32_t _aspect_x = 4;
    int32_t _aspect_y = 3;
    RECT _frame_rect{};
    int32_t _decode_failed = 0;
};

// Halves an MPEG-2 grab type of 720 x 576 (frame time 400000) or 720 x 480 and, with `rgb`, makes it
// RGB24: 1 on success, E_INVALIDARG without a type, E_FAIL for other formats, sizes, or rgb alone.
HRESULT AdjustMpegGrabType(AM_MEDIA_TYPE* type, bool half, bool rgb);

// What decodes a DIO video file's frames when the file cannot do it itself: the frame graph of the
// video filters, which lies above the media files and installs itself when the program's code is
// loaded. Null takes it back; while none is installed no such frame is had.
class DIOFrameReader {
public:
    virtual ~DIOFrameReader() = default;
    // Frame `index` of `file`, scaled to `wanted` when given; null on any failure.
    virtual RefPtr<Dib> GetFrame(DIOVideoMediaFile* file, unsigned index, const BITMAPINFOHEADER* wanted) = 0;
    // The undecoded sample of frame `index`, with the source type's header.
    virtual RefPtr<Dib> GetCompressedFrame(DIOVideoMediaFile* file, int index) = 0;
};
void SetDIOFrameReader(DIOFrameReader* reader);

}  // namespace fw
