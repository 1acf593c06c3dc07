/*
 * Turns a list of events into a flat run list and plays it as a state machine that its caller
 * drives through Step. Play compiles the events, finds the starting item and sets the state; each
 * Step then runs the current effect, swaps the channels and moves on until the run ends or the
 * effect needs more time. Run items point at reference-counted effects that the event list may
 * hold too, so ending a run drops the items while the events stay. The effect document at the end
 * wraps a private sequence and runs it to completion for each picture.
 */
#include "titler/effects/sequence.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/object/trace.h"
#include "platform/system/file.h"
#include "titler/control/control_module.h"
#include "titler/effects/effect_thread.h"
#include "titler/klang/kerror.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/texture.h"
#include "titler/model/undoer.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {

IMPLEMENT_DYNCREATE(SEQ_DOC, FOLIO_DOC)

namespace {

constexpr int kEffectTypeRepeatThru = 18;
// This is the lowest 32-bit value, so it compares below any real time code. Code that orders time
// codes has to test for it first.
constexpr std::int32_t kUnsetTimecode = std::int32_t(0x80000000u);

bool UsesVideo(SHADER* shader) { return dynamic_cast<VIDEO_SHDR*>(shader) != nullptr; }

bool LookUsesVideo(LOOK* look) {
    if (!look)
        return false;
    for (int i = 0; i < look->GetDetailCount(); ++i)
        if (DETAIL* detail = look->GetDetail(i); detail && UsesVideo(detail->shader.get()))
            return true;
    return false;
}

// Whether the graphic shows live video anywhere: its background or a look's detail.
bool HasVideoShader(KGEN_DOC* document) {
    if (!document)
        return false;
    // The background shader counts only in background mode 0; in other modes it is not looked at.
    if (document->GetBackgroundMode() == 0 && UsesVideo(document->GetBackgroundShader()))
        return true;
    for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* node = dynamic_cast<DNODE*>(at); node && LookUsesVideo(node->GetLook(false)))
            return true;
    return false;
}

// The last dot must come after the last slash, so "shows.old/title" has no extension while
// "shows/title.kx" has one.
bool HasExtension(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool IsFile(const std::string& path) {
    CFileStatus status;
    return !path.empty() && CFile::GetStatus(path, status) && !(status.m_attribute & CFile::directory);
}

// Falls back to ".kx" both when there is no registry and when the registry gives an empty
// extension.
std::string GraphicExtension() {
    if (DocRegistry* registry = GetDocTemplateList()) {
        const std::string extension = registry->FilterExtension(kDocGraphic);
        if (!extension.empty())
            return extension;
    }
    return ".kx";
}

}  // namespace

SEQ_DOC::SEQ_DOC() {
    kind = kDocSequence;
    kind_name = "Sequence";
    EFFECT_THREAD::AddSequence();
}

// The contents go first, which stops a running effect and gives undo back, and only then is the
// call made that pairs with AddSequence in the constructor.
SEQ_DOC::~SEQ_DOC() {
    DeleteContents();
    EFFECT_THREAD::RemoveSequence();
}

BOOL SEQ_DOC::OnNewDocument() {
    FOLIO_DOC::DeleteContents();
    DeleteContents();
    return TRUE;
}

// ForceFinish only changes the state here, as no further step will run. ReleaseAll stops the
// current effect while its run item still exists, and EndRun restores undo recording. The run list
// and the events may be cleared only after that, because the current and previous items are raw
// pointers into the run list.
void SEQ_DOC::DeleteContents() {
    ForceFinish();
    if (!_events.empty() || !_run_list.empty())
        ReleaseAll();
    if (_running)
        EndRun();
    _state = kEnded;
    _pause_released = false;
    _client = _client_data = nullptr;
    _run_list.clear();
    _item_serial = 0;
    _cursor = _loop_back = -1;
    _current_index = 0;
    _end_index = -1;
    // Effects are reference-counted and can outlive this document, for example after AppendFrom
    // has shared them. Their back pointers are cleared so that they don't point at a dead
    // sequence, but an effect that now belongs to another sequence keeps its link.
    for (auto& event : _events)
        if (event && event->sequence == this)
            event->sequence = nullptr, event->item = nullptr;
    _events.clear();
    _selected.clear();
    FOLIO_DOC::DeleteContents();
}

// ---- events

bool SEQ_DOC::IsEmptyEvent(const EFFECT* e) {
    // A null event counts as empty. One default left behind is enough to keep an event, so an
    // event with just a label survives trimming.
    return !e || (e->GetType() == kEffectTypeNone && e->end_mode == kEndNone && e->speed_unit == kUnitNone &&
                  e->label.empty() && e->end_value == 0 && e->speed_value == 0);
}

EFFECT* SEQ_DOC::GetEvent(int index, bool create) {
    if (index < 0)
        return nullptr;
    // Events and selection flags grow together, since both are read with the same index. With 2
    // events, asking for index 4 adds three empty ones. A negative index gives null even with
    // create.
    while (create && index >= Count()) {
        _events.emplace_back(new NULL_EFFECT);
        _selected.push_back(false);
    }
    return index < Count() ? _events[std::size_t(index)].get() : nullptr;
}

void SEQ_DOC::SetEvent(int index, EFFECT* effect) {
    if (!GetEvent(index, true))
        return;
    // Null is replaced by an empty effect so that the list holds no null entries; the loops over
    // the events read end_mode without a check.
    _events[std::size_t(index)] = effect ? effect : new NULL_EFFECT;
    SetModified(true);
}

// Goto values are event numbers counted from 1. Inserting at index 2 turns a goto 3 into goto 4,
// because the event it names moves from index 2 to index 3; a goto 2 stays as it is.
void SEQ_DOC::InsertEvent(EFFECT* effect) {
    std::fill(_selected.begin(), _selected.end(), false);
    KPTR<EFFECT> event = effect ? effect : new NULL_EFFECT;
    const int at = std::clamp(_current_index, 0, Count());
    _events.insert(_events.begin() + at, event);
    _selected.insert(_selected.begin() + at, false);
    // Jumps to events after the new one follow them.
    for (auto& e : _events)
        if (e->end_mode == kEndGoto && e->end_value > _current_index)
            e->end_value += 1;
    SetModified(true);
}

// After deleting index 2, a goto 4 becomes goto 3. A goto 3 named the deleted event itself and
// keeps its number, so it now leads to the event that moved into that place.
void SEQ_DOC::DeleteEvent(int index) {
    if (index < 0 || index >= Count())
        return;
    _events.erase(_events.begin() + index);
    _selected.erase(_selected.begin() + index);
    for (auto& e : _events)
        if (e->end_mode == kEndGoto && e->end_value > index + 1)
            e->end_value -= 1;
    SetModified(true);
}

void SEQ_DOC::SetSelected(int index, bool flag) {
    if (index >= 0 && index < Count())
        _selected[std::size_t(index)] = flag;
}

bool SEQ_DOC::IsSelected(int index) const {
    return index >= 0 && index < Count() && _selected[std::size_t(index)];
}

void SEQ_DOC::SelectAll() { std::fill(_selected.begin(), _selected.end(), true); }

// The two documents share the effect objects afterwards; nothing is copied. The undo state is
// saved before the first change, and the current index ends on the last event appended.
void SEQ_DOC::AppendFrom(SEQ_DOC& other) {
    SaveDocForUndo(this);
    for (auto& e : other._events) {
        _events.push_back(e);
        _selected.push_back(false);
    }
    SetModified(true);
    if (Count() > 0)
        _current_index = Count() - 1;
    UpdateAllViews(nullptr);
}

// Only the tail is cut. Empty events between others stay, so no remaining index or goto number
// changes.
void SEQ_DOC::TrimEmptyEvents() {
    while (!_events.empty() && IsEmptyEvent(_events.back().get())) {
        _events.pop_back();
        _selected.pop_back();
    }
}

void SEQ_DOC::SetCurrentIndex(int index) {
    // Ignored during a run, when NextItem moves the index to follow the playing event. There is no
    // upper limit here: InsertEvent clamps the index, and GetEvent returns null past the end.
    if (!_running && index >= 0)
        _current_index = index;
}

// ---- the sequence file

void SEQ_DOC::Serialize(CArchive& ar) {
    // Base data, schema number and event list are read in the order they are written, so a change
    // to one side needs the same change on the other.
    FOLIO_DOC::Serialize(ar);
    SerializeSchema(ar, this, 1);
    KOBLIST list;
    if (ar.IsStoring()) {
        for (auto& e : _events)
            list.AddTail(e.get());
        list.Serialize(ar);
    } else {
        _events.clear();
        _selected.clear();
        list.Serialize(ar);
        // Objects in the file that are not effects are dropped, and each effect kept starts
        // unselected.
        for (KOBJ* object : list)
            if (auto* e = dynamic_cast<EFFECT*>(object)) {
                _events.emplace_back(e);
                _selected.push_back(false);
            }
    }
    AfterSerialize();
}

bool SEQ_DOC::SaveToFile(const std::string& path, bool silent) {
    // The trim changes the open document too, not just what is written.
    TrimEmptyEvents();
    return FOLIO_DOC::SaveToFile(path, silent);
}

bool SEQ_DOC::InsertFile(const std::string& path) {
    // Reading goes into a separate document, so a failure halfway leaves this one untouched. When
    // that document is destroyed the appended effects live on through the references held here,
    // and its DeleteContents clears links that still point to it.
    SEQ_DOC read;
    try {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
            throw std::runtime_error("The file cannot be opened.");
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 512);
        ar.m_pDocument = &read;
        read.Serialize(ar);
        ar.Close();
    } catch (const std::exception& error) {
        ReportSaveLoadException(path, error, false, 0);
        return false;
    }
    AppendFrom(read);
    return true;
}

// ---- compiling

int SEQ_DOC::FindRunItem(int event_index) const {
    // Loops can list an event more than once; the first entry wins.
    for (std::size_t c = 0; c < _run_list.size(); ++c)
        if (_run_list[c]->event_index == event_index)
            return int(c);
    return -1;
}

// Counts nested loops to pair a loop with its own end. For loop, loop, end, end at indices 0 to 3,
// starting at 0, the depth rises to 1 at index 1, falls back to 0 at index 2, and index 3 is
// returned. Gives -1 when the end is missing.
int SEQ_DOC::MatchingEnd(int loop_index) const {
    int depth = 0;
    for (int j = loop_index + 1; j < Count(); ++j) {
        const int mode = _events[std::size_t(j)]->end_mode;
        if (mode == kEndLoop)
            ++depth;
        else if (mode == kEndEnd && depth-- == 0)
            return j;
    }
    return -1;
}

void SEQ_DOC::AddItem(EFFECT* effect, int index) {
    KPTR<EFFECT> use = effect;
    // The flag serves one item: that item gets a new effect made from the event, and the ones
    // after it use the events' own objects again.
    if (_copy_next) {
        _copy_next = false;
        use = CreateEffectOfType(effect, effect->GetType());
    }
    if (!_run_list.empty()) {
        EFFECT* last = _run_list.back()->effect.get();
        // If the last item ends at 500 and this one starts at 800, a clear from 500 to 800 goes
        // between them. Without the unset test a missing end time would look like a very early one
        // and open a false gap.
        if (last->end_mode == kEndTcode && last->timecode_b != kUnsetTimecode && last->timecode_b < use->timecode_a) {
            // A gap between two timed events is filled with a clear.
            KPTR<NULL_EFFECT> filler = new NULL_EFFECT;
            filler->SetType(kEffectTypeClear);
            filler->end_mode = kEndTcode;
            filler->timecode_a = last->timecode_b;
            filler->timecode_b = use->timecode_a;
            auto gap = std::make_unique<SEQ_ITEM>();
            // The filler carries the index of the event it precedes, so FindRunItem for that event
            // can return the filler.
            gap->event_index = index;
            gap->serial = _item_serial++;
            gap->effect = filler.get();
            _run_list.push_back(std::move(gap));
        }
    }
    auto item = std::make_unique<SEQ_ITEM>();
    item->event_index = index;
    item->serial = _item_serial++;
    item->effect = use;
    _run_list.push_back(std::move(item));
}

// Follows jumps, loops and skips from event p until it reaches an event to play, returning its
// index and setting found. It returns -1 with found null when nothing more is to be compiled. The
// visited list ends a chain that circles without reaching such an event.
int SEQ_DOC::ResolveFrom(int p, std::vector<int>& visited, EFFECT** found) {
    *found = nullptr;
    for (;;) {
        EFFECT* e = GetEvent(p);
        if (!e)
            return -1;
        // If next still equals p after the switch, the event at p is the one to play.
        int next = p;
        switch (e->end_mode) {
        case kEndGoto: {
            // The jumping event itself never plays.
            int target = std::clamp(int(std::trunc(e->end_value - 1)), 0, Count());
            // Skipped events at the target are stepped over. A target that is itself a goto or a
            // loop end stops the compile. A target of Count() finds no event, so the search ends
            // on the next turn.
            for (EFFECT* t = GetEvent(target); t; t = GetEvent(target)) {
                if (t->end_mode == kEndGoto || t->end_mode == kEndEnd) {
                    target = -1;
                    break;
                }
                if (t->end_mode != kEndSkip)
                    break;
                ++target;
            }
            if (target < 0)
                return -1;
            const int c = FindRunItem(target);
            if (c < 0) {
                next = target;
                break;
            }
            // Already compiled: play repeats from there.
            _copy_next = true;
            // Take A, B, C and a goto 2. B is already item 1, so a copy of it is appended, giving
            // A, B, C, B', and _loop_back becomes 2. Playing goes A, B, C, B' and then C, B' over
            // and over.
            SEQ_ITEM* repeated = _run_list[std::size_t(c)].get();
            AddItem(repeated->effect.get(), repeated->event_index);
            _loop_back = c + 1;
            return -1;
        }
        case kEndLoop: {
            const int n = int(std::trunc(e->end_value));
            // An open record for this index means that control has come back from the loop's end,
            // so the count must not be set again. A loop event with an effect type plays on each
            // pass; one without is passed over.
            const auto open = std::find_if(_loops.begin(), _loops.end(), [p](const LoopRecord& r) { return r.start == p; });
            if (open != _loops.end()) {
                if (e->GetType() == kEffectTypeNone)
                    next = p + 1;
                break;
            }
            const int end = MatchingEnd(p);
            // A count of 0 jumps over the body to the matching end; with no matching end this is
            // -1 and compiling stops.
            if (n == 0) {
                next = end;
                break;
            }
            _copy_next = true;
            if (e->GetType() == kEffectTypeNone)
                next = p + 1;
            _loops.push_back(LoopRecord{n, p, end});
            break;
        }
        case kEndEnd: {
            // An end without an open loop is treated as an ordinary event.
            const auto open = std::find_if(_loops.begin(), _loops.end(), [p](const LoopRecord& r) { return r.end == p; });
            if (open == _loops.end())
                break;
            _copy_next = false;
            // With a count of 3 the record goes 3, 2, 1: the first two arrivals jump back to the
            // start, and the third closes the loop and yields the end event itself. A count of 1
            // or below zero plays the body once.
            if (open->remaining-- <= 1)
                _loops.erase(open);
            else
                next = open->start;
            break;
        }
        case kEndSkip:
            next = p + 1;
            break;
        default:
            break;
        }
        if (next == p) {
            *found = e;
            return p;
        }
        if (next == -1 || std::find(visited.begin(), visited.end(), next) != visited.end())
            return -1;
        visited.push_back(next);
        p = next;
    }
}

void SEQ_DOC::Compile() {
    _run_list.clear();
    _item_serial = 0;
    _loop_back = -1;
    _loops.clear();
    _copy_next = false;
    int i = 0;
    for (;;) {
        // Each item starts with a fresh visited list, since a loop may properly come back to an
        // event that an earlier item passed through.
        std::vector<int> visited;
        EFFECT* found = nullptr;
        const int p = ResolveFrom(i, visited, &found);
        if (!found || found->GetType() == kEffectTypeRepeatThru)
            break;
        AddItem(found, p);
        i = p + 1;
    }
    if (i > 0)
        if (EFFECT* before = GetEvent(i - 1); before && before->end_mode == kEndTcode &&
                                               before->timecode_a != kUnsetTimecode) {
            KPTR<NULL_EFFECT> clear = new NULL_EFFECT;
            clear->SetType(kEffectTypeClear);
            clear->end_mode = kEndTcode;
            clear->timecode_a = before->timecode_a;
            auto item = std::make_unique<SEQ_ITEM>();
            item->event_index = i;
            item->serial = _item_serial++;
            item->effect = clear.get();
            _run_list.push_back(std::move(item));
        }
    _loops.clear();
}

// ---- channels and services

void SEQ_DOC::SetChannels(KGEN_DOC* program, KGEN_DOC* preview) {
    _program = program;
    _preview = preview;
    // The flag decides, not the pointers: once set, a null document is returned as null and there
    // is no fallback to the editor or the control. The documents are not owned, so the caller must
    // keep them alive while they are in use.
    _own_channels = true;
}

// The editor's channels when its frame exists; before that the control's two documents.
KGEN_DOC* SEQ_DOC::GetPreviewDoc() const {
    if (_own_channels)
        return _preview;
    if (CHANNEL_MANAGER* channels = GetChannelManager())
        return channels->GetPreviewDoc();
    return KiroModule::Get().PreviewDocument();
}

KGEN_DOC* SEQ_DOC::GetProgramDoc() const {
    if (_own_channels)
        return _program;
    if (CHANNEL_MANAGER* channels = GetChannelManager())
        return channels->GetProgramDoc();
    return KiroModule::Get().ProgramDocument();
}

// Picks the channel pair in the same order as the two getters, so after a swap GetPreviewDoc
// returns what was on program.
void SEQ_DOC::SwapChannels() {
    if (_own_channels)
        std::swap(_program, _preview);
    else if (CHANNEL_MANAGER* channels = GetChannelManager())
        channels->SwapProgramAndPreview();
    else
        KiroModule::Get().SwapChannels();
}

void SEQ_DOC::RefreshView(KGEN_DOC* document) const {
    KGEN_VIEW* view = GetDocumentView(document);
    if (!view || !view->m_hWnd || !view->IsWindowVisible())
        return;
    if (HasVideoShader(document))
        document->RefreshNodes();
    else
        document->RefreshViews();
}

EFFECT* SEQ_DOC::GetPreviousEffect(const SEQ_ITEM* item) const {
    if (_run_list.empty())
        return nullptr;
    const auto at = std::find_if(_run_list.begin(), _run_list.end(), [item](const auto& i) { return i.get() == item; });
    if (at == _run_list.end())
        throw std::invalid_argument("The event is not in the sequence's run list.");
    const int k = int(at - _run_list.begin());
    // On the first pass the item at _loop_back follows its neighbour in the list; after wrapping
    // round it follows the last item. Serials equal list positions, which tells the two apart. In
    // A, B, C, B' with _loop_back 2, C is first reached from B, serial 1, and later from B',
    // serial 3, so B' is returned.
    if (k == _loop_back && _previous_item && _previous_item->serial >= _loop_back)
        return _run_list.back()->effect.get();
    return k == 0 ? nullptr : _run_list[std::size_t(k - 1)]->effect.get();
}

// Returns 1 when the graphic is loaded or the label is empty, -1 when no file is found or the
// graphic uses video, and -2 when there is no document or the file cannot be used.
int SEQ_DOC::LoadGraphic(const std::string& label, KGEN_DOC* document, EFFECT*) {
    if (label.empty())
        return 1;
    if (!document)
        return -2;
    std::vector<std::string> names;
    if (!HasExtension(label))
        names.push_back(label + GraphicExtension());
    names.push_back(label);
    std::string path;
    // The name with the added extension is tried before the bare label, and each is tried as given
    // before it is tried in the graphic folder.
    for (const std::string& name : names) {
        if (IsFile(name)) {
            path = name;
            break;
        }
        if (!_graphic_folder.empty() && IsFile(_graphic_folder + "/" + name)) {
            path = _graphic_folder + "/" + name;
            break;
        }
    }
    if (path.empty())
        return -1;
    try {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
            return -2;
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 512);
        ar.m_pDocument = document;
        // Cleared only once the file is open, so a file that cannot be opened leaves the
        // document's graphic in place.
        document->DeleteContents();
        document->Serialize(ar);
        ar.Close();
        document->AfterSerialize();
    } catch (const std::exception& error) {
        TracePrintf("SEQ_DOC::LoadGraphic - %s: %s\n", path.c_str(), error.what());
        // A read that fails partway may leave half a graphic, so the document is reset to a new
        // one.
        document->DeleteContents();
        document->OnNewDocument();
        document->AfterSerialize();
        return -2;
    }
    if (document->kind == 14)
        return -2;
    document->RefreshNodes();
    // Shaders are known only after loading, which is why the check comes here and the document has
    // to be emptied again.
    if (HasVideoShader(document)) {
        // No box can be asked here: the event is ignored, as OK in the box would.
        document->DeleteContents();
        document->OnNewDocument();
        Report("Video graphics cannot be played. " + path + " has Video or CAP shader.  This event will be ignored!");
        return -1;
    }
    return 1;
}

void SEQ_DOC::Report(const std::string& text) {
    _reports.push_back(text);
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(text, false);
    else
        TracePrintf("%s\n", text.c_str());
}

// ---- playing

void SEQ_DOC::ForceFinish() {
    // Only requests the end; the next Step carries it out. The interrupted state is kept because
    // Finish uses it to decide whether the graphic still goes to air.
    if (_running) {
        _state_before_finish = _state;
        _state = kFinish;
    }
}

void SEQ_DOC::ReleasePause() {
    if (!_pause_released && _running)
        _pause_released = true;
}

// Needs a compiled run list. Gotos are followed, and skipped events and those without an effect
// type are passed, until an event is found whose run item can start the run. A goto target seen
// twice means a circle and fails.
bool SEQ_DOC::FindFirstItem() {
    int index = _current_index;
    std::vector<int> visited;
    for (;;) {
        EFFECT* e = GetEvent(index);
        if (!e)
            return false;
        if (e->end_mode == kEndGoto) {
            const int target = std::clamp(int(std::trunc(e->end_value - 1)), 0, Count());
            if (std::find(visited.begin(), visited.end(), target) != visited.end())
                return false;
            visited.push_back(target);
            index = target;
            continue;
        }
        if (e->GetType() == kEffectTypeNone || e->end_mode == kEndSkip) {
            ++index;
            continue;
        }
        break;
    }
    _cursor = FindRunItem(index);
    if (_cursor < 0)
        return false;
    _current_item = NextItem();
    return _current_item != nullptr;
}

// Only prepares the run; the effects run in Step. If a pause release is pending, the call uses it
// up and starts nothing.
void SEQ_DOC::Play(int start, void* client, void* client_data) {
    if (_pause_released) {
        _pause_released = false;
        return;
    }
    if (_running)
        return;
    if (HasVideoShader(GetPreviewDoc())) {
        Report("Video graphics cannot be played. Preview graphic has Video or CAP shader.  Playback not started!");
        return;
    }
    if (start >= 0)
        _current_index = start;
    _end_index = -1;
    _client = client;
    _client_data = client_data;
    TrimEmptyEvents();
    // Playing to air is not undone step by step: recording stops for the run. A run for a
    // client (frames rendered for the host) leaves the user's undo history alone.
    UNDOER* undoer = GetUndoer();
    // The flag records that this run switched recording off, so ResumeUndo switches it on again
    // only then. With a client, Disable is not called at all.
    _undo_was_on = !client && undoer && undoer->Disable() != 0;
    Compile();
    _current_item = _previous_item = nullptr;
    // Nothing to play: undo is restored and _running stays false, so the next Step returns false
    // at once.
    if (!FindFirstItem()) {
        ResumeUndo();
        _client_data = nullptr;
        _current_item = nullptr;
        _run_list.clear();
        return;
    }
    _pause_released = false;
    _running = true;
    _state = kRunEvent;
}

SEQ_ITEM* SEQ_DOC::NextItem() {
    const int n = int(_run_list.size());
    // At most n items are looked at. Otherwise a list that loops back over items with nothing to
    // play would turn here for ever.
    for (int looked = 0; looked < n; ++looked) {
        if (_cursor < 0)
            _cursor = 0;
        if (_cursor >= n) {
            if (_loop_back < 0) {
                // The list ran out, so EndRun will place the current index after the last event
                // reached: index 4 becomes 5.
                _end_index = _current_index + 1;
                return nullptr;
            }
            _cursor = _loop_back;
        }
        SEQ_ITEM* candidate = _run_list[std::size_t(_cursor++)].get();
        EFFECT* e = candidate->effect.get();
        // Items without an effect type are passed over, except a stop, which is returned so that
        // NextEvent can see it and end the run.
        if (e->GetType() != kEffectTypeNone || e->end_mode == kEndStop) {
            _current_index = candidate->event_index;
            return candidate;
        }
        if (EFFECT* current = CurrentEffect())
            current->ReleaseIfIdle(true);
    }
    return nullptr;
}

void SEQ_DOC::TakeToAir() {
    // Set before the check, so that a missing channel or effect still moves the run on.
    _state = kNextEvent;
    if (!GetProgramDoc() || !GetPreviewDoc() || !CurrentEffect())
        return;
    SwapChannels();
    // A roll coming back to preview is shown from its start.
    if (KGEN_DOC* preview = GetPreviewDoc(); preview->IsRoll())
        if (KGEN_VIEW* view = GetDocumentView(preview))
            ScrollToTop(view);
}

void SEQ_DOC::NextEvent() {
    EFFECT* current = CurrentEffect();
    // Releases the effect before the current one; the current effect is kept, as it now becomes
    // the previous one. A loop can put the same object in both places, and then it must not be
    // released.
    if (_previous_item && _previous_item->effect.get() != current)
        _previous_item->effect->ReleaseIfIdle(true);
    _pause_released = false;
    _previous_item = _current_item;
    _previous_type = current ? current->GetType() : kEffectTypeNone;
    SEQ_ITEM* next = NextItem();
    _current_item = next;
    // RunStates has no branch of its own for status 2, so an effect that comes up again in this
    // status is rearmed here first.
    if (next && next->effect->RunStatus() == 2) {
        next->effect->RearmDue();
        next->effect->discard_on_finish = false;
    }
    // A stop event reached here is not played. The current index already points to it, so a later
    // Play with a negative start begins from there.
    const bool stop = !next || next->effect->end_mode == kEndStop ||
                      (next->effect->end_mode == kEndPause && !_view_visible);
    if (stop) {
        // With no current item, the Finish that follows does not move on a second time.
        _current_item = nullptr;
        if (_running) {
            _state_before_finish = kNextEvent;
            _state = kFinish;
        }
        return;
    }
    _state = kRunEvent;
}

void SEQ_DOC::ReleaseAll() {
    if (EFFECT* current = CurrentEffect())
        current->Stop();
    // The effects stay in the event list after the run, so links to their neighbours in this run
    // are cut.
    for (auto& item : _run_list)
        item->effect->linked_previous = nullptr;
    _current_item = _previous_item = nullptr;
}

void SEQ_DOC::Finish() {
    EFFECT* current = CurrentEffect();
    if (current) {
        current->Stop();
        // An effect that has played but was interrupted before the swap still gets its graphic to
        // air. TakeToAir and NextEvent both set _state, so kEnded must be written after them.
        if (current->Played()) {
            if (_state_before_finish == kRunEvent || _state_before_finish == kTakeToAir) {
                TakeToAir();
                NextEvent();
            } else if (_state_before_finish == kNextEvent) {
                NextEvent();
            }
        }
    }
    _state = kEnded;
    _client = nullptr;
    _pause_released = false;
    ReleaseAll();
}

// Returns true when the caller should call again, false once the run has ended. The 20 ms limit is
// tested only for status 4, so the other states run on without giving way.
bool SEQ_DOC::RunStates() {
    const auto slice_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (_state != kEnded) {
        switch (_state) {
        case kRunEvent: {
            EFFECT* e = CurrentEffect();
            if (!e) {
                _state_before_finish = kRunEvent;
                _state = kFinish;
                break;
            }
            const int status = e->RunStatus();
            if (status == 5) {
                e->Stop();
                // An on-demand effect goes straight to Finish, where going to air depends on
                // Played(); other effects take the normal way to air.
                _state = e->on_demand ? kFinish : kTakeToAir;
                _state_before_finish = kTakeToAir;
                break;
            }
            if (status == 0 || status == 1)
                e->Start(this, _current_item);
            else if (status == 3)
                e->Release();
            else if (status == 4)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            e->Step();
            if (e->Failed()) {
                _state_before_finish = kRunEvent;
                _state = kFinish;
                Report(!e->error_text.empty() ? e->error_text
                                              : "TitleKiro Error Effect=" + std::string(EffectTypeName(e->GetType())) +
                                                    ", Error=" + e->FailureText());
                break;
            }
            // An event that runs for time gives way to the caller.
            if (status == 4 && std::chrono::steady_clock::now() >= slice_end)
                return true;
            break;
        }
        case kTakeToAir:
            TakeToAir();
            break;
        case kNextEvent:
            NextEvent();
            break;
        case kFinish:
            Finish();
            break;
        default:
            _state = kEnded;
            break;
        }
    }
    return false;
}

void SEQ_DOC::ResumeUndo() {
    if (_undo_was_on)
        if (UNDOER* undoer = GetUndoer())
            undoer->Enable();
    // Cleared so that a second call does not enable undo twice for one Disable.
    _undo_was_on = false;
}

void SEQ_DOC::EndRun() {
    _running = false;
    ResumeUndo();
    // Only a list that ran out has set _end_index; after a stop the current index stays where it
    // was.
    if (_end_index >= 0)
        _current_index = _end_index;
    _end_index = -1;
    _client_data = nullptr;
    _current_item = _previous_item = nullptr;
    _run_list.clear();
}

bool SEQ_DOC::Step() {
    if (!_running)
        return false;
    if (RunStates())
        return true;
    EndRun();
    return false;
}

SEQ_DOC* GetCurrentSequence(bool create) {
    // One shared document, kept until the program exits and owned here, so callers must not delete
    // it. Without create the result is null until some call has made it.
    static std::unique_ptr<SEQ_DOC> sequence;
    if (!sequence && create) {
        sequence = std::make_unique<SEQ_DOC>();
        sequence->OnNewDocument();
    }
    return sequence.get();
}

// ---- the effect document

EFFECT_DOC::EFFECT_DOC() : _sequence(std::make_unique<SEQ_DOC>()) {
    kind = kDocEffects;
    kind_name = "Effects";
}

EFFECT_DOC::~EFFECT_DOC() { DeleteContents(); }

void EFFECT_DOC::DeleteContents() {
    SetCurrentEffect(nullptr);
    _current = nullptr;
    if (_sequence)
        _sequence->DeleteContents();
    FOLIO_DOC::DeleteContents();
}

void EFFECT_DOC::SetDocuments(KGEN_DOC* program, KGEN_DOC* preview) { _sequence->SetChannels(program, preview); }

void EFFECT_DOC::ResetCurrentEffect() {
    if (_current)
        _current->ResetEffect();
}

void EFFECT_DOC::SetCurrentEffect(EFFECT* effect) {
    if (effect == _current.get())
        return;
    _current = effect;
    if (effect) {
        // InsertEvent works at the current index, so this puts the effect at event 0, where
        // RenderPass starts playing.
        _sequence->SetCurrentIndex(0);
        _sequence->InsertEvent(effect);
    } else if (_sequence->Count() > 0) {
        _sequence->DeleteEvent(0);
    }
}

void EFFECT_DOC::Play(EFFECT* effect, int start) {
    if (_sequence->IsRunning() || !effect)
        return;
    SetCurrentEffect(effect);
    _playing = 1;
    // Passing this document as the client keeps the user's undo history out of the run.
    _sequence->Play(start, this, nullptr);
}

int EFFECT_DOC::Step() {
    if (_playing == 0)
        return 0;
    if (_playing != 1)
        return 1;
    // The step that ends the run still returns 1; the following call returns 0.
    if (!_sequence->Step())
        _playing = 0;
    return 1;
}

// Needs a current effect, which RenderFrame has set. Two parts make one frame, so parts 4 and 5
// both give frame 2. The loop holds the caller until the run ends.
KPTR<FBUF> EFFECT_DOC::RenderPass(int part, int parity, int mode, int scope) {
    EFFECT& effect = *_current;
    effect.on_demand = true;
    // Cleared so that a run that fails or does not start returns null, not the picture of an
    // earlier pass.
    effect.output = nullptr;
    effect.frame_index = part / 2;
    effect.field_parity = parity;
    effect.field_mode = mode;
    effect.scope = scope;
    effect.Validate();
    Play(&effect, 0);
    while (Step() != 0) {
    }
    position = effect.position;
    position_b = effect.position_b;
    return effect.output;
}

KPTR<FBUF> EFFECT_DOC::RenderFrame(EFFECT& tmpl, int part, int mode) {
    EFFECT* current = _current.get();
    const auto same_frame = [](const EFFECT& a, const EFFECT& b) {
        // Compares sizes and not positions, so a frame moved without resizing still reuses the
        // effect.
        return a.frame.right - a.frame.left == b.frame.right - b.frame.left &&
               a.frame.bottom - a.frame.top == b.frame.bottom - b.frame.top &&
               std::fabs(a.frame_aspect - b.frame_aspect) <= 1e-6;
    };
    // Anything that differs here needs a new effect. The scope is left out because RenderPass sets
    // it on each pass.
    const bool reuse = current && current->preview_doc == _sequence->GetPreviewDoc() &&
                       current->program_doc == _sequence->GetProgramDoc() && current->GetType() == tmpl.GetType() &&
                       current->speed_unit == tmpl.speed_unit && current->speed_value == tmpl.speed_value &&
                       current->label == tmpl.label && same_frame(*current, tmpl);
    if (!reuse) {
        if (current)
            current->ResetEffect();
        KPTR<EFFECT> made = CreateEffectOfType(&tmpl, tmpl.GetType());
        SetCurrentEffect(made.get());
    }
    const bool interlaced = mode == 1 || mode == 2;
    // Interlaced modes render the same frame twice, with parity 0 and then 1. Otherwise the parity
    // comes from the part, so part 5 gives parity 1.
    KPTR<FBUF> first = RenderPass(part, interlaced ? 0 : part % 2, mode, tmpl.scope);
    tmpl.position = position, tmpl.position_b = position_b;
    if (!first || !interlaced)
        return first;
    KPTR<FBUF> second = RenderPass(part, 1, mode, tmpl.scope);
    tmpl.position = position, tmpl.position_b = position_b;
    // If the second field fails, the first is returned alone, without interleaving.
    if (!second) {
        _current->output = first;
        return first;
    }
    if (mode == 1) {
        first->CopyOddRows(*second);
        _current->output = first;
        return first;
    }
    second->CopyOddRows(*first);
    _current->output = second;
    return second;
}

KPTR<FBUF> EFFECT_DOC::RenderEffectFrame(int type, int scope, int part, int total, int mode, const RECT& frame,
                                         double aspect) {
    // With a total of 30 the part runs from 0 to 60; a negative total leaves just 0.
    part = std::clamp(part, 0, std::max(0, 2 * total));
    KPTR<EFFECT> made = CreateEffectOfType(nullptr, type);
    // The type is compared as well, so an effect of another type made in its place is also
    // refused.
    if (!made || made->GetType() != type)
        return nullptr;
    EFFECT& tmpl = *made;
    tmpl.frame = frame;
    tmpl.frame_aspect = aspect;
    tmpl.SetSpeedUnit(kUnitFrames);
    tmpl.SetSpeedValue(total);
    tmpl.scope = scope;
    tmpl.Validate();
    return RenderFrame(tmpl, part, mode);
}

}  // namespace fw::titler
