// The output format that fits what a clip list holds.
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/movie_format.h"
#include "app/model/scene.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/app_services.h"

namespace fw {
namespace {

constexpr int kVideoTracks = -3;

// Each field is raised on its own, so the result need not match any single file: 720x480 and
// 640x576 together give 720x576.
struct Maxima {
    int width = 0, height = 0, data_rate = 0;
    double frame_rate = 0;
    void Raise(const RECT& rect, double rate) {
        width = std::max<int>(width, rect.right - rect.left);
        height = std::max<int>(height, rect.bottom - rect.top);
        frame_rate = std::max(frame_rate, rate);
    }
};

}  // namespace

// The compressor named in the format decides which files count as compatible; their largest values
// then become the output settings, with gaps filled from other files and from defaults. The format
// is left untouched if it names no compression and no capture device supplies one.
void ClipList::GetMovieFormat(MovieFormat& format, const std::string& target_path) const {
    CompressorList& compressors = GetCompressors();
    Compressor* compressor = compressors.FindByName(format.GetVideoCompression(false));
    if (!compressor && format.GetVideoCompression(false).empty()) {
        const std::optional<std::string> device = CapturerDvCompressionName();
        if (!device) return;
        format.SetVideoCompression(*device);
        compressor = compressors.FindByName(*device);
    }
    if (Movie* movie = Movie::GetCurrent()) format.SetVideo16x9(movie->GetAspect() == 1 ? 1 : 0);
    // A name that no compressor matches leaves all three flags false, so every open file counts as
    // compatible and the compressor defaults further down are skipped.
    const bool mpeg = compressor && compressor->IsMpeg();
    const bool dv = compressor && compressor->IsDv();
    const bool mjpeg = compressor && compressor->IsMjpeg();

    Maxima compatible, other;
    bool aspect_taken = false;
    bool mpeg2 = false;
    for (const auto& held : _clips) {
        const Clip& clip = *held;
        if (!clip.MatchesTrack(kVideoTracks) || clip.GetAssetType() != asset_type::kScene) continue;
        // The first scene clip without a disc menu at its start decides the aspect and overrides
        // the movie's value. Later clips no longer matter.
        if (!aspect_taken && !FindClipAt(clip.GetStart(false), track::kGraphic, asset_type::kDiscMenu)) {
            if (Scene* scene = clip.GetScene()) format.SetVideo16x9(scene->GetAspect(nullptr) == 1 ? 1 : 0);
            aspect_taken = true;
        }
        MediaFile* media = clip.GetMediaFile(false);
        if (!media || !media->IsOpen()) continue;
        const bool passes = (!mpeg || media->IsDiskIOMpegVideo()) && (!dv || media->IsDv()) &&
                            (!mjpeg || media->IsMjpeg());
        if (passes) {
            compatible.Raise(media->GetRect(), media->GetRate());
            compatible.data_rate = std::max(compatible.data_rate, media->GetDataRate());
        } else {
            other.Raise(media->GetRect(), media->GetRate());
        }
        if (media->IsDiskIOMpeg2Video()) mpeg2 = true;
    }
    // Incompatible files only fill fields that are still zero. Their data rate is not collected,
    // so without compatible files it comes from the compressor's default.
    if (compatible.width == 0) compatible.width = other.width;
    if (compatible.height == 0) compatible.height = other.height;
    if (compatible.frame_rate == 0) compatible.frame_rate = other.frame_rate;

    // Read before the standard is set again below, so the default size and data rate follow the
    // standard the caller passed in.
    const int pal = format.GetVideoStandard();
    const int wide = format.Is16x9() ? 1 : 0;
    int width = compatible.width, height = compatible.height, data_rate = compatible.data_rate;
    if (compressor) {
        // Size comes before data rate because the default rate depends on whether the width is at
        // most 352.
        if (width == 0 || height == 0) compressor->GetDefaultFrameSize(width, height, pal, wide, !mpeg2);
        if (data_rate == 0) compressor->GetDefaultDataRate(data_rate, pal, width <= 352);
        if (!compressor->IsValidFrameSize(width, height, pal, wide, 0))
            compressor->SnapHeight(width, height, height, pal, wide, false);
    }
    format.SetFrameSize(std::max(width, 1), std::max(height, 1));

    if (Settings* settings = GetSettings()) {
        const std::string drive = !target_path.empty() ? target_path : settings->GetCapturedVideoFile();
        if (!drive.empty()) {
            int32_t read = 0, write = 0;
            settings->GetDiskSpeeds(drive, read, write);
            // Nine tenths of the slower disk direction, times 1000: speeds of 8000 and 5000 give
            // 4,500,000. The 64-bit product cannot overflow, and a limit of zero means no cap.
            const int64_t limit = int64_t(std::min(read, write)) * 9 / 10 * 1000;
            if (limit > 0 && data_rate > limit) data_rate = int(limit);
        }
    }
    format.SetVideoDataRate(data_rate);
    format.SetVideoQuality(100);
    format.UpdateInterleave();
    format.SetMpegType(mpeg2 || format.GetWidth() > 352 ? 1 : 0);

    const Settings* settings = GetSettings();
    const int settings_standard = settings ? settings->GetVideoStandard() : pal;
    if (compatible.frame_rate > 0) {
        // The rate is stored as a fraction over 1000, so 25 frames become 25000/1000.
        format.SetVideoRate(static_cast<uint32_t>(compatible.frame_rate * 1000));
        format.SetVideoScale(1000);
        format.SetVideoStandard(MovieFormat::StandardFromFrameRate(format.GetVideoRate(), 1000, settings_standard));
        // Written a second time so that the measured rate stands whatever SetVideoStandard did to
        // it.
        format.SetVideoRate(static_cast<uint32_t>(compatible.frame_rate * 1000));
        format.SetVideoScale(1000);
    } else {
        format.SetVideoStandard(settings_standard);
    }

    int rate = 0, bits = 0, channels = 0;
    for (const auto& held : _clips) {
        const Clip& clip = *held;
        // With a DV compressor, only clips whose video file is DV have a say in the sound format.
        if (dv) {
            MediaFile* video = clip.GetMediaFile(false);
            if (!video || !video->IsDv()) continue;
        }
        // CD audio is always 44100 Hz, 16 bit and stereo, so no media file needs to be asked.
        if (clip.GetAssetType() == asset_type::kCd) {
            rate = std::max(rate, 44100), bits = std::max(bits, 16), channels = std::max(channels, 2);
            continue;
        }
        MediaFile* audio = clip.GetMediaFile(true);
        const WAVEFORMATEX* wave = audio && audio->IsOpen() ? audio->GetWaveFormatEx() : nullptr;
        if (!wave) continue;
        rate = std::max<int>(rate, int(wave->nSamplesPerSec));
        bits = std::max<int>(bits, wave->wBitsPerSample);
        channels = std::max<int>(channels, wave->nChannels);
    }
    // Applies when no clip gave a rate: MPEG at a width of 352 gets 44100, at 720 it gets 48000.
    if (rate == 0) rate = mpeg && format.GetWidth() < 481 ? 44100 : 48000;
    format.SetPcm(rate, bits ? bits : 16, channels ? channels : 2);
}

}  // namespace fw
