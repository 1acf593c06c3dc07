#pragma once

// The MediaFile that reads one video or audio stream of an AVI file through the AVI file library:
// used for Indeo-coded video, which the disk-I/O readers do not decode, and by capture to fetch frames
// of captured files. Frames come from the library's frame getter, DV frames from the DV decoder.
//
// Every call into the library by any VfwFile runs under one process-wide lock. Frames returned over
// the getter's or the sample buffer's memory are valid until the next frame call on the same file.

#include <memory>
#include <vector>

#include "app/media/files/media_file.h"
#include "platform/multimedia/avi_file.h"

namespace fw {

class DibDecoder;

class VfwFile : public MediaFile {
    DECLARE_DYNCREATE(VfwFile)

public:
    VfwFile();
    VfwFile(const std::string& path, int kind, int stream_index);
    VfwFile(const VfwFile& other);
    ~VfwFile() override;

    VfwFile* Clone() const override;
    DWORD GetFourCC() override { return _info.fccHandler; }
    RECT GetRect() override { return _info.rcFrame; }
    unsigned GetLength() override { return _info.dwLength; }
    double GetRate() override;
    int GetStartSample() override { return static_cast<int>(_info.dwStart); }
    void GetFrame(RefPtr<Dib>& out, unsigned index, const BITMAPINFOHEADER* wanted, void* bits) override;
    void GetCompressedFrame(RefPtr<Dib>& out, int index) override;
    const BITMAPINFO* GetFrameFormat(int index) override;
    bool Draw(CDC* dc, const RECT& r, int position) override;
    const WAVEFORMATEX* GetWaveFormatEx() override;
    int Read(int start, int count, void* buffer, int bytes) override;
    unsigned ReadSource(unsigned byte_offset, void* buffer, unsigned bytes) override;
    bool Open(const std::string& path, int kind, int stream_index) override;
    void Close() override;

    // Times the frame getter was opened (a size change closes and reopens it).
    int GetterOpenCount() const { return _getter_opens; }

private:
    PAVIFILE _file = nullptr;
    PAVISTREAM _stream = nullptr;
    AVISTREAMINFO _info{};
    PGETFRAME _getter = nullptr;
    int _getter_width = 0;
    int _getter_height = 0;
    std::vector<BYTE> _wave_format;
    int _format_index = 0;
    std::vector<BYTE> _format_buffer;
    std::vector<BYTE> _sample_buffer;
    std::unique_ptr<DibDecoder> _decoder;
    int _getter_opens = 0;
};

}  // namespace fw
