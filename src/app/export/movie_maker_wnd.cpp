/*
 * Runs the make-movie window: a button bar chooses an output kind and the window shows the panel
 * that makes it. A press on the bar goes through SetConformerTypeCommand, while SelectConformer
 * does the switch itself: it finds or makes the panel, deactivates the old one, stores the kind in
 * the settings, activates the new one and refreshes the bar. The window owns its panels and
 * `_current` merely points at one of them, or is null while hidden or when the kind has no panel.
 * The free functions at the end give the program access to one shared window.
 */
#include "app/export/movie_maker_wnd.h"

#include <algorithm>
#include <cstdio>

#include "app/export/avi_conformer.h"
#include "app/export/conformer.h"
#include "app/export/mpg2_conformer.h"
#include "app/export/realmedia_conformer.h"
#include "app/export/share_conformer.h"
#include "app/export/disc_conformer.h"
#include "app/export/window_media_conformer.h"
#include "app/foundation/settings.h"
#include "app/model/movie_commands.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "common/graph/device_lookup.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"
#include "resources/string_ids.h"
#include "resources/skin_ids.h"

namespace fw {

namespace {

constexpr UINT kWindowSkin = ids::kSkinMovieMaker;
constexpr UINT kBarSkin = ids::kSkinMovieMakerBar;
constexpr uint32_t kBarKey = 0x0AFFFF;
constexpr uint32_t kPanelKey = 0x14FFFF;
constexpr uint32_t kBarWindowKey = 0x00FF00;
// Entry i belongs to the same button as kCommands[i] and kButtonKinds[i], so the three arrays must
// keep the same order and length.
constexpr uint32_t kButtonKeys[MovieMakerBar::kButtons] = {0xFF0A00, 0xFF1400, 0xFF1E00, 0xFF2800, 0xFF3200, 0xFF3C00};

// Index, command and output kind of each bar button.
constexpr int kButtonKinds[MovieMakerBar::kButtons] = {kOutputTape, kOutputAvi, kOutputMpeg, kOutputWindowsMedia,
                                                       kOutputShare, kOutputDisc};

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Points at the window in use, which may belong to someone else; g_owned holds just the one that
// GetMovieMakerWnd makes itself.
MovieMakerWnd* g_window = nullptr;
TapePanelMaker g_tape_maker = nullptr;
std::unique_ptr<MovieMakerWnd> g_owned;

}  // namespace

// ---- The bar ------------------------------------------------------------------------------------------

int MovieMakerBar::TypeOfButton(int index) {
    // Callers take 0 as "no such button", which works because no output kind has that value.
    return index >= 0 && index < kButtons ? kButtonKinds[index] : 0;
}

std::string MovieMakerBar::GetButtonText(int index) {
    switch (TypeOfButton(index)) {
        case kOutputAvi: return Text(ids::kKindAviButton);
        case kOutputMpeg: return Text(ids::kKindMpegButton);
        case kOutputTape: return Text(ids::kKindTapeButton);
        case kOutputWindowsMedia: return Text(ids::kKindStreamButton);
        case kOutputShare: {
            Settings* settings = GetSettings();
            // The empty caption is the signal on which InitializeSkin hides the button.
            return settings && settings->GetLanguage() == "JP" ? std::string() : Text(ids::kKindWebButton);
        }
        case kOutputDisc: return Text(ids::kKindDiscButton);
        default: return std::string();
    }
}

std::string MovieMakerBar::GetToolTipText(int kind) {
    UINT id = 0;
    switch (kind) {
        case kOutputAvi: id = ids::kKindAviToolTip; break;
        case kOutputMpeg: id = ids::kKindMpegToolTip; break;
        case kOutputTape: id = ids::kKindTapeToolTip; break;
        case kOutputWindowsMedia: id = ids::kWebCreateToolTip; break;
        case kOutputShare: id = ids::kKindWebToolTip; break;
        case kOutputDisc: id = ids::kKindDiscToolTip; break;
        default: return std::string();
    }
    // Cuts the tip to its first 80 bytes.
    return Text(id).substr(0, 80);
}

bool MovieMakerBar::InitializeSkin() {
    if (!LoadSkin(kBarSkin)) {
        TracePrintf("MovieMakerBar::InitializeSkin - Failed to load skin\n");
        return false;
    }
    SkinnedWnd::InitializeSkin();
    uint32_t keys[kButtons];
    std::copy(std::begin(kButtonKeys), std::end(kButtonKeys), keys);
    Settings* settings = GetSettings();
    if (settings && settings->GetLanguage() == "JP") {
        // Indices 4 and 5 are web sharing and disc. In Japanese the sharing button is hidden, so
        // the disc button is made from its key instead. Commands and kinds still go by index, so
        // nothing else has to change.
        std::swap(keys[4], keys[5]);
    }
    for (int i = 0; i < kButtons; ++i) {
        DibButton& button = _buttons[static_cast<size_t>(i)];
        button.CreateFromSkin(2, kCommands[i], 0, this, _skin, kBarWindowKey, keys[i], &_background_image,
                              DibButton::kNoOffset, false, false);
        const std::string caption = GetButtonText(i);
        if (caption.empty()) {
            button.ShowWindow(SW_HIDE);
        } else {
            button.RenderText(caption);
        }
    }
    // The skin is released after the loop, because each CreateFromSkin call reads from it.
    FreeSkin();
    EnableToolTips(TRUE);
    UpdateButtons();
    return true;
}

// The check marks are derived from the window's kind and not from the last press, so they also
// follow changes made elsewhere. With RealMedia as the kind no button is checked, since the bar
// has none for it.
void MovieMakerBar::UpdateButtons() {
    for (int i = 0; i < kButtons; ++i) {
        if (TypeOfButton(i) != 0) {
            _buttons[static_cast<size_t>(i)].SetChecked(TypeOfButton(i) == _owner.GetKind());
        }
    }
    if (GetSafeHwnd()) {
        Invalidate();
    }
}

void MovieMakerBar::OnKindButton(int index) {
    const int kind = TypeOfButton(index);
    // Pressing the button of the current kind stops here, so it adds no step to undo.
    if (kind == _owner.GetKind() || kind == 0) {
        return;
    }
    SetConformerTypeCommand command(kind);
    command.Execute(true, false);
}

// The low word of `wparam` is the control's command. Commands outside the bar's own go on to the
// base class.
BOOL MovieMakerBar::OnCommand(WPARAM wparam, LPARAM lparam) {
    for (int i = 0; i < kButtons; ++i) {
        if (LOWORD(wparam) == kCommands[i]) {
            OnKindButton(i);
            return TRUE;
        }
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

std::string MovieMakerBar::ToolTipText(HWND control) {
    const int command = ::GetDlgCtrlID(control);
    // A control that is not one of the buttons leaves -1, which TypeOfButton turns into 0 and
    // GetToolTipText into an empty tip.
    int index = -1;
    for (int i = 0; i < kButtons; ++i)
        if (static_cast<int>(kCommands[i]) == command) index = i;
    return GetToolTipText(TypeOfButton(index));
}

// ---- The window -----------------------------------------------------------------------------------------

MovieMakerWnd::MovieMakerWnd() {
    // The make menu's create and stop go to the current panel; without one they are disabled.
    Commands()
        .On(kCreateCommand, [this] {
            // `_current` is read when the command runs and not when it is bound, so a change of
            // panel needs no new binding.
            if (_current) _current->OnCreate();
        })
        .Update([this](CCmdUI* ui) {
            if (_current)
                _current->UpdateCreateCommand(ui);
            else
                ui->Enable(FALSE);
        });
    Commands()
        .On(kAbortCommand, [this] {
            if (_current) _current->OnAbort();
        })
        .Update([this](CCmdUI* ui) {
            if (_current)
                _current->UpdateAbortCommand(ui);
            else
                ui->Enable(FALSE);
        });
    Commands().On(kListVideoCompressors, [this] { OnListVideoCompressors(); }).Update([](CCmdUI* ui) {
        ui->Enable(TRUE);
    });
    Commands().On(kListAudioCompressors, [this] { OnListAudioCompressors(); }).Update([](CCmdUI* ui) {
        ui->Enable(TRUE);
    });
}

MovieMakerWnd::~MovieMakerWnd() {
    // The panel is deactivated while it still exists; the members that own the panels are
    // destroyed after this body.
    if (_current) {
        _current->Activate(false);
        _current = nullptr;
    }
    // Another window may have been installed in the meantime, and its pointer must survive this
    // one's end.
    if (g_window == this) {
        g_window = nullptr;
    }
}

bool MovieMakerWnd::IsJapanese() {
    Settings* settings = GetSettings();
    return settings && settings->GetLanguage() == "JP";
}

bool MovieMakerWnd::InitializeSkin() {
    if (!LoadSkin(kWindowSkin)) {
        TracePrintf("MovieMakerWnd::InitializeSkin - Failed to load skin\n");
        return false;
    }
    SkinnedWnd::InitializeSkin();
    RECT rect{};
    // Both origins have to be read before FreeSkin, and the bar's before GetBar, which places the
    // bar there. A key the skin lacks leaves its origin at 0, 0.
    if (GetSkinRect("Client Reference", kBarKey, rect)) _bar_origin = {rect.left, rect.top};
    if (GetSkinRect("Client Reference", kPanelKey, rect)) _panel_origin = {rect.left, rect.top};
    FreeSkin();
    GetBar(true);
    return true;
}

MovieMakerBar* MovieMakerWnd::GetBar(bool create) {
    if (!_bar && create) {
        _bar = std::make_unique<MovieMakerBar>(*this);
        // Without a window of its own to serve as parent, just the bar object is made.
        if (GetSafeHwnd()) {
            _bar->SkinnedWnd::Create("MovieMakerBar", MovieMakerBar::kWindowId, "", this, _bar_origin.x, _bar_origin.y,
                                     WS_CHILD | WS_VISIBLE);
        }
    }
    return _bar.get();
}

// Fills `slot` on the first request with `create` set and afterwards returns the same panel, so a
// panel's state outlives a switch to another kind. With `create` false an empty slot gives null.
template <class Panel>
Conformer* MovieMakerWnd::MakePanel(std::unique_ptr<Conformer>& slot, bool create) {
    if (!slot && create) {
        auto panel = std::make_unique<Panel>();
        if (GetSafeHwnd()) panel->CreatePanel(this, _panel_origin.x, _panel_origin.y);
        slot = std::move(panel);
    }
    return slot.get();
}

Conformer* MovieMakerWnd::GetPanel(int kind, bool create) {
    switch (kind) {
        case kOutputAvi: return MakePanel<AviConformer>(_avi, create);
        case kOutputMpeg: return MakePanel<Mpg2Conformer>(_mpeg, create);
        case kOutputRealMedia: return MakePanel<RealMediaConformer>(_realmedia, create);
        case kOutputWindowsMedia: return MakePanel<WindowMediaConformer>(_windowmedia, create);
        case kOutputShare: return MakePanel<ShareConformer>(_share, create);
        case kOutputDisc: return MakePanel<DiscConformer>(_disc, create);
        case kOutputTape:
            // Until a maker is installed the slot stays empty and the answer is null, so a later
            // request tries again. The maker gets a null parent while this window has not been
            // created.
            if (!_tape && create && g_tape_maker)
                _tape = g_tape_maker(GetSafeHwnd() ? this : nullptr, _panel_origin.x, _panel_origin.y);
            return _tape.get();
        default:
            // The other kinds' panels are not part of the program yet.
            return nullptr;
    }
}

std::string MovieMakerWnd::MissingPanelText(int kind) {
    switch (kind) {
        case kOutputTape: return Text(ids::kTapeOutputMissing);
        default: return {};
    }
}

void MovieMakerWnd::ShowNotice(const std::string& text) {
    // Stored ahead of the window check, so ShownNotice answers even when there is no window to
    // draw in.
    _notice_text = text;
    if (!GetSafeHwnd()) return;
    if (text.empty()) {
        if (_notice.GetSafeHwnd()) _notice.ShowWindow(SW_HIDE);
        return;
    }
    if (!_notice.GetSafeHwnd()) {
        RECT client{};
        GetClientRect(&client);
        constexpr int kMargin = 16;
        // The lower bounds keep the rectangle at least one pixel wide and high in a small window.
        // With a panel origin of 200 and a client width of 210, the left edge is 216 and the right
        // edge 217, not 194.
        const RECT place{_panel_origin.x + kMargin, _panel_origin.y + kMargin,
                         std::max<LONG>(_panel_origin.x + kMargin + 1, client.right - kMargin),
                         std::max<LONG>(_panel_origin.y + kMargin + 1, client.bottom - kMargin)};
        _notice.CreateAtRect(text, this, place);
        _notice.SetColors(GetThemeColor("text"), GetThemeColor("disabled"), kNoColor);
        _notice.SetFormat(DT_WORDBREAK | DT_LEFT | DT_TOP);
    }
    _notice.SetWindowText(text);
    _notice.ShowWindow(SW_SHOW);
    _notice.Invalidate();
}

// The order matters: the old panel is deactivated before the new one is activated, so the two are
// not active together, and `_kind` is set before the bar is refreshed, because UpdateButtons reads
// it.
void MovieMakerWnd::SelectConformer(int kind) {
    Conformer* previous = _current;
    if (!(kind == kOutputShare && IsJapanese())) {
        // A kind without a panel shows none, and says what it lacks: the previous panel would
        // offer to make another kind of movie under this kind's button.
        _current = GetPanel(kind, true);
    }
    ShowNotice(_current ? std::string() : MissingPanelText(kind));
    // Choosing the kind already shown yields the same panel, which is then not deactivated first.
    if (previous && previous != _current) {
        previous->Activate(false);
    }
    _kind = kind;
    if (Settings* settings = GetSettings()) {
        settings->SetConformer(kind);
    }
    if (_current) {
        _current->Activate(true);
    }
    if (GetSafeHwnd()) {
        Invalidate();
    }
    if (_bar) {
        _bar->UpdateButtons();
    }
}

// Hiding drops the current panel but keeps it in its slot, so the make commands are disabled until
// the next show. Showing again selects the kind stored in the settings, or AVI without settings,
// and finds the existing panel.
void MovieMakerWnd::Show(bool show) {
    if (!show) {
        if (GetSafeHwnd()) ShowWindow(SW_HIDE);
        ShowNotice({});
        if (_current) {
            _current->Activate(false);
            _current = nullptr;
        }
        return;
    }
    if (GetSafeHwnd()) {
        ShowWindow(SW_SHOW);
        Invalidate();
    }
    // A kind without a panel leaves `_current` null, so each show selects it anew and brings back
    // its notice, which hiding had cleared.
    if (!_current) {
        Settings* settings = GetSettings();
        _kind = settings ? settings->GetConformer() : kOutputAvi;
        SelectConformer(_kind);
    }
}

std::string MovieMakerWnd::ListCompressors(bool video) {
    DeviceLookup devices(video ? CLSID_VideoCompressorCategory : CLSID_AudioCompressorCategory);
    std::string text;
    // Runs until MoveTo finds no further device. Devices count from 0 and the text from 1, so the
    // first line reads "Video Compressor 1: " and the name. A system without compressors gives an
    // empty text.
    for (int i = 0; devices.MoveTo(i); ++i) {
        char line[512];
        std::snprintf(line, sizeof line, video ? "Video Compressor %d: %s\n" : "Audio Compressor %d: %s\n", i + 1,
                      devices.GetFriendlyName().c_str());
        text += line;
    }
    return text;
}

void MovieMakerWnd::OnListVideoCompressors() {
    ShowMessageBox(ListCompressors(true), std::string(), MB_OK, this);
}

void MovieMakerWnd::OnListAudioCompressors() {
    ShowMessageBox(ListCompressors(false), std::string(), MB_OK, this);
}

// Affects panels still to be made; a tape panel that the window already holds stays.
void SetTapePanelMaker(TapePanelMaker maker) {
    g_tape_maker = maker;
}

// Makes the object alone; its on-screen window is created elsewhere. An installed window takes
// precedence, and none is made while there is one.
MovieMakerWnd* GetMovieMakerWnd(bool create) {
    if (!g_window && create) {
        g_owned = std::make_unique<MovieMakerWnd>();
        g_window = g_owned.get();
    }
    return g_window;
}

// Can be null even with `create` set, because a new window has no current panel until Show or
// SelectConformer picks one.
Conformer* GetCurrentConformer(bool create) {
    MovieMakerWnd* window = GetMovieMakerWnd(create);
    return window ? window->GetConformer() : nullptr;
}

// Ownership of an installed window stays with the caller, whose window clears g_window in its own
// destructor. Null destroys the window made on demand, if there is one, and also forgets an
// installed one.
void SetMovieMakerWnd(MovieMakerWnd* window) {
    if (!window) {
        g_owned.reset();
    }
    g_window = window;
}

}  // namespace fw
