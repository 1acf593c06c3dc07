/*
 * Forwards one push stream to a video and an audio element that share one context and one sink.
 * CreateSplicer builds the object, Open settles the parameters and the sink, SetOwner starts both
 * elements, Push routes each record by its kind, and End flushes, waits and shuts down. SetOwner
 * fails without a sink from Open, and Push fails until SetOwner has succeeded. Buffers the sink
 * has finished with come back through BufferConsumed into the shared pool. StopWith serves a
 * failed start as well as a normal end and drops the sink, so another stream needs Open again.
 */
#include "filters/mpegutil/splicer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "filters/mpegutil/splice_log.h"

namespace fw::splice {
namespace {

using tlvnSplicer::PushSampleInfo;
using tlvnSplicer::SpliceParamBlock;

constexpr const char* kConverterFiles[] = {"Tintwell.dll", "ChromixX.dll", "TintwellD.dll", "ChromixD.dll"};
constexpr int kDoneWaitMs = 2000;
constexpr int kDoneCheckMs = 40;

// The colour-conversion library must be among the program's modules.
bool ColourLibraryPresent() {
    for (const char* name : kConverterFiles) {
        // A module that lacks the entry is passed over and the next name is tried. The entry is
        // only looked up here, not called.
        const ModuleRecord* module = FindModule(name);
        if (module != nullptr && FindEntry(*module, "Huewright") != nullptr) return true;
    }
    return false;
}

using FileWriterFunction = HRESULT (*)(const char* file, const SpliceParamBlock* block, tlvnMPEG::IPushStream** push);

HRESULT CreateSplicerEntry(tlvnSplicer::ISplicer** splicer) { return CreateSplicer(splicer); }

const NamedEntry kEntries[] = {
    {tlvnSplicer::kCreateSplicerEntry, reinterpret_cast<FARPROC>(&CreateSplicerEntry)},
};
const ModuleRecord kModule{tlvnSplicer::kSpliceLibraryFile, {}, kEntries};

}  // namespace

const ModuleRecord& SpliceLibraryModule() { return kModule; }

HRESULT CreateSplicer(tlvnSplicer::ISplicer** splicer) {
    if (splicer == nullptr) return E_POINTER;
    *splicer = nullptr;
    if (!ColourLibraryPresent()) return E_NOINTERFACE;
    Splicer* object = new (std::nothrow) Splicer();
    if (object == nullptr) return E_OUTOFMEMORY;
    // This reference holds the object through Construct. On success QueryInterface adds the
    // caller's reference and the Release below drops this one; on failure that Release gives up
    // the last one.
    object->AddRef();
    HRESULT hr = object->Construct();
    if (SUCCEEDED(hr)) hr = object->QueryInterface(tlvnSplicer::ISplicer::kIid, reinterpret_cast<void**>(splicer));
    object->Release();
    return FAILED(hr) ? hr : S_OK;
}

Splicer::Splicer() {
    _context.own_sink = this;
    _video = std::make_unique<VideoElement>(_context);
    _audio = std::make_unique<AudioElement>(_context);
}

Splicer::~Splicer() {
    // The last reference ends a stream that is still open.
    if (_started) End();
    // The elements were built on a reference to the context, so they go before the sinks it holds.
    // After End both sink pointers are null; the releases below serve a stream that was opened but
    // never started.
    _video.reset();
    _audio.reset();
    if (_context.sink != nullptr) _context.sink->Release();
    if (_context.caller_sink != nullptr) _context.caller_sink->Release();
}

HRESULT Splicer::Construct() {
    const HRESULT hr = _video->Create();
    if (FAILED(hr)) return hr;
    return _audio->Create();
}

bool Splicer::QueryExtraInterface(REFIID iid, void** object) {
    if (iid == tlvnMPEG::IPushStream::kIid) {
        *object = static_cast<tlvnMPEG::IPushStream*>(static_cast<tlvnSplicer::ISplicer*>(this));
        AddRef();
        return true;
    }
    // The engine's own QueryInterface counts this reference, so the splicer adds none to itself.
    if (iid == IVideoEncodeEngine::kIid && _video->Engine() != nullptr)
        return SUCCEEDED(_video->Engine()->QueryInterface(iid, object));
    return false;
}

HRESULT Splicer::Open(tlvnMPEG::IPushStream* sink, const SpliceParamBlock* block) {
    if (!_video->IsReady() || !_audio->IsReady()) return E_FAIL;
    if (block == nullptr) return E_INVALIDARG;
    SpliceParamBlock params{};
    // Reads no more than the size the block states, but at least 4 bytes. Fields past the end of a
    // shorter block keep their initial values, and a longer block is cut to the structure known
    // here.
    std::memcpy(static_cast<void*>(&params), block, std::min<size_t>(sizeof(params), std::max<size_t>(block->size, 4)));
    bool fixed = false;
    // A negative aspect value doubles as a flag: -16 and 9 become 16 and 9 with fixed_sequence
    // set. The flag is stored before the elements' Init runs.
    if (params.aspect_x < 0 || params.aspect_y < 0) {
        fixed = true;
        params.aspect_x = std::abs(params.aspect_x);
        params.aspect_y = std::abs(params.aspect_y);
    }
    _context.fixed_sequence = fixed;
    const HRESULT video = _video->Init(params);
    if (FAILED(video)) return video;
    const HRESULT audio = _audio->Init(params);
    if (FAILED(audio)) return audio;
    // One element may have nothing to do, but not both. The result returned at the end is the
    // audio element's.
    if (video == kNothingToDo && audio == kNothingToDo) return E_NOTIMPL;
    _params = params;
    // The new sink is referenced before the old one is released, so passing the same sink again
    // cannot destroy it in between.
    if (sink != nullptr) sink->AddRef();
    if (_context.sink != nullptr) _context.sink->Release();
    _context.sink = sink;
    return audio;
}

HRESULT Splicer::OpenFile(const char* file, const SpliceParamBlock* block) {
    if (!_video->IsReady() || !_audio->IsReady()) return E_FAIL;
    const ModuleRecord* codecs = FindModule("MpegCodecFilter.ax");
    auto create = codecs != nullptr ? reinterpret_cast<FileWriterFunction>(FindEntry(*codecs, "CreateInternalFileWriter"))
                                    : nullptr;
    if (create == nullptr || file == nullptr) return E_FAIL;
    tlvnMPEG::IPushStream* writer = nullptr;
    if (FAILED(create(file, block, &writer)) || writer == nullptr) return E_FAIL;
    const HRESULT hr = Open(writer, block);
    // Open took its own reference if it succeeded; if it failed, this gives up the one from the
    // creation call.
    writer->Release();
    return hr;
}

HRESULT Splicer::SetOwner(tlvnMPEG::IBufferSink* owner) {
    if (_context.sink == nullptr) return E_FAIL;
    // Both elements are started before the sink learns its owner. A failure at any step goes
    // through StopWith, which also lets go of the sink from Open.
    HRESULT hr = _video->Start();
    if (SUCCEEDED(hr)) hr = _audio->Start();
    if (SUCCEEDED(hr)) hr = _context.sink->SetOwner(this);
    if (FAILED(hr)) return StopWith(hr);
    if (owner != nullptr) owner->AddRef();
    if (_context.caller_sink != nullptr) _context.caller_sink->Release();
    _context.caller_sink = owner;
    _started = true;
    return S_OK;
}

HRESULT Splicer::Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* descriptor) {
    if (!_started || descriptor == nullptr) return E_FAIL;
    const auto* raw = reinterpret_cast<const uint8_t*>(descriptor);
    PushSampleInfo info;
    uint16_t size = 0;
    std::memcpy(&size, raw, 2);
    // A record states its own size; the base record is 84 bytes.
    const size_t record_size = std::max<size_t>(size, 84);
    // At least 84 bytes are read even if the record states a size of 0, so the caller's record
    // must be that long.
    std::memcpy(static_cast<void*>(&info), raw, std::min(record_size, sizeof(info)));
    info.size = uint16_t(std::min(record_size, sizeof(info)));
    // An embedded search-point list must lie inside the record.
    if (info.list_offset >= 28 && info.kind != tlvnSplicer::kSampleSearchPoints) {
        if (info.list_offset + 4 > record_size) return E_INVALIDARG;
        // The list runs from its offset to the end of the record: offset 84 in a record of 100
        // bytes gives 16 bytes. It is passed with the current input count, while a record that is
        // only a list passes 0.
        const HRESULT hr = _video->SetSearchPoints({raw + info.list_offset, record_size - info.list_offset},
                                                   _video->InputCount());
        if (FAILED(hr)) return hr;
    }
    switch (info.kind) {
        case tlvnSplicer::kSampleFrames:
        case tlvnSplicer::kSampleVideo: return _video->Process(data, info);
        case tlvnSplicer::kSamplePcm:
        case tlvnSplicer::kSampleAudio: return _audio->Process(data, info);
        case tlvnSplicer::kSampleSearchPoints: {
            if (info.list_offset < 28 || info.list_offset + 4 > record_size) return E_INVALIDARG;
            return _video->SetSearchPoints({raw + info.list_offset, record_size - info.list_offset}, 0);
        }
        default: return E_INVALIDARG;
    }
}

HRESULT Splicer::End() {
    if (!_started) return S_OK;
    const HRESULT audio = _audio->Flush();
    const HRESULT video = _video->Flush();
    // Both elements are flushed even if the first fails; the audio failure is reported first.
    HRESULT hr = FAILED(audio) ? audio : video;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDoneWaitMs);
    while (!(_video->IsDone() && _audio->IsDone())) {
        // Output may still be on its way from the engine's threads, so completion is polled every
        // 40 ms for up to 2 seconds. A timeout becomes E_FAIL only if no earlier failure is held.
        if (std::chrono::steady_clock::now() >= until) {
            if (SUCCEEDED(hr)) hr = E_FAIL;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kDoneCheckMs));
    }
    Log(tlvnSplicer::kLogBasic, "EndOfStream");
    if (_context.sink != nullptr) {
        // The sink is ended even after a failure, and its own error counts only if there was none
        // before.
        const HRESULT ended = _context.sink->End();
        if (SUCCEEDED(hr) && FAILED(ended)) hr = ended;
    }
    return StopWith(hr);
}

HRESULT Splicer::StopWith(HRESULT result) {
    // The elements stop before the pool they share is freed. Clearing both pointers and _started
    // makes a second End return S_OK without doing anything.
    _video->Stop(result);
    _audio->Stop(result);
    _context.pool.FreeAll();
    if (_context.caller_sink != nullptr) _context.caller_sink->Release();
    _context.caller_sink = nullptr;
    if (_context.sink != nullptr) _context.sink->Release();
    _context.sink = nullptr;
    _started = false;
    return result;
}

HRESULT Splicer::BufferConsumed(const uint8_t* data) {
    _context.pool.Release(data);
    return S_OK;
}

}  // namespace fw::splice
