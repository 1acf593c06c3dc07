#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/albums/album.h"
#include "app/foundation/timecode.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

class Asset;
class Clip;
class ClipList;
class Playee;
class Transition;

// The library's page of transitions. A list at the top chooses a category: the standard
// transitions, the picture wipes of the two pattern folders and every category of the
// transition-effects engine. The page shows the category's transitions in the album's transition
// cells, each with the picture the transition draws of itself; a click selects and previews, a
// drag or a double click puts the selected transition into the movie. Other parts find
// transitions in it by name or name id.
//
// Category lists are made when a category is first shown and dropped when the list of categories
// is made again. UI thread, but for RenderNextThumbnail, which the library's renderer calls.
class TransitionAlbum : public Album {
public:
    static constexpr UINT kTemplateId = ids::kDialogTransitionAlbum;
    static constexpr UINT kCategoryListId = 2371;
    static constexpr UINT kCaptionId = 1007;
    // The album's view value: its cells lie on the skin's transition layer.
    static constexpr int kViewKind = 4;
    // Item values of the category list.
    static constexpr uint32_t kEngineCategory = 0x10000;
    static constexpr int kStandard = 0, kFirstPatternFolder = 1, kSecondPatternFolder = 2;

    struct Category {
        std::string name;
        uint32_t value = 0;
    };

    TransitionAlbum();
    ~TransitionAlbum() override;

    // The album's skin, then the caption and the category list on a line over the cells.
    bool InitializeSkin() override;
    ClipList& GetClipList() override { return *_items; }
    AlbumSnapshot* NewCell() override;
    // The class text of the cells.
    static const char* GetSnapshotClassText() { return "Snapshot transition"; }
    // Shown for the first time: the categories and the chosen one's items; later the cells are
    // drawn again.
    void ShowAlbum(bool show) override;
    // The options changed: the categories again while this page is the one shown.
    void Reload();

    // The list of categories made again: the built-in ones that exist, then the engine's that
    // hold effects. An engine category chosen before falls back to the standard transitions.
    void BuildCategoryList();
    const std::vector<Category>& Categories() const { return _categories; }
    // Shows category `index` of the list; false for none.
    bool SelectCategory(int index);
    // Shows the chosen category's items, made on first use; false when none is chosen.
    bool LoadItems();
    // Drops the made lists and shows the chosen category again.
    void ReloadAll();
    // The categories and the chosen one's items, made once.
    void Fill();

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
    // What a drag or the clipboard carries: the first selected transition, as long as the
    // "Transition duration" setting, twice that for a fade through black.
    RefPtr<ClipList> BuildSelectionList() override;
    // Where a transition sent to the movie goes, for the movie's list and its current position.
    static Timecode GetInsertPosition(const ClipList& movie, Timecode position);
    using Album::GetInsertPosition;
    // Puts the selected transition into the current movie; false when the movie refuses it.
    bool SendToMovie();
    void AddSelectionToMovie() override { SendToMovie(); }
    // The cell of the transition at a play position of the album's list: the transition there,
    // else the one after (or before) the clip there; null when there is none.
    AlbumSnapshot* GetCellAt(Timecode position) const override;

    // What the player plays for the selected transitions: half a second of the outgoing placeholder
    // picture, the transition, half a second of the incoming one.
    RefPtr<ClipList> BuildPreviewList();
    // The play list of the page is the preview of its selection.
    RefPtr<ClipList> BuildPlayList() override { return BuildPreviewList(); }
    void OnPlaybackStarted() override { Preview(); }
    // Starts the player's album preview of what it was handed.
    void Preview();

    // Renderer thread: draws the picture of one cell whose picture is not drawn yet; 1 when it
    // drew one.
    int RenderNextThumbnail() override;

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    void FillCategoryBox();
    void PlaceControls();
    // A new item list, the chosen category's items in it, the first page shown.
    void Refill();

    std::vector<Category> _categories;
    RefPtr<Asset> _preview_a, _preview_b;
    std::vector<RefPtr<ClipList>> _category_lists;
    int _current = -1;
    RefPtr<ClipList> _items;
    bool _filled = false;
    CComboBox _category_box;
    CStatic _caption;
};

}  // namespace fw
