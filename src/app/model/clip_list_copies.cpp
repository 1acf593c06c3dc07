/*
 * Fills a clip list with clones from another list, chosen by track, kind, selection or time range,
 * and copies the media files behind a list's clips into a folder. The four copying methods call
 * RemoveAll on the receiving list before they read the source, so the source has to be a different
 * list. Clones that are cut to size are changed before AddTail, while CreateSelectedList shifts
 * its copies once they are in the list. ExportWorkingFiles works on the list itself and gives its
 * clips new assets.
 */
#include <filesystem>
#include "app/model/transitions/transition.h"
#include <system_error>

#include "app/model/assets/asset.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // plain char may hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Track and kind must match in every case. A clip that then fails the selection filter can still
// add a piece of itself, but only under kSelectedCutNeighbours.
void ClipList::CopyFrom(const ClipList& source, int32_t track_filter, int kind, int selection_filter) {
    RemoveAll();
    for (const auto& held : source._clips) {
        const Clip& clip = *held;
        if (!clip.MatchesTrack(track_filter) || !clip.MatchesKind(kind)) continue;
        if (clip.MatchesSelection(selection_filter)) {
            RefPtr<Clip> copy = clip.Clone();
            copy->SetSourceIndex(clip.GetSequenceIndex());
            AddTail(copy.Get());
            continue;
        }
        if (selection_filter != selection::kSelectedCutNeighbours) continue;
        // A selected transition brings along the parts of its neighbours that it covers.
        const Clip* next = clip.GetNext(true);
        const Clip* previous = clip.GetPrevious(true);
        // For a clip from 0 to 100 and a selected transition starting at 80, the piece starts at
        // 80 and its mark-in moves on by the same 80, so picture and position stay in step. If
        // both neighbours qualify, only this tail piece is added.
        if (next && next->IsSelected() && next->IsTransition() && next->GetStart(false) < clip.GetEnd(false)) {
            RefPtr<Clip> piece = clip.Clone();
            const Timecode cut = next->GetStart(false) - clip.GetStart(false);
            piece->MoveStart(next->GetStart(false));
            piece->MoveMarkIn(cut);
            piece->SetSelected(false);
            piece->SetSourceIndex(clip.GetSequenceIndex());
            AddTail(piece.Get());
        } else if (previous && previous->IsSelected() && previous->IsTransition() &&
                   previous->GetEnd(false) > clip.GetStart(false)) {
            RefPtr<Clip> piece = clip.Clone();
            // Here the transition covers the head of the clip, so start and mark-in stay and only
            // the end moves, for example to 20 when the transition ends at 20.
            piece->SetEnd(previous->GetEnd(false));
            piece->SetSelected(false);
            piece->SetSourceIndex(clip.GetSequenceIndex());
            AddTail(piece.Get());
        }
    }
    // The track info is cloned here, whereas CopyJoined and CopyRange assign the source's own. It
    // is dereferenced unchecked, so the source must have one.
    _track_info = source._track_info->Clone();
    UpdateTimes(false);
}

void ClipList::CopyJoined(const ClipList& source) {
    RemoveAll();
    for (const auto& held : source._clips) {
        // A joinable clip is merged into the last copy, never into a source clip. A joined run
        // therefore keeps the source index of its first clip.
        if (!_clips.empty() && _clips.back()->CanJoin(*held)) {
            _clips.back()->Join(*held);
            continue;
        }
        RefPtr<Clip> copy = held->Clone();
        copy->SetSourceIndex(held->GetSequenceIndex());
        AddTail(copy.Get());
    }
    _track_info = source._track_info;
    PrepareTimes();
}

void ClipList::CopyRange(const ClipList& source, Timecode from, Timecode to, int32_t track_filter) {
    RemoveAll();
    for (const auto& held : source._clips) {
        const Clip& clip = *held;
        if (!clip.MatchesTrack(track_filter)) continue;
        // The range is half-open: a clip that ends exactly at from or starts exactly at to is left
        // out.
        if (clip.GetEnd(false) <= from || clip.GetStart(false) >= to) continue;
        RefPtr<Clip> copy = clip.Clone();
        // The tail is cut while the copy still has its source position, because to is a source
        // time. With a range of 100 to 130, a clip from 50 to 150 goes from a duration of 100 to
        // 80.
        if (copy->GetEnd(false) > to) copy->SetDuration(copy->GetDuration(false) - (copy->GetEnd(false) - to), false);
        const Timecode relative = clip.GetStart(false) - from;
        copy->SetPosition(relative);
        // The clip began before the range, so its head goes too. In the same example relative is
        // -50: the mark-in moves by 50, the position becomes 0 and the duration 80 - 50 = 30.
        if (relative < 0) {
            const Timecode cut = -relative;
            copy->MoveMarkIn(cut);
            const Timecode duration = copy->GetDuration(false) - cut;
            copy->SetPosition(0);
            copy->SetDuration(duration, true);
        }
        // Records how much was cut at each end, here 0 + 100 - 50 = 50 at the start and 100 - 50 -
        // 30 = 20 at the end. It has to come before the fade adjustment below, which moves the
        // start again.
        copy->SetRangeCutStart(copy->GetPosition() + from - clip.GetStart(false));
        copy->SetRangeCutEnd(clip.GetDuration(false) - copy->GetRangeCutStart() - copy->GetDuration(false));
        if (copy->GetEffectList() && clip.GetEffectList())
            copy->SetEffectList(RefPtr<EffectList>(clip.GetEffectList()->Clone()).Get());
        if (clip.IsTransition() && clip.GetAsset() && IsFadeThroughBlack(*clip.GetAsset()))
            copy->MoveStart(copy->GetPosition() - (clip.GetStart(true) - clip.GetStart(false)));
        if ((clip.IsTransition() || clip.GetAssetType() == asset_type::kGraphic) && clip.GetAsset())
            copy->SetAsset(static_cast<Asset*>(clip.GetAsset()->Clone()));
        AddTail(copy.Get());
    }
    _track_info = source._track_info;
}

void ClipList::CreateSelectedList(ClipList& source, bool drawn, bool link_copies) {
    RemoveAll();
    const int filter = drawn ? selection::kDrawn : selection::kSelected;
    // Links left from an earlier call are cleared on all source clips, so that a link found
    // further down belongs to this copy.
    for (auto& held : source._clips) held->SetCopyLink(nullptr);
    for (auto& held : source._clips) {
        if (!held->MatchesSelection(filter)) continue;
        RefPtr<Clip> copy = held->Clone();
        copy->SetSelected(true);
        if (link_copies) {
            held->SetCopyLink(copy.Get());
            copy->SetCopyLink(held.Get());
        }
        AddTail(copy.Get());
    }
    FixTimes(false);
    if (!link_copies) return;

    // The anchor is the reference of last resort: the first chosen clip on the main video track
    // or, without one, the chosen clip that starts earliest.
    Clip* anchor = source.FindFirstClip(track::kVideo1, asset_kind::kAnyKind, filter);
    if (!anchor) {
        for (auto& held : source._clips) {
            if (held->MatchesSelection(filter) && (!anchor || held->GetStart(false) < anchor->GetStart(false)))
                anchor = held.Get();
        }
    }
    if (!anchor) return;
    for (auto& held : _clips) {
        Clip& copy = *held;
        if (copy.GetTrack() == track::kVideo1) continue;
        const Clip* original = copy.GetCopyLink();
        if (!original) continue;
        const Clip* reference = nullptr;
        if (original->IsTransition()) {
            if (const Clip* p = original->GetPrevious(true); p && p->MatchesSelection(filter))
                reference = p;
            else if (const Clip* n = original->GetNext(true); n && n->MatchesSelection(filter))
                reference = n;
        }
        // A transition prefers a chosen neighbour. Other clips, and transitions without such a
        // neighbour, look for a chosen video clip at their own start time.
        if (!reference) {
            ClipIterator video(source, track::kVideo1);
            reference = video.Seek(original->GetStart(false), asset_kind::kNotTransition, filter, 0);
        }
        if (!reference) reference = anchor;
        const Clip* reference_copy = reference->GetCopyLink();
        if (!reference_copy) {
            TracePrintf("CreateSelectedList:: missing partner!\n");
            continue;
        }
        // Keeps the distance to the reference. If the reference moved from 500 to 0, a title that
        // stood at 520 lands at 20.
        copy.SetPosition(reference_copy->GetPosition() + (original->GetPosition() - reference->GetPosition()));
    }
    // Transitions take their rolls from the neighbours they now have.
    _dirty = true;
    UpdateTimes(false);
    for (auto& held : _clips) {
        Clip& copy = *held;
        if (copy.GetTrack() == track::kVideo1) continue;
        if (copy.IsTransition()) {
            const Clip* original = copy.GetCopyLink();
            // The preroll is the transition's start minus the previous clip's end: 90 and 100 give
            // -10. Without a previous copy the original value is kept only if the clip after the
            // original was chosen too.
            if (const Clip* previous = copy.GetPrevious(true)) {
                copy.SetPreroll(copy.GetStart(false) - previous->GetEnd(false));
            } else if (original && original->GetNext(true) && original->GetNext(true)->MatchesSelection(filter)) {
                copy.SetPreroll(original->GetPreroll());
            } else {
                copy.SetPreroll(0);
            }
            // Zero is provisional. When the loop reaches the clip that follows, the branch below
            // sets the postroll on this transition, so a transition must come before its follower
            // in the list.
            copy.SetPostroll(0);
        } else if (Clip* previous = copy.GetPrevious(true); previous && previous->IsTransition()) {
            previous->SetPostroll(copy.GetStart(false) - previous->GetStart(false));
        }
    }
}

bool ClipList::ExportWorkingFiles(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // For a path ending in trip/film.avi the files go to trip/film/ as film_0000, film_0001 and so
    // on, each with its own extension in lower case.
    const std::string title = target.stem().string();
    const std::string folder = (target.parent_path() / title).string() + "/";
    bool made_folder = false;
    bool all_copied = true;
    int counter = 0;
    for (auto& held : _clips) {
        Clip& clip = *held;
        Asset* asset = clip.GetAsset();
        if (!asset) continue;
        // Stays empty for an MP3 whose asset is not temporary, and such a clip is skipped.
        std::string file;
        if (asset->IsTemporary())
            file = clip.GetName();
        else if (clip.GetAssetType() != asset_type::kMp3)
            file = asset->GetFile(0);
        if (file.empty()) continue;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%04d", counter++);
        const std::string copy_path = folder + title + suffix + Lower(fs::path(file).extension().string());
        std::error_code error;
        if (!made_folder) {
            // The folder is made only once a file needs it. Failure here ends the export before
            // any clip has changed. The directory test comes first because create_directories also
            // returns false for a folder that exists.
            if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
                TracePrintf("ClipList::ExportWorkingFiles - Could not create working file directory\n");
                return false;
            }
            made_folder = true;
        }
        // An existing target is not overwritten: copy_file then returns false, the clip keeps its
        // asset and the result becomes false. The remaining clips are still tried.
        if (!fs::copy_file(file, copy_path, fs::copy_options::skip_existing, error) || error) {
            TracePrintf("ClipList::ExportWorkingFiles - Could not copy '%s'\n", file.c_str());
            all_copied = false;
            continue;
        }
        // The path is set on a clone, so other holders of the same asset keep pointing to the old
        // file.
        RefPtr<Asset> pointed = static_cast<Asset*>(asset->Clone());
        if (pointed->IsTemporary())
            pointed->SetWorkingFile(copy_path);
        else
            pointed->SetFile(copy_path, 0);
        clip.SetAsset(pointed.Get());
    }
    return all_copied;
}

}  // namespace fw
