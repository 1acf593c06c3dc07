/*
 * Provides the file source filter: it creates the demultiplexer and the pins, keeps the file name
 * and answers parameter calls, while the pins do the reading. Load stores the name without opening
 * the file; a pin opens it on first need, and GopQuery forces that step before it asks for times.
 * The filter lock covers the name, the opening and the release of readers, while the drop mode and
 * the counters are atomics. Both layouts share this code under separate class ids.
 */
#include "filters/sources/mpegfile/mpeg_source.h"

#include "common/graph/check_hresult.h"
#include "filters/sources/framework/registration.h"
#include "platform/object/class_factory.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"

namespace fw::mpegfile {
namespace {

// This number only grows, so a trace name is not reused after a filter is destroyed; g_live goes
// down again.
std::atomic<int> g_instances{0};
std::atomic<long> g_live{0};
std::atomic<long> g_pin_pairs{0};

}  // namespace

// One set serves the filters of the whole module. As a function-local static it is built at first
// use, whatever the order of other static objects.
CMPEGSource::Statistics& CMPEGSource::Counters() {
    static Statistics counters;
    return counters;
}

long CMPEGSource::LiveCount() {
    return g_live.load();
}

CMPEGSource::CMPEGSource(IUnknown* outer, HRESULT* hr, Layout layout)
    : CSource(nullptr, outer, layout == Layout::kTwoPins ? CLSID_MpegSource2 : CLSID_MpegSourceThreePin),
      _instance(++g_instances) {
    ++g_live;
    TraceEx(701, 2, "CMPEGSource%d Created", _instance);
    // The demultiplexer comes first: without it the constructor stops with E_FAIL and no pins
    // exist.
    if (FAILED(CoCreateInstance(CLSID_TalverneMpegDemuxer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                _demuxer.ReleaseAndGetVoidAddress()))) {
        if (hr)
            *hr = E_FAIL;
        return;
    }
    // The pin constructors share this result, which is tested once after the last of them. Pins
    // made before a failure stay in the base class's list, from which the destructor deletes them.
    HRESULT made = S_OK;
    if (layout == Layout::kTwoPins) {
        _video = new (std::nothrow) CMPEGSourceOutputPin(&made, this, u"Video Out", 0, PinRole::kVideo);
        _audio = new (std::nothrow) CMPEGSourceOutputPin(&made, this, u"Audio Out", 1, PinRole::kAudio);
    } else {
        _video = new (std::nothrow) CMPEGSourceOutputPin(&made, this, u"Video Out", 0, PinRole::kDecodedVideo);
        _compressed = new (std::nothrow) CMPEGSourceOutputPin(&made, this, u"MPEG Video Out", 0,
                                                              PinRole::kCompressedVideo);
        _audio = new (std::nothrow) CMPEGSourceOutputPin(&made, this, u"Audio Out", 1, PinRole::kAudio);
    }
    if (!_video || !_audio || (layout == Layout::kThreePins && !_compressed) || FAILED(made)) {
        if (hr)
            *hr = E_OUTOFMEMORY;
        return;
    }
    ++g_pin_pairs;
}

// Deleting a pin takes it off m_paStreams, and that is what ends the loop.
CMPEGSource::~CMPEGSource() {
    // The pins go first: they hold readers of the demultiplexer.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
    _demuxer = nullptr;
    --g_pin_pairs;
    TraceEx(701, 2, "CMPEGSource%d Destroyed", _instance);
    // The count of live filters falls inside the trace's argument, so this call cannot be dropped
    // without moving the decrement.
    TraceEx(701, 4, "%d MPEG sources are active", int(--g_live));
}

HRESULT CMPEGSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IFileSourceFilter::kIid)
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    if (iid == IMPEGSourceParam::kIid)
        return GetInterface(static_cast<IMPEGSourceParam*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
}

// Leaves out a pin the layout lacks: the two-pin filter yields video and audio, the three-pin one
// puts the compressed video between them.
std::vector<CMPEGSourceOutputPin*> CMPEGSource::Pins() const {
    std::vector<CMPEGSourceOutputPin*> pins;
    for (CMPEGSourceOutputPin* pin : {_video, _compressed, _audio})
        if (pin)
            pins.push_back(pin);
    return pins;
}

// The total and the held count rise together, and only on success, so a refused request does not
// show in parameters 2 and 4.
HRESULT CMPEGSource::NewReader(ComPtr<IMPEGDemux2>* reader) {
    if (!_demuxer)
        return E_FAIL;
    const HRESULT hr = _demuxer->QueryInterface(IMPEGDemux2::kIid, reader->ReleaseAndGetVoidAddress());
    if (SUCCEEDED(hr)) {
        ++Counters().readers_obtained;
        ++Counters().readers_held;
    }
    return hr;
}

HRESULT CMPEGSource::Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    if (!file)
        return E_POINTER;
    CAutoLock lock(pStateLock());
    // An exception must not cross a COM interface, so lack of memory while copying the name
    // becomes a result code.
    try {
        _wide_name = file;
        _file_name = Utf16ToUtf8(file);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Without a type both ids become GUID_NULL, so GetCurFile has a defined record to copy.
    _loaded_type = CMediaType();
    if (mt)
        _loaded_type = *mt;
    else
        _loaded_type.majortype = _loaded_type.subtype = GUID_NULL;
    return S_OK;
}

// The string and the format block of the type are fresh copies that the caller must free with the
// COM task allocator. The type is optional, the string is not.
HRESULT CMPEGSource::GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) {
    CAutoLock lock(pStateLock());
    if (_wide_name.empty())
        return E_FAIL;
    if (!file)
        return E_POINTER;
    HRESULT hr = AMGetWideString(_wide_name.c_str(), file);
    if (FAILED(hr))
        return hr;
    if (mt)
        hr = CopyMediaType(mt, &_loaded_type);
    return hr;
}

HRESULT CMPEGSource::SetParam(LONGLONG id, LONGLONG first, LONGLONG, LONGLONG) {
    switch (id) {
        case mpegsource::kParamDropMode:
            // The test relies on DROP_P_FRAME being the lowest mode and DROP_NO_FRAME the highest;
            // a new mode has to lie between them.
            if (first < mpegsource::DROP_P_FRAME || first > mpegsource::DROP_NO_FRAME)
                return E_UNEXPECTED;
            _drop_mode.store(int(first));
            return S_OK;
        case mpegsource::kParamReleaseReading: {
            CAutoLock lock(pStateLock());
            // The pins are told to release even if an earlier one failed. OR-ing the results keeps
            // the failure bit: S_OK with E_FAIL gives E_FAIL. Two different failures can merge
            // into a code that neither pin returned, so test the result with FAILED.
            const HRESULT video = _video ? _video->ReleaseReading(first > 0) : E_FAIL;
            HRESULT audio = _audio ? _audio->ReleaseReading(false) : E_FAIL;
            if (_compressed)
                audio = HRESULT(unsigned(audio) | unsigned(_compressed->ReleaseReading(false)));
            return HRESULT(unsigned(video) | unsigned(audio));
        }
        default:
            return E_NOTIMPL;
    }
}

HRESULT CMPEGSource::GetParam(LONGLONG id, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    switch (id) {
        case mpegsource::kParamDropMode:
            if (!first)
                return E_POINTER;
            *first = _drop_mode.load();
            return S_OK;
        case mpegsource::kParamHeld:
            if (!first || !second)
                return E_POINTER;
            *first = Counters().readers_held.load();
            *second = Counters().decoders_held.load();
            return S_OK;
        case mpegsource::kParamTotals:
            if (!first || !second)
                return E_POINTER;
            *first = Counters().readers_obtained.load();
            *second = Counters().decoders_created.load();
            return S_OK;
        case mpegsource::kParamNativeType: {
            // The first value carries a pointer to the caller's media-type record.
            auto* type = reinterpret_cast<AM_MEDIA_TYPE*>(first);
            // The pin copies the type deeply into this record, so its format block then belongs to
            // the caller. Without a video pin the answer is S_OK and the record stays untouched.
            if (!type)
                return E_INVALIDARG;
            if (!_video)
                return S_OK;
            CAutoLock lock(pStateLock());
            return _video->NativeType(type);
        }
        case mpegsource::kParamGopStart:
        case mpegsource::kParamNextGopStart:
            return GopQuery(id, first, second, third);
        default:
            return E_NOTIMPL;
    }
}

// Finds the start of the group at *first, or of the next one, and stores it in *second. A third
// pointer is optional and also asks whether that group begins with a B picture.
HRESULT CMPEGSource::GopQuery(LONGLONG id, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    if (!first || !second)
        return E_INVALIDARG;
    if (!_video)
        return E_FAIL;
    {
        CAutoLock lock(pStateLock());
        // The file may not have been opened yet, and the stream's start has to be settled before
        // stream times mean anything.
        if (FAILED(_video->EnsureOpen()))
            return E_FAIL;
        _video->TakeFirstTimeAsStart();
    }
    const HRESULT timed = id == mpegsource::kParamGopStart ? _video->GopStartTime(*first, second)
                                                           : _video->NextGopStartTime(*first, second);
    if (!third)
        return timed;
    // S_FALSE is a success code, so it passes this test and needs its own below.
    if (FAILED(timed))
        return timed;
    // The end of the last group is the end of the stream: no group begins there.
    if (timed == S_FALSE && id == mpegsource::kParamNextGopStart) {
        *third = 0;
        return timed;
    }
    // From here the caller gets the result of this question, asked at the group start just found,
    // in place of the result of the time query.
    return _video->GopBeginsWithB(*second, third);
}

// The module.

namespace {

template <CMPEGSource::Layout layout>
HRESULT CreateSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatableWith<CMPEGSource>(outer, iid, object, layout);
}

constexpr const char* kModuleFile = "MpegFileSourceFilter.ax";
const sources::FilterName kFilters[] = {
    {CLSID_MpegSource2, u"Talverne MPEG Source 2"},
    {CLSID_MpegSourceThreePin, u"Talverne MPEG Source"},
};

HRESULT RegisterServer() {
    return sources::RegisterFilters(kModuleFile, kFilters);
}
HRESULT UnregisterServer() {
    return sources::UnregisterFilters(kFilters);
}

// The layout in a row must match its class id, because the constructor derives the id from the
// layout: kTwoPins gives CLSID_MpegSource2.
const ClassEntry kClasses[] = {
    {CLSID_MpegSource2, "Talverne MPEG Source 2", CreateSource<CMPEGSource::Layout::kTwoPins>},
    {CLSID_MpegSourceThreePin, "Talverne MPEG Source", CreateSource<CMPEGSource::Layout::kThreePins>},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)},
};
// Built after the tables it refers to and before the registration that uses it; keep this order.
const ModuleRecord kModule{kModuleFile, kClasses, kEntries};
const ModuleRegistration kRegistration{kModule};

}  // namespace

// Bypasses the class table but runs the same creation function, so aggregation works as it does
// through the class factory.
HRESULT CreateMpegSource2(IUnknown* outer, REFIID iid, void** object) {
    return CreateSource<CMPEGSource::Layout::kTwoPins>(outer, iid, object);
}
HRESULT CreateMpegSourceThreePin(IUnknown* outer, REFIID iid, void** object) {
    return CreateSource<CMPEGSource::Layout::kThreePins>(outer, iid, object);
}
const ModuleRecord& MpegFileSourceModule() {
    return kModule;
}
HRESULT MpegFileSourceRegisterServer() {
    return RegisterServer();
}
HRESULT MpegFileSourceUnregisterServer() {
    return UnregisterServer();
}

}  // namespace fw::mpegfile
