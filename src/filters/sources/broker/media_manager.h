#pragma once

// The media manager: given a file and the major type of the stream wanted, it creates the suite's
// own source for the file's extension, loads the file into it and hands it back. Loaded sources are
// kept in two bounded lists, so that a later request for the same file and major type gets the
// existing source: the shared list (kind 0) hands a source to every asker, the exclusive list (any
// other kind) only once nobody else holds it. Calls are serialised by the object's lock; the
// counters are process-wide.

#include <atomic>
#include <list>
#include <mutex>

#include "common/interfaces/media_source.h"
#include "platform/object/com_ptr.h"

namespace fw::sources {

class MediaManager final : public ComObject<IMediaManager> {
public:
    MediaManager();
    ~MediaManager() override;

    HRESULT CreateSource(LPCOLESTR file, GUID major, DWORD kind, IMediaSourceControl** source) override;
    HRESULT IsSourceOf(LPCOLESTR file, GUID major, IMediaSourceControl* source) override;
    HRESULT ReleaseSource(LPCOLESTR file, GUID major, DWORD kind) override;
    HRESULT Control(DWORD code, LONGLONG first, LONGLONG second, LONGLONG third) override;
    HRESULT GetStatistics(DWORD selector, LONGLONG* first, LONGLONG* second, LONGLONG* count) override;

    // The class a file of this name gets for `major`; GUID_NULL for a file type without a source.
    static CLSID SourceClassFor(const std::string& file, const GUID& major);

    static constexpr DWORD kSharedLimit = 100;
    static constexpr DWORD kExclusiveLimit = 30;

private:
    using SourceList = std::list<ComPtr<IMediaSourceControl>>;
    SourceList& ListOf(DWORD kind) { return kind == 0 ? _shared : _exclusive; }
    DWORD LimitOf(DWORD kind) const { return kind == 0 ? _shared_limit : _exclusive_limit; }
    HRESULT Find(LPCOLESTR file, const GUID& major, DWORD kind, ComPtr<IMediaSourceControl>& found);

    std::recursive_mutex _lock;
    int _number;
    DWORD _shared_limit = kSharedLimit;
    SourceList _shared;
    DWORD _exclusive_limit = kExclusiveLimit;
    SourceList _exclusive;
};

HRESULT CreateMediaManager(IUnknown* outer, REFIID iid, void** object);

// "SourceBrokerLib.dll".
const ModuleRecord& SourceBrokerModule();
HRESULT SourceBrokerRegisterServer();
HRESULT SourceBrokerUnregisterServer();

}  // namespace fw::sources
