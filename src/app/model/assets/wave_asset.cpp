/*
 * Opens the audio stream of a sound file and derives the asset's duration and PCM answer from it.
 * Construction from a path, copying and a changed path all end in Refresh, which drops the held
 * file and opens it anew through GetAudioMediaFile. ReleaseMedia drops only the file, so duration
 * and PCM answer outlast it and the next request opens it again.
 */
#include "app/model/assets/wave_asset.h"

#include <cmath>

#include "app/media/files/media_file.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "resources/string_ids.h"


namespace fw {

IMPLEMENT_SERIAL(WaveAsset, Asset, VERSIONABLE_SCHEMA | 1)

FW_IMPLEMENT_MEMCLASS(WaveAsset, "WaveAsset")

namespace {

// The album snapshot pictures, loaded from the skin on first use.
Dib* SnapshotPicture(const char* resource) {
    static RefPtr<Dib> normal = new Dib;
    static RefPtr<Dib> selected = new Dib;
    Dib* picture = std::string(resource) == "ALBUM_SNAPSHOT_WAVE" ? normal.Get() : selected.Get();
    // A picture that is not valid yet is loaded here, so a failed load is tried again at the next
    // call.
    if (!picture->IsValid()) picture->LoadResource(resource);
    return picture;
}

}  // namespace

WaveAsset::WaveAsset() = default;

WaveAsset::WaveAsset(const std::string& path) : Asset(path, 0, 0) {
    Refresh();
}

WaveAsset::WaveAsset(const WaveAsset& other) : Asset(other) {
    Refresh();
}

WaveAsset::~WaveAsset() = default;

RefObject* WaveAsset::Clone() const {
    return new WaveAsset(*this);
}

int32_t WaveAsset::FramesForSamples(uint32_t samples, double rate, int32_t frames_per_second) {
    if (rate == 0) return 0;
    // The product is formed in double, so long files do not overflow 32 bits. 48001 samples at
    // 48000 and 25 frames per second give 25.0005, hence 26 frames.
    return static_cast<int32_t>(std::ceil(static_cast<double>(samples) * frames_per_second / rate));
}

MediaFile* WaveAsset::GetAudioMediaFile() {
    // A held file that is not open is not replaced here; the answer stays null until Refresh or
    // ReleaseMedia clears the pointer.
    if (!_media_file) _media_file = MediaFile::OpenCached(GetPath(), kAudioStream, 0);
    return _media_file && _media_file->IsOpen() ? _media_file.Get() : nullptr;
}

void WaveAsset::Refresh() {
    _media_file = nullptr;
    MediaFile* file = GetAudioMediaFile();
    if (file == nullptr) return;
    _duration = FramesForSamples(file->GetLength(), file->GetRate(), Timecode::GetFramesPerSecond());
    _pcm_state = file->CanReadPcm() ? 1 : 0;
}

void WaveAsset::SetWorkingFile(const std::string& path) {
    Asset::SetWorkingFile(path);
    Refresh();
}

bool WaveAsset::CreatePicon(Dib*, Clip*) {
    return false;
}

bool WaveAsset::CanReadPcm() {
    if (_pcm_state == -1) {
        // Setting 0 first records a "no" in case Refresh cannot open the file, so later calls do
        // not try to open it each time.
        _pcm_state = 0;
        Refresh();
    }
    return _pcm_state == 1;
}

void WaveAsset::ReleaseMedia() {
    _media_file = nullptr;
}

int WaveAsset::GetDefaultTrack() const {
    const std::string word = AString::LoadResourceString(ids::kSoundEffectsFolderWord);
    // The empty test matters because find returns 0 for an empty word, which would make every path
    // a sound effect.
    return !word.empty() && GetPath().find(word) != std::string::npos ? asset_track::kSoundEffect
                                                                      : asset_track::kMusic;
}

std::string WaveAsset::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kWaveKindName);
}

Dib* WaveAsset::GetSnapshotImage() {
    return SnapshotPicture("ALBUM_SNAPSHOT_WAVE");
}

Dib* WaveAsset::GetSelectedSnapshotImage() {
    return SnapshotPicture("ALBUM_SNAPSHOT_WAVE_SELECTED");
}

}  // namespace fw
