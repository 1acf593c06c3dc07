/*
 * Keeps per-frame analysis records of source files and runs the filter graph in which an effect
 * computes them. A lookup searches memory first, then the source's motion file; a save writes the
 * records flagged as used. To compute, the calculator finds the clip's effect use by kind, builds
 * the graph, sets the frame range, runs it and polls the effect filter's frame count until the
 * clip is covered. The record list has a recursive lock, but a graph has a plain mutex, so its
 * methods must not call one another while holding it.
 */
#include "app/graph/analysis/metadata.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/filters/audio/effect_process.h"
#include "app/foundation/timecode.h"
#include "app/graph/analysis/analysis_source.h"
#include "app/graph/wrappers/effect_process.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/foundation/astring.h"
#include "common/interfaces/disk_io_source.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/suite_video/suite_video.h"
#include "platform/archive/archive.h"
#include "platform/archive/variant_archive.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// A motion file is a run of chunks, each a 36-byte header and its payload.
constexpr size_t kChunkHeaderSize = 36;
// Archive data is read in pieces of this size, so that a damaged size fails at the end of the data
// instead of asking for the whole size at once.
constexpr size_t kArchivePiece = 1 << 16;
// The metadata stop is extended by 10 ms so that the last frame is delivered.
constexpr int64_t kStopMargin = 100000;
// Run sleeps this long between polls, so a cancel can take about half a second to be noticed.
constexpr int kPollMs = 500;
// The effect filter works with one fixed clip in metadata mode.
constexpr int kMetadataOption = 2;

// Builds the value from little-endian bytes, whatever the alignment or the host's byte order: 24
// 00 00 00 (hex) gives 36. The shifts are done unsigned so that a high top byte does not overflow
// a signed int.
int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

// The first three GUID fields are little-endian integers, while the last eight bytes are copied in
// file order.
GUID ReadGuid(const uint8_t* p) {
    GUID guid{};
    guid.Data1 = static_cast<uint32_t>(ReadInt32(p));
    guid.Data2 = static_cast<uint16_t>(p[4] | p[5] << 8);
    guid.Data3 = static_cast<uint16_t>(p[6] | p[7] << 8);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = p[8 + i];
    return guid;
}

// Expects lists of equal length, since it indexes `b` by the size of `a`; FindOrLoad compares the
// sizes before it calls.
bool SameParams(const std::vector<COleVariant>& a, const std::vector<COleVariant>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (!EffectParam::ValuesEqual(a[i], b[i]))
            return false;
    return true;
}

// Returns the first use of that kind in list order; a null clip or a clip with no effect list
// gives null.
EffectUse* FindUseOfKind(Clip* clip, const GUID& kind) {
    EffectList* effects = clip ? clip->GetEffectList() : nullptr;
    if (!effects)
        return nullptr;
    for (int i = 0; i < effects->GetCount(); ++i) {
        EffectUse* use = effects->GetAt(i);
        if (use && use->GetAnalysisId() == kind)
            return use;
    }
    return nullptr;
}

}  // namespace

// ---- MetadataManager ---------------------------------------------------------------------------

MetadataManager::MetadataManager() : _calculator(std::make_unique<MetadataCalculator>()) {}
MetadataManager::~MetadataManager() = default;

// Holds the lock through the file read as well, so other users of the list wait while a motion
// file is loaded.
MetadataRecord* MetadataManager::FindOrLoad(const std::string& path, const GUID& kind, int32_t startFrame,
                                            int32_t frameCount, const std::vector<COleVariant>* params) {
    std::lock_guard lock(_lock);
    const bool asked_params = params != nullptr;
    for (const auto& held : _records) {
        MetadataRecord& record = *held;
        if (record.kind != kind)
            continue;
        // The record must cover the whole request. A record of 50 frames from 100 serves 30 frames
        // from 120, as both end at 150, but not 31. The sums are 64-bit so that a large start plus
        // count cannot overflow.
        if (startFrame < record.startFrame ||
            int64_t(startFrame) + frameCount > int64_t(record.startFrame) + record.frameCount)
            continue;
        if (record.sourcePath != path)
            continue;
        const bool has_params = record.params != nullptr;
        if (!asked_params && !has_params)
            return &record;
        if (asked_params != has_params)
            break;
        if (params->size() != record.params->size())
            return &record;
        if (SameParams(*params, *record.params))
            return &record;
    }
    // A request for no frames can be met from the list, but it does not lead to a file read.
    if (frameCount < 1)
        return nullptr;
    // The new record takes its range from the request, and its parameters stay null even when the
    // caller passed some.
    auto record = std::make_unique<MetadataRecord>();
    record->sourcePath = path;
    record->kind = kind;
    record->startFrame = startFrame;
    record->frameCount = frameCount;
    if (!ReadMotionFile(path, *record))
        return nullptr;
    CoCreateGuid(&record->recordId);
    _records.push_back(std::move(record));
    // The vector holds owning pointers, so the address handed out stays good when the vector
    // grows.
    return _records.back().get();
}

// The record must come from plain `new` and be added just once, because the list will delete it.
// Null is ignored. Duplicates are not looked for; a lookup goes through the list in the order of
// adding.
void MetadataManager::AddRecord(MetadataRecord* record) {
    if (!record)
        return;
    std::lock_guard lock(_lock);
    _records.emplace_back(record);
}

void MetadataManager::ClearUsed() {
    std::lock_guard lock(_lock);
    for (auto& record : _records)
        record->used = false;
}

// Gives the same number that Serialize writes as its record count, as long as no flag changes in
// between.
int MetadataManager::CountUsed() const {
    std::lock_guard lock(_lock);
    int count = 0;
    for (const auto& record : _records)
        count += record->used ? 1 : 0;
    return count;
}

void MetadataManager::DeleteAll() {
    std::lock_guard lock(_lock);
    _records.clear();
}

int MetadataManager::Count() const {
    std::lock_guard lock(_lock);
    return static_cast<int>(_records.size());
}

// For a 1000-byte file with the path "ab" the sum is 1000 + 97 + 98 = 1195. A path byte of C3
// (hex) counts as -61, so the signed step matters for names outside ASCII; changing it would give
// other file names and existing motion files would not be found.
uint32_t MetadataManager::MotionFileChecksum(const std::string& source_path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(source_path, error);
    uint32_t sum = error ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    for (const char c : source_path)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return sum;
}

// The checksum depends on the full path and the size, so equal file names in different folders
// usually get different motion files, and a source whose size changed no longer matches its old
// one. A sum of 1195 appears as 000004AB. The folder is created even for a mere lookup, and a
// failure to do so shows up later as a file that cannot be opened.
std::string MetadataManager::MotionFileName(const std::string& source_path) {
    std::string folder = GetAssetManager().GetTemporaryFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    char checksum[16];
    snprintf(checksum, sizeof checksum, "%08X", MotionFileChecksum(source_path));
    return folder + std::filesystem::path(source_path).filename().string() + checksum +
           std::string(AString::LoadResourceString(ids::kMotionFileExtension));
}

// Walks the chunks from the start of the file and takes the first whose kind and start frame equal
// the record's. The frame count is not compared. The record is changed just on success.
bool MetadataManager::ReadMotionFile(const std::string& path, MetadataRecord& record) {
    const std::string motion_path = MotionFileName(path);
    std::ifstream file(motion_path, std::ios::binary);
    if (!file)
        return false;
    std::error_code error;
    const auto file_size = static_cast<uint64_t>(std::filesystem::file_size(motion_path, error));
    if (error || file_size == 0)
        return false;
    uint64_t chunk_start = 0;
    // Fewer than 36 bytes left at the end cannot hold a header and are ignored. The 64-bit
    // position keeps the sums with 32-bit sizes from wrapping.
    while (chunk_start + kChunkHeaderSize <= file_size) {
        uint8_t header[kChunkHeaderSize];
        file.seekg(static_cast<std::streamoff>(chunk_start));
        if (!file.read(reinterpret_cast<char*>(header), kChunkHeaderSize))
            break;
        // Sizes are read as unsigned, so a value with the top bit set becomes very large and fails
        // the bounds check below.
        const uint32_t chunk_size = static_cast<uint32_t>(ReadInt32(header + 20));
        const uint32_t payload_offset = static_cast<uint32_t>(ReadInt32(header + 24));
        // A chunk must hold its header and payload inside the file; anything else ends the search.
        if (chunk_size < kChunkHeaderSize || chunk_start + chunk_size > file_size ||
            payload_offset < kChunkHeaderSize || payload_offset > chunk_size)
            return false;
        if (ReadGuid(header + 4) == record.kind && ReadInt32(header + 28) == record.startFrame) {
            // The check above guarantees that the offset does not exceed the chunk size, so this
            // cannot wrap: a 100-byte chunk with its payload at 36 gives 64 bytes. A chunk without
            // payload still counts as found, with empty data.
            std::vector<uint8_t> payload(chunk_size - payload_offset);
            file.seekg(static_cast<std::streamoff>(chunk_start + payload_offset));
            if (!payload.empty() && !file.read(reinterpret_cast<char*>(payload.data()),
                                               static_cast<std::streamsize>(payload.size()))) {
                TracePrintf("MetadataManager::ReadMotionFile %s failed\n", motion_path.c_str());
                return false;
            }
            record.dataSize = static_cast<int32_t>(payload.size());
            record.data = std::move(payload);
            return true;
        }
        // The step is at least one header long, as checked above, so the walk must come to an end.
        chunk_start += chunk_size;
    }
    if (file.bad())
        TracePrintf("MetadataManager::ReadMotionFile %s failed\n", motion_path.c_str());
    return false;
}

// Reading and writing must keep the same field order: the count, then for each record its kind,
// start, frame count, data size, path, data bytes, parameter count and parameter values. The used
// flag is not written, so loaded records start unused and must be marked again before the next
// save.
void MetadataManager::Serialize(CArchive& ar) {
    std::lock_guard lock(_lock);
    if (ar.IsStoring()) {
        // The reader needs the number of records first, so the used ones are counted before any is
        // written.
        LONG count = 0;
        for (const auto& record : _records)
            count += record->used ? 1 : 0;
        ar << count;
        for (const auto& held : _records) {
            const MetadataRecord& record = *held;
            if (!record.used)
                continue;
            // The size comes from the data itself and not from `dataSize`, so it agrees with the
            // bytes that follow.
            ar << record.kind << LONG(record.startFrame) << LONG(record.frameCount)
               << LONG(record.data.size()) << record.sourcePath;
            if (!record.data.empty())
                ar.Write(record.data.data(), static_cast<UINT>(record.data.size()));
            ar << LONG(record.params ? record.params->size() : 0);
            if (record.params)
                for (const COleVariant& value : *record.params)
                    ar << static_cast<const VARIANT&>(value);
        }
        return;
    }
    // Loading replaces the whole list, so record pointers handed out earlier are invalid from here
    // on.
    _records.clear();
    LONG count = 0;
    ar >> count;
    if (count < 0)
        CArchiveException::Throw(CArchiveException::badIndex);
    for (LONG i = 0; i < count; ++i) {
        auto record = std::make_unique<MetadataRecord>();
        LONG start = 0, frames = 0, size = 0;
        ar >> record->kind >> start >> frames >> size >> record->sourcePath;
        // The size is checked while still signed; converted to size_t, a negative one would turn
        // into a huge length.
        if (size < 0)
            CArchiveException::Throw(CArchiveException::badIndex);
        record->startFrame = start;
        record->frameCount = frames;
        record->dataSize = size;
        // The buffer grows as data arrives: 150000 bytes are read as 65536, 65536 and 18928. A
        // short read throws.
        for (size_t done = 0; done < size_t(size);) {
            const size_t piece = std::min(kArchivePiece, size_t(size) - done);
            record->data.resize(done + piece);
            if (ar.Read(record->data.data() + done, static_cast<UINT>(piece)) != piece)
                CArchiveException::Throw(CArchiveException::endOfFile);
            done += piece;
        }
        // A count of zero leaves `params` null, so an empty list that was saved comes back as no
        // parameters.
        LONG values = 0;
        ar >> values;
        if (values < 0)
            CArchiveException::Throw(CArchiveException::badIndex);
        if (values > 0) {
            record->params = std::make_unique<std::vector<COleVariant>>();
            for (LONG v = 0; v < values; ++v) {
                COleVariant value;
                ar >> value;
                record->params->push_back(std::move(value));
            }
        }
        CoCreateGuid(&record->recordId);
        // Records join the list one at a time, so when a later one is damaged and throws, those
        // already read stay in it.
        _records.push_back(std::move(record));
    }
}

MetadataManager* GetMetadataManager() {
    static MetadataManager manager;
    return &manager;
}

// ---- MetadataGraph -----------------------------------------------------------------------------

MetadataGraph::MetadataGraph(const std::string& source_path) : _source_path(source_path) {}

// Stop takes the lock itself, so it must come before the lock here; the mutex is not recursive.
// The interfaces and the source are let go before the graph they belong to is cleared.
MetadataGraph::~MetadataGraph() {
    Stop();
    std::lock_guard lock(_lock);
    _effect_process = nullptr;
    _media_seeking = nullptr;
    _source.Release();
    _graph.Clear();
}

// Builds the chain from source to renderer, moving `current` to the output pin of the last linked
// filter at each step. A repeated call after success does nothing. Any failure returns early with
// `_built` still false; the calculator then discards the whole graph.
HRESULT MetadataGraph::Build(Clip* clip, EffectUse* use) {
    if (_built)
        return S_OK;
    _effect_use = use;
    if (!_graph.CoCreateInstance(0))
        return E_FAIL;
    AnalysisSource source;
    if (FAILED(MakeAnalysisSource(_graph, _source_path, source)) || !source.has_types)
        return E_FAIL;
    // The member keeps the source filter so that its chain can be dumped once the graph is
    // complete.
    _source = source.filter;

    ComPtr<IFileSourceFilter> loader;
    const std::u16string wide = Utf8ToUtf16(_source_path);
    if (_source.RawQueryInterface(IID_IFileSourceFilter, &loader) == S_OK && loader)
        loader->Load(wide.c_str(), nullptr);

    const AM_MEDIA_TYPE& delivered = source.delivered_type;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(delivered);
    // From here the delivered type decides the filters. DV, for example, goes through the DV
    // decoder and then the YUY2 to RGB24 converter, while delivered YUY2 needs the converter
    // alone.
    EPin current = _source.GetOutputPin(0);
    bool to_rgb = true;
    EFilter decoder;
    if (source.mjpeg) {
        decoder.CoCreateInstance(_graph, suitevideo::CLSID_MjpegDecompressor, "Talverne MJPEG Decompressor",
                                 0);
        to_rgb = false;
    } else if (MediaTypeUtil::IsYuy2(delivered)) {
    } else if (header && header->biCompression == 0) {
        // Uncompressed video goes straight to the effect filter, with neither decoder nor
        // converter. YUY2 is tested before this and keeps its conversion.
        to_rgb = false;
    } else if (source.disk_io_mpeg || MediaTypeUtil::IsRoz1(source.own_type)) {
        // ROZ1 video passes through one more filter ahead of the MPEG decoder; disk-I/O MPEG links
        // to the decoder directly.
        if (MediaTypeUtil::IsRoz1(source.own_type)) {
            EFilter pass;
            pass.CoCreateInstance(_graph, suitevideo::CLSID_AviPass, "AVI Pass", 0);
            if (!LinkPins(current, pass.GetInputPin(0)))
                return E_FAIL;
            current = pass.GetOutputPin(0);
        }
        decoder.CoCreateInstance(_graph, CLSID_TalverneMpeg2Decoder, "MPEG Decompressor", 0);
    } else if (source.dv) {
        decoder.CoCreateInstance(_graph, CLSID_DvDecoderFilter, "DV Decoder", 0);
        ComPtr<IIPDVDec> display;
        if (decoder.RawQueryInterface(IIPDVDec::kIid, &display) == S_OK && display)
            display->put_IPDisplay(1000);
    }
    // The YUY2 and uncompressed cases make no decoder, so `current` is still the source's pin
    // after this step.
    if (decoder.IsValid()) {
        if (!LinkPins(current, decoder.GetInputPin(0)))
            return E_FAIL;
        current = decoder.GetOutputPin(0);
    }
    if (to_rgb) {
        EFilter converter;
        converter.CoCreateInstance(_graph, suitevideo::CLSID_Yuy2ToRgb24, "YUY2 to RGB24", 0);
        if (!LinkPins(current, converter.GetInputPin(0)))
            return E_FAIL;
        current = converter.GetOutputPin(0);
    }

    EVideoProcess process;
    process.Create(_graph, 0, 0, kMetadataOption);
    IEffectProcess* effect = process.GetEffectProcess();
    if (!effect)
        return E_FAIL;
    // The effect filter is told its clip and effect type before its input is connected.
    if (clip && use)
        effect->SetFixedClip(clip, use->GetType());
    if (!LinkPins(current, process.GetInputPin(0)))
        return E_FAIL;
    {
        // GetFramesDone and Flush read this pointer under the lock, so it is also set under it.
        std::lock_guard lock(_lock);
        _effect_process = effect;
    }
    if (clip) {
        // The filter gets a list with a single clone, so UpdateTimes works on the copy and not on
        // the movie's own clip.
        RefPtr<ClipList> clips(new ClipList);
        clips->AddTail(clip->Clone());
        clips->UpdateTimes();
        effect->SetClipList(clips.Get());
    }

    EFilter renderer;
    renderer.CoCreateInstance(_graph, CLSID_NullRenderer, "Null Renderer", 0);
    if (!LinkPins(process.GetOutputPin(0), renderer.GetInputPin(0))) {
        TracePrintf("Null Renderer not connected\n");
        return E_FAIL;
    }
    {
        std::lock_guard lock(_lock);
        // SetRange and Flush depend on this interface and skip their seek without it, so the range
        // must be set after the build.
        _graph.RawQueryInterface(IID_IMediaSeeking, &_media_seeking);
    }
    RunFreely(_graph);
    _built = true;
    _source.DumpChain(0);
    return S_OK;
}

// Times are in units of 100 ns. SetRange(100, 150) plays from the time of frame 100 to the time of
// frame 150 plus 100000 units.
void MetadataGraph::SetRange(int32_t first, int32_t end) {
    _start_time = Timecode(first).ToReferenceTime();
    _stop_time = Timecode(end).ToReferenceTime() + kStopMargin;
    _duration = _stop_time - _start_time;
    _start_frame = first;
    if (_duration <= 0)
        return;
    std::lock_guard lock(_lock);
    if (_media_seeking)
        _media_seeking->SetPositions(&_start_time, AM_SEEKING_AbsolutePositioning, &_stop_time,
                                     AM_SEEKING_AbsolutePositioning);
}

HRESULT MetadataGraph::Run() {
    std::lock_guard lock(_lock);
    return RunAnalysisGraph(_graph);
}

HRESULT MetadataGraph::Stop() {
    std::lock_guard lock(_lock);
    return StopAnalysisGraph(_graph);
}

// The lock is held while waiting, so a long timeout also delays Stop and GetFramesDone; the
// calculator passes 0.
bool MetadataGraph::IsRunning(DWORD timeout) {
    std::lock_guard lock(_lock);
    return GraphIsRunning(_graph, timeout);
}

// Gives 0 until Build has connected the effect filter.
int64_t MetadataGraph::GetFramesDone() {
    std::lock_guard lock(_lock);
    LONG count = 0;
    if (_effect_process)
        _effect_process->GetProcessedCount(&count);
    return count;
}

// Seeks to the position already reached and leaves the stop time alone, then switches the effect
// filter to last-frame mode. It does not start the graph; the calculator's Flush runs it
// afterwards.
void MetadataGraph::Flush() {
    std::lock_guard lock(_lock);
    if (!_media_seeking)
        return;
    LONGLONG current = 0, stop = 0;
    _media_seeking->GetCurrentPosition(&current);
    _media_seeking->GetStopPosition(&stop);
    CheckHResult(_media_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                              AM_SEEKING_NoPositioning),
                 "_media_seeking->PutPositions");
    // The filter now renders the clip's last frame for what is still missing, so that the effect
    // gets data for every frame of the clip.
    if (_effect_process)
        _effect_process->SetShowLastFrame(TRUE);
}

// ---- MetadataCalculator ------------------------------------------------------------------------

MetadataCalculator::MetadataCalculator() = default;
// Stopping here ends a graph that still plays before the members it was given go away.
MetadataCalculator::~MetadataCalculator() {
    Stop();
}

void MetadataCalculator::SetClip(Clip* clip, EffectUse* use) {
    _clip = clip;
    _effect_use = use;
}

// Switching off stores an all-zero GUID, as Stop does. The kind must be set before Start, which
// uses it to find the effect use.
void MetadataCalculator::SetMetadataKind(const GUID& kind, int on) {
    _kind = on ? kind : GUID{};
}

bool MetadataCalculator::IsMetadataKind(const GUID& kind) const {
    return kind == _kind;
}

// Clears the flags of the last job before anything can fail. The graph gets the clip's frames from
// its mark-in: mark-in 100 and duration 50 give the range 100 to 150.
HRESULT MetadataCalculator::Start(Clip* clip) {
    _cancelled = false;
    _done = false;
    _flushed = false;
    _clip = clip;
    if (!clip)
        return E_FAIL;
    // Replaces the use given to SetClip. When the clip has none of this kind the graph is still
    // built, but without a fixed clip.
    _effect_use = FindUseOfKind(clip, _kind);
    const std::string path = clip->GetMediaFileName();
    const int32_t first = clip->GetMarkIn();
    const int32_t count = clip->GetDuration(false);
    _graph = std::make_unique<MetadataGraph>(path);
    // A graph that could not be built must not run: its caller would wait for frames that never come.
    if (FAILED(_graph->Build(clip, _effect_use))) {
        // With the graph gone, IsRunning answers false and GetFramesDone 0, and a later Stop
        // returns at once, leaving kind and clip as they were.
        _graph.reset();
        return E_FAIL;
    }
    _graph->SetRange(first, first + count);
    TracePrintf("\n MetadataCalculator::Start start=%d num=%d ", first, count);
    return _graph->Run();
}

// Forgets the kind, the clip and the use along with the graph, so SetMetadataKind and a clip are
// needed again for the next job. Without a graph nothing is reset.
void MetadataCalculator::Stop() {
    if (!_graph)
        return;
    _graph->Stop();
    _graph.reset();
    _cancelled = false;
    _done = false;
    _flushed = false;
    _kind = GUID{};
    _clip = nullptr;
    _effect_use = nullptr;
}

int64_t MetadataCalculator::GetFramesDone() {
    return _graph ? _graph->GetFramesDone() : 0;
}

bool MetadataCalculator::IsRunning() {
    return _graph && _graph->IsRunning(0);
}

// The flag is set even when there is no graph. The order of seek, then run matters: the graph
// continues from the position that Flush has set.
void MetadataCalculator::Flush() {
    _flushed = true;
    if (!_graph)
        return;
    _graph->Flush();
    _graph->Run();
}

// Blocks until the job ends, polling the graph. The clip and kind must be set beforehand; without
// a clip, Start fails and the job is reported as failed.
void MetadataCalculator::Run(ProgressDlg* dialog) {
    _cancelled = false;
    _done = false;
    _flushed = false;
    const int32_t total = _clip ? int32_t(_clip->GetDuration(false)) : 0;
    if (dialog)
        SetJobRange(dialog, 0, total);
    bool failed = FAILED(Start(_clip.Get()));
    while (!failed && !_cancelled) {
        const int64_t done = GetFramesDone();
        if (dialog)
            SetJobProgress(dialog, static_cast<int>(done));
        // Tested before IsRunning, so a graph that has just completed with all frames counted is a
        // success and not an early end.
        if (done >= total)
            break;
        if (!IsRunning()) {
            // The graph ended before every frame was analysed: the data is incomplete.
            _cancelled = true;
            // This local value carries the result to the dialog, because Stop below clears
            // `_cancelled`.
            failed = true;
            break;
        }
        Sleep(kPollMs);
    }
    Stop();
    if (dialog)
        ReportJobDone(dialog, failed);
}

// Sets just the flag; the loop in Run sees it at its next turn and stops the graph on its own
// thread.
void MetadataCalculator::Cancel(ProgressDlg*) {
    _cancelled = true;
}

}  // namespace fw
