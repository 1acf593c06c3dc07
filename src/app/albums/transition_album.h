#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/timecode.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

namespace fw {

class Asset;
class Clip;
class ClipList;
class Playee;
class Transition;

// The library's page of transitions. A list at the top chooses a category: the standard
// transitions, the picture wipes of the two pattern folders and every category of the
// transition-effects engine. The page shows the category's transitions as cells with the pictures
// the transitions draw of themselves; a click selects, a drag or a double click puts the selected
// transition into the movie. Other parts find transitions in it by name or name id.
//
// Category lists are made when a category is first shown and dropped when the list of categories
// is made again. UI thread, but for RenderNextThumbnail, which the library's renderer calls.
class TransitionAlbum : public CWnd {
public:
    static constexpr UINT kControlId = 808;
    static constexpr UINT kCategoryListId = 2371;
    static constexpr UINT kCaptionId = 1007;
    // Item values of the category list.
    static constexpr uint32_t kEngineCategory = 0x10000;
    static constexpr int kStandard = 0, kFirstPatternFolder = 1, kSecondPatternFolder = 2;
    static constexpr int kThumbnailWidth = 96, kThumbnailHeight = 72;

    struct Category {
        std::string name;
        uint32_t value = 0;
    };

    TransitionAlbum();
    ~TransitionAlbum() override;

    bool Create(CWnd* parent, const RECT& rect);

    // The list of categories made again: the built-in ones that exist, then the engine's that
    // hold effects. An engine category chosen before falls back to the standard transitions.
    void BuildCategoryList();
    const std::vector<Category>& Categories() const { return _categories; }
    int GetCurrentCategory() const { return _current; }
    // Shows category `index` of the list; false for none.
    bool SelectCategory(int index);
    // Shows the chosen category's items, made on first use; false when none is chosen.
    bool LoadItems();
    // Drops the made lists and shows the chosen category again.
    void ReloadAll();
    // The categories and the chosen one's items, made once.
    void Fill();
    // Shows or hides the page, filled first.
    void ShowPage(bool show);

    // A new list of one category: the engine's category `index`, or built-in category `index`.
    static RefPtr<ClipList> MakeCategoryList(bool engine, int index);
    // The 74 standard transitions, in album order, each as a clip on the main track.
    static void AddStandardCatalogue(ClipList& list);
    // The folders of picture wipes; the album lists them only when they exist.
    static std::string PatternFolder(int category);

    ClipList* Items() const { return _items.Get(); }
    // The first transition of any made list with that name id (none for 0), or with that name
    // (ignoring case).
    Transition* FindByNameId(int name_id) const;
    Transition* FindByName(const std::string& name) const;
    // What a drag carries: the first selected transition, as long as the "Transition duration"
    // setting, twice that for a fade through black.
    RefPtr<ClipList> BuildDragList() const;
    // Where a transition sent to the movie goes, for the movie's list and its current position.
    static Timecode GetInsertPosition(const ClipList& movie, Timecode position);
    // Puts the selected transition into the current movie; false when the movie refuses it.
    bool SendToMovie();
    // What the player plays for the selected transitions: half a second of the outgoing placeholder
    // picture, the transition, half a second of the incoming one.
    RefPtr<ClipList> BuildPreviewList();
    // Plays that list in the player, over and over.
    void Preview();

    // Renderer thread: draws one missing picture of the shown cells; true when it drew one.
    bool RenderNextThumbnail();
    // The item under a point of the page, or -1.
    int HitTest(POINT point) const;
    int CellsPerPage() const;
    int GetFirstVisible() const { return _first_visible; }
    void ShowItemsFrom(int first);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    RECT CellRect(int n) const;
    RECT ThumbnailRect(int n) const;
    void Select(int index);
    void Layout();
    void FillCategoryBox();
    void DrawCell(CDC& dc, int n);
    std::vector<RefPtr<Clip>> ItemClips() const;

    std::vector<Category> _categories;
    RefPtr<Asset> _preview_a, _preview_b;
    std::unique_ptr<Playee> _playee;
    std::vector<RefPtr<ClipList>> _category_lists;
    int _current = -1;
    RefPtr<ClipList> _items;
    mutable std::mutex _items_lock;
    bool _filled = false;
    int _first_visible = 0;
    std::atomic<bool> _repaint_owed{false};
    CComboBox _category_box;
    CStatic _caption;
    CButton _previous_page;
    CButton _next_page;
};

}  // namespace fw
