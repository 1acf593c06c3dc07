#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/timecode.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class ClipList;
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

    // ---- Around a time ---------------------------------------------------------------------------
    void Locate(Timecode time);
    Timecode GetSectionEnd() const { return _section_end; }
    Timecode GetMenuStart() const { return _menu_start; }
    Timecode GetReturnMenu() const { return _return_menu; }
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

    // ---- Edits -----------------------------------------------------------------------------------
    // A one-frame chapter marker on the menu track at the time, unless one covers it already.
    void InsertChapterAt(Timecode time);
    // The clip's link id, giving it the next free one when it has none.
    int32_t AssignLinkId(Clip& clip);

private:
    RefPtr<ClipList> _clips;
    RefPtr<ClipList> _undo;
    Timecode _time = 0;
    Timecode _section_end = 0;
    Timecode _menu_start = 0;
    Timecode _return_menu = 0;
    Timecode _active_menu = 0;
};

}  // namespace fw
