/*
 * Derives summaries from the clips a ClipList holds: a text listing, a yes-or-no answer about the
 * selection's sound, and two figures weighted by clip duration. The methods share no state beyond
 * the list itself and need no order of calls. Both duration figures count scene clips on kVideo1
 * whose media file is at hand and pass over the rest.
 */
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip_list.h"

#include "app/model/effect_list.h"
#include "app/model/pan_list.h"
#include "app/model/multi_track_iterator.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

void ClipList::WriteText(CArchive& ar) {
    MultiTrackIterator it(*this);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // A clip without an asset still gets its line ending, so the listing has one line for each
        // clip the iterator yields.
        const std::string line = clip->GetAsset() ? clip->GetAsset()->GetListLine(clip) : std::string();
        ar.WriteString(line);
        ar.WriteString("\r\n");
    }
}

bool ClipList::SelectionHasPlainAudio() const {
    for (const auto& held : _clips) {
        const Clip& clip = *held;
        if (!clip.IsSelected()) continue;
        if (TrackInfo::TrackMatches(track::kAnyAudio, clip.GetTrack())) {
            if (clip.GetEffectList() && clip.GetEffectList()->GetCount() > 0) return false;
            // An envelope that is not flat over the clip changes the sound.
            for (int i = 0; i < Clip::kPanLists; ++i) {
                const PanList* list = clip.GetPanList(i);
                if (list && !list->IsFlat(clip.GetStart(true), clip.GetEnd(true))) return false;
            }
        }
        // Without a partner, a selected kAudio1 clip fails the test at once, while a kVideo1 clip
        // fails it only when kAudio1 holds a clip in its time range.
        if (!clip.GetPartner()) {
            if (clip.GetTrack() == track::kAudio1) return false;
            if (clip.GetTrack() == track::kVideo1) {
                ClipQuery query;
                query.from = clip.GetStart(true);
                // The end is exclusive: a clip from 100 to 200 asks about 100 to 199, so audio
                // that starts at 200 does not count.
                query.to = clip.GetEnd(true) - 1;
                query.track_filter = track::kAudio1;
                if (FindClip(query)) return false;
            }
        }
    }
    return true;
}

int ClipList::GetPredominantAspect() const {
    int64_t time[3] = {0, 0, 0};
    for (const auto& held : _clips) {
        const Clip& clip = *held;
        if (clip.GetTrack() != track::kVideo1 || clip.GetAssetType() != asset_type::kScene) continue;
        MediaFile* media = clip.GetMediaFile(false);
        if (!media) continue;
        const int mode = media->GetFieldMode();
        time[mode >= 0 && mode <= 2 ? mode : 0] += clip.GetDuration(false);
    }
    // Ties go to the lower mode: times of 40, 40 and 60 give 2, but 50, 50 and 50 give 0, as does
    // a list without scenes.
    const int chosen = time[1] > time[0] ? 1 : 0;
    return time[2] > time[chosen] ? 2 : chosen;
}

int ClipList::GetCompatiblePercent(const std::string& compressor_name) const {
    Compressor* compressor = GetCompressors().FindByName(compressor_name);
    if (!compressor) return 0;
    int64_t total = 0, matched = 0;
    for (const auto& held : _clips) {
        const Clip& clip = *held;
        if (clip.GetTrack() != track::kVideo1 || clip.GetAssetType() != asset_type::kScene) continue;
        MediaFile* media = clip.GetMediaFile(false);
        if (!media) continue;
        const int64_t duration = clip.GetDuration(true);
        total += duration;
        bool passes = false;
        if (compressor->IsDv())
            passes = media->IsDv();
        else if (compressor->IsMpeg())
            passes = media->IsDiskIOMpegVideo();
        else if (compressor->IsMjpeg())
            passes = media->IsMjpeg() && media->GetMatchingCompressor() == compressor;
        else
            passes = GetCompressors().FindByHandler(media->GetFourCC()) == compressor;
        if (passes) matched += duration;
    }
    // The division drops the fraction, so 2 of 3 units give 66; a list with no counted time gives
    // 0 and avoids a division by zero.
    return total < 1 ? 0 : int(matched * 100 / total);
}

}  // namespace fw
