#pragma once

// The macro recorder and the learn command: K text that recreates variables and the objects they
// hold, and the statement text of commands issued while recording, written into the learn
// document. Interpreter thread only.

#include <cstdint>
#include <string>

#include "titler/klang/kval.h"

namespace fw::titler {

class KOBJ;

// The text document that learned K text goes to; the macro editor provides it. Texts are wrapped
// at 72 columns by the document, where codes 3 and 4 mark an indentation step and a break point.
struct LearnDocument {
    virtual ~LearnDocument() = default;
    virtual void DeleteContents() = 0;
    // Replaces the selection; with `add_line_end` a line end follows unless one already does.
    virtual void InsertLine(const std::string& text, bool add_line_end, bool scroll) = 0;
    virtual void PrependLine(const std::string& text) = 0;
    virtual void CaretToEnd() = 0;
    virtual int TextLength() const = 0;
};
// The text as the macro editor lays it out: wrapped at 72 columns, every line end "\r\n".
std::string EditorLines(const std::string& text);

// Learned K text kept in a string, laid out as the macro editor lays it out: wrapped at 72
// columns, lines ended by "\r\n". A graphic records itself into one.
class LearnBuffer : public LearnDocument {
public:
    void DeleteContents() override { _text.clear(); }
    void InsertLine(const std::string& text, bool add_line_end, bool scroll) override;
    void PrependLine(const std::string& text) override;
    void CaretToEnd() override {}
    int TextLength() const override { return int(_text.size()); }
    const std::string& Text() const { return _text; }

private:
    std::string _text;
};

void SetLearnDocument(LearnDocument* document);
LearnDocument* GetLearnDocument();

// The recording switch (@recording), unless suppressed or the current frame runs stored K text.
bool IsRecording();
// Turns the recording switch on or off; the editor's macro menu uses it.
void SetRecording(bool on);
bool CanRecordCommand();
int SetRecordSuppressed(int value);
bool IsRecordSuppressed();
bool k_is_learning();
void AppendLearnLine(const std::string& text, bool only_when_recording, bool scroll);
void PrependLearnLine(const std::string& text);

namespace klearn {
std::int32_t learn(std::int32_t list_count, std::int32_t commands, std::int32_t vars, const char* string,
                   std::int32_t clear, std::int32_t declare, KVAL* first);
}  // namespace klearn

void InstallLearnHandlers();
// The references that the active document holds on an object as its attach point and its
// current node; a listing does not count them as sharing.
void SetDocumentReferenceCounter(int (*counter)(const KOBJ* object));

}  // namespace fw::titler
