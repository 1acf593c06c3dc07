// The make-movie panel's output file, its size estimates and the disk-space checks.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "app/export/conformer.h"
#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/assets/compound_asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/files_in_use.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/message_box.h"
#include "platform/system/name_fit.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"
#include "platform/system/volume.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Puts the value in place of the first "%s" by plain text search, not by printf, so percent signs
// in a file name do no harm. A text without the mark is returned unchanged.
std::string FormatText(UINT id, const std::string& value) {
    std::string pattern = Text(id);
    const auto at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.replace(at, 2, value);
}

std::string FormatNumber(UINT id, long long value) {
    std::string pattern = Text(id);
    const auto at = pattern.find("%d");
    return at == std::string::npos ? pattern : pattern.replace(at, 2, std::to_string(value));
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    const std::string_view old_ext = ExtensionOf(FileNameOf(path));
    return path.substr(0, path.size() - old_ext.size()) + ext;
}

// An empty path, or one whose mount point is not found, counts as the root drive. CheckDiskSpace
// compares these names to learn whether two paths share a drive.
std::string DriveName(const std::string& path) {
    const std::string mount = MountPointOf(path.empty() ? std::string("/") : path);
    return mount.empty() ? std::string("/") : mount;
}

double FramesPerSecond() {
    const int fps = Timecode::GetFramesPerSecond();
    return fps > 0 ? fps : 25;
}

}  // namespace

void Conformer::SetOutputFileName(const std::string& name) {
    _format.SetName(name);
}

std::string Conformer::GetTemporaryFileName() {
    return GetAssetManager().MakeAuxiliaryFileName(GetFileExtension());
}

// When only sound is made, a wave or movie-file extension already in the path is kept just as it
// is spelt. With video enabled, or with another extension, the format's own extension replaces it.
std::string Conformer::FixExtension(const std::string& path) {
    std::string ext(ExtensionOf(FileNameOf(path)));
    const bool audio_extension = EqualsIgnoringCase(ext, Text(ids::kWaveFileExtension)) ||
                                 EqualsIgnoringCase(ext, Text(ids::kMovieFileExtension));
    if (_format.IsVideoEnabled() || !audio_extension) {
        ext = GetFileExtension();
    }
    return ReplaceExtension(path, ext);
}

bool Conformer::IsSourceFileName(const std::string& name) {
    // By file identity: a folder reached through a link, or another name, is the same file.
    return ReadsFile(GetMovieClipList(), name);
}

bool Conformer::ValidateFormat(const MovieFormat& format) {
    if (format.GetWidth() > 0 && format.GetHeight() > 0) {
        return true;
    }
    ShowMessageBox(Text(ids::kMakeNoFrameSize), std::string(), MB_OK | MB_ICONEXCLAMATION, this);
    return false;
}

bool Conformer::AskOutputFileName() {
    const std::string ext = GetFileExtension();
    const std::string initial = ReplaceExtension(GetOutputFileName(), ext);
    const std::string filter = GetFileFilter();
    TFileDialog dialog(FALSE, ext.size() > 1 ? ext.c_str() + 1 : nullptr, std::string(FileNameOf(initial)).c_str(),
                       OFN_HIDEREADONLY, filter.c_str(), this);
    dialog.m_ofn.lpstrInitialDir = ParentOf(initial);
    dialog.m_ofn.lpstrTitle = Text(GetSaveTitleId());
    dialog.m_ok_text = Text(ids::kTroubleBoxOk);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    // The name has to be set first, because PrepareOutputFile reads it back through
    // GetOutputFileName. If that check refuses the file, the new name still stays in the panel.
    SetOutputFileName(FixExtension(dialog.GetPathWithExtension()));
    return PrepareOutputFile();
}

// Returns true when the make may write to the output name: either no such file exists and its
// folder is writable, or the user agreed to replace it and the folder is writable. Each refusal
// has shown its own message by then.
bool Conformer::PrepareOutputFile() {
    const std::string name = GetOutputFileName();
    // The movie reads its scenes from its sources while it is made: never write over one of them.
    if (IsSourceFileName(name)) {
        ShowMessageBox(FormatText(ids::kMakeOutputIsSource, std::string(FileNameOf(name))), std::string(),
                       MB_OK | MB_ICONEXCLAMATION, this);
        return false;
    }
    // Comes after the source check, so a refused name does not interrupt the playing, and before
    // the output file itself is looked at.
    StopPlayingResult();
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        // Saved at once, because each later system call may change errno.
        int error = errno;
        if (error == ENOENT) {
            // A missing folder is refused now, not after the whole render.
            const std::string folder = ParentOf(name);
            // ENOENT from stat does not tell whether the file or its folder is missing. access on
            // the folder settles it, and its own errno then chooses the reason: ENOENT gives a bad
            // path, EACCES gives access denied.
            if (::access(folder.c_str(), W_OK) == 0) {
                return true;
            }
            error = errno;
        }
        std::string pattern = Text(ids::kCannotWriteFile);
        // ENAMETOOLONG covers both a path that is too long as a whole and a single name that is,
        // so PathTooLong decides which reason is shown.
        const UINT reason = error == ENAMETOOLONG && PathTooLong(name) ? ids::kFileReasonPathTooLong
                            : error == ENAMETOOLONG                ? ids::kFileReasonNameTooLong
                            : error == ENOENT || error == ENOTDIR  ? ids::kFileReasonBadPath
                                                                   : ids::kFileReasonAccessDenied;
        const auto at = pattern.find("%s");
        if (at != std::string::npos) pattern.replace(at, 2, name);
        const auto second = pattern.find("%s");
        if (second != std::string::npos) pattern.replace(second, 2, Text(reason));
        ShowMessageBox(pattern, std::string(), MB_OK | MB_ICONEXCLAMATION, this);
        return false;
    }
    const std::string question = FormatText(ids::kMakeFileExists, std::string(FileNameOf(name))) + "\n\n" +
                                 Text(ids::kReplaceQuestion);
    // No and Cancel have the same effect: anything but Yes keeps the old file and refuses the
    // make.
    if (ShowMessageBox(question, std::string(), MB_YESNOCANCEL | MB_ICONEXCLAMATION, this) != IDYES) {
        return false;
    }
    // The old file stays until the new one is complete; only a folder that takes the new file passes.
    if (::access(ParentOf(name).c_str(), W_OK) != 0) {
        std::string pattern = Text(ids::kCannotWriteFile);
        const auto at = pattern.find("%s");
        if (at != std::string::npos) pattern.replace(at, 2, name);
        const auto second = pattern.find("%s");
        if (second != std::string::npos) pattern.replace(second, 2, Text(ids::kFileReasonAccessDenied));
        ShowMessageBox(pattern, std::string(), MB_OK | MB_ICONEXCLAMATION, this);
        return false;
    }
    return true;
}

// Takes the first of these that is not empty: the movie's title, its path, the movie file in the
// settings, the default project name. The result can therefore be a bare title or a full path, and
// callers reduce it with FileNameOf.
std::string Conformer::GetMovieName() {
    std::string movie_name;
    if (Movie* movie = GetMovie()) {
        movie_name = !movie->GetTitle().empty() ? movie->GetTitle() : movie->GetPathName();
    }
    if (movie_name.empty() && GetSettings()) {
        movie_name = GetSettings()->GetMovieFile();
    }
    if (movie_name.empty()) {
        movie_name = Text(ids::kDefaultProjectName);
    }
    return movie_name;
}

void Conformer::UpdateDefaultOutputName() {
    const std::string movie_name = GetMovieName();
    // An output name that the user chose survives until the movie's name changes; only then is a
    // new default worked out.
    if (movie_name == _last_movie_name) {
        return;
    }
    _last_movie_name = movie_name;
    // A saved movie's file goes beside its project; a movie never saved has no folder, and its file
    // goes where the last one went, unless that is the program's own data or working folder (the
    // first default, or a temporary project): then to the user's videos.
    Movie* movie = GetMovie();
    const std::string project = movie ? movie->GetPathName() : std::string();
    // Only a project path that contains a slash names a folder; without one the choice falls to
    // the last output folder.
    std::string dir = project.find('/') != std::string::npos ? ParentOf(project) : std::string();
    if (dir.empty() && !GetOutputFileName().empty()) {
        dir = ParentOf(GetOutputFileName());
        const std::string data = GetSettings() ? GetSettings()->GetUserDataFolder() : std::string();
        // The slash is added so that the data folder itself also matches when its setting ends in
        // one: "/home/u/data" is compared as "/home/u/data/". Clearing dir passes the choice on to
        // the videos folder.
        if (dir == "." || (!data.empty() && (dir + "/").rfind(data, 0) == 0)) dir.clear();
    }
    if (dir.empty()) {
        dir = GetUserFolder(UserFolder::kVideos);
    }
    std::string name = FixExtension(dir.empty() ? std::string(FileNameOf(movie_name))
                                                : JoinPath(dir, FileNameOf(movie_name)));
    // A project that bears the name of one of its own sources would propose overwriting it, so the
    // default project name is used in the same folder. PrepareOutputFile checks the final name
    // again.
    if (IsSourceFileName(name)) {
        name = FixExtension(dir.empty() ? Text(ids::kDefaultProjectName) : JoinPath(dir, Text(ids::kDefaultProjectName)));
    }
    SetOutputFileName(name);
}

// ---- Space -----------------------------------------------------------------------------------------------

bool Conformer::CheckDiskSpace() {
    if (!_temp_space) {
        return false;
    }
    const std::string output = GetOutputFileName();
    const DiskSpace output_space(output.empty() ? std::string("/") : output);
    const double output_free = static_cast<double>(output_space.GetFreeKB());
    // Bytes are turned into KB by 0.001 and not by 1/1024, which asks for slightly more room:
    // 5,000,000 bytes count as 5000, not as 4883.
    const double output_need = EstimateOutputSize() * 0.001;
    const std::string output_drive = DriveName(output);
    const double temp_free = static_cast<double>(_temp_space->GetFreeKB());
    const double temp_need = EstimateTemporarySize() * 0.001;
    const std::string temp_drive = DriveName(_temp_space->GetPath());
    // Two drives are checked separately, but on one drive both needs draw on the same free space
    // and must be added. With 1000 KB free, needs of 600 and 600 would each pass alone and fail
    // together.
    if (output_drive != temp_drive) {
        if (output_need > output_free) {
            _disk_message = FormatText(ids::kMakeOutputDriveFull, output_drive);
            return false;
        }
        if (temp_need > temp_free) {
            _disk_message = FormatText(ids::kMakeTempDriveFull, temp_drive);
            return false;
        }
    } else if (output_free < output_need + temp_need) {
        _disk_message = FormatText(ids::kMakeOutputDriveFull, output_drive);
        return false;
    }
    const uint32_t limit = output_space.GetMaxFileSizeGB();
    // The limit is in GB and the need in KB, and one GB is 1048576 KB, so a limit of 4 allows
    // 4194304 KB.
    if (output_need > static_cast<double>(limit) * 1048576.0) {
        _disk_message = FormatNumber(ids::kMakeFileTooLarge, limit);
        return false;
    }
    return true;
}

// Looks at three places while the make runs: the temporary space in use, the place where a
// temporary file made now would go, and the output's drive. The first with less than
// kMinimumFreeKB stops the make through Fail.
bool Conformer::CheckSpaceWhileMaking() {
    if (!_temp_space) {
        return false;
    }
    const DiskSpace fresh(GetTemporaryFileName());
    // The name that the running make writes to comes first, since the name in the panel may differ
    // from it.
    const std::string output = _making_output.empty() ? GetOutputFileName() : _making_output;
    const DiskSpace output_space(output.empty() ? std::string("/") : output);
    const struct { const DiskSpace* space; UINT text; } watched[] = {
        {_temp_space.get(), ids::kMakeTempDriveFull},
        {&fresh, ids::kMakeTempDriveFull},
        {&output_space, ids::kMakeOutputDriveFull},
    };
    for (const auto& w : watched) {
        if (w.space->GetFreeKB() < kMinimumFreeKB) {
            // A message that is already set is kept when temporary space runs short, but a full
            // output drive replaces it.
            if (_disk_message.empty() || w.text == ids::kMakeOutputDriveFull) {
                _disk_message = FormatText(w.text, DriveName(w.space->GetPath()));
            }
            Fail(GetDiskMessage());
            return false;
        }
    }
    return true;
}

// Stream 0 is video and 1 is audio; another number gives 0. For the default audio compression the
// PCM rate is taken instead of the stored audio data rate.
double Conformer::GetBytesPerSecond(const MovieFormat& format, int stream) {
    if (stream == 0) {
        return format.GetVideoDataRate();
    }
    if (stream == 1) {
        if (format.GetAudioCompression() == GetCompressors().GetDefaultAudioCompression()) {
            return format.GetPcmDataRate();
        }
        return format.GetAudioDataRate();
    }
    return 0;
}

// While a maker that uses segments has not rendered the whole movie, the size comes from its
// segments, or is 0 if the file is not made of them. Otherwise it is duration times data rates:
// 250 frames at 25 are 10 seconds, and 1,200,000 bytes a second give 12,000,000 bytes.
double Conformer::EstimateOutputSize() {
    SegmentJob* maker = GetSegmentMaker();
    if (maker && !maker->IsWholeMovieRendered() && UsesSegments(maker)) {
        return UsesSegmentsForFile() ? EstimateSizeFromSegments() : 0;
    }
    ClipList* clips = GetMovieClipList();
    const double seconds = clips ? clips->GetDuration().GetValue() / FramesPerSecond() : 0;
    double size = seconds * ((_format.IsAudioEnabled() ? GetBytesPerSecond(_format, 1) : 0) +
                             (_format.IsVideoEnabled() ? GetBytesPerSecond(_format, 0) : 0));
    // Overhead is added only where video and sound are joined in one file that is not for a disc.
    // At 2 percent, 12,000,000 bytes become 12,240,000.
    if (_format.GetDiscType() == MovieFormat::kNoDisc && _format.IsVideoEnabled() && _format.IsAudioEnabled()) {
        size *= 1 + _format.GetMuxOverheadPercent() * 0.01;
    }
    return size;
}

// A compound asset answers with the format stored with it, a media file with its own rate. With no
// clip or no file to ask, the panel's format stands in, as for material still to be encoded.
double Conformer::GetClipBytesPerSecond(Clip* clip, int stream) {
    if (!clip) {
        return GetBytesPerSecond(_format, stream);
    }
    if (auto* compound = dynamic_cast<CompoundAsset*>(clip->GetAsset())) {
        return GetBytesPerSecond(compound->GetFormat(), stream);
    }
    MediaFile* file = clip->GetMediaFile(stream == 1);
    if (!file) {
        return GetBytesPerSecond(_format, stream);
    }
    return stream == 0 ? file->GetDataRate() : stream == 1 ? file->GetAudioBytesPerSecond() : 0;
}

// Adds up the video bytes of the clips at the rates of their sources; sound is not included.
double Conformer::EstimateClipListSize(ClipList* clips) {
    if (!clips) {
        return 0;
    }
    double result = 0;
    int32_t covered = 0;
    ClipIterator it(*clips, track::kAll);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        const int32_t start = clip->GetStart(false).GetValue();
        const int32_t end = clip->GetEnd(false).GetValue();
        int32_t length = end - start;
        if (start < covered) {
            // Frames shared with the clip before count once: after a clip of 0 to 100, one of 80
            // to 150 adds 50 frames, not 70.
            length = end - covered;
        }
        covered = end;
        result += length * GetClipBytesPerSecond(clip, 0) / FramesPerSecond();
    }
    return result;
}

// Rendered segments are counted at the output format's rate and the stretches between them at
// their sources' rates. In a movie of 300 frames with one segment from 100 to 150, the ranges 0 to
// 100 and 150 to 300 are measured through EstimateClipListSize.
double Conformer::EstimateSizeFromSegments() {
    SegmentJob* maker = GetSegmentMaker();
    if (!maker || !UsesSegmentsForFile()) {
        return 0;
    }
    ClipList* segments = maker->GetSegmentList();
    ClipList* movie = GetMovieClipList();
    if (!movie) {
        return 0;
    }
    const int32_t length = movie->GetDuration().GetValue();
    double result = 0;
    double rendered = 0;
    if (_format.IsVideoEnabled()) {
        if (segments) {
            int32_t covered = 0;
            for (Clip* segment : segments->Clips()) {
                if (!segment || segment->GetTrack() != track::kVideo1) continue;
                const int32_t start = segment->GetStart(false).GetValue();
                const int32_t segment_length = segment->GetEnd(false).GetValue() - start;
                // Relies on the segments coming in order of their start, because covered only
                // moves forward and each gap is measured from it.
                if (covered < start) {
                    RefPtr<ClipList> stretch = new ClipList;
                    stretch->CopyRange(*movie, Timecode(covered), Timecode(start), track::kAnyVideo);
                    result += EstimateClipListSize(stretch.Get());
                    covered = start;
                }
                rendered += segment_length;
                covered += segment_length;
            }
            // The picture may end before the movie does when sound runs on, so the last stretch is
            // copied up to the end of the last video clip and not to the full length.
            int32_t video_end = 0;
            ClipIterator video(*movie, track::kVideo1);
            for (Clip* clip = video.First(); clip != nullptr; clip = video.Next()) {
                video_end = std::max(video_end, clip->GetEnd(false).GetValue());
            }
            if (covered < length) {
                RefPtr<ClipList> stretch = new ClipList;
                stretch->CopyRange(*movie, Timecode(covered), Timecode(video_end), track::kVideo1);
                result += EstimateClipListSize(stretch.Get());
            }
        } else {
            // Without a segment list nothing counts as rendered, and the whole picture is
            // estimated from its sources.
            RefPtr<ClipList> copy = new ClipList;
            copy->CopyFrom(*movie, track::kAnyVideo, 0, 0);
            result = EstimateClipListSize(copy.Get());
        }
    }
    result += rendered / FramesPerSecond() * GetBytesPerSecond(_format, 0);
    // Sound is counted over the full movie at the output rate, whether or not the picture is
    // rendered there.
    if (_format.IsAudioEnabled()) {
        result += length / FramesPerSecond() * GetBytesPerSecond(_format, 1);
    }
    return result * (1 + _format.GetMuxOverheadPercent() * 0.01);
}

// Before a result exists there is nothing to compare, so it returns true and leaves
// deviation_percent unset. With 100 MB measured and 108 estimated, the deviation is 8 and a
// tolerance of 10 accepts it.
bool Conformer::IsEstimateClose(int tolerance_percent, int* deviation_percent) {
    if (!IsResultMade()) {
        return true;
    }
    const double measured = MeasureTotalSize();
    const double difference = std::fabs(EstimateTotalSize() - measured);
    if (deviation_percent) {
        *deviation_percent = measured != 0 ? static_cast<int>(difference / measured * 100) : 0;
    }
    return difference <= measured * tolerance_percent * 0.01;
}

// Sums the segments on the first video and the first audio track separately, because each is held
// at its own rate. Segments on other tracks add nothing.
double Conformer::EstimateTemporarySize() {
    SegmentJob* maker = GetSegmentMaker();
    if (!UsesSegments(maker)) {
        return 0;
    }
    ClipList* segments = maker->GetSegmentList();
    if (!segments) {
        return 0;
    }
    double video = 0, audio = 0;
    for (Clip* clip : segments->Clips()) {
        if (!clip) continue;
        const double length = clip->GetEnd(false).GetValue() - clip->GetStart(false).GetValue();
        if (clip->GetTrack() == track::kVideo1) video += length;
        if (clip->GetTrack() == track::kAudio1) audio += length;
    }
    return video / FramesPerSecond() * GetBytesPerSecond(_format, 0) +
           audio / FramesPerSecond() * GetBytesPerSecond(_format, 1);
}

// Returns -1 for a file that cannot be read, which differs from 0 for an empty one. The movie
// length and file name are remembered only together with a size above zero, so they describe the
// last real result.
double Conformer::MeasureOutputSize() {
    struct stat st {};
    const std::string name = GetOutputFileName();
    _measured_size = ::stat(name.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1.0;
    if (_measured_size > 0) {
        ClipList* clips = GetMovieClipList();
        _made_movie_length = clips ? clips->GetDuration().GetValue() : 0;
        _made_file_name = name;
    }
    return _measured_size;
}

}  // namespace fw
