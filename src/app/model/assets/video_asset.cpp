/*
 * Builds an asset's source tape, picon and tool-tip text from the path of a video file. A new path
 * or a copy goes through RefreshSource, which replaces the tape and empties the text. CreatePicon
 * opens its own reader for the file, scales the first frame into the target and hands the same
 * reader to BuildDescription, so the text normally appears together with the picon. VideoEffect is
 * independent of this: it copies, compares and archives its four floats.
 */
#include "app/model/assets/video_asset.h"
#include "app/model/render/compressor_list.h"

#include <cstdio>

#include "app/media/files/media_file.h"
#include "app/model/source_tape.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"


namespace fw {

IMPLEMENT_SERIAL(VideoAsset, Asset, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(VideoEffect, RefObject, VERSIONABLE_SCHEMA | 1)

FW_IMPLEMENT_MEMCLASS(VideoAsset, "VideoAsset")
FW_IMPLEMENT_MEMCLASS(VideoEffect, "VideoEffect")

namespace {

constexpr double kWideAspect = 16.0 / 9.0;
constexpr double kNormalAspect = 4.0 / 3.0;
// The picon is scaled with the smooth method, fitted with bars.
constexpr int kPiconScaleMode = 5;
constexpr int kPiconAspectMode = 3;

// Rates the program shows as whole numbers; every other rate gets two decimals.
std::string FormatFrameRate(double rate) {
    // Only a whole rate from the list loses its decimals: 25.0 gives "25", 29.97 gives "29.97",
    // and 24.0 gives "24.00" because 24 is not listed.
    const int whole = static_cast<int>(rate);
    if (rate == whole) {
        for (int shown : {5, 10, 12, 15, 25, 30})
            if (whole == shown) return std::to_string(whole);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate);
    return text;
}

// The first test that answers yes decides the name. Null means that none did, and BuildDescription
// then asks the reader for a matching compressor.
const char* CodecName(MediaFile& reader) {
    if (reader.IsDv()) return "DV";
    if (reader.IsMjpeg()) return "MJPEG";
    if (reader.IsDiskIOMpeg2Video()) return "MPEG2";
    if (reader.IsDiskIOMpeg1Video()) return "MPEG1";
    if (reader.IsDivX()) return "DivX";
    if (reader.IsXvid()) return "XVID";
    if (reader.IsMsMpeg4()) return "MPEG4/AVI";
    return nullptr;
}

}  // namespace

VideoAsset::VideoAsset() = default;

VideoAsset::VideoAsset(const std::string& path) : Asset(path, 0, 0) {
    RefreshSource();
}

// The description is not carried over: the copy's text stays empty until its own CreatePicon or
// BuildDescription succeeds.
VideoAsset::VideoAsset(const VideoAsset& other) : Asset(other) {
    RefreshSource();
}

VideoAsset::~VideoAsset() = default;

RefObject* VideoAsset::Clone() const {
    return new VideoAsset(*this);
}

// An empty path leaves the tape null, which is why the methods that use _source test it first.
void VideoAsset::RefreshSource() {
    _description.clear();
    _source = GetPath().empty() ? nullptr : new SourceTape(GetPath(), 0);
}

void VideoAsset::SetWorkingFile(const std::string& path) {
    // The base call comes first because RefreshSource reads the path back through GetPath.
    Asset::SetWorkingFile(path);
    RefreshSource();
}

SourceTape* VideoAsset::GetSourceTape() {
    return _source.Get();
}

// The tape object itself stays, so GetSourceTape still returns it afterwards.
void VideoAsset::ReleaseMedia() {
    if (_source) _source->ReleaseMediaFiles();
}

bool VideoAsset::IsWidescreen(bool* flag) {
    // The flag is written before the first return, so a caller that passes one gets false even
    // when there is no tape.
    if (flag != nullptr) *flag = false;
    if (!_source) return false;
    int fixed = 0;
    const bool wide = _source->GetAspect(&fixed) == 1;
    if (flag != nullptr) *flag = fixed != 0;
    return wide;
}

bool VideoAsset::CreatePicon(Dib* target, Clip*) {
    if (target == nullptr) return false;
    RefPtr<MediaFile> reader = MediaFile::Create(GetPath(), kVideoStream, 0);
    if (!reader) return false;
    RefPtr<Dib> frame;
    reader->GetFrame(frame, 0, nullptr, nullptr);
    if (!frame) return false;
    // The target's shape is set before scaling, since DibScale fits the frame into the target as
    // it then is.
    target->SetAspectRatio(IsWidescreen() ? kWideAspect : kNormalAspect, true);
    int scaled = 0;
    DibScale(&scaled, target, frame, kPiconScaleMode, kPiconAspectMode);
    // The result is that of the description step. Each earlier return leaves the previous
    // description in place.
    return BuildDescription(reader);
}

// The text is collected locally and stored at the end. A 720x576 DV file at 25 gives its file name
// on the first line, "720x576, DV, 25 " and the rate unit on the second, and the duration on the
// third.
bool VideoAsset::BuildDescription(MediaFile* reader) {
    if (reader == nullptr) return false;
    AString name(GetPath());
    name.GetFileName();
    std::string text = name + "\n";

    const RECT rect = reader->GetRect();
    char size[48];
    std::snprintf(size, sizeof size, "%dx%d, ", static_cast<int>(rect.right - rect.left),
                  static_cast<int>(rect.bottom - rect.top));
    text += size;

    std::string codec;
    if (const char* known = CodecName(*reader)) {
        codec = known;
    } else if (Compressor* compressor = reader->GetMatchingCompressor()) {
        codec = compressor->GetName();
    }
    if (!codec.empty()) text += codec + ", ";

    const double rate = reader->GetRate();
    // Cutting the rate to three decimals lets a nearly whole rate match the list: 25.0004 becomes
    // 25000 / 1000 = 25 and shows as "25".
    text += FormatFrameRate(static_cast<int64_t>(rate * 1000) / 1000.0) + " " +
            AString::LoadResourceString(ids::kFrameRateUnit) + "\n";

    // A rate of 0 gives a duration of 0 instead of a division by zero. Otherwise 100 frames at
    // 29.97 are 3.33667 s, which the added 0.5 rounds to 3337 ms.
    const double seconds = rate > 0 ? reader->GetLength() / rate : 0.0;
    const Timecode duration = Timecode::FromMilliseconds(static_cast<int32_t>(seconds * 1000 + 0.5));
    text += AString::LoadResourceString(ids::kDurationLabel) + " = " + duration.FormatShort();
    _description = text;
    return true;
}

VideoEffect::VideoEffect(const VideoEffect& other) : RefObject(other) {
    for (int i = 0; i < 4; ++i) _values[i] = other._values[i];
}

RefObject* VideoEffect::Clone() const {
    return new VideoEffect(*this);
}

void VideoEffect::Serialize(CArchive& ar) {
    // Reading and writing share this loop, so the array order is the archive order; changing it or
    // the array size breaks existing archives.
    for (float& value : _values) {
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    }
}

// The comparison is exact, without a tolerance, and a NaN in any value makes the records unequal.
bool VideoEffect::operator==(const VideoEffect& other) const {
    for (int i = 0; i < 4; ++i)
        if (_values[i] != other._values[i]) return false;
    return true;
}

}  // namespace fw
