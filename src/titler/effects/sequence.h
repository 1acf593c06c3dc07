#pragma once

// A sequence: an ordered list of events, each an effect that brings one graphic to air, waits
// for its end condition and hands over to the next. The document compiles the list into a run
// list (jumps, loops, skipped events and fillers between time-coded events resolved), plays it
// step by step on the titler's thread, loads each event's graphic into the preview document,
// takes it to air by swapping the program and preview channels, and is stored as a sequence file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/sync.h"
#include "titler/effects/effect.h"
#include "titler/model/folio_doc.h"

namespace fw::titler {

// One entry of the run list.
struct SEQ_ITEM {
    int event_index = 0;
    int serial = 0;
    KPTR<EFFECT> effect;
};

inline constexpr int kDocEffects = 17;

class SEQ_DOC : public FOLIO_DOC {
    DECLARE_DYNCREATE(SEQ_DOC)
public:
    // Run states.
    enum : int { kRunEvent = 1, kTakeToAir = 2, kNextEvent = 3, kFinish = 4, kEnded = 5 };

    SEQ_DOC();
    ~SEQ_DOC() override;

    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    BOOL OnNewDocument() override;
    // Writes the sequence file; false (the old file kept) when it cannot be written.
    bool SaveToFile(const std::string& path, bool silent) override;
    // Reads a sequence file and appends its events; false, the sequence unchanged, when the
    // file cannot be opened or read.
    bool InsertFile(const std::string& path);

    // Events by index (event n at index n - 1).
    int Count() const { return int(_events.size()); }
    // With `create`, empty events are appended until the index exists.
    EFFECT* GetEvent(int index, bool create = false);
    void SetEvent(int index, EFFECT* effect);
    // At the current index; goto targets after it move along. None inserts an empty event.
    void InsertEvent(EFFECT* effect);
    void DeleteEvent(int index);
    void SetSelected(int index, bool flag);
    bool IsSelected(int index) const;
    void SelectAll();
    void AppendFrom(SEQ_DOC& other);
    void TrimEmptyEvents();
    static bool IsEmptyEvent(const EFFECT* effect);
    int CurrentIndex() const { return _current_index; }
    void SetCurrentIndex(int index);
    int EndIndex() const { return _end_index; }

    // The run list, compiled from the events.
    void Compile();
    const std::vector<std::unique_ptr<SEQ_ITEM>>& RunList() const { return _run_list; }
    int LoopBackIndex() const { return _loop_back; }

    // Starts playing from event index `start` (below 0: the current one).
    void Play(int start, void* client = nullptr, void* client_data = nullptr);
    // Performs run states until the run waits for time or ends; true while it plays.
    bool Step();
    bool IsRunning() const { return _running; }
    int RunState() const { return _state; }
    void ForceFinish();
    void ReleasePause();
    void CancelRelease() { _pause_released = false; }
    bool PauseReleased() const { return _pause_released; }
    SEQ_ITEM* CurrentItem() const { return _current_item; }
    EFFECT* CurrentEffect() const { return _current_item ? _current_item->effect.get() : nullptr; }
    int PreviousType() const { return _previous_type; }

    // The channel documents: those given here, else the editor's channels, else the control's.
    void SetChannels(KGEN_DOC* program, KGEN_DOC* preview);
    KGEN_DOC* GetPreviewDoc() const;
    KGEN_DOC* GetProgramDoc() const;
    void SwapChannels();
    // Whether the sequence has a view that shows; a paused event needs one to be released.
    void SetViewVisible(bool visible) { _view_visible = visible; }
    // Draws a channel's graphic again in its view when that view shows: live video through its
    // nodes, anything else by an ordinary redraw.
    void RefreshView(KGEN_DOC* document) const;

    // The effect of the run item before `item`; none for the first. An item not in the run
    // list is refused (std::invalid_argument).
    EFFECT* GetPreviousEffect(const SEQ_ITEM* item) const;
    // Loads the graphic file named by an event's label into `document`.
    int LoadGraphic(const std::string& label, KGEN_DOC* document, EFFECT* effect);
    // The folder labels without a folder are looked for in (besides the current one).
    void SetGraphicFolder(const std::string& folder) { _graphic_folder = folder; }

    // Effects signal it to release an event waiting for a trigger.
    void SignalWakeUp() { _wake_up.Set(); }
    bool IsWaiting() const { return !_wake_up.IsSet(); }
    // Takes the signal (the event resets itself).
    bool TakeWakeUp() { return _wake_up.Wait(0); }

    // Messages the run reported, newest last (also shown through the message services).
    const std::vector<std::string>& Reports() const { return _reports; }

private:
    struct LoopRecord { int remaining, start, end; };

    int ResolveFrom(int p, std::vector<int>& visited, EFFECT** found);
    void AddItem(EFFECT* effect, int index);
    int FindRunItem(int event_index) const;
    bool FindFirstItem();
    SEQ_ITEM* NextItem();
    bool RunStates();
    void TakeToAir();
    void NextEvent();
    void Finish();
    void ReleaseAll();
    void EndRun();
    void ResumeUndo();
    void Report(const std::string& text);
    int MatchingEnd(int loop_index) const;

    std::vector<KPTR<EFFECT>> _events;
    std::vector<bool> _selected;
    int _current_index = 0;
    int _end_index = -1;
    std::vector<std::unique_ptr<SEQ_ITEM>> _run_list;
    int _cursor = -1;  // index of the next run item, -1 before the first
    int _loop_back = -1;
    SEQ_ITEM* _current_item = nullptr;
    SEQ_ITEM* _previous_item = nullptr;
    int _previous_type = kEffectTypeNone;
    std::vector<LoopRecord> _loops;
    bool _copy_next = false;
    int _item_serial = 0;
    bool _running = false;
    bool _pause_released = false;
    void* _client = nullptr;
    void* _client_data = nullptr;
    int _state = kEnded;
    int _state_before_finish = 0;
    bool _undo_was_on = false;
    Event _wake_up{Event::Reset::kAuto};
    KGEN_DOC* _program = nullptr;
    KGEN_DOC* _preview = nullptr;
    bool _own_channels = false;
    bool _view_visible = false;
    std::string _graphic_folder;
    std::vector<std::string> _reports;
};

// The hidden effect document: plays one effect on demand for the host, a frame or a field at a
// time, through a private sequence on the caller's thread, and interleaves the two fields of
// interlaced output. The effect stays between renders, so that frames with the same settings
// reuse its renderings.
class EFFECT_DOC : public FOLIO_DOC {
public:
    EFFECT_DOC();
    ~EFFECT_DOC() override;
    void DeleteContents() override;

    // The graphic on program (the picture before the effect) and the one the effect brings in.
    void SetDocuments(KGEN_DOC* program, KGEN_DOC* preview);
    // `part` 0 to 2 x `total` (clamped); mode 1 or 2 renders both fields of the frame and
    // interleaves them (1: even rows from parity 0, 2: from parity 1). None for a type without
    // an effect class.
    KPTR<FBUF> RenderEffectFrame(int type, int scope, int part, int total, int mode, const RECT& frame,
                                 double aspect);
    void ResetCurrentEffect();
    void SetCurrentEffect(EFFECT* effect);
    void Play(EFFECT* effect, int start);
    // One step of the playing sequence: 0 idle, 1 while playing.
    int Step();
    EFFECT* CurrentEffect() const { return _current.get(); }
    SEQ_DOC& Sequence() { return *_sequence; }
    // The progress pair of the last render.
    double position = 0, position_b = 0;

private:
    KPTR<FBUF> RenderFrame(EFFECT& tmpl, int part, int mode);
    KPTR<FBUF> RenderPass(int part, int parity, int mode, int scope);

    std::unique_ptr<SEQ_DOC> _sequence;
    KPTR<EFFECT> _current;
    int _playing = 0;
};

// The titler's sequence document, made on first use with `create`.
SEQ_DOC* GetCurrentSequence(bool create);

}  // namespace fw::titler
