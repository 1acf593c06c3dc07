/*
 * Shows the effects of the clip at the movie's current position as a list, with one pane beside it
 * that holds either an editor for the selected effect or a browser of effects to add.
 * UpdateDisplay drives it: it finds the clip, hands it to both panes and, when _dirty is set,
 * rebuilds the list and selects a row. Other methods mostly leave requests for it in _dirty,
 * _pending_index and the two _reopen fields. Buttons change the clip through command objects, and
 * the browser reports back by posting kCloseMessage to its parent. The tool also registers itself
 * in a global under a lock, through which audio buffers reach its spectrum history.
 */
#include "app/tools/effect_tool.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "app/effects/effect_host.h"
#include "app/effects/effect_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/effect_commands.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/tools/toolbox.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The theme's text and disabled-text inks.
constexpr COLORREF kInk = RGB(0xE8, 0xEA, 0xEE), kDisabledInk = RGB(0x5D, 0x64, 0x72);

constexpr UINT kActiveList = 1250, kBrowseButton = 1253, kRemoveButton = 1254, kUpButton = 1255, kDownButton = 1256;
constexpr UINT kToolTitle = 1267;
constexpr UINT kCategoryList = 1261, kEffectList = 1262, kAddButton = 1263, kCategoryLabel = 1264;
constexpr UINT kEffectsLabel = 1265, kCloseButton = 1268, kBrowserTitle = 1271;
// These colours mark rectangles in a skin and are looked up in whichever skin the window has
// loaded, so the tool and the browser can both use 0xFF2800 for different buttons. kFrameKey gives
// the outer rectangle from which the other positions are measured.
constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kListKey = 0x006400, kEffectsKey = 0x006E00, kPaneKey = 0x00FFFF, kIconKey = 0xFFFF00;
constexpr uint32_t kTitleKey = 0x000000, kBrowserTitleKey = 0x323232, kCategoryLabelKey = 0x0A0A0A;
constexpr uint32_t kEffectsLabelKey = 0x141414;
constexpr uint32_t kBrowseKey = 0xFF0A00, kRemoveKey = 0xFF2800, kUpKey = 0xFF1400, kDownKey = 0xFF1E00;
constexpr uint32_t kAddKey = 0xFF4600, kBrowserCloseKey = 0xFF2800;
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                             LBS_NOINTEGRALHEIGHT;
// Width, in screen pixels from the list's left edge, of the strip where a click also switches the
// effect on or off.
constexpr int kCheckBoxWidth = 20;
// FillEffects leaves these two effects out when there is a clip and it does not match the scene
// kind; with no clip they stay listed.
constexpr GUID kSceneOnlyA = MakeGuid("{F027E51E-5178-4B7C-B6D5-19BC843E196A}");
constexpr GUID kSceneOnlyB = MakeGuid("{776A7F08-937B-465E-8C98-2802047FDCD5}");
// Groups whose deciding type has this category go in at row 0, those with kLastCategory go to the
// end, and the rest go in just below the first row.
constexpr int kTopCategory = 2;
constexpr int kLastCategory = 0;
// The theme's two row shades, the panel's and the window's.
constexpr COLORREF kOddRows = RGB(0x20, 0x23, 0x2A), kEvenRows = RGB(0x16, 0x18, 0x1D);

EffectManager* Manager() {
    return GetEffectManager();
}

// Calls `visit` with the manager's index and the type of every effect type that the browser lists in
// a mode (audio or video), in the manager's order; analysis producers are never listed.
template <typename Visit>
void ForEachBrowsedType(bool audio, Visit visit) {
    EffectManager* manager = Manager();
    for (int index = 0;; ++index) {
        // A null type ends the walk, so the manager's indexes must run without gaps; the index
        // passed on is what the list rows later keep as item data.
        EffectType* type = manager->GetTypeAt(index);
        if (type == nullptr)
            return;
        if ((type->GetFlags() & kEffectAnalysisProducer) == 0 && type->IsAudio() == audio)
            visit(index, type);
    }
}

// Turns a skin rectangle into window coordinates by taking off the frame's corner: with a frame at
// left 20, a region at left 120 comes out at 100.
RECT Relative(Skin& skin, uint32_t key, const RECT& frame) {
    RECT r{};
    skin.GetWindowReference(key, r);
    return RECT{r.left - frame.left, r.top - frame.top, r.right - frame.left, r.bottom - frame.top};
}

// False for a null clip and for a clip whose asset is not a graphic, so callers need no check of
// their own.
bool IsTitleClip(const Clip* clip) {
    auto* graphic = clip != nullptr ? dynamic_cast<GraphicAsset*>(clip->GetAsset()) : nullptr;
    return graphic != nullptr && graphic->IsTitle();
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can give for bytes above 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

// The lists ----------------------------------------------------------------------------------------

void EffectActiveListBox::GetItemInfo(int index, DWORD_PTR, std::string& text, int& checked, Dib*& icon) {
    // The row number is used directly as the index in the effect list, so rows must stay in list
    // order. When there is no use or no type, the outputs keep the values the caller gave them.
    EffectUse* use = _list != nullptr ? _list->GetAt(index) : nullptr;
    if (use == nullptr || use->GetType() == nullptr)
        return;
    text = use->GetType()->GetName();
    checked = use->IsEnabled() ? 1 : 0;
    icon = nullptr;
}

// The item data is the manager index of the first type found in the group, so that type's icon
// stands for the whole category.
void EffectCategoryListBox::GetItemInfo(int index, DWORD_PTR data, std::string& text, int& checked, Dib*& icon) {
    EffectType* type = Manager()->GetTypeAt(int(data));
    text = GetText(index);
    checked = 1;
    icon = type != nullptr ? type->GetIcon().Get() : nullptr;
}

// Rows are sorted by name, so the type is found through the item data and not through the row
// number; the row's own text serves if the manager has no such type.
void EffectEffectListBox::GetItemInfo(int index, DWORD_PTR data, std::string& text, int& checked, Dib*& icon) {
    EffectType* type = Manager()->GetTypeAt(int(data));
    text = type != nullptr ? type->GetName() : GetText(index);
    checked = 1;
    icon = nullptr;
}

// EffectToolBrowser --------------------------------------------------------------------------------

BOOL EffectToolBrowser::Create(CWnd* parent, POINT origin) {
    // A second call succeeds without making another window. The style has no WS_VISIBLE, so the
    // browser stays hidden until SetBrowsing shows it.
    if (m_hWnd)
        return TRUE;
    return SkinnedWnd::Create(kWindowId, "Effect Tool Browser", parent, origin.x, origin.y, WS_CHILD | WS_CLIPCHILDREN);
}

bool EffectToolBrowser::InitializeSkin() {
    if (!LoadSkin(kSkin) || !SkinnedWnd::InitializeSkin()) {
        TracePrintf("EffectToolBrowser::InitializeSkin - Failed to load skin\n");
        return false;
    }
    RECT frame{};
    GetWindowReference(kFrameKey, frame);
    Fonts* fonts = GetFonts();
    CFont* font = fonts != nullptr ? fonts->GetText14() : nullptr;
    const RECT title = Relative(_skin, kBrowserTitleKey, frame);
    _title.CreateAtRect(AString::LoadResourceString(ids::kEffectBrowserVideoTitle), this, title);
    // The title changes with the mode: it is drawn over the window's picture, so the old text goes.
    _title.SetImage(title, &_background_bitmap);
    _title.SetTextFont(fonts != nullptr ? fonts->GetText14Bold() : nullptr);
    _title.SetColors(kInk, kDisabledInk, kNoColor);
    _category_label.CreateAtRect(AString::LoadResourceString(ids::kEffectCategories), this,
                                 Relative(_skin, kCategoryLabelKey, frame));
    _effects_label.CreateAtRect(AString::LoadResourceString(ids::kEffectEffects), this,
                                Relative(_skin, kEffectsLabelKey, frame));
    _category_label.SetTextFont(font);
    _category_label.SetColors(kInk, kDisabledInk, kNoColor);
    _effects_label.SetTextFont(font);
    _effects_label.SetColors(kInk, kDisabledInk, kNoColor);
    _categories.Create(kListStyle, Relative(_skin, kListKey, frame), this, kCategoryList);
    _effects.Create(kListStyle, Relative(_skin, kEffectsKey, frame), this, kEffectList);
    for (EffectListBox* list : {static_cast<EffectListBox*>(&_categories), static_cast<EffectListBox*>(&_effects)}) {
        list->SetOptions(false, true, kOddRows, kEvenRows);
        if (font != nullptr)
            list->SetFont(font);
    }
    _add.CreateFromSkin(0, kAddButton, ids::kEffectAdd, this, _skin, kFrameKey, kAddKey, &_background_image,
                        DibButton::kNoOffset, true, false);
    _close.CreateFromSkin(0, kCloseButton, ids::kEffectClose, this, _skin, kFrameKey, kBrowserCloseKey,
                          &_background_image, DibButton::kNoOffset, true, false);
    // The skin is let go last, since the labels, lists and buttons above all take their rectangles
    // from it.
    FreeSkin();
    return true;
}

// Reduces the mode to 0 or 1 because it indexes the remembered rows. The lists are not refilled
// here; the caller follows with FillCategories.
void EffectToolBrowser::SetMode(int audio_mode) {
    _audio_mode = audio_mode != 0 ? 1 : 0;
    _title.SetWindowText(AString::LoadResourceString(_audio_mode ? ids::kEffectBrowserAudioTitle
                                                                 : ids::kEffectBrowserVideoTitle));
}

void EffectToolBrowser::ForgetSelections() {
    _category_row[0] = _category_row[1] = 0;
    _effect_row[0] = _effect_row[1] = 0;
}

// Makes one row per group name, placed by the first type met in that group. For groups A (last), T
// (top), B and C (neither), met in that order, the list grows as A; T A; T B A; T C B A, so middle
// groups end up in reverse order.
void EffectToolBrowser::FillCategories() {
    _categories.ResetContent();
    ForEachBrowsedType(_audio_mode != 0, [&](int index, EffectType* type) {
        // FindStringExact compares whole strings without regard to case, so group names that
        // differ in case alone share a row.
        if (_categories.FindStringExact(-1, type->GetGroup()) >= 0)
            return;
        int row;
        if (type->GetCategory() == kTopCategory)
            row = _categories.InsertString(0, type->GetGroup());
        else if (type->GetCategory() == kLastCategory)
            row = _categories.AddString(type->GetGroup());
        else
            row = _categories.InsertString(_categories.GetCount() == 0 ? 0 : 1, type->GetGroup());
        _categories.SetItemData(row, DWORD_PTR(index));
    });
    // Clamps the remembered row: row 4 in a list of three becomes 2, and an empty list gives -1,
    // which selects nothing. Setting the selection from code sends no LBN_SELCHANGE, so the
    // effects are filled by a direct call.
    _categories.SetCurSel(std::min(_category_row[_audio_mode], _categories.GetCount() - 1));
    FillEffects();
}

// Lists the types of the selected group that suit the current clip. _clip and _audio_mode must be
// set beforehand, as both decide what is left out.
void EffectToolBrowser::FillEffects() {
    _effects.ResetContent();
    const int category = _categories.GetCurSel();
    const std::string wanted = category >= 0 ? _categories.GetText(category) : std::string();
    std::vector<EffectItem> items;
    ForEachBrowsedType(_audio_mode != 0, [&](int index, EffectType* type) {
        const GUID& id = type->GetGuid();
        if ((id == kSceneOnlyA || id == kSceneOnlyB) && _clip && !_clip->MatchesKind(asset_type::kScene))
            return;
        // The pan and zoom effect is not offered for title clips, which is why UpdateDisplay
        // refills an open browser when the clip changes to or from a title.
        if (id == kPanZoomEffect && IsTitleClip(_clip.Get()))
            return;
        if (type->GetGroup() == wanted)
            items.push_back({index, type->GetName()});
    });
    // Sorts without regard to case, so "blur" comes before "Crop"; the stable sort keeps equal
    // names in the manager's order.
    std::stable_sort(items.begin(), items.end(),
                     [](const EffectItem& a, const EffectItem& b) { return Lower(a.name) < Lower(b.name); });
    for (const EffectItem& item : items)
        _effects.SetItemData(_effects.AddString(item.name), DWORD_PTR(item.index));
    _effects.SetCurSel(std::min(_effect_row[_audio_mode], _effects.GetCount() - 1));
    OnEffectSelected();
}

// Null when no row is selected; OnEffectSelected, UpdateAddButton and OnAdd each accept that.
EffectType* EffectToolBrowser::GetSelectedType() const {
    const int row = _effects.GetCurSel();
    return row >= 0 ? Manager()->GetTypeAt(int(_effects.GetItemData(row))) : nullptr;
}

void EffectToolBrowser::OnEffectSelected() {
    Manager()->SetPreviewEffect(GetSelectedType());
    UpdateAddButton();
}

// Besides setting the button, this asks the player for an update unless it is playing. Code that
// changes the preview effect calls it afterwards for that reason too, even when the browser is
// about to be hidden.
void EffectToolBrowser::UpdateAddButton() {
    EffectType* type = GetSelectedType();
    ViewState& view = GetViewState();
    if (!view.IsPlaying())
        view.RequestPlayerUpdate(false);
    // The clip's track must suit the mode: in video mode (0) an audio clip gives true == false, so
    // the button goes off.
    const bool right_track = _clip && TrackInfo::TrackMatches(track::kAnyAudio, _clip->GetTrack()) == (_audio_mode == 1);
    // An effect type the clip already has cannot be added with the button; a clip with no effect
    // list counts as lacking every type.
    const bool lacks = _clip && (_clip->GetEffectList() == nullptr || _clip->GetEffectList()->Find(type) == nullptr);
    if (_add.m_hWnd)
        _add.EnableWindow(type != nullptr && right_track && lacks);
}

// Asks the parent to close the browser even if nothing was selected. The message is posted, not
// sent, so this handler has returned before the parent hides the window.
void EffectToolBrowser::OnAdd() {
    if (EffectType* type = GetSelectedType())
        AddEffectCommand(type).Execute(true, false);
    if (CWnd* parent = GetParent())
        parent->PostMessage(kCloseMessage, 0, 0);
}

BOOL EffectToolBrowser::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    if (id == kCategoryList && code == LBN_SELCHANGE) {
        const int row = _categories.GetCurSel();
        // Choosing the same category again keeps the effect row. A different one resets it to 0,
        // because the old row number belonged to another set of effects.
        if (row != _category_row[_audio_mode]) {
            _effect_row[_audio_mode] = 0;
            _category_row[_audio_mode] = row;
            FillEffects();
        }
        return TRUE;
    }
    if (id == kEffectList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        _effect_row[_audio_mode] = _effects.GetCurSel();
        if (code == LBN_DBLCLK)
            OnAdd();
        else
            OnEffectSelected();
        return TRUE;
    }
    if (id == kAddButton) {
        OnAdd();
        return TRUE;
    }
    if (id == kCloseButton) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(kCloseMessage, 0, 0);
        return TRUE;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

// Hands notifications to the parent and returns its answer as the result; the base class handles
// them just when there is no parent.
BOOL EffectToolBrowser::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (CWnd* parent = GetParent()) {
        *result = parent->SendMessage(WM_NOTIFY, wparam, lparam);
        return TRUE;
    }
    return SkinnedWnd::OnNotify(wparam, lparam, result);
}

// EffectTool ---------------------------------------------------------------------------------------

namespace {

// The one effect tool there is, for the preview's audio thread; guarded by the lock.
std::mutex g_spectrum_lock;
EffectTool* g_spectrum_tool = nullptr;

}  // namespace

// Holds the lock during the whole analysis, so the tool cannot finish its destructor while its
// history is in use. Buffers that arrive when no tool exists are dropped.
void FeedEffectToolSpectrum(const float* buffer, int64_t start) {
    std::lock_guard guard(g_spectrum_lock);
    if (g_spectrum_tool != nullptr && buffer != nullptr)
        g_spectrum_tool->GetSpectrumHistory().Analyse(buffer, start);
}

namespace {

// The effect chain hands the audio display effect's output to the tool, and the effect manager's
// host finds the tool and its clip, through the toolbox.
[[maybe_unused]] const bool kSpectrumFeedInstalled = (InstallSpectrumFeed(&FeedEffectToolSpectrum), true);

// Returns null when there is no toolbox or when its effect tool is not an EffectTool; `create` is
// passed on to the toolbox.
EffectTool* EffectToolOf(bool create) {
    Toolbox* toolbox = GetToolbox(false);
    return toolbox != nullptr ? dynamic_cast<EffectTool*>(toolbox->GetEffectTool(create)) : nullptr;
}

class ToolboxEffectToolAccess final : public EffectToolAccess {
public:
    HWND Window(bool create) override {
        EffectTool* tool = EffectToolOf(create);
        return tool != nullptr ? tool->m_hWnd : nullptr;
    }
    // Asks with create off, so a query for the clip does not call for a tool to be made.
    Clip* GetClip() override {
        EffectTool* tool = EffectToolOf(false);
        return tool != nullptr ? tool->GetClip() : nullptr;
    }
};

ToolboxEffectToolAccess g_effect_tool_access;
// The variable exists so that its initialiser installs the access object during static
// initialisation; the comma expression then yields true.
[[maybe_unused]] const bool kEffectToolAccessInstalled =
    (InstallEffectToolAccess(&g_effect_tool_access), true);

}  // namespace

EffectTool::EffectTool() {
    std::lock_guard guard(g_spectrum_lock);
    g_spectrum_tool = this;
}

// Clears the pointer only if it still names this object, so destroying an older tool leaves a
// newer one registered. The body runs before the members are destroyed, so the history is still
// whole while this waits for the lock.
EffectTool::~EffectTool() {
    std::lock_guard guard(g_spectrum_lock);
    if (g_spectrum_tool == this)
        g_spectrum_tool = nullptr;
}

BOOL EffectTool::Create(CWnd* parent, int x, int y) {
    return Tool::Create(kWindowId, "Effect Tool", parent, x, y);
}

// The order matters: the skin is loaded first, the base class and controls are set up from it, it
// is freed once the last rectangle is read, and then the two panes are made. A false return means
// that the skin, the base class or a pane failed.
bool EffectTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("EffectTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Tool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    RECT frame{};
    GetWindowReference(kFrameKey, frame);
    Fonts* fonts = GetFonts();
    _active.Create(kListStyle, Relative(_skin, kListKey, frame), this, kActiveList);
    _active.SetOptions(true, true, kOddRows, kEvenRows);
    if (fonts != nullptr)
        _active.SetFont(fonts->GetText14());
    const RECT title = Relative(_skin, kTitleKey, frame);
    _title.CreateAtRect(AString::LoadResourceString(ids::kEffectToolVideoTitle), this, title);
    _title.SetImage(title, &_background_bitmap);
    _title.SetTextFont(fonts != nullptr ? fonts->GetText14Bold() : nullptr);
    _title.SetColors(kInk, kDisabledInk, kNoColor);
    _browse.CreateFromSkin(DibButton::kCheckable, kBrowseButton, ids::kEffectBrowse, this, _skin, kFrameKey, kBrowseKey,
                           &_background_image, DibButton::kNoOffset, true, false);
    _remove.CreateFromSkin(0, kRemoveButton, ids::kEffectRemove, this, _skin, kFrameKey, kRemoveKey, &_background_image,
                           DibButton::kNoOffset, true, false);
    _up.CreateFromSkin(0, kUpButton, 0, this, _skin, kFrameKey, kUpKey, &_background_image, DibButton::kNoOffset, false,
                       false);
    _down.CreateFromSkin(0, kDownButton, 0, this, _skin, kFrameKey, kDownKey, &_background_image, DibButton::kNoOffset,
                         false, false);
    RECT icon{};
    GetWindowReference(kIconKey, icon);
    // Kept in window coordinates for OnEraseBkgnd; both mode icons are drawn in this one place.
    _icon_rect = RECT{icon.left - frame.left, icon.top - frame.top, icon.right - frame.left, icon.bottom - frame.top};
    GetLayerImage("Audio Icon", _audio_icon, icon, 32, false);
    GetLayerImage("Video Icon", _video_icon, icon, 32, false);
    // Read before FreeSkin, because the panes are created after the skin has gone.
    const RECT pane = Relative(_skin, kPaneKey, frame);
    FreeSkin();
    // Both panes start at the same corner and take turns being visible. The browser is not
    // attempted if the editor cannot be created.
    const bool ok = _editor.Create(this, POINT{pane.left, pane.top}) && _browser.Create(this, POINT{pane.left, pane.top});
    _editor.ShowWindow(SW_SHOW);
    UpdateButtons();
    return ok;
}

// Looks at the movie's current position on the audio or the video tracks, by mode, and passes over
// transitions. Null when there is no movie or no clip list.
Clip* EffectTool::FindClip() const {
    Movie* movie = Movie::GetCurrent();
    ClipList* list = Movie::GetCurrentClipList();
    if (movie == nullptr || list == nullptr)
        return nullptr;
    return list->FindClipAt(movie->GetPosition(), _audio_mode ? track::kAnyAudio : track::kAnyVideo,
                            asset_kind::kNotTransition, selection::kSelectedOrDrawn);
}

// Just records the change; the next UpdateDisplay finds a clip for the new mode and rebuilds the
// list. Setting the same mode again costs no rebuild.
void EffectTool::SetAudioMode(int audio) {
    const int mode = audio != 0 ? 1 : 0;
    if (mode == _audio_mode)
        return;
    _audio_mode = mode;
    _dirty = 1;
    _pending_index = -1;
}

// On activation the choice of pane is stored and not carried out, because SetBrowsing works with
// _clip, which UpdateDisplay refreshes first. A clip with two effects opens in the editor; a clip
// with none, or no clip, opens the browser.
void EffectTool::Activate(bool active, bool following) {
    if (active) {
        if (!following)
            _browser.ForgetSelections();
        _dirty = 1;
        _pending_index = -1;
        Clip* clip = FindClip();
        const bool has_effects = clip != nullptr && clip->GetEffectList() != nullptr && clip->GetEffectList()->GetCount() > 0;
        _reopen_browsing = has_effects ? 0 : 1;
        _reopen_pending = 1;
        _editor.StartDisplayTimer();
    } else {
        // The preview effect is cleared before UpdateAddButton, whose player update then no longer
        // shows it. SetBrowsing and OnBrowserClosed keep the same order.
        Manager()->SetPreviewEffect(nullptr);
        _browser.UpdateAddButton();
        _editor.StopDisplayTimer();
    }
    Tool::Activate(active, following);
}

// Brings the tool into line with the clip under the current position. The clip, the pane and the
// audio display are handled on each call; the list is rebuilt just when _dirty is set.
void EffectTool::UpdateDisplay() {
    Clip* clip = FindClip();
    if (clip != _clip.Get()) {
        _dirty = 1;
        if (_browsing && clip != nullptr && _clip && clip->GetAssetType() != _clip->GetAssetType())
            _dirty = 1;
    }
    // Must be worked out before _clip is overwritten, as it compares the old clip with the new
    // one.
    const bool browse_again = _browsing && _clip && clip != nullptr &&
                              (clip->GetAssetType() != _clip->GetAssetType() || IsTitleClip(clip) != IsTitleClip(_clip.Get()));
    _clip = clip;
    // Refreshed ahead of the early return below, so the button handlers work on the present clip's
    // list even when no rebuild happens.
    _list = clip != nullptr ? clip->GetEffectList() : nullptr;
    if (_reopen_pending) {
        _reopen_pending = 0;
        SetBrowsing(_reopen_browsing != 0);
    } else if (browse_again) {
        // SetBrowsing refills a browser that is already open only when _dirty is set.
        _dirty = 1;
        SetBrowsing(true);
    }
    // This effect's display changes with the sound, so it is updated even when nothing else needs
    // rebuilding.
    if (!_browsing && _editor.GetEffectType() != nullptr && _editor.GetEffectType()->GetGuid() == kAudioDisplayEffect)
        _editor.UpdateDisplay();
    if (_dirty == 0)
        return;
    _browser.SetClip(clip);
    _editor.SetClip(clip);
    if (_browsing)
        _browser.UpdateAddButton();
    const int count = _list != nullptr ? _list->GetCount() : 0;
    // -2 asks for the row the editor now shows, -1 means no request and looks up the editor's
    // effect type in the new list, and 0 or more is a row. A row past the end falls back to the
    // first: with three effects, 3 becomes 0.
    if (_pending_index == -2)
        _pending_index = _editor.GetShownIndex();
    else if (_pending_index == -1 && _editor.GetEffectType() != nullptr && _list != nullptr)
        _pending_index = _list->IndexOf(_editor.GetEffectType());
    if (_pending_index >= count)
        _pending_index = 0;
    EffectUse* pending = _list != nullptr && _pending_index >= 0 ? _list->GetAt(_pending_index) : nullptr;
    // Drops the controls if the effect at the wanted row is not of the type they were built for;
    // -1 stands for no effect.
    if (pending == nullptr || pending->GetType() != _editor.GetEffectType())
        _editor.ShowEffectControls(-1);
    _active.SetList(_list);
    _active.ResetContent();
    // Each use gets a row, with empty text if it has no type, so that row i remains list index i.
    for (int i = 0; i < count; ++i)
        _active.AddString(_list->GetAt(i)->GetType() != nullptr ? _list->GetAt(i)->GetType()->GetName() : "");
    int select = _pending_index;
    // Reset before selecting, so a request counts once. Without one, the editor's shown index is
    // tried and then row 0.
    _pending_index = -1;
    if (select < 0)
        select = _editor.GetShownIndex();
    if (select < 0)
        select = 0;
    SelectEffect(count > 0 ? select : -1);
    UpdateButtons();
    _dirty = 0;
}

// Leaves a row for the next rebuild. With rebuild 0 it waits until something else sets _dirty, and
// Activate or a mode change discards it.
void EffectTool::SetPendingSelection(int rebuild, int index) {
    _dirty = rebuild;
    _pending_index = index;
}

// The same kind of request by type, looked up in the list that the last UpdateDisplay stored;
// without a list it becomes -1, no request.
void EffectTool::SelectEffectByType(int rebuild, EffectType* type) {
    _pending_index = _list != nullptr ? _list->IndexOf(type) : -1;
    _dirty = rebuild;
}

// Takes a manager index, not a row, and selects at once instead of waiting for a rebuild. A type
// the clip does not have leaves the selection alone.
void EffectTool::SelectEffectType(int manager_index) {
    EffectType* type = Manager()->GetTypeAt(manager_index);
    if (_list != nullptr && type != nullptr)
        if (const int index = _list->IndexOf(type); index >= 0)
            SelectEffect(index);
}

// Returns the manager's index of the selected effect's type, not its row, or -1 when no typed
// effect is selected.
int EffectTool::GetSelectedEffectType() const {
    const int row = _active.m_hWnd ? _active.GetCurSel() : -1;
    EffectUse* use = _list != nullptr && row >= 0 ? _list->GetAt(row) : nullptr;
    return use != nullptr && use->GetType() != nullptr ? Manager()->IndexOfType(use->GetType()->GetGuid()) : -1;
}

void EffectTool::SelectEffect(int list_index) {
    // The row is set only if it differs, but the editor is told regardless, since another effect
    // may now stand at the same row.
    if (_active.m_hWnd && _active.GetCurSel() != list_index)
        _active.SetCurSel(list_index);
    // Also behind the browser: an effect added there is selected before the browser closes, and
    // the editor that comes back shows it.
    _editor.ShowEffectControls(list_index);
}

void EffectTool::SetBrowsing(bool on) {
    if (on) {
        if (!_browsing || _dirty) {
            GetViewState().BeginWaitCursor();
            // Mode and clip go in before FillCategories, which picks types by the mode and filters
            // them by the clip.
            _browser.SetMode(_audio_mode);
            _browser.SetClip(_clip.Get());
            _browser.FillCategories();
            _browser.ShowWindow(SW_SHOW);
            _editor.ShowWindow(SW_HIDE);
            GetViewState().EndWaitCursor();
        }
    } else if (_browsing) {
        Manager()->SetPreviewEffect(nullptr);
        _browser.UpdateAddButton();
        _editor.ShowWindow(SW_SHOW);
        _browser.ShowWindow(SW_HIDE);
    }
    // Changed after the branches above, which need the former state to tell opening from closing.
    _browsing = on ? 1 : 0;
    _browse.SetChecked(on);
    UpdateButtons();
}

// With three rows and row 2 selected, Up is on and Down is off; with row 0 it is the reverse.
// While the browser is open, all of these controls are off.
void EffectTool::UpdateButtons() {
    if (!_active.m_hWnd)
        return;
    const int rows = _active.GetCount();
    const int selection = _active.GetCurSel();
    const bool browsing = _browsing != 0;
    _browse.EnableWindow(!browsing);
    _active.EnableWindow(!browsing);
    _remove.EnableWindow(!browsing && rows > 0);
    _up.EnableWindow(!browsing && selection > 0);
    _down.EnableWindow(!browsing && selection >= 0 && selection < rows - 1);
    _title.SetWindowText(AString::LoadResourceString(_audio_mode ? ids::kEffectToolAudioTitle : ids::kEffectToolVideoTitle));
}

void EffectTool::OnListChanged() {
    const int row = _active.GetCurSel();
    // Remembered so that a rebuild set off by the command below returns to this row.
    _pending_index = row;
    _editor.ShowEffectControls(row);
    POINT cursor{};
    GetCursorPos(&cursor);
    CRect list;
    _active.GetWindowRect(&list);
    EffectUse* use = _list != nullptr ? _list->GetAt(row) : nullptr;
    // Both the cursor and the list rectangle are in screen coordinates. For a list at left 300, x
    // from 300 to 319 toggles the effect, while 320 just selects it.
    if (use != nullptr && cursor.x >= list.left && cursor.x < list.left + kCheckBoxWidth) {
        COleVariant value;
        value.vt = VT_BOOL;
        value.boolVal = use->IsEnabled() ? VARIANT_FALSE : VARIANT_TRUE;
        ModifyEffectCommand(use->GetType(), 0, 0, int32_t(0x80000000u), value).Execute(true, false);
        // The check mark is read from the use when the row is drawn, so a repaint is enough to
        // show the new state.
        _active.Invalidate();
    } else {
        UpdateButtons();
    }
}

void EffectTool::OnBrowserClosed() {
    if (_browsing) {
        Manager()->SetPreviewEffect(nullptr);
        _browser.UpdateAddButton();
        _editor.ShowWindow(SW_SHOW);
        _browser.ShowWindow(SW_HIDE);
    }
    _browsing = 0;
    _browse.SetChecked(false);
    _browse.EnableWindow(TRUE);
    // Forces a rebuild now, so an effect just added appears in the list. _pending_index is left
    // alone, so a row requested while the browser was open is still honoured.
    _dirty = 1;
    UpdateDisplay();
}

BOOL EffectTool::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    const int row = _active.m_hWnd ? _active.GetCurSel() : -1;
    EffectUse* use = _list != nullptr && row >= 0 ? _list->GetAt(row) : nullptr;
    switch (id) {
    case kActiveList:
        if (code == LBN_SELCHANGE)
            OnListChanged();
        return TRUE;
    case kBrowseButton: {
        const bool was = _browsing != 0;
        SetBrowsing(!was);
        if (was)
            UpdateButtons();
        return TRUE;
    }
    case kRemoveButton:
        // The remove and move commands name the effect by its type, not by its row; moving up
        // passes -1 and moving down 1.
        if (use != nullptr && _clip)
            RemoveEffectCommand(use->GetType()).Execute(true, false);
        return TRUE;
    case kUpButton:
    case kDownButton:
        if (use != nullptr && _clip)
            MoveEffectCommand(use->GetType(), id == kUpButton ? -1 : 1).Execute(true, false);
        return TRUE;
    // Works on the effect shown in the editor, not on the selected row. The menu's parameter index
    // must lie within the first key frame's count, otherwise the command is swallowed without
    // effect.
    case EffectToolEditor::kEaseParameterCommand: {
        EffectType* type = _editor.GetEffectType();
        EffectUse* shown = _editor.GetCurrentUse();
        const int parameter = _editor.GetMenuParam();
        const EffectKeyFrame* frame = shown != nullptr ? shown->GetFirstKeyFrame() : nullptr;
        if (type == nullptr || !_clip || frame == nullptr || parameter < 0 || parameter >= frame->GetCount())
            return TRUE;
        VARIANT value{};
        value.vt = VT_I4;
        // Flips bit 0 of the parameter's flags: flags of 5 have it set and send 0, flags of 4 send
        // 1. The parameter index travels in the low bits of the command's number, so parameter 3
        // gives 0x10000003.
        value.lVal = (shown->GetParamAt(parameter)->GetFlags() & 1u) != 0 ? 0 : 1;
        ModifyEffectCommand(type, 0, 0, int32_t(0x10000000 | parameter), value).Execute(true, false);
        return TRUE;
    }
    default:
        return Tool::OnCommand(wparam, lparam);
    }
}

// Receives the message the browser posts from its Add and Close handling, after that handling has
// returned.
LRESULT EffectTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == EffectToolBrowser::kCloseMessage) {
        OnBrowserClosed();
        return 0;
    }
    return Tool::WindowProc(message, wparam, lparam);
}

BOOL EffectTool::OnEraseBkgnd(CDC* dc) {
    const BOOL erased = Tool::OnEraseBkgnd(dc);
    const Dib& icon = _audio_mode ? _audio_icon : _video_icon;
    // Drawn after the base class has painted the background, which would otherwise cover it; an
    // icon that did not load is skipped.
    if (icon.IsValid() && dc != nullptr)
        icon.DrawBlended(dc, &_icon_rect);
    return erased;
}

// On failure the unique_ptr destroys the half-made tool, whose destructor also takes it out of the
// spectrum feed.
std::unique_ptr<Tool> CreateEffectTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<EffectTool>();
    if (!tool->Create(toolbox, x, y)) {
        TracePrintf("CreateEffectTool - the effect tool's window cannot be made\n");
        return nullptr;
    }
    return tool;
}

// Does nothing for a tool of another type.
void SetEffectToolAudioMode(Tool& effect_tool, bool audio) {
    if (auto* tool = dynamic_cast<EffectTool*>(&effect_tool))
        tool->SetAudioMode(audio ? 1 : 0);
}

}  // namespace fw
