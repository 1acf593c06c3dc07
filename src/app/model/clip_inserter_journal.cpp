/*
 * Edits a clip list while writing a journal from which the edit can be undone. A walk with an
 * EditCursor changes the list through a few primitives, which append entries to a restore list:
 * the position and, for removals and changes, the old state as well. A separator closes the
 * entries of one walk, a pass. RestoreClips takes the passes last to first but the entries within
 * a pass in the order written, so positions within a pass must not decrease. With a null restore
 * list the same edits are made without a journal.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "app/model/clip_inserter.h"
#include "app/model/effect_list.h"
#include "app/model/pan_list.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

std::atomic<int32_t> g_clip_edit_trace{0};

bool IsTitledMusic(int type) {
    return type == asset_type::kCd || type == asset_type::kMp3 || type == asset_type::kSonic;
}

}  // namespace

// ---- Recording cursor --------------------------------------------------------------------------

EditCursor::EditCursor(ClipList& list) : _list(list) {
    First();
}

// Null both past the end and just after EraseCurrent, until Next or First moves the cursor on.
Clip* EditCursor::Current() const {
    return _erased || _current == _list.Clips().end() ? nullptr : _current->Get();
}

Clip* EditCursor::First() {
    _erased = false;
    _index = -1;
    _next = _list.Clips().begin();
    _current = _list.Clips().end();
    return Next();
}

Clip* EditCursor::Next() {
    _erased = false;
    if (_next == _list.Clips().end()) {
        _current = _next;
        return nullptr;
    }
    // _next is moved on before the clip is handed out, so the walk can go on after EraseCurrent
    // takes that clip from the list.
    _current = _next++;
    ++_index;
    return _current->Get();
}

// Restarts the walk and compares pointers, not contents. On success the cursor stays on the clip,
// ready for an edit there; on failure it stands at the end.
Clip* EditCursor::Contains(const Clip* clip) {
    for (Clip* current = First(); current; current = Next()) {
        if (current == clip) return current;
    }
    return nullptr;
}

void EditCursor::EraseCurrent() {
    _list.RemoveAt(_current);
    _current = _list.Clips().end();
    _erased = true;
    // The clip that followed now has the erased clip's index. Stepping back lets the ++_index in
    // Next arrive at it: erasing index 1 leaves 0, and the next clip is 1 again.
    --_index;
}

// Returns the index at which the new clip stands. The cursor keeps its place, so clips inserted
// one after another end up in the order of the calls.
int EditCursor::InsertHere(Clip* clip) {
    if (_erased) {
        // Standing in the slot of a removed clip: the new clip goes before the one that followed.
        _list.InsertBefore(_next, clip);
        return ++_index;
    }
    if (_current == _list.Clips().end()) {
        _list.AddTail(clip);
        return ++_index;
    }
    _list.InsertBefore(_current, clip);
    // The current clip has moved one place on: with the cursor at 3, the new clip gets 3 and the
    // current clip becomes 4.
    return _index++;
}

// ---- Tracing -----------------------------------------------------------------------------------

bool ClipInserter::IsTracing() {
    return g_clip_edit_trace.load() != 0;
}

void ClipInserter::SetTracing(bool on) {
    g_clip_edit_trace.store(on ? 1 : 0);
}

void ClipInserter::Trace(const char* format, ...) {
    if (!IsTracing()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off. The finished line goes out through "%s" so that a
    // percent sign in it is not read as a format again.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    TracePrintf("%s", line);
}

void ClipInserter::TraceList(const char* title, const ClipList& list) {
    if (!IsTracing()) return;
    TracePrintf("%s", title);
    list.Dump(false);
}

// ---- Primitives --------------------------------------------------------------------------------

void ClipInserter::RemoveAtCursor(EditCursor& cursor, Clip* clip, ClipList* restore) {
    // Keeps the clip alive past its removal, because it is cloned afterwards. The index must also
    // be read before EraseCurrent, which lowers it.
    RefPtr<Clip> held(clip);
    const int index = cursor.GetIndex();
    cursor.EraseCurrent();
    if (!restore) return;
    RefPtr<Clip> entry(held->Clone());
    entry->SetFlags(entry->GetFlags() | kRemovedEntry);
    entry->SetSequenceIndex(index);
    entry->Update();
    entry->SetWaveformData(nullptr);
    restore->AddTail(entry.Get());
}

void ClipInserter::InsertAtCursor(EditCursor& cursor, Clip* clip, ClipList* restore) {
    const int index = cursor.InsertHere(clip);
    if (!restore) return;
    // The marker needs only a position: undoing an insertion removes whatever clip stands there.
    RefPtr<Clip> marker(new Clip);
    marker->SetFlags(kInsertedEntry);
    marker->SetSequenceIndex(index);
    restore->AddTail(marker.Get());
}

void ClipInserter::AddSeparator(ClipList* restore) {
    if (!restore) return;
    RefPtr<Clip> separator(new Clip);
    // RestoreClips uses this value as a mask that covers the inserted and changed bits; an entry
    // with the whole mask set is a separator.
    separator->SetFlags(kSeparatorEntry);
    restore->AddTail(separator.Get());
}

// Copies to target the properties that mask's flags name, with the values from source. ModifyAhead
// calls it once to save a clip's old values in an entry and once to apply the change; RestoreClips
// passes the entry as both mask and source.
void ClipInserter::ApplyChanges(const Clip& mask, const Clip& source, Clip& target) {
    const uint32_t flags = mask.GetFlags();
    const uint32_t flags2 = mask.GetFlags2();
    // A journal entry keeps its mask whatever its setters do to its presence bits.
    const bool record = (target.GetFlags() & kChangedEntry) != 0;
    const uint32_t kept_flags = target.GetFlags();
    const uint32_t kept_flags2 = target.GetFlags2();

    if (flags & Clip::kHasPosition) target.SetPosition(source.GetPosition());
    if (flags & Clip::kHasSourceDuration)
        target.SetSourceDuration(source.GetSourceDuration(), (flags & Clip::kHasMarkIn) != 0);
    if (flags & Clip::kHasMarkIn) {
        if (record)
            target.SetRawMarkIn(source.GetMarkIn());
        else
            target.SetMarkIn(source.GetMarkIn());
    }
    if (flags2 & Clip::kSpeedChanged) target.SetSpeed(source.GetSpeed(), true);
    if (flags & Clip::kHasThumbnailOffset) target.SetThumbnailOffset(source.GetThumbnailOffset());
    if (flags & Clip::kHasPreroll) target.SetPreroll(source.GetPreroll());
    if (flags & Clip::kHasPostroll) target.SetPostroll(source.GetPostroll());
    if (flags & Clip::kHasAsset) {
        target.SetAsset(source.GetAsset());
        target.Update();
    }
    if (flags & Clip::kHasAttachment) target.SetAttachment(source.GetAttachment());
    if (flags & Clip::kHasComment) target.SetComment(source.GetComment());
    bool reversed = target.IsReversed();
    if (flags & Clip::kDirectionChange) {
        reversed = source.IsReversed();
        target.SetReversed(reversed);
    }
    if (flags2 & Clip::kHasLinkId) target.SetLinkId(source.GetLinkId());
    if (flags2 & kChangeThumbnail) {
        target.SetThumbnailOffset(source.GetThumbnailOffset());
        target.Update();
    }
    if (flags & Clip::kHasVolumeList) {
        const PanList* list = source.GetPanList(0);
        // The list is cloned so that the two clips do not share one. A null list in source clears
        // the target's.
        target.SetPanList(list ? RefPtr<PanList>(list->Clone()).Get() : nullptr, 0);
    }
    if (flags2 & Clip::kHasSurroundLists) {
        for (int i = 1; i < Clip::kPanLists; ++i) {
            const PanList* list = source.GetPanList(i);
            target.SetPanList(list ? RefPtr<PanList>(list->Clone()).Get() : nullptr, i);
        }
    }
    if (flags2 & Clip::kHasEffectList) {
        const EffectList* list = source.GetEffectList();
        target.SetEffectList(list ? RefPtr<EffectList>(list->Clone()).Get() : nullptr);
    }

    if (record) {
        // The setters may have altered the flags that tell undo what to restore, so the saved ones
        // are put back. Only the reversed bit is taken anew, as it is a value and not a presence
        // bit.
        target.SetFlags((kept_flags & ~Clip::kReversed) | (reversed ? uint32_t{Clip::kReversed} : 0u));
        target.SetFlags2(kept_flags2);
    }
    if ((flags & (Clip::kHasSourceDuration | Clip::kHasMarkIn)) && target.GetAsset() &&
        IsTitledMusic(target.GetAssetType())) {
        // An asset just taken from source is cloned first, so that Invalidate works on a separate
        // copy.
        if ((flags & Clip::kHasAsset) || target.GetAssetType() == asset_type::kSonic)
            target.SetAsset(static_cast<Asset*>(target.GetAsset()->Clone()));
        target.GetAsset()->Invalidate();
    }
    if (flags & (Clip::kHasAsset | Clip::kHasMarkIn | Clip::kHasThumbnailOffset)) target.Update();
    if (flags & (Clip::kHasAsset | Clip::kHasSourceDuration | Clip::kHasMarkIn)) target.SetWaveformData(nullptr);
}

void ClipInserter::ModifyClip(EditCursor& cursor, Clip& target, Clip& change, ClipList* restore) {
    ModifyAhead(cursor, target, change, restore, 0);
}

// The target stands `ahead` places from the cursor: with the cursor at 5, -1 records index 4. The
// caller has to update the list's times and close the pass.
void ClipInserter::ModifyAhead(EditCursor& cursor, Clip& target, Clip& change, ClipList* restore, int ahead) {
    change.SetFlags(change.GetFlags() | kChangedEntry);
    uint32_t added = 0, added2 = 0;
    // A new duration or mark-in also saves the pan and effect lists that the clip has, so undo can
    // bring them back even though the change does not name them.
    if (change.GetFlags() & (Clip::kHasSourceDuration | Clip::kHasMarkIn)) {
        if (target.GetPanList(0)) added |= Clip::kHasVolumeList;
        if (target.GetPanList(1) && target.GetPanList(2)) added2 |= Clip::kHasSurroundLists;
        if (target.GetEffectList()) added2 |= Clip::kHasEffectList;
        added &= ~change.GetFlags();
        added2 &= ~change.GetFlags2();
        change.SetFlags(change.GetFlags() | added);
        change.SetFlags2(change.GetFlags2() | added2);
    }
    RefPtr<Clip> entry(new Clip(change));
    entry->SetFlags(change.GetFlags());
    entry->SetFlags2(change.GetFlags2());
    // Old values must be saved before the change is applied to the target below.
    ApplyChanges(change, target, *entry);
    // Only the bits added above are cleared. Left set, they would make the next ApplyChanges
    // replace the clip's lists with those of the change.
    change.SetFlags(change.GetFlags() & ~added);
    change.SetFlags2(change.GetFlags2() & ~added2);
    entry->SetSequenceIndex(cursor.GetIndex() + ahead);
    if (restore) restore->AddTail(entry.Get());
    ApplyChanges(change, change, target);
    cursor.GetList().MarkDirty();
}

void ClipInserter::RemoveClip(ClipList& list, Clip* clip, ClipList* restore) {
    EditCursor cursor(list);
    if (!cursor.Contains(clip)) return;
    RemoveAtCursor(cursor, clip, restore);
    AddSeparator(restore);
    list.UpdateTimes(false);
}

// Leaves the pass open and the times as they are; RestoreClips updates times only for a pass that
// a separator closes.
void ClipInserter::ModifyClipInList(ClipList& list, Clip* clip, Clip& change, ClipList* restore) {
    EditCursor cursor(list);
    if (cursor.Contains(clip)) ModifyClip(cursor, *clip, change, restore);
}

void ClipInserter::RemoveSelected(ClipList& list, ClipList* restore, int32_t track_filter) {
    bool removed = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        if (clip->MatchesTrack(track_filter) && clip->IsSelected()) {
            // Neighbours record the same index. Removing B and C from A B C D writes 1 twice, and
            // undo puts B and then C before D, which stands at 1.
            RemoveAtCursor(cursor, clip, restore);
            removed = true;
        }
    }
    if (!removed) return;
    list.UpdateTimes(false);
    AddSeparator(restore);
}

void ClipInserter::RestoreClips(ClipList& list, ClipList& restore) {
    TraceList("\nRestoreClips: original list\n", list);
    TraceList("\nRestoreClips: restore list\n", restore);
    // The passes, each up to its separator; a last pass may lack one.
    struct Pass {
        std::vector<RefPtr<Clip>> entries;
        bool closed = false;
    };
    std::vector<Pass> passes(1);
    for (const auto& entry : restore.Clips()) {
        if ((entry->GetFlags() & kSeparatorEntry) == kSeparatorEntry) {
            passes.back().closed = true;
            passes.emplace_back();
        } else {
            passes.back().entries.push_back(entry);
        }
    }
    for (auto pass = passes.rbegin(); pass != passes.rend(); ++pass) {
        // Skips the empty pass that follows a final separator.
        if (pass->entries.empty() && !pass->closed) continue;
        auto& clips = list.Clips();
        auto cursor = clips.begin();
        int index = 0;
        for (const auto& held : pass->entries) {
            Clip& record = *held;
            const uint32_t kind = record.GetFlags() & kSeparatorEntry;
            const bool removed = (record.GetFlags() & kRemovedEntry) != 0;
            if (!removed && kind == 0) {
                TracePrintf("ClipInserter::RestoreClips unknown clip\n");
                continue;
            }
            // This cursor counts positions of the list as the pass left it.
            while (cursor != clips.end() && index < record.GetSequenceIndex()) {
                ++cursor;
                ++index;
            }
            if (removed) {
                // Clears the marks on the journal entry itself, so a restore list serves for one
                // undo: a second run would report this entry as an unknown clip.
                record.SetFlags(record.GetFlags() & ~(kRemovedEntry | kSeparatorEntry));
                // The index stays, since the returning clip was not in the list that the indexes
                // count.
                list.InsertBefore(cursor, &record);
            } else if (kind == kInsertedEntry) {
                if (cursor == clips.end()) {
                    TracePrintf("ClipInserter::RestoreClips missing clip\n");
                    continue;
                }
                cursor = list.RemoveAt(cursor);
                // The removed clip did count in that list. With markers at 2 and 3, removing the
                // first leaves the cursor on the second with index 3.
                ++index;
            } else if (cursor != clips.end()) {
                ApplyChanges(record, record, **cursor);
                list.MarkDirty();
            } else {
                TracePrintf("ClipInserter::RestoreClips missing clip\n");
            }
        }
        if (pass->closed) list.UpdateTimes(false);
        TraceList("\nRestore Clips: subrange complete\n", list);
    }
}

// Expects both lists in Compare order. Where two clips compare equal, the inserted one goes first.
void ClipInserter::MergeLists(ClipList& target, ClipList& insert, ClipList* restore) {
    if (insert.IsEmpty()) return;
    TraceList("\nMergeLists: start\n", target);
    TraceList("\nMergeLists: insert_list\n", insert);
    const size_t recorded = restore ? restore->GetCount() : 0;
    EditCursor cursor(target);
    auto it = insert.Clips().begin();
    const auto end = insert.Clips().end();
    while (it != end) {
        Clip* current = cursor.Current();
        if (!current) {
            for (; it != end; ++it) InsertAtCursor(cursor, it->Get(), restore);
            break;
        }
        if (current->Compare(**it) < 0) {
            cursor.Next();
            continue;
        }
        Clip* previous = it->Get();
        InsertAtCursor(cursor, previous, restore);
        // Clips of the same track that start no later than the previous one ends follow it
        // directly, without being compared with the target's clips, so a joined run is not split.
        for (++it; it != end; ++it) {
            Clip& following = **it;
            if (following.GetTrack() != previous->GetTrack() || following.GetPosition() > previous->GetEnd(false))
                break;
            InsertAtCursor(cursor, &following, restore);
            previous = &following;
        }
    }
    target.UpdateTimes(false);
    if (restore && restore->GetCount() != recorded) AddSeparator(restore);
}

}  // namespace fw
