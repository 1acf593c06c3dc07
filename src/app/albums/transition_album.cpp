/*
 * Runs the library's album of transitions: a drop-down box of categories, a list of clips for the
 * chosen one, and the previews and insertions made from it. Categories come from the built-in
 * catalogue, from folders of pattern pictures and from the effect engine. `_category_lists` runs
 * parallel to `_categories` and caches a list once it has been opened; `_items` refers to the
 * current one. BuildCategoryList has to run before LoadItems, which needs a valid `_current`.
 * `_cells_lock` guards the cells and the swap of `_items`, and is released while a thumbnail is
 * drawn.
 */
#include "app/albums/transition_album.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "app/albums/library.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/model/clip_list.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/movie.h"
#include "app/model/transitions/picture_wipes.h"
#include "app/model/transitions/qfx_manager.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/model/transitions/wipe.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/playee.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/fonts.h"
#include "app/uikit/skin.h"
#include "app/views/storyboard/transition_snapshot.h"
#include "common/bitmap/dib.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Compared with an extension already put through Lower, so entries must be lower case and start
// with the dot.
constexpr const char* kPatternExtensions[] = {".bmp", ".jpg", ".jpeg", ".tga", ".tif", ".wmf"};

std::string Lower(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int TransitionFrames() {
    Settings* settings = GetSettings();
    // Without settings a transition lasts two seconds' worth of frames, 50 at 25 frames per
    // second.
    return settings ? settings->GetTransitionDuration() : 2 * Timecode::GetFramesPerSecond();
}

// Lays the new item directly after the last one, so that a time on the list leads back to one
// item. With 50 frames each, the items start at 0, 50 and 100.
void Append(ClipList& list, Transition* transition) {
    // Keeps the transition alive until its clip is in the list, so callers can pass the result of
    // `new` directly.
    RefPtr<Transition> held(transition);
    Timecode at = 0;
    if (!list.Clips().empty()) at = list.Clips().back()->GetEnd(false);
    RefPtr<Clip> clip(new Clip(transition, at, 0));
    clip->SetDuration(TransitionFrames(), false);
    list.AddTail(clip.Get());
}

// An engine category's name as the list shows it: "QFX" and the translated rest.
std::string EngineCategoryName(const std::string& name) {
    // "QFX", a separator and at least one more character are needed. For "QFX Wipes" only "Wipes"
    // is translated and the prefix is put back; shorter or other names pass unchanged.
    if (name.rfind("QFX", 0) != 0 || name.size() < 5) return name;
    AString rest(name.substr(4));
    rest.Translate();
    // An empty translation falls back to the engine's name, so the box does not get a bare prefix.
    return rest.empty() ? name : "QFX " + rest;
}

// The placeholder pictures of the preview, from the skin's pictures for the movie's aspect.
RefPtr<Asset> PreviewPicture(int which, bool wide) {
    static const char* const kNames[2][2] = {{"PLAYER_TRANSITION_A_4x3", "PLAYER_TRANSITION_A_16x9"},
                                             {"PLAYER_TRANSITION_B_4x3", "PLAYER_TRANSITION_B_16x9"}};
    return GraphicAsset::FromSkinElement(kNames[which][wide ? 1 : 0]).Get();
}

}  // namespace

TransitionAlbum::TransitionAlbum() : Album(kTemplateId, false), _items(new ClipList) {
    SetViewKind(kViewKind);
    Settings* settings = GetSettings();
    // Without settings the preview pictures are the 4:3 pair.
    const bool wide = settings && settings->IsWideScreen();
    _preview_a = PreviewPicture(0, wide);
    _preview_b = PreviewPicture(1, wide);
}

TransitionAlbum::~TransitionAlbum() = default;

AlbumSnapshot* TransitionAlbum::NewCell() { return new TransitionSnapshot; }

bool TransitionAlbum::InitializeSkin() {
    Skin skin;
    // Loaded only to see whether it is there: on failure the base is not initialised and no
    // control is created.
    if (!skin.Load(kSkin)) {
        TracePrintf("Library::InitializeSkin - Failed to load skin\n");
        return false;
    }
    skin.Unload();
    if (!Album::InitializeSkin()) return false;
    // The controls are made once; a later call only places them again. They need the album's
    // window, so without one this step is skipped.
    if (m_hWnd && !_category_box.m_hWnd) {
        // The rectangles given here are placeholders; PlaceControls sets the real ones.
        _caption.Create(AString::LoadResourceString(ids::kTransitionAlbumCaption).c_str(),
                        WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE,
                        CRect(0, 0, 10, 10), this, kCaptionId);
        _category_box.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, 10, 200),
                             this, kCategoryListId);
        if (Fonts* fonts = GetFonts()) {
            for (CWnd* control : {static_cast<CWnd*>(&_caption), static_cast<CWnd*>(&_category_box)})
                control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(fonts->GetText12()), FALSE);
        }
        // The categories may have been built before the box existed, when FillCategoryBox could do
        // nothing, so the box is filled here.
        FillCategoryBox();
    }
    PlaceControls();
    std::lock_guard lock(_cells_lock);
    // Brings the cells in front of their sibling windows without moving, sizing or activating
    // them.
    for (AlbumSnapshot* cell : _cells)
        if (cell && cell->m_hWnd) ::SetWindowPos(cell->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

// The caption and the list share one line at the top of the album's place, above the first row of
// cells and as wide as its cells.
void TransitionAlbum::PlaceControls() {
    if (!m_hWnd || !_category_box.m_hWnd) return;
    const RECT first = GetCellRect(0);
    const RECT album = ToPage(AlbumRect());
    const int cell_width = std::max(1, static_cast<int>(first.right - first.left));
    // With the album's top at 10, the first cell at (20, 64) and cells 80 wide, the gap is 54 / 9
    // = 6 and the line runs from 16 with height 42. The caption takes 120 from x = 20 and the box
    // 240 from x = 146. The minimums keep the controls usable when there is hardly any room above
    // the first row.
    const int gap = std::max(2, static_cast<int>(first.top - album.top) / 9);
    const int top = album.top + gap;
    const int height = std::max(18, static_cast<int>(first.top - album.top) - 2 * gap);
    const int left = std::max(static_cast<int>(first.left), gap);
    const int caption_width = cell_width * 3 / 2;
    _caption.MoveWindow(left, top, caption_width, height);
    _category_box.MoveWindow(left + caption_width + gap, top, cell_width * 3, height);
}

// ---- Categories --------------------------------------------------------------------------------

std::string TransitionAlbum::PatternFolder(int category) {
    Settings* settings = GetSettings();
    const std::string install = settings ? settings->GetInstallFolder() : std::string();
    // Every index but kFirstPatternFolder gives the second folder, so this is meant for the two
    // folder categories only.
    return JoinPath(install, category == kFirstPatternFolder ? "Oriscade" : "Tessery L");
}

void TransitionAlbum::BuildCategoryList() {
    // Indexed by the category constants in the loop below, so the order here must follow theirs.
    static constexpr UINT kNames[] = {ids::kTransitionCategoryStandard, ids::kTransitionCategoryPictures,
                                      ids::kTransitionCategoryPatterns};
    int remembered = 0;
    if (!_categories.empty()) {
        if (_current < 0) return;
        // On a rebuild a built-in category keeps its position, while a position beyond them goes
        // back to the first entry, because the engine's categories are listed afresh.
        remembered = _current > kSecondPatternFolder ? 0 : _current;
    }
    BeginWaitCursor();
    _category_lists.clear();
    _categories.clear();
    for (int i = kStandard; i <= kSecondPatternFolder; ++i) {
        const std::string name = AString::LoadResourceString(kNames[i]);
        if (name.empty()) continue;
        if (i != kStandard) {
            std::error_code error;
            // With the error code argument a missing or unreadable folder just drops its category,
            // with no exception.
            if (!std::filesystem::is_directory(PatternFolder(i), error)) continue;
        }
        // Position and value can differ: without the first pattern folder, the second one sits at
        // position 1 but keeps value 2. LoadItems therefore goes by the value.
        _categories.push_back({name, static_cast<uint32_t>(i)});
    }
    // Checked before the engine's categories are added, so the remembered position can only mean a
    // built-in one.
    if (remembered >= static_cast<int>(_categories.size())) remembered = 0;
    if (QfxManager* engine = GetQfxManager(true)) {
        std::vector<QfxCategoryRecord> records;
        int count = 0;
        engine->ListCategories(&records, count);
        for (const QfxCategoryRecord& record : records) {
            // Built only to see whether the category has any usable effect, then dropped;
            // LoadItems makes the list again when the category is first opened.
            RefPtr<ClipList> list = MakeCategoryList(true, record.index);
            if (!list || list->GetCount() == 0) continue;
            _categories.push_back({EngineCategoryName(record.name), kEngineCategory + static_cast<uint32_t>(record.index)});
        }
    }
    // The lists were cleared above, so this gives one null entry for each category, to be made on
    // demand.
    _category_lists.resize(_categories.size());
    _current = _categories.empty() ? -1 : remembered;
    FillCategoryBox();
    EndWaitCursor();
}

void TransitionAlbum::FillCategoryBox() {
    if (!_category_box.m_hWnd) return;
    _category_box.ResetContent();
    // The box is created without sorting, so a row's number is also the category's index;
    // SelectCategory and OnCommand rely on that.
    for (const Category& category : _categories) _category_box.AddString(category.name);
    if (_current >= 0) _category_box.SetCurSel(_current);
}

RefPtr<ClipList> TransitionAlbum::MakeCategoryList(bool engine, int index) {
    // The result is never null: a missing engine, an unknown category or an unreadable folder
    // gives an empty list.
    RefPtr<ClipList> list(new ClipList);
    if (engine) {
        QfxManager* manager = GetQfxManager(true);
        QfxCategoryRecord category;
        category.index = index;
        if (manager && manager->GetCategoryInfo(category)) {
            for (int e = 0; e < category.effect_count; ++e) {
                QfxEffectRecord effect;
                effect.category = index;
                effect.effect = e;
                // An effect the engine cannot describe is left out, but the later ones keep their
                // own number `e`, which is what the transition is made with.
                if (!manager->GetEffectInfo(effect)) continue;
                Append(*list, new QfxTransition(index, category.name, e, effect.name));
            }
        }
    } else if (index == kStandard) {
        AddStandardCatalogue(*list);
    } else {
        std::vector<std::string> files;
        std::error_code error;
        // A folder that cannot be opened sets `error` and yields no entries.
        for (const auto& entry : std::filesystem::directory_iterator(PatternFolder(index), error)) {
            if (!entry.is_regular_file(error)) continue;
            const std::string extension = Lower(entry.path().extension().string());
            if (std::find(std::begin(kPatternExtensions), std::end(kPatternExtensions), extension) !=
                std::end(kPatternExtensions))
                files.push_back(entry.path().string());
        }
        // Directory order is unspecified, so sorting keeps the items in the same order from run to
        // run. The comparison is by character code, with upper case before lower.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) Append(*list, new BitmapWipe(file));
    }
    list->UpdateTimes();
    return list;
}

void TransitionAlbum::AddStandardCatalogue(ClipList& list) {
    // Append adds at the tail, so the order of the calls below is the order of the items in the
    // album; moving a line moves its cell.
    auto plain = [&](int kind) { Append(list, new Transition(kind, 0)); };
    // Gives the rectangle wipes made through it the same two fractions, 0.375 and 0.625; only
    // kind, name, corners and the invert flag vary.
    auto rect = [&](int name_id, int kind, int l, int t, int r, int b, int invert) {
        Append(list, new RectangleWipe(kind, name_id, 0.375, 0.625, l, t, r, b, invert));
    };
    plain(Transition::kFadeBlack);
    plain(Transition::kDissolve);
    rect(6324, 14, 500, 500, 500, 500, 0);
    rect(6327, 17, 500, 500, 500, 500, 1);
    // Listed in display order, not by number.
    for (int kind : {5, 7, 4, 6, 8, 9, 10, 11}) plain(kind);
    rect(6323, 12, 0, 500, 1000, 500, 0);
    rect(6322, 13, 500, 0, 500, 1000, 0);
    rect(6326, 15, 0, 500, 1000, 500, 1);
    rect(6325, 16, 500, 0, 500, 1000, 1);
    rect(6315, 0, 0, 1000, 1000, 1000, 0);
    rect(6311, 1, 0, 0, 1000, 0, 0);
    rect(6313, 2, 1000, 0, 1000, 1000, 0);
    rect(6317, 3, 0, 0, 0, 1000, 0);
    for (int kind : {13, 15, 12, 14}) plain(kind);
    rect(6318, 4, 0, 0, 0, 0, 0);
    rect(6319, 5, 1000, 0, 1000, 0, 0);
    rect(6321, 6, 0, 1000, 0, 1000, 0);
    rect(6320, 7, 1000, 1000, 1000, 1000, 0);
    rect(6333, 8, 1000, 1000, 1000, 1000, 1);
    rect(6335, 9, 0, 1000, 0, 1000, 1);
    rect(6332, 10, 1000, 0, 1000, 0, 1);
    rect(6334, 11, 0, 0, 0, 0, 1);
    const int diagonals[4] = {6338, 6337, 6340, 6339};
    // `d` picks the name and is also the wipe's last argument, so the ids must stay in the order
    // of those argument values: 0 goes with 6338, 3 with 6339.
    for (int d = 0; d < 4; ++d) Append(list, new DiagonalWipe(diagonals[d], 0.6, 0.62, d));
    Append(list, new CircleWipe(6343, 0.6, 0.62));
    Append(list, new DiamondWipe(6341, 0.6, 0.62));
    Append(list, new PatternWipe(6342, 0.6, 0.62, "", PatternWipe::kHeart));
    Append(list, new PatternWipe(6336, 0.78, 0.8, "", PatternWipe::kStar));
    Append(list, new BlindsWipe(6346, 0.5, 0.5, 4, 1));
    Append(list, new BlindsWipe(6347, 0.5, 0.5, 12, 1));
    Append(list, new SlatsWipe(6348, 0.5, 0.5, 4, 0));
    Append(list, new SlatsWipe(6349, 0.5, 0.5, 12, 0));
    Append(list, new HorizontalStreak(6350, 0, 0.667, 3, 3));
    Append(list, new HorizontalStreak(6351, 0.625, 0.875, 8, 3));
    Append(list, new VerticalStreak(6352, 0, 0.667, 3, 3));
    Append(list, new VerticalStreak(6353, 0.625, 0.875, 8, 3));
    Append(list, new HorizontalSnake(6354, 0, 0.667, 3, 3));
    Append(list, new HorizontalSnake(6355, 0.4, 0.8, 5, 3));
    Append(list, new VerticalSnake(6356, 0, 0.667, 3, 3));
    Append(list, new VerticalSnake(6357, 0.4, 0.8, 5, 3));
    Append(list, new MatrixWipe(6358, 0.35, 0.65, 8, 6));
    Append(list, new MatrixWipe(6359, 0.35, 0.65, 16, 12));
    Append(list, new MatrixWipe(6360, 0.5, 0.55, 60, 40));
    Append(list, new MatrixWipe(6361, 0.6, 0.75, 180, 120));
    Append(list, new CheckerboardWipe(6362, 0.5, 0.5, 8, 6, 3));
    Append(list, new CheckerboardWipe(6363, 0.5, 0.5, 32, 24, 3));
    Append(list, new CheckerboardWipe(6364, 0.5, 0.5, 8, 6, 1));
    Append(list, new CheckerboardWipe(6366, 0.5, 0.5, 32, 24, 1));
    Append(list, new ClockWipe(6367, 0.375, 0.625));
    struct Spiral {
        int name_id;
        double start, end;
        int pinwheel, spins, spokes;
    };
    static constexpr Spiral kSpirals[] = {
        {50523, 0.55, 0.6, 0, 4, 1},  {50524, 0.55, 0.6, 0, 3, 3},  {50525, 0.55, 0.6, 0, 6, 9},
        {50526, 0.55, 0.6, 0, 2, 19}, {50527, 0.6, 0.62, 0, 16, 32}, {50528, 0.55, 0.6, 1, 4, 2},
        {50529, 0.55, 0.6, 1, 16, 2}, {50530, 0.55, 0.6, 1, 32, 2}, {50531, 0.55, 0.6, 1, 2, 5},
        {50532, 0.55, 0.6, 1, 4, 15}, {50533, 0.55, 0.6, 1, 20, 20},
    };
    // Rows are added in table order, ahead of the two matrix wipes that close the catalogue.
    for (const Spiral& s : kSpirals)
        Append(list, new SpiralWipe(s.name_id, s.start, s.end, s.pinwheel, s.spins, s.spokes));
    Append(list, new MatrixWipe(6344, 0.75, 0.9, 1, 500));
    Append(list, new MatrixWipe(6345, 0.7, 0.85, 500, 1));
}

bool TransitionAlbum::SelectCategory(int index) {
    if (index < 0 || index >= static_cast<int>(_categories.size())) return false;
    _current = index;
    // CB_SETCURSEL sends no selection notification to the parent, so OnCommand does not run and
    // the items are loaded once, by the call below.
    if (_category_box.m_hWnd && _category_box.GetCurSel() != index) _category_box.SetCurSel(index);
    return LoadItems();
}

bool TransitionAlbum::LoadItems() {
    if (_current < 0 || _current >= static_cast<int>(_categories.size())) return false;
    if (_category_lists.size() != _categories.size()) _category_lists.resize(_categories.size());
    // A reference into the vector, so `_category_lists` must not be resized until this method is
    // done with it; MakeCategoryList leaves it alone.
    RefPtr<ClipList>& cached = _category_lists[_current];
    if (!cached) {
        const uint32_t value = _categories[_current].value;
        // The high half tells the source and the low half the index: 0x10003 is the engine's
        // category 3, while 2 is a built-in one.
        cached = MakeCategoryList((value >> 16) == 1, static_cast<int>(value & 0xFFFF));
        if (!cached->Clips().empty()) {
            // Only a newly made list gets its first item selected; a cached one comes back with
            // the selection it had. Both flags are set so that the drawn selection agrees with the
            // real one.
            cached->Clips().front()->SetSelected(true);
            cached->Clips().front()->SetShownSelected(true);
        }
    }
    {
        std::lock_guard lock(_cells_lock);
        _items = cached;
    }
    // The play list and the anchor belonged to the previous items. They are dropped before
    // ShowPage puts the new items on show.
    _play_list = nullptr;
    _anchor = -1;
    ShowPage(0);
    return true;
}

void TransitionAlbum::Refill() {
    {
        std::lock_guard lock(_cells_lock);
        // An empty list goes in first, so if LoadItems finds no current category the album ends up
        // empty instead of keeping the old items.
        _items = new ClipList;
    }
    LoadItems();
}

void TransitionAlbum::ReloadAll() {
    // Drops the cached lists but keeps the categories and the current choice. Lists made
    // afterwards take the transition duration that the settings hold at that time.
    _category_lists.assign(_categories.size(), nullptr);
    LoadItems();
}

void TransitionAlbum::Fill() {
    if (_filled) return;
    BuildCategoryList();
    LoadItems();
    // Set whatever LoadItems returned, so an album that found nothing is not filled again each
    // time it is shown.
    _filled = true;
}

void TransitionAlbum::ShowAlbum(bool show) {
    Album::ShowAlbum(show);
    if (!show) return;
    // Categories and items are first built when the album is first shown; after that, showing it
    // only puts up the current page again.
    if (!_filled)
        Fill();
    else
        ShowPage(GetPage());
}

void TransitionAlbum::Reload() {
    Library* library = dynamic_cast<Library*>(GetParent());
    // Acts only while this album is the one the library shows; otherwise its categories and cached
    // lists stay as they are.
    if (!library || library->GetCurrentAlbum() != this) return;
    BuildCategoryList();
    Refill();
}

// ---- Finding and handing out -------------------------------------------------------------------

Transition* TransitionAlbum::FindByNameId(int name_id) const {
    // An id of 0 matches nothing. The search covers only lists already made, so a transition in a
    // category that has not been opened is not found. The result belongs to its list and must not
    // be kept beyond it without a reference.
    if (name_id == 0) return nullptr;
    for (const RefPtr<ClipList>& list : _category_lists) {
        if (!list) continue;
        for (const RefPtr<Clip>& clip : list->Clips()) {
            Transition* transition = TransitionOfAsset(clip->GetAsset());
            if (transition && transition->GetNameId() == name_id) return transition;
        }
    }
    return nullptr;
}

Transition* TransitionAlbum::FindByName(const std::string& name) const {
    const std::string wanted = Lower(name);
    for (const RefPtr<ClipList>& list : _category_lists) {
        if (!list) continue;
        for (const RefPtr<Clip>& clip : list->Clips()) {
            // Compares the clip's display comment without regard to case, and the first match ends
            // the search. As above, only the lists already made are looked through.
            if (Lower(clip->GetDisplayComment()) == wanted) return TransitionOfAsset(clip->GetAsset());
        }
    }
    return nullptr;
}

RefPtr<ClipList> TransitionAlbum::BuildSelectionList() {
    RefPtr<ClipList> list(new ClipList);
    // A press shows the selection it makes before the drag starts and sets it only afterwards, so
    // the drawn selection is the one that travels.
    Clip* chosen = nullptr;
    for (const RefPtr<Clip>& clip : _items->Clips()) {
        if (clip->IsShownSelected()) {
            chosen = clip.Get();
            break;
        }
    }
    // An empty list, not null, tells the caller that nothing was chosen; SendToMovie tests the
    // count.
    if (!chosen) return list;
    // A copy, so that the changes below do not reach the album's own clip. Only the first item
    // drawn as selected travels, even if more are.
    RefPtr<Clip> copy(chosen->Clone());
    const Transition* transition = TransitionOfAsset(copy->GetAsset());
    // A fade through black gets twice the set duration: 100 frames where the others get 50.
    copy->SetDuration(TransitionFrames() * (transition && transition->IsFadeBlack() ? 2 : 1), false);
    copy->SetSelected(true);
    copy->SetShownSelected(true);
    list->AddTail(copy.Get());
    list->FixTimes();
    return list;
}

Timecode TransitionAlbum::GetInsertPosition(const ClipList& movie, Timecode p) {
    // The movie's end is measured by the last clip that is not a transition. An empty track gives
    // 0, and a position at or past the end gives the end.
    Clip* last = movie.FindLastClip(track::kVideo1, asset_kind::kNotTransition, selection::kAny);
    if (!last) return 0;
    if (p >= last->GetEnd(false)) return last->GetEnd(false);
    // Within an existing transition the new one goes to that transition's start.
    if (Clip* transition = movie.FindClipAt(p, track::kVideo1, asset_type::kTransition)) return transition->GetStart(false);
    Clip* clip = movie.FindClipAt(p, track::kVideo1, asset_kind::kNotTransition);
    if (!clip) return p;
    // Exactly on a cut the position is kept; a gap in the track, handled above, keeps it too.
    if (p == clip->GetStart(false)) return p;
    // The end of the clip, before any transition that ends it.
    Clip* next = clip->GetNext(true);
    if (next && next->IsTransition()) return next->GetStart(false);
    return clip->GetEnd(false);
}

bool TransitionAlbum::SendToMovie() {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return false;
    RefPtr<ClipList> list = BuildSelectionList();
    if (list->GetCount() == 0) return false;
    InsertClipsCommand command(*list, GetInsertPosition(*movie->GetClipList(), movie->GetPosition()), track::kVideo1,
                               true);
    // Up to here the movie is untouched, so false means that nothing was inserted: no movie,
    // nothing chosen, or a command that does not apply.
    if (!command.IsEnabled()) return false;
    command.Execute(true);
    return true;
}

AlbumSnapshot* TransitionAlbum::GetCellAt(Timecode position) const {
    const ClipList& list = *_items;
    Clip* clip = list.FindClipAt(position, track::kAll, asset_kind::kAnyKind);
    // A clip that is no transition stands for the transition next to it, the following one before
    // the preceding one; with neither there is no cell to name.
    if (clip && !clip->IsTransition()) {
        Clip* next = clip->GetNext(true);
        Clip* previous = clip->GetPrevious(true);
        clip = next && next->IsTransition() ? next : previous && previous->IsTransition() ? previous : nullptr;
    }
    if (!clip) return nullptr;
    int index = 0;
    for (const RefPtr<Clip>& item : list.Clips()) {
        if (item.Get() == clip) break;
        ++index;
    }
    // Counts the cells up to the first missing one, which is taken as the page size. With 12
    // cells, cell index 14 falls on the third cell of its page, number 2.
    int cells = 0;
    while (cells < kMostCells && GetCell(cells)) ++cells;
    return cells > 0 ? GetCell(ItemToCellIndex(index) % cells) : nullptr;
}

// ---- Preview -----------------------------------------------------------------------------------


RefPtr<ClipList> TransitionAlbum::BuildPreviewList() {
    RefPtr<ClipList> list(new ClipList);
    const int d = TransitionFrames();
    // Half a second of each picture stays clear of the transition. At 25 frames per second h is
    // 12, and with d = 50 picture A runs from 0 to 62, the transition from 12 to 62 and picture B
    // from 12 to 74, so the transition covers exactly their overlap.
    const int h = Timecode::GetFramesPerSecond() / 2;
    for (const RefPtr<Clip>& item : _items->Clips()) {
        // Goes by the real selection, unlike BuildSelectionList, which takes the drawn one.
        if (!item->IsSelected() || !item->IsTransition()) continue;
        RefPtr<Clip> a(new Clip(_preview_a.Get(), 0, track::kVideo1));
        a->SetDuration(d + h, false);
        // Cloned because the position and duration set next are for the preview only.
        RefPtr<Clip> transition(item->Clone());
        transition->SetPosition(h);
        transition->SetDuration(d, false);
        RefPtr<Clip> b(new Clip(_preview_b.Get(), h, track::kVideo1));
        b->SetDuration(d + h, false);
        for (Clip* clip : {a.Get(), transition.Get(), b.Get()}) list->AddTail(clip);
    }
    for (const RefPtr<Clip>& clip : list->Clips()) {
        clip->SetSelected(true);
        clip->SetShownSelected(true);
    }
    list->UpdateTimes();
    return list;
}

void TransitionAlbum::Preview() {
    if (PlayerPanel* player = GetPlayerPanel()) player->StartAlbumPreview();
}

// ---- The cells ---------------------------------------------------------------------------------

int TransitionAlbum::RenderNextThumbnail() {
    // Works in three steps: pick a waiting cell under the lock, draw with the lock released, then
    // take the lock again to hand out the picture. Drawing under the lock would hold up whoever
    // needs the cells. Returns 0 when no cell waits and 1 when one was handled, even if its
    // picture could not be drawn.
    RefPtr<Clip> clip;
    RefPtr<Dib> picture;
    AlbumSnapshot* drawn = nullptr;
    {
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells) {
            if (!cell || !cell->GetClip() || !cell->HasThumbnailBuffer() || cell->GetState() != 0) continue;
            clip = cell->GetItem();
            picture = cell->GetThumbnailReference();
            drawn = cell;
            break;
        }
    }
    if (!clip) return 0;
    // The transition draws its own picture; the references keep clip and buffer alive should the
    // cells be given new items meanwhile.
    Asset* asset = clip->GetAsset();
    // A failed picture is cleared and its cell still goes to state 1 below; left at 0, it would be
    // picked again on every call.
    if (!asset || !asset->CreatePicon(picture.Get(), clip.Get())) picture->Set(0);
    {
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells) {
            // Cells may have been given other items during the drawing, so they are searched again
            // by clip. `drawn` is only compared, never followed.
            if (!cell || cell->GetClip() != clip.Get()) continue;
            if (cell != drawn) {
                Dib* other = cell->GetThumbnailBuffer();
                // Another cell with the same clip shares the result only if its buffer has the
                // same size; otherwise it stays at state 0 and gets its own turn.
                if (!other || other->Width() != picture->Width() || other->Height() != picture->Height()) continue;
                other->Copy(picture.Get());
            } else if (cell->GetThumbnailBuffer() != picture.Get()) {
                // The cell's buffer was replaced during the drawing, as SetAspect does, so the
                // picture went into the old one. The cell keeps state 0 and is drawn again.
                continue;
            }
            cell->SetState(1, false);
        }
    }
    // Posted, not sent, so this thread does not wait and the redraw happens on the window's own
    // thread.
    if (m_hWnd) PostMessage(kRedrawRenderedCells);
    return 1;
}

BOOL TransitionAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kCategoryListId) {
        const int chosen = _category_box.GetCurSel();
        // One choice can bring several notifications. The first to show a new row sets `_current`
        // and refills; the later ones find the row already current and do nothing.
        if (HIWORD(wparam) == CBN_CLOSEUP && chosen >= 0 && chosen != _current) {
            Invalidate(TRUE);
            _current = chosen;
            Refill();
        } else if (HIWORD(wparam) == CBN_SELCHANGE || HIWORD(wparam) == CBN_SELENDOK) {
            if (chosen >= 0 && chosen != _current) {
                _current = chosen;
                Refill();
            }
        }
        // Notifications from the box end here, even those that change nothing; the base sees only
        // other controls' commands.
        return TRUE;
    }
    return Album::OnCommand(wparam, lparam);
}

}  // namespace fw
