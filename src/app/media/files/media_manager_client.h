#pragma once

// The main program's one client of the media manager, which creates and pools the suite's own AVI and
// MPEG source filters per file and stream. Answers, per path and stream kind, whether the stream is
// read through the manager, its media types and the source filter to use; for other streams it
// answers from the file itself through MediaFile.
//
// No lock of its own: the support cache and the interface are used by whichever thread calls.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/graph/types.h"
#include "platform/object/com_ptr.h"
#include "platform/object/guid.h"
#include "platform/object/hresult.h"

struct IMediaManager;
struct ISourceMediaType;
struct IEnumMediaTypes;
struct IBaseFilter;

namespace fw {

inline constexpr CLSID kMediaManagerClsid = MakeGuid("{37098869-841C-45C6-9BAE-EB17D2A52912}");
inline constexpr CLSID kManagedAudioSourceClsid = MakeGuid("{7B4FF9A4-992D-40B1-9CE8-8425B9845A01}");
inline constexpr CLSID kManagedVideoSourceClsid = MakeGuid("{FA8EF6A8-CA98-11D4-A110-00105A09BB78}");
inline constexpr CLSID kDiskIOSourceClsid = MakeGuid("{FA8EF6A7-CA98-11D4-A110-00105A09BB78}");

class MediaManagerClient {
public:
    // Creates the media manager; `result` tells the creator whether to keep the client.
    explicit MediaManagerClient(HRESULT* result);
    ~MediaManagerClient();
    MediaManagerClient(const MediaManagerClient&) = delete;
    MediaManagerClient& operator=(const MediaManagerClient&) = delete;

    // Whether the stream is read through the media manager: every MPEG-group path; an AVI path when
    // its source says MPEG-4 video (kind 0) or AC-3, MP3, MPEG or mu-law audio (kind 1), asked once
    // per path and kind.
    bool IsSupported(const std::string& path, int kind);
    // The stream's native media type.
    bool GetMediaType(const std::string& path, int kind, AM_MEDIA_TYPE& type);
    // The media type the stream delivers.
    bool GetOutputMediaType(const std::string& path, int kind, AM_MEDIA_TYPE& type);
    bool SetOutputMediaType(const std::string& path, int kind, const AM_MEDIA_TYPE& type);
    bool CheckMediaType(const std::string& path, int kind, const AM_MEDIA_TYPE& type);
    // The types a managed stream offers; false for other streams.
    bool EnumMediaTypes(const std::string& path, int kind, ComPtr<IEnumMediaTypes>& enumerator);
    // Picks the first offered type that matches one of the partially specified candidates and sets
    // it. sizeMode 2: the offered size equals the native one; otherwise both sides are smaller.
    bool SelectOutputType(const std::string& path, int kind, const AM_MEDIA_TYPE* candidates, int count,
                          int size_mode);
    CLSID GetSourceClsid(const std::string& path, int kind);
    // The pool-0 source (its control interface); E_FAIL without a media manager.
    HRESULT OpenSource(const std::string& path, int kind, IUnknown** source);
    HRESULT GetSourceInfo(const std::string& path, int kind, ISourceMediaType** info);
    // The pool-1 source as a filter; E_FAIL without a media manager.
    HRESULT CreateSourceFilter(const std::string& path, int kind, IBaseFilter** filter);
    // Drops the pooled sources of the stream, pool 0 then pool 1.
    HRESULT ReleaseSource(const std::string& path, int kind);
    HRESULT GetManager(IMediaManager** manager);
    void NotifySources();
    HRESULT ReleaseSecondaryPool();

    bool HasManager() const { return _manager != nullptr; }

private:
    bool BuildFileType(const std::string& path, int kind, AM_MEDIA_TYPE& type);

    ComPtr<IMediaManager> _manager;
    // Asked from the window thread and from the views' background renderers at once.
    std::mutex _support_lock;
    std::map<std::pair<std::string, int>, int> _support;
};

// The application's client, made on first use; null when the media manager could not be created.
// Callers treat a null client as "not read through the media manager".
MediaManagerClient* GetMediaManager();
// Whether the application's client reads the stream through the media manager; false without one.
bool IsReadByMediaManager(const std::string& path, int kind);
// Lets the client go; the next GetMediaManager makes a new one (the application does this when it
// releases its media files, and at exit).
void ReleaseMediaManager();

}  // namespace fw
