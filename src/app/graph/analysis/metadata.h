#pragma once

// Per-frame analysis data (metadata) of a clip's source, which some video effects need computed once
// over the whole clip before they can render. The manager stores the computed records, loads
// precomputed ones from motion files and saves the records the movie uses in the movie document;
// the calculator runs a decoding graph over the clip with the effect filter in metadata mode.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/progress_job.h"
#include "common/graph/egraph.h"
#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/variant.h"

class CArchive;
struct IMediaSeeking;

namespace fw {

struct IEffectProcess;

class Clip;
class EffectUse;

struct MetadataRecord {
    GUID kind{};
    int32_t startFrame = 0;  // first source frame covered
    int32_t frameCount = 0;
    int32_t dataSize = 0;
    std::string sourcePath;
    GUID recordId{};  // made afresh whenever a record is created or loaded; never stored
    // The effect parameters the data was computed with; null for none.
    std::unique_ptr<std::vector<COleVariant>> params;
    std::vector<uint8_t> data;  // its layout belongs to the effect that produced it
    bool used = false;
};

// The store. Its list is shared by the effect renderer's threads, the movie's save and load, and the
// lookups, and is guarded by its own lock; a record handed out stays valid until DeleteAll.
class MetadataManager {
public:
    MetadataManager();
    ~MetadataManager();
    MetadataManager(const MetadataManager&) = delete;
    MetadataManager& operator=(const MetadataManager&) = delete;

    // The record that serves the request, else one loaded from the source's motion file; null when
    // neither exists.
    MetadataRecord* FindOrLoad(const std::string& path, const GUID& kind, int32_t startFrame,
                               int32_t frameCount, const std::vector<COleVariant>* params);
    // The manager owns the record from now on.
    void AddRecord(MetadataRecord* record);
    void ClearUsed();
    int CountUsed() const;
    void DeleteAll();
    int Count() const;

    // Fills `dataSize` and `data` of a record whose kind, first frame and count are set, from the
    // motion file of `path`. False when the file or the chunk is missing; read errors are traced.
    bool ReadMotionFile(const std::string& path, MetadataRecord& record);
    // The motion file that belongs to a source file.
    static std::string MotionFileName(const std::string& source_path);
    // The name's checksum: the file's size (-1 when it cannot be opened) plus the path's bytes taken
    // as signed 8-bit values, in 32-bit arithmetic.
    static uint32_t MotionFileChecksum(const std::string& source_path);

    // The movie document's metadata block: stores the used records, loads them all (after
    // DeleteAll). A damaged block throws the archive exception.
    void Serialize(CArchive& ar);

    class MetadataCalculator* GetCalculator() {
        return _calculator.get();
    }

private:
    mutable std::recursive_mutex _lock;
    std::vector<std::unique_ptr<MetadataRecord>> _records;
    std::unique_ptr<class MetadataCalculator> _calculator;
};

// The decoding graph the calculator runs: source, decoder, colour conversion, the effect filter in
// metadata mode and a null renderer, with no clock.
class MetadataGraph {
public:
    explicit MetadataGraph(const std::string& source_path);
    ~MetadataGraph();
    MetadataGraph(const MetadataGraph&) = delete;
    MetadataGraph& operator=(const MetadataGraph&) = delete;

    // S_OK or E_FAIL.
    HRESULT Build(Clip* clip, EffectUse* use);
    // Source frames `first` up to `end` (plus 10 ms); nothing when the range is empty.
    void SetRange(int32_t first, int32_t end);
    HRESULT Run();
    HRESULT Stop();
    // False once stopped or completed; waits at most `timeout` ms.
    bool IsRunning(DWORD timeout);
    int64_t GetFramesDone();
    void Flush();
    bool IsBuilt() const { return _built; }
    EGraphBuilder& Graph() { return _graph; }

private:
    std::mutex _lock;
    EFilter _source;
    ComPtr<IMediaSeeking> _media_seeking;
    EGraphBuilder _graph;
    std::string _source_path;
    int64_t _start_time = 0, _stop_time = 0, _duration = 0;
    int32_t _start_frame = 0;
    bool _built = false;
    ComPtr<IEffectProcess> _effect_process;
    EffectUse* _effect_use = nullptr;
};

// Runs the metadata graph for one clip and effect use, under a progress dialog or in the background.
class MetadataCalculator : public ProgressDlgCallback {
public:
    MetadataCalculator();
    ~MetadataCalculator() override;

    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;

    void SetClip(Clip* clip, EffectUse* use);
    // Sets the kind to compute, or clears it when `on` is 0.
    void SetMetadataKind(const GUID& kind, int on);
    bool IsMetadataKind(const GUID& kind) const;
    // Builds and runs a graph for `clip`; a failed build is stopped and answered as its failure.
    HRESULT Start(Clip* clip);
    void Stop();
    int64_t GetFramesDone();
    bool IsRunning();
    void Flush();
    // Set by the effect renderer once it stored the record.
    void SetDone() { _done = true; }
    bool IsDone() const { return _done; }
    bool IsFlushed() const { return _flushed; }
    bool IsCancelled() const { return _cancelled; }

private:
    std::unique_ptr<MetadataGraph> _graph;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _done{false};
    std::atomic<bool> _flushed{false};
    RefPtr<Clip> _clip;
    EffectUse* _effect_use = nullptr;
    GUID _kind{};
};

// The application's manager, made on first use.
MetadataManager* GetMetadataManager();

}  // namespace fw
