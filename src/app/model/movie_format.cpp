/*
 * Holds the video and audio settings of a movie and fills them from presets, XML profiles, the
 * settings form or an archive. Data rates are kept in bytes per second, so values given in bits
 * are divided by 8 on the way in. The compressor is held by name and looked up in the compressor
 * list when its abilities matter, which means a name unknown there is still kept. Several setters
 * change more than one field: choosing a compressor can alter the data rate, and changing the
 * standard alters height and frame rate. The order of the assignments therefore matters in the
 * code that fills a whole format.
 */
#include "app/model/movie_format.h"
#include "app/model/render/compressor_list.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/output_settings.h"
#include "app/foundation/settings.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"

namespace fw {

// VERSIONABLE_SCHEMA lets the archive hand over objects stored under another schema number instead
// of throwing. Serialize picks the layout from the movie being loaded, not from this number.
IMPLEMENT_SERIAL(MovieFormat, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint32_t kPalRate = 25;
// Rate and scale form a fraction: 30000 / 1001 gives the 29.97 frames per second of NTSC, which a
// whole number could not express.
constexpr uint32_t kNtscRate = 30000;
constexpr uint32_t kNtscScale = 1001;
// Bytes per second, like the other data rates kept in the format: 3600000 * 8 is 28.8 million
// bits.
constexpr int32_t kDvDataRate = 3600000;

// Bits of the archive's flags word.
constexpr uint32_t kMpegTypeMask = 0xFF;
// These positions are part of the stored format. The low byte is the MPEG type, the next byte the
// disc type, then four bits of panning mode, with single flags above. Moving one would make
// existing files read wrongly.
constexpr int kDiscTypeShift = 8;
constexpr int kPanningShift = 16;
constexpr uint32_t kHasContainerVariant = 1u << 22;
constexpr uint32_t kCbrBit = 1u << 23;
constexpr uint32_t kWideBit = 1u << 24;
constexpr uint32_t kIgnoreMatchBit = 1u << 25;
constexpr uint32_t kSpareBit = 1u << 26;
constexpr uint32_t kCaptureEncodingBit = 1u << 27;
constexpr uint32_t kDraftBit = 1u << 30;
constexpr uint32_t kPrefilterBit = 1u << 31;

// Peak rates of the disc kinds, in bits per second.
constexpr int32_t kDvdTotalLimit = 9536000;
// These limits are in bits while the format's rates are in bytes, so GetPeakVideoDataRate divides
// them by 8 before use.
constexpr int32_t kDvdVideoLimit = 9800000;
constexpr int32_t kSvcdTotalLimit = 2778000;
constexpr int32_t kSvcdVideoLimit = 2500000;

// SetVideoCompression looks these names up and compares them exactly, so their spelling has to
// match the compressor list.
constexpr char kMpegName[] = "MPEG";
constexpr char kMpeg4Name[] = "Talverne MPEG-4";
constexpr char kDivxName[] = "DivX Encoder";

struct MpegPreset {
    int32_t mpeg_type;
    int32_t prefilter;  // -1: left as it was (with the constant bit rate)
    int32_t cbr;
    int32_t ntsc_width, ntsc_height, pal_width, pal_height;
    int32_t video_rate;  // 0: the DVD setting; -1: by standard
    int32_t audio_rate;
    int32_t sample_rate;
    int32_t frame_rate;  // 0: left as it was; 1: 25 / 2; 2: the standard's rate
    int32_t quality;     // 0: left as it was
};

// Preset n is row n - 1. The numbers are used directly elsewhere, 2, 5 and 6 in SetDiscFormat and
// 5 and 6 in GetPeakVideoDataRate, so rows must not be reordered or inserted in between.
constexpr MpegPreset kMpegPresets[15] = {
    {0, 1, 1, 160, 112, 192, 144, 64000, 12000, 44100, 0, 0},
    {0, 1, 1, 352, 240, 352, 288, 143750, 28000, 44100, 0, 0},
    {0, 1, 1, 320, 240, 384, 288, 187500, 24000, 44100, 0, 0},
    {0, 1, 1, 352, 240, 352, 288, 300000, 28000, 44100, 0, 0},
    {1, 0, 0, 720, 480, 720, 576, 0, 28000, 48000, 0, 0},
    {1, 1, 0, 480, 480, 480, 576, 300000, 28000, 44100, 0, 0},
    {1, 0, 1, 720, 480, 720, 576, -1, 32000, 48000, 0, 0},
    {1, 0, 0, 720, 480, 720, 576, 625000, 28000, 48000, 0, 0},
    {2, -1, -1, 128, 96, 128, 96, 8000, 2000, 48000, 1, 10},
    {2, -1, -1, 176, 120, 176, 120, 16000, 8000, 48000, 1, 25},
    {2, -1, -1, 176, 144, 176, 144, 16000, 8000, 48000, 1, 25},
    {2, -1, -1, 352, 240, 352, 240, 37500, 16000, 48000, 2, 50},
    {2, -1, -1, 352, 288, 352, 288, 37500, 16000, 48000, 2, 50},
    {2, -1, -1, 704, 288, 704, 288, 250000, 16000, 48000, 2, 75},
    {2, -1, -1, 704, 576, 704, 576, 750000, 16000, 48000, 2, 100},
};

// Starts at preset 2, so preset 5 takes entry 3. Preset 1 is named separately in MpegPresetName.
// The order has to follow the preset table.
constexpr UINT kPresetNames[] = {ids::kPresetVcd,         ids::kPresetSquare,      ids::kPresetHighVcd,
                                 ids::kPresetDvd,         ids::kPresetSvcd,        ids::kPresetHighDvd,
                                 ids::kPresetDvdLong,     ids::kPresetMobileSmall, ids::kPresetPocketNtsc,
                                 ids::kPresetPocketPal,   ids::kPresetHalfNtsc,    ids::kPresetHalfPal,
                                 ids::kPresetWide,        ids::kPresetFull};

struct RateText {
    int32_t rate;
    UINT text;
};
// Read in both directions, from rate to text and from text to rate, so every text has to be
// different.
constexpr RateText kSampleRateTexts[] = {{8000, ids::kRate8000},   {11025, ids::kRate11025}, {16000, ids::kRate16000},
                                         {22050, ids::kRate22050}, {32000, ids::kRate32000}, {44100, ids::kRate44100},
                                         {48000, ids::kRate48000}};

// Without settings the standard is taken to be NTSC.
int32_t SettingsStandard() {
    Settings* settings = GetSettings();
    return settings ? settings->GetVideoStandard() : MovieFormat::kNtsc;
}

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// The node's text, or nothing when the XPath selects no node.
bool XPathText(XmlDocument& document, const std::string& xpath, std::string& text) {
    RefPtr<XmlNode> node;
    if (!document.SelectSingleNode(xpath, node) || !node) return false;
    return node->GetText(text);
}

}  // namespace

MovieFormat::MovieFormat() {
    SetDefaults();
}

void MovieFormat::Copy(const MovieFormat& other) {
    if (this == &other) return;
    // The wave format is not part of what is copied: GetWaveFormat rebuilds it from the other
    // fields on every call.
    const WAVEFORMATEX scratch = _wave_format;
    _video_enabled = other._video_enabled;
    _video_compression = other._video_compression;
    _width = other._width;
    _height = other._height;
    _video_standard = other._video_standard;
    _rate = other._rate;
    _scale = other._scale;
    _quality = other._quality;
    _video_data_rate = other._video_data_rate;
    _use_quality = other._use_quality;
    _interleave = other._interleave;
    _ignore_compressor_match = other._ignore_compressor_match;
    _wide = other._wide;
    _constant_bit_rate = other._constant_bit_rate;
    _audio_enabled = other._audio_enabled;
    _audio_compression = other._audio_compression;
    _sample_rate = other._sample_rate;
    _bits_per_sample = other._bits_per_sample;
    _channels = other._channels;
    _audio_data_rate = other._audio_data_rate;
    _panning_mode = other._panning_mode;
    _field_panning = other._field_panning;
    _surround_playback = other._surround_playback;
    _name = other._name;
    _profile_name = other._profile_name;
    _profile_description = other._profile_description;
    _capture_format = other._capture_format;
    _mpeg_type = other._mpeg_type;
    _prefilter = other._prefilter;
    _draft_mode = other._draft_mode;
    _capture_encoding = other._capture_encoding;
    _spare_flag = other._spare_flag;
    _disc_type = other._disc_type;
    _high_rate_preset = other._high_rate_preset;
    _container_variant = other._container_variant;
    _wave_format = scratch;
}

void MovieFormat::SetDefaults() {
    Settings* settings = GetSettings();
    _video_enabled = 1;
    _video_compression.clear();
    // Set before the size and the frame rate, as both follow from it. With settings, NTSC gives
    // 360 x 240 at 30000 / 1001 and any other standard 360 x 288 at 25; without settings the size
    // is 160 x 120.
    _video_standard = settings ? settings->GetVideoStandard() : kNtsc;
    if (settings) {
        _width = 360;
        _height = _video_standard != kNtsc ? 288 : 240;
    } else {
        _width = 160;
        _height = 120;
    }
    SetStandardFrameRate(_video_standard != kNtsc);
    _quality = 100;
    _video_data_rate = 0;
    _use_quality = 0;
    _interleave = 0;
    _ignore_compressor_match = 0;
    _wide = 0;
    _constant_bit_rate = 0;
    _audio_enabled = 1;
    _audio_compression.clear();
    _sample_rate = 16000;
    _bits_per_sample = 16;
    _channels = 1;
    _audio_data_rate = 0;
    _panning_mode = 0;
    _field_panning = 1;
    _name = Text(ids::kDefaultFormatName);
    _profile_name.clear();
    _profile_description.clear();
    _capture_format = 0;
    _mpeg_type = kMpeg1;
    _prefilter = 0;
    _draft_mode = 0;
    _capture_encoding = 0;
    _spare_flag = 0;
    _disc_type = kNoDisc;
    _high_rate_preset = 0;
    _container_variant = 0;
}

bool MovieFormat::IsEqual(const MovieFormat& other) const {
    // Compressors are compared by their listed name, so two spellings that lead to the same
    // compressor count as equal. _field_panning, _surround_playback and _capture_format take no
    // part in the comparison.
    return _name == other._name && _video_enabled == other._video_enabled &&
           GetVideoCompression(true) == other.GetVideoCompression(true) && _width == other._width &&
           _height == other._height && _video_standard == other._video_standard && _rate == other._rate &&
           _scale == other._scale && _quality == other._quality && _interleave == other._interleave &&
           _video_data_rate == other._video_data_rate && _use_quality == other._use_quality &&
           _ignore_compressor_match == other._ignore_compressor_match && _wide == other._wide &&
           _constant_bit_rate == other._constant_bit_rate && _audio_enabled == other._audio_enabled &&
           _audio_compression == other._audio_compression && _sample_rate == other._sample_rate &&
           _bits_per_sample == other._bits_per_sample && _channels == other._channels &&
           _audio_data_rate == other._audio_data_rate && _panning_mode == other._panning_mode &&
           _profile_name == other._profile_name && _profile_description == other._profile_description &&
           _mpeg_type == other._mpeg_type && _high_rate_preset == other._high_rate_preset &&
           _prefilter == other._prefilter && _draft_mode == other._draft_mode &&
           _capture_encoding == other._capture_encoding && _spare_flag == other._spare_flag &&
           _disc_type == other._disc_type && _container_variant == other._container_variant;
}

// ---- Video ---------------------------------------------------------------------------------------

std::string MovieFormat::GetVideoCompression(bool display) const {
    // For display, the name from the compressor list replaces the stored one; a name the list
    // doesn't know is returned as stored.
    if (display) {
        if (Compressor* compressor = GetCompressors().FindByName(_video_compression)) return compressor->GetName();
    }
    return _video_compression;
}

// Null when the compressor list has no entry for the name, which callers have to check.
Compressor* MovieFormat::GetVideoCompressor() const {
    return GetCompressors().FindByName(GetVideoCompression(true));
}

void MovieFormat::SetVideoCompression(const std::string& name) {
    _video_compression = name;
    Compressor* compressor = GetCompressors().FindByName(name);
    // An unknown compressor keeps its name but leaves quality mode and data rate as they were,
    // since there is nothing to derive them from.
    if (compressor == nullptr) return;
    // Quality mode is chosen only for a compressor that offers quality but no data rate.
    _use_quality = compressor->HasQuality() && !compressor->HasDataRate() ? 1 : 0;
    if (name == "DV") _video_data_rate = kDvDataRate;
    if (name == kMpeg4Name || name == kDivxName) {
        // A rate carried over from another compressor may lie outside this one's range; it is then
        // replaced by the compressor's default, while a rate within the range is kept.
        if (_video_data_rate < compressor->GetMinDataRate(false, false) ||
            _video_data_rate > compressor->GetMaxDataRate()) {
            int fallback = 0;
            _video_data_rate = compressor->GetDefaultDataRate(fallback, _video_standard, false);
        }
    }
}

void MovieFormat::SetVideoStandard(int32_t standard) {
    // Setting the same standard again returns here, so a frame rate chosen by hand survives.
    if (standard == _video_standard) return;
    _video_standard = standard;
    struct HeightPair {
        int32_t ntsc, pal;
    };
    static constexpr HeightPair kHeights[] = {{120, 144}, {240, 288}, {480, 576}};
    // Only the usual heights are converted, such as 240 to 288 and back; any other height and
    // every width stay. Leaving the loop after a match keeps the height from being changed twice.
    for (const HeightPair& pair : kHeights) {
        if (standard != kNtsc && _height == pair.ntsc) {
            _height = pair.pal;
            break;
        }
        if (standard == kNtsc && _height == pair.pal) {
            _height = pair.ntsc;
            break;
        }
    }
    SetStandardFrameRate(standard != kNtsc);
}

// Every standard other than NTSC runs at 25 / 1.
void MovieFormat::SetStandardFrameRate(bool pal) {
    _rate = pal ? kPalRate : kNtscRate;
    _scale = pal ? 1 : kNtscScale;
}

void MovieFormat::ResetFrameRate(bool halve) {
    SetStandardFrameRate(_video_standard != kNtsc);
    // Doubling the scale halves the rate without rounding: 25 / 1 becomes 25 / 2, or 12.5, and
    // 30000 / 1001 becomes 30000 / 2002.
    if (halve) _scale *= 2;
}

bool MovieFormat::SetVideo16x9(int32_t value) {
    // Only the value 1 turns wide on; every other number, not just 0, turns it off.
    _wide = value == 1 ? 1 : 0;
    return _wide != 0;
}

// ---- Audio ---------------------------------------------------------------------------------------

const WAVEFORMATEX& MovieFormat::GetWaveFormat() {
    // Refills a member and returns a reference to it, so the next call overwrites what an earlier
    // caller still refers to. Copy the result to keep it.
    _wave_format = {};
    _wave_format.wFormatTag = 1;
    _wave_format.nChannels = WORD(_channels);
    _wave_format.nSamplesPerSec = DWORD(_sample_rate);
    // Bytes per sample across all channels: 16 bits * 2 channels / 8 = 4. The lower bound of 1
    // keeps the alignment from becoming 0 with empty settings.
    _wave_format.nBlockAlign = WORD(std::max(1, _bits_per_sample * _channels / 8));
    _wave_format.wBitsPerSample = WORD(_bits_per_sample);
    // Needs the block alignment set just above: 48000 * 4 = 192000 bytes per second.
    _wave_format.nAvgBytesPerSec = DWORD(_sample_rate) * _wave_format.nBlockAlign;
    return _wave_format;
}

int32_t MovieFormat::GetPcmDataRate() const {
    // The same product as in GetWaveFormat, but without touching its buffer, so it can be const.
    // The defaults give 16000 * 2 = 32000.
    return _sample_rate * std::max(1, _bits_per_sample * _channels / 8);
}

// ---- Presets -------------------------------------------------------------------------------------

void MovieFormat::SetMpegFormat(int preset) {
    // MPEG is set first for every preset, and the MPEG-4 rows replace it below. The video standard
    // must already be right, because it decides size, rate and possibly frame rate. A number that
    // is no preset changes only the compressors, the two mode fields reset here and the
    // interleave.
    SetVideoCompression(kMpegName);
    _audio_compression = kMpegName;
    _high_rate_preset = 0;
    _use_quality = 0;
    if (preset >= 1 && preset <= 15) {
        const MpegPreset& row = kMpegPresets[preset - 1];
        if (row.mpeg_type == kMpeg4) SetVideoCompression(kMpeg4Name);
        _video_enabled = 1;
        _audio_enabled = 1;
        _bits_per_sample = 16;
        _channels = 2;
        _mpeg_type = row.mpeg_type;
        // Rows with -1 leave both the prefilter and the constant bit rate as they were.
        if (row.prefilter >= 0) {
            _prefilter = row.prefilter;
            _constant_bit_rate = row.cbr;
        }
        const bool pal = _video_standard != kNtsc;
        _width = pal ? row.pal_width : row.ntsc_width;
        _height = pal ? row.pal_height : row.ntsc_height;
        if (row.video_rate == 0) {
            Settings* settings = GetSettings();
            // The setting is in bits per second. The result follows it at the time of the call, so
            // the same preset can give different rates later.
            _video_data_rate = settings ? settings->GetDvdDefaultBitrate() / 8 : 0;
        } else if (row.video_rate < 0) {
            _video_data_rate = pal ? 1250000 : 1375000;
            // Set for the one row that takes its rate from the standard. The flag is not stored in
            // an archive.
            _high_rate_preset = 1;
        } else {
            _video_data_rate = row.video_rate;
        }
        _audio_data_rate = row.audio_rate;
        _sample_rate = row.sample_rate;
        if (row.frame_rate == 1) {
            // Gives 12.5 frames per second, whatever the standard.
            _rate = 25;
            _scale = 2;
        } else if (row.frame_rate == 2) {
            SetStandardFrameRate(pal);
        }
        if (row.quality != 0) _quality = row.quality;
    } else if (preset == kCustomPreset) {
        // The custom preset has no row. The compressor follows the MPEG type the format already
        // had, and the remaining values come from the settings.
        SetVideoCompression(_mpeg_type == kMpeg4 ? kMpeg4Name : kMpegName);
        if (Settings* settings = GetSettings()) settings->LoadMakeMpegFormat(*this);
    }
    // Comes last because the interleave depends on the compressor, the standard and the height set
    // above.
    UpdateInterleave();
}

void MovieFormat::SetDiscFormat(int32_t disc_type) {
    // Every disc type other than SVCD and DVD takes preset 2.
    SetMpegFormat(disc_type == kSvcd ? 6 : disc_type == kDvd ? 5 : 2);
    _disc_type = disc_type;
}

void MovieFormat::SetWebFormat() {
    SetMpegFormat(1);
    // Replaces the size that preset 1 has just set; before the call it would be overwritten.
    _width = 240;
    _height = 180;
}

int MovieFormat::GetMpegPreset() const {
    Settings* settings = GetSettings();
    // A custom choice in the settings wins even if the values happen to match a preset.
    if (settings && settings->GetMpegPreset() == kCustomPreset) return kCustomPreset;
    for (int preset = 1; preset <= 15; ++preset) {
        MovieFormat candidate;
        // The standard goes in before the preset, since SetMpegFormat picks the size by it. Each
        // preset is then built in full and compared by size, both data rates and MPEG type, and
        // the first match is the answer. Differences in other fields, such as quality, don't
        // matter.
        candidate.SetVideoStandard(_video_standard);
        candidate.SetMpegFormat(preset);
        if (candidate._width == _width && candidate._height == _height &&
            candidate._video_data_rate == _video_data_rate && candidate._audio_data_rate == _audio_data_rate &&
            candidate._mpeg_type == _mpeg_type)
            return preset;
    }
    return kCustomPreset;
}

std::string MovieFormat::MpegPresetName(int preset) {
    if (preset >= 2 && preset <= 15) return Text(kPresetNames[preset - 2]);
    if (preset == kCustomPreset) return Text(ids::kPresetCustom);
    // Reached by preset 1 and also by any number that is neither in the table nor the custom one.
    return Text(ids::kPresetWeb);
}

// ---- Derived values ------------------------------------------------------------------------------

int64_t MovieFormat::GetSampleRefTime() const {
    int64_t rate = _rate;
    if (rate == 0) {
        TracePrintf("MovieFormat::GetSampleRefTime, rate = 0\n");
        rate = 1;
    }
    // The length of one frame in units of 100 nanoseconds, rounded to the nearest by adding half
    // the rate. 30000 / 1001 gives 333667 and 25 / 1 gives 400000. The product 1001 * 10000000
    // doesn't fit in 32 bits, hence the 64-bit type.
    return (int64_t(_scale) * 10000000 + rate / 2) / rate;
}

double MovieFormat::GetVideoDataRate() const {
    const double fps = _scale != 0 ? double(_rate) / double(_scale) : 0.0;
    Compressor* compressor = GetVideoCompressor();
    // Without a known compressor the picture counts as uncompressed at 3 bytes a pixel: 360 x 288
    // at 25 frames is 7776000 bytes per second.
    if (compressor == nullptr) return double(_width) * _height * fps * 3;
    // The stored rate counts only when the compressor works by data rate and quality mode is off;
    // otherwise the compressor estimates from size, frame rate and quality.
    if (compressor->HasDataRate() && !_use_quality) return _video_data_rate;
    return compressor->GetDataRate(_width, _height, fps, _quality);
}

int32_t MovieFormat::GetAudioDataRate() const {
    // A stored rate takes precedence. Without one, only the default audio compression can be
    // worked out from the sample format; for others the result is 0, meaning not known.
    if (_audio_data_rate != 0) return _audio_data_rate;
    return _audio_compression == GetCompressors().GetDefaultAudioCompression() ? GetPcmDataRate() : 0;
}

double MovieFormat::GetTotalDataRate() const {
    double total = 0;
    if (IsVideoEnabled()) total += GetVideoDataRate();
    if (IsAudioEnabled()) total += GetAudioDataRate();
    // Stays at 1 or above even with both streams off, so the result can be used as a divisor.
    return std::max(total, 1.0);
}

int32_t MovieFormat::GetPeakVideoDataRate() const {
    const int32_t video = static_cast<int32_t>(GetVideoDataRate());
    // Only MPEG-2 gets an allowance or a disc limit; for the other types the peak is the plain
    // rate.
    if (_mpeg_type != kMpeg2) return video;
    const int preset = GetMpegPreset();
    // DVD is tested first and shuts out SVCD, so a format matching the SVCD preset but carrying
    // the DVD disc type is treated as DVD.
    const bool dvd = preset == 5 || _disc_type == kDvd;
    const bool svcd = !dvd && (preset == 6 || _disc_type == kSvcd);
    // Without a disc the peak is ten per cent above the rate: 625000 becomes 687500. The 64-bit
    // product can't overflow on high rates.
    if (!dvd && !svcd) return static_cast<int32_t>(int64_t(video) * 110 / 100);
    const int32_t total_limit = (dvd ? kDvdTotalLimit : kSvcdTotalLimit) / 8;
    const int32_t video_limit = (dvd ? kDvdVideoLimit : kSvcdVideoLimit) / 8;
    // DVD reckons with uncompressed audio whatever the stored audio rate is; SVCD uses the stored
    // rate.
    const int32_t audio = dvd ? GetPcmDataRate() : _audio_data_rate;
    int32_t result = video;
    // Video may take what the audio leaves of the total. For DVD with 48000 Hz, 16-bit stereo that
    // is 1192000 - 192000 = 1000000. For SVCD with 28000 of audio it is 347250 - 28000 = 319250,
    // which the video limit then cuts to 312500.
    if (!_audio_compression.empty()) result = total_limit - audio;
    return std::min(result, video_limit);
}

int32_t MovieFormat::GetMuxOverheadPercent() const {
    if (!IsPlainMovie() || GetVideoCompression(true) != kMpegName) return 0;
    // Constant bit rate is reckoned with ten per cent of overhead, variable with one.
    return _constant_bit_rate ? 10 : 1;
}

int32_t MovieFormat::StandardFromFrameRate(uint32_t rate, uint32_t scale, int32_t settings_standard) {
    // Returns before the division when there is no usable frame rate.
    if (rate == 0 || scale == 0) return settings_standard;
    double fps = double(rate) / double(scale);
    // Half-rate movies are judged by the full rate they come from: 12.5 counts as 25, and 14.985
    // as 29.97.
    if (fps < 16) fps *= 2;
    // The tolerance of 0.2 lets an exact 30 count as NTSC too.
    if (std::fabs(fps - 29.97) < 0.2) return settings_standard == 3 ? 3 : kNtsc;
    // At 25 frames a setting that already names another 25-frame standard is kept; only the two
    // values tested here are turned into PAL.
    if (std::fabs(fps - 25.0) < 0.2 && (settings_standard == kNtsc || settings_standard == 3)) return kPal;
    return settings_standard;
}

int32_t MovieFormat::StandardFromFrameRate() const {
    return StandardFromFrameRate(_rate, _scale, SettingsStandard());
}

void MovieFormat::UpdateInterleave() {
    Compressor* compressor = GetCompressors().FindByName(_video_compression);
    // Without a known compressor the interleave is 0, which the reversal below leaves alone, as it
    // only swaps 1 and 2.
    int32_t interleave = compressor ? compressor->GetInterleave(_video_standard, _height) : 0;
    Settings* settings = GetSettings();
    if (settings && settings->GetReverseInterleave() != 0) {
        if (interleave == 1) {
            interleave = 2;
        } else if (interleave == 2) {
            interleave = 1;
        }
    }
    _interleave = interleave;
}

// ---- Profiles ------------------------------------------------------------------------------------

bool MovieFormat::LoadProfile(const std::string& path) {
    SetDefaults();
    XmlDocument document;
    // A file that can't be loaded leaves the defaults in place and still returns true, so the
    // result does not tell whether a profile was read.
    if (!document.Load(path)) return true;
    ReadProfile(document);
    return true;
}

bool MovieFormat::LoadProfileXml(const std::string& xml) {
    XmlDocument document;
    // Parsed before anything is reset, so on failure the format keeps its values. LoadProfile
    // differs: it has reset them by then.
    if (!document.LoadXml(xml)) return false;
    SetDefaults();
    ReadProfile(document);
    return true;
}

void MovieFormat::ReadProfile(XmlDocument& document) {
    // Reads on top of the defaults, and an element that is absent leaves its value alone. The
    // order matters: the standard comes before the compressor, whose default rate depends on it,
    // and the bit rate and quality come after the compressor, which may change the rate and
    // decides whether quality is used.
    std::string text;
    if (XPathText(document, "/*/@ProfileName", text)) {
        AString translated(text);
        translated.Translate();
        _profile_name = translated;
    }
    if (XPathText(document, "/*/@ProfileDescription", text)) {
        AString translated(text);
        translated.Translate();
        _profile_description = translated;
    }
    if (XPathText(document, "/*/VideoStandard", text)) {
        // The position in this array is the number stored as the standard.
        static const char* const kStandards[] = {"NTSC", "PAL", "SECAM"};
        for (int32_t i = 0; i < 3; ++i) {
            if (text != kStandards[i]) continue;
            _video_standard = i;
            SetStandardFrameRate(i != kNtsc);
        }
    }
    int encoding = -1;
    if (XPathText(document, "/*/Video/EncodingFormat", text)) {
        static const char* const kFormats[] = {"YUV",    "DV", "MJPEG",   "MPEG1", "MPEG2", "MPEG4", "WMV",
                                               "RM",     "ROZ1", "VRMJPEG", "ZL",    "INDEO", "H263"};
        // Runs parallel to the array above, so both need the same order and the loop count of 13.
        // MPEG1 and MPEG2 share one compressor name and are told apart by the MPEG type alone.
        static const char* const kCompressors[] = {"YUV2",     "DV",          "PICVIDEO MJPEG",     "MPEG",
                                                   "MPEG",     kMpeg4Name,    "WindowMedia Stream", "RealMedia Stream",
                                                   "ROZ1",     "VR10 MJPEG",  "ZL CODEC",           "INDEO",
                                                   "H263"};
        for (int i = 0; i < 13; ++i) {
            if (text != kFormats[i]) continue;
            encoding = i;
            SetVideoCompression(kCompressors[i]);
            _mpeg_type = i == 4 ? kMpeg2 : i == 5 ? kMpeg4 : kMpeg1;
        }
    }
    if (XPathText(document, "/*/FormatConstraint", text)) {
        if (text == "DVD") _disc_type = kDvd;
        if (text == "SVCD") _disc_type = kSvcd;
        if (text == "VCD") _disc_type = kVcd;
    }
    if (XPathText(document, "/*/Video/Resolution", text)) {
        // "720x576" gives 720 and 576. Without an "x" the size stays as it was.
        if (const size_t x = text.find('x'); x != std::string::npos) {
            _width = std::atoi(text.substr(0, x).c_str());
            _height = std::atoi(text.substr(x + 1).c_str());
        }
    }
    // Profiles state bits per second: 8000000 is kept as 1000000 bytes.
    if (XPathText(document, "/*/Video/Bitrate", text)) _video_data_rate = std::atoi(text.c_str()) / 8;
    // Read only if the compressor chosen above works by quality. MJPEG, entry 2 of the formats,
    // states it on a scale five times smaller, so 15 becomes 75.
    if (_use_quality && XPathText(document, "/*/Video/EncodingQuality", text))
        _quality = std::atoi(text.c_str()) * (encoding == 2 ? 5 : 1);
    if (XPathText(document, "/*/Video/RateControl", text) && text == "CBR") _constant_bit_rate = 1;
    if (XPathText(document, "/*/Video/AspectRatio", text) && text == "16x9") _wide = 1;
    if (XPathText(document, "/*/Audio/EncodingFormat", text)) {
        static const char* const kAudioFormats[] = {"PCM", "LPCM", "MP1", "MP2", "MP3", "AC3", "WMA"};
        for (int i = 0; i < 7; ++i) {
            if (text != kAudioFormats[i]) continue;
            // The first two names are uncompressed and use the default audio compression. All the
            // others map to MPEG audio, and only they have a bit rate to read.
            if (i >= 2) {
                _audio_compression = kMpegName;
                if (XPathText(document, "/*/Audio/Bitrate", text)) _audio_data_rate = std::atoi(text.c_str()) / 8;
            } else {
                _audio_compression = GetCompressors().GetDefaultAudioCompression();
            }
            break;
        }
    }
    if (XPathText(document, "/*/Audio/SampleRate", text)) _sample_rate = std::atoi(text.c_str());
    if (XPathText(document, "/*/Audio/Channels", text)) _channels = std::atoi(text.c_str());
    if (XPathText(document, "/*/Audio/SampleSize", text)) _bits_per_sample = std::atoi(text.c_str());
}

// ---- Settings form -------------------------------------------------------------------------------

void MovieFormat::ApplyForm(const MovieFormatForm& form) {
    _video_enabled = form.video_enable;
    // Comes before the form's data rate and quality mode, because it can change both and would
    // otherwise override the form.
    SetVideoCompression(form.video_compression);
    _width = form.video_width;
    _height = form.video_height;
    // Also resets rate and scale when the standard changes, so the form's own frame rate has to
    // follow it. The height already set takes part in the conversion: 240 with a change from NTSC
    // to PAL ends up as 288.
    SetVideoStandard(form.video_standard);
    _rate = uint32_t(form.video_rate);
    _scale = uint32_t(form.video_scale);
    _video_data_rate = form.video_data_rate;
    _use_quality = form.use_quality;
    _quality = form.video_quality;
    _interleave = form.video_interleave;
    _prefilter = form.prefilter;
    _draft_mode = form.draft_mode;
    _audio_enabled = form.audio_enable;
    _audio_compression = form.audio_compression;
    _sample_rate = form.audio_rate;
    _bits_per_sample = form.audio_bits;
    _channels = form.audio_channels;
    _audio_data_rate = form.audio_data_rate;
    _mpeg_type = form.mpeg_type;
    _disc_type = form.disc_type;
    SetVideo16x9(form.video_16x9 != 0 ? 1 : 0);
    _constant_bit_rate = form.constant_bit_rate;
}

MovieFormatForm MovieFormat::ToForm() const {
    MovieFormatForm form;
    form.video_enable = _video_enabled;
    // Gives the listed name of the compressor instead of the stored spelling, so applying the form
    // again may store a different string for the same compressor.
    form.video_compression = GetVideoCompression(true);
    form.video_width = _width;
    form.video_height = _height;
    form.video_standard = _video_standard;
    form.video_rate = int32_t(_rate);
    form.video_scale = int32_t(_scale);
    form.video_data_rate = _video_data_rate;
    form.use_quality = _use_quality;
    form.video_quality = _quality;
    form.video_interleave = _interleave;
    form.prefilter = _prefilter;
    form.draft_mode = _draft_mode;
    form.audio_enable = _audio_enabled;
    form.audio_compression = _audio_compression;
    form.audio_rate = _sample_rate;
    form.audio_bits = _bits_per_sample;
    form.audio_channels = _channels;
    form.audio_data_rate = _audio_data_rate;
    form.mpeg_type = _mpeg_type;
    form.disc_type = _disc_type;
    form.video_16x9 = _wide ? 1 : 0;
    form.constant_bit_rate = _constant_bit_rate;
    return form;
}

// ---- Archive form --------------------------------------------------------------------------------

bool MovieFormat::IsCardMjpegName(const std::string& name) {
    // Upper case makes the test independent of spelling. "VR10 MJPEG" qualifies, as it has both
    // JPEG and VR, while "PICVIDEO MJPEG" has only JPEG.
    const std::string upper = text::ToUpper(name);
    return upper.find("JPEG") != std::string::npos &&
           (upper.find("MZQ") != std::string::npos || upper.find("VR") != std::string::npos);
}

void MovieFormat::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The order and width of these values are the file format and have to match the reading of
        // the current layout below, one for one.
        ar << _name << LONG(_video_enabled) << _video_compression << LONG(_width) << LONG(_height)
           << LONG(_video_standard) << DWORD(_rate) << DWORD(_scale) << LONG(_quality) << LONG(_interleave)
           << LONG(_video_data_rate) << LONG(_use_quality) << LONG(_audio_enabled) << _audio_compression
           << LONG(_sample_rate) << LONG(_bits_per_sample) << LONG(_channels) << LONG(_audio_data_rate)
           << _profile_name << _profile_description << LONG(_capture_format);
        // Packs the small values into one word. An MPEG type of 1 with disc type 2 and wide gives
        // 0x01000201. Each value is masked to its width, so a panning mode above 15 would lose its
        // upper bits.
        uint32_t flags = (uint32_t(_mpeg_type) & kMpegTypeMask) | (uint32_t(_disc_type & 0xFF) << kDiscTypeShift) |
                         (uint32_t(_panning_mode & 0xF) << kPanningShift);
        if (_container_variant != 0) flags |= kHasContainerVariant;
        if (_constant_bit_rate) flags |= kCbrBit;
        if (_wide) flags |= kWideBit;
        if (_ignore_compressor_match) flags |= kIgnoreMatchBit;
        if (_spare_flag) flags |= kSpareBit;
        if (_capture_encoding) flags |= kCaptureEncodingBit;
        if (_draft_mode) flags |= kDraftBit;
        if (_prefilter) flags |= kPrefilterBit;
        ar << DWORD(flags);
        // Written only when it is not 0, with a bit in the flags to announce it; the reader takes
        // the extra value only if that bit is set.
        if (flags & kHasContainerVariant) ar << LONG(_container_variant);
        return;
    }
    auto read_int = [&ar] {
        LONG value = 0;
        ar >> value;
        return int32_t(value);
    };
    // Not in the archive, so it is cleared and doesn't linger from the format this object held
    // before.
    _high_rate_preset = 0;
    const auto* movie = dynamic_cast<const Movie*>(ar.m_pDocument);
    // The movie being loaded decides the layout. An archive without a movie as its document is
    // read in the current one.
    if (movie && !movie->GetCurrentLayout()) {
        // The older layout: no standard, and card Motion-JPEG formats without two of the values.
        ar >> _name;
        _video_enabled = read_int();
        ar >> _video_compression;
        _width = read_int();
        _height = read_int();
        // The older layout stores no standard, so the present setting fills it in.
        _video_standard = SettingsStandard();
        _rate = uint32_t(read_int());
        _scale = uint32_t(read_int());
        _quality = read_int();
        _interleave = read_int();
        _video_data_rate = read_int();
        // Has to be known before the next value, since card formats lack it. Reading it anyway
        // would shift every value after it.
        const bool card = IsCardMjpegName(_video_compression);
        _use_quality = card ? 0 : read_int();
        _audio_enabled = read_int();
        ar >> _audio_compression;
        _sample_rate = read_int();
        _bits_per_sample = read_int();
        _channels = read_int();
        _audio_data_rate = card ? 1000 : read_int();
        // Holds a value that is no longer used, read only to move the archive on to whatever
        // follows.
        read_int();
        _container_variant = 0;
        return;
    }
    ar >> _name;
    _video_enabled = read_int();
    ar >> _video_compression;
    _width = read_int();
    _height = read_int();
    _video_standard = read_int();
    _rate = uint32_t(read_int());
    _scale = uint32_t(read_int());
    _quality = read_int();
    _interleave = read_int();
    _video_data_rate = read_int();
    _use_quality = read_int();
    _audio_enabled = read_int();
    ar >> _audio_compression;
    _sample_rate = read_int();
    _bits_per_sample = read_int();
    _channels = read_int();
    _audio_data_rate = read_int();
    ar >> _profile_name >> _profile_description;
    _capture_format = read_int();
    DWORD flags = 0;
    ar >> flags;
    // Undoes the packing with the same masks and shifts; flags come back as exactly 0 or 1,
    // whatever non-zero number they had when stored.
    _mpeg_type = int32_t(flags & kMpegTypeMask);
    _disc_type = int32_t((flags >> kDiscTypeShift) & 0xFF);
    _panning_mode = int32_t((flags >> kPanningShift) & 0xF);
    _constant_bit_rate = (flags & kCbrBit) ? 1 : 0;
    _wide = (flags & kWideBit) ? 1 : 0;
    _ignore_compressor_match = (flags & kIgnoreMatchBit) ? 1 : 0;
    _spare_flag = (flags & kSpareBit) ? 1 : 0;
    _capture_encoding = (flags & kCaptureEncodingBit) ? 1 : 0;
    _draft_mode = (flags & kDraftBit) ? 1 : 0;
    _prefilter = (flags & kPrefilterBit) ? 1 : 0;
    _container_variant = (flags & kHasContainerVariant) ? read_int() : 0;
}

// ---- Texts ---------------------------------------------------------------------------------------

std::string MovieFormat::FormatFrameRate(uint32_t rate, uint32_t scale) {
    // Treats a missing scale as 1, which avoids a division by zero below.
    if (scale == 0) scale = 1;
    const uint32_t whole = rate / scale;
    const double exact = double(rate) / double(scale);
    char text[32];
    // Only these whole rates appear without decimals: 25 / 1 gives "25", but 24 / 1 gives "24.00"
    // and 30000 / 1001 gives "29.97".
    if (exact == double(whole) &&
        (whole == 5 || whole == 10 || whole == 12 || whole == 15 || whole == 25 || whole == 30)) {
        std::snprintf(text, sizeof text, "%u", whole);
    } else {
        std::snprintf(text, sizeof text, "%.2f", exact);
    }
    return text;
}

uint32_t MovieFormat::ParseFrameRate(const std::string& text) {
    float x = 0;
    // Text that is no number, zero, negative or above a million gives 0. The negated test also
    // catches NaN, and the upper bound keeps x * 1000 within 32 bits.
    if (std::sscanf(text.c_str(), "%f", &x) != 1 || !(x > 0) || x > 1e6f) return 0;
    if (x == std::trunc(x)) return uint32_t(x);
    // A fraction is returned in thousandths, to be divided by the 1000 that ParseFrameScale gives
    // for the same text: "29.97" becomes 29970 / 1000. The small addition keeps a float just below
    // the whole number from being cut to 29969.
    return uint32_t(x * 1000 + 0.05);
}

uint32_t MovieFormat::ParseFrameScale(const std::string& text) {
    float x = 0;
    // Has to turn down the same texts as ParseFrameRate; the scale is then 1, so the pair stays
    // divisible.
    if (std::sscanf(text.c_str(), "%f", &x) != 1 || !(x > 0) || x > 1e6f) return 1;
    return x == std::trunc(x) ? 1 : 1000;
}

std::string MovieFormat::ChannelsText(int32_t channels, int32_t bits) {
    const bool stereo = channels == 2;
    // With -1 for the bits the text names only the channels. Otherwise anything but 16 is shown as
    // 8 bits, and anything but two channels as mono.
    if (bits == -1) return Text(stereo ? ids::kStereo : ids::kMono);
    const bool sixteen = bits == 16;
    return Text(stereo ? (sixteen ? ids::kStereo16 : ids::kStereo8) : (sixteen ? ids::kMono16 : ids::kMono8));
}

int32_t MovieFormat::ChannelsFromText(const std::string& text) {
    // Compares with the loaded resource texts, so it understands only what ChannelsText returns in
    // the same language. Any other text counts as mono.
    return text == Text(ids::kStereo8) || text == Text(ids::kStereo16) || text == Text(ids::kStereo) ? 2 : 1;
}

int32_t MovieFormat::BitsFromText(const std::string& text) {
    // The texts without a bit depth give 8, as does unknown text.
    return text == Text(ids::kMono16) || text == Text(ids::kStereo16) ? 16 : 8;
}

std::string MovieFormat::SampleRateText(int32_t rate) {
    for (const RateText& entry : kSampleRateTexts) {
        if (entry.rate == rate) return Text(entry.text);
    }
    char text[32];
    // For rates outside the table: 96000 becomes "96 kHz".
    std::snprintf(text, sizeof text, "%.0f kHz", rate * 0.001);
    return text;
}

int32_t MovieFormat::SampleRateFromText(const std::string& text) {
    for (const RateText& entry : kSampleRateTexts) {
        if (text == Text(entry.text)) return entry.rate;
    }
    // Any text not in the table gives 16000, the sample rate of SetDefaults. The "kHz" texts made
    // above therefore do not turn back into their rate.
    return 16000;
}

}  // namespace fw
