/*
 * Describes the video encoders a movie can be made with: the frame sizes each one takes, the data
 * rate that a size, frame rate and quality lead to, and the changes a movie format needs to suit
 * it. The base class gives neutral answers and the subclasses replace those that differ. In the
 * base, the longer forms of the size methods drop one argument and call the shorter forms; DivX
 * defines the longer ones, since that argument picks its table. InitializeParameters turns a
 * finished MovieFormat into settings on the encoder itself.
 */
#include "app/model/render/compressor.h"

#include "app/model/render/compressor_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/codec/params.h"
#include "common/interfaces/divx_encoder.h"
#include "platform/multimedia/vcm.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

// The second argument has to be the class's direct base, so the kinds built on VfwCompressor name
// it rather than Compressor.
IMPLEMENT_SERIAL(Compressor, RefObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(VfwCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MjpegVRxxCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MjpegSwCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(IndeoCompressor, VfwCompressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(Roz1Compressor, VfwCompressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(Yuv9Compressor, VfwCompressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ZlCompressor, VfwCompressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(DvCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(RmCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(WmfCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MpegCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(Mpeg4Compressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(DivXCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ShareCompressor, Compressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(YUV2Compressor, VfwCompressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(RGB24Compressor, VfwCompressor, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CSCCompressor, Compressor, VERSIONABLE_SCHEMA | 1)

namespace {

// A {0, 0} row ends each size table, and the search loops stop at a width of 0, so a table without
// it would be read past its end. Row order counts too: on equal distance the earlier row wins, and
// the card and software MJPEG kinds take row 0 as their default size.
constexpr FrameSize kBaseNtsc[] = {{720, 480}, {360, 240}, {180, 120}, {0, 0}};
constexpr FrameSize kBasePal[] = {{720, 576}, {360, 288}, {180, 144}, {0, 0}};
constexpr FrameSize kCardNtsc[] = {{640, 480}, {640, 240}, {608, 464}, {608, 232}, {320, 480},
                                   {320, 240}, {304, 464}, {304, 232}, {0, 0}};
constexpr FrameSize kCardPal[] = {{768, 576}, {768, 288}, {720, 540}, {720, 270}, {384, 576},
                                  {384, 288}, {360, 540}, {360, 270}, {0, 0}};
constexpr FrameSize kSoftNtsc[] = {{720, 480}, {480, 480}, {352, 480}, {352, 240}, {0, 0}};
constexpr FrameSize kSoftPal[] = {{720, 576}, {480, 576}, {352, 576}, {352, 288}, {0, 0}};
constexpr FrameSize kIndeoNtsc[] = {{720, 480}, {360, 240}, {180, 120}, {88, 60}, {0, 0}};
constexpr FrameSize kIndeoPal[] = {{720, 576}, {360, 288}, {180, 144}, {88, 72}, {0, 0}};
constexpr FrameSize kRoz1Ntsc[] = {{720, 480}, {352, 240}, {176, 112}, {0, 0}};
constexpr FrameSize kRoz1Pal[] = {{720, 576}, {352, 288}, {176, 144}, {0, 0}};
constexpr FrameSize kDivX43[] = {{768, 576}, {720, 540}, {640, 480}, {384, 288}, {352, 264},
                                 {320, 240}, {192, 144}, {176, 132}, {160, 120}, {0, 0}};
constexpr FrameSize kDivX169[] = {{1024, 576}, {704, 396}, {512, 288}, {352, 198}, {256, 144}, {0, 0}};

constexpr SizeTables kCardTables{kCardNtsc, kCardPal};
constexpr SizeTables kSoftTables{kSoftNtsc, kSoftPal};
constexpr SizeTables kIndeoTables{kIndeoNtsc, kIndeoPal};
constexpr SizeTables kRoz1Tables{kRoz1Ntsc, kRoz1Pal};

// One rate for each quality step of 5 from 10 to 100, which makes 19 entries.
// MjpegSwCompressor::GetDataRate indexes it with quality / 5 - 2, so its length and that formula
// must change together.
constexpr int kSoftRates[] = {575000, 590000, 610000, 625000, 650000, 675000, 700000, 730000, 770000, 810000,
                              850000, 910000, 980000, 1060000, 1180000, 1330000, 1560000, 2000000, 3000000};

// No installed codec of the codec manager compresses: it opens decompressors only.
constexpr UINT kIcModeCompress = 1;

// A nonzero video standard counts as PAL. Without a settings object the answer is false, so the
// callers fall back to NTSC figures.
bool SettingsArePal() {
    const Settings* settings = GetSettings();
    return settings != nullptr && settings->GetVideoStandard() != 0;
}

int SettingsInt(const std::string& section, const char* name, int fallback) {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, section, name, fallback, false) : fallback;
}

// The unsigned char parameter matters: passing a negative char to toupper or tolower is undefined,
// and names may hold characters above 127.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The lowest byte is the first character: 0x31335649 gives 0x49, 0x56, 0x33, 0x31, which reads
// "IV31".
std::string FourCCText(DWORD code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = char((code >> (8 * i)) & 0xFF);
    return text;
}

// Drops the fraction toward zero, so 2.9 becomes 2.
int Truncate(double value) {
    return static_cast<int>(value);
}

// Sets the numbered values in order; the first refusal ends the run with its result.
HRESULT SetAll(IGetSetParam* params, std::initializer_list<std::pair<LONG, LONG>> values) {
    for (const auto& [id, value] : values) {
        const HRESULT hr = params->SetParam(id, value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

// Compares one dimension only and returns the whole row. A width of 0 in `best` means nothing has
// been taken yet, and the strict comparison keeps the earlier row on a tie: 540 wide is 180 away
// from both 720 and 360 in kBaseNtsc, so 720x480 comes back. An empty table gives {0, 0}.
FrameSize NearestSize(const FrameSize* table, int wanted, bool by_height) {
    FrameSize best{0, 0};
    int best_distance = 0;
    for (const FrameSize* entry = table; entry->width != 0; ++entry) {
        const int distance = std::abs((by_height ? entry->height : entry->width) - wanted);
        if (best.width == 0 || distance < best_distance) {
            best = *entry;
            best_distance = distance;
        }
    }
    return best;
}

bool HasExactSize(const FrameSize* table, int width, int height) {
    for (const FrameSize* entry = table; entry->width != 0; ++entry)
        if (entry->width == width && entry->height == height) return true;
    return false;
}

// Tries to keep the other dimension and gives it up only when the pair is not in the table. With
// kCardNtsc and 320x480, a wanted height of 240 gives 320x240, since that row exists. A wanted
// height of 300 matches no row, so the nearest height decides and the first row with 240 sets both
// values: 640x240.
void SnapToTable(const FrameSize* table, int& width, int& height, int wanted, bool by_height) {
    if (by_height ? HasExactSize(table, width, wanted) : HasExactSize(table, wanted, height)) {
        (by_height ? height : width) = wanted;
        return;
    }
    const FrameSize nearest = NearestSize(table, wanted, by_height);
    width = nearest.width;
    height = nearest.height;
}

std::string UncompressedName() {
    return std::string(AString::LoadResourceString(ids::kUncompressedName));
}

// ---- Compressor ---------------------------------------------------------------------------------

Compressor::Compressor(const std::string& name, bool can_configure)
    : _name(name), _can_configure(can_configure ? 1 : 0) {}

RefObject* Compressor::Clone() const {
    return new Compressor(*this);
}

void Compressor::Configure(CWnd*) {}

bool Compressor::IsValidFrameSize(int width, int height, int pal, int, int spare) const {
    return IsValidFrameSize(width, height, pal, spare);
}

// The base accepts no size, so a kind with a fixed set of sizes must supply its own check.
bool Compressor::IsValidFrameSize(int, int, int, int) const {
    return false;
}

const FrameSize* Compressor::BaseSizes(int pal) {
    return pal ? kBasePal : kBaseNtsc;
}

void Compressor::SnapWidth(int& width, int& height, int wanted, int pal, int, bool standard_sizes) const {
    SnapWidth(width, height, wanted, pal, standard_sizes);
}

// With standard sizes both dimensions are replaced by the row nearest in width. Otherwise only the
// width changes, and a value outside 1 to 1024 becomes 1024 even when it is too small: 0 gives
// 1024, not 1.
void Compressor::SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const {
    if (standard_sizes) {
        const FrameSize nearest = NearestSize(BaseSizes(pal), wanted, false);
        width = nearest.width;
        height = nearest.height;
        return;
    }
    width = (wanted < 1 || wanted > 1024) ? 1024 : wanted;
}

void Compressor::SnapHeight(int& width, int& height, int wanted, int pal, int, bool standard_sizes) const {
    SnapHeight(width, height, wanted, pal, standard_sizes);
}

// Counterpart of SnapWidth: the row nearest in height, or a free height from 1 to 768 where
// anything outside that range becomes 768 and the width stays as it was.
void Compressor::SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const {
    if (standard_sizes) {
        const FrameSize nearest = NearestSize(BaseSizes(pal), wanted, true);
        width = nearest.width;
        height = nearest.height;
        return;
    }
    height = (wanted < 1 || wanted > 768) ? 768 : wanted;
}

void Compressor::GetDefaultFrameSize(int& width, int& height, int pal, int, bool small) const {
    GetDefaultFrameSize(width, height, pal, small);
}

void Compressor::GetDefaultFrameSize(int& width, int& height, int pal, bool) const {
    width = 720;
    height = pal ? 576 : 480;
}

// Derived from GetDataRate for a full frame of the standard at the default quality. The same
// number goes to `rate` and to the return value.
int Compressor::GetDefaultDataRate(int& rate, int pal, bool) {
    rate = GetDataRate(720, pal ? 576 : 480, pal ? 25.0 : 29.97, GetDefaultQuality());
    return rate;
}

// Leaves the caller's rate and scale as they are, so they must hold usable values before the call.
// ConformAudio below works the same way.
void Compressor::GetDefaultFrameRate(uint32_t&, uint32_t&, int) const {}

void Compressor::ConformAudio(int&, int&, int&, int) const {}

int Compressor::GetMinDataRate(bool, bool) {
    TracePrintf("Compressor::GetMinDataRate using default\n");
    return 1000;
}

int Compressor::GetMaxDataRate() {
    TracePrintf("Compressor::GetMaxDataRate using default\n");
    return 1000000;
}

int Compressor::GetDataRate(int, int, double, int) {
    TracePrintf("Compressor::GetDataRate using default\n");
    return 1000;
}

int Compressor::GetQuality(int, int, double, int) {
    TracePrintf("Compressor::GetQuality using default\n");
    return 100;
}

// Sets a lower limit of 80x60 and no upper one. Each dimension is raised on its own, so 40x100
// becomes 80x100 and the aspect ratio may change.
void Compressor::ConformFormat(MovieFormat& format) const {
    format.SetFrameSize(std::max(format.GetWidth(), 80), std::max(format.GetHeight(), 60));
}

bool Compressor::ApplyState(IBaseFilter*) {
    return false;
}

// The standard comes from the settings, not from the first argument. Only a height above half the
// frame gives 1: under NTSC 240 gives 0 and 241 gives 1, while under PAL the border is 288.
int Compressor::GetInterleave(int, int height) const {
    const int frame_height = SettingsArePal() ? 576 : 480;
    return height > frame_height / 2 ? 1 : 0;
}

// A kind without encoder parameters reports success, even for null arguments.
HRESULT Compressor::InitializeParameters(IUnknown*, const MovieFormat*, int, const int*) {
    return S_OK;
}

// ---- VfwCompressor ------------------------------------------------------------------------------

VfwCompressor::VfwCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure)
    : Compressor(name, can_configure), _fcc_type(type), _fcc_handler(handler) {
    _short_name = name;
}

void VfwCompressor::Configure(CWnd*) {
    if (!CanConfigure()) return;
    HIC codec = ICOpen(_fcc_type, _fcc_handler, kIcModeCompress);
    if (codec == nullptr) return;
    ICClose(codec);
    // A cached size of 0 by 0 matches no real frame, so the next GetDataRate works the frame size
    // out again.
    _cached_width = _cached_height = 0;
}

// True exactly when no codec state is stored; the encoder pointer does not change the result.
bool VfwCompressor::ApplyState(IBaseFilter* encoder) {
    // A saved state needs the encoder's codec dialogs, which no compressor filter of this system has.
    return _codec_state.empty() || encoder == nullptr ? _codec_state.empty() : false;
}

int VfwCompressor::GetDataRate(int width, int height, double fps, int) {
    // The codec proposes an image size per frame; the cache holds that, so a new frame rate needs
    // no new question to the codec.
    if (width != _cached_width || height != _cached_height) {
        // Three bytes per pixel, whether or not the codec opens. 320x240 caches 230400 bytes, and
        // at 25 frames a second the method returns 5760000. Quality plays no part.
        int bytes_per_frame = width * height * 3;
        if (HIC codec = ICOpen(_fcc_type, _fcc_handler, kIcModeCompress)) ICClose(codec);
        _cached_width = width;
        _cached_height = height;
        _cached_rate = bytes_per_frame;
    }
    // The frame rate is applied after the cache, so one cached size serves every rate.
    return Truncate(double(_cached_rate) * fps);
}

bool VfwCompressor::IsRecommended() const {
    return Lower(_name).find("cinepak") != std::string::npos;
}

// For the three listed handlers, width and height are capped separately at 640 and 480, so 720x480
// becomes 640x480. Upper makes the match work for codes stored in lower case. The base call then
// applies the 80x60 minimum to every handler.
void VfwCompressor::ConformFormat(MovieFormat& format) const {
    const std::string handler = Upper(FourCCText(_fcc_handler));
    if (handler == "IV31" || handler == "IV41" || handler == "IV32")
        format.SetFrameSize(std::min(format.GetWidth(), 640), std::min(format.GetHeight(), 480));
    Compressor::ConformFormat(format);
}

bool VfwCompressor::CanCompress(int, int) {
    HIC codec = ICOpen(_fcc_type, _fcc_handler, kIcModeCompress);
    if (codec == nullptr) return false;
    ICClose(codec);
    return false;
}

// ---- MJPEG ----------------------------------------------------------------------------------------

MjpegVRxxCompressor::MjpegVRxxCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure,
                                         bool filter_backed)
    : Compressor(name, can_configure), _fcc_type(type), _fcc_handler(handler), _filter_backed(filter_backed) {
    _short_name = "MJPEG";
    _encoding_format = 9;
}

bool MjpegVRxxCompressor::IsRecommended() const {
    // The maker's capture card is not made for this system.
    return false;
}

void MjpegVRxxCompressor::Configure(CWnd*) {
    if (_filter_backed || !CanConfigure()) return;
    if (HIC codec = ICOpen(_fcc_type, _fcc_handler, kIcModeCompress)) ICClose(codec);
    _cached_width = _cached_height = 0;
}

// Success here means there is nothing to apply: no stored codec state, and not the filter-backed
// variant, which answers false in every case.
bool MjpegVRxxCompressor::ApplyState(IBaseFilter*) {
    if (_filter_backed) return false;
    return _codec_state.empty();
}

bool MjpegVRxxCompressor::IsValidFrameSize(int width, int height, int pal, int) const {
    return HasExactSize(kCardTables.For(pal), width, height);
}

// The standard-sizes flag is ignored, since the result has to be a row of the card table in any
// case. SnapHeight does the same with the height as the wanted side.
void MjpegVRxxCompressor::SnapWidth(int& width, int& height, int wanted, int pal, bool) const {
    SnapToTable(kCardTables.For(pal), width, height, wanted, false);
}

void MjpegVRxxCompressor::SnapHeight(int& width, int& height, int wanted, int pal, bool) const {
    SnapToTable(kCardTables.For(pal), width, height, wanted, true);
}

// Row 0 of the table is the default: 640x480 for NTSC, 768x576 for PAL.
void MjpegVRxxCompressor::GetDefaultFrameSize(int& width, int& height, int pal, bool) const {
    width = kCardTables.For(pal)[0].width;
    height = kCardTables.For(pal)[0].height;
}

// `flag_a` counts only when `flag_b` is set: without `flag_b` the minimum is 500000, with it
// 300000, and with both 200000.
int MjpegVRxxCompressor::GetMinDataRate(bool flag_a, bool flag_b) {
    if (!flag_b) return 500000;
    return flag_a ? 200000 : 300000;
}

// Scales 6000000 linearly by frame area, frame rate and quality, measured against the largest card
// frame at the standard's own rate and quality 100. Under NTSC, 320x240 at 29.97 and quality 100
// has a quarter of the area and gives about 1500000. The reference follows the settings' standard,
// not the size passed in.
int MjpegVRxxCompressor::GetDataRate(int width, int height, double fps, int quality) {
    const bool pal = SettingsArePal();
    const double reference = pal ? 768.0 * 576.0 * 25.0 : 640.0 * 480.0 * 29.97;
    return Truncate(6000000.0 * width * height * quality * fps / (reference * 100.0));
}

void MjpegVRxxCompressor::ConformFormat(MovieFormat& format) const {
    const std::string handler = Upper(FourCCText(_fcc_handler));
    if (handler == "IV31" || handler == "IV41" || handler == "IV32")
        format.SetFrameSize(std::min(format.GetWidth(), 640), std::min(format.GetHeight(), 480));
    Compressor::ConformFormat(format);
}

MjpegSwCompressor::MjpegSwCompressor(const std::string& name) : Compressor(name, false) {
    _short_name = "MJPEG";
    _encoding_format = 2;
}

bool MjpegSwCompressor::IsValidFrameSize(int width, int height, int pal, int) const {
    return HasExactSize(kSoftTables.For(pal), width, height);
}

void MjpegSwCompressor::SnapWidth(int& width, int& height, int wanted, int pal, bool) const {
    SnapToTable(kSoftTables.For(pal), width, height, wanted, false);
}

void MjpegSwCompressor::SnapHeight(int& width, int& height, int wanted, int pal, bool) const {
    SnapToTable(kSoftTables.For(pal), width, height, wanted, true);
}

void MjpegSwCompressor::GetDefaultFrameSize(int& width, int& height, int pal, bool) const {
    width = kSoftTables.For(pal)[0].width;
    height = kSoftTables.For(pal)[0].height;
}

int MjpegSwCompressor::GetMinDataRate(bool flag_a, bool flag_b) {
    if (!flag_b) return 550000;
    return flag_a ? 200000 : 300000;
}

int MjpegSwCompressor::GetDataRate(int width, int height, double fps, int quality) {
    const bool pal = SettingsArePal();
    const double sh = pal ? 576.0 : 480.0;
    const double sf = pal ? 25.0 : 29.97;
    // The clamp keeps the table index between 0 and 18; a quality below 10 would otherwise give a
    // negative one.
    const int q = std::clamp(quality, 10, 100);
    // The table rate holds for a 720-wide full frame at the nominal frame rate and is scaled by
    // pixels per second. Quality 52 gives index 52 / 5 - 2 = 8, so 770000; under NTSC, 352x240 at
    // 29.97 has 0.2444 of the full area, which makes about 188222.
    return Truncate(width * height * fps / (sf * sh * 720.0) * kSoftRates[q / 5 - 2]);
}

// ---- Indeo, ROZ1, YUV9, ZL ------------------------------------------------------------------------

IndeoCompressor::IndeoCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure)
    : VfwCompressor(name, type, handler, can_configure) {
    _short_name = "INDEO";
    _encoding_format = 11;
}

// Free sizes go straight to the base rule for widths, while standard sizes use the Indeo table in
// place of the base table. SnapHeight splits the same way.
void IndeoCompressor::SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const {
    if (!standard_sizes) return Compressor::SnapWidth(width, height, wanted, pal, false);
    SnapToTable(kIndeoTables.For(pal), width, height, wanted, false);
}

void IndeoCompressor::SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const {
    if (!standard_sizes) return Compressor::SnapHeight(width, height, wanted, pal, false);
    SnapToTable(kIndeoTables.For(pal), width, height, wanted, true);
}

void IndeoCompressor::GetDefaultFrameSize(int& width, int& height, int pal, bool) const {
    width = 320;
    height = pal ? 288 : 240;
}

// Estimates the rate from pixels per second, a quality curve and a factor for the width. For
// 320x240 at 15 frames and quality 75 the last case applies: e * k is 1 and the curve gives 199,
// so the result is 199 * 1.3 * 1024, truncated to 264908.
int IndeoCompressor::GetDataRate(int width, int height, double fps, int quality) {
    struct Case {
        double a, b, c, d, k;
    };
    static constexpr Case kCases[4] = {
        {53, 0.8666666666666667, 118, 4.12, 1.7378489600711824e-6},
        {31, 0.5466666666666667, 72, 2.48, 3.4722222222222224e-6},
        {168, 2.3066666666666666, 341, 16.68, 4.344622400177956e-7},
        {94, 1.4, 199, 8.44, 8.680555555555556e-7},
    };
    // The width picks the pair of cases and the frame rate the one within it, so the order of
    // kCases matters: 160 wide at 25 frames uses case 0, 320 wide at exactly 20 frames uses case
    // 3.
    const Case& c = kCases[(width < 200 ? 0 : 2) + (fps > 20 ? 0 : 1)];
    const double e = double(width) * height * fps;
    // Two straight lines that meet at quality 75: in case 0, 53 + 0.8667 * 75 is 118, the start of
    // the second line. Above 75 the rate climbs faster, to 221 at quality 100. Changing a, b or c
    // alone would put a step into the curve.
    const double form = quality < 75 ? c.a + c.b * quality : c.c + c.d * (quality - 75);
    const double level = e * form * c.k;
    // The factor is 1.3 up to 320 wide and then falls in a straight line, to 1.025 at 480 and 0.75
    // at 640. From 720 on, this starting value stays in force.
    double size_factor = 0.75;
    if (width <= 320)
        size_factor = 1.3;
    else if (width < 720)
        size_factor = 1.3 - (width - 320) * 0.00171875;
    return Truncate(level * size_factor * 1024.0);
}

Roz1Compressor::Roz1Compressor(const std::string& name, DWORD type, DWORD handler, bool can_configure)
    : VfwCompressor(name, type, handler, can_configure) {
    _short_name = "ROZ1";
    _encoding_format = 8;
}

// Both dimensions come from the nearest row whatever the flag says, and the current height has no
// influence: under NTSC a wanted 300 gives 352x240.
void Roz1Compressor::SnapWidth(int& width, int& height, int wanted, int pal, bool) const {
    const FrameSize nearest = NearestSize(kRoz1Tables.For(pal), wanted, false);
    width = nearest.width;
    height = nearest.height;
}

void Roz1Compressor::SnapHeight(int& width, int& height, int wanted, int pal, bool) const {
    const FrameSize nearest = NearestSize(kRoz1Tables.For(pal), wanted, true);
    width = nearest.width;
    height = nearest.height;
}

namespace {
// Only exactly 25 or 12.5 frames a second count as the 25 family, because the ratio is compared
// for equality. Any other rate, 24 included, is measured against 29.97.
double Roz1Nominal(double fps) {
    const double ratio = 25.0 / fps;
    return (ratio == 1.0 || ratio == 2.0) ? 25.0 : 29.97;
}
}  // namespace

// Quality 85 stands for 6000000 bits a second at 320x240 (76800 pixels) and the nominal frame
// rate; the final division by 8 turns bits into bytes. At 25 frames that case gives 750000. Area
// and frame rate scale it linearly. Quality is capped at 300 but has no lower limit.
int Roz1Compressor::GetDataRate(int width, int height, double fps, int quality) {
    const int q = std::min(quality, 300);
    const double n = Roz1Nominal(fps);
    const double rate = (q * 6000000.0 / 85.0) / ((76800.0 / (double(width) * height)) * (n / fps)) / 8.0;
    return static_cast<int>(std::lround(rate));
}

// The inverse of GetDataRate: 680 is 85 * 8, so 750000 at 320x240 and 25 frames gives 85 again. It
// truncates where GetDataRate rounds, and the result is not capped at 300. A change to one formula
// needs the matching change here.
int Roz1Compressor::GetQuality(int width, int height, double fps, int data_rate) {
    const double n = Roz1Nominal(fps);
    return Truncate(data_rate * 680.0 * (76800.0 / (double(width) * height)) * (n / fps) / 6000000.0);
}

Yuv9Compressor::Yuv9Compressor(const std::string& name, DWORD type, DWORD handler, bool can_configure)
    : VfwCompressor(name, type, handler, can_configure) {
    _short_name = "YUV9";
}

// 1.125 bytes are 9 bits per pixel: 320x240 at 25 frames gives 2160000.
int Yuv9Compressor::GetDataRate(int width, int height, double fps, int) {
    return Truncate(double(width) * height * fps * 1.125);
}

ZlCompressor::ZlCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure)
    : VfwCompressor(name, type, handler, can_configure) {
    _short_name = "ZL";
}

// Half the YUV9 figure, 4.5 bits per pixel: 320x240 at 25 frames gives 1080000.
int ZlCompressor::GetDataRate(int width, int height, double fps, int) {
    return Truncate(double(width) * height * fps * 0.5625);
}

// ---- DV -------------------------------------------------------------------------------------------

DvCompressor::DvCompressor(const std::string& name) : Compressor(name, false) {
    _short_name = "DV";
    _encoding_format = 1;
}

bool DvCompressor::IsValidFrameSize(int width, int height, int pal, int) const {
    return width == 720 && height == (pal ? 576 : 480);
}

// DV has one size per standard, so the wanted width is ignored and both dimensions are set.
// SnapHeight gives the same result.
void DvCompressor::SnapWidth(int& width, int& height, int, int pal, bool) const {
    width = 720;
    height = pal ? 576 : 480;
}

void DvCompressor::SnapHeight(int& width, int& height, int, int pal, bool) const {
    width = 720;
    height = pal ? 576 : 480;
}

void DvCompressor::GetDefaultFrameSize(int& width, int& height, int pal, bool) const {
    width = 720;
    height = pal ? 576 : 480;
}

// DV runs at a fixed rate, so neither the standard nor a GetDataRate calculation enters into it.
int DvCompressor::GetDefaultDataRate(int& rate, int, bool) {
    rate = kDvDataRate;
    return rate;
}

// The rate is a fraction, which keeps NTSC exact: 30000 / 1001 is 29.97002..., while PAL is 25 /
// 1.
void DvCompressor::GetDefaultFrameRate(uint32_t& rate, uint32_t& scale, int pal) const {
    rate = pal ? 25 : 30000;
    scale = pal ? 1 : 1001;
}

// A sample rate of 32000 or 48000 is kept. Any other is replaced by the fallback if that is one of
// the two, and by 32000 if not: 44100 with fallback 48000 gives 48000, with fallback 44100 it
// gives 32000.
void DvCompressor::ConformAudio(int& sample_rate, int& bits, int& channels, int fallback_rate) const {
    if (sample_rate != 32000 && sample_rate != 48000)
        sample_rate = (fallback_rate == 32000 || fallback_rate == 48000) ? fallback_rate : 32000;
    bits = 16;
    channels = 2;
}

void DvCompressor::ConformFormat(MovieFormat& format) const {
    format.SetFrameSize(720, format.GetVideoStandard() ? 576 : 480);
    int rate = format.GetSampleRate();
    // Here an unsuitable rate becomes 48000, unlike in ConformAudio, which ends at 32000.
    if (rate != 32000 && rate != 48000) rate = 48000;
    format.SetPcm(rate, 16, 2);
}

// Doubles the base answer of 0 or 1, so DV reports 0 or 2.
int DvCompressor::GetInterleave(int standard, int height) const {
    return 2 * Compressor::GetInterleave(standard, height);
}

// ---- Fixed entries --------------------------------------------------------------------------------

RmCompressor::RmCompressor() : Compressor("RealMedia Stream", false) {
    _short_name = "RM";
    _encoding_format = 7;
}

WmfCompressor::WmfCompressor() : Compressor("WindowMedia Stream", false) {
    _short_name = "WMV";
}

MpegCompressor::MpegCompressor() : Compressor("MPEG", false) {
    _short_name = "MPEG";
    _encoding_format = 4;
}

void MpegCompressor::GetDefaultFrameSize(int& width, int& height, int pal, bool small) const {
    width = small ? 352 : 720;
    height = small ? (pal ? 288 : 240) : (pal ? 576 : 480);
}

// In bits these are 1150000 a second for the small frame and 6000000 for the full one.
int MpegCompressor::GetDefaultDataRate(int& rate, int, bool small) {
    rate = small ? 143750 : 750000;
    return rate;
}

// Sets the encoder up in three stages: a block of fixed values for the disc type, then the rate
// mode with its overrides from the settings, then the values taken from the format. Later calls
// may overwrite earlier ones, so their order matters. Where a refusal ends the method, parameters
// already set stay set.
HRESULT MpegCompressor::InitializeParameters(IUnknown* encoder, const MovieFormat* format, int capture,
                                             const int* segment) {
    if (encoder == nullptr || format == nullptr) return E_POINTER;
    ComPtr<IGetSetParam> params;
    if (FAILED(encoder->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(params.GetAddressOf()))) ||
        !params)
        return E_INVALIDARG;

    const int preset = format->GetMpegPreset();
    const bool mpeg2 = format->GetMpegType() == 1;
    const int disc = format->GetDiscType();
    // Either the preset or the disc type is enough to choose a target, so more than one of the
    // three can be true. VCD is tested first below and wins; SVCD wins over DVD in the rate that
    // parameter 248 gets.
    const bool vcd = preset == 2 || disc == 1;
    const bool svcd = preset == 6 || disc == 2;
    const bool dvd = preset == 5 || disc == 3;
    const bool pal = format->GetVideoStandard() != 0;
    int option = format->IsCaptureEncoding() ? 1 : 0;
    int level = 112;
    int quality = format->IsDraftMode() ? 0 : 10000;

    HRESULT hr = S_OK;
    if (vcd) {
        hr = SetAll(params.Get(), {{248, 607456}, {249, 401}, {234, 4}, {243, 112}, {241, 87}, {230, 3}, {233, 1},
                                   {232, 10}, {238, 0}, {244, 8}, {245, 0}, {246, -1}, {247, 0}});
        if (FAILED(hr)) return hr;
    } else if (svcd || dvd) {
        hr = SetAll(params.Get(), {{248, dvd && !svcd ? 3729300 : 1900000}, {249, 401}, {234, 2}, {243, 112},
                                   {241, 87}, {230, 3}, {233, 2}, {232, 10}, {238, 0}, {244, 8}, {245, 0},
                                   {246, -1}, {247, 0}});
        if (FAILED(hr)) return hr;
    } else {
        int h = pal ? 2 : 3;
        // Preset 7 overrides three values: no option for capture encoding, a level that depends on
        // the standard, and an `h` of 3 even for PAL.
        if (preset == 7) {
            option = 0;
            level = pal ? 82 : 112;
            h = 3;
        }
        // A refusal here ends the block but not the set-up.
        SetAll(params.Get(), {{234, mpeg2 ? 2 : 4}, {232, 10}, {233, mpeg2 ? 2 : 1}, {249, 0}, {241, 87}, {230, h},
                              {238, 0}, {244, 8}, {245, 0}, {246, -1}, {247, 0}});
    }

    const std::string key = capture ? "Debug\\Capture MPEG" : "Debug\\Make MPEG";
    // -1 means that the setting is absent and the chosen quality stays. Any other value wins, even
    // over the 0 of draft mode. Captures and finished movies read separate sections.
    const int quality_setting = SettingsInt(key, "MPEG Encode Quality", -1);
    if (quality_setting != -1) quality = quality_setting;
    const int vbr_setting = SettingsInt(key, "MPEG Encode VBR", -1);
    // An explicit setting decides first. Without one, variable rate is used for MPEG-2 only, and
    // not with preset 7 or a format that asks for a constant rate.
    bool vbr = vbr_setting != -1 ? vbr_setting != 0 : (mpeg2 && preset != 7 && !format->IsConstantBitRate());
    // Has to follow the line above: a nonzero segment on DVD or SVCD forces variable rate even
    // when the setting turned it off.
    if (segment != nullptr && *segment != 0 && (dvd || svcd)) vbr = true;

    const int video_rate = static_cast<int>(format->GetVideoDataRate());
    if (FAILED(hr = params->SetParam(231, vbr ? 1 : 0))) return hr;
    // At a constant rate parameter 228 receives the video rate itself. At a variable rate 236
    // receives the video rate and 228 the separate peak. Multiplying by 8 turns bytes into bits.
    int peak = video_rate;
    if (vbr) {
        if (FAILED(hr = params->SetParam(236, video_rate * 8))) return hr;
        peak = format->GetPeakVideoDataRate();
    }
    if (FAILED(hr = params->SetParam(228, peak * 8))) return hr;
    // MPEG-1 at a constant rate below 2000000 bits uses level 20: 143750 bytes a second are
    // 1150000 bits, so it applies there. The next call replaces the 112 which the VCD and SVCD/DVD
    // blocks stored under 243.
    if (!mpeg2 && !vbr && peak * 8 < 2000000) level = 20;
    if (FAILED(hr = params->SetParam(243, level))) return hr;
    // 18 is used only for an NTSC DVD with a nonzero segment; every other combination gets 15.
    if (FAILED(hr = params->SetParam(229, dvd && segment != nullptr && *segment != 0 && !pal ? 18 : 15))) return hr;
    if (FAILED(hr = params->SetParam(235, 0))) return hr;
    const int interleave = format->GetInterleave();
    // MPEG-1 gets 0 whatever the interleave. For MPEG-2, interleave 0 gives 0, 1 gives 2 and any
    // other value gives 3.
    if (!mpeg2 || interleave == 0) {
        if (FAILED(hr = params->SetParam(11, 0))) return hr;
    } else {
        hr = params->SetParam(11, interleave == 1 ? 2 : 3);
    }
    if (FAILED(hr = params->SetParam(1, quality))) return hr;
    if (FAILED(hr = params->SetParam(237, option))) return hr;
    if (FAILED(hr = params->SetParam(220, pal ? 25000 : 29970))) return hr;
    if (FAILED(hr = params->SetParam(239, format->Is16x9() ? 1 : 0))) return hr;
    return params->SetParam(240, 0);
}

Mpeg4Compressor::Mpeg4Compressor(const std::string& name) : Compressor(name, false) {
    _short_name = "MPEG4";
    _encoding_format = 5;
}

int Mpeg4Compressor::GetDefaultDataRate(int& rate, int, bool) {
    rate = 250000;
    return rate;
}

HRESULT Mpeg4Compressor::InitializeParameters(IUnknown* encoder, const MovieFormat* format, int, const int*) {
    if (encoder == nullptr || format == nullptr) return E_POINTER;
    // The MPEG-4 encoder takes its rate through its parameter interface.
    ComPtr<IGetSetParam> params;
    if (FAILED(encoder->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(params.GetAddressOf()))) ||
        !params)
        return E_INVALIDARG;
    // Parameter 1 carries the bit rate here, whereas MpegCompressor sends its quality under that
    // number, so the numbers cannot be shared between the two encoders. The default rate of 250000
    // becomes 2000000.
    return params->SetParam(1, static_cast<LONG>(format->GetVideoDataRate() * 8));
}

DivXCompressor::DivXCompressor() : Compressor("DivX Encoder", false) {
    _short_name = "DivX";
    _encoding_format = 13;
}

// The table depends on the picture shape alone; the video standard is not consulted.
bool DivXCompressor::IsValidFrameSize(int width, int height, int, int wide, int) const {
    return HasExactSize(wide ? kDivX169 : kDivX43, width, height);
}

void DivXCompressor::SnapWidth(int& width, int& height, int wanted, int, int wide, bool) const {
    SnapToTable(wide ? kDivX169 : kDivX43, width, height, wanted, false);
}

void DivXCompressor::SnapHeight(int& width, int& height, int wanted, int, int wide, bool) const {
    SnapToTable(wide ? kDivX169 : kDivX43, width, height, wanted, true);
}

// Both defaults are rows of the matching table, though not the first ones, so the result passes
// IsValidFrameSize.
void DivXCompressor::GetDefaultFrameSize(int& width, int& height, int, int wide, bool) const {
    width = wide ? 704 : 640;
    height = wide ? 396 : 480;
}

int DivXCompressor::GetDefaultDataRate(int& rate, int, bool) {
    rate = 97500;
    return rate;
}

// Audio that already uses the default compression stays untouched. Otherwise it becomes 16-bit
// stereo PCM, keeping 32000, 44100 or 48000 and turning other rates into 48000. The base method is
// not called, so the frame size stays as it is.
void DivXCompressor::ConformFormat(MovieFormat& format) const {
    if (format.GetAudioCompression() == GetCompressors().GetDefaultAudioCompression()) return;
    int rate = format.GetSampleRate();
    if (rate != 32000 && rate != 44100 && rate != 48000) rate = 48000;
    format.SetPcm(rate, 16, 2);
}

HRESULT DivXCompressor::InitializeParameters(IUnknown* encoder, const MovieFormat* format, int capture, const int*) {
    if (encoder == nullptr || format == nullptr) return E_POINTER;
    ComPtr<divx::IDivxEncoderSettings> settings;
    if (FAILED(encoder->QueryInterface(divx::IDivxEncoderSettings::kIid,
                                       reinterpret_cast<void**>(settings.GetAddressOf()))) ||
        !settings)
        return E_INVALIDARG;
    divx::Record record;
    // The record is read, changed in place and written back, so fields not set below keep the
    // encoder's own values.
    if (const HRESULT read = settings->GetSettings(record.Bytes(), divx::kRecordBytes); FAILED(read)) return read;
    // The class of player the frame size fits, with the limits of its decoder's buffer.
    struct Profile {
        int width, height, profile, buffer, peak, initial, cap, width_limit;
    };
    static constexpr Profile kProfiles[] = {
        {176, 144, 4, 262144, 712400, 196608, 128000, 176},
        {352, 288, 5, 1048576, 3650400, 786432, 768000, 352},
        {720, 576, 6, 3145728, 6951200, 2359296, 4000000, 720},
    };
    static constexpr Profile kLarger{0, 0, 0, 6291456, 29902800, 0, 8000000, 1280};
    const Profile* chosen = &kLarger;
    // The first row that holds both width and height wins, so the rows must run from small to
    // large. 352x240 gets profile 5 and 640x480 profile 6; 768x576 is too wide for the last row
    // and keeps kLarger.
    for (const Profile& p : kProfiles)
        if (format->GetWidth() <= p.width && format->GetHeight() <= p.height) {
            chosen = &p;
            break;
        }
    record.SetDouble(divx::kRateCompression, 0.5);
    record.SetDouble(divx::kRateBlur, 0.3);
    record.SetInt(divx::kMinKeyDistance, 50);
    record.SetInt(divx::kMaxKeyDistance, 300);
    record.SetInt(divx::kInterlaced, format->GetInterleave() == 1 ? 1 : 0);
    record.SetInt(divx::kProfile, chosen->profile);
    record.SetInt(divx::kBufferBits, chosen->buffer);
    record.SetInt(divx::kPeakBitRate, chosen->peak);
    record.SetInt(divx::kInitialBufferBits, chosen->initial);
    // The product is formed in 64 bits, so a high rate cannot overflow before the cap applies.
    // 97500 bytes are 780000 bits: that passes at 640x480, but at 352x288 the cap lowers it to
    // 768000.
    record.SetInt(divx::kBitRate,
                  static_cast<int32_t>(std::min<int64_t>(chosen->cap, int64_t(format->GetVideoDataRate()) * 8)));
    record.SetInt(divx::kMaxWidth, chosen->width_limit);
    // A capture takes 3 whatever the size. Otherwise only the 176-wide profile gets 5, and all
    // larger ones get 64.
    record.SetInt(divx::kEffort, capture ? 3 : chosen->width_limit < 352 ? 5 : 64);
    if (chosen->profile == 6) record.SetInt(divx::kProfileFlags, divx::kInterlaceAllowed);
    return settings->SetSettings(record.Bytes(), divx::kRecordBytes);
}

ShareCompressor::ShareCompressor() : Compressor("Talverne Share", false) {
    _short_name = "SHARE";
}

void ShareCompressor::GetDefaultFrameSize(int& width, int& height, int pal, bool) const {
    width = 352;
    height = pal ? 288 : 240;
}

// The quality of 0 has no effect, as GetDataRate ignores it. PAL gives 352 * 288 * 25 * 3 =
// 7603200.
int ShareCompressor::GetDefaultDataRate(int& rate, int pal, bool) {
    rate = GetDataRate(352, pal ? 288 : 240, pal ? 25.0 : 29.97, 0);
    return rate;
}

int ShareCompressor::GetDataRate(int width, int height, double fps, int) {
    return Truncate(double(width) * height * fps * 3);
}

YUV2Compressor::YUV2Compressor() : VfwCompressor("YUV2", 0, 0, false) {
    _encoding_format = 0;
}

// Two bytes per pixel: 720x576 at 25 frames gives 20736000.
int YUV2Compressor::GetDataRate(int width, int height, double fps, int) {
    return Truncate(double(width) * height * fps * 2);
}

RGB24Compressor::RGB24Compressor() : VfwCompressor(UncompressedName() + " (RGB24)", 0, 0, false) {
    _short_name = "RGB24";
}

// Each flag halves the maximum, so both together leave a quarter of kMaxRate.
int RGB24Compressor::GetMinDataRate(bool flag_a, bool flag_b) {
    return kMaxRate / ((flag_a ? 2 : 1) * (flag_b ? 2 : 1));
}

int RGB24Compressor::GetDataRate(int width, int height, double fps, int) {
    return Truncate(double(width) * height * fps * 3);
}

CSCCompressor::CSCCompressor(bool uyvy)
    : Compressor(UncompressedName() + (uyvy ? " (UYVY)" : " (YUY2)"), false), _uyvy(uyvy ? 1 : 0) {
    _short_name = uyvy ? "UYVY" : "YUY2";
}

int CSCCompressor::GetDataRate(int width, int height, double fps, int) {
    return Truncate(double(width) * height * fps * 2);
}

// Builds the 16-bit type for the converter's output from what the source pin delivers, keeping the
// picture size and the other header fields. A connected pin supplies its current type; if that
// query fails, the first type it offers is used. On false, `type` may already have been
// overwritten.
bool CSCCompressor::MakeMediaType(IPin* source, CMediaType& type) const {
    if (source == nullptr) return false;
    AM_MEDIA_TYPE connected{};
    if (SUCCEEDED(source->ConnectionMediaType(&connected))) {
        type = connected;
        // The query allocated the format block, which the caller must free; `type` holds its own
        // copy by then.
        FreeMediaType(connected);
    } else {
        ComPtr<IEnumMediaTypes> types;
        if (FAILED(source->EnumMediaTypes(types.GetAddressOf())) || !types) return false;
        AM_MEDIA_TYPE* first = nullptr;
        if (types->Next(1, &first, nullptr) != S_OK || first == nullptr) return false;
        type = *first;
        // The enumerator allocated the structure as well as its format block, so both are released
        // here, where the branch above frees only the block.
        DeleteMediaType(first);
    }
    // Must come before the cast: only a VIDEOINFOHEADER block of full length has the bitmap header
    // at the place that is written below.
    if (*type.FormatType() != FORMAT_VideoInfo || type.FormatLength() < sizeof(VIDEOINFOHEADER)) return false;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
    BITMAPINFOHEADER& header = info->bmiHeader;
    // A negative height marks a top-down picture, so its absolute value is used: 720 by -480 gives
    // 691200 bytes. The height itself keeps its sign.
    header.biSizeImage = DWORD(header.biWidth) * DWORD(std::abs(header.biHeight)) * 2;
    header.biBitCount = 16;
    header.biCompression = _uyvy ? MakeFourCC('U', 'Y', 'V', 'Y') : MakeFourCC('Y', 'U', 'Y', '2');
    // The subtype has to name the same byte order as biCompression, and the sample size has to
    // equal biSizeImage, because each format detail is held in two places.
    type.SetSubtype(_uyvy ? &MEDIASUBTYPE_UYVY : &MEDIASUBTYPE_YUY2);
    type.SetSampleSize(header.biSizeImage);
    return true;
}

}  // namespace fw
