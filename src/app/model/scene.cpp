#include "app/model/scene.h"

#include <ctime>

#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/track_info.h"
#include "app/model/storyboard_frames.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "common/dv/dv_util.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(Scene, Asset, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(Scene, "Scene")

namespace {

constexpr double kWideAspect = 16.0 / 9.0;
constexpr double kNormalAspect = 4.0 / 3.0;
// The image scaler's filter and aspect handling for scene pictures.
constexpr int kPiconScaleMode = 5;

std::string LabelLine(UINT label, const std::string& value) {
    return AString::LoadResourceString(label) + " = " + value;
}

}  // namespace

Scene::Scene() = default;

Scene::Scene(SourceTape* tape, Timecode position, Timecode length) : Asset({}, position, length), _source_tape(tape) {}

Scene::Scene(const Scene& other)
    : Asset(other), _source_tape(other._source_tape) {}

Scene::~Scene() = default;

RefObject* Scene::Clone() const {
    return new Scene(*this);
}

void Scene::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    SerializeRefPtr(ar, _source_tape);
}

void Scene::SetWorkingFile(const std::string& path) {
    _has_audio = -1;
    _has_direct_audio = -1;
    if (path.empty()) {
        _source_tape = nullptr;
    } else if (_source_tape) {
        _source_tape->SetName(path);
    } else {
        _source_tape = new SourceTape(path, 0);
    }
}

std::string Scene::GetPath() const {
    return _source_tape ? _source_tape->GetName() : std::string();
}

void Scene::SetSourceTape(SourceTape* tape) {
    _source_tape = tape;
}

MediaFile* Scene::GetVideoMediaFile() {
    return _source_tape ? _source_tape->GetVideoFile() : nullptr;
}

MediaFile* Scene::GetAudioMediaFile() {
    if (_has_audio == 0 || !_source_tape) return nullptr;
    MediaFile* audio = _source_tape->GetAudioFile();
    _has_audio = audio ? 1 : 0;
    _has_direct_audio = audio && audio->CanReadPcm() ? 1 : 0;
    return audio;
}

bool Scene::HasAudio() const {
    if (_has_audio == -1) const_cast<Scene*>(this)->GetAudioMediaFile();
    return _has_audio == 1;
}

bool Scene::HasDirectAudio() {
    if (_has_direct_audio == -1) HasAudio();
    return _has_direct_audio == 1;
}

void Scene::ReleaseMedia() {
    if (_source_tape) _source_tape->ReleaseMediaFiles();
}

Dib* Scene::GetSelectedSnapshotImage() {
    return StoryboardFrame(true);
}

Dib* Scene::GetSnapshotImage() {
    return StoryboardFrame(false);
}

int Scene::GetAspect(int* fixed) {
    if (!_source_tape) {
        if (fixed) *fixed = 0;
        return 0;
    }
    return _source_tape->GetAspect(fixed);
}

bool Scene::IsWidescreen(bool* flag) {
    int fixed = 0;
    const bool wide = GetAspect(&fixed) == 1;
    if (flag) *flag = fixed != 0;
    return wide;
}

bool Scene::CreatePicon(Dib* target, Clip* clip) {
    return CreatePicon(target, clip, 0);
}

bool Scene::CreatePicon(Dib* target, Clip* clip, Timecode offset) {
    if (target == nullptr || clip == nullptr) return false;
    std::lock_guard guard(_lock);
    MediaFile* video = GetVideoMediaFile();
    if (video == nullptr) return false;
    const int position = clip->GetMarkIn().GetValue() + clip->UnscaleBySpeed(offset.GetValue());
    RefPtr<Dib> frame;
    video->GetFrameAt(frame, position, nullptr, nullptr);
    if (!frame || !frame->IsValid()) return false;
    const double aspect = GetAspect(nullptr) == 1 ? kWideAspect : kNormalAspect;
    target->SetAspectRatio(aspect, true);
    // The whole frame onto the whole picture, from its fields when it is interlaced.
    if (target->BitCount() == 32) {
        // The scaler writes the frame's own depth; the 32-bit target takes a converted copy.
        RefPtr<Dib> temporary = new Dib;
        if (!temporary->Create(target->Width(), target->Height(), frame->BitCount())) return false;
        temporary->SetAspectRatio(aspect, true);
        DibScale(temporary.Get(), frame.Get(), kPiconScaleMode, nullptr, true);
        target->Copy(temporary.Get());
    } else {
        DibScale(target, frame.Get(), kPiconScaleMode, nullptr, true);
    }
    return true;
}

std::string Scene::GetKindText(const Clip* clip) const {
    const int32_t on_track = clip ? clip->GetTrack() : track::kVideo1;
    if (on_track == track::kVideo1) return AString::LoadResourceString(ids::kSceneKindVideo);
    if (on_track == track::kAudio1) return AString::LoadResourceString(ids::kSceneKindAudio);
    if (clip && clip->MatchesTrack(track::kAnyVideo)) return AString::LoadResourceString(ids::kSceneKindOverlay);
    if (clip && clip->MatchesTrack(track::kAnyAudio)) return AString::LoadResourceString(ids::kSceneKindOverlayAudio);
    return AString::LoadResourceString(ids::kClipKind);
}

std::string Scene::GetDisplayName(const Clip* clip) const {
    std::string label = _source_tape ? _source_tape->GetTitle() : std::string();
    label += " [";
    if (clip) label += clip->GetFileMarkIn(false).FormatShort();
    label += "]";
    const std::string recorded = const_cast<Scene*>(this)->GetRecordingDateTime();
    if (!recorded.empty()) label += "  " + recorded;
    return label;
}

std::string Scene::GetDetailText(const Clip* clip) const {
    Scene* self = const_cast<Scene*>(this);
    const std::string values[] = {self->GetRecordingDate(), self->GetRecordingTime(),
                                  clip ? clip->GetFileMarkIn(false).FormatShort() : std::string(),
                                  clip ? clip->GetDuration(false).FormatShort() : std::string()};
    const UINT labels[] = {ids::kRecordedDateLabel, ids::kRecordedTimeLabel, ids::kMarkInLabel, ids::kDurationLabel};
    std::string text;
    for (size_t i = 0; i < 4; ++i) {
        if (values[i].empty()) continue;
        text += LabelLine(labels[i], values[i]);
        if (i < 3) text += "\r\n";
    }
    return text;
}

std::string Scene::GetListLine(const Clip* clip) const {
    if (clip == nullptr) return {};
    return clip->GetDescription() + "\t" + clip->GetFileMarkIn(false).Format() + "\t" +
           clip->GetDuration(false).Format() + "\t" + clip->GetStart(false).Format();
}

// ---- Recording date ------------------------------------------------------------------------------

bool Scene::ToAutomationDate(int year, int month, int day, int hour, int minute, int second, double& date) {
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    // Days from the civil calendar's epoch, counted as from 1 March so that leap days fall last.
    auto days_from_civil = [](int y, int m, int d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int year_of_era = y - era * 400;
        const int day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
        return era * 146097 + day_of_era;
    };
    const int days = days_from_civil(year, month, day) - days_from_civil(1899, 12, 30);
    date = days + (hour * 3600 + minute * 60 + second) / 86400.0;
    return true;
}

void Scene::LookUpRecordingDate() {
    if (_recorded_known != -1) return;
    _recorded_known = 0;
    MediaFile* video = GetVideoMediaFile();
    if (video == nullptr || !video->IsDv()) return;
    RefPtr<Dib> raw;
    video->GetCompressedFrame(raw, GetInPoint().GetValue());
    if (!raw || !raw->IsValid()) return;
    const size_t size = raw->Header()->biSizeImage;
    DvUtil dv;
    int day = 0, month = 0, year = 0;
    if (!dv.GetRecordingDate(raw->Bits(), size, &day, &month, &year)) return;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    dv.GetRecordingTime(raw->Bits(), size, &hours, &minutes, &seconds, &frames);
    _recorded_state = ToAutomationDate(FullYear(year), month, day, hours, minutes, seconds, _recorded) ? 0 : 1;
    _recorded_known = 1;
}

double Scene::GetRecordedDate() {
    LookUpRecordingDate();
    return _recorded_known == 1 && _recorded_state == 0 ? _recorded : 0;
}

std::string Scene::FormatRecording(DatePart part) {
    LookUpRecordingDate();
    if (_recorded_known != 1) return {};
    std::string invalid = AString::LoadResourceString(ids::kInvalidDateTime);
    if (invalid.empty()) invalid = "Invalid DateTime";
    if (_recorded_state == 1) return invalid;
    // Back from the automation date to a calendar date in the user's own notation.
    const double whole_days = static_cast<double>(static_cast<int64_t>(_recorded));
    const int64_t seconds_of_day = static_cast<int64_t>((_recorded - whole_days) * 86400.0 + 0.5);
    const int64_t unix_days = static_cast<int64_t>(whole_days) - 25569;  // 1970-01-01
    const time_t when = static_cast<time_t>(unix_days * 86400 + seconds_of_day);
    std::tm calendar{};
    if (gmtime_r(&when, &calendar) == nullptr) return invalid;
    const char* pattern = part == DatePart::kDate ? "%x" : part == DatePart::kTime ? "%X" : "%x %X";
    char text[128];
    const size_t length = std::strftime(text, sizeof text, pattern, &calendar);
    if (length == 0) return invalid;
    return std::string(text, length);
}

std::string Scene::GetRecordingDate() {
    return FormatRecording(DatePart::kDate);
}

std::string Scene::GetRecordingTime() {
    return FormatRecording(DatePart::kTime);
}

std::string Scene::GetRecordingDateTime() {
    return FormatRecording(DatePart::kBoth);
}

RefPtr<Clip> Scene::CreateClipForFile(const std::string& path, int32_t on_track) {
    RefPtr<MediaFile> file = MediaFile::Create(path, kVideoStream, 0);
    if (!file || !file->IsOpen()) return nullptr;
    if (std::string reason; !file->CheckUsable(reason)) return nullptr;
    if (const double rate = file->GetRate(); rate > 0) Timecode::SetVideoRate(rate);
    const int64_t length = int64_t(file->GetLength()) * Timecode::GetFramesPerSample();
    if (length <= 0 || length > INT32_MAX) return nullptr;
    RefPtr<Scene> scene = new Scene(new SourceTape(path, 0), 0, static_cast<int32_t>(length));
    return new Clip(scene.Get(), 0, on_track);
}

}  // namespace fw
