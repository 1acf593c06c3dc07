/*
 * Shows HTML in a child window by laying it out in a text document, painting the visible strip
 * into an image and copying that image to the window. SetHtml filters the text, parses it, goes
 * back to the top and measures the page. Layout stores the page height that ScrollBy clamps
 * against, so a resize has to lay out first and clamp the offset afterwards. The page and the
 * offset outlive a repaint, and OnPaint changes neither.
 */
#include "platform/ui/html_view.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPalette>
#include <QPainter>
#include <QRectF>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/ui/gdi.h"

namespace fw::ui {

namespace {

// A document that answers every request for a picture, style sheet or other resource with
// nothing: the page is shown as it came.
class ClosedDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original. The cast matters because tolower is undefined for negative char values.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Pixels scrolled for one wheel event, whatever the size of its delta.
constexpr int kWheelStep = 48;

}  // namespace

std::string WithoutScripts(const std::string& html) {
    const std::string lower = Lower(html);
    std::string out;
    out.reserve(html.size());
    size_t at = 0;
    while (at < html.size()) {
        const size_t open = lower.find("<script", at);
        if (open == std::string::npos) {
            out.append(html, at, std::string::npos);
            break;
        }
        out.append(html, at, open - at);
        const size_t close = lower.find("</script", open);
        if (close == std::string::npos) break;  // an unclosed script takes the rest with it
        // Searching for the bracket from the closing tag on also skips blanks before it. With no
        // bracket left, at becomes the size and the loop ends.
        const size_t end = lower.find('>', close);
        at = end == std::string::npos ? html.size() : end + 1;
    }
    // Event attributes: on...="..." inside a tag.
    std::string result;
    result.reserve(out.size());
    bool in_tag = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '<') in_tag = true;
        if (c == '>') in_tag = false;
        // Tests for a blank, then "on", then a letter, all inside a tag: " onclick" matches, while
        // "on" followed by a digit or an equals sign is kept.
        const bool attribute_start = in_tag && i > 0 && std::isspace(static_cast<unsigned char>(out[i - 1])) &&
                                     i + 2 < out.size() && std::tolower(static_cast<unsigned char>(c)) == 'o' &&
                                     std::tolower(static_cast<unsigned char>(out[i + 1])) == 'n' &&
                                     std::isalpha(static_cast<unsigned char>(out[i + 2]));
        if (!attribute_start) {
            result.push_back(c);
            continue;
        }
        // Walks j over the name, blanks, the equals sign and the value. For onclick="go()" it
        // stops just after the closing quote; an unclosed quote runs to the end of the text.
        size_t j = i;
        while (j < out.size() && (std::isalnum(static_cast<unsigned char>(out[j])) || out[j] == '-')) ++j;
        while (j < out.size() && std::isspace(static_cast<unsigned char>(out[j]))) ++j;
        if (j < out.size() && out[j] == '=') {
            ++j;
            while (j < out.size() && std::isspace(static_cast<unsigned char>(out[j]))) ++j;
            if (j < out.size() && (out[j] == '"' || out[j] == '\'')) {
                const char quote = out[j];
                const size_t end = out.find(quote, j + 1);
                j = end == std::string::npos ? out.size() : end + 1;
            } else {
                while (j < out.size() && !std::isspace(static_cast<unsigned char>(out[j])) && out[j] != '>') ++j;
            }
        }
        // The loop's own increment then resumes at j. The name has at least three letters, so j is
        // beyond i and the subtraction can't wrap.
        i = j - 1;
    }
    return result;
}

struct HtmlView::Page {
    ClosedDocument document;
    int height = 0;
};

HtmlView::HtmlView() : _page(std::make_unique<Page>()) {}

// The window goes first, while _page still exists for any message that arrives during its
// destruction.
HtmlView::~HtmlView() {
    if (m_hWnd) DestroyWindow();
}

bool HtmlView::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_DEFAULT, "HtmlView", WS_CHILD | WS_VISIBLE, rect, parent, id) != FALSE;
}

void HtmlView::SetHtml(const std::string& html) {
    _page->document.setHtml(QString::fromStdString(WithoutScripts(html)));
    _has_page = true;
    _offset = 0;
    Layout();
    if (m_hWnd) Invalidate();
}

std::string HtmlView::GetText() const { return _page->document.toPlainText().toStdString(); }

// Without a window the client area is empty and the text width falls back to 1; OnSize lays out
// again at the real width. Adding 0.5 rounds the height: 120.4 gives 120, 120.5 gives 121.
void HtmlView::Layout() {
    RECT client{0, 0, 0, 0};
    if (m_hWnd) GetClientRect(&client);
    _page->document.setTextWidth(std::max<int>(1, client.right - client.left));
    _page->height = _has_page ? int(_page->document.size().height() + 0.5) : 0;
}

void HtmlView::ScrollBy(int pixels) {
    RECT client{0, 0, 0, 0};
    GetClientRect(&client);
    // A page of 1000 in a view of 300 has the limit 700, so 680 plus a step of 48 stops at 700. A
    // page shorter than the view has limit 0.
    const int limit = std::max(0, _page->height - int(client.bottom - client.top));
    const int offset = std::clamp(_offset + pixels, 0, limit);
    if (offset == _offset) return;
    _offset = offset;
    Invalidate();
}

void HtmlView::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout();
    // A wider window can make the page shorter, so the old offset may now lie past the limit;
    // scrolling by 0 pulls it back.
    ScrollBy(0);
}

BOOL HtmlView::OnMouseWheel(UINT, short delta, CPoint) {
    ScrollBy(delta > 0 ? -kWheelStep : kWheelStep);
    return TRUE;
}

void HtmlView::OnPaint() {
    CPaintDC dc(this);
    RECT client{0, 0, 0, 0};
    GetClientRect(&client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    // Only the part in view is drawn, however long the page is.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (_has_page) {
        QPainter painter(&picture);
        // After this shift the painter works in page coordinates, which is why the clip starts at
        // _offset and not at 0.
        painter.translate(0, -_offset);
        // A page's text is black on white unless it says otherwise, whatever the program's theme.
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        context.clip = QRectF(0, _offset, width, height);
        painter.setClipRect(context.clip);
        _page->document.documentLayout()->draw(&painter, context);
    }
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    // A negative height marks the rows as top first, the order in which the image is copied below.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> bits(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(bits.data() + size_t(y) * size_t(width) * 4, picture.constScanLine(y), size_t(width) * 4);
    dc.SetDIBitsToDevice(0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), bits.data(), &info, DIB_RGB_COLORS);
}

}  // namespace fw::ui
