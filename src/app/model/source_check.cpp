#include "app/model/source_check.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/foundation/astring.h"
#include "app/media/files/media_file.h"
#include "app/media/files/mp3_info.h"
#include "app/media/files/sound_kind.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/drop_rules.h"
#include "app/model/graphic_asset.h"
#include "app/model/titler/titler.h"
#include "app/model/view_state.h"
#include "components/imaging/file_dib.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

enum class Kind { kVideo, kPicture, kSound, kMp3 };

struct Use {
    Kind kind;
    int32_t frames = 0;  // time-code frames up to the last one a clip reads
    bool missing = false;
};

// The reason for a file that exists but does not open: empty, not readable, or of no kind known.
UINT UnopenedReason(const std::string& path, UINT unknown) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 && !error) return ids::kAlbumVideoIsEmpty;
    const int fd = OpenFileForReading(path);
    if (fd < 0) return ids::kAlbumVideoIsUnreadable;
    ::close(fd);
    return unknown;
}

// The same as a text; a DV stream without a container is told as that, whatever it was taken for.
std::string UnopenedText(const std::string& path, UINT unknown) {
    const UINT reason = UnopenedReason(path, unknown);
    if (std::string raw = reason == unknown ? MediaFile::RawDvReason(path) : std::string(); !raw.empty()) return raw;
    return AString::LoadResourceString(reason);
}

// What the make tells of a file that is gone.
UnreadableSource Missing(const std::string& path) {
    AString text;
    text.FormatResource(ids::kSourceIsMissing, path.c_str());
    return {path, text};
}

// What it tells of a file that is there but cannot serve, and why.
UnreadableSource CannotBeRead(const std::string& path, const std::string& reason) {
    AString text;
    text.FormatResource(ids::kSourceCannotBeRead, path.c_str());
    return {path, text + reason};
}

std::string Why(const std::string& path, const Use& use, int32_t frames_per_second) {
    switch (use.kind) {
        case Kind::kPicture: {
            std::int64_t bytes = 0;
            const int problem = imaging::FileDib::CheckPicture(path, false, &bytes);
            if (problem == 0) return {};
            if (problem == imaging::kIdNoMemory) {
                AString text;
                text.FormatResource(ids::kSourcePictureTooLarge, static_cast<int>((bytes + (1 << 20) - 1) >> 20));
                return text;
            }
            return UnopenedText(path, ids::kSourceIsNoPicture);
        }
        case Kind::kMp3:
        case Kind::kSound: {
            // An MP3 is measured as its music is prepared, frame by frame, so that one replaced by a
            // shorter one is told as a WAV is.
            Timecode held = 0;
            if (use.kind == Kind::kMp3) {
                Mp3Info info(path);
                if (!info.IsValid() || !info.Analyze())
                    return AString::LoadResourceString(UnopenedReason(path, ids::kSourceIsNoSound));
                if (std::string reason = UnplayableMp3Reason(path); !reason.empty()) return reason;
                held = Timecode::FromReferenceTimeRounded(info.GetDuration());
            } else {
                if (std::string kind = UnreadSoundKindReason(path); !kind.empty()) return kind;
                RefPtr<MediaFile> sound = MediaFile::Create(path, kAudioStream, 0);
                if (!sound || !sound->IsOpen()) return AString::LoadResourceString(UnopenedReason(path, ids::kSourceIsNoSound));
                held = sound->GetDuration();
            }
            // A frame of rounding between the clip's time code and the sound's samples is no loss.
            const int64_t held_ms = held.ToMilliseconds();
            const int64_t used_ms = int64_t{use.frames} * 1000 / frames_per_second;
            if (used_ms > held_ms + 1000 / frames_per_second) {
                AString text;
                text.FormatResource(ids::kSourceIsShortSound, double(held_ms) / 1000.0, double(used_ms) / 1000.0);
                return text;
            }
            return {};
        }
        case Kind::kVideo: {
            RefPtr<MediaFile> video = MediaFile::Create(path, kVideoStream, 0);
            if (!video || !video->IsOpen()) return UnopenedText(path, ids::kAlbumVideoIsUnknown);
            std::string reason;
            if (!video->CheckUsable(reason)) return reason;
            const int step = std::max(1, video->GetFrameStep());
            const int64_t needed = (int64_t{use.frames} + step - 1) / step;
            const int64_t held = video->GetLength();
            if (needed > held) {
                AString text;
                text.FormatResource(ids::kSourceIsShort, static_cast<int>(held), static_cast<int>(needed));
                return text;
            }
            return {};
        }
    }
    return {};
}

// Frames a second of the movie's time code: its videos' standard, as a make counts them. A project
// just opened has not set the standard yet, and would measure a sound's use in another one.
int32_t MovieFramesPerSecond(const ClipList& clips) {
    for (const auto& held : clips.Clips()) {
        if (held->GetAssetType() != asset_type::kScene) continue;
        std::error_code error;
        if (!std::filesystem::is_regular_file(held->GetName(), error)) continue;
        if (RefPtr<MediaFile> video = MediaFile::Create(held->GetName(), kVideoStream, 0); video && video->IsOpen())
            return video->IsPal() ? 25 : 30;
    }
    return Timecode::GetFramesPerSecond();
}

}  // namespace

std::vector<UnreadableSource> FindUnreadableSources(const ClipList& clips, bool whole) {
    const int32_t frames_per_second = MovieFramesPerSecond(clips);
    std::vector<std::string> order;
    std::map<std::string, Use> uses;
    for (const auto& held : clips.Clips()) {
        const Clip& clip = *held;
        Kind kind;
        switch (clip.GetAssetType()) {
            case asset_type::kScene: kind = Kind::kVideo; break;
            case asset_type::kGraphic: kind = Kind::kPicture; break;
            case asset_type::kWave: kind = Kind::kSound; break;
            case asset_type::kMp3: kind = Kind::kMp3; break;
            default: continue;
        }
        const std::string path = clip.GetName();
        std::error_code error;
        if (path.empty()) continue;
        // A title is the titler's to read. A missing file is the relinking's to ask for when a
        // project opens; a make names a video, a picture or a sound that is gone, which it would
        // otherwise make into black pictures or silence.
        if (!std::filesystem::is_regular_file(path, error)) {
            const bool title = kind == Kind::kPicture &&
                               EqualsIgnoringCase(ExtensionOf(path), AString::LoadResourceString(ids::kTitleFileExtension));
            if (whole && !title && uses.try_emplace(path, Use{kind, 0, true}).second) order.push_back(path);
            continue;
        }
        if (kind == Kind::kPicture && IsTitleFile(path)) continue;
        auto [use, added] = uses.try_emplace(path, Use{kind});
        if (added) order.push_back(path);
        if (kind == Kind::kVideo || kind == Kind::kSound || kind == Kind::kMp3)
            use->second.frames = std::max(use->second.frames, clip.GetMarkOut().GetValue());
    }
    std::vector<UnreadableSource> found;
    for (const std::string& path : order) {
        if (uses[path].missing) {
            found.push_back(Missing(path));
            continue;
        }
        const std::string reason = Why(path, uses[path], frames_per_second);
        if (!reason.empty()) found.push_back(CannotBeRead(path, reason));
    }
    return found;
}

std::vector<UnreadableSource> FindFailedPictures(const ClipList& clips) {
    std::vector<UnreadableSource> found;
    for (const auto& held : clips.Clips()) {
        const auto* picture = dynamic_cast<const GraphicAsset*>(held->GetAsset());
        if (!picture || picture->GetLoadError() == 0) continue;
        // A title that cannot be drawn stops its stream, and the make tells that.
        const std::string path = held->GetName();
        if (path.empty() || IsTitleFile(path) || std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.path == path; }))
            continue;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            found.push_back(Missing(path));
            continue;
        }
        // Its header reads, yet the picture did not: what lies past the header is damaged or missing.
        std::string reason = Why(path, Use{Kind::kPicture}, Timecode::GetFramesPerSecond());
        if (reason.empty()) reason = AString::LoadResourceString(ids::kSourcePictureDamaged);
        found.push_back(CannotBeRead(path, reason));
    }
    return found;
}

std::string UnconnectedSourcesMessage(const std::vector<std::pair<std::string, int>>& sources) {
    std::vector<UnreadableSource> told;
    for (const auto& [path, kind] : sources) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            // Gone since the make looked at it.
            told.push_back(Missing(path));
            continue;
        }
        std::string reason;
        if (kind == kAudioStream) reason = UnreadSoundKindReason(path);
        if (reason.empty()) {
            const UINT unknown = kind == kAudioStream ? ids::kSourceIsNoSound : ids::kAlbumVideoIsUnknown;
            reason = UnopenedText(path, unknown);
        }
        told.push_back(CannotBeRead(path, reason));
    }
    return JoinMessages(told);
}

std::string JoinMessages(const std::vector<UnreadableSource>& sources) {
    std::string text;
    for (const UnreadableSource& source : sources) text += (text.empty() ? "" : "\n") + source.message;
    return text;
}

void TellUnreadableSources(const ClipList& clips) {
    if (const auto unreadable = FindUnreadableSources(clips); !unreadable.empty())
        GetViewState().ShowMessage(JoinMessages(unreadable), Buttons::kOk, true);
}

bool TellUnreadSounds(const ClipList& dragged) {
    const auto refusal = DropRules::UnreadSound(dragged);
    if (!refusal) return false;
    GetViewState().ShowMessage(refusal->text, Buttons::kOk, true);
    return true;
}

}  // namespace fw
