#pragma once

// Window layouts of the editor: which document windows are shown, where and in which order.
// An item describes a set of document windows by kind, channel, number and visibility; it
// filters child-frame lists and places the frames it matches. The editor keeps one built-in
// layout, "Graphic Compose", computed from the frame's client area, and a list of user layouts
// that the command language reads and assigns as `@layout_list`.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"
#include "titler/klang/kobj.h"

namespace fw::titler {

class CHILD_FRAME;
class FOLIO_DOC;

class LAYOUT_ITEM : public KOBJ {
    DECLARE_SERIAL(LAYOUT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    LAYOUT_ITEM();
    LAYOUT_ITEM(int kind, const RECT& rectangle, int channel, int visibility, int number, int all);
    LAYOUT_ITEM(int kind, int channel, int visibility, int number, int all);
    ACTION* MakeAction() override { return nullptr; }

    // 1 when the document's window belongs to the item.
    int Match(FOLIO_DOC* document) const;
    int MatchFrame(CHILD_FRAME* frame) const;
    // 1 when a child frame matches, whatever the visibility rule says.
    int HasWindow() const;
    // A new document of the item's kind in its channel; none when it cannot be made.
    FOLIO_DOC* CreateDocument() const;
    int Count() const;
    // Shows or hides every matching frame, each with a new serial number.
    void Show(int flag) const;
    // Places the matching frames in the rectangle, cascaded.
    void Arrange() const;
    // The matching frames, top of the z-order first.
    std::vector<CHILD_FRAME*> Frames(bool any_visibility = false) const;

    std::int32_t kind = -1;
    RECT rectangle{0, 0, 0, 0};
    std::int32_t channel = 2;     // 0 a, 1 b, 2 either, 3 that of the current graphic document
    std::int32_t visibility = 1;  // 1 any, 2 any program window, 0 visible and not minimised
    std::int32_t number = 0;
    std::int32_t all = 0;
};

class LAYOUT : public KOBJ {
    DECLARE_SERIAL(LAYOUT)
    KOBJ_DECLARE_REGISTRATION
public:
    LAYOUT();
    ACTION* MakeAction() override { return nullptr; }

    std::string name;
    std::int32_t value = 0;
    std::int32_t flag = 0;
    std::vector<KPTR<LAYOUT_ITEM>> items;  // null slots allowed
};

class LAYOUT_LIST : public KOBJ {
    DECLARE_SERIAL(LAYOUT_LIST)
    KOBJ_DECLARE_REGISTRATION
public:
    static constexpr const char* kGraphicCompose = "Graphic Compose";
    static constexpr int kBuiltInSlots = 7;

    LAYOUT_LIST();
    ACTION* MakeAction() override { return nullptr; }

    // The built-in list, made on first call.
    static LAYOUT_LIST* Get();
    // The list of user layouts (`@layout_list`), made empty on first call.
    static LAYOUT_LIST* GetUserList();
    // The built-ins followed by the user layouts, once `@layout_list` was assigned; else none.
    static LAYOUT_LIST* GetCombinedList();
    // Assigning `@layout_list`: 0 for anything but a layout list, which then changes nothing.
    static int AssignUserList(KOBJ* value);

    // Shows or hides the windows of a kind, making the document when it has none; 0 when the
    // document cannot be made.
    static int ShowDocument(int kind, int show, int activate, int channel, int visibility, int number, int all);

    LAYOUT* FindLayout(const std::string& name) const;
    void SetCurrentName(const std::string& name) { current_name = name; }
    // The layout that the preferences name when there is one of that name, else "Graphic Compose".
    void SetCurrentFromPreference(const std::string& preferred);
    // Right and bottom edges fitted to the title's aspect; 1 when they changed.
    static int FitToAspect(RECT* rectangle);
    // The built-ins' rectangles from the frame's size now; with `keep_name` the combined list's
    // current name becomes the built-in list's.
    static void RebuildBuiltIns(bool keep_name);
    // The rectangles of "Graphic Compose" from a frame client area.
    void ComputeRectangles(const RECT& client);

    std::string current_name;
    std::vector<KPTR<LAYOUT>> layouts;  // null slots allowed
    RECT client_rectangle{0, 0, 0, 0};
    RECT preview_rectangle{0, 0, 0, 0};
    RECT preview_client_rectangle{0, 0, 0, 0};
    RECT presets_rectangle{0, 0, 0, 0};
    std::uint32_t flag_word = 0;

private:
    void FillBuiltIns();
};

// The `view_show` and `view_hide` commands and `@layout_list`.
void InstallLayoutCommands();

}  // namespace fw::titler
