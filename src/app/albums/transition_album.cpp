#include "app/albums/transition_album.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "app/albums/library.h"
#include "app/foundation/settings.h"
#include "app/media/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/model/clip_list.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/movie.h"
#include "app/model/transitions/picture_wipes.h"
#include "app/model/transitions/qfx_manager.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/model/transitions/wipe.h"
#include "app/shell/app_services.h"
#include "app/shell/astring.h"
#include "app/shell/player/playee.h"
#include "app/shell/player/player.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/fonts.h"
#include "common/bitmap/dib.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr COLORREF kWell = RGB(0x16, 0x18, 0x1d);
constexpr COLORREF kPanel = RGB(0x20, 0x23, 0x2a);
constexpr COLORREF kLine = RGB(0x3a, 0x3f, 0x4b);
constexpr COLORREF kAccent = RGB(0x2f, 0xc6, 0xa8);
constexpr COLORREF kOnAccent = RGB(0x06, 0x23, 0x1d);
constexpr COLORREF kText = RGB(0xe8, 0xea, 0xee);
constexpr COLORREF kSecondary = RGB(0x9a, 0xa1, 0xae);

constexpr int kGap = 8;
constexpr int kBarHeight = 26;
constexpr int kCellWidth = kGap + TransitionAlbum::kThumbnailWidth + kGap;
constexpr int kLabelHeight = 20;
constexpr int kCellHeight = kGap / 2 + TransitionAlbum::kThumbnailHeight + kLabelHeight;
constexpr int kPageButtonWidth = 26;
constexpr UINT kPreviousPageId = 2372, kNextPageId = 2373;

constexpr const char* kPatternExtensions[] = {".bmp", ".jpg", ".jpeg", ".tga", ".tif", ".wmf"};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int TransitionFrames() {
    Settings* settings = GetSettings();
    return settings ? settings->GetTransitionDuration() : 2 * Timecode::GetFramesPerSecond();
}

void Append(ClipList& list, Transition* transition) {
    RefPtr<Transition> held(transition);
    Timecode at = 0;
    if (!list.Clips().empty()) at = list.Clips().back()->GetEnd(false);
    RefPtr<Clip> clip(new Clip(transition, at, 0));
    clip->SetDuration(TransitionFrames(), false);
    list.AddTail(clip.Get());
}

// An engine category's name as the list shows it: "QFX" and the translated rest.
std::string EngineCategoryName(const std::string& name) {
    if (name.rfind("QFX", 0) != 0 || name.size() < 5) return name;
    AString rest(name.substr(4));
    rest.Translate();
    return rest.empty() ? name : "QFX " + rest;
}

}  // namespace

TransitionAlbum::TransitionAlbum() = default;

TransitionAlbum::~TransitionAlbum() {
    if (Player* player = Player::GetCurrent(); player && _playee && player->GetPlayee() == _playee.get())
        player->SetPlayee(nullptr);
}

bool TransitionAlbum::Create(CWnd* parent, const RECT& rect) {
    if (!CWnd::Create(nullptr, "TransitionAlbum", WS_CHILD | WS_CLIPCHILDREN, rect, parent, kControlId)) return false;
    _caption.Create(AString::LoadResourceString(ids::kTransitionAlbumCaption).c_str(), WS_CHILD | WS_VISIBLE,
                    CRect(0, 0, 10, 10), this, kCaptionId);
    _category_box.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(0, 0, 10, 200), this,
                         kCategoryListId);
    _previous_page.Create("\u2039", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 10, 10), this, kPreviousPageId);
    _next_page.Create("\u203a", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 10, 10), this, kNextPageId);
    Layout();
    return true;
}

// ---- Categories --------------------------------------------------------------------------------

std::string TransitionAlbum::PatternFolder(int category) {
    Settings* settings = GetSettings();
    const std::string install = settings ? settings->GetInstallFolder() : std::string();
    return JoinPath(install, category == kFirstPatternFolder ? "Oriscade" : "Tessery L");
}

void TransitionAlbum::BuildCategoryList() {
    static constexpr UINT kNames[] = {ids::kTransitionCategoryStandard, ids::kTransitionCategoryPictures,
                                      ids::kTransitionCategoryPatterns};
    int remembered = 0;
    if (!_categories.empty()) {
        if (_current < 0) return;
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
            if (!std::filesystem::is_directory(PatternFolder(i), error)) continue;
        }
        _categories.push_back({name, static_cast<uint32_t>(i)});
    }
    if (remembered >= static_cast<int>(_categories.size())) remembered = 0;
    if (QfxManager* engine = GetQfxManager(true)) {
        std::vector<QfxCategoryRecord> records;
        int count = 0;
        engine->ListCategories(&records, count);
        for (const QfxCategoryRecord& record : records) {
            RefPtr<ClipList> list = MakeCategoryList(true, record.index);
            if (!list || list->GetCount() == 0) continue;
            _categories.push_back({EngineCategoryName(record.name), kEngineCategory + static_cast<uint32_t>(record.index)});
        }
    }
    _category_lists.resize(_categories.size());
    _current = _categories.empty() ? -1 : remembered;
    FillCategoryBox();
    EndWaitCursor();
}

void TransitionAlbum::FillCategoryBox() {
    if (!m_hWnd) return;
    _category_box.ResetContent();
    for (const Category& category : _categories) _category_box.AddString(category.name);
    if (_current >= 0) _category_box.SetCurSel(_current);
}

RefPtr<ClipList> TransitionAlbum::MakeCategoryList(bool engine, int index) {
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
                if (!manager->GetEffectInfo(effect)) continue;
                Append(*list, new QfxTransition(index, category.name, e, effect.name));
            }
        }
    } else if (index == kStandard) {
        AddStandardCatalogue(*list);
    } else {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(PatternFolder(index), error)) {
            if (!entry.is_regular_file(error)) continue;
            const std::string extension = Lower(entry.path().extension().string());
            if (std::find(std::begin(kPatternExtensions), std::end(kPatternExtensions), extension) !=
                std::end(kPatternExtensions))
                files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) Append(*list, new BitmapWipe(file));
    }
    list->UpdateTimes();
    return list;
}

void TransitionAlbum::AddStandardCatalogue(ClipList& list) {
    auto plain = [&](int kind) { Append(list, new Transition(kind, 0)); };
    auto rect = [&](int name_id, int kind, int l, int t, int r, int b, int invert) {
        Append(list, new RectangleWipe(kind, name_id, 0.375, 0.625, l, t, r, b, invert));
    };
    plain(Transition::kFadeBlack);
    plain(Transition::kDissolve);
    rect(6324, 14, 500, 500, 500, 500, 0);
    rect(6327, 17, 500, 500, 500, 500, 1);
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
    for (const Spiral& s : kSpirals)
        Append(list, new SpiralWipe(s.name_id, s.start, s.end, s.pinwheel, s.spins, s.spokes));
    Append(list, new MatrixWipe(6344, 0.75, 0.9, 1, 500));
    Append(list, new MatrixWipe(6345, 0.7, 0.85, 500, 1));
}

bool TransitionAlbum::SelectCategory(int index) {
    if (index < 0 || index >= static_cast<int>(_categories.size())) return false;
    _current = index;
    if (m_hWnd && _category_box.GetCurSel() != index) _category_box.SetCurSel(index);
    return LoadItems();
}

bool TransitionAlbum::LoadItems() {
    if (_current < 0 || _current >= static_cast<int>(_categories.size())) return false;
    if (_category_lists.size() != _categories.size()) _category_lists.resize(_categories.size());
    RefPtr<ClipList>& cached = _category_lists[_current];
    if (!cached) {
        const uint32_t value = _categories[_current].value;
        cached = MakeCategoryList((value >> 16) == 1, static_cast<int>(value & 0xFFFF));
        if (!cached->Clips().empty()) {
            cached->Clips().front()->SetSelected(true);
            cached->Clips().front()->SetShownSelected(true);
        }
    }
    {
        std::lock_guard lock(_items_lock);
        _items = cached;
    }
    _first_visible = 0;
    if (m_hWnd) Invalidate(FALSE);
    if (auto* library = dynamic_cast<Library*>(GetParent())) library->SetActive(true, false);
    return true;
}

void TransitionAlbum::ReloadAll() {
    _category_lists.assign(_categories.size(), nullptr);
    LoadItems();
}

void TransitionAlbum::Fill() {
    if (_filled) return;
    BuildCategoryList();
    LoadItems();
    _filled = true;
}

void TransitionAlbum::ShowPage(bool show) {
    if (show) Fill();
    if (m_hWnd) ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ---- Finding and handing out -------------------------------------------------------------------

Transition* TransitionAlbum::FindByNameId(int name_id) const {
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
            if (Lower(clip->GetDisplayComment()) == wanted) return TransitionOfAsset(clip->GetAsset());
        }
    }
    return nullptr;
}

RefPtr<ClipList> TransitionAlbum::BuildDragList() const {
    RefPtr<ClipList> list(new ClipList);
    ClipList* items = Items();
    Clip* chosen = items ? items->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kSelected) : nullptr;
    if (!chosen) return list;
    RefPtr<Clip> copy(chosen->Clone());
    const Transition* transition = TransitionOfAsset(copy->GetAsset());
    copy->SetDuration(TransitionFrames() * (transition && transition->IsFadeBlack() ? 2 : 1), false);
    list->AddTail(copy.Get());
    list->FixTimes();
    return list;
}

Timecode TransitionAlbum::GetInsertPosition(const ClipList& movie, Timecode p) {
    Clip* last = movie.FindLastClip(track::kVideo1, asset_kind::kNotTransition, selection::kAny);
    if (!last) return 0;
    if (p >= last->GetEnd(false)) return last->GetEnd(false);
    if (Clip* transition = movie.FindClipAt(p, track::kVideo1, asset_type::kTransition)) return transition->GetStart(false);
    Clip* clip = movie.FindClipAt(p, track::kVideo1, asset_kind::kNotTransition);
    if (!clip) return p;
    if (p == clip->GetStart(false)) return p;
    // The end of the clip, before any transition that ends it.
    Clip* next = clip->GetNext(true);
    if (next && next->IsTransition()) return next->GetStart(false);
    return clip->GetEnd(false);
}

bool TransitionAlbum::SendToMovie() {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return false;
    RefPtr<ClipList> list = BuildDragList();
    if (list->GetCount() == 0) return false;
    InsertClipsCommand command(*list, GetInsertPosition(*movie->GetClipList(), movie->GetPosition()), track::kVideo1,
                               true);
    if (!command.IsEnabled()) return false;
    command.Execute(true);
    return true;
}

// ---- Preview -----------------------------------------------------------------------------------

namespace {

// The placeholder pictures of the preview, written once into the working folder as the project's
// aspect wants them.
RefPtr<Asset> PreviewPicture(int which) {
    Settings* settings = GetSettings();
    const bool wide = settings && settings->IsWideScreen();
    const std::string name = std::string(which == 0 ? "_PLAYER_TRANSITION_A" : "_PLAYER_TRANSITION_B") +
                             (wide ? "_16x9" : "_4x3") + ".bmp";
    const std::string path = JoinPath(GetAssetManager().GetTemporaryFolder(), name);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        RefPtr<Dib> picture = Transition::MakeSamplePicture(which, wide ? 1024 : 768, 576, 24);
        if (!picture || !picture->SaveToFile(path)) return nullptr;
    }
    return new GraphicAsset(path);
}

}  // namespace

RefPtr<ClipList> TransitionAlbum::BuildPreviewList() {
    RefPtr<ClipList> list(new ClipList);
    if (!_preview_a) _preview_a = PreviewPicture(0);
    if (!_preview_b) _preview_b = PreviewPicture(1);
    if (!_preview_a || !_preview_b) return list;
    const int d = TransitionFrames();
    const int h = Timecode::GetFramesPerSecond() / 2;
    for (const RefPtr<Clip>& item : ItemClips()) {
        if (!item->IsSelected() || !item->IsTransition()) continue;
        RefPtr<Clip> a(new Clip(_preview_a.Get(), 0, track::kVideo1));
        a->SetDuration(d + h, false);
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
    Player* player = Player::GetCurrent();
    if (!player) return;
    RefPtr<ClipList> list = BuildPreviewList();
    if (list->GetCount() == 0) return;
    if (!_playee) _playee = std::make_unique<Playee>(Playee::NewId(), list.Get(), this);
    _playee->SetClipList(list.Get(), 0);
    player->SetPlayee(_playee.get());
    player->StartAlbumPreview();
}

// ---- The cells ---------------------------------------------------------------------------------

std::vector<RefPtr<Clip>> TransitionAlbum::ItemClips() const {
    std::lock_guard lock(_items_lock);
    std::vector<RefPtr<Clip>> clips;
    if (_items)
        for (const RefPtr<Clip>& clip : _items->Clips()) clips.push_back(clip);
    return clips;
}

void TransitionAlbum::Layout() {
    if (!m_hWnd) return;
    RECT client{};
    GetClientRect(&client);
    const int right = client.right - kGap;
    _caption.MoveWindow(kGap, kGap + 4, 120, kBarHeight - 4);
    _category_box.MoveWindow(kGap + 120, kGap, 260, kBarHeight);
    _next_page.MoveWindow(right - kPageButtonWidth, kGap, kPageButtonWidth, kBarHeight);
    _previous_page.MoveWindow(right - 2 * kPageButtonWidth - kGap / 2, kGap, kPageButtonWidth, kBarHeight);
    if (Fonts* fonts = GetFonts()) {
        for (CWnd* control : {static_cast<CWnd*>(&_caption), static_cast<CWnd*>(&_category_box)})
            control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(fonts->GetText12()), FALSE);
    }
}

int TransitionAlbum::CellsPerPage() const {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    const int columns = std::max(1, (static_cast<int>(client.right) - kGap) / kCellWidth);
    const int rows = std::max(1, (static_cast<int>(client.bottom) - 2 * kGap - kBarHeight) / (kCellHeight + kGap));
    return columns * rows;
}

RECT TransitionAlbum::CellRect(int n) const {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    const int columns = std::max(1, (static_cast<int>(client.right) - kGap) / kCellWidth);
    const int x = kGap + (n % columns) * kCellWidth;
    const int y = 2 * kGap + kBarHeight + (n / columns) * (kCellHeight + kGap);
    return RECT{x, y, x + kCellWidth - kGap, y + kCellHeight};
}

RECT TransitionAlbum::ThumbnailRect(int n) const {
    const RECT cell = CellRect(n);
    const int x = cell.left + (cell.right - cell.left - kThumbnailWidth) / 2;
    return RECT{x, cell.top + kGap / 2, x + kThumbnailWidth, cell.top + kGap / 2 + kThumbnailHeight};
}

int TransitionAlbum::HitTest(POINT point) const {
    const int count = static_cast<int>(ItemClips().size());
    for (int n = 0; n < CellsPerPage() && _first_visible + n < count; ++n) {
        const RECT r = CellRect(n);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return _first_visible + n;
    }
    return -1;
}

void TransitionAlbum::ShowItemsFrom(int first) {
    const int count = static_cast<int>(ItemClips().size());
    const int per_page = CellsPerPage();
    first = std::clamp(first, 0, std::max(0, count - 1));
    _first_visible = first - first % per_page;
    if (m_hWnd) Invalidate(FALSE);
    if (auto* library = dynamic_cast<Library*>(GetParent())) library->SetActive(true, false);
}

bool TransitionAlbum::RenderNextThumbnail() {
    const std::vector<RefPtr<Clip>> clips = ItemClips();
    const int first = _first_visible;
    const int end = std::min(static_cast<int>(clips.size()), first + CellsPerPage());
    for (int i = first; i < end; ++i) {
        Clip* clip = clips[i].Get();
        if (clip->GetThumbnail()) continue;
        RefPtr<Dib> picture(new Dib(kThumbnailWidth, kThumbnailHeight, 24));
        Asset* asset = clip->GetAsset();
        if (!asset || !asset->CreatePicon(picture.Get(), clip)) std::memset(picture->Bits(), 0, picture->ImageSize());
        clip->SetThumbnail(picture.Get());
        if (m_hWnd) {
            const RECT r = CellRect(i - first);
            InvalidateRect(&r, FALSE);
        }
        _repaint_owed = true;
        return true;
    }
    // The page is drawn once more as a whole after its last picture, so that no cell keeps its
    // empty face when invalidations from this thread come close together.
    if (_repaint_owed.exchange(false) && m_hWnd) Invalidate(FALSE);
    return false;
}

void TransitionAlbum::DrawCell(CDC& dc, int n) {
    const std::vector<RefPtr<Clip>> clips = ItemClips();
    const int index = _first_visible + n;
    if (index >= static_cast<int>(clips.size())) return;
    Clip* clip = clips[index].Get();
    const RECT cell = CellRect(n);
    const RECT thumb = ThumbnailRect(n);
    const bool selected = clip->IsShownSelected();
    dc.FillSolidRect(&cell, selected ? kAccent : kPanel);
    if (const RefPtr<Dib> picture = clip->GetThumbnail(); picture && picture->IsValid()) {
        picture->StretchDraw(&dc, &thumb);
    } else {
        dc.FillSolidRect(&thumb, kWell);
        dc.FillSolidRect(thumb.left, thumb.top, thumb.right - thumb.left, 1, kLine);
    }
    RECT label{cell.left + 4, thumb.bottom, cell.right - 4, cell.bottom};
    dc.SetTextColor(selected ? kOnAccent : kText);
    dc.DrawText(clip->GetDisplayComment(), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void TransitionAlbum::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(&client, kWell);
    dc.SetBkMode(TRANSPARENT);
    if (Fonts* fonts = GetFonts()) dc.SelectObject(fonts->GetText12());
    const int count = static_cast<int>(ItemClips().size());
    for (int n = 0; n < CellsPerPage() && _first_visible + n < count; ++n) DrawCell(dc, n);
    const int per_page = std::max(1, CellsPerPage());
    const int pages = std::max(1, (count + per_page - 1) / per_page);
    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", _first_visible / per_page + 1, pages);
    RECT number{client.right - kGap - 2 * kPageButtonWidth - 80, kGap, client.right - kGap - 2 * kPageButtonWidth - kGap,
                kGap + kBarHeight};
    dc.SetTextColor(kSecondary);
    dc.DrawText(std::string_view(text), &number, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

BOOL TransitionAlbum::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void TransitionAlbum::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout();
    ShowItemsFrom(_first_visible);
}

void TransitionAlbum::Select(int index) {
    const std::vector<RefPtr<Clip>> clips = ItemClips();
    for (int i = 0; i < static_cast<int>(clips.size()); ++i) {
        clips[i]->SetSelected(i == index);
        clips[i]->SetShownSelected(i == index);
    }
    if (m_hWnd) Invalidate(FALSE);
}

void TransitionAlbum::OnLButtonDown(UINT, CPoint point) {
    SetFocus();
    const int index = HitTest(point);
    if (index < 0) return;
    Select(index);
    Preview();
    RefPtr<ClipList> dragged = BuildDragList();
    if (dragged->GetCount() == 0) return;
    COleDataSource source;
    if (!dragged->CopyToDataSource(source, Library::GetClipboardFormat())) {
        TracePrintf("TransitionAlbum::OnLButtonDown - the transition cannot be handed over\n");
        return;
    }
    DropSource drop;
    source.DoDragDrop(DROPEFFECT_COPY, nullptr, &drop);
}

void TransitionAlbum::OnLButtonDblClk(UINT, CPoint point) {
    const int index = HitTest(point);
    if (index < 0) return;
    Select(index);
    SendToMovie();
}

BOOL TransitionAlbum::OnMouseWheel(UINT, short delta, CPoint) {
    ShowItemsFrom(_first_visible + (delta < 0 ? CellsPerPage() : -CellsPerPage()));
    return TRUE;
}

BOOL TransitionAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kCategoryListId && HIWORD(wparam) == CBN_SELCHANGE) {
        SelectCategory(_category_box.GetCurSel());
        return TRUE;
    }
    if (id == kPreviousPageId) {
        ShowItemsFrom(_first_visible - CellsPerPage());
        return TRUE;
    }
    if (id == kNextPageId) {
        ShowItemsFrom(_first_visible + CellsPerPage());
        return TRUE;
    }
    return CWnd::OnCommand(wparam, lparam);
}

}  // namespace fw
