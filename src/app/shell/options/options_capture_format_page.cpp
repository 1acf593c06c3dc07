/*
 * Lets the user choose how a capture device records: a preset from the device's lists and, where
 * that preset is editable, its compressors, frame size, frame rate, data rate and sound. Edits go
 * into the working copy _format; UpdateVideoControls and UpdateAudioControls then derive choices
 * and enabled states from it, and Refresh writes the fields to the controls. The device comes from
 * the capture manager and can change while another page is active, so OnSetActive compares it with
 * _capturer and reloads. Handlers and update methods also work on the fields alone, with no
 * window. Apart from the flags that silence warnings, settings are written only by StoreOptions
 * with IDOK.
 */
#include "app/shell/options/options_capture_format_page.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/uikit/small_dialogs.h"
#include "app/uikit/tip_text.h"
#include "platform/ui/tooltip.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr UINT kDeviceLabelText = 52354, kMpegAudioText = 52164, kKbitText = 52139, kDataRateText = 50537,
               kQualityText = 50538;
// Indexed by the MPEG mode: ApplyLists adds these texts in this order, so the list position 0, 1
// or 2 is the very value kept in _mpeg_mode.
constexpr UINT kModeTexts[] = {52759, 52760, 52761};
// Shown as the sole audio choice when the video compressor passes the divx test in
// UpdateAudioControls; it is a name for the list, not a text resource.
constexpr const char* kDivXAudio = "Talverne MP3 Encoder";

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
    // The cast to unsigned char matters: plain char may be negative for bytes above 127, and
    // tolower is undefined for such values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

double ReadNumber(const std::string& text) {
    // Created on the first call and kept for the life of the process, so it is never freed.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, c_locale);
    // strtod_l leaves end at the start of the text when it could convert nothing.
    return end == text.c_str() ? 0.0 : value;
}

// Whether a compressor can record a capture at all.
bool CanCapture(Compressor* compressor) {
    // A null compressor is refused first, so callers may pass a list entry unchecked. IsKindOf
    // also matches classes derived from the four named ones.
    return compressor && !compressor->IsKindOf(RUNTIME_CLASS(RmCompressor)) &&
           !compressor->IsKindOf(RUNTIME_CLASS(WmfCompressor)) &&
           !compressor->IsKindOf(RUNTIME_CLASS(MpegCompressor)) &&
           !compressor->IsKindOf(RUNTIME_CLASS(ShareCompressor));
}

// The tips of the two rate radios: their ids already number other texts.
constexpr UINT kQualityRadioTip = 2767, kDataRateRadioTip = 2768;

}  // namespace

// ---- Texts --------------------------------------------------------------------------------------

std::string OptionsCaptureFormatPage::FrameRateText(uint32_t rate, uint32_t scale) {
    // A scale of 0 counts as 1, which keeps both the remainder and the division below defined.
    if (scale == 0)
        scale = 1;
    char text[32];
    // Whole rates get no decimals: 25000 over 1000 gives "25", the same text that
    // UpdateVideoControls offers in the list.
    if (rate % scale == 0) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(rate / scale));
        return text;
    }
    // Always with a point, whatever the locale's decimal sign.
    const long thousandths = std::lround(static_cast<double>(rate) / scale * 1000.0);
    // The rate is rounded to thousandths and printed as two integers, which no locale can alter.
    // 30000 over 1001 is 29.97003, so thousandths is 29970 and the text is "29.970"; the padding
    // to three digits keeps 15015 as "15.015" and not "15.15".
    std::snprintf(text, sizeof text, "%ld.%03ld", thousandths / 1000, thousandths % 1000);
    std::string result = text;
    // Just one trailing zero goes: "29.970" becomes "29.97", which FrameRateFromText must match
    // letter for letter, while 12.5 reads "12.50".
    if (result.back() == '0')
        result.pop_back();
    return result;
}

// The inverse of FrameRateText. The two NTSC rates are matched as text, because 29.97 times 1000
// over 1000 would lose the exact 30000/1001. Both outputs keep what the caller put in them when
// the text holds no positive number.
void OptionsCaptureFormatPage::FrameRateFromText(const std::string& text, uint32_t& rate, uint32_t& scale) {
    if (text == "29.97") {
        rate = 30000;
        scale = 1001;
    } else if (text == "14.985") {
        rate = 30000;
        scale = 2002;
    } else {
        const double value = ReadNumber(text);
        if (value <= 0.0)
            return;
        // Three decimals survive: "12.5" becomes 12500 over 1000, and "25" becomes 25000 over
        // 1000.
        rate = static_cast<uint32_t>(value * 1000.0);
        scale = 1000;
    }
}

// Lists the candidate sizes before the device is asked. Callers drop those the device does not
// accept, so a position in the MPEG size list counts the remaining sizes and must not be used as
// an index into this table. A standard other than kNtsc takes the second pair of lists, and an
// mpeg_type other than 0 the second list of a pair.
std::vector<SIZE> OptionsCaptureFormatPage::MpegFrameSizes(int standard, int mpeg_type) {
    if (standard == MovieFormat::kNtsc)
        return mpeg_type == 0 ? std::vector<SIZE>{{160, 122}, {320, 240}, {352, 240}}
                              : std::vector<SIZE>{{352, 480}, {480, 480}, {640, 480}, {720, 480}};
    return mpeg_type == 0 ? std::vector<SIZE>{{192, 144}, {352, 288}, {384, 288}}
                          : std::vector<SIZE>{{352, 576}, {480, 576}, {720, 576}};
}

// Decided by the compression name, case-sensitively, and asked afresh on each call, so the answer
// follows _format as soon as another compressor is set.
bool OptionsCaptureFormatPage::IsMpeg() const {
    return Contains(_format.GetVideoCompression(false), "MPEG");
}

// ---- Set-up -------------------------------------------------------------------------------------

BOOL OptionsCaptureFormatPage::OnInitDialog() {
    OptionsPage::OnInitDialog();
    // Each box is attached to its control just once; a box that already has a window is left
    // alone, since subclassing it again is not allowed.
    for (auto [box, id] : {std::pair<CComboBox*, int>{&_preset_box, kPresets},
                           {&_kind_box, kKinds},
                           {&_video_box, kVideoCompressor},
                           {&_frame_rate_box, kFrameRate},
                           {&_audio_box, kAudioCompressor},
                           {&_channels_box, kChannels},
                           {&_sample_rate_box, kSampleRate},
                           {&_mpeg_type_box, kMpegType},
                           {&_mpeg_size_box, kMpegSize},
                           {&_mpeg_mode_box, kMpegMode}})
        if (!box->m_hWnd)
            box->SubclassDlgItem(id, this);
    if (!_slider.m_hWnd)
        _slider.SubclassDlgItem(kSlider, this);
    EnableToolTips(TRUE);
    SetDlgItemText(kDescription, "");
    _capturer = CurrentDevice();
    Settings* settings = GetSettings();
    if (_capturer && settings) {
        // The device learns the stored standard and picture shape before ReadPreset asks it for a
        // preset further down.
        _capturer->SetVideoStandard(settings->GetVideoStandard());
        _capturer->SetWideScreen(settings->IsCaptureWideScreen());
    }
    // Without settings the indices keep the values they already had, and the preset is read with
    // those.
    if (settings) {
        _format_index = settings->GetCaptureFormatIndex();
        _avi_index = settings->GetAviIndex();
        _preview_index = settings->GetPreviewIndex();
        _mpeg_index = settings->GetMpegIndex();
    }
    // Has to follow both the choice of _capturer and the loading of _format_index, as it uses the
    // two together.
    ReadPreset(_format_index, _format);
    return TRUE;
}

void OptionsCaptureFormatPage::LoadOptions() {
    if (Settings* settings = GetSettings()) {
        _all_codecs = settings->GetAllCaptureCodecs() ? 1 : 0;
        _mpeg_mode = settings->GetMpegCaptureMode();
    }
}

// Without a device the format passed in stays as it is, so callers get either a filled preset or
// their own unchanged object.
void OptionsCaptureFormatPage::ReadPreset(int index, MovieFormat& format) {
    if (_capturer)
        _capturer->GetFormatPreset(format, index);
}

Capturer* OptionsCaptureFormatPage::CurrentDevice() {
    CaptureManager* manager = GetCaptureManager();
    return manager ? manager->GetCurrentCapturer() : nullptr;
}

// The device selected in the dialog but not yet in force; when none is selected, the current one.
// Null only when there is neither, or no capture manager.
Capturer* OptionsCaptureFormatPage::PendingDevice() {
    CaptureManager* manager = GetCaptureManager();
    Capturer* pending = manager ? manager->GetSelectedCapturer() : nullptr;
    return pending ? pending : CurrentDevice();
}

void OptionsCaptureFormatPage::ProposeDevice(Capturer* capturer) {
    if (CaptureManager* manager = GetCaptureManager())
        manager->SetSelectedCapturer(capturer);
}

// Replaces the indices and the working format by the defaults of the pending device. Edits not yet
// stored are lost, which is why OnSetActive calls this only after a change of device or video
// standard. With no device, everything but _capturer keeps its value.
void OptionsCaptureFormatPage::TakeDeviceDefaults() {
    _capturer = PendingDevice();
    if (!_capturer)
        return;
    _format_index = _capturer->GetDefaultFormatIndex();
    _avi_index = _capturer->GetDefaultAviIndex();
    _preview_index = _capturer->GetDefaultPreviewIndex();
    _mpeg_index = _capturer->GetDefaultMpegIndex();
    // _format_index now belongs to the new device, so the preset has to be read from that device
    // too.
    ReadPreset(_format_index, _format);
    if (Settings* settings = GetSettings())
        _mpeg_mode = settings->GetMpegCaptureMode();
}

BOOL OptionsCaptureFormatPage::OnSetActive() {
    OptionsPage::OnSetActive();
    // The page can be left and entered again while another page selects a device or changes its
    // video standard. Either makes the indices and sizes held here unfit, so they are taken anew.
    if (PendingDevice() != _capturer ||
        (_capturer && _format.GetVideoStandard() != _capturer->GetVideoStandard()))
        TakeDeviceDefaults();
    // The lists come first, then the two switches, then the update methods: UpdateAudioControls
    // reads _audio_on to decide what is enabled. ApplyControls goes last because filling a list
    // drops its selection.
    FillLists();
    _video_on = _format.IsVideoEnabled() ? 1 : 0;
    _audio_on = _format.IsAudioEnabled() ? 1 : 0;
    _rate_mode = 0;
    if (m_hWnd && _capturer)
        SetDlgItemText(kDeviceLabel, Text(kDeviceLabelText) + _capturer->GetName() + " ");
    UpdateAudioControls();
    UpdateVideoControls();
    ApplyControls();
    return TRUE;
}

// Pulls the controls into the fields before the page is hidden, since StoreOptions later works
// from the fields. The page's device is proposed again so that PendingDevice still equals
// _capturer when the options are stored.
BOOL OptionsCaptureFormatPage::OnKillActive() {
    if (m_hWnd)
        UpdateData(TRUE);
    ProposeDevice(_capturer);
    return TRUE;
}

// ---- Kinds and presets --------------------------------------------------------------------------

int OptionsCaptureFormatPage::RememberedPosition(int kind) const {
    // Each kind keeps its own last position, so going to another kind and back finds the former
    // preset. Kinds without a field of their own start at 0, and Remember ignores them.
    switch (kind) {
        case Capturer::kTypeAvi:
            return _avi_index;
        case Capturer::kTypeMpeg:
            return _mpeg_index;
        case Capturer::kTypeProxy:
            return _preview_index;
        default:
            return 0;
    }
}

void OptionsCaptureFormatPage::Remember(int kind, int position) {
    if (kind == Capturer::kTypeAvi)
        _avi_index = position;
    else if (kind == Capturer::kTypeMpeg)
        _mpeg_index = position;
    else if (kind == Capturer::kTypeProxy)
        _preview_index = position;
}

// Rebuilds the kind and preset names from _format_index. A device with format types gets two
// lists, and the index is split into kind and position; any other gets one flat list. An empty
// _kinds is the mark of the flat case, which OnPresetChosen and ApplyLists rely on.
void OptionsCaptureFormatPage::FillLists() {
    _kinds.clear();
    _kind_names.clear();
    _preset_names.clear();
    // With no device the lists are still applied, so that entries of an earlier device leave the
    // screen.
    if (!_capturer) {
        ApplyLists();
        return;
    }
    if (_capturer->GetFormatTypeCount() > 0) {
        int kind = -1, position = 0;
        _capturer->SplitFormatIndex(_format_index, kind, position);
        _shown_kind = kind;
        _preset_position = position;
        // Kinds the device lacks are skipped, so a list position is not a kind number: with kinds
        // 0 and 2 available, position 1 means kind 2. _kinds holds the translation.
        for (int k = 0; k <= 3; ++k)
            if (_capturer->IsFormatTypeAvailable(k)) {
                _kinds.push_back(k);
                _kind_names.push_back(_capturer->GetFormatTypeName(k));
            }
        const auto at = std::find(_kinds.begin(), _kinds.end(), kind);
        // A kind that is not available gives -1, which clears the selection in the box.
        _kind_position = at == _kinds.end() ? -1 : static_cast<int>(at - _kinds.begin());
        for (int p = 0; p < _capturer->GetPresetCount(kind); ++p) {
            MovieFormat preset;
            // Each preset is read into a temporary just for its name; _format is not touched, so
            // refilling the lists keeps the user's edits.
            ReadPreset(_capturer->JoinFormatIndex(kind, p), preset);
            _preset_names.push_back(preset.GetProfileName());
        }
    } else {
        _shown_kind = -1;
        _kind_position = -1;
        _preset_position = _format_index;
        for (int i = 0; i < _capturer->GetFormatCount(); ++i) {
            MovieFormat preset;
            ReadPreset(i, preset);
            _preset_names.push_back(preset.GetProfileName());
        }
    }
    ApplyLists();
}

// Makes a preset the current one: fixes its index, loads its values into _format and derives all
// controls again. A position of -1, which a box without a selection returns, is ignored.
void OptionsCaptureFormatPage::OnPresetChosen(int position) {
    if (!_capturer || position < 0)
        return;
    if (!_kinds.empty()) {
        // JoinFormatIndex is the reverse of the split in FillLists, so the FillLists call below
        // arrives at the same kind and position.
        _format_index = _capturer->JoinFormatIndex(_shown_kind, position);
        Remember(_shown_kind, position);
        FillLists();
    } else {
        _format_index = position;
        if (position != 0)
            _preview_index = position;
        _preset_position = position;
    }
    MovieFormat preset;
    ReadPreset(_format_index, preset);
    if (preset.IsCaptureFormat()) {
        // Another device's custom format is only marked editable: its values would not fit here.
        if (CurrentDevice() == _capturer)
            _format = preset;
        else
            _format.SetCaptureFormat(true);
    } else {
        _format = preset;
    }
    // The switches are taken from the new format before the update methods run, as those read
    // _audio_on.
    _video_on = _format.IsVideoEnabled() ? 1 : 0;
    _audio_on = _format.IsAudioEnabled() ? 1 : 0;
    UpdateAudioControls();
    UpdateVideoControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnKindChosen(int list_position) {
    // Choosing the kind already shown does nothing; otherwise its preset would be loaded again
    // over the user's edits.
    if (!_capturer || list_position < 0 || list_position >= static_cast<int>(_kinds.size()) ||
        list_position == _kind_position)
        return;
    const int kind = _kinds[static_cast<size_t>(list_position)];
    const int position = RememberedPosition(kind);
    // The index must be set before FillLists, which works out the kind, the preset names and
    // _preset_position from it. OnPresetChosen then loads the preset at that position.
    _format_index = _capturer->JoinFormatIndex(kind, position);
    FillLists();
    OnPresetChosen(_preset_position);
}

// ---- Video --------------------------------------------------------------------------------------

void OptionsCaptureFormatPage::UpdateVideoControls() {
    // Derives every video field from _format, the device and the compressor, then, if there is a
    // window, enables and shows the controls to suit. It also corrects _format where a value is
    // not possible, such as a data rate outside the limits. Handlers therefore store their change
    // in _format first, call this, and end with Refresh.
    const bool editable = IsEditable();
    const bool mpeg = IsMpeg();
    Capturer* capturer = _capturer;
    Compressor* compressor = _format.GetVideoCompressor();
    const bool chooser = capturer && capturer->GetCodecChooser() != 0;
    const bool resolution = capturer && capturer->HasResolutionOptions();
    Enable(kAllCodecs, chooser && editable);

    // Compressors.
    _video_choices.clear();
    if (editable && capturer) {
        CompressorList& list = GetCompressors();
        // The list is enumerated again on each update, so the names offered match the compressors
        // present at that moment.
        list.EnumerateAll();
        for (int i = 0; i < list.GetCount(); ++i) {
            Compressor* candidate = list.GetAt(i);
            if (!CanCapture(candidate))
                continue;
            // Listing all codecs widens the test only on a device with a codec chooser; on other
            // devices the check box has no effect.
            const bool listed = (_all_codecs && chooser)
                                    ? capturer->SupportsCompressorWhenListingAll(candidate)
                                    : capturer->IsCompressorSupported(candidate);
            if (listed)
                _video_choices.push_back(candidate->GetName());
        }
    } else {
        // A fixed format offers its own compressor alone, and one entry leaves the box disabled
        // further down.
        _video_choices.push_back(_format.GetVideoCompression(true));
    }
    _video_text = _format.GetVideoCompression(true);
    // A compressor missing from the choices makes the first entry the shown text; _format itself
    // is not changed here.
    if (std::find(_video_choices.begin(), _video_choices.end(), _video_text) == _video_choices.end() &&
        !_video_choices.empty())
        _video_text = _video_choices.front();
    _configurable = compressor && compressor->CanConfigure();

    _width = _format.GetWidth();
    _height = _format.GetHeight();

    // Frame rates.
    _frame_rate_text = FrameRateText(_format.GetVideoRate(), _format.GetVideoScale());
    _frame_rate_choices.clear();
    if (editable && capturer) {
        // The device is handed the format before it is asked which rates are native, so the order
        // of these calls must stay.
        capturer->SetCaptureFormat(_format);
        const bool pal = _format.GetVideoStandard() != MovieFormat::kNtsc;
        const double full = pal ? 25.0 : 30000.0 / 1001.0;
        // The text "29.97" is the one FrameRateFromText turns back into exactly 30000 over 1001.
        if (capturer->IsNativeFrameRate(full))
            _frame_rate_choices.push_back(pal ? "25" : "29.97");
        // 30 and 15 are offered only where the standard's full rate is not native. The list can
        // end up empty, and then the box is disabled.
        if (_frame_rate_choices.empty()) {
            if (capturer->IsNativeFrameRate(30.0))
                _frame_rate_choices.push_back("30");
            if (capturer->IsNativeFrameRate(15.0))
                _frame_rate_choices.push_back("15");
        }
    } else {
        _frame_rate_choices.push_back(_frame_rate_text);
    }

    // Quality or data rate.
    _quality_allowed = editable && compressor && compressor->HasQuality();
    _data_rate_allowed = editable && compressor && compressor->HasDataRate();
    // A compressor with neither setting is recorded as quality 100, which also leaves the slider
    // disabled, since _quality_allowed is false for it. The one named here keeps what the format
    // says.
    if (compressor && !compressor->HasQuality() && !compressor->HasDataRate() &&
        compressor->GetName() != "YUV2") {
        _format.SetUseQuality(true);
        _format.SetVideoQuality(100);
    }
    _rate_mode = _format.IsUseQuality() ? 0 : 1;
    // The slider counts thousandths of the stored rate, and for MPEG eight times that. A stored
    // rate of 150000 shows as 150, or as 1200 for MPEG. OnSliderValue and StoreOptions divide by
    // the same factor.
    _slider_factor = mpeg ? 8 : 1;
    if (_rate_mode == 1) {
        // These limits serve when the format names no compressor object; otherwise the compressor
        // gives its own, the lower one depending on whether the picture has half width or height.
        int minimum = 50000, maximum = 3000000;
        if (compressor) {
            const bool half_width = capturer && capturer->IsHalfWidth(_format);
            const bool half_height = capturer && capturer->IsHalfHeight(_format);
            minimum = compressor->GetMinDataRate(half_width, half_height);
            maximum = compressor->GetMaxDataRate();
        }
        if (mpeg && capturer) {
            int mpeg_minimum = 0, mpeg_maximum = 0;
            capturer->GetDataRateLimits(_format.GetMpegType(), mpeg_minimum, mpeg_maximum);
            // The device's MPEG limits win over the compressor's, but a limit of 0 or less counts
            // as not given and leaves the earlier value.
            if (mpeg_minimum > 0)
                minimum = mpeg_minimum;
            if (mpeg_maximum >= 1)
                maximum = mpeg_maximum;
        }
        // std::clamp needs its lower bound to be no higher than its upper one, so a maximum below
        // the minimum is raised to the minimum.
        const int rate = std::clamp(static_cast<int>(_format.GetStoredVideoDataRate()), minimum,
                                    std::max(minimum, maximum));
        // The corrected rate goes back into _format, so what is shown and what is stored agree.
        _format.SetVideoDataRate(rate);
        // Widened to 64 bits because eight times a large rate may not fit an int before the
        // division.
        _slider_min = static_cast<int>(static_cast<int64_t>(_slider_factor) * minimum / 1000);
        _slider_max = static_cast<int>(static_cast<int64_t>(_slider_factor) * maximum / 1000);
        if (mpeg) {
            // MPEG ends are brought to round hundreds: a minimum of 150000 gives 1200 and then
            // 1300, a maximum of 1030000 gives 8240 and then 8200.
            _slider_min = (_slider_min / 100 + 1) * 100;
            _slider_max = _slider_max / 100 * 100;
        }
        _slider_step = 100;
        _slider_value = static_cast<int>(static_cast<int64_t>(_slider_factor) * rate / 1000);
        // Equal limits leave nothing to choose, so the slider is disabled even if the compressor
        // takes a data rate.
        _slider_enabled = _data_rate_allowed && minimum != maximum;
    } else {
        _slider_min = 0;
        _slider_max = 100;
        _slider_step = 5;
        _slider_value = _format.GetVideoQuality();
        _slider_enabled = _quality_allowed;
    }

    // Resolution.
    if (resolution && capturer) {
        const int standard = _format.GetVideoStandard();
        _half_width = capturer->IsHalfWidth(_format) ? 1 : 0;
        _half_height = capturer->IsHalfHeight(_format) ? 1 : 0;
        _device_size = capturer->IsMaxWidth(_format) ? 1 : 0;
        (void)standard;
    }

    // MPEG.
    const bool software_mpeg = capturer && !Contains(capturer->GetNativeCompressionName(), "MPEG");
    const bool both_modes =
        capturer && capturer->IsMpegCaptureModeAvailable(1) && capturer->IsMpegCaptureModeAvailable(2);
    // With a single mode available, the field is set to it whatever the settings said.
    // StoreOptions does not save the mode in that case, so the user's own choice survives.
    if (mpeg && software_mpeg && !both_modes && capturer) {
        if (capturer->IsMpegCaptureModeAvailable(1))
            _mpeg_mode = 1;
        else if (capturer->IsMpegCaptureModeAvailable(2))
            _mpeg_mode = 2;
    }
    _mpeg_size_choices.clear();
    if (mpeg) {
        const bool full_quality = !capturer || capturer->SupportsFullQualityMpeg();
        // Draft is ticked by force on a device that cannot make full quality MPEG, and its check
        // box is disabled below to match.
        _draft = (_format.IsDraftMode() || !full_quality) ? 1 : 0;
        _mpeg_type = _format.GetMpegType() == 1 ? 1 : 0;
        _constant_rate = _format.IsConstantBitRate() ? 1 : 0;
        const int standard = _format.GetVideoStandard() == MovieFormat::kNtsc ? 0 : 1;
        // _mpeg_size is a position in this filtered list. OnMpegSizeChosen and StoreOptions build
        // the same list again, so a change to the filter has to be made in all three places.
        std::vector<SIZE> accepted;
        for (const SIZE& size : MpegFrameSizes(standard, _mpeg_type))
            if (!capturer || capturer->AcceptsFrameSize(size.cx, size.cy))
                accepted.push_back(size);
        _mpeg_size = -1;
        for (size_t i = 0; i < accepted.size(); ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(accepted[i].cx),
                          static_cast<int>(accepted[i].cy));
            _mpeg_size_choices.push_back(text);
            if (accepted[i].cx == _format.GetWidth() && accepted[i].cy == _format.GetHeight())
                _mpeg_size = static_cast<int>(i);
        }
        // When the format's size is not among the accepted ones, for instance after a change of
        // MPEG type, the first accepted size becomes the format's size and not merely the shown
        // one.
        if (_mpeg_size < 0 && !accepted.empty()) {
            _mpeg_size = 0;
            _format.SetFrameSize(accepted[0].cx, accepted[0].cy);
            _width = accepted[0].cx;
            _height = accepted[0].cy;
        }
    }

    // All above works on fields alone; from here on controls are touched.
    if (!m_hWnd)
        return;
    // Refilling clears the selections; the Refresh or ApplyControls call of the caller sets them
    // again from the text fields.
    ApplyLists();
    const bool video = _format.IsVideoEnabled();
    Enable(kVideoCompressor, _video_choices.size() >= 2);
    SetDlgItemText(kDescription, _format.GetProfileDescription());
    if (CWnd* label = GetDlgItem(kDescription); label && GetDlgItem(kPicture)) {
        CRect bounds, picture;
        label->GetWindowRect(&bounds);
        ScreenToClient(&bounds);
        GetDlgItem(kPicture)->GetWindowRect(&picture);
        ScreenToClient(&picture);
        // The width is fixed to the label's and the height left at 0, because DT_CALCRECT with
        // DT_WORDBREAK wraps at the given width and returns the height needed without drawing.
        CRect text_rect(0, 0, bounds.Width(), 0);
        if (CDC* dc = label->GetDC()) {
            // A fresh device context does not carry the control's font, so it is selected for
            // measuring and the old one put back before the context is released.
            CFont* old = dc->SelectObject(label->GetFont());
            dc->DrawText(_format.GetProfileDescription(), &text_rect, DT_WORDBREAK | DT_CALCRECT);
            dc->SelectObject(old);
            label->ReleaseDC(dc);
        }
        // Centres the text beside the picture. With a text height of 39 and a picture from 20 to
        // 120, half is 19 and centre 73, so the label starts at 54 and is 39 high. The added 1
        // makes up for an odd height halved.
        const int half = text_rect.Height() / 2;
        const int centre = (picture.top + picture.bottom) / 2 + 3;
        label->MoveWindow(bounds.left, centre - half, bounds.Width(), 2 * half + 1);
    }
    Enable(kConfigure, _configurable);
    Enable(kUnused, false);
    // A size can be typed only if the format is editable, video is on and the device takes free
    // sizes.
    const bool sizes = editable && video && capturer && capturer->CanSetFrameSize();
    Enable(kWidth, sizes);
    Enable(kHeight, sizes);
    Enable(kFrameRate, _frame_rate_choices.size() >= 2);
    Enable(kSlider, _slider_enabled);
    Enable(kSliderValue, _slider_enabled);
    SetDlgItemText(kSliderUnit, Text(_rate_mode == 1 ? (mpeg ? kKbitText : kDataRateText) : kQualityText));
    Enable(kQualityRadio, _quality_allowed);
    Enable(kDataRateRadio, _data_rate_allowed);
    // Devices with resolution options get the full and half size buttons in place of the
    // compressor, frame rate and quality controls shown for other devices.
    for (int id : {2550, 2551, kFullWidth, kHalfWidth, kFullHeight, kHalfHeight, kDeviceSize}) {
        Show(id, resolution);
        Enable(id, resolution && editable && video);
    }
    Show(kConfigure, !resolution);
    Show(kQualityRadio, !resolution);
    for (int id : {kFrameRate, kVideoCompressor, 2547, 2552})
        Show(id, !resolution && !mpeg);
    Show(kAllCodecs, !resolution && !mpeg && chooser);
    for (int id : {kWidth, 2542, 2543, kHeight})
        Show(id, !mpeg);
    for (int id : {kMpegSize, 2553, kMpegType, 2555, kDraft})
        Show(id, mpeg);
    for (int id : {kConstantRate, kVariableRate, kConstantRateLabel})
        Show(id, false);
    Show(kMpegMode, mpeg && software_mpeg);
    Show(kMpegModeLabel, mpeg && software_mpeg);
    Enable(kMpegMode, both_modes);
    for (int id : {kMpegSize, kMpegType})
        Enable(id, editable && video);
    Enable(kDraft, editable && video && capturer && capturer->SupportsFullQualityMpeg());
    if (_slider.m_hWnd) {
        // The range is set before the position, since _slider_value is meant within the new limits
        // and might lie outside the old ones.
        _slider.SetRange(_slider_min, _slider_max, TRUE);
        _slider.SetLineSize(_slider_step);
        _slider.SetPageSize(_slider_step);
        _slider.SetPos(_slider_value);
    }
}

// ---- Audio --------------------------------------------------------------------------------------

void OptionsCaptureFormatPage::UpdateAudioControls() {
    // Works out the audio choices from _format, the video compressor and the device. It has to run
    // after each change of video compressor, because some of those fix the audio compression.
    const bool editable = IsEditable();
    const bool mpeg = IsMpeg();
    const std::string video = _format.GetVideoCompression(true);
    const bool divx = Contains(video, "DivX Encoder");
    if (divx)
        _audio_text = kDivXAudio;
    else if (mpeg)
        _audio_text = Text(kMpegAudioText);
    else
        _audio_text = _format.GetAudioCompression().empty() ? "PCM" : _format.GetAudioCompression();
    _audio_choices.clear();
    // The audio text is dictated by the format or the video compressor here, so it is the single
    // choice and the box stays disabled.
    if (!editable || divx || mpeg) {
        _audio_choices.push_back(_audio_text);
    } else {
        const bool all = _all_codecs && _capturer && _capturer->GetCodecChooser() != 0;
        CompressorList& list = GetCompressors();
        for (const std::string& name : list.AudioCompressionChoices(all ? 128 : 0).texts) {
            const std::string lower = Lower(name);
            // The plain PCM entry is wanted when not all codecs are listed. "adpcm" contains
            // "pcm", so the second test is needed to keep those names out.
            if (all || (Contains(lower, "pcm") && !Contains(lower, "adpcm")))
                _audio_choices.push_back(name);
        }
        if (std::find(_audio_choices.begin(), _audio_choices.end(), _audio_text) == _audio_choices.end() &&
            !_audio_choices.empty())
            _audio_text = _audio_choices.front();
    }

    const std::string compression = _format.GetAudioCompression();
    _channels_text = MovieFormat::ChannelsText(_format.GetChannels(), _format.GetBitsPerSample());
    _channels_choices.clear();
    _sample_rate_text = MovieFormat::SampleRateText(_format.GetSampleRate());
    _sample_rate_choices.clear();
    _sample_rate_values.clear();
    if (editable && _capturer) {
        // Offered in the order 1 channel with 8 and 16 bits, then 2 channels with 8 and 16, each
        // asked of the device together with the current compression.
        for (int channels : {1, 2})
            for (int bits : {8, 16})
                if (_capturer->IsAudioFormatSupported(channels, bits, compression))
                    _channels_choices.push_back(MovieFormat::ChannelsText(channels, bits));
        for (int rate : kSampleRates)
            if (_capturer->IsAudioSampleRateSupported(rate, compression)) {
                // Texts and values are added in pairs; ChosenSampleRate takes the value at the
                // index of the text, so neither list may be changed or sorted alone.
                _sample_rate_choices.push_back(MovieFormat::SampleRateText(rate));
                _sample_rate_values.push_back(rate);
            }
    } else {
        _channels_choices.push_back(_channels_text);
        _sample_rate_choices.push_back(_sample_rate_text);
        _sample_rate_values.push_back(_format.GetSampleRate());
    }
    if (!m_hWnd)
        return;
    ApplyLists();
    const bool audio = _audio_on != 0;
    // One choice alone disables a box, as does switched-off sound. For MPEG the channels and the
    // sample rate are disabled as well.
    Enable(kAudioCompressor, _audio_choices.size() >= 2 && audio);
    Enable(kChannels, _channels_choices.size() > 1 && !mpeg && audio);
    Enable(kSampleRate, _sample_rate_choices.size() > 1 && !mpeg && audio);
}

// Prefers the number behind the selected entry, then the number whose text equals
// _sample_rate_text, and only then parses the text. The second way serves when there is no window
// or no selection; the third may lose what rounding in the text has dropped.
int OptionsCaptureFormatPage::ChosenSampleRate() const {
    const int index = _sample_rate_box.m_hWnd ? _sample_rate_box.GetCurSel() : -1;
    if (index >= 0 && index < static_cast<int>(_sample_rate_values.size()))
        return _sample_rate_values[static_cast<size_t>(index)];
    for (size_t i = 0; i < _sample_rate_choices.size() && i < _sample_rate_values.size(); ++i)
        if (_sample_rate_choices[i] == _sample_rate_text)
            return _sample_rate_values[i];
    return MovieFormat::SampleRateFromText(_sample_rate_text);
}

// ---- Handlers -----------------------------------------------------------------------------------

void OptionsCaptureFormatPage::OnVideoCompressorChosen(const std::string& name) {
    if (name.empty())
        return;
    // The compressor is set first: the fitting below passes its name to the device, and
    // GetVideoCompressor then returns the new one.
    _format.SetVideoCompression(name);
    if (_capturer) {
        int width = _format.GetWidth(), height = _format.GetHeight();
        _capturer->FitFrameWidth(width, height, _width, _format.GetVideoCompression(false));
        _format.SetFrameSize(width, height);
    }
    // Quality starts again at 100 with each new compressor, so a setting made for the former one
    // is not carried over.
    if (Compressor* compressor = _format.GetVideoCompressor(); compressor && compressor->HasQuality())
        _format.SetVideoQuality(100);
    UpdateVideoControls();
    // The video compressor can dictate the audio compression, so the audio side is derived again
    // as well.
    UpdateAudioControls();
    Refresh();
}

// Called after the typed numbers have been read into _width and _height. The flag names the box
// just left, and the device fits the frame to that side, starting from the size now in _format.
// The fitted size then replaces the typed one.
void OptionsCaptureFormatPage::OnSizeTyped(bool width) {
    if (!_capturer)
        return;
    int w = _format.GetWidth(), h = _format.GetHeight();
    const std::string compression = _format.GetVideoCompression(false);
    if (width)
        _capturer->FitFrameWidth(w, h, _width, compression);
    else
        _capturer->FitFrameHeight(w, h, _height, compression);
    _format.SetFrameSize(w, h);
    UpdateVideoControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnFrameRateChosen(const std::string& text) {
    _frame_rate_text = text;
    StoreFrameRate();
    UpdateVideoControls();
    Refresh();
}

void OptionsCaptureFormatPage::StoreFrameRate() {
    // Seeded with the present rate, so a text without a usable number stores the old rate again
    // rather than 0.
    uint32_t rate = _format.GetVideoRate(), scale = _format.GetVideoScale();
    FrameRateFromText(_frame_rate_text, rate, scale);
    _format.SetVideoRate(rate);
    _format.SetVideoScale(scale);
}

void OptionsCaptureFormatPage::OnResolutionChosen() {
    if (!_capturer)
        return;
    // Every standard other than kNtsc is treated as PAL, as in the frame rate part of
    // UpdateVideoControls.
    const bool pal = _format.GetVideoStandard() != MovieFormat::kNtsc;
    _format.SetFrameSize(_capturer->GetFrameWidth(pal, _half_width != 0, _device_size != 0, -1),
                         _capturer->GetFrameHeight(pal, _half_height != 0, _device_size != 0, -1));
    UpdateVideoControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnMpegSizeChosen(int position) {
    const int standard = _format.GetVideoStandard() == MovieFormat::kNtsc ? 0 : 1;
    std::vector<SIZE> accepted;
    for (const SIZE& size : MpegFrameSizes(standard, _mpeg_type))
        if (!_capturer || _capturer->AcceptsFrameSize(size.cx, size.cy))
            accepted.push_back(size);
    // Covers -1 from a box without a selection, and an empty list when the device accepts no size.
    if (position < 0 || position >= static_cast<int>(accepted.size()))
        return;
    _mpeg_size = position;
    _format.SetFrameSize(accepted[static_cast<size_t>(position)].cx,
                         accepted[static_cast<size_t>(position)].cy);
    UpdateVideoControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnMpegTypeChosen(int type) {
    _mpeg_type = type == 1 ? 1 : 0;
    // Must reach _format before the update, which reads _mpeg_type back from there and rebuilds
    // the size list for the new type.
    _format.SetMpegType(_mpeg_type);
    UpdateVideoControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnMpegModeChosen(int mode) {
    _mpeg_mode = mode;
    Settings* settings = GetSettings();
    // Mode 0 is chosen without a warning. The mode is kept in the field alone until StoreOptions
    // writes it to the settings.
    if (mode != 0 && settings && settings->GetWarnMpegEncodeMode() == 1 && m_hWnd) {
        WarningDlg warning(50626, 50627, this);
        warning.DoModal();
        if (warning.DoNotShowAgain())
            settings->SetWarnMpegEncodeMode(0);
    }
    Refresh();
}

void OptionsCaptureFormatPage::OnAllCodecs() {
    Settings* settings = GetSettings();
    // Warns only when the box has just been ticked. OnCommand has already read the new state into
    // _all_codecs, and the lists are rebuilt whatever the dialog's result.
    if (_all_codecs && settings && settings->GetWarnListAllCodecs() == 1 && m_hWnd) {
        WarningDlg warning(52620, 52621, this);
        warning.DoModal();
        if (warning.DoNotShowAgain())
            settings->SetWarnListAllCodecs(0);
    }
    UpdateAudioControls();
    UpdateVideoControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnAudioSwitch() {
    // Neither picture nor sound would leave nothing to capture.
    if (!_audio_on && !_format.IsVideoEnabled())
        _audio_on = 1;
    _format.SetAudioEnabled(_audio_on != 0);
    UpdateAudioControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnAudioChosen() {
    if (!IsEditable())
        return;
    _format.SetAudioEnabled(_audio_on != 0);
    if (!_audio_text.empty())
        _format.SetAudioCompression(_audio_text);
    // Rate, bits and channels are set together; bits and channels both come from the one text of
    // the channels box.
    _format.SetPcm(ChosenSampleRate(), MovieFormat::BitsFromText(_channels_text),
                   MovieFormat::ChannelsFromText(_channels_text));
    UpdateAudioControls();
    Refresh();
}

void OptionsCaptureFormatPage::OnSliderValue(int value) {
    _slider_value = value;
    if (_rate_mode == 0)
        _format.SetVideoQuality(value);
    else
        _format.SetVideoDataRate(static_cast<int>(static_cast<int64_t>(value) * 1000 / _slider_factor));
    Refresh();
}

bool OptionsCaptureFormatPage::OnSliderValueTyped(int value) {
    // A number outside the slider's range is rejected, not clamped; Refresh writes the last valid
    // value back over it.
    if (value < _slider_min || value > _slider_max) {
        Refresh();
        return false;
    }
    OnSliderValue(value);
    return true;
}

// ---- Controls -----------------------------------------------------------------------------------

void OptionsCaptureFormatPage::Enable(int id, bool on) {
    // No window, or an id that the dialog lacks, is passed over silently, so callers need not test
    // either.
    if (CWnd* control = m_hWnd ? GetDlgItem(id) : nullptr)
        control->EnableWindow(on);
}

void OptionsCaptureFormatPage::Show(int id, bool on) {
    if (CWnd* control = m_hWnd ? GetDlgItem(id) : nullptr)
        control->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void OptionsCaptureFormatPage::ApplyLists() {
    if (!m_hWnd)
        return;
    // Positions are used as indices into the vectors behind the boxes, which holds only while a
    // box keeps the order of adding, that is, without the sort style.
    auto fill = [](CComboBox& box, const std::vector<std::string>& texts) {
        if (!box.m_hWnd)
            return;
        box.ResetContent();
        for (const auto& text : texts)
            box.AddString(text);
    };
    fill(_preset_box, _preset_names);
    fill(_kind_box, _kind_names);
    fill(_video_box, _video_choices);
    fill(_frame_rate_box, _frame_rate_choices);
    fill(_audio_box, _audio_choices);
    fill(_channels_box, _channels_choices);
    fill(_sample_rate_box, _sample_rate_choices);
    fill(_mpeg_size_box, _mpeg_size_choices);
    fill(_mpeg_type_box, {"MPEG1", "MPEG2"});
    std::vector<std::string> modes;
    for (UINT id : kModeTexts)
        modes.push_back(Text(id));
    fill(_mpeg_mode_box, modes);

    CWnd* presets = GetDlgItem(kPresets);
    CWnd* kinds = GetDlgItem(kKinds);
    if (presets && kinds) {
        CRect kind_rect, preset_rect;
        kinds->GetWindowRect(&kind_rect);
        ScreenToClient(&kind_rect);
        presets->GetWindowRect(&preset_rect);
        ScreenToClient(&preset_rect);
        if (!_kinds.empty()) {
            // The preset list stands right of the kind list.
            const int left = kind_rect.right + 10;
            // The right edge stays put in both branches and only the left one moves, so repeated
            // calls do not make the list drift. With a kind list ending at 110 and presets ending
            // at 300, the preset list starts at 120 and is 180 wide.
            presets->MoveWindow(left, preset_rect.top, preset_rect.right - left, preset_rect.Height());
            kinds->ShowWindow(SW_SHOW);
            _kind_box.SetCurSel(_kind_position);
            presets->EnableWindow(_preset_names.size() > 1);
        } else {
            presets->MoveWindow(kind_rect.left, preset_rect.top, preset_rect.right - kind_rect.left,
                                preset_rect.Height());
            kinds->ShowWindow(SW_HIDE);
            presets->EnableWindow(TRUE);
        }
    }
    if (_preset_box.m_hWnd)
        _preset_box.SetCurSel(_preset_position);
}

void OptionsCaptureFormatPage::ApplyControls() {
    if (!m_hWnd)
        return;
    // Setting control texts sends notifications back to this page; the flag makes OnCommand pass
    // them on to the base class, so the page's own writes are not taken for user input.
    _exchanging = true;
    UpdateData(FALSE);
    _exchanging = false;
}

void OptionsCaptureFormatPage::Refresh() {
    if (!m_hWnd)
        return;
    ApplyControls();
    Invalidate();
}

// Moves values between fields and controls in both directions, without touching _format. The
// slider's number is only written: on saving it is left out, since a typed value must pass the
// range check in OnSliderValueTyped.
void OptionsCaptureFormatPage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    if (!m_hWnd)
        return;
    auto text = [&](CComboBox& box, std::string& value) {
        if (!box.m_hWnd)
            return;
        if (dx->m_bSaveAndValidate) {
            const int index = box.GetCurSel();
            // With nothing selected the field keeps its text.
            if (index >= 0)
                value = box.GetLBText(index);
        } else {
            // A text that is not in the list selects the first entry, and an empty list selects
            // nothing.
            const int found = box.FindStringExact(-1, value);
            box.SetCurSel(found >= 0 ? found : (box.GetCount() > 0 ? 0 : -1));
        }
    };
    auto index = [&](CComboBox& box, int& value) {
        if (!box.m_hWnd)
            return;
        if (dx->m_bSaveAndValidate)
            value = std::max(0, box.GetCurSel());
        else
            box.SetCurSel(value);
    };
    text(_video_box, _video_text);
    text(_frame_rate_box, _frame_rate_text);
    text(_audio_box, _audio_text);
    text(_channels_box, _channels_text);
    text(_sample_rate_box, _sample_rate_text);
    index(_mpeg_type_box, _mpeg_type);
    index(_mpeg_size_box, _mpeg_size);
    index(_mpeg_mode_box, _mpeg_mode);
    DDX_Check(dx, kAllCodecs, _all_codecs);
    DDX_Check(dx, kAudioOn, _audio_on);
    DDX_Check(dx, kDeviceSize, _device_size);
    DDX_Check(dx, kDraft, _draft);
    // A radio group is exchanged as the position of the pressed button: 0 is quality and 1 data
    // rate, and for the two size groups 0 is full and 1 half.
    DDX_Radio(dx, kQualityRadio, _rate_mode);
    DDX_Radio(dx, kFullWidth, _half_width);
    DDX_Radio(dx, kFullHeight, _half_height);
    if (dx->m_bSaveAndValidate) {
        _constant_rate = IsDlgButtonChecked(kConstantRate) ? 1 : 0;
        BOOL ok = FALSE;
        int value = static_cast<int>(GetDlgItemInt(kWidth, &ok, FALSE));
        // A box that is empty or holds something other than an unsigned number leaves the former
        // size in place.
        if (ok)
            _width = value;
        value = static_cast<int>(GetDlgItemInt(kHeight, &ok, FALSE));
        if (ok)
            _height = value;
    } else {
        CheckDlgButton(kConstantRate, _constant_rate);
        CheckDlgButton(kVariableRate, !_constant_rate);
        SetDlgItemInt(kWidth, static_cast<UINT>(_width), FALSE);
        SetDlgItemInt(kHeight, static_cast<UINT>(_height), FALSE);
        SetDlgItemInt(kSliderValue, static_cast<UINT>(_slider_value), FALSE);
        if (_slider.m_hWnd)
            _slider.SetPos(_slider_value);
    }
}

BOOL OptionsCaptureFormatPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (_exchanging)
        return OptionsPage::OnCommand(wparam, lparam);
    auto chosen = [](CComboBox& box) { return box.GetCurSel(); };
    // Typed numbers are taken when the box loses focus, not at each keystroke, so half-typed
    // values are never fitted or rejected.
    if (code == EN_KILLFOCUS) {
        if (id == kWidth || id == kHeight) {
            UpdateData(TRUE);
            OnSizeTyped(id == kWidth);
            return TRUE;
        }
        if (id == kSliderValue) {
            BOOL ok = FALSE;
            const int value = static_cast<int>(GetDlgItemInt(kSliderValue, &ok, FALSE));
            if (ok)
                OnSliderValueTyped(value);
            else
                Refresh();
            return TRUE;
        }
    }
    if (code == CBN_SELCHANGE) {
        switch (id) {
            case kPresets:
                OnPresetChosen(chosen(_preset_box));
                return TRUE;
            case kKinds:
                OnKindChosen(chosen(_kind_box));
                return TRUE;
            case kVideoCompressor: {
                const int index = chosen(_video_box);
                // The text is fetched from the list by index, so the handler gets the new choice
                // without reading all other controls first.
                if (index >= 0)
                    OnVideoCompressorChosen(_video_box.GetLBText(index));
                return TRUE;
            }
            case kFrameRate: {
                const int index = chosen(_frame_rate_box);
                if (index >= 0)
                    OnFrameRateChosen(_frame_rate_box.GetLBText(index));
                return TRUE;
            }
            case kMpegSize:
                OnMpegSizeChosen(chosen(_mpeg_size_box));
                return TRUE;
            case kMpegType:
                OnMpegTypeChosen(chosen(_mpeg_type_box));
                return TRUE;
            case kMpegMode:
                OnMpegModeChosen(std::max(0, chosen(_mpeg_mode_box)));
                return TRUE;
            case kAudioCompressor: {
                UpdateData(TRUE);
                if (!_audio_text.empty())
                    _format.SetAudioCompression(_audio_text);
                Refresh();
                return TRUE;
            }
            case kChannels:
            case kSampleRate:
                UpdateData(TRUE);
                OnAudioChosen();
                return TRUE;
            default:
                break;
        }
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case kFullWidth:
            case kHalfWidth:
            case kFullHeight:
            case kHalfHeight:
            case kDeviceSize:
                // Here the controls are read before the handler runs, because OnResolutionChosen
                // takes its input from the three fields.
                UpdateData(TRUE);
                OnResolutionChosen();
                return TRUE;
            case kAllCodecs:
                UpdateData(TRUE);
                OnAllCodecs();
                return TRUE;
            case kAudioOn:
                UpdateData(TRUE);
                OnAudioSwitch();
                return TRUE;
            case kDraft:
            case kConstantRate:
            case kVariableRate:
                UpdateData(TRUE);
                _format.SetPrefilter(false);
                _format.SetDraftMode(_draft != 0);
                _format.SetConstantBitRate(_constant_rate != 0);
                Refresh();
                return TRUE;
            case kQualityRadio:
            case kDataRateRadio:
                UpdateData(TRUE);
                _format.SetUseQuality(_rate_mode == 0);
                UpdateVideoControls();
                Refresh();
                return TRUE;
            case kConfigure:
                // A Configure press counts only if the compressor of the current _format still
                // allows it.
                if (Compressor* compressor = _format.GetVideoCompressor();
                    compressor && compressor->CanConfigure())
                    compressor->Configure(this);
                return TRUE;
            case kUnused:
                return TRUE;
            default:
                break;
        }
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

BOOL OptionsCaptureFormatPage::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TTN_NEEDTEXT) {
        const BOOL answered = AnswerToolTip(lparam, [](HWND control) {
            // The tip is looked up by control id, except for the two rate radios, which get texts
            // of their own.
            const int id = ::GetDlgCtrlID(control);
            if (id == kQualityRadio)
                return Text(kQualityRadioTip);
            if (id == kDataRateRadio)
                return Text(kDataRateRadioTip);
            return ControlIdTip(control);
        });
        if (answered) {
            if (result)
                *result = 0;
            return TRUE;
        }
    }
    return OptionsPage::OnNotify(wparam, lparam, result);
}

LRESULT OptionsCaptureFormatPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kSliderMessage) {
        // The message carries the id of its sender; another control, or a slider not yet attached,
        // is answered with 0.
        if (static_cast<int>(wparam) != kSlider || !_slider.m_hWnd)
            return 0;
        // With minimum 50, maximum 3000 and step 100, position 1249 gives (1199 + 50) / 100 * 100
        // = 1200 and so 1250. Position 3000 would give 3050, and the cap brings it back to 3000.
        const int position = _slider.GetPos();
        // Positions snap to the minimum plus whole steps.
        const int snapped = std::min(_slider_max, _slider_min + (position - _slider_min + _slider_step / 2) /
                                                                    _slider_step * _slider_step);
        OnSliderValue(snapped);
        return 1;
    }
    return OptionsPage::WindowProc(message, wparam, lparam);
}

void OptionsCaptureFormatPage::StoreOptions(int result) {
    if (result != IDOK) {
        // A device chosen on the source page is forgotten with the rest.
        _capturer = CurrentDevice();
        ProposeDevice(_capturer);
        return;
    }
    Settings* settings = GetSettings();
    // Indices and format belong to _capturer, so nothing is written when a different device is
    // pending.
    if (!settings || !_capturer || PendingDevice() != _capturer)
        return;
    settings->SetAviIndex(_avi_index);
    settings->SetCaptureFormatIndex(_format_index);
    settings->SetMpegIndex(_mpeg_index);
    settings->SetPreviewIndex(_preview_index);
    settings->SetAllCaptureCodecs(_all_codecs);
    // With one mode or none, the field may have been forced by UpdateVideoControls and is not the
    // user's choice, so the stored mode is left alone.
    if (_capturer->IsMpegCaptureModeAvailable(1) && _capturer->IsMpegCaptureModeAvailable(2))
        settings->SetMpegCaptureMode(_mpeg_mode);
    if (IsEditable()) {
        const bool mpeg = IsMpeg();
        // The compressor is set before the fitting below, which passes its name to the device. For
        // MPEG the compressor list is hidden, so its text is not used.
        if (!_video_text.empty() && !mpeg)
            _format.SetVideoCompression(_video_text);
        if (!mpeg) {
            int width = _format.GetWidth(), height = _format.GetHeight();
            _capturer->FitFrameWidth(width, height, _width, _format.GetVideoCompression(false));
            _width = width;
            _height = height;
        }
        _format.SetVideoEnabled(_video_on != 0);
        // Devices with resolution options take the size from the full and half buttons, others
        // from the fitted width and height. For MPEG the size picked from its list replaces either
        // further down.
        if (_capturer->HasResolutionOptions())
            _capturer->SetFrameSize(_format, _half_width != 0, _half_height != 0, _device_size != 0);
        else
            _format.SetFrameSize(_width, _height);
        StoreFrameRate();
        if (_rate_mode == 0)
            _format.SetVideoQuality(_slider_value);
        else
            _format.SetVideoDataRate(
                static_cast<int>(static_cast<int64_t>(_slider_value) * 1000 / _slider_factor));
        _format.SetUseQuality(_rate_mode == 0);
        _format.SetAudioEnabled(_audio_on != 0);
        if (!mpeg && !_audio_text.empty())
            _format.SetAudioCompression(_audio_text);
        // The rate of the chosen entry, never what its text would read back as.
        _format.SetPcm(ChosenSampleRate(), MovieFormat::BitsFromText(_channels_text),
                       MovieFormat::ChannelsFromText(_channels_text));
        // Comes last so that the MPEG size overrides the general one. The type is set and the size
        // list filtered again, because _mpeg_size is only a position in that list.
        if (mpeg) {
            _format.SetDraftMode(_draft != 0);
            _format.SetPrefilter(false);
            _format.SetMpegType(_mpeg_type);
            const int standard = _format.GetVideoStandard() == MovieFormat::kNtsc ? 0 : 1;
            std::vector<SIZE> accepted;
            for (const SIZE& size : MpegFrameSizes(standard, _mpeg_type))
                if (_capturer->AcceptsFrameSize(size.cx, size.cy))
                    accepted.push_back(size);
            if (_mpeg_size >= 0 && _mpeg_size < static_cast<int>(accepted.size()))
                _format.SetFrameSize(accepted[static_cast<size_t>(_mpeg_size)].cx,
                                     accepted[static_cast<size_t>(_mpeg_size)].cy);
            _format.SetConstantBitRate(_constant_rate != 0);
        }
        // Only an editable format is saved; for a fixed preset the index stored above is enough.
        settings->SaveCaptureFormat(_format);
    }
    // Asked after all has been stored, so the warning informs and cannot undo the save.
    if (_capturer->NeedsMpegWarning(_format) && settings->GetWarnRealtimeMpegEncode() == 1 && m_hWnd) {
        WarningDlg warning(50628, 50629, GetParent());
        warning.DoModal();
        if (warning.DoNotShowAgain())
            settings->SetWarnRealtimeMpegEncode(0);
    }
}

}  // namespace fw
