#pragma once

// What a make-movie panel polls of the workers that make its file. The panel owns none of their
// threads: it starts them, asks them once a second how far they have come and stops them. Each
// answer is read under the worker's own lock, so the panel may ask from the UI thread while the
// worker runs.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/timecode.h"
#include "platform/ui/win_types.h"

namespace fw {

class ClipList;
class MovieFormat;

// Renders a clip list into the output file in one run, or joins rendered segments into it.
class FileJob {
public:
    virtual ~FileJob() = default;
    // `format`'s name is the output path.
    virtual bool Initialize(const MovieFormat& format, ClipList* clips) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    // Frames of the whole output.
    virtual Timecode GetDuration() = 0;
    // Frames written; -1 once the run has ended.
    virtual Timecode GetPositionValue() = 0;
    // Whether the run ended in an error reported by its writer.
    virtual bool HasFailed() = 0;
    // The clip files its graph could not read, with their stream kind (0 video, 1 audio).
    virtual std::vector<std::pair<std::string, int>> UnconnectedSources() { return {}; }
};

// Plans the stretches of the make list that must be rendered and renders them on its own thread.
class SegmentJob {
public:
    virtual ~SegmentJob() = default;
    virtual void SetClipList(ClipList* clips, const MovieFormat& format) = 0;
    // `kind` is the output kind of the settings' "Conformer".
    virtual void Initialize(int kind) = 0;
    virtual Timecode GetTotalFrames() = 0;
    virtual bool IsWholeMovieRendered() = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsDone() = 0;
    virtual int32_t GetProgress() = 0;
    virtual Timecode GetRenderPosition() = 0;
    // The end of the segment being rendered; the render position is not followed beyond it.
    virtual Timecode GetCurrentSegmentEnd() = 0;
    virtual double GetRenderedSize() = 0;
    virtual void MergeInto(ClipList* clips) = 0;
    virtual ClipList* GetSegmentList() = 0;
    // A planning message, taken once.
    virtual bool TakeMessage(std::string& message) = 0;
    // Posts `message` to `window` when the rendering of a make has stopped, done or not, so that
    // the panel need not wait for its next step to see it; a null window posts nothing.
    virtual void SetStopNotice(HWND window, UINT message) {
        (void)window;
        (void)message;
    }
};

}  // namespace fw
