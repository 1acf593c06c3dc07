/*
 * Runs a modal folder picker over a lazily filled tree and returns the path that was selected when
 * OK was pressed. SHBrowseForFolder builds the dialog and blocks in DoModal; OnInitDialog then
 * puts in the root items, and each selection change lists that folder's subfolders through Fill.
 * Tree items carry an index into _nodes, which holds the real paths, so item labels can be bare
 * names. The caller's callback hears of start-up and selection changes, and can answer with
 * BFFM_SETSELECTION, which Select serves by walking down from a root.
 */
#include "platform/ui/folder_browser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace {

namespace fs = std::filesystem;

// The browser window: the title, the folder tree and the two buttons, laid out in dialog units.
class FolderBrowserDialog : public CDialog {
public:
    // Only a reference to info is kept, so the caller's structure must outlive the dialog;
    // SHBrowseForFolder meets this by holding it across DoModal.
    explicit FolderBrowserDialog(const BROWSEINFO& info) : _info(info) {
        fw::DialogTemplate tpl;
        tpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
        tpl.cx = 220;
        tpl.cy = 214;
        tpl.caption = "Browse for Folder";
        const auto item = [&](const char* class_name, const std::string& text, int id, DWORD style, int x,
                              int y, int cx, int cy) {
            fw::DialogItemTemplate control;
            control.class_name = class_name;
            control.text = text;
            control.id = id;
            control.style = WS_CHILD | WS_VISIBLE | style;
            control.x = x, control.y = y, control.cx = cx, control.cy = cy;
            tpl.items.push_back(control);
        };
        item(WC_STATIC, info.lpszTitle, kFolderBrowserTitle, SS_LEFT, 8, 6, 204, 20);
        item(WC_TREEVIEW, "", kFolderBrowserTree, WS_BORDER | WS_TABSTOP, 8, 28, 204, 156);
        item(WC_BUTTON, "OK", IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 108, 192, 50, 14);
        item(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 162, 192, 50, 14);
        InitModalIndirect(tpl, CWnd::FromHandle(info.hwndOwner));
    }

    const std::string& Chosen() const { return _chosen; }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        _tree.Attach(::GetDlgItem(m_hWnd, kFolderBrowserTree));
        const char* home = std::getenv("HOME");
        if (home && *home && fs::is_directory(home))
            AddRoot(home, home);
        AddRoot("/", "/");
        // The roots are in the tree before the callback runs, so a caller may send
        // BFFM_SETSELECTION from inside this event.
        if (_info.lpfn)
            _info.lpfn(m_hWnd, BFFM_INITIALIZED, 0);
        return TRUE;
    }

    void OnOK() override {
        // The path is copied out while the tree is still attached. With nothing selected the
        // dialog stays open, so an IDOK result comes with a non-empty path.
        _chosen = SelectedPath();
        if (_chosen.empty())
            return;
        _tree.Detach();
        EndDialog(IDOK);
    }
    void OnCancel() override {
        _tree.Detach();
        EndDialog(IDCANCEL);
    }

    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header && header->idFrom == UINT_PTR(kFolderBrowserTree) && header->code == TVN_SELCHANGED) {
            const auto* change = reinterpret_cast<const NMTREEVIEW*>(lparam);
            if (change->itemNew) {
                Fill(change->itemNew);
                _tree.Expand(change->itemNew, TVE_EXPAND);
            }
            // The pointer handed to the callback belongs to this local string; a caller that wants
            // the path later has to copy it.
            const std::string path = SelectedPath();
            if (_info.lpfn && !path.empty())
                _info.lpfn(m_hWnd, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(path.c_str()));
            *result = 0;
            return TRUE;
        }
        return CDialog::OnNotify(wparam, lparam, result);
    }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == BFFM_SETSELECTION) {
            const char* path = reinterpret_cast<const char*>(lparam);
            return path ? Select(path) : FALSE;
        }
        return CDialog::WindowProc(message, wparam, lparam);
    }

private:
    struct Node {
        std::string path;
        bool filled = false;
    };

    HTREEITEM AddRoot(const std::string& label, const std::string& path) {
        return AddNode(label, path, TVI_ROOT);
    }
    HTREEITEM AddNode(const std::string& label, const std::string& path, HTREEITEM parent) {
        HTREEITEM item = _tree.InsertItem(label, parent);
        if (!item)
            return nullptr;
        _nodes.push_back({path, false});
        // The size after push_back is stored, so item data is the index plus one and 0 can mean
        // "no node": the first root stores 1 and NodeOf maps it to _nodes[0].
        _tree.SetItemData(item, _nodes.size());
        return item;
    }
    Node* NodeOf(HTREEITEM item) {
        const DWORD_PTR index = item ? _tree.GetItemData(item) : 0;
        return index >= 1 && index <= _nodes.size() ? &_nodes[index - 1] : nullptr;
    }
    std::string SelectedPath() {
        Node* node = NodeOf(_tree.GetSelectedItem());
        return node ? node->path : std::string();
    }

    // Lists the folder's folders under its item, once, by name; unreadable folders list nothing.
    void Fill(HTREEITEM item) {
        Node* node = NodeOf(item);
        if (!node || node->filled)
            return;
        // Marked before the listing starts, so a folder that cannot be read is not tried again on
        // each selection.
        node->filled = true;
        // A copy, because AddNode below grows _nodes and may move its elements, after which node
        // would dangle.
        const std::string folder = node->path;
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            std::error_code kind_error;
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.' || !it->is_directory(kind_error))
                continue;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            AddNode(name, (fs::path(folder) / name).string(), item);
    }

    // Opens the tree down to the folder, from the root that holds it most closely, and selects it.
    BOOL Select(const std::string& wanted) {
        std::error_code error;
        const fs::path target = fs::weakly_canonical(fs::path(wanted), error);
        if (error || !fs::is_directory(target, error))
            return FALSE;
        HTREEITEM best = nullptr;
        size_t best_length = 0;
        const std::string path = target.string();
        for (HTREEITEM root = _tree.GetRootItem(); root; root = _tree.GetNextSiblingItem(root)) {
            const std::string base = NodeOf(root)->path;
            // A root holds the folder when its path starts the folder's and ends at a separator.
            if (base.empty() || base.size() > path.size() || path.compare(0, base.size(), base) != 0)
                continue;
            const std::string rest = path.substr(base.size());
            // The separator test stops a root /srv/a from claiming /srv/ab, where the rest is "b".
            // For /srv/a/x both "/" and /srv/a match, and the longer one wins.
            if ((base.back() == '/' || rest.empty() || rest[0] == '/') && base.size() >= best_length) {
                best = root;
                best_length = base.size();
            }
        }
        if (!best)
            return FALSE;
        HTREEITEM item = best;
        // When the target is the root itself the relative path is ".", which the loop skips, so
        // the root item is selected. Otherwise each part is listed, expanded and matched by its
        // label. A folder that Fill leaves out, such as one whose name starts with a dot, ends the
        // walk with FALSE.
        const fs::path relative = target.lexically_relative(NodeOf(best)->path);
        for (const fs::path& part : relative) {
            if (part == ".")
                continue;
            Fill(item);
            _tree.Expand(item, TVE_EXPAND);
            HTREEITEM child = _tree.GetChildItem(item);
            while (child && _tree.GetItemText(child) != part.string())
                child = _tree.GetNextSiblingItem(child);
            if (!child)
                return FALSE;
            item = child;
        }
        return _tree.SelectItem(item);
    }

    const BROWSEINFO& _info;
    CTreeCtrl _tree;
    std::vector<Node> _nodes;
    std::string _chosen;
};

}  // namespace

std::optional<std::string> SHBrowseForFolder(const BROWSEINFO& info) {
    FolderBrowserDialog browser(info);
    if (browser.DoModal() != IDOK)
        return std::nullopt;
    return browser.Chosen();
}
