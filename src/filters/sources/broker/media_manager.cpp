/*
 * Hands out media sources for files and keeps the ones that loaded, so that a later request for
 * the same file and major type can be answered without opening it again. CreateSource searches the
 * list for the given kind first, then picks a source class by file extension, loads the file and
 * adds the result to the list, pushing out the oldest entry when the list is full. ReleaseSource
 * takes an entry out again. The methods that touch the lists on behalf of callers hold _lock,
 * while the search helpers Find and IsSourceOf rely on their caller holding it. The rest writes
 * and removes the registry entries of the manager's class.
 */
#include "filters/sources/broker/media_manager.h"

#include <cctype>
#include <string_view>

#include "common/graph/check_hresult.h"
#include "platform/graph/graph.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "platform/system/paths.h"
#include "platform/system/registry.h"

namespace fw::sources {
namespace {

// These counters are shared by all managers in the process. Each manager has its own lock, so they
// have to be atomic.
std::atomic<int> g_numbers{0};
std::atomic<long> g_created{0};
std::atomic<long> g_tracked{0};
std::atomic<long> g_active{0};

// ".mp3" is not here: the MPEG sources refuse it, so the manager answers at once that it has no
// source for it.
constexpr std::string_view kMpegExtensions[] = {".mpg", ".mp2", ".mpv", ".m2v", ".m1v",
                                                ".mpa", ".mod", ".mpeg", ".vob"};

}  // namespace

MediaManager::MediaManager() : _number(++g_numbers) {
    ++g_active;
    TraceEx(701, 1, "MediaManager%d Created", _number);
}

// Clearing the lists drops only the manager's references; a source that a caller still holds lives
// on.
MediaManager::~MediaManager() {
    _shared.clear();
    _exclusive.clear();
    TraceEx(701, 1, "MediaManager%d Destroyed", _number);
    TraceEx(701, 4, "%d media media managers are active", int(--g_active));
}

// Any major type other than audio, GUID_NULL included, selects the video class: "clip.avi" with
// GUID_NULL gives the AVI video source. An extension in neither test gives GUID_NULL, which
// CreateSource takes as no source.
CLSID MediaManager::SourceClassFor(const std::string& file, const GUID& major) {
    const std::string extension = LowerExtension(file);
    const bool audio = major == MEDIATYPE_Audio;
    for (std::string_view mpeg : kMpegExtensions)
        if (extension == mpeg)
            return audio ? CLSID_MpegAudioSource : CLSID_MpegVideoSource;
    if (extension == ".avi")
        return audio ? CLSID_AviAudioSource : CLSID_AviVideoSource;
    return GUID_NULL;
}

// Asks the source itself which file and major type it has loaded. Names are compared exactly, so
// the same file spelled with other letter case or by another path counts as a different one. A
// major of GUID_NULL matches either stream.
HRESULT MediaManager::IsSourceOf(LPCOLESTR file, GUID major, IMediaSourceControl* source) {
    if (!source)
        return E_POINTER;
    if (!file)
        return E_FAIL;
    ComPtr<IFileSourceFilter> loader;
    if (FAILED(source->QueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress())))
        return E_FAIL;
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    if (FAILED(loader->GetCurFile(&name, &mt)))
        return E_FAIL;
    // GetCurFile hands over memory that the caller must free, so the comparison has to be finished
    // before the name is released.
    const bool same_file = name && std::u16string_view(name) == std::u16string_view(file);
    CoTaskMemFree(name);
    const GUID source_major = mt.majortype;
    FreeMediaType(mt);
    if (!same_file)
        return E_FAIL;
    return major == GUID_NULL || major == source_major ? S_OK : E_FAIL;
}

// Returns the first usable match with a reference in found. Otherwise found stays empty and the
// result is a failure, E_FAIL for an empty list.
HRESULT MediaManager::Find(LPCOLESTR file, const GUID& major, DWORD kind, ComPtr<IMediaSourceControl>& found) {
    SourceList& list = ListOf(kind);
    HRESULT result = E_FAIL;
    for (auto& source : list) {
        result = IsSourceOf(file, major, source.Get());
        if (FAILED(result))
            continue;
        if (kind != 0) {
            // Taken only when nobody holds it but the list and this search.
            const ComPtr<IMediaSourceControl> candidate = source;
            // Release is used for the count it returns. A free source has one reference from the
            // list and one from candidate, so AddRef makes 3 and Release returns 2. One outside
            // holder makes that 3, and the source is passed over.
            candidate->AddRef();
            if (candidate->Release() > 2) {
                result = E_FAIL;
                continue;
            }
        }
        found = source;
        return result;
    }
    return result;
}

HRESULT MediaManager::CreateSource(LPCOLESTR file, GUID major, DWORD kind, IMediaSourceControl** source) {
    if (!source)
        return E_POINTER;
    *source = nullptr;
    if (!file)
        return E_POINTER;
    // Held through creation and loading, so a second request for the same file waits and can then
    // find the first one's source in the list.
    std::lock_guard lock(_lock);
    ComPtr<IMediaSourceControl> found;
    HRESULT hr = Find(file, major, kind, found);
    if (found) {
        *source = found.Detach();
        return hr;
    }
    const CLSID clsid = SourceClassFor(Utf16ToUtf8(file), major);
    // Here hr is still the failure from Find, so a file of unknown type is reported as not found.
    if (clsid == GUID_NULL)
        return hr;
    ComPtr<IMediaSourceControl> made;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IMediaSourceControl::kIid,
                          made.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    // Counts sources created, including those whose file then fails to load.
    ++g_created;
    ComPtr<IFileSourceFilter> loader;
    hr = made->QueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress());
    if (SUCCEEDED(hr)) {
        CMediaType mt;
        mt.majortype = major;
        hr = loader->Load(file, &mt);
    }
    // A source that could not load its file is handed to this caller only: kept, it would answer
    // the next request for the file as if it were good.
    if (SUCCEEDED(hr)) {
        SourceList& list = ListOf(kind);
        // One entry leaves for each one added, so a lowered limit does not shrink a longer list.
        // With a limit of 2 and A, B in the list, adding C leaves B, C. The empty test keeps
        // pop_front off an empty list should the limit be 0. A dropped source stays alive for
        // those who hold it.
        if (!list.empty() && list.size() >= LimitOf(kind)) {
            list.pop_front();
            --g_tracked;
        }
        list.push_back(made);
        ++g_tracked;
    }
    *source = made.Detach();
    // May be a failure although *source is set; the caller owns that reference in either case and
    // must release it.
    return hr;
}

// Removes the first match only, and does not ask whether a caller still uses it: the list's
// reference goes, the others remain.
HRESULT MediaManager::ReleaseSource(LPCOLESTR file, GUID major, DWORD kind) {
    std::lock_guard lock(_lock);
    SourceList& list = ListOf(kind);
    HRESULT result = E_FAIL;
    for (auto it = list.begin(); it != list.end(); ++it) {
        result = IsSourceOf(file, major, it->Get());
        if (SUCCEEDED(result)) {
            list.erase(it);
            return S_OK;
        }
    }
    return FAILED(result) ? result : E_FAIL;
}

HRESULT MediaManager::Control(DWORD code, LONGLONG first, LONGLONG second, LONGLONG third) {
    std::lock_guard lock(_lock);
    switch (code) {
        case 0:
            if (first == 0 || second == 0)
                return E_FAIL;
            (DWORD(first) != 0 ? _exclusive_limit : _shared_limit) = DWORD(second);
            return S_OK;
        case 1: {
            HRESULT result = S_OK;
            // The answer is that of the last source called, or S_OK when both lists are empty. An
            // AVI source answers E_NOTIMPL to any control code.
            for (SourceList* list : {&_shared, &_exclusive})
                for (auto& source : *list)
                    result = source->SetControl(6, first, second, third);
            return result;
        }
        case 4:
            if (first == 0)
                return E_FAIL;
            // Shared sources stay in their list.
            _exclusive.clear();
            return S_OK;
        default:
            return S_OK;
    }
}

// Selector 2 reports sources created and 3 those tracked, over the whole process and not just this
// manager. The other two values come from the oldest shared source; with no shared source they
// keep what the caller put there. Other selectors return S_OK and write nothing.
HRESULT MediaManager::GetStatistics(DWORD selector, LONGLONG* first, LONGLONG* second, LONGLONG* count) {
    if (selector != 2 && selector != 3)
        return S_OK;
    std::lock_guard lock(_lock);
    if (count)
        *count = selector == 3 ? g_tracked.load() : g_created.load();
    if (_shared.empty())
        return S_OK;
    return _shared.front()->GetControl(selector, first, second, nullptr);
}

HRESULT CreateMediaManager(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<MediaManager>(outer, iid, object);
}

namespace {

constexpr const char* kModuleFile = "SourceBrokerLib.dll";
constexpr const char* kProgId = "MediaManager.MediaManager.1";
constexpr const char* kIndependentProgId = "MediaManager.MediaManager";

// Creates the key if it is absent, or opens it. A null value_name writes the key's default value.
bool SetText(const std::string& path, const char* value_name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ value includes the terminating zero, so "Both" is written as 5 bytes.
    const LONG result = RegSetValueEx(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      DWORD(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

HRESULT RegisterServer() {
    const std::string clsid = GuidToString(CLSID_MediaManager);
    const std::string key = "CLSID\\" + clsid;
    const std::string prog_id = kProgId, independent = kIndependentProgId;
    struct Value {
        std::string key;
        const char* name;
        std::string text;
    };
    // Written in this order up to the first failure, and what was written before it stays. The
    // version-independent name points to the current one through CurVer, so both names lead to the
    // same class id.
    const Value values[] = {
        {prog_id, nullptr, "MediaManager Class"},
        {prog_id + "\\CLSID", nullptr, clsid},
        {independent, nullptr, "MediaManager Class"},
        {independent + "\\CLSID", nullptr, clsid},
        {independent + "\\CurVer", nullptr, prog_id},
        {key, nullptr, "Talverne Media Manager"},
        {key + "\\ProgID", nullptr, prog_id},
        {key + "\\VersionIndependentProgID", nullptr, independent},
        {key + "\\InprocServer32", nullptr, kModuleFile},
        {key + "\\InprocServer32", "ThreadingModel", "Both"},
        {key + "\\TypeLib", nullptr, "{2F5CD560-E056-4bcf-B135-0C3F4F0B5DFC}"},
        {key + "\\Programmable", nullptr, ""},
        {key + "\\Implemented Categories", nullptr, ""},
    };
    for (const Value& value : values)
        if (!SetText(value.key, value.name, value.text))
            return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterServer() {
    for (const std::string& key : {std::string("CLSID\\") + GuidToString(CLSID_MediaManager), std::string(kProgId),
                                   std::string(kIndependentProgId)}) {
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
        // A key that is already gone counts as removed, so unregistering twice succeeds.
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

const ClassEntry kClasses[] = {{CLSID_MediaManager, "Talverne Media Manager", CreateMediaManager}};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)},
};
// Must stay below the two tables and above the registration object, which takes the finished
// record during static initialisation.
const ModuleRecord kModule{kModuleFile, kClasses, kEntries};
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& SourceBrokerModule() {
    return kModule;
}
HRESULT SourceBrokerRegisterServer() {
    return RegisterServer();
}
HRESULT SourceBrokerUnregisterServer() {
    return UnregisterServer();
}

}  // namespace fw::sources
