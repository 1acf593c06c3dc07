#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "app/foundation/timecode.h"
#include "app/model/clip_list_command.h"
#include "app/model/movie_format.h"
#include "platform/object/ref_ptr.h"
#include "platform/system/sync.h"

namespace fw {

class Capturer;
class Clip;
class ClipList;
class Conformer;
class Deck;

// Captures again, at full quality and from the DV camcorder's tape, the parts of the tapes that the
// movie's offline (preview-quality) clips use, and swaps those clips for clips on the new files. It
// groups the clips into runs per tape, asks the user for each tape, winds the tape to a pre-roll
// before each run on a worker thread, captures for a time limit and executes one undoable command per
// run. The make-movie conformer steps it from its state machine until Step answers false.
//
// States: 0 idle or done, 1 started, 2 choose the next run, 3 prepare it, 4 the worker winds the
// tape, 5 that failed, 6 wound, 7 start capturing, 8 capturing, 9 swap the clips, 10 ended with a
// message. The UI thread and the worker hand over through the state.
class BatchCapturer {
public:
    BatchCapturer();
    ~BatchCapturer();
    BatchCapturer(const BatchCapturer&) = delete;
    BatchCapturer& operator=(const BatchCapturer&) = delete;

    // False when the current capturer is not a DV device (the DV capturer is made current first
    // when the movie has offline clips).
    bool Init(Conformer* conformer, ClipList* clips, const MovieFormat& requested);
    bool Start();
    // One step; true while the run goes on.
    bool Step();
    bool IsIdle() const { return _state == 0; }
    int GetState() const { return _state; }
    const std::string& GetMessage() const { return _message; }
    double GetCapturedBytes() const { return _captured_bytes; }
    // False only when the worker does not end within 10 s.
    bool Stop();

    // ---- The steps of choosing a run --------------------------------------------------------------
    // Chooses the next run and goes on to prepare it, or ends when no offline clip is left; false
    // when the run ended with a message.
    bool ChooseRun();
    // The offline clip to capture next: of the smallest tape name, then the smallest mark-in.
    Clip* FindNextClip();
    // Splits a clip longer than the longest capture the disk takes; false when it was not split.
    bool SplitLongClip(Clip* clip);
    // From `first`, takes in the clips of the same tape that follow within twice the pre-roll, while
    // the run stays shorter than the longest capture.
    void ExtendRun(Clip* first);
    Clip* GetRunFirst() const { return _run_first.Get(); }
    Clip* GetRunLast() const { return _run_last.Get(); }
    // The run's file: the project folder, the tape's title, the clip's tape position and length.
    std::string MakeFileName(Clip* clip);
    // The time code of an existing capture's first frame, when the file holds at least `frames`
    // frames; an interrupted capture is shorter and is captured again.
    static bool ReadExistingFile(const std::string& path, Timecode frames, Timecode& initial);
    // The longest capture the capture folder's free space takes; false (and no run) when that is
    // none at all.
    bool ComputeMaxLength();
    Timecode GetMaxLength() const { return _max_length; }
    void SetMaxLength(Timecode frames) { _max_length = frames; }
    void SetPreroll(Timecode frames) { _preroll = frames; }
    void SetCapturer(Capturer* capturer) { _capturer = capturer; }
    void SetDeck(Deck* deck) { _deck = deck; }
    void SetClips(ClipList* clips, const MovieFormat& requested);
    // The length a run's file must have: from the pre-roll before the first clip to the pre-roll
    // after the last.
    Timecode RunFileLength() const;

private:
    bool Finish(const std::string& message);
    bool PrepareRun();
    bool AskForTape(const std::string& tape);
    void EndTape();
    void ThreadMain();
    static int SeekCallback(Timecode position, int state, void* user);
    std::string Text(UINT id) const;

    std::atomic<int> _state{0};
    std::string _message;
    std::atomic<int> _run_flag{0};
    Event _event{Event::Reset::kManual};
    std::mutex _lock;
    std::thread _worker;
    Deck* _deck = nullptr;
    Capturer* _capturer = nullptr;
    Conformer* _conformer = nullptr;
    MovieFormat _capture_format;
    MovieFormat _requested_format;
    Timecode _preroll = 75;
    double _captured_bytes = 0;
    std::string _current_tape;
    RefPtr<ClipList> _clips;
    RefPtr<Clip> _run_first;
    RefPtr<Clip> _run_last;
    std::string _run_tape;
    Timecode _capture_start = 0;
    Timecode _capture_length = 0;
    std::string _capture_file;
    Timecode _max_length = 0;
    Timecode _initial_timecode = 0;
};

// Swaps the offline clips of one tape range for clips on the file captured for them. Undoable.
class BatchCaptureCommand : public ClipListCommand {
    DECLARE_SERIAL(BatchCaptureCommand)

public:
    BatchCaptureCommand() = default;
    BatchCaptureCommand(const std::string& file, Timecode initial, Timecode preroll, const std::string& tape,
                        Timecode first_mark_in, Timecode last_mark_out);

    void Serialize(CArchive& ar) override;
    int GetNameId() const override { return 51083; }
    void Do(CArchive& ar) override;

    // The number of clips the last Do replaced.
    int GetReplaced() const { return _replaced; }

private:
    std::string _file;
    Timecode _initial = 0;
    Timecode _preroll = 0;
    std::string _tape;
    Timecode _first_mark_in = 0;
    Timecode _last_mark_out = 0;
    int _replaced = 0;
};

// Installs (or takes back) the batch capture that the make-movie conformers step.
void InstallBatchCapture(bool install);

// Whether a clip's scene lies on a tape captured only in preview quality.
bool IsOfflineClip(const Clip& clip);

}  // namespace fw
