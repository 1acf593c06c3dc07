/*
 * Supplies the default behaviour of a capture device: previewing and recording do nothing, while
 * format presets, frame sizes and sound-card audio work in full. Presets start at an index, go
 * through GetFormatPreset or GetTypePreset to a Build method, and end as a filled MovieFormat;
 * nothing here pushes one to a device. Most steps call virtual methods, so a device class that
 * overrides one frame size or one builder changes the presets built on it. The video standard held
 * in _capture_format steers sizes, rates and whether a stored custom format may be used. Audio
 * calls look up the mixer afresh each time and keep just the chosen device and input names.
 */
#include "app/capture/capturer.h"

#include "app/audio/audio_mixer.h"
#include "app/capture/capture_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/output_settings.h"
#include "app/foundation/settings.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/uikit/message_box.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

// Registers the class for creation by its runtime class, which Clone relies on. A derived class
// needs its own pair of serial macros, or Clone would create an object of the nearest base that
// has them.
IMPLEMENT_SERIAL(Capturer, RefObject, VERSIONABLE_SCHEMA | 1)

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// The match is case-sensitive and needs the four letters together, so "PICVIDEO MJPEG" does not
// count as MPEG: its J stands between the M and the P.
bool ContainsMpeg(const std::string& name) {
    return name.find("MPEG") != std::string::npos;
}

int SettingsStandard() {
    Settings* settings = GetSettings();
    // Without settings the standard falls back to PAL, so a capturer can be constructed before the
    // settings exist.
    return settings ? settings->GetVideoStandard() : MovieFormat::kPal;
}

bool AudioEnabled() {
    Settings* settings = GetSettings();
    return settings ? settings->GetCaptureAudioEnable() != 0 : true;
}

// The stored capture format of `section` when one was saved there.
bool LoadStored(MovieFormat& format, bool mpeg) {
    Settings* settings = GetSettings();
    if (!settings)
        return false;
    MovieFormatForm form;
    // The form is read just to learn whether the section was ever saved; its contents are dropped.
    // When nothing was saved, `format` is left as the caller passed it.
    if (!settings->ReadCaptureForm(mpeg ? "Capture mpeg" : Settings::GetCaptureSection(), form))
        return false;
    return mpeg ? settings->LoadCaptureMpegFormat(format) : settings->LoadCaptureFormat(format);
}

}  // namespace

Capturer::Capturer() {
    // The standard must be set from the start, since every preset builder takes it from
    // _capture_format through GetVideoStandard.
    _capture_format.SetVideoStandard(SettingsStandard());
}

Capturer::~Capturer() = default;

Capturer* Capturer::Clone() const {
    // GetRuntimeClass is virtual, so the copy has the class of the actual device rather than the
    // base. The result is null when the object cannot be created.
    auto* copy = static_cast<Capturer*>(GetRuntimeClass()->CreateObject());
    if (copy) {
        // A fresh capturer carries kVirtualName; clearing it leaves the copy with no name instead
        // of that placeholder.
        copy->_name.clear();
        copy->_device_name.clear();
    }
    return copy;
}

void Capturer::ShowConnectionHint() {
    ShowMessageBox(Text(ids::kCaptureConnectHint), std::string(), 16);
}

void Capturer::Close() {
    // Just stops the preview through the virtual call; _state is not touched here, so a device
    // class that opens something has to reset the state itself for IsOpen to turn false.
    StopPreview();
}

int Capturer::StopLevelMeter() {
    return _level_meter.Off() ? 1 : 0;
}

void Capturer::SetCaptureFileName(const std::string& name) {
    if (IsOpen())
        _capture_file_name = name;
}

int Capturer::SelectVideoInput(int kind) {
    _video_input = kind;
    return kind;
}

void Capturer::GrabFrame(RefPtr<Dib>& out) {
    // Clears the caller's pointer so that a frame from an earlier grab is not taken for a new one.
    out = nullptr;
}

void Capturer::SetPreviewWindow(CWnd* window, const RECT& rect) {
    // The window is kept as a bare pointer and is not owned; passing null detaches it.
    _preview_window = window;
    _preview_rect = rect;
}

bool Capturer::GetCaptureCounters(int32_t& frames, int32_t& dropped) {
    // Both counters are zeroed even though the call reports failure, so a caller that ignores the
    // result still reads defined values.
    frames = 0;
    dropped = 0;
    return false;
}

std::string Capturer::GetCaptureFileExtension() {
    // The extension follows the compression of the stored capture format, so it can change with
    // SetCaptureFormat. GetCaptureFileFilter makes the same test, which keeps the two in step.
    return Text(ContainsMpeg(_capture_format.GetVideoCompression(false)) ? 50295 : 50294);
}

std::string Capturer::GetCaptureFileFilter() {
    return Text(ContainsMpeg(_capture_format.GetVideoCompression(false)) ? 50302 : 50304);
}

bool Capturer::IsCompressorSupported(Compressor* compressor) {
    // IsKindOf also accepts classes derived from MjpegSwCompressor, and a null compressor is
    // refused. BuildCustomPreset depends on the null check, because it passes on whatever the
    // stored format returns.
    return compressor && compressor->IsKindOf(RUNTIME_CLASS(MjpegSwCompressor));
}

int Capturer::GetFrameWidth(bool pal, bool half, bool maximum, int) {
    // The base ignores the size index; it is there for devices whose presets differ in size. The
    // maximum comes from a virtual method: 720 for PAL gives 360 when halved, 608 for NTSC gives
    // 304.
    const int width = maximum ? GetMaxFrameWidth(pal) : Settings::GetFrameWidth();
    return half ? width / 2 : width;
}

int Capturer::GetFrameHeight(bool pal, bool half, bool maximum, int) {
    const int height = maximum ? GetMaxFrameHeight(pal) : Settings::GetFrameHeightFor(pal ? 1 : 0);
    return half ? height / 2 : height;
}

void Capturer::SetFrameSize(MovieFormat& format, bool half_width, bool half_height, bool maximum) {
    // PAL or NTSC is taken from the format passed in, not from the capturer's own standard. The -1
    // stands in for a size index, as no preset row is involved.
    const bool pal = format.IsPal() != 0;
    format.SetFrameSize(GetFrameWidth(pal, half_width, maximum, -1),
                        GetFrameHeight(pal, half_height, maximum, -1));
}

bool Capturer::IsHalfWidth(const MovieFormat& format) {
    const bool pal = format.IsPal() != 0;
    // A width counts as half when it is half of either the settings' width or the device maximum,
    // because SetFrameSize can produce both. For PAL with the base maximum the second test matches
    // 360.
    return format.GetWidth() == GetFrameWidth(pal, true, false, -1) ||
           format.GetWidth() == GetFrameWidth(pal, true, true, -1);
}

bool Capturer::IsHalfHeight(const MovieFormat& format) {
    const bool pal = format.IsPal() != 0;
    return format.GetHeight() == GetFrameHeight(pal, true, false, -1) ||
           format.GetHeight() == GetFrameHeight(pal, true, true, -1);
}

bool Capturer::IsMaxWidth(const MovieFormat& format) {
    const bool pal = format.IsPal() != 0;
    // Answers whether the width belongs to the device's maximum size, at full or half width: 720
    // or 360 for PAL in the base. A half-width format can therefore pass both this test and
    // IsHalfWidth.
    return format.GetWidth() == GetFrameWidth(pal, true, true, -1) ||
           format.GetWidth() == GetFrameWidth(pal, false, true, -1);
}

int Capturer::GetPresetCount(int type) {
    switch (type) {
        case kTypeDv:
            return 1;
        case kTypeAvi:
        case kTypeMpeg:
            return 4;
        case kTypeProxy:
            return 7;
        default:
            return 0;
    }
}

void Capturer::SplitFormatIndex(int index, int& type, int& preset) {
    // The base has a flat list without types, so the type is -1 and the index is the preset
    // itself. JoinFormatIndex returns the preset unchanged, which makes the two inverse; a device
    // class that overrides one must override the other.
    type = -1;
    preset = index;
}

std::string Capturer::GetFormatTypeName(int type) {
    switch (type) {
        case kTypeDv:
            return Text(ids::kCaptureFormatDv);
        case kTypeAvi:
            return Text(ids::kKindAviButton);
        case kTypeMpeg:
            return Text(ids::kKindMpegButton);
        case kTypeProxy:
            return Text(ids::kCaptureFormatProxy);
        default:
            return {};
    }
}

double Capturer::GetDataRate() {
    // Reads the stored format directly, whereas GetCaptureDataRate goes through the virtual
    // GetCaptureFormat and so follows a device that reports a different format.
    return _capture_format.GetTotalDataRate();
}

double Capturer::GetCaptureDataRate() {
    MovieFormat format;
    GetCaptureFormat(format);
    return format.GetTotalDataRate();
}

bool Capturer::IsCurrent() {
    return GetCurrentCapturer(false) == this;
}

void Capturer::GetCurrentPreset(MovieFormat& format) {
    Settings* settings = GetSettings();
    // The index in the settings belongs to the current capturer alone, as another device may
    // number its presets differently. Any other capturer, or a program without settings, gets the
    // device's default index.
    const int index = IsCurrent() && settings ? settings->GetCaptureFormatIndex() : GetDefaultFormatIndex();
    GetFormatPreset(format, index);
}

void Capturer::GetFormatPreset(MovieFormat& format, int index) {
    // The reset comes first because the builders set only some of the fields, and what the
    // caller's format held before would otherwise show through.
    format.SetDefaults();
    switch (index) {
        case 1:
            format.SetProfileName(Text(ids::kCapturePresetMedium));
            format.SetProfileDescription(Text(ids::kCapturePresetMediumText));
            BuildMediumPreset(format);
            break;
        case 2:
            format.SetProfileName(Text(ids::kCapturePresetHigh));
            format.SetProfileDescription(Text(ids::kCapturePresetHighText));
            BuildHighPreset(format);
            break;
        case 3:
            BuildCustomPreset(format);
            break;
        // Index 0 and any index outside 1 to 3 give the low preset, so a stale or negative index
        // still yields a usable format.
        default:
            format.SetProfileName(Text(ids::kCapturePresetLow));
            format.SetProfileDescription(Text(ids::kCapturePresetLowText));
            BuildLowPreset(format);
            break;
    }
}

void Capturer::BuildPresetRow(MovieFormat& format, int size_index, int quality, int rate, int bits,
                              int channels) {
    const int standard = GetVideoStandard();
    // Anything that is not NTSC is treated as PAL for the frame size and frame rate.
    const bool pal = standard != MovieFormat::kNtsc;
    format.SetVideoStandard(standard);
    // The size index reaches the virtual size methods, and only an override makes use of it. With
    // the base methods all rows get the same frame size and differ in quality and audio alone.
    format.SetFrameSize(GetFrameWidth(pal, false, false, size_index),
                        GetFrameHeight(pal, false, false, size_index));
    format.SetStandardFrameRate(pal);
    format.SetAudioEnabled(AudioEnabled());
    format.SetVideoCompression("PICVIDEO MJPEG");
    format.SetUseQuality(true);
    format.SetVideoQuality(quality);
    format.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
    format.SetPcm(rate, bits, channels);
}

void Capturer::BuildLowPreset(MovieFormat& format) {
    BuildPresetRow(format, 1, 60, 16000, 16, 1);
}
void Capturer::BuildMediumPreset(MovieFormat& format) {
    BuildPresetRow(format, 2, 80, 48000, 16, 2);
}
void Capturer::BuildHighPreset(MovieFormat& format) {
    BuildPresetRow(format, 2, 95, 48000, 16, 2);
}

void Capturer::BuildAviHighPreset(MovieFormat& format) {
    BuildPresetRow(format, 2, 95, 48000, 16, 2);
    format.SetProfileName(Text(ids::kCapturePresetHigh));
    format.SetProfileDescription(Text(ids::kCaptureAviHighText));
}

void Capturer::BuildAviMediumPreset(MovieFormat& format) {
    BuildPresetRow(format, 2, 80, 48000, 16, 2);
    format.SetProfileName(Text(ids::kCapturePresetMedium));
    format.SetProfileDescription(Text(ids::kCaptureAviMediumText));
}

void Capturer::BuildAviLowPreset(MovieFormat& format) {
    // Same quality and audio as the medium row; the size index 0 is what sets it apart, on devices
    // whose frame sizes depend on it.
    BuildPresetRow(format, 0, 80, 48000, 16, 2);
    format.SetProfileName(Text(ids::kCapturePresetLow));
    format.SetProfileDescription(Text(ids::kCaptureAviLowText));
}

void Capturer::BuildNamedHighPreset(MovieFormat& format) {
    format.SetDefaults();
    format.SetProfileName(Text(ids::kCapturePresetHigh));
    format.SetProfileDescription(Text(ids::kCapturePresetHighText));
    BuildHighPreset(format);
}

void Capturer::GetTypePreset(MovieFormat& format, int preset) {
    format.SetDefaults();
    // The numbering runs low 0, medium 1, high 2, custom 3, as in GetFormatPreset, but an unknown
    // preset ends up as medium here and as low there.
    switch (preset) {
        case 0:
            BuildAviLowPreset(format);
            break;
        case 2:
            BuildAviHighPreset(format);
            break;
        case 3:
            BuildCustomPreset(format);
            break;
        default:
            BuildAviMediumPreset(format);
            break;
    }
}

void Capturer::BuildDvPreset(MovieFormat& format) {
    const int standard = GetVideoStandard();
    format.SetDefaults();
    format.SetVideoStandard(standard);
    format.SetVideoCompression("DV");
    format.SetFrameSize(Settings::GetFrameWidthFor(standard), Settings::GetFrameHeightFor(standard));
    format.SetStandardFrameRate(standard != MovieFormat::kNtsc);
    format.SetVideoDataRate(3600000);
    format.SetAudioEnabled(AudioEnabled());
    format.SetPcm(48000, 16, 2);
    format.SetProfileName(Text(ids::kCaptureFormatDv));
    format.SetProfileDescription(Text(ids::kCaptureDvText));
}

void Capturer::BuildCustomPreset(MovieFormat& format) {
    // The compression already in `format` decides which stored section is read, so this must be
    // worked out before the format is overwritten below.
    const bool mpeg = ContainsMpeg(format.GetVideoCompression(false));
    MovieFormat stored;
    // A stored format is used only when it was saved for the present video standard; its frame
    // size and rate would not suit the other one. The compressor must also be one this device
    // supports.
    bool use = LoadStored(stored, mpeg) && stored.GetVideoStandard() == GetVideoStandard();
    if (use) {
        Compressor* compressor = stored.GetVideoCompressor();
        use = IsCompressorSupported(compressor);
    }
    if (use)
        format = stored;
    else
        GetFormatPreset(format, GetDefaultPreviewIndex() == 3 ? 0 : GetDefaultPreviewIndex());
    // These come last because both branches replace the whole format, name and description
    // included.
    format.SetCaptureFormat(true);
    format.SetProfileName(Text(ids::kGrabCustomSize));
    format.SetProfileDescription(Text(ids::kCapturePresetCustomText));
}

void Capturer::BuildAviCustomPreset(MovieFormat& format) {
    MovieFormat stored;
    // Unlike BuildCustomPreset, this does not check the compressor; a matching video standard is
    // enough.
    if (LoadStored(stored, false) && stored.GetVideoStandard() == GetVideoStandard())
        format = stored;
    else
        BuildAviHighPreset(format);
    format.SetCaptureFormat(true);
    format.SetProfileName(Text(ids::kGrabCustomSize));
    format.SetProfileDescription(Text(ids::kCapturePresetCustomText));
}

void Capturer::BuildMpegPreset(MovieFormat& format, int mpeg_type) {
    format.SetMpegFormat(mpeg_type);
    switch (mpeg_type) {
        case 2:
            format.SetProfileName(Text(ids::kCaptureMpegVcd));
            format.SetProfileDescription(Text(ids::kPresetVcd));
            break;
        case 5:
            format.SetProfileName(Text(ids::kCaptureMpegDvd));
            format.SetProfileDescription(Text(ids::kPresetDvd));
            break;
        case 6:
            format.SetProfileName(Text(ids::kCaptureMpegSvcd));
            format.SetProfileDescription(Text(ids::kPresetSvcd));
            break;
        // Other types still get the MPEG format, draft mode and capture encoding, but keep the
        // profile name and description they came with.
        default:
            break;
    }
    format.SetDraftMode(true);
    format.SetCaptureEncoding(true);
}

void Capturer::BuildMpegCustomPreset(MovieFormat& format) {
    MovieFormat stored;
    if (LoadStored(stored, true) && stored.GetVideoStandard() == GetVideoStandard() &&
        ContainsMpeg(stored.GetVideoCompression(false))) {
        // A stored format keeps its own draft and encoding settings; they are set only in the
        // fallback, which uses the same MPEG type 5 as the DVD preset.
        format = stored;
    } else {
        format.SetVideoStandard(GetVideoStandard());
        format.SetMpegFormat(5);
        format.SetDraftMode(true);
        format.SetCaptureEncoding(true);
    }
    format.SetCaptureFormat(true);
    format.SetProfileName(Text(ids::kCaptureMpegCustom));
    format.SetProfileDescription(Text(ids::kCaptureMpegCustomText));
}

void Capturer::GetProxyPreset(MovieFormat& format, int index) {
    const int standard = GetVideoStandard();
    const bool pal = standard != MovieFormat::kNtsc;
    // Fills one proxy preset from a table-like row. Heights are given for PAL and scaled by
    // 120/144 for NTSC: 144 becomes 120 and 288 becomes 240. The widths stay the same.
    auto row = [&](int width, int height, int quality, int rate, int bits, int channels, UINT name) {
        format.SetVideoStandard(standard);
        format.SetVideoCompression("PICVIDEO MJPEG");
        format.SetUseQuality(true);
        format.SetStandardFrameRate(pal);
        format.SetFrameSize(width, pal ? height : height * 120 / 144);
        format.SetVideoQuality(quality);
        format.SetAudioCompression("PCM");
        format.SetPcm(rate, bits, channels);
        format.SetProfileName(Text(name));
        format.SetProfileDescription(Text(ids::kCaptureProxyText));
    };
    switch (index) {
        case 0:
            row(180, 144, 45, 16000, 8, 1, 52346);
            break;
        case 2:
            row(360, 288, 85, 22050, 16, 2, 52348);
            break;
        case 3: {
            // Only the custom case resets the format first; the other rows write over what the
            // caller passed, so fields they do not set keep their values.
            format.SetDefaults();
            MovieFormat stored;
            if (LoadStored(stored, false) && stored.GetVideoStandard() == standard &&
                !ContainsMpeg(stored.GetVideoCompression(false)))
                format = stored;
            else
                row(180, 144, 85, 22050, 16, 2, 52347);
            format.SetCaptureFormat(true);
            format.SetProfileName(Text(ids::kCaptureProxyCustom));
            format.SetProfileDescription(Text(ids::kCaptureProxyCustomText));
            break;
        }
        default:
            row(180, 144, 85, 22050, 16, 2, 52347);
            break;
    }
}

// ---- Audio ----------------------------------------------------------------------------------------

bool Capturer::SetAudioDevice(const std::string& device, const std::string& input) {
    _audio_device = device;
    // An empty input name leaves the mixer alone. The input is switched only when it differs from
    // the current one, and both names are remembered even if no mixer matches the device.
    if (!input.empty()) {
        AudioMixerList* mixers = GetAudioMixers();
        AudioMixer* mixer = mixers ? mixers->Find(device) : nullptr;
        if (mixer && mixer->GetCurrentInput() != input)
            mixer->SelectInput(input, 1, true);
    }
    _audio_input = input;
    return true;
}

int Capturer::GetAudioInputCount() {
    int count = 0;
    AudioMixerList* mixers = GetAudioMixers();
    for (int i = 0; mixers && i < mixers->GetCount(); ++i) {
        AudioMixer* mixer = mixers->GetAt(i);
        // CanUseAudioMixer returns false in the base, so the count stays 0 until a device class
        // accepts some mixers.
        if (!CanUseAudioMixer(mixer))
            continue;
        const int inputs = mixer->GetInputCount();
        // A mixer without separate inputs still counts as one choice. GetAudioInputInfo must walk
        // the list by the same rule, or its indexes would not match this count.
        count += inputs > 0 ? inputs : 1;
    }
    return count;
}

bool Capturer::GetAudioInputInfo(int index, std::string& device, std::string& input, int& id) {
    int position = 0;
    AudioMixerList* mixers = GetAudioMixers();
    for (int i = 0; mixers && i < mixers->GetCount(); ++i) {
        AudioMixer* mixer = mixers->GetAt(i);
        if (!CanUseAudioMixer(mixer))
            continue;
        const int inputs = mixer->GetInputCount();
        // `position` runs on across mixers. With a first mixer of 3 inputs and a second of none,
        // index 3 returns the second mixer's name and an empty input name; index 4 finds nothing,
        // and the outputs stay untouched.
        for (int k = 0; k < (inputs > 0 ? inputs : 1); ++k, ++position) {
            if (position != index)
                continue;
            device = mixer->GetName();
            input = inputs > 0 ? mixer->GetInputName(k) : std::string();
            id = 0;
            return true;
        }
    }
    return false;
}

bool Capturer::GetRecordLevels(int& left, int& right) {
    AudioMixer* mixer = GetCaptureAudioMixer();
    if (!mixer)
        return false;
    int l = 0, r = 0;
    if (!mixer->GetInputLevels(&l, &r, AudioEnabled()))
        return false;
    // A right level of -1 means the mixer gave a single level, so the two sides are worked out
    // from the balance. With level 80 and balance 25, left is 75 * 80 / 100 = 60 and right stays
    // 80.
    if (r == -1) {
        int balance = 0, volume = 0;
        // The result may be ignored: on failure the balance stays 0, and both sides get the full
        // level.
        GetBalanceAndVolume(balance, volume);
        if (balance >= 0) {
            left = (100 - balance) * l / 100;
            right = l;
        } else {
            left = l;
            right = l * (balance + 100) / 100;
        }
        return true;
    }
    left = l;
    right = r;
    return true;
}

bool Capturer::GetBalanceAndVolume(int& balance, int& volume) {
    AudioMixer* mixer = GetCaptureAudioMixer();
    DWORD left = 0, right = 0;
    if (!mixer || !mixer->GetInputVolume(&left, &right))
        return false;
    const int l = static_cast<int>(left), r = static_cast<int>(right);
    // Equal sides are handled first, which also covers 0 and 0, so the divisions below never have
    // a zero divisor.
    if (l == r) {
        balance = 0;
        volume = l;
    } else if (l < r) {
        volume = r;
        // The louder side is the volume and the quieter one sets the balance. Left 50 and right
        // 100 give volume 100 and balance 50; left 100 and right 25 give volume 100 and balance
        // -75.
        balance = 100 - l * 100 / r;
    } else {
        volume = l;
        balance = r * 100 / l - 100;
    }
    return true;
}

void Capturer::SetAudioBalanceAndVolume(int balance, int volume) {
    // The reverse of GetBalanceAndVolume: the side the balance leans to keeps the full volume and
    // the other is reduced. Volume 100 with balance 50 gives left 50 and right 100. The balance is
    // expected within -100 to 100, as it is not clamped.
    int left = volume, right = volume;
    if (balance < 0)
        right = volume * (balance + 100) / 100;
    else if (balance > 0)
        left = (100 - balance) * volume / 100;
    if (AudioMixer* mixer = GetCaptureAudioMixer())
        mixer->SetInputVolume(static_cast<DWORD>(left), static_cast<DWORD>(right));
}

bool Capturer::IsRecordLevelAdjustable() {
    AudioMixer* mixer = GetCaptureAudioMixer();
    return mixer && mixer->GetInputCount() > 1;
}

bool Capturer::RecordLevelAvailable() {
    TracePrintf("Capturer::RecordLevelAvailable - ");
    AudioMixer* mixer = GetCaptureAudioMixer();
    int left = 0, right = 0;
    // Reading the levels serves as the probe; the values themselves are thrown away.
    if (mixer && mixer->GetInputLevels(&left, &right, AudioEnabled())) {
        TracePrintf("YES\n");
        return true;
    }
    TracePrintf("NO\n");
    return false;
}

// ---- Picture and standard ---------------------------------------------------------------------------

bool Capturer::IsVideoParameterAvailable(int k) {
    // Hue is offered for NTSC only. The standard comes from the settings, not from this capturer's
    // format, so SetVideoStandard alone does not change the answer.
    return !(k == kHue && SettingsStandard() != MovieFormat::kNtsc);
}

bool Capturer::SetVideoStandard(int standard) {
    // A refused standard leaves the format as it was.
    if (!IsVideoStandardSupported(standard))
        return false;
    _capture_format.SetVideoStandard(standard);
    return true;
}

bool Capturer::IsNativeFrameRate(double rate) {
    // Accepts the full and the half rate of the standard. The comparison is exact, so an NTSC rate
    // has to be computed as 30000.0 / 1001.0; a rounded 29.97 fails.
    if (GetVideoStandard() != MovieFormat::kNtsc)
        return rate == 25.0 || rate == 12.5;
    return rate == 30000.0 / 1001.0 || rate == 15000.0 / 1001.0;
}

void Capturer::FitFrameWidth(int& width, int& height, int wanted, const std::string& compression) {
    Compressor* compressor = compression.empty() ? nullptr : GetCompressors().FindByName(compression);
    // A compressor may limit which sizes it can encode, so it gets both dimensions by reference.
    // Without a known compressor the wanted width is taken as it is and the height is left alone;
    // FitFrameHeight mirrors this.
    if (compressor)
        compressor->SnapWidth(width, height, wanted, GetVideoStandard() != MovieFormat::kNtsc, IsWideScreen(),
                              true);
    else
        width = wanted;
}

void Capturer::FitFrameHeight(int& width, int& height, int wanted, const std::string& compression) {
    Compressor* compressor = compression.empty() ? nullptr : GetCompressors().FindByName(compression);
    if (compressor)
        compressor->SnapHeight(width, height, wanted, GetVideoStandard() != MovieFormat::kNtsc,
                               IsWideScreen(), true);
    else
        height = wanted;
}

void Capturer::GetDataRateLimits(int type, int& minimum, int& maximum) {
    minimum = 0;
    // Only type 0 has a range, 0 to 375000; any other type gets 0 for both ends.
    maximum = type == 0 ? 375000 : 0;
}

}  // namespace fw
