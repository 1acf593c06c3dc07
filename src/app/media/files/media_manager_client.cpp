/*
 * Answers questions about one stream of a clip file, named by path and kind, either through the
 * media manager COM object or from the file itself. IsSupported decides which: the type methods
 * and GetSourceClsid call it first and take the file's own answer, or a refusal, when it says no.
 * For managed streams GetSourceInfo opens the pooled source through OpenSource and queries it for
 * its type interface. The support answers for AVI paths are cached under a lock of their own. One
 * shared client lives in a holder that GetMediaManager fills and ReleaseMediaManager empties.
 */
#include "app/media/files/media_manager_client.h"

#include <memory>
#include <mutex>

#include "app/media/files/media_file.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/media_source.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"

namespace fw {
namespace {

constexpr DWORD kQueryPool = 0;
constexpr DWORD kFilterPool = 1;
constexpr DWORD kNotifyCommand = 1;
constexpr DWORD kSecondaryPoolCommand = 4;

// Anything that is not audio counts as video here, so an unknown kind asks the manager for a video
// source.
GUID MajorTypeOf(int kind) { return kind == kAudioStream ? MEDIATYPE_Audio : MEDIATYPE_Video; }

// The lock covers making, handing out and dropping the client, but not its use: GetMediaManager
// returns a plain pointer that ends with the next ReleaseMediaManager.
struct ClientHolder {
    std::mutex lock;
    std::unique_ptr<MediaManagerClient> client;
};

// Never destroyed: the asset manager still releases its temporary files through the client while
// the program's other statics go at exit.
ClientHolder& Holder() {
    static ClientHolder* holder = new ClientHolder;
    return *holder;
}

// A media type from the enumerator or a query, freed on every way out.
struct OwnedType {
    AM_MEDIA_TYPE* type = nullptr;
    ~OwnedType() {
        if (type != nullptr)
            DeleteMediaType(type);
    }
};

}  // namespace

// The object exists even when creation fails, with _manager empty; its methods then return E_FAIL
// or false, or do nothing, so `result` is the only direct sign of the failure.
MediaManagerClient::MediaManagerClient(HRESULT* result) {
    const HRESULT hr = CoCreateInstance(kMediaManagerClsid, nullptr, CLSCTX_INPROC_SERVER, IMediaManager::kIid,
                                        _manager.ReleaseAndGetVoidAddress());
    if (result != nullptr)
        *result = hr;
}

MediaManagerClient::~MediaManagerClient() {
    {
        std::lock_guard guard(_support_lock);
        _support.clear();
    }
    _manager = nullptr;
}

// Creation happens under the holder's lock, so two first callers can't make two clients. A client
// whose manager failed is destroyed at the end of the block and not stored, so the next call tries
// again.
MediaManagerClient* GetMediaManager() {
    ClientHolder& holder = Holder();
    std::lock_guard guard(holder.lock);
    if (!holder.client) {
        HRESULT hr = E_FAIL;
        auto client = std::make_unique<MediaManagerClient>(&hr);
        if (SUCCEEDED(hr))
            holder.client = std::move(client);
    }
    return holder.client.get();
}

// The client's destructor runs while the holder's lock is held and takes _support_lock inside it.
// Code that holds _support_lock must therefore not call GetMediaManager, or the two locks could be
// taken in opposite orders.
void ReleaseMediaManager() {
    ClientHolder& holder = Holder();
    std::lock_guard guard(holder.lock);
    holder.client.reset();
}

bool IsReadByMediaManager(const std::string& path, int kind) {
    MediaManagerClient* client = GetMediaManager();
    return client != nullptr && client->IsSupported(path, kind);
}

// The extension settles MPEG and non-AVI paths without touching the cache or the manager. Only AVI
// paths open a source, and their answer is kept as 0 or 1 per path and kind.
bool MediaManagerClient::IsSupported(const std::string& path, int kind) {
    if (MediaFile::IsMpegExtension(path))
        return true;
    if (!MediaFile::IsAviExtension(path))
        return false;
    const auto key = std::make_pair(path, kind);
    {
        // The lock is held for the lookup and later for the store, not while the source is opened.
        // Two threads may thus both ask about a new key; each writes its answer to the same entry.
        std::lock_guard guard(_support_lock);
        if (auto found = _support.find(key); found != _support.end())
            return found->second != 0;
    }

    // If the source can't be opened, the type stays empty and the flag comes out 0. That 0 is
    // cached like any other answer, so the stream keeps counting as not managed for this client's
    // lifetime.
    CMediaType type;
    ComPtr<ISourceMediaType> info;
    if (SUCCEEDED(GetSourceInfo(path, kind, info.ReleaseAndGetAddressOf())) && info)
        info->GetPreferredType(&type);
    int flag = 0;
    // A kind that is neither video nor audio keeps flag 0.
    if (kind == kVideoStream) {
        flag = IsMpeg4Type(type) ? 1 : 0;
    } else if (kind == kAudioStream) {
        const WAVEFORMATEX* wave = MediaTypeUtil::GetWaveFormat(type);
        flag = MediaTypeUtil::IsAc3(type) || MediaTypeUtil::IsMp3(type) || MediaTypeUtil::IsMpeg1Audio(type) ||
                       MediaTypeUtil::IsMpeg2Audio(type) || (wave != nullptr && wave->wFormatTag == WAVE_FORMAT_MULAW)
                   ? 1
                   : 0;
    }
    {
        std::lock_guard guard(_support_lock);
        _support[key] = flag;
    }
    // Asking put a source into the query pool; dropping it here keeps a mere question from leaving
    // the file's source pooled.
    ReleaseSource(path, kind);
    return flag != 0;
}

// Builds into a local type first, so the caller's `type` is written only on success.
bool MediaManagerClient::BuildFileType(const std::string& path, int kind, AM_MEDIA_TYPE& type) {
    CMediaType built;
    const bool ok = kind == kAudioStream ? MediaTypeUtil::SetAudioTypeFromFile(built, path)
                                         : MediaTypeUtil::SetVideoTypeFromFile(built, path);
    if (ok)
        CopyMediaType(&type, &built);
    return ok;
}

namespace {

// Compares the three GUIDs and the format block byte for byte; sample size and the compression
// flags are not looked at. Two empty format blocks are equal whatever their pointers hold, while a
// length without a block on either side is a mismatch.
bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype)
        return false;
    if (a.cbFormat != b.cbFormat)
        return false;
    return a.cbFormat == 0 || (a.pbFormat && b.pbFormat && std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

}  // namespace

bool MediaManagerClient::GetMediaType(const std::string& path, int kind, AM_MEDIA_TYPE& type) {
    if (!IsSupported(path, kind))
        return BuildFileType(path, kind, type);
    ComPtr<ISourceMediaType> info;
    if (FAILED(GetSourceInfo(path, kind, info.ReleaseAndGetAddressOf())) || !info)
        return false;
    CMediaType native;
    if (FAILED(info->GetPreferredType(&native)))
        return false;
    // CopyMediaType overwrites the struct without releasing its old format block, so that is freed
    // first. `type` must therefore be initialised on entry. Doing this after the queries leaves
    // the caller's type intact when one fails.
    FreeMediaType(type);
    CopyMediaType(&type, &native);
    return true;
}

// Same path as GetMediaType, except that it asks the source for its current type rather than its
// preferred one, so a type set through SetOutputMediaType is asked for here.
bool MediaManagerClient::GetOutputMediaType(const std::string& path, int kind, AM_MEDIA_TYPE& type) {
    if (!IsSupported(path, kind))
        return BuildFileType(path, kind, type);
    ComPtr<ISourceMediaType> info;
    if (FAILED(GetSourceInfo(path, kind, info.ReleaseAndGetAddressOf())) || !info)
        return false;
    CMediaType delivered;
    if (FAILED(info->GetCurrentType(&delivered)))
        return false;
    FreeMediaType(type);
    CopyMediaType(&type, &delivered);
    return true;
}

// An unmanaged stream has nothing to switch: the call succeeds only when the wanted type is
// already the one built from the file.
bool MediaManagerClient::SetOutputMediaType(const std::string& path, int kind, const AM_MEDIA_TYPE& type) {
    if (!IsSupported(path, kind)) {
        CMediaType own;
        return BuildFileType(path, kind, own) && SameType(own, type);
    }
    ComPtr<ISourceMediaType> info;
    if (FAILED(GetSourceInfo(path, kind, info.ReleaseAndGetAddressOf())) || !info)
        return false;
    return SUCCEEDED(info->SetDataMediaType(&type));
}

bool MediaManagerClient::CheckMediaType(const std::string& path, int kind, const AM_MEDIA_TYPE& type) {
    if (!IsSupported(path, kind)) {
        CMediaType own;
        return BuildFileType(path, kind, own) && SameType(own, type);
    }
    ComPtr<ISourceMediaType> info;
    if (FAILED(GetSourceInfo(path, kind, info.ReleaseAndGetAddressOf())) || !info)
        return false;
    return SUCCEEDED(info->CheckType(&type));
}

bool MediaManagerClient::EnumMediaTypes(const std::string& path, int kind, ComPtr<IEnumMediaTypes>& enumerator) {
    if (!IsSupported(path, kind))
        return false;
    ComPtr<ISourceMediaType> info;
    if (FAILED(GetSourceInfo(path, kind, info.ReleaseAndGetAddressOf())) || !info)
        return false;
    return SUCCEEDED(info->EnumTypes(enumerator.ReleaseAndGetAddressOf()));
}

// Candidates are tried in the caller's order and the offers in the enumerator's, so an earlier
// candidate wins over a better offer for a later one. Returns false when nothing fits, and
// otherwise whatever setting the first fit returns.
bool MediaManagerClient::SelectOutputType(const std::string& path, int kind, const AM_MEDIA_TYPE* candidates,
                                          int count, int size_mode) {
    if (!IsSupported(path, kind))
        return false;
    CMediaType native;
    if (!GetMediaType(path, kind, native))
        return false;
    ComPtr<IEnumMediaTypes> enumerator;
    if (!EnumMediaTypes(path, kind, enumerator) || !enumerator)
        return false;
    // Points into the format block of `native`, which must stay alive and unchanged through the
    // loops.
    const BITMAPINFOHEADER* native_header = MediaTypeUtil::GetBitmapInfoHeader(native);
    for (int c = 0; c < count; ++c) {
        const CMediaType candidate(candidates[c]);
        // Each candidate has to see the whole list of offers, so the enumerator goes back to its
        // start.
        enumerator->Reset();
        if (!candidate.IsPartiallySpecified())
            continue;
        for (;;) {
            OwnedType offered;
            ULONG fetched = 0;
            if (enumerator->Next(1, &offered.type, &fetched) != S_OK || fetched == 0 || offered.type == nullptr)
                break;
            // A copy of the offer; the enumerator's own structure is freed by OwnedType at the end
            // of each round, including the `continue` and `return` exits.
            const CMediaType offer(*offered.type);
            if (!offer.MatchesPartial(&candidate))
                continue;
            // Only pictures are held to a size. With a native 1920x1080, mode 2 takes 1920x1080
            // alone; any other mode takes 960x540 but not 1920x540, because both sides must be
            // strictly smaller.
            if (kind != kAudioStream) {
                const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(offer);
                if (native_header == nullptr || header == nullptr)
                    continue;
                if (size_mode == 2) {
                    if (header->biWidth != native_header->biWidth || header->biHeight != native_header->biHeight)
                        continue;
                } else if (header->biWidth >= native_header->biWidth || header->biHeight >= native_header->biHeight) {
                    continue;
                }
            }
            return SetOutputMediaType(path, kind, offer);
        }
    }
    return false;
}

// Unmanaged streams get the disk source. GUID_NULL is left for an MPEG path with a kind that is
// neither audio nor video, since IsSupported accepts such a path whatever the kind.
CLSID MediaManagerClient::GetSourceClsid(const std::string& path, int kind) {
    if (!IsSupported(path, kind))
        return kDiskIOSourceClsid;
    if (kind == kAudioStream)
        return kManagedAudioSourceClsid;
    if (kind == kVideoStream)
        return kManagedVideoSourceClsid;
    return GUID_NULL;
}

HRESULT MediaManagerClient::OpenSource(const std::string& path, int kind, IUnknown** source) {
    if (source == nullptr)
        return E_POINTER;
    *source = nullptr;
    if (!_manager)
        return E_FAIL;
    const std::u16string wide = Utf8ToUtf16(path);
    // On success the reference from CreateSource passes to the caller, who must release it. On
    // failure a pointer that was set all the same is released here and `*source` stays null.
    IMediaSourceControl* control = nullptr;
    const HRESULT hr = _manager->CreateSource(wide.c_str(), MajorTypeOf(kind), kQueryPool, &control);
    if (FAILED(hr)) {
        if (control != nullptr)
            control->Release();
        return hr;
    }
    *source = control;
    return hr;
}

HRESULT MediaManagerClient::GetSourceInfo(const std::string& path, int kind, ISourceMediaType** info) {
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    ComPtr<IUnknown> source;
    const HRESULT hr = OpenSource(path, kind, source.ReleaseAndGetAddressOf());
    // A success code without an object becomes E_FAIL, so a caller that sees success went through
    // the query.
    if (FAILED(hr) || !source)
        return FAILED(hr) ? hr : E_FAIL;
    return Query(source.Get(), info);
}

// Uses the filter pool, apart from the query pool that OpenSource uses, so the source behind the
// filter is asked for separately from the one that answers type questions.
HRESULT MediaManagerClient::CreateSourceFilter(const std::string& path, int kind, IBaseFilter** filter) {
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    if (!_manager)
        return E_FAIL;
    const std::u16string wide = Utf8ToUtf16(path);
    ComPtr<IMediaSourceControl> control;
    HRESULT hr = _manager->CreateSource(wide.c_str(), MajorTypeOf(kind), kFilterPool, control.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !control)
        return FAILED(hr) ? hr : E_FAIL;
    return Query(control.Get(), filter);
}

HRESULT MediaManagerClient::ReleaseSource(const std::string& path, int kind) {
    if (!_manager)
        return E_FAIL;
    const std::u16string wide = Utf8ToUtf16(path);
    const HRESULT first = _manager->ReleaseSource(wide.c_str(), MajorTypeOf(kind), kQueryPool);
    const HRESULT second = _manager->ReleaseSource(wide.c_str(), MajorTypeOf(kind), kFilterPool);
    // Both pools are released even if the first call fails. OR-ing the codes keeps the failure bit
    // of either: S_OK with E_FAIL gives 0x80004005. When both fail, the mix may be no defined
    // code, so test it with FAILED and don't compare it.
    return static_cast<HRESULT>(static_cast<uint32_t>(first) | static_cast<uint32_t>(second));
}

// Adds a reference for the caller, who must release it; the manager may thus outlive this client.
HRESULT MediaManagerClient::GetManager(IMediaManager** manager) {
    if (manager == nullptr)
        return E_POINTER;
    *manager = _manager.Get();
    if (*manager == nullptr)
        return E_FAIL;
    (*manager)->AddRef();
    return S_OK;
}

void MediaManagerClient::NotifySources() {
    if (_manager)
        _manager->Control(kNotifyCommand, 1, 0, 0);
}

// Sends the command for 0 and for 1, the second even when the first failed, and joins the codes as
// ReleaseSource does.
HRESULT MediaManagerClient::ReleaseSecondaryPool() {
    if (!_manager)
        return E_FAIL;
    const HRESULT first = _manager->Control(kSecondaryPoolCommand, 0, 0, 0);
    const HRESULT second = _manager->Control(kSecondaryPoolCommand, 1, 0, 0);
    return static_cast<HRESULT>(static_cast<uint32_t>(first) | static_cast<uint32_t>(second));
}

}  // namespace fw
