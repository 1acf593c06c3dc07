#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/timecode.h"
#include "platform/object/gdi_types.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class ClipList;
class Dib;
class DiscMenu;

// Answers questions about a movie's disc structure on the menu track (menus, chapter markers,
// return markers linked by link ids) over one clip list: which menu governs a time, where the
// section around it starts and ends, which chapter comes next, which clip has a link id and who
// refers to it. Its editing operations record their changes in the undo list, when there is one.
//
// Built on the stack for one question or one command; UI thread. Without a clip list every query
// answers "nothing".
class MenuHelper {
public:
    MenuHelper(ClipList* clips, ClipList* undo = nullptr);

    // The player keeps one for the list it has loaded and hands it each new list.
    void SetClipList(ClipList* clips);
    ClipList* GetClipList() const { return _clips.Get(); }

    // ---- Around a time ---------------------------------------------------------------------------
    void Locate(Timecode time);
    Timecode GetSectionEnd() const { return _section_end; }
    Timecode GetMenuStart() const { return _menu_start; }
    Timecode GetReturnMenu() const { return _return_menu; }
    void SetReturnMenu(Timecode time) { _return_menu = time; }
    Timecode GetActiveMenu() const { return _active_menu; }
    void SetActiveMenu(Timecode time) { _active_menu = time; }
    Timecode FindSectionStart(Timecode time, int selection) const;
    // The last frame of the section.
    Timecode FindSectionEnd(Timecode time, int selection) const;
    // -1 when there is no menu.
    Timecode FindFirstMenuStart() const;
    // After a Locate.
    Timecode FindNextChapterStart(Timecode time) const;
    Timecode FindPrevChapterStart(Timecode time) const;
    Clip* FindMenuAt(Timecode time) const;

    // ---- Links -----------------------------------------------------------------------------------
    Clip* FindClip(int32_t link_id) const;
    int32_t NextFreeLinkId() const;
    Clip* FindReferrer(int32_t link_id) const;
    int CountReferences(const Clip& clip) const;
    int GetLinkNumber(const Clip& clip) const;
    int GetMenuNumber(const Clip& clip) const;
    static std::string FormatChapterLabel(int n);
    static std::string FormatMenuLabel(int n);
    // The last clip of the main video track that covers the time, transitions aside.
    Clip* FindMainVideoClipAt(Timecode time) const;
    Timecode FindFirstUnlinkedMenuStart() const;
    Timecode GetButtonTargetStart(Clip& menu_clip, int place) const;
    Timecode GetButtonTargetStartAt(Timecode time, int place) const;
    // Every menu of the list, in list order, back to its first linked button.
    void ResetMenuItems();
    // The button next to `place` of the menu covering the time, in a direction (0 left, 1 up,
    // 2 right, 3 down) as the menu's title lays its buttons out; -3 without a menu.
    int GetNeighbour(Timecode time, int place, int direction) const;
    // The button of the menu covering the time under a point of the picture `rect`; -3 without.
    int HitTestAt(Timecode time, const RECT& rect, POINT point, bool linked_only) const;
    // Draws the highlight of a place of the menu covering the time into the picture.
    bool DrawHighlightAt(Timecode time, Dib& picture, int place, bool selected) const;

    // ---- Edits -----------------------------------------------------------------------------------
    // After an edit: markers, buttons and automatic returns, when the list holds any disc item.
    void ValidateAll();
    // Markers one frame long, off menus, transitions and the empty end, spaced, and referred to.
    void ValidateMarkers();
    void ValidateButtons();
    // The return markers that auto-return menus want at the end of the sections they lead to;
    // for one menu clip, or (null) for every such menu.
    void AddAutoReturns(Clip* menu_clip);
    void RemoveAutoReturns(Clip* menu_clip);
    // Whether a chapter (13) or return (14) marker may stand at the time: 30 frames from section
    // bounds, except a chapter right after the return marker before it and the reverse.
    bool CanPlaceMarker(Timecode time, int kind, int selection) const;
    // Gives the clips of `insert` that would share a link id with an unselected clip here new ids.
    void RenumberLinks(ClipList& insert);
    void ReplaceLinkId(int32_t old_id, int32_t new_id);
    // A one-frame chapter marker on the menu track at the time, unless one covers it already.
    void InsertChapterAt(Timecode time);
    // The clip's link id, giving it the next free one when it has none.
    int32_t AssignLinkId(Clip& clip);

    // ---- Around a drop ---------------------------------------------------------------------------
    // Before clips are inserted at the time: 0 when they hold no menu, 1 for a menu that arrives
    // as a new menu, 2 when it lands on a menu already there (one that began before the time, or
    // one on the title track).
    void PrepareDrop(const ClipList& insert, Timecode time);
    // After the insertion, for a new menu: the menu is linked to the movie as "Default menu"
    // says (asking when it says so), and the disc-menu tool opens when this is the movie's
    // first menu among other clips.
    void AfterMenuDrop();
    int32_t GetDropState() const { return _drop_state; }

    // Markers keep this many frames from each other and from section bounds.
    static constexpr int32_t kMarkerSpacing = 30;

private:
    DiscMenu* MenuAt(Timecode time) const;

    RefPtr<ClipList> _clips;
    RefPtr<ClipList> _undo;
    Timecode _time = 0;
    Timecode _section_end = 0;
    Timecode _menu_start = 0;
    Timecode _return_menu = 0;
    Timecode _active_menu = 0;
    int32_t _drop_state = 0;
};

}  // namespace fw
