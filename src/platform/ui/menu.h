#pragma once

// Menus and accelerator tables. A menu is the layer's own list of entries, edited by position
// or by command id at any time; the toolkit shows it when it is tracked as a popup or set on a
// frame.

#include <string>
#include <vector>

#include "platform/ui/wnd.h"

constexpr UINT MF_BYCOMMAND = 0x0, MF_STRING = 0x0, MF_ENABLED = 0x0, MF_UNCHECKED = 0x0, MF_GRAYED = 0x1,
               MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40,
               MF_OWNERDRAW = 0x100, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800, MF_DEFAULT = 0x1000,
               MF_RADIOCHECK = 0x200;
constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8,
               TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100;

namespace fw {

// A menu as stored in a resource: nested entries with ids, texts (with '&' mnemonics and a
// tab before a key name) and MF_ flags.
struct MenuTemplate {
    struct Item {
        std::string text;
        UINT id = 0;
        UINT flags = 0;           // MF_SEPARATOR, MF_GRAYED, MF_CHECKED
        std::vector<Item> items;  // a popup's entries
    };
    std::vector<Item> items;
};

// One accelerator: a key with its modifiers and the command it sends.
struct AcceleratorEntry {
    BYTE flags = 0;  // FVIRTKEY, FSHIFT, FCONTROL, FALT
    WORD key = 0;    // a virtual key with FVIRTKEY, else a character
    WORD cmd = 0;
};

}  // namespace fw

constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
using ACCEL = fw::AcceleratorEntry;

class CMenu {
public:
    CMenu() = default;
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU menu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From a resource or a template; false when there is none of that id.
    BOOL LoadMenu(UINT id);
    BOOL LoadMenuIndirect(const fw::MenuTemplate& menu_template);
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();

    BOOL AppendMenu(UINT flags, UINT_PTR id_or_popup = 0, const std::string& text = {});
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id_or_popup = 0, const std::string& text = {});
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id_or_popup = 0, const std::string& text = {});
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
    BOOL SetDefaultItem(UINT item, BOOL by_position = FALSE);
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;  // -1 for a popup, 0 for a separator
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuString(UINT item, std::string& text, UINT flags) const;
    std::string GetMenuString(UINT item, UINT flags) const;
    CMenu* GetSubMenu(int position) const;

    // Shows the menu as a popup at a screen point and runs a nested loop until an entry is
    // chosen or the menu is dismissed. Before it shows, each entry is brought up to date
    // through the owner's command route. The chosen command is sent to the owner as WM_COMMAND,
    // or returned with TPM_RETURNCMD (0 when nothing was chosen).
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* exclude = nullptr);
};

BOOL DestroyMenu(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);

// Accelerator tables: from a resource, or made at run time (and replaced at any time).
HACCEL LoadAccelerators(UINT id);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count);
// Turns a key message that matches an entry into WM_COMMAND (high word 1) sent to `hwnd`.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
// The name of a key as users read it ("Ctrl", "F5", "Delete", "A").
std::string GetKeyName(UINT virtual_key);
