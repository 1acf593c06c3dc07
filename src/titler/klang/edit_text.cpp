/*
 * Holds a document as one byte string with a selection given as two offsets into it. Inserting
 * replaces the selection and leaves the caret behind the new text, while appending leaves the
 * selection alone.
 */
#include "titler/klang/edit_text.h"

#include <algorithm>

#include "platform/text/code_page.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

std::string Wrapped(const std::string& text) {
    std::string wrapped = text;
    WrapText(wrapped, kWrapWidth);
    return wrapped;
}

}  // namespace

void EditText::DeleteContents() {
    _text.clear();
    _start = _end = 0;
}

void EditText::InsertLine(const std::string& text, bool add_line_end, bool scroll) {
    std::string line = Wrapped(text);
    // Empty text changes nothing, so the selection is not deleted either.
    if (line.empty())
        return;
    const std::size_t at = std::min(_start, _text.size());
    const std::size_t end = std::clamp(_end, at, _text.size());
    // A line end already following the selection is reused. Replacing "ab" in "ab\r\ncd" by "x"
    // gives "x\r\ncd", with no blank line between.
    if (add_line_end && (end == _text.size() || _text[end] != '\r'))
        line += "\r\n";
    _text.replace(at, end - at, line);
    _start = _end = at + line.size();
    _modified = true;
    _scrolled = scroll;
}

void EditText::AppendLine(const std::string& text, bool add_line_end) {
    std::string line = Wrapped(text);
    if (add_line_end)
        line += "\r\n";
    _text += line;
    _modified = true;
}

void EditText::PrependLine(const std::string& text) {
    const std::string line = Wrapped(text) + "\r\n";
    _text.insert(0, line);
    // Both offsets move by the inserted length so that the same text stays selected.
    _start += line.size();
    _end += line.size();
    _modified = true;
}

void EditText::CaretToEnd() {
    _start = _end = _text.size();
    _scrolled = true;
}

void EditText::CollapseSelection() {
    _end = _start;
    _scrolled = true;
}

void EditText::SelectRange(int position, int length) {
    if (position <= 0)
        return;
    // Position 3 with length 2 gives offsets 2 to 4; both are cut off at the end of the text.
    _start = std::min(std::size_t(position - 1), _text.size());
    _end = std::min(_start + std::size_t(std::max(length, 0)), _text.size());
    _scrolled = true;
}

bool EditText::Load(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide;
        // Byte pairs are read low byte first, so 41 00 is "A"; an odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += char16_t(static_cast<unsigned char>(bytes[i]) |
                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
        text = fw::text::Windows1252FromUtf8(fw::text::Utf8FromUtf16(wide));
    } else {
        text.assign(bytes);
    }
    // Checked on the converted text, before any member is changed.
    if (text.size() > kMaxTextSize)
        return false;
    _text = std::move(text);
    _start = _end = 0;
    _modified = false;
    return true;
}

}  // namespace fw::titler
