#pragma once

// The MPEG-1/2 video encoding engine: numbered settings checked as they are set, frames in the
// layout of the configuration, coding on a thread of its own with the picture's slices spread over
// the processor's cores, a buffer model walked over every coded picture, and runs that start at a
// given frame number and fullness and end after a given frame inside a given fullness window, and
// closed GOPs that start at given frames, such as the chapters of a disc.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/interfaces/video_encode_engine.h"
#include "components/mpegvideo/coding_plan.h"
#include "platform/object/module.h"

namespace fw::mpegvideo {

const ModuleRecord& EngineModule();
HRESULT CreateEngine(IUnknown* outer, REFIID iid, void** object);

class VideoEncodeEngine : public ComObject<IVideoEncodeEngine> {
public:
    VideoEncodeEngine();
    ~VideoEncodeEngine() override;

    HRESULT GetState(LONG* state) override;
    HRESULT Stop() override;
    HRESULT Flush() override;
    HRESULT Finish(LONG last_frame) override;
    HRESULT Run() override;
    HRESULT Reset() override;
    HRESULT GetInputLayout(LONG* width, LONG* height, LONG* pitch, LONG* format, LONG* planes,
                           LONG* frame_bytes) override;
    HRESULT GetSequenceHeader(uint8_t* buffer, LONG* length) override;
    HRESULT AllocInputFrame(uint8_t** frame) override;
    HRESULT FreeInputFrame(uint8_t* frame) override;
    HRESULT EncodeFrame(uint8_t* frame, LONG length) override;
    HRESULT SetInputDoneCallback(EngineCallback callback, void* context) override;
    HRESULT GetOutputBufferSize(LONG* bytes) override;
    HRESULT AddOutputBuffer(uint8_t* buffer, LONG capacity) override;
    HRESULT SetOutputCallback(EngineCallback callback, void* context) override;
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    // Called by the codec when it lets go of an input frame; any thread.
    void InputReleased(uint8_t* frame);

private:
    struct OutputBuffer {
        uint8_t* data;
        LONG capacity;
    };
    struct Coded {
        std::vector<uint8_t> bytes;
        bool key = false;
        int type = 0;  // picture_coding_type: 1 I, 2 P, 3 B
    };
    class RunState;

    HRESULT PrepareLocked();
    HRESULT StartRunLocked();
    void AbortRun(std::unique_lock<std::mutex>& lock);
    // Joins the coding thread. A stop from another thread may meet a finish on the streaming thread:
    // one of them joins, the other waits for that join to end.
    void JoinCoder(std::unique_lock<std::mutex>& lock);
    void CodeLoop(RunState* run);
    bool Deliver(const Coded& picture, int64_t stuffing_bytes);
    void ReturnPending(std::unique_lock<std::mutex>& lock);
    HRESULT CurrentPlan(CodingPlan* plan) const;

    mutable std::mutex _lock;
    std::condition_variable _changed;
    ParameterTable _params;
    LONG _state = kEngineStopped;

    EngineCallback _input_done = nullptr;
    void* _input_context = nullptr;
    EngineCallback _output = nullptr;
    void* _output_context = nullptr;

    std::set<uint8_t*> _allocated;
    std::deque<uint8_t*> _pending;  // handed over, not yet given to the codec
    std::deque<OutputBuffer> _outputs;

    std::set<int64_t> _closed_gops;  // frame numbers that start a closed GOP
    std::unique_ptr<RunState> _run;
    std::thread _coder;
    bool _finish_requested = false;
    bool _abort = false;
    bool _run_ended = false;
    bool _run_failed = false;  // the codec refused; reported by the next Finish or frame
    bool _joining = false;
    uint64_t _aborts = 0;      // runs abandoned: a finish that sees this change was stopped

    int64_t _next_frame = 0;   // number of the next frame taken
    bool _first_frame_set = false;
    LONG _coded = 0;           // pictures coded since the engine was last stopped
    LONG _last_picture = 0;    // what id 103 answers
    int64_t _fullness = -1;    // bits, just before the next picture would be removed
    int64_t _end_fullness = -1;  // of the last run that ended at its last frame; -1 none since a stop
    LONG _coded_profile = 4, _coded_level = 8;

    std::vector<uint8_t> _header;
    std::unique_ptr<ParameterTable> _header_for;
};

}  // namespace fw::mpegvideo
