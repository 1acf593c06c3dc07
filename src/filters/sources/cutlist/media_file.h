#pragma once

// A media-file reader: one file, one stream kind (audio or video), samples handed over one at a time
// with seeking, the duration and time conversions. The cut-list source pulls every piece of every
// file through one of these, on its stream's own thread. Readers are reference counted
// (CsRefPtr<IMediaFile>); one caller thread at a time is assumed.
//
// Times are 100-ns units unless said otherwise.

#include <atomic>
#include <string>

#include "common/graph/ref_object.h"
#include "platform/graph/graph.h"

namespace fw::cutlist {

using modules::CsRefObject;
using modules::CsRefPtr;

class IMediaFile : public CsRefObject {
public:
    // Stores a counted reference to this reader in `out` and returns it.
    virtual CsRefPtr<IMediaFile>& GetReference(CsRefPtr<IMediaFile>& out) = 0;
    // "name.ext: Audio" or "name.ext: Video".
    virtual std::string GetDescription() = 0;
    // Selects the stream of `major` (the address of MEDIATYPE_Audio or MEDIATYPE_Video, kept by the
    // reader) and prepares it; false when the reader is not initialised or the file has no such stream.
    virtual bool Open(const GUID* major) = 0;
    virtual bool Close() = 0;
    virtual std::string GetFileName() = 0;
    virtual bool IsAudio() = 0;
    virtual HRESULT SelectStream(const GUID* major) = 0;
    // The stream's type as the file stores it; the caller frees the copy (FreeMediaType).
    virtual bool GetNativeMediaType(AM_MEDIA_TYPE* mt) = 0;
    // The duration of one frame or sample of the output type; for PCM and a positive `amount`, the
    // duration of `amount` bytes.
    virtual LONGLONG GetSampleDuration(LONGLONG amount) = 0;
    virtual LONGLONG GetDuration() = 0;
    // The graph's current media time and byte position; either pointer may be null.
    virtual HRESULT GetPosition(LONGLONG* media_time, LONGLONG* byte_position) = 0;
    // The type delivered to the caller; the caller frees the copy.
    virtual bool GetOutputMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual LONG Reserved18() = 0;
    // Chooses the delivered type and builds the chain that makes it; false when it cannot be built.
    virtual bool SetOutputMediaType(const AM_MEDIA_TYPE* mt) = 0;
    // Seeks; samples queued or in flight from before are dropped.
    virtual bool SetPosition(LONGLONG time) = 0;
    // The next sample's bytes into `buffer`, which must hold the stream's largest sample.
    virtual bool ReadNextSample(BYTE* buffer, LONG* length, HRESULT* hr) = 0;
    // The next sample with one reference that the caller releases. False with a null sample when
    // none arrived within GetSampleTimeout(); `hr` is then left as the caller set it (see AtEnd).
    virtual bool GetNextSample(IMediaSample** sample, HRESULT* hr) = 0;
    virtual bool ReadSampleAt(LONGLONG position, BYTE* buffer, LONG* length, HRESULT* hr) = 0;
    virtual bool GetSampleAt(LONGLONG position, IMediaSample** sample, HRESULT* hr) = 0;
    // Reader-specific commands and conversions; the MPEG reader gives them meaning.
    virtual bool Command(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) = 0;
    virtual bool Convert(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) = 0;
    virtual bool Run() = 0;
    virtual bool Stop() = 0;
    // Places a sample on the timeline. The caller has already written its own start and end; 0 means
    // those (or what the reader wrote over them) stand, non-zero that the reader placed the sample.
    virtual LONG StampSample(IMediaSample* sample, LONGLONG* start, LONGLONG* end, LONGLONG file_start,
                             LONGLONG timeline_start, double rate) = 0;
    // True once the private graph has delivered its end of stream and every sample before it has
    // been taken: a GetNextSample that then gives nothing is the end of the file, not a delay.
    // Cleared by every seek, Stop and Run from a new position.
    virtual bool AtEnd() = 0;
};

// What every reader keeps: the requested major type, the last graph result and the file's path.
class MediaFile : public IMediaFile {
public:
    explicit MediaFile(std::string path);
    ~MediaFile() override;

    CsRefPtr<IMediaFile>& GetReference(CsRefPtr<IMediaFile>& out) override;
    std::string GetFileName() override { return _path; }
    bool IsAudio() override;

    // Readers made in this process, and readers alive now.
    static long CreatedCount() { return _created.load(); }
    static long AliveCount() { return _alive.load(); }

protected:
    const GUID* _requested_major = nullptr;
    HRESULT _last_result = S_OK;
    bool _initialized = false;
    int _stream_count = 0;
    std::string _path;

private:
    static std::atomic<long> _created;
    static std::atomic<long> _alive;
};

}  // namespace fw::cutlist
