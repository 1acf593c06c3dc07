#pragma once

// Document and view: a frame holds the view of the open document; commands route from the
// active view to its document, the frame and the application. One document is open at a time.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "platform/ui/wnd.h"

// Standard command ids.
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
               ID_FILE_SAVE_AS = 0xE104, ID_FILE_PRINT = 0xE107, ID_FILE_PRINT_DIRECT = 0xE108,
               ID_FILE_PRINT_PREVIEW = 0xE109, ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_LAST = 0xE11F,
               ID_EDIT_CLEAR = 0xE120, ID_EDIT_COPY = 0xE122, ID_EDIT_CUT = 0xE123, ID_EDIT_PASTE = 0xE125,
               ID_EDIT_SELECT_ALL = 0xE12A, ID_EDIT_UNDO = 0xE12B, ID_EDIT_REDO = 0xE12C, ID_APP_ABOUT = 0xE140,
               ID_APP_EXIT = 0xE141, ID_HELP = 0xE146;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class CView;
class CFrameWnd;
class CPrintInfo;
class CDocTemplate;

class CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    const std::string& GetPathName() const { return _path; }
    virtual void SetPathName(const std::string& path, BOOL add_to_recent = TRUE);
    const std::string& GetTitle() const { return _title; }
    virtual void SetTitle(const std::string& title);
    bool IsModified() const { return _modified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE);
    CDocTemplate* GetDocTemplate() const { return _template; }

    // The document's own work: empty it, read it, write it. Reading and writing report failure
    // to the user themselves and answer false.
    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const std::string& path) = 0;
    virtual BOOL OnSaveDocument(const std::string& path) = 0;
    virtual void OnCloseDocument();
    // Asks "Save changes to NAME?" when modified: Yes saves (false when that fails), No
    // discards, Cancel answers false.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Saves to the document's path, or asks for one first when it has none.
    BOOL DoFileSave();
    BOOL DoSave(const std::string& path, BOOL replace = TRUE);

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return _views; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, void* hint_object = nullptr);

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

private:
    friend class CDocTemplate;
    friend class CSingleDocTemplate;
    friend class CMultiDocTemplate;
    std::string _path;
    std::string _title;
    bool _modified = false;
    CDocTemplate* _template = nullptr;
    std::vector<CView*> _views;
};

class CView : public CWnd {
public:
    ~CView() override;
    CDocument* GetDocument() const { return _document; }
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, void* hint_object);
    virtual void OnActivateView(BOOL activate, CView* activate_view, CView* deactive_view);
    virtual void OnPrepareDC(CDC* dc);
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

    // Printing: the preparation sets the page range and, through DoPreparePrinting, asks for the
    // printer; false cancels. Each page is prepared with OnPrepareDC and printed with OnPrint,
    // which draws the view by default. A page count left unknown prints one page.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    BOOL DoPreparePrinting(CPrintInfo* info);
    // The print loop with prepared information; false when nothing was printed.
    BOOL PrintDocument(CPrintInfo* info);
    // The print and print-preview commands.
    void OnFilePrint();
    void OnFilePrintPreview();

protected:
    void OnPaint() override;
    int OnCreate(CREATESTRUCT* cs) override;
    void PostNcDestroy() override;

private:
    friend class CDocument;
    friend class CDocTemplate;
    CDocument* _document = nullptr;
};

// A view whose content is larger than its window: scroll bars move a viewport over it.
class CScrollView : public CView {
public:
    void SetScrollSizes(const SIZE& total, const SIZE& page = {}, const SIZE& line = {});
    CPoint GetScrollPosition() const;
    void ScrollToPosition(POINT position);
    CSize GetTotalSize() const { return _total; }
    void OnPrepareDC(CDC* dc) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

private:
    void UpdateBars();
    void ScrollBy(int dx, int dy);
    CSize _total, _page, _line;
    CPoint _position;
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // A top-level frame with the menu and accelerators of resource `id` when they exist.
    virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr);
    CView* GetActiveView() const { return _active_view; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual void RecalcLayout(BOOL notify = TRUE);
    // Sets the window's title from the active document's; called when that title changes.
    virtual void OnUpdateFrameTitle(BOOL add_to_title);
    // The status line's text; empty restores the idle text.
    virtual void SetMessageText(const std::string& text);
    std::string GetMessageText() const { return _message_text; }
    void SetAccelerators(HACCEL table) { m_hAccelTable = table; }
    HACCEL m_hAccelTable = nullptr;
    // Brings a menu's entries up to date through the command route.
    void UpdateMenuEntries(CMenu* menu);

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* old) override;
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system) override;
    void PostNcDestroy() override;

private:
    friend class CDocTemplate;
    CView* _active_view = nullptr;
    CMenu _menu;
    std::string _message_text;
};

// The list of recently opened files, newest first, kept in the registry under
// Software\<application>\<section> as values "File1", "File2", ...
class CRecentFileList {
public:
    CRecentFileList(UINT base_id, const std::string& section, const std::string& entry_format, int size);
    void Add(const std::string& path);
    void Remove(int index);
    int GetSize() const { return _size; }
    const std::vector<std::string>& Files() const { return _files; }
    void ReadList();
    void WriteList() const;
    // Fills the menu entries from base_id on, replacing the previous ones.
    void UpdateMenu(CCmdUI* ui);
    UINT BaseId() const { return _base_id; }
    // What the menu shows for entry `index`: the file's name, or, when another entry has the same
    // name, its path shortened from the left to about the display length.
    std::string DisplayName(std::size_t index) const;

private:
    static constexpr std::size_t kDisplayLength = 30;
    UINT _base_id;
    std::string _section;
    std::string _entry_format;
    int _size;
    std::vector<std::string> _files;
};

// Makes the document, the frame and the view of one document type.
class CDocTemplate : public CCmdTarget {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CFrameWnd>()>;
    using ViewFactory = std::function<std::unique_ptr<CView>()>;
    CDocTemplate(UINT resource_id, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;
    virtual CDocument* OpenDocumentFile(const std::string& path, BOOL make_visible = TRUE) = 0;
    virtual void CloseAllDocuments(BOOL ending_session) = 0;
    virtual BOOL SaveAllModified() = 0;
    UINT GetResourceId() const { return _resource_id; }
    // The frame of a new document with its view; null when it cannot be made. `other` is a frame
    // the document already has, or none.
    virtual CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other);
    // The last step of opening: the views get their initial update and a visible frame is shown.
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL make_visible = TRUE);

protected:
    // The frame window itself, loaded from the template's resource; null when it cannot be made.
    virtual CFrameWnd* LoadNewFrame();
    CFrameWnd* MakeFrame(CDocument* document) { return CreateNewFrame(document, nullptr); }
    UINT _resource_id;
    DocumentFactory _make_document;
    FrameFactory _make_frame;
    ViewFactory _make_view;
};

class CSingleDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;
    // An empty path makes a new document. The open document is asked to save first; on a
    // failed open the old document stays.
    CDocument* OpenDocumentFile(const std::string& path, BOOL make_visible = TRUE) override;
    void CloseAllDocuments(BOOL ending_session) override;
    BOOL SaveAllModified() override;
    CDocument* GetDocument() const { return _document.get(); }
    CFrameWnd* GetFrame() const { return _frame; }

private:
    std::unique_ptr<CDocument> _document;
    CFrameWnd* _frame = nullptr;
};

namespace fw {

// The application's document management: its one template, the recent-file list and the
// standard file commands (new, open, save, save as, recent files, exit).
class DocManager {
public:
    void SetTemplate(std::unique_ptr<CDocTemplate> doc_template);
    CDocTemplate* Template() const { return _template.get(); }
    void EnableRecentFiles(int size);
    CRecentFileList* RecentFiles() const { return _recent.get(); }
    CDocument* OpenDocumentFile(const std::string& path);
    BOOL SaveAllModified();
    // A path chosen by the user for opening or saving; set by the program's file dialog.
    std::function<std::string(bool save, const std::string& current)> choose_path;

private:
    std::unique_ptr<CDocTemplate> _template;
    std::unique_ptr<CRecentFileList> _recent;
};
DocManager& Documents();

}  // namespace fw
