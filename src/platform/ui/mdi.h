#pragma once

// Multiple-document windows: a frame whose client window (class WC_MDICLIENT) holds one child
// frame for each document window. The client keeps its children in z-order, topmost first,
// activates one at a time (WM_MDIACTIVATE to the one losing and the one gaining activation, with
// wParam the first and lParam the second), and maximises, minimises, restores, cascades and tiles
// them. A child frame draws its caption in a band at its top on WM_NCPAINT, which a derived frame
// may paint itself; dragging the band moves it, a double click maximises or restores it, the box
// at its right closes it. UI thread only.

#include "platform/ui/docview.h"

constexpr UINT WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222, WM_MDIRESTORE = 0x0223,
               WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225, WM_MDITILE = 0x0226, WM_MDICASCADE = 0x0227,
               WM_MDIICONARRANGE = 0x0228, WM_MDIGETACTIVE = 0x0229;
constexpr UINT MDITILE_VERTICAL = 0x0, MDITILE_HORIZONTAL = 0x1, MDITILE_SKIPDISABLED = 0x2;

// Where a window lies when restored and how it is shown; positions in its parent's client
// coordinates.
constexpr UINT WPF_SETMINPOSITION = 0x1, WPF_RESTORETOMAXIMIZED = 0x2;
struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;  // SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
// Moves the window to its normal position, then shows it as showCmd says: a child frame of a
// client is maximised or minimised inside the client.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
public:
    HWND m_hWndMDIClient = nullptr;

    // The client window, filling the frame below its menu; true when it was made.
    virtual BOOL CreateClient();
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDINext();
    void MDIPrev();
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    void MDICascade();
    void MDITile(UINT how = MDITILE_VERTICAL);
    CDocument* GetActiveDocument() override;
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    virtual BOOL OnCreateClient(CREATESTRUCT* cs);
};

class CMDIChildWnd : public CFrameWnd {
public:
    // A child frame of the frame's client, activated once it is made.
    virtual BOOL Create(const char* title, DWORD style, const RECT& rect, CMDIFrameWnd* parent);
    // As a document template makes it: inside the application's main frame, which must be a
    // multiple-document frame.
    BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy();
    BOOL IsActiveChild() const { return _active; }
    // The band at the top that holds the caption, in the frame's own coordinates, inside the
    // border; empty without WS_CAPTION.
    CRect GetCaptionRect() const;
    // The width of the border: the sizing frame of a WS_THICKFRAME window that is not maximised,
    // else one line with a caption, else none.
    int GetBorderWidth() const;
    // Draws the caption; the base fills the band in the active or inactive caption colour, with the
    // title and the close box.
    virtual void DrawCaption(BOOL active);
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnNcPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnDestroy() override;

private:
    CRect CloseBoxRect() const;
    // The sizing edge under `point` (HTLEFT ... HTBOTTOMRIGHT), or HTNOWHERE.
    LRESULT SizingEdge(CPoint point) const;
    CPoint InParentOf(CPoint point) const;
    bool _active = false;
    bool _dragging = false;
    LRESULT _sizing = 0;  // the edge being dragged, HTNOWHERE when none
    CPoint _grab;
    RECT _start{};  // the rectangle when sizing began, in the client's coordinates
};

// Makes a document, a child frame and a view for each file opened.
class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    ~CMultiDocTemplate() override;
    // An empty path makes a new document; on a failed open nothing new is left behind.
    CDocument* OpenDocumentFile(const std::string& path, BOOL make_visible = TRUE) override;
    void CloseAllDocuments(BOOL ending_session) override;
    BOOL SaveAllModified() override;
    std::vector<CDocument*> GetDocuments() const;
    // Forgets and frees a document whose frame was closed; a template that keeps documents of its
    // own in view lets go of them here.
    virtual void RemoveDocument(CDocument* document);

private:
    std::vector<std::unique_ptr<CDocument>> _documents;
};
