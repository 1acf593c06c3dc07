#pragma once

// Renders one clip list, in one output format, into one file: a graph controller running a small
// graph of the composite source, optional picture adaptors and the file writer that the format
// needs. The graph has no reference clock, so the file is written as fast as the filters deliver.
//
// Every public operation holds the maker's lock for its whole run, so the UI thread and the render
// thread may share one maker; WaitForEnd lets the lock go while it sleeps.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/movie_format.h"
#include "platform/object/hresult.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class ClipList;
class CompositeSource;
class EFileWriter;
class EGraphBuilder;
class GraphController;

class FileMaker : public RefObject {
    DECLARE_SERIAL(FileMaker)

public:
    FileMaker();
    ~FileMaker() override;

    // A new empty maker; nothing is copied.
    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;

    virtual void Reset();
    // `format`'s name is the output path. Takes its own joined copy of `clips`.
    virtual bool Initialize(const MovieFormat& format, ClipList* clips);
    // Deletes an older output of that name and runs the graph; false when it cannot be built.
    virtual bool Start();
    virtual bool Stop();
    virtual bool Pause();
    virtual bool Resume();
    // Bytes the whole file will take, from what is written so far; 0 while too little is done.
    virtual double EstimateFileSize();
    virtual bool GetDuration(Timecode& frames);
    virtual bool IsRunning();
    // Until the graph has ended, then Reset.
    virtual bool WaitForEnd();
    // Frames written; -1 once the graph has stopped.
    virtual bool GetPosition(Timecode& frames);
    virtual Timecode GetPositionValue();
    virtual void SetRebuildAll(int flag);
    virtual bool SetFileName(const std::string& name);
    virtual void SetSourceMode(int mode);
    virtual bool ReuseGraph();
    virtual bool BuildGraph();
    virtual bool LoadClips();
    // Fills the span of each menu clip with its moving button thumbnails, on tracks 100 and up.
    virtual void AddButtonClips(ClipList* list);

    const MovieFormat& GetFormat() const { return _format; }
    ClipList* GetClipList() const { return _clip_list.Get(); }
    // The graph's end state: whether the writer reported an error while running.
    bool HasFailed() const { return _failed; }
    // The writer's error when it failed (a full disk: HRESULT_FROM_WIN32(ERROR_DISK_FULL)); S_OK
    // when it gave none.
    HRESULT GetError() const { return _error; }
    // The clip files that the last graph built could not read, or whose clips it could not load,
    // with their stream kind (0 video, 1 audio): the movie would hold black or silence in their
    // place.
    std::vector<std::pair<std::string, int>> UnconnectedSources() {
        std::lock_guard hold(_lock);
        return _unconnected;
    }

protected:
    // Held by every public operation; recursive, as the operations call each other.
    std::recursive_mutex _lock;
    RefPtr<ClipList> _clip_list;
    MovieFormat _format;
    int32_t _rebuild_all = 0;
    int32_t _paused = 0;
    std::unique_ptr<GraphController> _controller;
    std::unique_ptr<CompositeSource> _source;
    std::unique_ptr<EFileWriter> _writer;
    int32_t _source_mode = 2;
    bool _failed = false;
    HRESULT _error = S_OK;
    std::vector<std::pair<std::string, int>> _unconnected;
    // The chapter starts of the list, taken out of it: the pictures do not show them, the encoder
    // starts its groups of pictures on them.
    std::vector<int32_t> _chapter_starts;
};

// The writer for `format` (its name is the output path), built on `graph`; null when the format
// names a writer this program cannot make.
EFileWriter* CreateFileWriter(EGraphBuilder* graph, const MovieFormat& format, ClipList* clips);

}  // namespace fw
