/*
 * Runs the tool window where the user browses styles, songs and versions of generated music,
 * previews one and puts it into the movie. The state is the held names, the wanted length and a
 * stale mark per list. Setters change a name and mark lists stale; the fills then ask the music
 * client for names in the order style, song, version, since each needs the names before it, and
 * the buttons are updated last. Edits leave as commands built from the held names. A window timer
 * ends finished previews and picks up disc and media changes.
 */
#include "app/shell/music/music_generator_tool.h"

#include <cstdio>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/shell/music/music_client.h"
#include "app/shell/music/sonic_asset.h"
#include "app/shell/music/sonic_commands.h"
#include "app/shell/player/player.h"
#include "app/tools/toolbox.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Where the skins place the labels, lists, buttons, selectors and the download bar.
constexpr uint32_t kStylesLabelKey = 0x000001, kSongsLabelKey = 0x000002, kVersionsLabelKey = 0x000003,
                   kLibraryLabelKey = 0x000004, kContentLabelKey = 0x000005;
constexpr uint32_t kStyleListKey = 0x000011, kSongListKey = 0x000012, kVersionListKey = 0x000013,
                   kLibraryListKey = 0x000014, kContentListKey = 0x000015;
constexpr uint32_t kPreviewKey = 0xFF6400, kAddKey = 0xFF6E00, kReplaceKey = 0xFF7800, kAboutKey = 0xFF8200,
                   kAcquireKey = 0xFF8C00, kFirstGroupingKey = 0xFF9600, kSecondGroupingKey = 0xFFA000,
                   kProgressKey = 0x0080FF;
// The selectors reach this much below their rectangle when open.
constexpr int kDropHeight = 90;
// The second grouping button starts 8 pixels right of the first and is 20 wider than its text:
// with the first ending at 120 and a text of 60, it starts at 128 and is 80 wide.
constexpr int kGroupingGap = 8, kGroupingPadding = 20;
// Two hours, 7200 seconds. It goes to ShowDuration as the second length; SetWantedDuration itself
// checks the lower bound alone.
constexpr int kLongestSeconds = 2 * 60 * 60;
constexpr COLORREF kInk = RGB(0xE8, 0xEA, 0xEE), kDisabledInk = RGB(0x80, 0x84, 0x8C);

// May be null, so callers test the result before they use it.
Player* CurrentPlayer() {
    return Player::GetCurrent();
}
// Makes the client if there is none yet. The destructor calls GetZudavEzedoro(false) instead, so
// that tearing down a tool does not create one.
ZudavEzedoro* Client() {
    return GetZudavEzedoro();
}
std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Controls that were never created are skipped. This lets shared code name the acquire button and
// the grouping buttons although they are made with the object engine's skin alone.
void Show(CWnd& control, bool shown) {
    if (control.m_hWnd)
        control.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}
void Enable(CWnd& control, bool enabled) {
    if (control.m_hWnd)
        control.EnableWindow(enabled ? TRUE : FALSE);
}

// Empty when the list has no window or no selected row, so callers can treat both cases as nothing
// chosen.
std::string SelectedText(XListBox& list) {
    const int index = list.m_hWnd ? list.GetCurSel() : -1;
    return index >= 0 ? list.GetText(index) : std::string();
}

}  // namespace

// A first value for the mode that StopPreview gives back to the player; StartPreview saves it
// afresh.
MusicGeneratorTool::MusicGeneratorTool() {
    if (Player* player = CurrentPlayer())
        _player_mode = player->GetMode();
}

// The client keeps a plain pointer to its tool. It is cleared only if it still points here, so a
// tool that registered later keeps its place.
MusicGeneratorTool::~MusicGeneratorTool() {
    ZudavEzedoro* client = GetZudavEzedoro(false);
    if (client && client->GetTool() == this)
        client->SetTool(nullptr);
}

BOOL MusicGeneratorTool::Create(CWnd* parent, int x, int y) {
    if (!TrimmerTool::Create(kWindowId, "Music Generator Tool", parent, x, y)) {
        TracePrintf("TrimmerTool::Create failed\n");
        return FALSE;
    }
    return TRUE;
}

int MusicGeneratorTool::GetClipKind() const {
    return asset_type::kSonic;
}

// Chooses the skin and guards the extra controls. Asking for the kind may start the engine, as the
// client starts it on first use.
bool MusicGeneratorTool::ObjectEngine() {
    return Client()->GetEngineKind() == ZudavEzedoro::kObjectEngine;
}

// Creates the controls from the skin's reference rectangles, so the skin must stay loaded until
// the last one is made. The tool registers with the client at the very end: a tool whose skin
// failed is never announced, and the client cannot call into half-made controls.
bool MusicGeneratorTool::InitializeSkin() {
    const bool object_engine = ObjectEngine();
    if (!LoadSkin(object_engine ? kObjectEngineSkin : kSkin)) {
        TracePrintf("MusicGeneratorTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    // The skin is loaded by now, so this failure has to free it; the failed load above has nothing
    // to free.
    if (!TrimmerTool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    Fonts* fonts = GetFonts();
    const uint32_t origin = GetReferenceKey();
    const struct {
        XStatic* label;
        UINT id, text;
        uint32_t key;
        bool object_only;
    } labels[] = {{&_styles_label, kStylesLabel, ids::kMusicStylesLabel, kStylesLabelKey, false},
                  {&_versions_label, kVersionsLabel, ids::kMusicVersionsLabel, kVersionsLabelKey, false},
                  {&_songs_label, kSongsLabel, ids::kMusicSongsLabel, kSongsLabelKey, false},
                  {&_content_label, kContentLabel, ids::kMusicContentLabel, kContentLabelKey, true},
                  {&_library_label, kLibraryLabel, ids::kMusicLibraryLabel, kLibraryLabelKey, true}};
    // The lists take their rectangle from the skin relative to the origin key. LBS_NOTIFY is
    // needed for the selection and double-click codes that OnCommand handles.
    const auto make_list = [&](XListBox& list, UINT id, uint32_t key, CFont* font) {
        list.CreateFromSkin(id, this, _skin, origin, key,
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
        if (font && list.m_hWnd)
            list.SetFont(font);
    };
    // The controls in their order: the labels and their lists, the buttons, then the engine's own.
    for (int i = 0; i < 3; ++i) {
        // The loop pairs table rows with lists by index: 0 styles, 1 versions, 2 songs. Reordering
        // the first three rows of the table without the branches below would put lists beside the
        // wrong labels.
        const auto& spec = labels[i];
        spec.label->CreateAtWindowReference(spec.id, spec.text, this, _skin, origin, spec.key,
                                            &_background_bitmap);
        spec.label->SetFormat(DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        spec.label->SetColors(kInk, kDisabledInk, kNoColor);
        if (fonts)
            spec.label->SetTextFont(fonts->GetText14());
        if (i == 0)
            make_list(_style_list, kStyleList, kStyleListKey, fonts ? fonts->GetText16() : nullptr);
        else if (i == 1)
            make_list(_version_list, kVersionList, kVersionListKey, fonts ? fonts->GetText16() : nullptr);
        else
            make_list(_song_list, kSongList, kSongListKey, fonts ? fonts->GetText15() : nullptr);
    }
    _preview_button.CreateFromSkin(DibButton::kCheckable, kPreviewButton, ids::kMusicPreviewCaption, this,
                                   _skin, origin, kPreviewKey, &_background_image, DibButton::kNoOffset,
                                   false, false);
    // The button carries two captions, one for starting and one for stopping; SetChecked in
    // StartPreview and StopPreview switches its state.
    _preview_button.RenderTwoTexts(Text(ids::kMusicPreviewCaption), Text(ids::kMusicStopCaption));
    _add_button.CreateFromSkin(0, kAddButton, ids::kMusicAddCaption, this, _skin, origin, kAddKey,
                               &_background_image, DibButton::kNoOffset, false, false);
    _replace_button.CreateFromSkin(0, kReplaceButton, ids::kMusicReplaceCaption, this, _skin, origin,
                                   kReplaceKey, &_background_image, DibButton::kNoOffset, false, false);
    _about_button.CreateFromSkin(0, kAboutButton, ids::kMusicAboutCaption, this, _skin, origin, kAboutKey,
                                 &_background_image, DibButton::kNoOffset, false, false);
    if (object_engine) {
        _first_grouping.CreateFromSkin(kFirstGrouping, ids::kMusicStylesLabel, this, _skin, origin,
                                       kFirstGroupingKey, &_background_bitmap);
        _second_grouping.CreateFromSkin(kSecondGrouping, ids::kMusicCollectionsCaption, this, _skin, origin,
                                        kSecondGroupingKey, &_background_bitmap);
        // The second button is placed from the first one's real rectangle, so both must exist.
        // GetWindowRect answers in screen coordinates, while SetWindowPos wants the parent's
        // client coordinates, hence the conversion.
        if (_first_grouping.m_hWnd && _second_grouping.m_hWnd) {
            RECT first{};
            _first_grouping.GetWindowRect(&first);
            ScreenToClient(&first);
            const int width = int(_second_grouping.GetTextExtent().cx) + kGroupingPadding;
            _second_grouping.SetWindowPos(nullptr, first.right + kGroupingGap, first.top, width,
                                          first.bottom - first.top, SWP_NOZORDER);
            // Matches browse mode 0, the client's initial mode; UpdateButtons later sets both
            // checks from the client.
            _first_grouping.SetCheck(1);
        }
        for (int i = 3; i < 5; ++i) {
            const auto& spec = labels[i];
            spec.label->CreateAtWindowReference(spec.id, spec.text, this, _skin, origin, spec.key,
                                                &_background_bitmap);
            spec.label->SetFormat(DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
            spec.label->SetColors(kInk, kDisabledInk, kNoColor);
            if (fonts)
                spec.label->SetTextFont(fonts->GetText14());
        }
        _acquire_button.CreateFromSkin(0, kAcquireButton, ids::kMusicAcquireCaption, this, _skin, origin,
                                       kAcquireKey, &_background_image, DibButton::kNoOffset, false, false);
        RECT window{};
        GetWindowReference(origin, window);
        const struct {
            CComboBox* list;
            uint32_t key;
            UINT id;
        } combos[] = {{&_library_list, kLibraryListKey, kLibraryList},
                      {&_content_list, kContentListKey, kContentList}};
        for (const auto& spec : combos) {
            RECT r{};
            // A skin without this rectangle leaves the combo uncreated; the code that fills the
            // combos below tests m_hWnd for that reason.
            if (!GetWindowReference(spec.key, r))
                continue;
            // Skin rectangles become relative to the window by subtracting its origin: a combo at
            // 130 in a window at 100 lands at 30. For a drop-down combo the creation height
            // includes the opened list, so without the extra 90 the list would have little or no
            // room to open.
            const RECT placed{r.left - window.left, r.top - window.top, r.right - window.left,
                              r.bottom - window.top + kDropHeight};
            if (!spec.list->m_hWnd)
                spec.list->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, placed, this,
                                  spec.id);
            if (fonts && spec.list->m_hWnd)
                spec.list->SetFont(fonts->GetText14());
        }
        // Filled just once: if the skin is initialized again, the existing rows and the user's
        // choice remain.
        if (_library_list.m_hWnd && _library_list.GetCount() == 0) {
            const struct {
                UINT text;
                int mode;
            } modes[] = {
                {ids::kMusicModeAll, 2}, {ids::kMusicModeOnMachine, 3}, {ids::kMusicModeToAcquire, 4}};
            // The mode travels as item data, so rows and modes need not match: row 0 holds 2, row
            // 1 holds 3 and row 2 holds 4. OnCommand reads it back from there.
            for (const auto& mode : modes)
                _library_list.SetItemData(_library_list.AddString(Text(mode.text)), DWORD_PTR(mode.mode));
            _library_list.SetCurSel(0);
        }
        if (_content_list.m_hWnd && _content_list.GetCount() == 0) {
            _content_list.AddString(Text(ids::kTimelineLabelMusic));
            _content_list.AddString(Text(ids::kSoundEffectsFolderWord));
            _content_list.SetCurSel(0);
        }
        // Made once and hidden; ShowDownload tests the same mark and does nothing for a tool
        // without this bar.
        if (!_progress_made) {
            _progress.CreateFromSkin(_skin, "Window reference", "Background", kProgressKey, this, 0, 0, false,
                                     0);
            _progress.ShowWindow(SW_HIDE);
            _progress_made = 1;
        }
    }
    FreeSkin();
    Client()->SetTool(this);
    return true;
}

// ---- Showing and hiding ------------------------------------------------------------------------------

void MusicGeneratorTool::Activate(bool active, bool following) {
    TrimmerTool::Activate(active, following);
    ZudavEzedoro* client = Client();
    if (active) {
        // Everything held is dropped first, so that Refresh, after the library mode is applied,
        // asks for names under that mode and not from an earlier visit.
        ResetLists();
        client->ApplyLibraryMode();
        Refresh();
        StartTimer(_disc_timer);
        if (ObjectEngine())
            StartTimer(_restart_timer);
        return;
    }
    // Must come before the timers are stopped, because ending a preview starts the disc timer
    // again, and with the object engine the restart timer too. In the other order a hidden tool
    // would go on ticking.
    StopPreview();
    ReleasePlayer();
    StopTimer(_disc_timer);
    client->ApplyLibraryMode();
    if (ObjectEngine()) {
        StopTimer(_restart_timer);
        client->ApplyLibraryMode();
    }
}

BOOL MusicGeneratorTool::DestroyWindow() {
    // First for the same reason as in Activate: StopPreview may set the disc timer again, and it
    // needs the window and its controls to exist.
    StopPreview();
    StopTimer(_disc_timer);
    Client()->ApplyLibraryMode();
    return TrimmerTool::DestroyWindow();
}

// The three duties (preview, disc, restart) share one timer id. Setting a timer again with the
// same window and id replaces it, so ticks do not double. The nonzero result is kept as the mark
// that the duty is on, which is what OnTimer tests.
void MusicGeneratorTool::StartTimer(UINT_PTR& duty) {
    if (m_hWnd)
        duty = SetTimer(kTimerId, kTimerMs);
}

// Kills the shared timer, so ticks end for the other duties as well, although their marks stay
// set. A caller that wants those to go on must call StartTimer afterwards, as StopPreview does.
void MusicGeneratorTool::StopTimer(UINT_PTR& duty) {
    if (m_hWnd)
        KillTimer(kTimerId);
    duty = 0;
}

// ---- Lists ------------------------------------------------------------------------------------------

void MusicGeneratorTool::SelectHeld(XListBox& list, std::string& held) {
    if (!list.m_hWnd || list.GetCount() == 0)
        return;
    const int index = held.empty() ? -1 : list.SelectString(-1, held);
    if (index < 0) {
        list.SetCurSel(0);
        held = list.GetText(0);
    }
}

// Fills a list with message rows instead of names; an id of 0 gives a blank row. Messages that
// start with a blank row let a later SelectHeld fall back to row 0 and hold an empty name rather
// than the message.
void MusicGeneratorTool::ShowTexts(XListBox& list, std::initializer_list<UINT> texts) {
    if (!list.m_hWnd)
        return;
    list.ResetContent();
    for (UINT text : texts)
        list.AddString(text ? Text(text) : std::string());
}

void MusicGeneratorTool::FillStyles() {
    if (_styles_stale) {
        _styles_stale = 0;
        std::vector<std::string> names;
        Client()->GetNames(names, _wanted, {}, {});
        if (_style_list.m_hWnd) {
            _style_list.ResetContent();
            for (const std::string& name : names)
                _style_list.AddString(name);
        }
        if (names.empty())
            ShowTexts(_style_list, {0, ids::kMusicNoStyles1, ids::kMusicNoStyles2, ids::kMusicNoStyles3,
                                    ids::kMusicNoStyles4});
        // Covers both no engine yet (0) and no engine (-1); the two working kinds are 1 and 2.
        if (Client()->GetEngineKind() < 1) {
            Enable(_add_button, false);
            Show(_replace_button, false);
            Enable(_preview_button, false);
            Enable(_about_button, false);
        }
        // The rows are now messages, so SelectHeld must not run on them as if they were styles.
        if (names.empty())
            return;
    }
    SelectHeld(_style_list, _style);
}

void MusicGeneratorTool::FillSongs() {
    if (_songs_stale) {
        _songs_stale = 0;
        std::vector<std::string> names;
        Client()->GetNames(names, _wanted, _style, {});
        if (_song_list.m_hWnd) {
            _song_list.ResetContent();
            for (const std::string& name : names)
                _song_list.AddString(name);
        }
    }
    SelectHeld(_song_list, _song);
}

void MusicGeneratorTool::FillVersions() {
    if (_versions_stale) {
        _versions_stale = 0;
        std::vector<std::string> names;
        // By now FillStyles and FillSongs may have replaced the held style and song by the first
        // listed ones, so the versions asked for belong to what the lists show.
        Client()->GetNames(names, _wanted, _style, _song);
        if (_version_list.m_hWnd) {
            _version_list.ResetContent();
            for (const std::string& name : names)
                _version_list.AddString(name);
        }
        if (names.empty()) {
            // The download text stands in as the version. Being nonempty it keeps the preview
            // button enabled, and UpdateButtons recognises it by comparing with the same resource
            // to keep the add and replace buttons disabled.
            _version = ObjectEngine() && Client()->CanDownloadPreview() ? Text(ids::kMusicPreviewToDownload)
                                                                        : std::string();
            return;
        }
    } else if (_version_list.m_hWnd && _version_list.GetCount() == 0) {
        return;
    }
    SelectHeld(_version_list, _version);
}

void MusicGeneratorTool::SetWantedDuration(Timecode duration) {
    // A length that is too short is ignored, and the unchanged one is shown again below. An
    // accepted length makes the versions stale because they are asked for by length.
    if (duration != _wanted && duration >= Timecode(kShortestSeconds, 0)) {
        _wanted = duration;
        _versions_stale = 1;
    }
    ShowDuration(_wanted, Timecode(kLongestSeconds, 0));
}

void MusicGeneratorTool::SetStyle(const std::string& name) {
    // Without this return, a Refresh for an unchanged clip would clear the song and version and
    // refill the lists each time.
    if (name == _style)
        return;
    // A style missing from a filled list is looked for in the other grouping. If the first button
    // is checked, the mode becomes 1 and the check moves to the second button; otherwise the mode
    // becomes 0 and it moves back.
    if (ObjectEngine() && _style_list.m_hWnd && _style_list.GetCount() > 0 &&
        _style_list.FindStringExact(-1, name) < 0) {
        const int mode = _first_grouping.m_hWnd && _first_grouping.GetCheck() ? 1 : 0;
        Client()->SetBrowseMode(mode);
        if (_first_grouping.m_hWnd) {
            _first_grouping.SetCheck(mode == 0);
            _second_grouping.SetCheck(mode == 1);
        }
    }
    // ResetLists clears the held style too, so the new name has to be stored after it.
    ResetLists();
    _style = name;
}

void MusicGeneratorTool::SetSong(const std::string& name) {
    if (name == _song)
        return;
    // The held version is kept: FillVersions selects it again if the new song offers it and
    // otherwise takes the first one.
    _song = name;
    _versions_stale = 1;
}

void MusicGeneratorTool::SetVersion(const std::string& name) {
    if (name != _version)
        _version = name;
}

void MusicGeneratorTool::ResetLists() {
    _styles_stale = _songs_stale = _versions_stale = 1;
    _style.clear();
    _song.clear();
    _version.clear();
    Client()->ClearSong();
}

// Null when there is no current clip or its asset is of another kind. A non-null answer therefore
// also proves that GetCurrentClip gives a clip, which Refresh and UpdateButtons rely on.
SonicAsset* MusicGeneratorTool::CurrentSonicAsset() {
    Clip* clip = GetCurrentClip();
    return clip ? dynamic_cast<SonicAsset*>(clip->GetAsset()) : nullptr;
}

// Takes the selection from the current music clip, or just a length when there is none, and then
// rebuilds whatever lists are stale.
void MusicGeneratorTool::Refresh() {
    // While the client is sounding a preview, the movie's player must stay without its media.
    if (!Client()->IsPreviewing())
        ReleasePlayer();
    // The base version is named on purpose: this class's own UpdateDisplay would update the
    // buttons from names that are about to change.
    TrimmerTool::UpdateDisplay();
    Clip* clip = GetCurrentClip();
    if (SonicAsset* asset = CurrentSonicAsset()) {
        SetWantedDuration(clip->GetDuration(false));
        // The order matters: a new style clears the song and version, so those two must be set
        // after it.
        SetStyle(asset->GetStyle());
        SetSong(asset->GetCue());
        SetVersion(asset->GetVersion());
    } else {
        // With no music clip the length comes from the selection: a span of 0 gives 30 seconds,
        // and a span under the shortest length is raised to it, since SetWantedDuration would
        // ignore it and keep the old length.
        ClipList* list = Movie::GetCurrentClipList();
        Timecode span = list ? list->GetSelectionSpan(-1, 0) : Timecode(0);
        if (span == 0)
            span = Timecode(30, 0);
        if (span < Timecode(kShortestSeconds, 0))
            span = Timecode(kShortestSeconds, 0);
        SetWantedDuration(span);
    }
    FillStyles();
    FillSongs();
    FillVersions();
    UpdateButtons();
}

void MusicGeneratorTool::UpdateButtons() {
    ZudavEzedoro* client = Client();
    Enable(_preview_button, !_version.empty());
    if (ObjectEngine()) {
        const bool can_acquire = client->CanAcquireSong(0);
        Enable(_acquire_button, can_acquire);
        if (_first_grouping.m_hWnd) {
            _first_grouping.SetCheck(client->GetBrowseMode() == 0);
            _second_grouping.SetCheck(client->GetBrowseMode() == 1);
        }
        // A song that can be acquired replaces the add and replace buttons by the acquire button
        // and the versions by an explanation. The return keeps the code below from showing those
        // buttons again.
        if (can_acquire) {
            Show(_acquire_button, true);
            Show(_add_button, false);
            Show(_replace_button, false);
            ShowTexts(_version_list, {0, ids::kMusicAcquire1, ids::kMusicAcquire2, ids::kMusicAcquire3, 0,
                                      ids::kMusicAcquire4, ids::kMusicAcquire5});
            return;
        }
        Show(_acquire_button, false);
    }
    if (_version == Text(ids::kMusicPreviewToDownload)) {
        Enable(_add_button, false);
        Enable(_replace_button, false);
        return;
    }
    Clip* clip = GetCurrentClip();
    if (SonicAsset* asset = CurrentSonicAsset()) {
        Show(_add_button, false);
        Show(_replace_button, true);
        // The song counts too: another song of the same style and version is other music.
        const bool differs = _wanted != clip->GetDuration(false) || _style != asset->GetStyle() ||
                             _song != asset->GetCue() || _version != asset->GetVersion();
        Enable(_replace_button, !_version.empty() && differs);
    } else {
        Show(_add_button, true);
        Enable(_add_button, !_version.empty());
        Show(_replace_button, false);
    }
}

void MusicGeneratorTool::UpdateDisplay() {
    Player* player = CurrentPlayer();
    const bool playing = player && player->IsPlaying();
    // This pass enables controls wholesale once the player stops; UpdateButtons must run after it
    // to disable again those that the selection does not allow.
    for (CWnd* control : {static_cast<CWnd*>(&_style_list), static_cast<CWnd*>(&_song_list),
                          static_cast<CWnd*>(&_version_list), static_cast<CWnd*>(&_preview_button),
                          static_cast<CWnd*>(&_add_button), static_cast<CWnd*>(&_replace_button),
                          static_cast<CWnd*>(&_about_button)})
        Enable(*control, !playing);
    if (ObjectEngine())
        for (CWnd* control : {static_cast<CWnd*>(&_first_grouping), static_cast<CWnd*>(&_second_grouping),
                              static_cast<CWnd*>(&_library_list), static_cast<CWnd*>(&_content_list)})
            Enable(*control, !playing);
    if (!playing) {
        TrimmerTool::UpdateDisplay();
        // The trimmer shows the music's wanted length, not a source's.
        if (_wanted > 0)
            ShowDuration(_wanted, Timecode(kLongestSeconds, 0));
        UpdateButtons();
    }
}

// ---- Selection --------------------------------------------------------------------------------------

void MusicGeneratorTool::OnStyleSelected() {
    CWaitCursor wait;
    // Stopping comes before the comparison, so picking the current style again still ends a
    // preview.
    StopPreview();
    const std::string selected = SelectedText(_style_list);
    if (selected == _style)
        return;
    SetStyle(selected);
    // SetStyle marked the style list stale through ResetLists, but the list already shows the
    // picked row and need not be filled again.
    _styles_stale = 0;
    FillSongs();
    FillVersions();
    UpdateButtons();
}

void MusicGeneratorTool::OnSongSelected() {
    CWaitCursor wait;
    StopPreview();
    SetSong(SelectedText(_song_list));
    FillVersions();
    UpdateButtons();
}

void MusicGeneratorTool::OnVersionSelected() {
    CWaitCursor wait;
    StopPreview();
    const std::string selected = SelectedText(_version_list);
    // A blank row or no selection leaves the held version alone.
    if (!selected.empty())
        SetVersion(selected);
    UpdateButtons();
}

// ---- Preview ----------------------------------------------------------------------------------------

void MusicGeneratorTool::HoldPlayer() {
    if (_player_held)
        return;
    CWaitCursor wait;
    // The movie's playee lets go of its media, and so of the sound device, while the preview sounds.
    if (Player* player = CurrentPlayer())
        player->ReleaseMedia();
    _player_held = 1;
}

void MusicGeneratorTool::ReleasePlayer() {
    if (!_player_held)
        return;
    _player_held = 0;
    if (Player* player = CurrentPlayer()) {
        player->ReleaseMedia();
        player->RequestUpdate(false);
        player->OnRefresh(0);
    }
}

// Saves the player's mode before changing it, so it must not run twice without a StopPreview
// between; TogglePreview, its caller, ensures this by the button's check.
void MusicGeneratorTool::StartPreview() {
    if (Player* player = CurrentPlayer()) {
        _player_mode = player->GetMode();
        player->SetMode(0);
        player->Freeze();
        player->Invalidate(FALSE);
    }
    _preview_button.SetChecked(true);
    HoldPlayer();
    // The result is not read. If nothing is downloading or sounding, the next tick in OnTimer sees
    // that and calls StopPreview.
    Client()->StartPreview(_style, _version, _wanted);
    StartTimer(_preview_timer);
    _previewing = 1;
}

// Returns true if a preview was running. Callers may call it freely, as it does nothing otherwise.
bool MusicGeneratorTool::StopPreview() {
    if (!_previewing)
        return false;
    // Cleared first, so a nested call during the steps below returns at once.
    _previewing = 0;
    _preview_button.SetChecked(false);
    ZudavEzedoro* client = Client();
    client->StopPreview();
    StopTimer(_preview_timer);
    // The library mode is applied while the timer is off and the timer is set again afterwards.
    // The restart also matters because stopping the preview duty has just killed the timer that
    // the disc duty shares.
    StopTimer(_disc_timer);
    client->ApplyLibraryMode();
    StartTimer(_disc_timer);
    if (ObjectEngine()) {
        StopTimer(_restart_timer);
        client->ApplyLibraryMode();
        StartTimer(_restart_timer);
    }
    if (Player* player = CurrentPlayer()) {
        player->SetMode(_player_mode);
        player->Invalidate(FALSE);
    }
    return true;
}

void MusicGeneratorTool::TogglePreview() {
    if (_preview_button.IsChecked())
        StopPreview();
    else
        StartPreview();
}

// ---- Edits ------------------------------------------------------------------------------------------

void MusicGeneratorTool::AddMusic() {
    StopPreview();
    Timecode position = 0;
    ClipList* list = Movie::GetCurrentClipList();
    if (Clip* selected = list ? list->GetFirstSelected(false) : nullptr)
        position = selected->GetStart(false);
    else if (Movie* movie = Movie::GetCurrent())
        position = movie->GetPosition();
    if (position < 0)
        position = 0;
    std::string disc_id, disc_title;
    Client()->GetLibraryDiscIdentity(disc_id, disc_title);
    NewSonicCommand(_style, _song, _version, disc_id, disc_title, _wanted, position, kMusicTrack)
        .Execute(true, false);
}

void MusicGeneratorTool::ReplaceMusic() {
    StopPreview();
    std::string disc_id, disc_title;
    Client()->GetLibraryDiscIdentity(disc_id, disc_title);
    EditSonicCommand(_style, _song, _version, disc_id, disc_title, _wanted).Execute(true, false);
}

// With a music clip current, a new length is applied to it at once as a replace command. The
// versions are refilled first, so the command carries one that is offered for the wanted length.
void MusicGeneratorTool::OnLengthChanged(Timecode length) {
    StopPreview();
    SetWantedDuration(length);
    FillVersions();
    if (CurrentSonicAsset())
        ReplaceMusic();
    else
        UpdateButtons();
}

void MusicGeneratorTool::OnAcquire() {
    CWaitCursor wait;
    StopPreview();
    ZudavEzedoro* client = Client();
    // Any result but S_OK, including other success codes such as S_FALSE, leaves the lists
    // untouched.
    if (client->AcquireSong() != S_OK)
        return;
    client->ResyncStyle();
    client->ResyncVersions(0);
    _versions_stale = 1;
    // Drops a version held from before the song was acquired, such as the download text, so that
    // the refill chooses from the new list.
    _version.clear();
    Refresh();
}

// Callers change the client's library mode, content kind or browse mode before this, because the
// refill asks the client for names under the settings it has then.
void MusicGeneratorTool::ListReset() {
    CWaitCursor wait;
    StopPreview();
    ResetLists();
    Refresh();
}

// ---- Download -----------------------------------------------------------------------------------------

void MusicGeneratorTool::ShowDownload(bool on) {
    if (!_progress_made || !_progress.m_hWnd)
        return;
    _progress.ShowWindow(on ? SW_SHOW : SW_HIDE);
    _progress.SetRange(0, 100);
    _progress.SetPos(5);
    TracePrintf("MusicGeneratorTool::SetProgressPosition: %d\n", 5);
    if (_version_list.m_hWnd)
        _version_list.ResetContent();
    if (on) {
        ShowTexts(_version_list, {0, 0, ids::kMusicDownloading});
        _progress.StartAnimation();
    } else {
        _progress.StopAnimation();
    }
}

void MusicGeneratorTool::SetProgressPosition(int position) {
    if (_progress.m_hWnd)
        _progress.SetPos(position, false);
    TracePrintf("MusicGeneratorTool::SetProgressPosition: %d\n", position);
}

// ---- Messages ------------------------------------------------------------------------------------------

void MusicGeneratorTool::OnTimer(UINT_PTR id) {
    // Ticks with another id belong to the base class.
    if (id != kTimerId) {
        TrimmerTool::OnTimer(id);
        return;
    }
    ZudavEzedoro* client = Client();
    if (_preview_timer) {
        // Both must be false: during a download nothing sounds yet, and stopping then would cut
        // the preview off before it began.
        if (!client->IsDownloading() && !client->IsPreviewing())
            StopPreview();
    } else if (_disc_timer) {
        // Reached only with no preview duty on, so a disc change cannot reset the lists in the
        // middle of a preview.
        if (client->CheckLibraryDisc()) {
            ResetLists();
            Refresh();
        }
    }
    if (_restart_timer && ObjectEngine() && client->GetRestartCode() != ZudavEzedoro::kNoRestart) {
        const int code = client->GetRestartCode();
        if (code == ZudavEzedoro::kMediumArrived || code == ZudavEzedoro::kRefresh) {
            // The code is cleared before the work, so a change reported during it is seen on a
            // later tick instead of being overwritten.
            client->SetRestartCode(ZudavEzedoro::kNoRestart);
            client->ResyncGroupingList();
            client->ResyncStyle();
            client->ResyncVersions(0);
            // Marks the lists without clearing the held names, unlike ResetLists, so the selection
            // survives where its names are still listed.
            _styles_stale = _songs_stale = _versions_stale = 1;
            Refresh();
            if (Clip* clip = GetCurrentClip(); clip && CurrentSonicAsset())
                clip->GetAsset()->ResetPreparation();
        } else if (code == ZudavEzedoro::kMediumRemoved) {
            // The message box runs its own message loop, so this timer can tick while it is open.
            // With the code already cleared, such a tick does not open a second box for the same
            // removal.
            client->SetRestartCode(ZudavEzedoro::kNoRestart);
            if (client->IsSongSelected()) {
                const std::string pattern = Text(ids::kMusicMediumMissing);
                while (!client->IsSongMediumPresent()) {
                    char text[1024];
                    // The resource text is the format and gets a single string argument, so
                    // translations must keep exactly that one placeholder. Output beyond 1023
                    // characters is cut.
                    std::snprintf(text, sizeof text, pattern.c_str(), client->GetSongMediumName().c_str());
                    if (::MessageBox(m_hWnd, text, {}, MB_RETRYCANCEL) == IDCANCEL)
                        break;
                }
            }
            // Retry or cancel, the lists are brought up to date by the next tick: the code goes
            // from 2 to 0 during the prompt, then to 3, and the branch above handles it.
            client->SetRestartCode(ZudavEzedoro::kRefresh);
        }
        Clock::SleepMs(25);
    }
}

BOOL MusicGeneratorTool::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    switch (id) {
        case kStyleList:
        case kSongList:
        case kVersionList:
            if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
                if (id == kStyleList)
                    OnStyleSelected();
                else if (id == kSongList)
                    OnSongSelected();
                else
                    OnVersionSelected();
                // The handlers above have already stopped any preview and unchecked the button, so
                // a double click starts a preview of the picked row instead of ending the old one.
                if (code == LBN_DBLCLK)
                    TogglePreview();
                return TRUE;
            }
            break;
        case kPreviewButton:
            TogglePreview();
            return TRUE;
        case kAddButton:
            AddMusic();
            return TRUE;
        case kReplaceButton:
            ReplaceMusic();
            return TRUE;
        case kAboutButton:
            if (Player* player = CurrentPlayer())
                player->OnStop();
            StopPreview();
            Client()->ShowAbout();
            return TRUE;
        case kAcquireButton:
            OnAcquire();
            return TRUE;
        case kLibraryList:
            if (code == CBN_SELCHANGE) {
                const int index = _library_list.GetCurSel();
                if (index >= 0)
                    Client()->SetLibraryMode(int(_library_list.GetItemData(index)));
                ListReset();
                return TRUE;
            }
            break;
        case kContentList:
            if (code == CBN_SELCHANGE) {
                // The row index itself is the argument here, unlike the library list; no selection
                // (-1) counts as row 0.
                Client()->SetContentKind(std::max(0, _content_list.GetCurSel()));
                ListReset();
                return TRUE;
            }
            break;
        case kFirstGrouping:
        case kSecondGrouping:
            if (code == BN_CLICKED) {
                Client()->SetBrowseMode(id == kFirstGrouping ? 0 : 1);
                ListReset();
                return TRUE;
            }
            break;
        default:
            break;
    }
    return TrimmerTool::OnCommand(wparam, lparam);
}

LRESULT MusicGeneratorTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return TrimmerTool::WindowProc(message, wparam, lparam);
}

// Returns null if the window cannot be created; the unfinished tool is then deleted on return.
std::unique_ptr<Tool> CreateMusicGeneratorTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<MusicGeneratorTool>();
    if (!tool->Create(toolbox, x, y))
        return nullptr;
    return tool;
}

namespace {
// The constant exists for its initializer: the comma expression registers the maker during static
// initialization and then yields true. Nothing calls this by name, so if the code moves into a
// static library, the linker must still be made to include it.
const bool kMakerSet = (SetMusicGeneratorToolMaker(&CreateMusicGeneratorTool), true);
}  // namespace

}  // namespace fw
