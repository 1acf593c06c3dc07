#pragma once

// The text of the macro editor's documents: the learn document that the recorder writes into and
// K text files the user opens. It keeps the text and the selection that its edit view shows;
// every inserted line is wrapped at 72 columns first. Text is ANSI bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "titler/klang/recorder.h"

namespace fw::titler {

class EditText final : public LearnDocument {
public:
    // The edit control's limit on the text it holds, in bytes.
    static constexpr std::size_t kMaxTextSize = 30000000;

    void DeleteContents() override;
    void InsertLine(const std::string& text, bool add_line_end, bool scroll) override;
    void AppendLine(const std::string& text, bool add_line_end);
    void PrependLine(const std::string& text) override;
    void CaretToEnd() override;
    void CollapseSelection();
    // A 1-based position above 0 selects `length` bytes from there.
    void SelectRange(int position, int length);
    int TextLength() const override { return int(_text.size()); }
    const std::string& Text() const { return _text; }
    std::size_t SelectionStart() const { return _start; }
    std::size_t SelectionEnd() const { return _end; }
    bool IsModified() const { return _modified; }
    void SetModified(bool modified) { _modified = modified; }
    // Whether the caret was last asked to be scrolled into view.
    bool CaretScrolled() const { return _scrolled; }

    // A file's bytes: UTF-16 after a byte order mark is converted. False ("file too large") when
    // the text would not fit the edit control; the text is then left as it was.
    bool Load(std::string_view bytes);
    // What a save writes: the text as it stands, no byte order mark.
    const std::string& SaveBytes() const { return _text; }

private:
    std::string _text;
    std::size_t _start = 0, _end = 0;
    bool _modified = false;
    bool _scrolled = false;
};

}  // namespace fw::titler
