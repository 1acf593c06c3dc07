#pragma once

#include <string>

#include "app/media/providers/stream_provider.h"
#include "common/interfaces/kal_core.h"
#include "platform/object/com_ptr.h"

namespace fw {

// The sample providers of streams that the media manager does not read: they open the file through
// the KAL core, pick the n-th stream of their kind, read samples by number into the caller's buffer
// and describe the stream from the properties the core reports. A provider whose opening failed is
// empty: every read answers 0.
//
// Opening, the audio format read and destruction are serialised process-wide; one provider is not
// for concurrent use (its MediaFile holds the per-file lock around reads).
class FileProvider : public StreamProvider {
public:
    // One buffer for all providers, for reads whose sample does not fit the caller's buffer.
    static constexpr int kFallbackBufferSize = 192000;

    FileProvider(const std::string& path, const GUID& major_type, int stream_index);
    ~FileProvider() override;

    int ReadSample(int index, void* buffer, int size) override;
    int64_t GetSampleTime(int index) override;
    // False when `start` is null or the provider has no reader.
    bool GetSampleStart(int index, int64_t* start, int* flag) override;
    bool GetSampleStop(int index, int64_t* stop, int* flag) override;
    // Reads the first stream of the kind from another file; E_FAIL, with the old file still read,
    // when that file cannot be read.
    HRESULT SetFile(const std::string& path, int kind) override;

    bool IsUsable() const { return _file && _stream && _reader && _allocator; }

protected:
    // Reads sample 0 and looks up its DV aspect code: 16:9 for letter box and anamorphic 16:9,
    // 4:3 for the rest. False, with x and y unchanged, when the frame gives none.
    bool GetDvAspect(int& x, int& y, int frame_bytes);
    // A stream property; `fallback` when the stream does not answer.
    double Property(const GUID& property, double fallback) const;

    ComPtr<kal::IKalFile> _file;
    ComPtr<kal::IKalStream> _stream;
    ComPtr<kal::IKalReader> _reader;
    ComPtr<kal::IKalAllocator> _allocator;
    GUID _major_type;
    int _stream_index;

private:
    static HRESULT FindStream(kal::IKalFile* file, const GUID& major_type, int index,
                              ComPtr<kal::IKalStream>& stream, ComPtr<kal::IKalReader>* reader);
    static HRESULT ReopenStream(const std::string& path, int kind, ComPtr<kal::IKalReader>& reader);
    int ReadInto(kal::IKalSample* sample, int index, BYTE* buffer, int size);

    bool _holds_fallback = false;
};

class AudioFileProvider : public FileProvider, public AudioProvider {
public:
    AudioFileProvider(const std::string& path, int stream_index);

private:
    void LoadFormat();
};

class VideoFileProvider : public FileProvider, public VideoProvider {
public:
    VideoFileProvider(const std::string& path, int stream_index);

private:
    void LoadFormat();
    // Replaces the header by the AVI file's own when that is longer (MJPEG and HuffYUV keep codec
    // data behind it).
    void ExtractBitmapInfoHeader(const std::string& path);
};

}  // namespace fw
