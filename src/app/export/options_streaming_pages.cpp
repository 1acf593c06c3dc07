/*
 * Carries the RealMedia and streaming media options between the stored settings, the pages'
 * members and the dialog controls. LoadOptions fills the members, DoDataExchange copies them to
 * and from the controls, OnCommand passes user choices to handlers that change members, and
 * StoreOptions writes the members back when the result is IDOK. The window checks let the handlers
 * run without a dialog, since the members hold the state. The RealMedia page keeps its audiences
 * twice, as the active set and as the set to restore for several connections. The streaming media
 * page keeps a list position and a profile index, which have to be changed together.
 */
#include "app/export/options_streaming_pages.h"

#include <cmath>
#include <cstdio>

#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/export/realmedia_conformer.h"
#include "app/export/wm_profiles.h"
#include "app/foundation/settings.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Indexed by _video_size, the position in the radio group that starts at kSmallSize, so the order
// has to match the buttons: position 1 is 240 x 180.
constexpr struct {
    int width, height;
} kRealSizes[] = {{160, 120}, {240, 180}, {320, 240}};

// The choices of each quality list, its "none" entry first.
const UINT kVideoChoices[] = {ids::kNoVideoChoice, ids::kRealVideoSmooth, ids::kRealVideoNormal, ids::kRealVideoSharp,
                              ids::kRealVideoSlideShow};
// Entry 1 is the fallback LoadOptions uses for an empty quality, so it has to stay a real choice.
// The text of an entry, not its index, is what gets stored.
const UINT kAudioChoices[] = {ids::kNoAudioChoice, ids::kRealAudioMusic, ids::kRealAudioStereoMusic,
                              ids::kRealAudioVoice, ids::kRealAudioVoiceAndMusic};

// A control the dialog template lacks is skipped.
void Show(CWnd* page, int id, bool shown) {
    if (CWnd* control = page->GetDlgItem(id)) control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// Ties a combo box to its text rather than to an index. It does nothing until the box is attached
// to its control, and with no entry selected a save keeps the old text.
void ExchangeCombo(CDataExchange* dx, CComboBox& box, std::string& text) {
    if (!box.m_hWnd) return;
    if (dx->m_bSaveAndValidate) {
        const int index = box.GetCurSel();
        if (index >= 0) text = box.GetLBText(index);
    } else {
        // A text that is not in the list is found at -1, which clears the selection.
        box.SetCurSel(box.FindStringExact(-1, text));
    }
}

}  // namespace

// ---- RealMedia ------------------------------------------------------------------------------------------

int OptionsRealMediaPage::RadioOf(int target) {
    // Target 4 has no control, so the targets above it move down by one more: 3 gives 2, 5 gives 3
    // and 8 gives 6. Target 4 itself shares position 3 with target 5.
    if (target >= 1 && target <= 4) return target - 1;
    if (target >= 5 && target <= 8) return target - 2;
    return -1;
}

// Scans downward so that the first set entry found is the highest; -1 means no target is set.
int OptionsRealMediaPage::HighestTarget() const {
    for (int t = kTargets - 1; t >= 0; --t)
        if (_targets[size_t(t)]) return t;
    return -1;
}

// Both boxes have to be attached and filled before UpdateData, because ExchangeCombo skips an
// unattached box and can only select a text that is already listed.
BOOL OptionsRealMediaPage::OnInitDialog() {
    OptionsPage::OnInitDialog();
    _video_box.SubclassDlgItem(kVideoQuality, this);
    _audio_box.SubclassDlgItem(kAudioQuality, this);
    for (const UINT id : kVideoChoices) _video_box.AddString(Text(id));
    for (const UINT id : kAudioChoices) _audio_box.AddString(Text(id));
    UpdateData(FALSE);
    return TRUE;
}

void OptionsRealMediaPage::LoadOptions() {
    Settings* settings = GetSettings();
    if (!settings) return;
    _title = rm_settings::GetRealMediaTitle(*settings);
    _author = rm_settings::GetRealMediaAuthor(*settings);
    _copyright = rm_settings::GetRealMediaCopyright(*settings);
    _keywords = rm_settings::GetRealMediaKeywords(*settings);
    _video_quality = rm_settings::GetRealMediaVideoQuality(*settings);
    _audio_quality = rm_settings::GetRealMediaAudioQuality(*settings);
    // An emptied quality falls back to the first real choice of its list.
    if (_video_quality.empty()) _video_quality = Text(kVideoChoices[1]);
    if (_audio_quality.empty()) _audio_quality = Text(kAudioChoices[1]);
    _video_size = rm_settings::GetRealMediaVideoSize(*settings);
    // Reduced to 0 or 1 because the value doubles as the radio position counted from kMultiRate: 0
    // for several connections, 1 for a single one.
    _single_rate = rm_settings::GetRealMediaSingleRate(*settings) ? 1 : 0;
    int set = 0;
    for (int t = 0; t < kTargets; ++t) {
        _targets[size_t(t)] = rm_settings::GetRealMediaTarget(*settings, t) ? 1 : 0;
        set += _targets[size_t(t)];
    }
    // The loaded set is what a switch between the two modes starts from.
    _saved_targets = _targets;
    // RadioOf gives -1 when nothing or only target 0 is set; the clamp then selects the first
    // radio. With targets 1 and 6 set, the highest is 6 and the radio position is 4.
    _single_target = std::max(0, RadioOf(HighestTarget()));
    // A single-rate clip has one audience, so several stored targets force the multi-rate mode.
    // This has to precede ShowTargetControls, which picks the visible controls by the mode.
    if (set > 1) _single_rate = 0;
    ShowTargetControls();
}

// Shows the radios in single-rate mode and the check boxes otherwise. It has to run after each
// change of _single_rate.
void OptionsRealMediaPage::ShowTargetControls() {
    if (!m_hWnd) return;
    for (size_t i = 0; i < kControlled.size(); ++i) {
        Show(this, kFirstRadio + int(i), _single_rate == 1);
        Show(this, kFirstCheck + int(i), _single_rate == 0);
    }
}

void OptionsRealMediaPage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    if (!m_hWnd) return;
    DDX_Text(dx, kTitleEdit, _title);
    DDX_Text(dx, kAuthorEdit, _author);
    DDX_Text(dx, kCopyrightEdit, _copyright);
    DDX_Text(dx, kKeywordsEdit, _keywords);
    ExchangeCombo(dx, _video_box, _video_quality);
    ExchangeCombo(dx, _audio_box, _audio_quality);
    DDX_Radio(dx, kMultiRate, _single_rate);
    DDX_Radio(dx, kSmallSize, _video_size);
    // Check box i stands for target kControlled[i], not for target i: the box at i = 3 belongs to
    // target 5. The boxes are exchanged even while hidden, so a handler that changes _targets
    // needs UpdateData(FALSE) afterwards, or the next save would read the old ticks back.
    for (size_t i = 0; i < kControlled.size(); ++i) DDX_Check(dx, kFirstCheck + int(i), _targets[size_t(kControlled[i])]);
    DDX_Radio(dx, kFirstRadio, _single_target);
}

// Expects _targets to hold the new state of the clicked control already. In single-rate mode the
// target replaces all others; in multi-rate mode a target whose unticking left the set empty is
// set again.
void OptionsRealMediaPage::OnTarget(int target) {
    if (target < 0 || target >= kTargets) return;
    if (_single_rate) {
        _targets.fill(0);
        _targets[size_t(target)] = 1;
        _single_target = std::max(0, RadioOf(target));
    } else if (HighestTarget() < 0) {
        // At least one audience stays chosen.
        _targets[size_t(target)] = 1;
    }
    // Only the clicked entry is remembered, so the rest of the multi-rate set survives. With 1 and
    // 2 saved, choosing 6 in single-rate mode makes the saved set 1, 2 and 6, which is what
    // OnMultiRate brings back.
    _saved_targets[size_t(target)] = _targets[size_t(target)];
}

// Drops the one-audience set of the single-rate mode and brings back the remembered one.
void OptionsRealMediaPage::OnMultiRate() {
    _single_rate = 0;
    _targets = _saved_targets;
    ShowTargetControls();
}

// Reduces the remembered set to its highest target: 1, 2 and 6 become 6 alone, at radio position
// 4. _saved_targets is left as it is, so that OnMultiRate can undo the reduction.
void OptionsRealMediaPage::OnSingleRate() {
    _single_rate = 1;
    // Restored before the search, since _targets may have been read from the controls just before.
    _targets = _saved_targets;
    const int highest = HighestTarget();
    _targets.fill(0);
    if (highest >= 0) {
        _targets[size_t(highest)] = 1;
        _single_target = std::max(0, RadioOf(highest));
    } else {
        // Nothing was chosen: the first audience with a control is.
        _targets[size_t(kControlled[0])] = 1;
        _single_target = 0;
    }
    ShowTargetControls();
}

void OptionsRealMediaPage::OnVideoQuality(const std::string& text) {
    // A clip without pictures and without sound is nothing.
    if (text == Text(ids::kNoVideoChoice) && _audio_quality == Text(ids::kNoAudioChoice)) return;
    _video_quality = text;
}

// Mirrors OnVideoQuality: a refused choice leaves the member unchanged, and the UpdateData(FALSE)
// in OnCommand then puts the previous entry back into the box.
void OptionsRealMediaPage::OnAudioQuality(const std::string& text) {
    if (text == Text(ids::kNoAudioChoice) && _video_quality == Text(ids::kNoVideoChoice)) return;
    _audio_quality = text;
}

BOOL OptionsRealMediaPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (id == kVideoQuality || id == kAudioQuality) {
        // One choice can send both notifications; handling it twice sets the same text again and
        // does no harm.
        if (code == CBN_SELCHANGE || code == CBN_SELENDOK) {
            CComboBox& box = id == kVideoQuality ? _video_box : _audio_box;
            const int index = box.GetCurSel();
            if (index >= 0) {
                if (id == kVideoQuality)
                    OnVideoQuality(box.GetLBText(index));
                else
                    OnAudioQuality(box.GetLBText(index));
            }
            UpdateData(FALSE);
            return TRUE;
        }
        return OptionsPage::OnCommand(wparam, lparam);
    }
    if (code == BN_CLICKED) {
        for (size_t i = 0; i < kControlled.size(); ++i)
            if (id == kFirstCheck + int(i) || id == kFirstRadio + int(i)) {
                // The new tick has to reach _targets first, because OnTarget judges the set as it
                // is after the click.
                UpdateData(TRUE);
                // The check box ids end at 2424 and the radios start at 2426, so this test picks
                // out a radio. The exchange puts a radio only into _single_target, hence the
                // target is set by hand.
                if (id >= kFirstRadio) _targets[size_t(kControlled[i])] = 1;
                OnTarget(kControlled[i]);
                UpdateData(FALSE);
                return TRUE;
            }
        if (id == kMultiRate || id == kSingleRate) {
            // Reads the edit fields into the members, so that the refresh below does not replace
            // typed text with older values. The targets read here are then overwritten from
            // _saved_targets by the handler.
            UpdateData(TRUE);
            if (id == kMultiRate)
                OnMultiRate();
            else
                OnSingleRate();
            UpdateData(FALSE);
            return TRUE;
        }
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

// Writes the members as they stand and does not read the controls itself.
void OptionsRealMediaPage::StoreOptions(int result) {
    if (result != IDOK) return;
    Settings* settings = GetSettings();
    if (!settings) return;
    rm_settings::SetRealMediaTitle(*settings, _title);
    rm_settings::SetRealMediaAuthor(*settings, _author);
    rm_settings::SetRealMediaCopyright(*settings, _copyright);
    rm_settings::SetRealMediaKeywords(*settings, _keywords);
    rm_settings::SetRealMediaVideoQuality(*settings, _video_quality);
    rm_settings::SetRealMediaAudioQuality(*settings, _audio_quality);
    rm_settings::SetRealMediaVideoSize(*settings, _video_size);
    rm_settings::SetRealMediaSingleRate(*settings, _single_rate);
    for (int t = 0; t < kTargets; ++t) rm_settings::SetRealMediaTarget(*settings, t, _targets[size_t(t)]);
    // A position outside the table, such as -1 for no button selected, leaves the stored width and
    // height alone. Position 2 stores 320 and 240.
    if (_video_size >= 0 && _video_size < 3) {
        rm_settings::SetRealMediaWidth(*settings, kRealSizes[_video_size].width);
        rm_settings::SetRealMediaHeight(*settings, kRealSizes[_video_size].height);
    }
    // Comes after the writes because the RealMedia panel builds its descriptions from the stored
    // settings.
    if (Conformer* panel = GetCurrentConformer(false)) {
        panel->DrawTitles();
        if (panel->GetSafeHwnd()) panel->Invalidate();
    }
}

// ---- Streaming media ------------------------------------------------------------------------------------

std::string OptionsWindowMediaPage::FrameSizeText(int width, int height) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d x %d", width, height);
    return text;
}

// Names the sound by its sample rate first; the bit rate matters only from 44100 up. 8000 is
// voice, 22050 is radio, 32000 is near CD, and 44100 is near CD at 64000 but CD at 96000.
std::string OptionsWindowMediaPage::SoundText(int sample_rate, int bit_rate) {
    const UINT id = sample_rate <= 9999                           ? ids::kWmSoundVoice
                    : sample_rate <= 24999                        ? ids::kWmSoundRadio
                    : sample_rate < 44100 || bit_rate < 96000     ? ids::kWmSoundNearCd
                                                                  : ids::kWmSoundCd;
    char khz[32];
    // Whole thousands print as integers and others with their fraction: 8000 gives "8", 22050
    // gives "22.05".
    if (sample_rate % 1000 == 0)
        std::snprintf(khz, sizeof(khz), "%d", sample_rate / 1000);
    else
        std::snprintf(khz, sizeof(khz), "%g", sample_rate / 1000.0);
    AString text;
    text.FormatResource(id, khz);
    return text;
}

// Applies the same validity test as FillLists, so the result is also the position of the custom
// entry added after the presets; IsCustom relies on this.
int OptionsWindowMediaPage::PresetCount() const {
    const WmProfileList& list = GetWmProfiles();
    int count = 0;
    for (int i = list.custom_begin; i < list.custom_end; ++i)
        if (list.GetProfile(i).valid) ++count;
    return count;
}

// FillLists returns early until both boxes are attached here.
BOOL OptionsWindowMediaPage::OnInitDialog() {
    OptionsPage::OnInitDialog();
    _preset_box.SubclassDlgItem(kPresetList, this);
    _profile_box.SubclassDlgItem(kProfileList, this);
    UpdateData(FALSE);
    return TRUE;
}

void OptionsWindowMediaPage::LoadOptions() {
    Settings* settings = GetSettings();
    if (!settings) return;
    _title = wm_settings::GetWmTitle(*settings);
    _author = wm_settings::GetWmAuthor(*settings);
    _copyright = wm_settings::GetWmCopyright(*settings);
    _rating = wm_settings::GetWmRating(*settings);
    _description = wm_settings::GetWmDescription(*settings);
    _marker = wm_settings::GetWmMarkerOpt(*settings);
    _profile = wm_settings::GetWmProfile(*settings);
    _preset = wm_settings::GetWmPreset(*settings);
    // Tries the open movie's path, then the movie file in the settings, then the default project
    // name. Only a path is cut down to its file title.
    if (_title.empty()) {
        // The movie's own name, as its file is called.
        Movie* movie = Movie::GetCurrent();
        std::string path = movie ? movie->GetPathName() : std::string();
        if (path.empty()) path = settings->GetMovieFile();
        AString title(path.empty() ? Text(ids::kDefaultProjectName) : path);
        if (!path.empty()) title.GetFileTitle();
        _title = title;
        // Stored at once rather than in StoreOptions, so the derived title stays even if the
        // dialog is cancelled.
        wm_settings::SetWmTitle(*settings, _title);
    }
    FillLists();
}

// Rebuilds both lists from the profile table and restores the selections. Each entry carries its
// profile index as item data, because list positions and profile indexes differ.
void OptionsWindowMediaPage::FillLists() {
    if (!m_hWnd || !_preset_box.m_hWnd || !_profile_box.m_hWnd) return;
    CWaitCursor wait;
    const WmProfileList& list = GetWmProfiles();
    _profile_box.ResetContent();
    for (int i = list.system_begin; i < list.system_end; ++i) {
        const int at = _profile_box.AddString(list.GetProfile(i).name);
        _profile_box.SetItemData(at, DWORD_PTR(i));
    }
    _preset_box.ResetContent();
    for (int i = list.custom_begin; i < list.custom_end; ++i) {
        const WmProfile preset = list.GetProfile(i);
        // Skipped entries shift the positions: with profiles 0 to 2 and 1 invalid, position 1
        // holds profile 2 and the custom entry lands at position 2.
        if (!preset.valid) continue;
        const int at = _preset_box.AddString(preset.short_name);
        _preset_box.SetItemData(at, DWORD_PTR(i));
    }
    const int custom = _preset_box.AddString(Text(ids::kWmCustomPreset));
    // -1 marks the entry that has no profile of its own; OnPreset tests for it.
    _preset_box.SetItemData(custom, DWORD_PTR(-1));
    _preset_box.SetCurSel(_preset);
    // Turns a profile index into a list position by taking off the presets. With 4 presets,
    // profile 6 selects entry 2, while profile 1 gives -3 and is clamped to the first entry.
    _profile_box.SetCurSel(std::max(0, _profile - PresetCount()));
    RefreshSummary();
}

// Describes the profile at _profile, leaving a text blank when the profile is invalid or has no
// stream of that kind. The profile list shows for the custom entry; otherwise a label with the
// profile's name takes its place.
void OptionsWindowMediaPage::RefreshSummary() {
    if (!m_hWnd) return;
    const WmProfile profile = GetWmProfiles().GetProfile(_profile);
    SetDlgItemText(kFrameSize, profile.valid && profile.video_streams > 0 ? FrameSizeText(profile.width, profile.height)
                                                                          : std::string());
    SetDlgItemText(kSoundSummary, profile.valid && profile.audio_streams > 0
                                      ? SoundText(profile.audio_sample_rate, profile.audio_bit_rate)
                                      : std::string());
    const bool custom = IsCustom();
    Show(this, kProfileList, custom);
    if (CWnd* box = GetDlgItem(kProfileList)) box->EnableWindow(custom);
    Show(this, kProfileName, !custom);
    if (!custom) SetDlgItemText(kProfileName, profile.name);
    for (const int id : {kFrameSize, kSoundSummary, kProfileName})
        if (CWnd* label = GetDlgItem(id)) label->RedrawWindow();
}

// Sets position and profile together before the summary is refreshed, since the summary reads
// both. A preset brings its own profile; the custom entry, with data -1, takes the one from the
// profile list.
void OptionsWindowMediaPage::OnPreset(int position, int preset_data, int profile_choice) {
    _preset = position;
    _profile = preset_data == -1 ? profile_choice : preset_data;
    RefreshSummary();
}

void OptionsWindowMediaPage::OnProfile(int profile) {
    _profile = profile;
    RefreshSummary();
}

// The two lists are not exchanged here: OnCommand moves their choices into _preset and _profile
// directly.
void OptionsWindowMediaPage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    if (!m_hWnd) return;
    DDX_Text(dx, kTitleEdit, _title);
    DDX_Text(dx, kAuthorEdit, _author);
    DDX_Text(dx, kCopyrightEdit, _copyright);
    DDX_Text(dx, kRatingEdit, _rating);
    DDX_Text(dx, kDescriptionEdit, _description);
    DDX_Radio(dx, kMarkers, _marker);
}

BOOL OptionsWindowMediaPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if ((id == kPresetList || id == kProfileList) && (code == CBN_SELCHANGE || code == CBN_SELENDOK)) {
        if (id == kPresetList) {
            const int position = _preset_box.GetCurSel();
            if (position >= 0) {
                const int choice = _profile_box.GetCurSel();
                // With nothing selected in the profile list, the current profile is kept.
                const int profile = choice >= 0 ? int(_profile_box.GetItemData(choice)) : _profile;
                // The cast through LONG keeps the low 32 bits as a signed value, so the custom
                // entry's data comes back as -1 in 64-bit builds too.
                OnPreset(position, int(LONG(_preset_box.GetItemData(position))), profile);
            }
        } else {
            const int choice = _profile_box.GetCurSel();
            if (choice >= 0) OnProfile(int(_profile_box.GetItemData(choice)));
        }
        return TRUE;
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

// The preset is stored as a list position and the profile as a table index, the forms in which
// LoadOptions reads them.
void OptionsWindowMediaPage::StoreOptions(int result) {
    if (result != IDOK) return;
    Settings* settings = GetSettings();
    if (!settings) return;
    wm_settings::SetWmTitle(*settings, _title);
    wm_settings::SetWmAuthor(*settings, _author);
    wm_settings::SetWmCopyright(*settings, _copyright);
    wm_settings::SetWmRating(*settings, _rating);
    wm_settings::SetWmDescription(*settings, _description);
    wm_settings::SetWmMarkerOpt(*settings, _marker);
    wm_settings::SetWmProfile(*settings, _profile);
    wm_settings::SetWmPreset(*settings, _preset);
}

}  // namespace fw
