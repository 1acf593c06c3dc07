/*
 * Draws each page into a 32-bit bitmap at 96 pixels per inch and, when the page ends, stretches it
 * over the printer's paintable area at full resolution. A printer is set first, by path, dialog or
 * attachment; then come StartDoc, pairs of StartPage and EndPage, and EndDoc or AbortDoc. The
 * flags in the shared Impl make a call out of that order return 0. The painter begins in the first
 * EndPage, so a failure to open the output shows there and not in StartDoc.
 */
#include "platform/ui/print.h"

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cstring>
#include <vector>

namespace {
// An A4 sheet without margins, 210 mm wide, comes to about 794 pixels at this density.
constexpr int kPagePixelsPerInch = 96;
}

CPrintInfo::CPrintInfo() = default;
CPrintInfo::~CPrintInfo() = default;

void CPrintInfo::SetPrinter(std::unique_ptr<CPrinterDC> printer) {
    _owned = std::move(printer);
    _printer = _owned.get();
}

// The caller keeps ownership and must keep the printer alive while this object can still hand it
// out. A printer owned before is destroyed here.
void CPrintInfo::UsePrinter(CPrinterDC* printer) {
    _owned.reset();
    _printer = printer;
}

struct CPrinterDC::Impl {
    // Empty for an attached printer; `printer` is the one in use either way. Declared before the
    // painter so that it is destroyed after it, since a QPainter must not outlive its device.
    std::unique_ptr<QPrinter> owned;
    QPrinter* printer = nullptr;
    QPainter painter;
    // The page being drawn; the one before stays until the next is selected in its place.
    std::unique_ptr<CBitmap> page, previous;
    bool in_doc = false, in_page = false;
    int pages_done = 0;
};

CPrinterDC::CPrinterDC() : _impl(std::make_unique<Impl>()) {}

// The context is deleted before _impl goes, because the last page's bitmap can still be selected
// into it.
CPrinterDC::~CPrinterDC() {
    if (_impl->in_doc) AbortDoc();
    DeleteDC();
}

BOOL CPrinterDC::CreateForFile(const std::string& path) {
    if (path.empty()) return FALSE;
    _impl->owned = std::make_unique<QPrinter>(QPrinter::HighResolution);
    _impl->owned->setOutputFormat(QPrinter::PdfFormat);
    _impl->owned->setOutputFileName(QString::fromStdString(path));
    _impl->printer = _impl->owned.get();
    return TRUE;
}

BOOL CPrinterDC::CreateFromDialog(CPrintInfo* info) {
    // The print dialog is a widget, so it needs a QApplication; a plain QCoreApplication is not
    // enough.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get());
    // A last page of 0xFFFF means not known, and the dialog then offers 9999 as its upper limit.
    const int last = static_cast<int>(info->GetMaxPage() == 0xFFFF ? 9999 : info->GetMaxPage());
    dialog.setMinMax(static_cast<int>(info->GetMinPage()), last);
    if (info->GetMinPage() == info->GetMaxPage()) dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) return FALSE;
    // Without a page range chosen, the two fields keep their values and GetFromPage and GetToPage
    // can fall back to the minimum and maximum.
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        info->m_nFromPage = static_cast<UINT>(printer->fromPage());
        info->m_nToPage = static_cast<UINT>(printer->toPage());
    }
    _impl->owned = std::move(printer);
    _impl->printer = _impl->owned.get();
    return TRUE;
}

void CPrinterDC::AttachPrinter(void* device) {
    _impl->owned.reset();
    _impl->printer = static_cast<QPrinter*>(device);
}

CSize CPrinterDC::PageSize() const {
    if (!_impl->printer) return CSize(0, 0);
    const QRect page = _impl->printer->pageLayout().paintRectPixels(kPagePixelsPerInch);
    return CSize(page.width(), page.height());
}

int CPrinterDC::StartDoc(const std::string& name) {
    if (!_impl->printer || _impl->in_doc) return 0;
    _impl->printer->setDocName(QString::fromStdString(name));
    // The painter opens the output (for a file: creates it) only when the first page ends, so
    // that a document without pages leaves nothing behind.
    _impl->in_doc = true;
    _impl->pages_done = 0;
    return 1;
}

int CPrinterDC::StartPage() {
    if (!_impl->in_doc || _impl->in_page) return 0;
    const CSize size = PageSize();
    if (size.cx <= 0 || size.cy <= 0) return 0;
    auto page = std::make_unique<CBitmap>();
    if (!page->CreateBitmap(size.cx, size.cy, 1, 32, nullptr)) return 0;
    // Only the first page finds no bitmap here; later pages, also those of a further document,
    // reuse the device context.
    if (!_impl->page) CreateCompatibleDC(nullptr);
    SelectObject(page.get());
    _impl->previous = std::move(_impl->page);
    _impl->page = std::move(page);
    const RECT all{0, 0, size.cx, size.cy};
    FillSolidRect(&all, RGB(255, 255, 255));
    _impl->in_page = true;
    return 1;
}

int CPrinterDC::EndPage() {
    if (!_impl->in_page) return 0;
    _impl->in_page = false;
    BITMAP info{};
    _impl->page->GetBitmap(&info);
    QImage image(info.bmWidth, info.bmHeight, QImage::Format_RGB32);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(info.bmWidthBytes) * static_cast<std::size_t>(info.bmHeight));
    _impl->page->GetBitmapBits(static_cast<DWORD>(bits.size()), bits.data());
    // Copied row by row because the two images can pad their rows differently; the pixels
    // themselves take 4 bytes each in both.
    for (int y = 0; y < info.bmHeight; ++y)
        std::memcpy(image.scanLine(y), bits.data() + static_cast<std::size_t>(info.bmWidthBytes) * static_cast<std::size_t>(y),
                    static_cast<std::size_t>(info.bmWidth) * 4);
    QPainter& painter = _impl->painter;
    // The first page starts the painter and later ones ask for a new sheet just before they are
    // drawn, so no empty sheet follows the last page.
    if (_impl->pages_done == 0) {
        if (!painter.begin(_impl->printer)) return 0;
    } else if (!_impl->printer->newPage()) {
        return 0;
    }
    // At 1200 dots per inch, for example, one bitmap pixel covers 12.5 dots each way.
    const QRect target = _impl->printer->pageLayout().paintRectPixels(_impl->printer->resolution());
    painter.drawImage(QRect(0, 0, target.width(), target.height()), image);
    ++_impl->pages_done;
    return 1;
}

int CPrinterDC::EndDoc() {
    if (!_impl->in_doc) return 0;
    if (_impl->in_page) EndPage();
    _impl->in_doc = false;
    if (_impl->painter.isActive() && !_impl->painter.end()) return 0;
    return _impl->pages_done > 0 ? 1 : 0;
}

// Before the first page has ended the painter is not active, so there is no output to abort and
// only the flags are cleared.
int CPrinterDC::AbortDoc() {
    if (!_impl->in_doc) return 0;
    _impl->in_page = false;
    _impl->in_doc = false;
    if (_impl->painter.isActive()) {
        _impl->printer->abort();
        _impl->painter.end();
    }
    return 1;
}

// The dialog can ask for the pages more than once, for instance after a change of page setup, so
// `render` must be able to run repeatedly. Each request gets a fresh context.
BOOL RunPrintPreview(const std::function<void(CPrinterDC*)>& render) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* target) {
        CPrinterDC dc;
        dc.AttachPrinter(target);
        render(&dc);
    });
    dialog.exec();
    return TRUE;
}
