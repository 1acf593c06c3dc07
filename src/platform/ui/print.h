#pragma once

// Printing. A view prints through the print loop of the document and view classes: it prepares
// the print information (page range, print dialog), begins, prints each page onto a printer
// context and ends. The printer context is a device context whose page is a bitmap at 96 pixels
// per inch, so that everything a view draws on screen draws on paper the same way; each page
// goes to the printer when it ends.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/win_types.h"

class CPrinterDC;

class CPrintInfo {
public:
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE;            // print without asking
    BOOL m_bContinuePrinting = TRUE;   // cleared to end the document before the next page
    UINT m_nCurPage = 1;
    CRect m_rectDraw;                  // the page being printed, in device pixels
    // The page range chosen in the print dialog; 0 when none was chosen.
    UINT m_nFromPage = 0, m_nToPage = 0;
    // With a path, the pages are written to that PDF file without a print dialog.
    std::string output_file;

    void SetMinPage(UINT page) { _min_page = page; }
    void SetMaxPage(UINT page) { _max_page = page; }
    UINT GetMinPage() const { return _min_page; }
    UINT GetMaxPage() const { return _max_page; }
    UINT GetFromPage() const { return m_nFromPage ? m_nFromPage : _min_page; }
    UINT GetToPage() const { return m_nToPage ? m_nToPage : _max_page; }
    bool PageRangeChosen() const { return m_nFromPage != 0; }

    // The printer the pages go to, once the preparation has set it up.
    CPrinterDC* Printer() const { return _printer; }
    void SetPrinter(std::unique_ptr<CPrinterDC> printer);
    // A printer that someone else owns (the print preview's).
    void UsePrinter(CPrinterDC* printer);

private:
    UINT _min_page = 1, _max_page = 0xFFFF;  // 0xFFFF: not known beforehand
    std::unique_ptr<CPrinterDC> _owned;
    CPrinterDC* _printer = nullptr;
};

// A printer's device context. Between StartPage and EndPage it draws on a white page of
// PageSize() pixels; GetDeviceCaps answers that size for HORZRES and VERTRES.
class CPrinterDC : public CDC {
public:
    CPrinterDC();
    ~CPrinterDC() override;

    // A printer that writes a PDF file at `path`.
    BOOL CreateForFile(const std::string& path);
    // Asks for a printer and the pages to print; false when the person cancels. The chosen
    // range is stored in `info`.
    BOOL CreateFromDialog(CPrintInfo* info);
    // Prints onto a printer the platform owns (the print preview's); `device` is its printer.
    void AttachPrinter(void* device);

    CSize PageSize() const;
    // Each returns a positive value on success and 0 or less on failure.
    int StartDoc(const std::string& name);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// Shows the pages in a print preview window until it is closed; `render` prints them onto the
// printer context it is given. False when there is no display to show it on.
BOOL RunPrintPreview(const std::function<void(CPrinterDC*)>& render);
