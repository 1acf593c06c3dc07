/*
 * Keeps two views of an MPEG export in step: a MovieFormat that is loaded from and saved to the
 * settings, and plain control values such as list positions and rates in kbit/s. A preset or a
 * loaded format flows through ApplyPreset and FieldsFromFormat into the control values, and
 * Refresh then writes those to the window. User input goes the other way: a save exchange reads
 * the controls, a handler adjusts the members, and Refresh shows the result. The steps that touch
 * the window return early without one, so the same logic runs on the members alone. StoreOptions
 * copies the values back into the format when the dialog ends with OK.
 */
#include "app/export/options_make_mpeg_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/small_dialogs.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr int kMpeg1 = MovieFormat::kMpeg1, kMpeg2 = MovieFormat::kMpeg2, kMpeg4 = MovieFormat::kMpeg4;
constexpr int kCustom = MovieFormat::kCustomPreset;

struct PresetName {
    int preset;
    UINT name;
};
// Looked up by preset number, so the order of the rows has no effect; the order on screen comes
// from PresetOrder.
constexpr PresetName kPresetNames[] = {
    {1, ids::kPresetWeb},          {2, ids::kPresetVcd},        {3, ids::kPresetSquare},
    {4, ids::kPresetHighVcd},      {5, ids::kPresetDvd},        {6, ids::kPresetSvcd},
    {7, ids::kPresetHighDvd},      {8, ids::kPresetDvdLong},    {9, ids::kPresetMobileSmall},
    {10, ids::kPresetPocketNtsc},  {11, ids::kPresetPocketPal}, {12, ids::kPresetHalfNtsc},
    {13, ids::kPresetHalfPal},     {14, ids::kPresetWide},      {15, ids::kPresetFull},
    {kCustom, ids::kPresetCustom},
};
// Must stay in the order of the family constants, because DoDataExchange uses the list position
// directly as _family.
constexpr UINT kFamilyNames[] = {ids::kMpegFamily1, ids::kMpegFamily2, ids::kMpegFamily4};
// These three rate tables, in kbit/s, must stay ascending and hold kAudioEntries values each:
// SnapAudioKbit searches them in order, and the audio slider's position is an index into them.
constexpr int kMpegAudio[] = {64, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kMpeg4Mono[] = {8, 16, 24, 32, 48, 56, 64, 72, 80, 96};
constexpr int kMpeg4Stereo[] = {16, 32, 48, 64, 96, 112, 128, 144, 160, 192};
constexpr int kAudioEntries = 10;
// The labels that go with the video and the sound controls.
constexpr int kVideoLabels[] = {2388, 2390, 2392, 1134};
constexpr int kAudioLabels[] = {2385, 2409, 2398, 2396, 1135};

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

std::string SizeText(const std::pair<int, int>& size) {
    char text[32];
    std::snprintf(text, sizeof text, "%d x %d", size.first, size.second);
    return text;
}

}  // namespace

// ---- Tables ---------------------------------------------------------------------------------------

int OptionsMakeMpg2Page::MaxVideoKbit(int family) {
    return family == kMpeg2 ? 12000 : family == kMpeg4 ? 6000 : 3000;
}

// The position in the returned list is what _size_index holds, so its meaning changes with the
// family, the video standard and the preset. Code that changes one of these has to recheck the
// index. No branch returns an empty list, which the clamps to size() - 1 depend on.
std::vector<std::pair<int, int>> OptionsMakeMpg2Page::FrameSizes(int family, bool pal, int preset) {
    if (family == kMpeg1)
        return pal ? std::vector<std::pair<int, int>>{{192, 144}, {352, 288}, {384, 288}}
                   : std::vector<std::pair<int, int>>{{160, 112}, {320, 240}, {352, 240}};
    if (family == kMpeg2)
        return pal ? std::vector<std::pair<int, int>>{{352, 576}, {480, 576}, {720, 576}}
                   : std::vector<std::pair<int, int>>{{352, 480}, {480, 480}, {640, 480}, {720, 480}};
    // The MPEG-4 lists ignore the video standard; a fixed preset gets a shorter list than the
    // custom one.
    if (preset != kCustom)
        return {{128, 96}, {176, 120}, {176, 144}, {352, 240}, {352, 288}, {704, 288}, {704, 576}};
    return {{128, 96},  {176, 120}, {176, 144}, {320, 240}, {352, 240}, {352, 288},
            {640, 480}, {704, 240}, {704, 288}, {704, 480}, {704, 576}};
}

// Returns a pointer to a static table of kAudioEntries values, so the caller must not free it.
// Channels matter for MPEG-4 alone.
const int* OptionsMakeMpg2Page::AudioRates(int family, bool stereo) {
    if (family != kMpeg4) return kMpegAudio;
    return stereo ? kMpeg4Stereo : kMpeg4Mono;
}

// Moves a rate to the nearest table entry and reports its position through index, which may be
// null. Rates beyond either end take the end entry. With the MPEG-1 and MPEG-2 table, 100 lies 4
// above 96 and 12 below 112 and gives 96 at index 1, while 104 is a tie and gives 112.
int OptionsMakeMpg2Page::SnapAudioKbit(int family, bool stereo, int kbit, int* index) {
    const int* table = AudioRates(family, stereo);
    int chosen = 0;
    if (kbit >= table[kAudioEntries - 1]) {
        chosen = kAudioEntries - 1;
    } else if (kbit > table[0]) {
        for (int i = 1; i < kAudioEntries; ++i) {
            if (kbit > table[i]) continue;
            // Between two entries the nearer wins, the higher one on a tie.
            chosen = kbit - table[i - 1] < table[i] - kbit ? i - 1 : i;
            break;
        }
    }
    if (index) *index = chosen;
    return table[chosen];
}

// Sets the order of the list on screen, which differs from the numbering: 6 comes before 5, and 8
// follows 5 when show_dvdram is set. A list position therefore can't serve as a preset number.
std::vector<int> OptionsMakeMpg2Page::PresetOrder(bool show_dvdram) {
    std::vector<int> order{1, 2, 3, 4, 6, 5};
    if (show_dvdram) order.push_back(8);
    for (int preset : {7, 9, 10, 11, 12, 13, 14, 15, kCustom}) order.push_back(preset);
    return order;
}

UINT OptionsMakeMpg2Page::PresetNameId(int preset) {
    for (const PresetName& entry : kPresetNames)
        if (entry.preset == preset) return entry.name;
    return ids::kPresetCustom;
}

// Compares the loaded resource texts, so two presets with the same text would both resolve to the
// one that comes first here. The custom preset's own name isn't in the list and, like an unknown
// name, ends at the fallback.
int OptionsMakeMpg2Page::PresetFromName(const std::string& name) {
    for (int preset : {1, 2, 3, 4, 5, 8, 7, 6, 9, 10, 12, 11, 13, 14, 15})
        if (Text(PresetNameId(preset)) == name) return preset;
    return kCustom;
}

// ---- Options ----------------------------------------------------------------------------------------

void OptionsMakeMpg2Page::LoadOptions() {
    Settings* settings = GetSettings();
    if (!settings) return;
    settings->LoadMakeMpegFormat(_format);
    _format.SetVideoStandard(settings->GetVideoStandard());
    ApplyPreset(settings->GetMpegPreset());
    ChooseProgressive();
    // This has to follow ApplyPreset, which takes _cbr from the format. For these three presets
    // the saved choice then replaces it, in the member and the format alike.
    if (_preset == 5 || _preset == 6 || _preset == 8) {
        _cbr = settings->GetMpegCbr() != 0 ? 1 : 0;
        _format.SetConstantBitRate(_cbr != 0);
    }
    FillAudioCodecs();
}

void OptionsMakeMpg2Page::StoreOptions(int result) {
    if (result != IDOK) return;
    Settings* settings = GetSettings();
    if (!settings) return;
    _format.SetAudioEnabled(_audio_on != 0);
    _format.SetVideoEnabled(_video_on != 0);
    _format.SetPrefilter(_prefilter != 0);
    _format.SetDraftMode(_draft != 0);
    _format.SetConstantBitRate(_cbr != 0);
    settings->SetMpegCbr(_cbr);
    _format.SetMpegType(_family);
    settings->SetMpegAlwaysReencode(_reencode);
    settings->SetMpegEncodeProgressive(_progressive);
    const auto sizes = FrameSizes(_family, _format.GetVideoStandard() != 0, _preset);
    // An index outside the list takes the nearest end entry instead of reading past the list.
    const auto& size = sizes[static_cast<size_t>(std::clamp<int>(_size_index, 0, int(sizes.size()) - 1))];
    _format.SetFrameSize(size.first, size.second);
    // Kilobits per second become bytes per second: 192 kbit/s is stored as 24000. One kbit/s is
    // exactly 125 bytes per second, so a rate converted here reads back unchanged in
    // FieldsFromFormat.
    _format.SetVideoDataRate(_video_kbit * 1000 / 8);
    _format.SetAudioDataRate(_audio_kbit * 1000 / 8);
    // With no sample rate chosen, the format keeps the one it has.
    const int rate = _sample_rate_text.empty() ? _format.GetSampleRate() : MovieFormat::SampleRateFromText(_sample_rate_text);
    _format.SetPcm(rate, 16, _stereo ? 2 : 1);
    settings->SaveMakeMpegFormat(_format);
    settings->SetMpegPreset(_preset);
    FillAudioCodecs();
}

// ---- Steps --------------------------------------------------------------------------------------------

void OptionsMakeMpg2Page::ApplyPreset(int preset) {
    // A number outside the range, for instance from the settings, is treated as the custom preset.
    if (preset < 1 || preset > kCustom) preset = kCustom;
    _preset = preset;
    if (Settings* settings = GetSettings()) _format.SetVideoStandard(settings->GetVideoStandard());
    _format.SetMpegFormat(preset);
    // The clamp depends on the family constants ascending from kMpeg1 to kMpeg4. _family and
    // _preset must both be set before FieldsFromFormat, which picks the size list and the rate
    // limits by them.
    _family = std::clamp<int>(_format.GetMpegType(), kMpeg1, kMpeg4);
    FieldsFromFormat();
    Refresh();
}

void OptionsMakeMpg2Page::FieldsFromFormat() {
    const auto sizes = FrameSizes(_family, _format.GetVideoStandard() != 0, _preset);
    // A frame size that isn't in the list shows as the first entry.
    _size_index = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i].first == int(_format.GetWidth()) && sizes[i].second == int(_format.GetHeight()))
            _size_index = int(i);
    // Widened to 64 bits before the multiplication, so that a large byte rate times 8 can't
    // overflow an int.
    _video_kbit = int(int64_t(_format.GetStoredVideoDataRate()) * 8 / 1000);
    const int maximum = MaxVideoKbit(_family);
    // The limit is written back to the format as well, so both views agree: for MPEG-1, anything
    // above 3000 kbit/s becomes 3000, or 375000 bytes per second.
    if (_video_kbit > maximum) {
        _video_kbit = maximum;
        _format.SetVideoDataRate(maximum * 1000 / 8);
    }
    _audio_kbit = int(int64_t(_format.GetStoredAudioDataRate()) * 8 / 1000);
    _audio_on = _format.IsAudioEnabled() ? 1 : 0;
    _video_on = _format.IsVideoEnabled() ? 1 : 0;
    _prefilter = _format.IsPrefilter() ? 1 : 0;
    _draft = _format.IsDraftMode() ? 1 : 0;
    _cbr = _format.IsConstantBitRate() ? 1 : 0;
    Settings* settings = GetSettings();
    _reencode = settings && settings->GetMpegAlwaysReencode() != 0 ? 1 : 0;
    _progressive = _format.GetInterleave() == 0 ? 1 : 0;
    // Any channel count other than 1 counts as stereo.
    _stereo = _format.GetChannels() != 1 ? 1 : 0;
    _sample_rate_text = MovieFormat::SampleRateText(_format.GetSampleRate());
    // Comes last because the table depends on _family and on _stereo, which is set just above.
    _audio_kbit = SnapAudioKbit(_family, _stereo != 0, _audio_kbit, &_audio_index);
}

void OptionsMakeMpg2Page::FillAudioCodecs() {
    // Presets 9 to 15 count as MPEG-4 by number; for the custom preset the chosen family decides.
    const bool mpeg4 = (_preset >= 9 && _preset <= 15) || (IsCustom() && _family == kMpeg4);
    _audio_codecs = {Text(mpeg4 ? ids::kDiscAudioWeb : ids::kDiscAudioMpeg)};
    ApplyLists();
}

// Settles the format's interleave value, where 0 means progressive. Outside MPEG-2, or without
// clips or settings, the format's own value stands. Otherwise the clips supply a value, which a
// choice made in the advanced dialog can override.
void OptionsMakeMpg2Page::ChooseProgressive() {
    Settings* settings = GetSettings();
    ClipList* clips = Movie::GetCurrentClipList();
    if (_family != kMpeg2 || !clips || clips->IsEmpty() || !settings) {
        _progressive = _format.GetInterleave() == 0 ? 1 : 0;
        return;
    }
    const int computed = clips->GetPredominantAspect();
    _format.SetInterleave(computed);
    // Without a choice by the user, the saved progressive setting follows the clips.
    if (!settings->GetMpegUserFrameFormat()) {
        settings->SetMpegEncodeProgressive(computed == 0 ? 1 : 0);
    } else if (settings->GetMpegEncodeProgressive()) {
        _format.SetInterleave(0);
    } else {
        // The user chose not to encode progressively, so the value must not be 0: a computed 0
        // becomes 1, and a computed 2 stays 2.
        _format.SetInterleave(computed == 0 ? 1 : computed);
    }
    _progressive = _format.GetInterleave() == 0 ? 1 : 0;
}

void OptionsMakeMpg2Page::OnPresetChosen(const std::string& name) {
    ApplyPreset(PresetFromName(name));
    FillAudioCodecs();
    ChooseProgressive();
    // FillAudioCodecs has emptied and refilled the codec and size boxes, which drops their
    // selections; this puts them back.
    Refresh();
}

void OptionsMakeMpg2Page::OnFamilyChosen(int family) {
    _family = std::clamp(family, kMpeg1, kMpeg4);
    _format.SetMpegType(_family);
    _format.SetVideoCompression(_family == kMpeg4 ? "Talverne MPEG-4" : "MPEG");
    // Going from MPEG-2 at 12000 kbit/s to MPEG-1 lowers the rate to 3000. The audio rate is
    // fitted to the new family's table later, in the exchange that Refresh runs.
    _video_kbit = std::min(_video_kbit, MaxVideoKbit(_family));
    const auto sizes = FrameSizes(_family, _format.GetVideoStandard() != 0, _preset);
    // The position is kept, not the size. Without PAL, 720 x 480 is index 3 for MPEG-2; MPEG-1 has
    // three sizes, so the index drops to 2, which is 352 x 240.
    _size_index = std::clamp<int>(_size_index, 0, int(sizes.size()) - 1);
    FillAudioCodecs();
    ChooseProgressive();
    Refresh();
}

void OptionsMakeMpg2Page::OnVideoKbit(int kbit) {
    const int maximum = MaxVideoKbit(_family);
    kbit = std::clamp(kbit, kMinVideoKbit, maximum);
    // Rounds to the nearest step, counted from the minimum rather than from zero. Rounding up can
    // pass the maximum when the range isn't a whole number of steps, hence the second limit below.
    _video_kbit = kMinVideoKbit + (kbit - kMinVideoKbit + kVideoStep / 2) / kVideoStep * kVideoStep;
    _video_kbit = std::min(_video_kbit, maximum);
    Refresh();
}

void OptionsMakeMpg2Page::OnAudioIndex(int index) {
    _audio_index = std::clamp(index, 0, kAudioEntries - 1);
    _audio_kbit = AudioRates(_family, _stereo != 0)[_audio_index];
    Refresh();
}

// Unlike the slider, a typed rate isn't rounded to a step.
void OptionsMakeMpg2Page::OnVideoValueDone(int typed) {
    // A rate outside the slider's range is refused: the one before comes back.
    if (typed >= kMinVideoKbit && typed <= MaxVideoKbit(_family)) _video_kbit = typed;
    Refresh();
}

// A movie needs at least one of picture and sound, so switching off the last one turns it straight
// back on. OnAudioSwitch does the same for sound.
void OptionsMakeMpg2Page::OnVideoSwitch() {
    if (!_video_on && !_audio_on) _video_on = 1;
    Refresh();
}

void OptionsMakeMpg2Page::OnAudioSwitch() {
    if (!_video_on && !_audio_on) _audio_on = 1;
    Refresh();
}

void OptionsMakeMpg2Page::OnAdvanced() {
    MakeDiscAdvancedDlg dialog(this);
    dialog.SetBitrateMode(_cbr);
    dialog.SetDraftMode(_draft);
    dialog.SetVideoFilter(_prefilter);
    dialog.SetAlwaysReencode(_reencode);
    dialog.SetMeiCompatible(0);
    dialog.LockMeiCompatible(true);
    dialog.SetProgressive(_progressive);
    dialog.LockProgressive(_format.GetHeight() <= 288 && _family != kMpeg2);
    // The bit rate mode is open for the presets whose saved choice LoadOptions restores, and for
    // the custom one.
    dialog.LockBitrateMode(!(_preset == 5 || _preset == 6 || _preset == 8 || IsCustom()));
    if (dialog.DoModal() != IDOK) return;
    _cbr = dialog.GetBitrateMode();
    _draft = dialog.GetDraftMode();
    _prefilter = dialog.GetVideoFilter();
    _reencode = dialog.GetAlwaysReencode();
    // Only a real change marks the frame format as the user's choice, which ChooseProgressive then
    // respects. It goes to the settings at once, while the other values wait for StoreOptions.
    if (dialog.GetProgressive() != _progressive) {
        _progressive = dialog.GetProgressive();
        if (Settings* settings = GetSettings()) {
            settings->SetMpegUserFrameFormat(1);
            settings->SetMpegEncodeProgressive(_progressive);
        }
        if (_progressive)
            _format.SetInterleave(0);
        else if (_format.GetInterleave() == 0)
            _format.SetInterleave(1);
    }
    Refresh();
}

// ---- Window -------------------------------------------------------------------------------------------

BOOL OptionsMakeMpg2Page::OnInitDialog() {
    CWaitCursor cursor;
    OptionsPage::OnInitDialog();
    _preset_box.SubclassDlgItem(kPreset, this);
    _family_box.SubclassDlgItem(kFamily, this);
    _size_box.SubclassDlgItem(kFrameSize, this);
    _codec_box.SubclassDlgItem(kAudioCodec, this);
    _rate_box.SubclassDlgItem(kSampleRate, this);
    _video_slider.SubclassDlgItem(kVideoSlider, this);
    _audio_slider.SubclassDlgItem(kAudioSlider, this);
    // The audio slider moves over table positions, 0 to 9, not over rates.
    _audio_slider.SetRange(0, kAudioEntries - 1, TRUE);
    if (_rate_box.m_hWnd) {
        _rate_box.AddString(MovieFormat::SampleRateText(44100));
        _rate_box.AddString(MovieFormat::SampleRateText(48000));
    }
    if (_preset_box.m_hWnd) {
        Settings* settings = GetSettings();
        for (int preset : PresetOrder(settings && settings->GetShowDvdRamCompatible() != 0))
            _preset_box.AddString(Text(PresetNameId(preset)));
    }
    if (_family_box.m_hWnd)
        for (UINT name : kFamilyNames) _family_box.AddString(Text(name));
    FillAudioCodecs();
    Refresh();
    return TRUE;
}

// Rebuilds the lists and the slider range that depend on the family, the standard and the preset.
// ResetContent also clears the selection, so an exchange to the controls has to follow to select
// the entries again.
void OptionsMakeMpg2Page::ApplyLists() {
    if (!m_hWnd) return;
    if (_codec_box.m_hWnd) {
        _codec_box.ResetContent();
        for (const std::string& codec : _audio_codecs) _codec_box.AddString(codec);
    }
    if (_size_box.m_hWnd) {
        _size_box.ResetContent();
        for (const auto& size : FrameSizes(_family, _format.GetVideoStandard() != 0, _preset))
            _size_box.AddString(SizeText(size));
    }
    if (_video_slider.m_hWnd) {
        _video_slider.SetRange(kMinVideoKbit, MaxVideoKbit(_family), TRUE);
        _video_slider.SetLineSize(kVideoStep);
        _video_slider.SetPageSize(kVideoStep);
    }
}

void OptionsMakeMpg2Page::Enable(int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
}

void OptionsMakeMpg2Page::ApplyEnables() {
    if (!m_hWnd) return;
    // Picture settings and both on/off switches are open for the custom preset alone, while the
    // sound settings stay usable with any preset as long as sound is on.
    const bool video = IsCustom() && _video_on;
    for (int id : {kFamily, kFrameSize, kVideoSlider, kVideoValue}) Enable(id, video);
    for (int id : kVideoLabels) Enable(id, video);
    Enable(kVideoOn, IsCustom());
    Enable(kAudioOn, IsCustom());
    for (int id : {kAudioSlider, kAudioValue, kSampleRate}) Enable(id, _audio_on != 0);
    for (int id : kAudioLabels) Enable(id, _audio_on != 0);
    // FillAudioCodecs offers a single entry, which leaves nothing to choose and keeps this box
    // disabled.
    Enable(kAudioCodec, _audio_on && _audio_codecs.size() > 1);
}

void OptionsMakeMpg2Page::Refresh() {
    if (!m_hWnd) return;
    ApplyLists();
    ApplyEnables();
    // Writing values into controls can raise notifications. While the flag is set, OnCommand hands
    // them to the base class instead of treating them as user input.
    _exchanging = true;
    UpdateData(FALSE);
    _exchanging = false;
    Invalidate();
}

void OptionsMakeMpg2Page::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    if (!m_hWnd) return;
    if (dx->m_bSaveAndValidate) {
        // Read by name because the list order differs from the preset numbers. A box with no
        // selection leaves its member as it was, here and below.
        if (_preset_box.m_hWnd && _preset_box.GetCurSel() >= 0) _preset = PresetFromName(_preset_box.GetLBText(_preset_box.GetCurSel()));
        if (_family_box.m_hWnd && _family_box.GetCurSel() >= 0) _family = _family_box.GetCurSel();
        if (_size_box.m_hWnd && _size_box.GetCurSel() >= 0) _size_index = _size_box.GetCurSel();
        if (_rate_box.m_hWnd && _rate_box.GetCurSel() >= 0) _sample_rate_text = _rate_box.GetLBText(_rate_box.GetCurSel());
        BOOL ok = FALSE;
        const int video = static_cast<int>(GetDlgItemInt(kVideoValue, &ok, FALSE));
        // GetDlgItemInt clears ok for an empty or non-numeric field, and the previous rate then
        // stays.
        if (ok) _video_kbit = video;
        const int audio = static_cast<int>(GetDlgItemInt(kAudioValue, &ok, FALSE));
        if (ok) _audio_kbit = audio;
    } else {
        // A preset missing from the list, such as 8 when PresetOrder leaves it out, finds no
        // match; -1 then clears the selection, and a later save exchange keeps _preset.
        if (_preset_box.m_hWnd) _preset_box.SetCurSel(_preset_box.FindStringExact(-1, Text(PresetNameId(_preset))));
        if (_family_box.m_hWnd) _family_box.SetCurSel(_family);
        if (_size_box.m_hWnd) _size_box.SetCurSel(_size_index);
        if (_codec_box.m_hWnd) _codec_box.SetCurSel(0);
        if (_rate_box.m_hWnd) _rate_box.SetCurSel(_rate_box.FindStringExact(-1, _sample_rate_text));
        if (_video_slider.m_hWnd) _video_slider.SetPos(_video_kbit);
        SetDlgItemInt(kVideoValue, static_cast<UINT>(_video_kbit), FALSE);
        // This is where a typed audio rate or a changed family meets the table: 100 typed for
        // MPEG-2 shows as 96, and 384 becomes 192 for stereo MPEG-4. Showing the page can
        // therefore change _audio_kbit and _audio_index.
        if (!_audio_dragging) _audio_kbit = SnapAudioKbit(_family, _stereo != 0, _audio_kbit, &_audio_index);
        if (_audio_slider.m_hWnd) _audio_slider.SetPos(_audio_index);
        SetDlgItemInt(kAudioValue, static_cast<UINT>(_audio_kbit), FALSE);
    }
    DDX_Check(dx, kVideoOn, _video_on);
    DDX_Check(dx, kAudioOn, _audio_on);
}

BOOL OptionsMakeMpg2Page::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (_exchanging) return OptionsPage::OnCommand(wparam, lparam);
    if (code == EN_KILLFOCUS) {
        if (id == kVideoValue) {
            // UpdateData overwrites _video_kbit with the typed number. The old rate is put back
            // first, so that OnVideoValueDone still has it when it refuses the new one.
            const int before = _video_kbit;
            UpdateData(TRUE);
            const int typed = _video_kbit;
            _video_kbit = before;
            OnVideoValueDone(typed);
            return TRUE;
        }
        if (id == kAudioValue) {
            UpdateData(TRUE);
            Refresh();
            return TRUE;
        }
    }
    // One pick from a dropped list can send both notifications, so these handlers must give the
    // same result when run twice.
    if (code == CBN_SELENDOK || code == CBN_SELCHANGE) {
        if (id == kPreset && _preset_box.GetCurSel() >= 0) {
            UpdateData(TRUE);
            OnPresetChosen(_preset_box.GetLBText(_preset_box.GetCurSel()));
            return TRUE;
        }
        if (id == kFamily) {
            UpdateData(TRUE);
            OnFamilyChosen(_family);
            return TRUE;
        }
        if (id == kAudioCodec) return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case kVideoOn: UpdateData(TRUE); OnVideoSwitch(); return TRUE;
            case kAudioOn: UpdateData(TRUE); OnAudioSwitch(); return TRUE;
            case kAdvanced: OnAdvanced(); return TRUE;
            default: break;
        }
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

// For kSliderMessage, wparam carries the control's id; the result is 1 for the two sliders and 0
// for any other id.
LRESULT OptionsMakeMpg2Page::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kSliderMessage) {
        const int id = static_cast<int>(wparam);
        if (id == kVideoSlider) {
            // The other fields are read first, since the Refresh at the end of the handler would
            // otherwise overwrite text not yet taken over.
            UpdateData(TRUE);
            OnVideoKbit(_video_slider.m_hWnd ? _video_slider.GetPos() : _video_kbit);
            return 1;
        }
        if (id == kAudioSlider) {
            UpdateData(TRUE);
            OnAudioIndex(_audio_slider.m_hWnd ? _audio_slider.GetPos() : _audio_index);
            return 1;
        }
        return 0;
    }
    return OptionsPage::WindowProc(message, wparam, lparam);
}

void OptionsMakeMpg2Page::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // A slider's scroll message arrives with the slider itself in the scroll bar argument, so the
    // address tells which one moved. The position is read from the control because pos is filled
    // in for the thumb codes alone.
    if (_video_slider.m_hWnd && reinterpret_cast<CWnd*>(bar) == &_video_slider) {
        UpdateData(TRUE);
        OnVideoKbit(_video_slider.GetPos());
        return;
    }
    if (_audio_slider.m_hWnd && reinterpret_cast<CWnd*>(bar) == &_audio_slider) {
        _audio_dragging = code == TB_THUMBTRACK;
        UpdateData(TRUE);
        OnAudioIndex(_audio_slider.GetPos());
        _audio_dragging = false;
        return;
    }
    OptionsPage::OnHScroll(code, pos, bar);
}

}  // namespace fw
