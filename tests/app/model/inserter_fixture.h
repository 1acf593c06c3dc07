#pragma once

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>

#include "app/model/clip_list.h"
#include "model_fixture.h"

namespace fw::test {

// A scene of `duration` frames from `mark_in` of a file `asset_length` frames long (the duration
// when 0).
inline RefPtr<Clip> Scene(Timecode position, Timecode duration, int32_t track_id = track::kVideo1,
                          const std::string& path = "/media/scene.avi", Timecode asset_length = 0,
                          Timecode mark_in = 0) {
    RefPtr<Asset> asset = new KindAsset(asset_type::kScene, path, 0, asset_length == 0 ? duration : asset_length);
    RefPtr<Clip> clip = new Clip(asset.Get(), position, track_id);
    clip->SetSourceDuration(duration, false);
    clip->SetRawMarkIn(mark_in);
    return clip;
}

inline RefPtr<Clip> Transition(Timecode position, Timecode duration, int32_t track_id = track::kVideo1) {
    RefPtr<Asset> asset = new KindAsset(asset_type::kTransition, "/media/dissolve", 0, duration);
    return new Clip(asset.Get(), position, track_id);
}

inline RefPtr<ClipList> Movie1(std::initializer_list<RefPtr<Clip>> clips) {
    RefPtr<ClipList> list = new ClipList;
    for (const auto& clip : clips) list->InsertSorted(clip.Get());
    list->UpdateTimes();
    return list;
}

// The clips, each with its sound on the partner track.
inline RefPtr<ClipList> WithSound(std::initializer_list<RefPtr<Clip>> clips) {
    RefPtr<ClipList> list = new ClipList;
    for (const auto& clip : clips) {
        list->InsertSorted(clip.Get());
        RefPtr<Clip> sound = clip->Clone();
        sound->SetTrack(TrackInfo::GetPartnerTrack(clip->GetTrack()));
        list->InsertSorted(sound.Get());
    }
    list->FixTimes();
    return list;
}

// A list written as `Describe` writes it, one clip a line: track, file ("/media/dissolve" or no
// name for a transition), @position, +source duration, in mark-in, x speed, pre and post. Scenes
// come from files of 400 frames; a ".png" file is a still.
inline RefPtr<ClipList> FromText(const std::string& text) {
    RefPtr<ClipList> list = new ClipList;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        int track_id = 0, position = 0, duration = 0, mark_in = 0, preroll = 0, postroll = 0;
        float speed = 1.0f;
        char name[128] = "";
        const bool named = line.find("  @") == std::string::npos;
        const int read = named ? std::sscanf(line.c_str(), "%d %127s @%d +%d in%d x%f pre%d post%d", &track_id, name,
                                             &position, &duration, &mark_in, &speed, &preroll, &postroll)
                               : std::sscanf(line.c_str(), "%d  @%d +%d in%d x%f pre%d post%d", &track_id, &position,
                                             &duration, &mark_in, &speed, &preroll, &postroll) + 1;
        if (read != 8) continue;
        RefPtr<Clip> clip;
        const std::string file = name;
        if (!named || file == "/media/dissolve") {
            clip = Transition(position, duration, track_id);
        } else if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
            clip = MakeClip(asset_type::kGraphic, position, duration, track_id, file);
        } else {
            clip = Scene(position, duration, track_id, name, 400, mark_in);
            clip->SetSpeed(speed, false);
        }
        clip->SetPreroll(preroll);
        clip->SetPostroll(postroll);
        list->AddTail(clip.Get());
    }
    list->UpdateTimes();
    return list;
}

// The n-th clip of a track.
inline Clip* At(ClipList& list, int32_t track_id, int n) {
    for (const auto& clip : list.Clips()) {
        if (clip->GetTrack() == track_id && n-- == 0) return clip.Get();
    }
    return nullptr;
}

// Everything an edit may change, clip by clip in list order.
inline std::string Describe(const ClipList& list, bool with_selection = true) {
    std::string text;
    for (const auto& held : list.Clips()) {
        const Clip& c = *held;
        char line[256];
        std::snprintf(line, sizeof line, "%d %s @%d +%d in%d x%.4f pre%d post%d%s\n", c.GetTrack(), c.GetName().c_str(),
                      c.GetPosition().GetValue(), c.GetSourceDuration().GetValue(), c.GetMarkIn().GetValue(),
                      static_cast<double>(c.GetSpeed()), c.GetPreroll().GetValue(), c.GetPostroll().GetValue(),
                      with_selection && c.IsSelected() ? " *" : "");
        text += line;
    }
    return text;
}

}  // namespace fw::test
