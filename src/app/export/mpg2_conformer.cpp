/*
 * Adapts the shared make-movie panel to MPEG output by deriving names, texts and field order from
 * the `_format` it keeps. LoadPanelSettings and ReadMovieFormat fill that format and both finish
 * with ApplyFieldOrder and the "MPEG" audio name. When a file ends, FinishFile lets the base
 * finish first and then, for one preset, calls ExportMtv. That loads an export library at run
 * time, has FillMtvRecord write into the record the library allocated, and saves it beside the
 * output.
 */
#include "app/export/mpg2_conformer.h"

#include <sys/stat.h>

#include <cstring>

#include "app/foundation/settings.h"
#include "components/mtvexport/mtv_export.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/system/paths.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

constexpr const char* kMakeMpeg = "Make mpeg";

}  // namespace

bool Mpg2Conformer::CreatePanel(CWnd* parent, int x, int y) {
    return SkinnedWnd::Create("Mpg2Conformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN);
}

// The skin is loaded just for the set-up: both the base's part and the format labels run before
// FreeSkin, and the failure path after loading frees it too.
bool Mpg2Conformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("Mpg2Conformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Conformer::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    CreateFormatLabels();
    FreeSkin();
    return true;
}

std::string Mpg2Conformer::GetFileExtension() {
    const bool video = _format.IsVideoEnabled();
    const bool audio = _format.IsAudioEnabled();
    if (video && !audio) {
        return _format.GetMpegType() == MovieFormat::kMpeg2 ? ".m2v" : ".m1v";
    }
    // With both streams off, neither test holds and the name gets the extension of a combined
    // file.
    if (!video && audio) {
        return ".mpa";
    }
    return _format.GetMpegType() == MovieFormat::kMpeg4 ? ".mp4" : ".mpg";
}

std::string Mpg2Conformer::GetFileFilter() {
    return Text(ids::kMpegFileFilter);
}

std::string Mpg2Conformer::GetDoneText() {
    const bool audio_only = !_format.IsVideoEnabled() && _format.IsAudioEnabled();
    return Text(audio_only ? ids::kMpegAudioDone : ids::kMpegDone);
}

std::string Mpg2Conformer::GetRenderingText() {
    return Text(ids::kMpegRendering);
}

std::string Mpg2Conformer::GetVideoDescription() {
    if (!_format.IsVideoEnabled()) return Text(ids::kStreamOffSummary);
    char text[256];
    // Data rates are kept in bytes per second, so 1000000 shows as 1000000 * 8 / 1000 = 8000
    // kilobits. The cast to 64 bits comes before the multiplication, which could overflow 32 bits.
    // Text beyond 255 characters is cut off.
    std::snprintf(text, sizeof text, "%s\n%d x %d, %d %s", _format.GetMpegPresetName().c_str(), _format.GetWidth(),
                  _format.GetHeight(), static_cast<int>(static_cast<int64_t>(_format.GetVideoDataRate()) * 8 / 1000),
                  Text(ids::kKilobitsPerSecond).c_str());
    return text;
}

std::string Mpg2Conformer::GetAudioDescription() {
    if (!_format.IsAudioEnabled()) return Text(ids::kStreamOffSummary);
    char text[256];
    std::snprintf(text, sizeof text, "%s, %s, %s, %d %s", _format.GetMpegType() == MovieFormat::kMpeg4 ? "MPEG4" : "MPEG",
                  MovieFormat::ChannelsText(_format.GetChannels(), -1).c_str(),
                  MovieFormat::SampleRateText(_format.GetSampleRate()).c_str(),
                  static_cast<int>(int64_t{_format.GetAudioDataRate()} * 8 / 1000), Text(ids::kKilobitsPerSecond).c_str());
    return text;
}

void Mpg2Conformer::MapTooltipId(int& id) {
    if (id == 2180) {
        id = 50593;
    } else if (id == 2179) {
        id = 52126;
    }
}

// Without the user's own setting the clips' mode passes through unchanged. With it, progressive
// gives 0, and interlaced keeps the clips' mode unless that is 0, which becomes 1 so that the
// result is never progressive: 0 gives 1, 2 stays 2.
int32_t Mpg2Conformer::FieldOrder(int predominant, bool user_defined, bool progressive) {
    if (!user_defined) {
        return predominant;
    }
    if (progressive) {
        return 0;
    }
    return predominant == 0 ? 1 : predominant;
}

// Leaves the format alone unless it is MPEG-2, so the MPEG type must be in `_format` before this
// runs. A null clip list counts as mode 0.
void Mpg2Conformer::ApplyFieldOrder(ClipList* clips) {
    Settings* settings = GetSettings();
    if (!settings || _format.GetMpegType() != MovieFormat::kMpeg2) {
        return;
    }
    const int predominant = clips ? clips->GetPredominantAspect() : 0;
    const bool user_defined = settings->GetInt(HKEY_CURRENT_USER, kMakeMpeg, "Use user defined frame format", 0, false) != 0;
    if (!user_defined) {
        // While the user has not set a frame format, the stored progressive flag follows the
        // clips: mode 0 writes 1, any other mode writes 0. This replaces the value stored before,
        // so a later switch to user defined starts from what the clips last gave.
        settings->SetInt(HKEY_CURRENT_USER, kMakeMpeg, "Encode Progressive", predominant == 0 ? 1 : 0);
        _format.SetInterleave(FieldOrder(predominant, false, false));
        return;
    }
    const bool progressive = settings->GetInt(HKEY_CURRENT_USER, kMakeMpeg, "Encode Progressive", 1, false) != 0;
    _format.SetInterleave(FieldOrder(predominant, true, progressive));
}

void Mpg2Conformer::LoadPanelSettings() {
    Settings* settings = GetSettings();
    if (!settings) {
        return;
    }
    // Loading comes first because ApplyFieldOrder tests the MPEG type just loaded and then
    // overrides the interleave.
    settings->LoadMakeMpegFormat(_format);
    ApplyFieldOrder(GetMovieClipList());
    _format.SetAudioCompression("MPEG");
}

void Mpg2Conformer::ReadMovieFormat(ClipList* clips) {
    Conformer::ReadMovieFormat(clips);
    // Runs after the base has read the format, so the field order set here is the one that stays.
    // A null list falls back to the movie's own clips, while the base still receives the null.
    ApplyFieldOrder(clips ? clips : GetMovieClipList());
    _format.SetAudioCompression("MPEG");
}

void Mpg2Conformer::SetOutputFileName(const std::string& name) {
    Conformer::SetOutputFileName(name);
    if (Settings* settings = GetSettings()) {
        settings->SetMpegOutputFile(name);
    }
}

namespace {

// Writes `value` lowest byte first, whatever the alignment of `offset`: 0x10000 in four bytes
// becomes 00 00 01 00. Nothing checks bounds, so the record must reach `offset + width`; `width`
// may be at most 8, the bytes in `value`.
void Put(uint8_t* record, size_t offset, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) record[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Both dimensions must match an entry exactly; 720 x 480 gives 0, so 0 is a real code and 127
// marks a size outside the table.
uint8_t FrameSizeCode(int width, int height) {
    struct Size { int width, height; uint8_t code; };
    constexpr Size kSizes[] = {{720, 480, 0}, {352, 480, 2}, {544, 480, 4}, {480, 480, 5}, {352, 240, 3}};
    for (const Size& size : kSizes) {
        if (size.width == width && size.height == height) return size.code;
    }
    return 127;
}

// The code is the position in the table counted from 1, which leaves 0 for a rate that is not
// listed. A format rate of 28000 bytes is 224000 bits, the eighth entry, and gives 8. Reordering
// the table would change the codes written.
uint8_t AudioRateCode(int64_t bits_per_second) {
    constexpr int64_t kRates[] = {64000, 80000, 96000, 112000, 128000, 160000, 192000,
                                  224000, 256000, 320000, 384000, 448000, 768000, 1536000};
    for (size_t i = 0; i < std::size(kRates); ++i) {
        if (kRates[i] == bits_per_second) return static_cast<uint8_t>(i + 1);
    }
    return 0;
}

uint8_t SampleRateCode(int rate) {
    switch (rate) {
        case 48000: return 0;
        case 44100: return 1;
        case 32000: return 2;
        default: return 127;
    }
}

constexpr const char* kMtvFailure = "Can't create .mtv file";
constexpr int kMtvPreset = 8;

}  // namespace

// The offsets are fixed, so the audio block starts at 0x214 even when there is no video. The
// returned count is 528 plus 20 for each enabled stream: 568 with both, 548 with one. Bytes not
// written here keep what the caller's record held, and the record must reach at least through
// 0x225.
int Mpg2Conformer::FillMtvRecord(uint8_t* record, const MovieFormat& format, double size, const struct tm* written) {
    int count = 0;
    const bool mpeg2 = format.GetMpegType() == MovieFormat::kMpeg2;
    if (format.IsVideoEnabled()) {
        Put(record, 0x200, 0x10000, 4);
        Put(record, 0x204, 12, 4);
        Put(record, 0x208, mpeg2 ? 1 : 0, 1);
        Put(record, 0x209, format.GetVideoStandard() == MovieFormat::kPal ? 1 : 0, 1);
        Put(record, 0x20A, 0, 1);
        Put(record, 0x20E, FrameSizeCode(format.GetWidth(), format.GetHeight()), 1);
        const int preset = format.GetMpegPreset();
        const bool interlaced_disc = mpeg2 && preset != 5 && preset != 6 && preset != 7 && format.GetDiscType() != 2 &&
                                     format.GetDiscType() != 3;
        Put(record, 0x20F, interlaced_disc ? 1 : 0, 1);
        Put(record, 0x210, static_cast<uint32_t>(format.GetVideoDataRate() * 8), 4);
        count += 20;
    }
    if (format.IsAudioEnabled()) {
        Put(record, 0x214, 0x20000, 4);
        Put(record, 0x218, 12, 4);
        Put(record, 0x21C, 2, 1);
        Put(record, 0x21E, 0, 1);
        const int channels = format.GetChannels();
        // Stored as one less than the channel count, so stereo is 1; a count outside 1 to 8 is
        // stored as 0, the same as mono.
        Put(record, 0x21F, channels >= 1 && channels <= 8 ? channels - 1 : 0, 1);
        Put(record, 0x220, AudioRateCode(int64_t{format.GetAudioDataRate()} * 8), 1);
        Put(record, 0x224, SampleRateCode(format.GetSampleRate()), 1);
        Put(record, 0x225, 0, 1);
        count += 20;
    }
    // A negative size is stored as 0, since converting a negative double to an unsigned integer is
    // undefined.
    Put(record, 0x130, static_cast<uint64_t>(size > 0 ? size : 0), 8);
    // `tm_year` counts from 1900 and `tm_mon` from 0, hence the additions. Without a time all six
    // date and time fields are 0.
    Put(record, 0x138, written ? static_cast<uint64_t>(written->tm_year + 1900) : 0, 2);
    Put(record, 0x13A, written ? static_cast<uint64_t>(written->tm_mon + 1) : 0, 1);
    Put(record, 0x13B, written ? static_cast<uint64_t>(written->tm_mday) : 0, 1);
    Put(record, 0x13C, written ? static_cast<uint64_t>(written->tm_hour) : 0, 1);
    Put(record, 0x13D, written ? static_cast<uint64_t>(written->tm_min) : 0, 1);
    Put(record, 0x13E, written ? static_cast<uint64_t>(written->tm_sec) : 0, 1);
    // Combines a fixed bit with the tags that open the stream blocks: both streams give 0x70000,
    // video alone 0x50000.
    Put(record, 0x140, 0x40000u + (format.IsAudioEnabled() ? 0x20000u : 0u) + (format.IsVideoEnabled() ? 0x10000u : 0u),
        4);
    count += 528;
    return count;
}

bool Mpg2Conformer::ExportMtv(const std::string& output, const MovieFormat& format, double size) {
    HMODULE library = ::LoadLibraryA("MtvExportLib.dll");
    if (!library) {
        return false;
    }
    auto alloc = reinterpret_cast<mtvexport::AllocMtvFunction>(::GetProcAddress(library, "MTV_AllocMtv"));
    auto save = reinterpret_cast<mtvexport::SaveFileFunction>(::GetProcAddress(library, "MTV_SaveFile"));
    auto release = reinterpret_cast<mtvexport::FreeMtvFunction>(::GetProcAddress(library, "MTV_FreeMtv"));
    if (!alloc || !save || !release) {
        ::FreeLibrary(library);
        return false;
    }
    // The extension is looked up in the file name alone, so a dot in a folder name does not count.
    // With ".mpg" found, "a.mpg" loses four characters and becomes "a.mtv"; a name without an
    // extension simply gains ".mtv".
    const std::string_view ext = ExtensionOf(FileNameOf(output));
    const std::string mtv_path = output.substr(0, output.size() - ext.size()) + ".mtv";
    int reserved = 0;
    int status = 1;
    void* record = alloc(mtvexport::kVersion, &reserved, "Talverne FRAMEWELL-8", output.c_str(), &status, 0);
    // Only a negative status is a failure. A record can come back together with one, and it still
    // has to be released.
    if (!record || status < 0) {
        if (record) release(record, 0);
        return false;
    }
    struct stat st {};
    struct tm written {};
    // `written` holds a usable time only when both calls succeed; otherwise a null pointer tells
    // FillMtvRecord to write zeros.
    const bool has_time = ::stat(output.c_str(), &st) == 0 && ::localtime_r(&st.st_mtime, &written) != nullptr;
    int byte_count = FillMtvRecord(static_cast<uint8_t*>(record), format, size, has_time ? &written : nullptr);
    const int result = save(mtv_path.c_str(), record, &byte_count, 0);
    // The result is already held, so the record is released whether or not the save succeeded; 0
    // means success.
    release(record, 0);
    return result == 0;
}

bool Mpg2Conformer::FinishFile() {
    if (!Conformer::FinishFile()) {
        return false;
    }
    if (_format.GetMpegPreset() != kMtvPreset) {
        return true;
    }
    // A companion file that can't be written makes the whole step fail, although the base has
    // already finished the MPEG file.
    if (!ExportMtv(GetOutputFileName(), _format, _measured_size)) {
        Fail(kMtvFailure);
        return false;
    }
    return true;
}

void Mpg2Conformer::ShowOptions() {
    ShowOutputOptions(3);
}

}  // namespace fw
