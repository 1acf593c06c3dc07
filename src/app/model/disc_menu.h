#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/model/graphic_asset.h"
#include "app/model/menu_button.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class ClipList;
class Dib;
class DibSection;

// Index values of the menu operations besides a button's own number.
namespace menu_index {
inline constexpr int kPreviousPage = -1;
inline constexpr int kNextPage = -2;
inline constexpr int kNone = -3;
inline constexpr int kAll = -4;
inline constexpr int kReturn = -7;
}  // namespace menu_index

// A disc menu: a menu title of the title editor standing on the first video track, whose buttons
// (by number over all pages) lead to clips of the movie by their link ids. The title tells how many
// buttons a page shows; a scene-index menu keeps one button per chapter in timeline order.
//
// Edited on the UI thread; the operations that read the title take the asset's lock.
class DiscMenu : public GraphicAsset {
    DECLARE_SERIAL(DiscMenu)
    FW_DECLARE_MEMCLASS()

public:
    // Bits of the archive's flags word.
    static constexpr uint32_t kMotionFlag = 1u << 1;
    static constexpr uint32_t kTextFollowsFlag = 1u << 2;
    static constexpr uint32_t kSceneIndexFlag = 1u << 3;
    static constexpr uint32_t kAutoReturnFlag = 1u << 4;
    static constexpr uint32_t kRootMenuFlag = 1u << 5;
    static constexpr uint32_t kTextsStaleFlag = 1u << 6;

    DiscMenu();
    // A menu of a title file: its button texts are read from the title on first use.
    explicit DiscMenu(const std::string& path);
    // The buttons are cloned; the pictures are not.
    DiscMenu(const DiscMenu& other);
    ~DiscMenu() override;

    RefObject* Clone() const override;
    // The still's part, the button list, the flags and the buttons per page.
    void Serialize(CArchive& ar) override;
    bool IsEqual(const Asset* other) const override;
    // Another title drops the pictures and reads the button texts again.
    void SetWorkingFile(const std::string& path) override;
    int GetType() const override { return asset_type::kDiscMenu; }
    std::string GetKindText(const Clip* clip) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    // Drops the pictures and forgets what the title said of its pages.
    void ResetImage();

    bool IsSceneIndex() const { return _scene_index != 0; }
    void SetSceneIndex(bool on) { _scene_index = on ? 1 : 0; }
    bool IsAutoReturn() const { return _auto_return != 0; }
    void SetAutoReturn(bool on) { _auto_return = on ? 1 : 0; }
    bool IsRootMenu() const { return _root_menu != 0; }
    int GetCurrentItem() const { return _current_item; }

    // ---- Buttons (a number outside the list reads as a missing button) -------------------------
    int GetButtonCount();
    MenuButton* GetButton(int index);
    MenuButtonList* GetButtonList();
    void SetButtonList(MenuButtonList* list);
    void SetButton(int index, MenuButton* button);
    int32_t GetButtonTarget(int index);
    void SetButtonTarget(int index, int32_t id);
    int32_t GetButtonThumbnail(int index);
    void SetButtonThumbnail(int index, int32_t id);
    Timecode GetButtonThumbnailOffset(int index);
    void SetButtonThumbnailOffset(int index, Timecode offset);
    Timecode GetButtonThumbnailDuration(int index);
    void SetButtonThumbnailDuration(int index, Timecode duration);
    // kAll: the menu's own motion flag, which the setter gives every button too.
    bool GetButtonMotion(int index);
    void SetButtonMotion(int index, bool motion);
    bool HasMotionThumbnail(int index);
    // A first-page button whose text was edited stays as an unlinked text button; any other goes.
    void ClearButtonLink(int index);
    std::string GetButtonLabel(int index);
    void SetButtonText(int index, const std::string& text);
    static std::string GetDefaultButtonText();
    int GetLinkedOrdinal(int index);
    int GetLinkedIndex(int ordinal);
    int GetLinkedCount();
    int GetFirstLinked();
    int GetLastLinked();

    // ---- Pages ---------------------------------------------------------------------------------
    // Asked of the title once; 0 when it cannot be loaded.
    int GetItemsPerPage();
    int GetPageCount();
    int GetCurrentPage();
    // Also kPreviousPage and kNextPage; never beyond the page after the last linked button.
    void SetCurrentItem(int index);
    void SetPage(int page);
    void RemoveEmptyPages();
    // After the menu's title was edited, with the edited title still in the titler, the linked
    // buttons follow their places to where the edit numbered them; with `fill_gaps` every page is
    // kept and linked buttons whose place went fill the empty places.
    void PreserveButtonLinks(bool fill_gaps);
    // Reads the texts typed into the title's buttons of the current page.
    void SyncButtonTexts();
    // Orders the linked buttons by the start of their targets; true when the order changed.
    bool SortLinksByTime(ClipList& clips);
    // Makes the buttons agree with the movie: links to clips that are gone, thumbnails, menu marks,
    // the scene index's order and its last chapter. With `check_only` it only tells whether that
    // would change anything (and keeps the root-menu mark up to date).
    bool CreateChapterList(const Clip& menu_clip, ClipList& clips, bool check_only);

    // ---- Through the titler ----------------------------------------------------------------------
    // Each of these loads the menu's title into the program's titler control, under the asset's
    // lock and then the titler's; a title that cannot be loaded gives false, -3 or nothing.
    // Button numbers here count over all pages.

    // Sets the control up for the current page: which buttons show (a menu without links shows
    // them all), their thumbnails for a picture of that size (0: the preview size of the video
    // standard), their texts, and the page and return buttons.
    bool PrepareTitler(int width, int height, bool show_all, bool numbering);
    // Keeps the control set up for measuring (PrepareTitler with no size, linked buttons only, no
    // numbering) from the first measure to the end of the hold, holding the menu's and the
    // titler's locks meanwhile so that nothing else uses the control: many highlight rectangles
    // and neighbours in a row are measured on one setting-up instead of one each.
    class MeasureHold {
    public:
        explicit MeasureHold(DiscMenu& menu);
        ~MeasureHold();
        MeasureHold(const MeasureHold&) = delete;
        MeasureHold& operator=(const MeasureHold&) = delete;

    private:
        DiscMenu& _menu;
        std::unique_lock<std::recursive_mutex> _asset;
        std::unique_lock<std::recursive_mutex> _titler;
    };
    // `rect` comes in as the area of the menu picture and goes out as the button's rectangle in it.
    bool GetHighlightRect(int index, RECT& rect);
    // The button of the current page under the point (with `linked_only` only linked ones), else
    // kPreviousPage or kNextPage where those items apply, kReturn for the return button of a menu
    // that is not the root menu, kNone for nothing.
    int HitTest(const RECT& picture, POINT point, bool linked_only);
    // Draws a button's highlight (kAll: the whole page's) into a picture of any size; a 32-bit
    // picture keeps the rest clear. `active` draws the pressed form.
    bool RenderHighlight(int index, Dib& target, bool active, bool numbering);
    // The buttons to the left, above, to the right and below, as the title lays them out; a
    // direction without a neighbour gives the button itself.
    bool GetButtonNeighbours(int index, int* left, int* up, int* right, int* down);
    // On a VCD or SVCD (chosen by number) a text without its own number place gets one in front.
    static std::string ApplyNumbering(const std::string& text);
    // One button's own picture (its layers alone), and its shape as an 8-bit mask (255 inside),
    // the size of `target`.
    bool RenderButton(int index, Dib& target);
    bool RenderMask(int index, Dib& target);
    // The page's (kAll) or one button's highlight as a disc carries it: an 8-bit picture of values
    // 0 to 3 whose palette holds three groups of four colours, the selected form in entries 0-3,
    // the activated form in 4-7 and the normal form (clear) in 8-11.
    bool RenderHighlightMask(int index, Dib& picture) { return RenderHighlight(index, picture, false, true); }
    bool RenderButtonMask(int index, Dib& mask) { return RenderMask(index, mask); }
    bool GetButtonRect(int index, RECT& rect) { return GetHighlightRect(index, rect); }
    // The title's colours of the selected and the activated highlight, 0xAABBGGRR.
    bool GetHighlightColor(int index, uint32_t& selected, uint32_t& active);
    void SetTitlerPage(int page);
    // Whether the title has a picture frame at that button (kAll: at any button).
    bool GetThumbnailEnabled(int index);
    bool IsThumbnailEnabled(int index) { return GetThumbnailEnabled(index); }
    // Whether the title shows previous- and next-page items; asked once.
    bool HasPageButtons();
    // The menu's cached full picture, which Render keeps for smaller requests.
    RefPtr<Dib> GetCachedImage();
    void SetCachedImage(Dib* image);
    // Aspect 0.0 with the cached picture's depth answers from it: itself at its own size, scaled
    // for a smaller size unless `fresh`; anything else is drawn and kept.
    RefPtr<Dib> Render(int width, int height, int bit_count, double aspect_ratio, bool fresh) override;
    // The menu's preview picture for a player's source, at that size and depth; null when none can
    // be made. `copy` when the menu is a player's own copy, which draws afresh.
    RefPtr<Dib> GetPreviewDib(int width, int height, int bit_count, double scale, bool copy);
    // Draws a button's highlight, selected or normal, into a 32-bit picture the size of the menu
    // picture (clear elsewhere).
    bool DrawButtonHighlight(int index, Dib& picture, bool selected, bool numbering) {
        return RenderHighlight(index, picture, !selected, numbering);
    }
    // Draws a small label on each button of the current page: "C" and the chapter's number for a
    // chapter, "M" and the menu's number for a menu, "??" for a button whose target is gone.
    void DrawLinkBadges(DibSection& target, ClipList& clips);
    void DrawLinkLabels(DibSection& target, ClipList& clips) { DrawLinkBadges(target, clips); }
    // A new picture of the menu page as the movie shows it (its linked buttons with their labels
    // and thumbnails), or with `show_all` every button of the title; bit count 0 gives 24 bits.
    // Null for an empty size or a title that cannot be drawn. `aspect` is not used: the movie's is.
    virtual RefPtr<Dib> RenderMenu(int width, int height, int bit_count, double aspect, bool show_all);

    // A menu's page shows its own buttons: its pictures are cached apart from other menus of the
    // same title, and from its own before the last ResetImage.
    std::string GetCacheName() const override;

protected:
    // The menu page of RenderMenu, without `show_all`.
    bool RenderImage(Dib& title, float aspect) override;

private:
    // GetHighlightRect on a control already set up for this menu.
    bool MeasureHighlight(int index, RECT& rect);
    void SyncIfStale();
    RefPtr<MenuButton> NewButton() const;

    RefPtr<MenuButtonList> _buttons;
    int32_t _motion = 0;
    int _current_item = 0;
    int _items_per_page = -1;
    int _has_page_buttons = -1;
    RefPtr<Dib> _render_cache;
    RefPtr<Dib> _icon_cache;
    RefPtr<Dib> _active_highlight;
    RefPtr<Dib> _selected_highlight;
    int _highlight_page = -1;
    int _highlight_numbering = 0;
    int _titler_page = -1;
    // Open MeasureHolds, and whether the control holds their setting-up.
    int _measure_holds = 0;
    bool _held_prepared = false;
    std::vector<RefPtr<Dib>> _held_thumbnails;
    int32_t _scene_index = 0;
    int32_t _auto_return = 0;
    int32_t _root_menu = 0;
    int32_t _texts_stale = 0;
    uint64_t _picture_serial;
};

}  // namespace fw
