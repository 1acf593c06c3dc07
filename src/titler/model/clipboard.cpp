/*
 * Copies items of the active graphic document to the system clipboard and pastes them back, in the
 * program's own registered formats and as plain text. The cut, copy and paste menu handlers pick a
 * kind and issue a command; the command handlers at the end call CopyToClipboard or
 * PasteFromClipboard, which have the document write or read the item through an archive over a
 * memory file. An item in an own format is a four-byte length followed by the archive bytes.
 * Opening the clipboard is counted in shared state, so calls may nest, but ClipboardOpen needs a
 * matching ClipboardClose even when it answered false.
 */
#include "titler/model/clipboard.h"

#include <cstring>
#include <utility>
#include <typeinfo>
#include <vector>

#include "platform/object/utf.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"
#include "titler/klang/command_calls.h"
#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/klang/text_form.h"
#include "titler/klang/utils.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"

namespace fw::titler {

namespace {

// A null name means that no format is registered under this kind.
struct ClipFormat {
    int kind;
    const char* name;
};
// The order is the order of preference, since the searches below stop at the first kind that fits;
// text stands last so that an own format wins over it. The entry with kind 0 ends the list for
// loops that run until a zero.
constexpr ClipFormat kFormats[] = {
    {13, "KiroFileList"},      {14, "KiroBgdList"},    {15, "KiroPictureList"}, {16, "KiroButtonList"},
    {kClipGraphic, "KIRO_GRAPHIC"}, {kClipStyle, "KIRO_STYLE"},    {kClipFont, "KIRO_FONT"}, {kClipLook, "KIRO_LOOK"},
    {kClipTablist, "KIRO_TABLIST"}, {kClipDetail, "KIRO_DETAIL"}, {kClipColor, "KIRO_COLOR"},
    {kClipShader, "KIRO_SHADER"},   {kClipText, nullptr},         {0, nullptr},
};

// Number of ClipboardOpen calls not yet matched by ClipboardClose.
int g_open_count = 0;
// Result of the outermost open, which nested calls report as well.
bool g_opened = false;

// Message of the language library for an item that could not be written to the clipboard.
constexpr unsigned kMsgCopyFailed = 1622;

// The clipboard is open while this lives, and closed again however the work ends.
struct OpenClipboardSession {
    OpenClipboardSession() : opened(ClipboardOpen()) {}
    // Closes even when opening failed, because the failed attempt raised the count too.
    ~OpenClipboardSession() { ClipboardClose(); }
    OpenClipboardSession(const OpenClipboardSession&) = delete;
    OpenClipboardSession& operator=(const OpenClipboardSession&) = delete;
    const bool opened;
};

// Falls back to a built-in sentence when the language library lacks the message, and shows nothing
// when there are no message services.
void ReportCopyFailure(const std::exception& error) {
    std::string text;
    if (!LoadStringRes(text, kMsgCopyFailed))
        text = "The selection could not be put on the clipboard.";
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(text + "\n" + error.what(), true);
}

}  // namespace

// Answers 0 for a kind that is not in the table or has no name. Registering a name again gives the
// same number, so nothing needs to be remembered between calls.
unsigned ClipboardFormatFor(int kind) {
    if (kind == kClipText)
        return CF_TEXT;
    for (const ClipFormat& format : kFormats)
        if (format.kind == kind && format.name)
            return RegisterClipboardFormat(format.name);
    return 0;
}

// The list is built on the first call and ends with the table's 0. It is static, so the pointer
// stays valid and callers must not free it.
const int* ClipboardKinds() {
    static const std::vector<int> kinds = [] {
        std::vector<int> list;
        for (const ClipFormat& format : kFormats)
            list.push_back(format.kind);
        return list;
    }();
    return kinds.data();
}

bool ClipboardOpen() {
    // Only the step from 0 to 1 touches the system clipboard. A nested call does not try again
    // when the outer one failed; it returns the same false.
    if (g_open_count++ == 0)
        g_opened = OpenClipboard(nullptr) != 0;
    return g_opened;
}

void ClipboardClose() {
    // After two opens the first close takes the count from 2 to 1 and returns here; the second
    // reaches 0 and really closes.
    if (--g_open_count > 0)
        return;
    // Puts the count back to 0 after a surplus close, which would otherwise leave it at -1 and
    // make the next ClipboardOpen skip the real open.
    g_open_count = 0;
    if (g_opened)
        CloseClipboard();
    g_opened = false;
}

bool ClipboardHasOwnFormat() {
    ClipboardOpen();
    bool found = false;
    // Text is left out because any program can put it there; it says nothing about an own format
    // being present.
    for (const int* kind = ClipboardKinds(); *kind && !found; ++kind)
        if (*kind != kClipText)
            found = IsClipboardFormatAvailable(ClipboardFormatFor(*kind)) != 0;
    ClipboardClose();
    return found;
}

bool ClipboardItem(int kind, std::string* bytes) {
    const unsigned format = ClipboardFormatFor(kind);
    std::optional<std::vector<BYTE>> data = format ? GetClipboardData(format) : std::nullopt;
    // Data under four bytes cannot hold the length word. Refusing it here also keeps size() - 4
    // below from wrapping round to a huge number.
    if (!data || data->size() < 4)
        return false;
    DWORD length = 0;
    std::memcpy(&length, data->data(), 4);
    // The length word comes from another program: it must fit the data it came with.
    if (length > data->size() - 4)
        return false;
    // Takes just the stated length, so bytes after it are ignored: 12 bytes of data with a length
    // word of 6 give 6 bytes and leave 2. On the failing paths the caller's string is unchanged.
    bytes->assign(reinterpret_cast<const char*>(data->data()) + 4, length);
    return true;
}

// Answers the first kind in table order that the document can copy, or 0 when there is none.
int FOLIO_DOC::GetCopyKind() {
    ClipboardOpen();
    int found = 0;
    for (const int* kind = ClipboardKinds(); *kind && !found; ++kind)
        if (CanCopyKind(*kind))
            found = *kind;
    ClipboardClose();
    return found;
}

// A kind counts only when the document accepts it and the clipboard holds it; the first such kind
// in table order wins, and 0 means there is nothing to paste.
int FOLIO_DOC::GetPasteKind() {
    ClipboardOpen();
    int found = 0;
    for (const int* kind = ClipboardKinds(); *kind && !found; ++kind)
        if (CanPasteKind(*kind) && IsClipboardFormatAvailable(ClipboardFormatFor(*kind)))
            found = *kind;
    ClipboardClose();
    return found;
}

namespace {

// Texts of the language library that the Cut, Copy and Paste entries are made of.
std::string ClipboardText(unsigned id) {
    struct Builtin {
        unsigned id;
        const char* text;
    };
    static constexpr Builtin kBuiltin[] = {
        {1610, "Cu&t"},  {1611, "&Copy"},       {1612, "&Paste"},  {1711, "\tCtrl+X"}, {1712, "\tCtrl+C"},
        {1713, "\tCtrl+V"}, {1614, "Style"},   {1615, "Font"},    {1616, "Look"},     {1617, "Tab Stops"},
        {1618, "Detail"}, {1707, "Colour"},     {1708, "Shader"},
    };
    // The language library comes first and the built-in English text is the fallback; an id known
    // to neither gives an empty string.
    std::string text;
    if (LoadStringRes(text, id))
        return text;
    for (const Builtin& entry : kBuiltin)
        if (entry.id == id)
            return entry.text;
    return {};
}

// "Copy", the kind's menu name when it has one, and the key.
std::string ClipboardMenuText(unsigned lead, int kind, unsigned key) {
    static constexpr std::pair<int, unsigned> kMenuNames[] = {
        {kClipStyle, 1614}, {kClipFont, 1615}, {kClipLook, 1616}, {kClipTablist, 1617},
        {kClipDetail, 1618}, {kClipColor, 1707}, {kClipShader, 1708},
    };
    // With the built-in texts, copying a style gives "&Copy Style\tCtrl+C". A kind outside the
    // table, such as a graphic or 0, gives plain "&Copy\tCtrl+C".
    std::string text = ClipboardText(lead);
    for (const auto& [named, id] : kMenuNames)
        if (named == kind)
            text.append(" ").append(ClipboardText(id));
    return text + ClipboardText(key);
}

}  // namespace

void FOLIO_DOC::OnUpdateCut(CCmdUI* ui) {
    const int kind = GetCutKind();
    ui->SetText(ClipboardMenuText(1610, kind, 1711));
    ui->Enable(kind != 0 && CanCopyKind(kind));
}

void FOLIO_DOC::OnUpdateCopy(CCmdUI* ui) {
    const int kind = GetCopyKind();
    ui->SetText(ClipboardMenuText(1611, kind, 1712));
    ui->Enable(kind != 0 && CanCopyKind(kind));
}

void FOLIO_DOC::OnUpdatePaste(CCmdUI* ui) {
    // Held open across the whole update; the opens inside GetPasteKind then merely raise the
    // count.
    ClipboardOpen();
    const int kind = GetPasteKind();
    ui->SetText(ClipboardMenuText(1612, kind, 1713));
    ui->Enable(kind != 0);
    ClipboardClose();
}

void FOLIO_DOC::OnCut() {
    if (const int kind = GetCutKind())
        call_cut(kPerformNow, std::vector<KVAL>{KVAL(std::int32_t(kind))});
}

void FOLIO_DOC::OnCopy() {
    if (const int kind = GetCopyKind())
        call_copy(kPerformNow, std::vector<KVAL>{KVAL(std::int32_t(kind))});
}

void FOLIO_DOC::OnPaste() { call_paste(kPerformNow, std::vector<KVAL>{KVAL("")}); }

// ---- The graphic document's items ----

int KGEN_DOC::CanCopyKind(int kind) {
    // A graphic needs a selection. The other kinds are taken from the current style or text field,
    // so they can be copied without one.
    if (kind == kClipGraphic)
        return HasSelection() ? 1 : 0;
    // The range test depends on the numeric order of the kind constants, so renumbering them
    // changes what can be copied here.
    return kind >= kClipStyle && kind <= kClipTablist ? 1 : 0;
}

int KGEN_DOC::CanPasteKind(int kind) { return (kind >= kClipText && kind <= kClipTablist) || kind == kClipFileName; }

// The menu and key offer nothing but the selection as a graphic; a style, font, look or tab stops
// are copied when the command names them.
int KGEN_DOC::GetCopyKind() { return HasSelection() ? kClipGraphic : 0; }

int KGEN_DOC::GetPasteKind() {
    // With an own format present the table search decides. It still reaches text as its last
    // choice when this document takes none of the own formats.
    if (ClipboardHasOwnFormat())
        return FOLIO_DOC::GetPasteKind();
    ClipboardOpen();
    const bool text = IsClipboardFormatAvailable(CF_TEXT) != 0;
    ClipboardClose();
    return text ? kClipText : 0;
}

// Writes the item into the archive and, when text is not null, a plain text form beside it.
// Answers 0 when there is nothing to copy. Cutting removes a graphic's selection or a field's tab
// stops; for a style, font or look the cut flag has no effect.
int KGEN_DOC::CopyKind(int kind, bool cut, CArchive& ar, std::string* text) {
    if (kind == kClipGraphic) {
        // A new copy starts the stepping of pasted layers afresh; see PasteKind.
        paste_offset = DPOINT{0, 0};
        // With Shift the whole graphic goes out as its command text, and nothing else.
        if (GetKeyState(VK_SHIFT) & 0x8000) {
            if (text)
                *text = LearnGraphic(true);
            // This leaves before the delete below, so a cut with Shift held removes nothing.
            return 1;
        }
        if (!HasSelection())
            return 0;
        KOBLIST list;
        for (KNODE* at = GetRoot(); at;) {
            auto* node = dynamic_cast<DNODE*>(at);
            // The root is never copied, even when it is selected, and the walk goes on to its
            // descendants.
            if (node && node->IsSelected() && !dynamic_cast<ROOT*>(node)) {
                // A selected node carries its children with it.
                auto* copy = static_cast<DNODE*>(KOBJ::Dup(node));
                if (copy) {
                    for (KNODE* child = node->FirstChild(); child; child = child->Next())
                        if (auto* duplicate = static_cast<DNODE*>(KOBJ::Dup(static_cast<DNODE*>(child))))
                            copy->Attach(duplicate, kAttachLastChild);
                    list.AddTail(copy);
                }
                at = KNODE::NextInOrder(at, false);
                // Skips the rest of the subtree, which went along with its selected ancestor.
                // Otherwise a selected child would be written a second time as an item of its own.
                while (at && KNODE::IsAncestorOrSelf(node, at))
                    at = KNODE::NextInOrder(at, false);
                continue;
            }
            at = KNODE::NextInOrder(at, false);
        }
        list.Serialize(ar);
        if (text)
            for (KOBJ* item : list) {
                // Text comes from plain letters that are items of the list themselves. Classes
                // derived from LETTER are passed over, and so are letters inside a copied layer,
                // because the loop does not descend.
                auto* letter = dynamic_cast<LETTER*>(item);
                if (!letter || typeid(*letter) != typeid(LETTER))
                    continue;
                const std::uint16_t code = letter->Code();
                // A space carrying a row mark becomes a line break instead of a space: A, a marked
                // space and B give "A\r\nB". A row mark on another letter adds nothing.
                if (letter->HasRowMark() && code == 32)
                    *text += "\r\n";
                else if (code == 9)
                    *text += '\t';
                else if (code == 10)
                    *text += "\r\n";
                else if (letter->LetterFlags() & kLetterControl)
                    *text += ' ';
                else
                    *text += Utf16ToUtf8(std::u16string(1, char16_t(code)));
            }
        // Deleting comes after the writing, so an exception from Serialize leaves the selection in
        // place.
        if (cut)
            TextDelete(kSelectSelected);
        return 1;
    }
    if (kind >= kClipStyle && kind <= kClipLook) {
        // The item holds the font, the look or both; the text gives each as its command line.
        STYLE_DOC* style = GetStyleDoc(false);
        // The order is font, then look, and PasteKind must read them the same way. A missing one
        // is still written, as a null pointer, so that the reader finds the number of objects it
        // expects.
        if (kind != kClipLook) {
            KPTR<FONT> font(style ? style->GetFont() : nullptr);
            SerializeObjectPtr(font, ar);
            if (text && font)
                *text += ObjectText(font.get()) + "\r\n";
        }
        if (kind != kClipFont) {
            KPTR<LOOK> look(style ? style->GetLook() : nullptr);
            SerializeObjectPtr(look, ar);
            if (text && look)
                *text += ObjectText(look.get()) + "\r\n";
        }
        return 1;
    }
    if (kind == kClipTablist) {
        FIELD* field = GetTextField(0);
        KPTR<KOBJ> tabs(field ? field->GetTablist() : nullptr);
        if (!tabs)
            return 0;
        SerializeObjectPtr(tabs.Slot(), ar, nullptr);
        if (text)
            *text = ObjectText(tabs.get());
        // Cutting the stops leaves the field with none.
        if (cut)
            field->SetTablist(new TABLIST);
        return 1;
    }
    return 0;
}

int KGEN_DOC::PasteKind(int kind, CArchive& ar) {
    if (kind == kClipGraphic) {
        KOBLIST list;
        list.Serialize(ar);
        // What the read kept belongs to the pasted nodes now, not to the document.
        AfterSerialize();
        // Selected letters are replaced by the pasted item; selected layers stay, and the new ones
        // are added beside them.
        FIELD* field = GetTextField(0);
        if (field && field->FirstSelectedLetter() && HasSelection())
            TextDelete(kSelectSelected);
        if (GetFirstSelected()) {
            const ScreenBox& screen = GetScreenBox();
            // Repeated pastes step by a twentieth of the screen box so that the layers do not
            // cover one another: at a width of 720 they land 36, then 72 units to the right of the
            // copied position. With nothing selected the item goes to its original place.
            paste_offset.x += 0.05 * (screen.right - screen.left);
            paste_offset.y -= 0.05 * (screen.top - screen.bottom);
        } else {
            paste_offset = DPOINT{0, 0};
        }
        SelectAll(0);
        DNODE* at = CurrentNode();
        // The nodes are gathered first because the loop below removes them from the list, which
        // must not happen while walking it.
        std::vector<KPTR<DNODE>> entries;
        for (KOBJ* item : list)
            if (auto* node = dynamic_cast<DNODE*>(item))
                entries.emplace_back(node);
        for (KPTR<DNODE>& entry : entries) {
            list.Remove(entry.get());
            if (dynamic_cast<LETTER*>(entry.get())) {
                // Letters need a letter to stand before, so the cursor letter is looked up when
                // the current node is something else. Later letters go before that same one, which
                // keeps their order: A and B pasted at X give ABX.
                if (!dynamic_cast<LETTER*>(at)) {
                    GetTextField(kTextFieldCursor);
                    at = GetCursorLetter();
                }
            } else if (auto* layer = dynamic_cast<LAYER*>(entry.get())) {
                layer->MoveBox(paste_offset.x, paste_offset.y, 0, true);
                at = GetCurrentLayer();
            }
            // A target without a parent cannot take a sibling, so the node becomes the root's
            // first child instead.
            if (at && at->Parent())
                at->AttachUndoable(entry.get(), kAttachBefore);
            else
                GetRoot()->AttachUndoable(entry.get(), kAttachFirstChild);
            if (auto* layer = dynamic_cast<LAYER*>(entry.get())) {
                mark_more = 1;
                layer->SetSelected(true);
                SetCurrentNode(layer);
                mark_more = 0;
            }
        }
        if (FIELD* current = GetTextField(0)) {
            current->MarkForLayout();
            current->LayoutIfNeeded();
        }
        RecountSelection();
        return 1;
    }
    if (kind >= kClipStyle && kind <= kClipLook) {
        KPTR<KOBJ> font, look;
        // Reads exactly what CopyKind wrote for the same kind, in the same order; reading one
        // object more or fewer would misread the item.
        if (kind != kClipLook)
            SerializeObjectPtr(font.Slot(), ar, nullptr);
        if (kind != kClipFont)
            SerializeObjectPtr(look.Slot(), ar, nullptr);
        // The casts leave null for an object that is missing or of another class, and that part of
        // the style is then left alone.
        auto* f = dynamic_cast<FONT*>(font.get());
        auto* l = dynamic_cast<LOOK*>(look.get());
        STYLE_DOC* style = GetStyleDoc();
        if (f && l)
            style->SetStyle(f, l);
        else if (f)
            style->SetFont(f);
        else if (l)
            style->SetLook(l);
        ApplyStyleToSelection(f, l, 1);
        return 1;
    }
    if (kind == kClipTablist) {
        FIELD* field = GetTextField(0);
        if (!field)
            return 0;
        KPTR<KOBJ> tabs;
        SerializeObjectPtr(tabs.Slot(), ar, nullptr);
        if (auto* list = dynamic_cast<TABLIST*>(tabs.get()))
            field->SetTablist(list);
        return 1;
    }
    return 0;
}

int KGEN_DOC::PasteText(const std::string& text) {
    double tx = 0, ty = 0;
    FIELD* field = GetTextField(0);
    if (field && HasSelection())
        if (LETTER* first = field->FirstSelectedLetter()) {
            // The position is taken before the delete, while the letter is still there, and handed
            // to the new letters.
            tx = first->tx, ty = first->ty;
            TextDelete(kSelectSelected);
        }
    // Looked up again because the delete may have changed the text and the cursor letter.
    field = GetTextField(kTextFieldCursor);
    LETTER* at = GetCursorLetter();
    if (!field || !at)
        return 0;
    for (char16_t c : Utf8ToUtf16(StoredTextToUtf8(text))) {
        // Dropping the carriage return turns the "\r\n" that CopyKind writes into a single code
        // 10, so a line break survives copy and paste as one letter.
        if (c == 13)
            continue;
        auto* letter = new LETTER(static_cast<std::uint16_t>(c), nullptr, nullptr, tx, ty);
        // New letters take the look and font of the letter at the cursor, or the field's font when
        // that letter has none.
        letter->SetFont(at->GetFont() ? at->GetFont() : field->GetFont());
        letter->SetLookSilently(at->GetLook(false));
        at->AttachUndoable(letter, kAttachBefore);
    }
    at->Changed();
    field->MarkForLayout();
    field->LayoutIfNeeded();
    return 1;
}

// ---- Cut, copy and paste ----

int CopyToClipboard(int kind, bool cut) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document || !document->CanCopyKind(kind))
        return 0;
    OpenClipboardSession session;
    // Returning before CopyKind matters for a cut: nothing is deleted from the document when the
    // clipboard cannot be had.
    if (!session.opened)
        return 0;
    // The item is built in memory first and the clipboard is emptied only after CopyKind succeeds,
    // so a failed or empty copy leaves the earlier contents there.
    MEMFILE file(32768, true);
    std::string text;
    int answer = 0;
    {
        CArchive ar(&file, CArchive::store, 512);
        ar.m_pDocument = document;
        try {
            answer = document->CopyKind(kind, cut, ar, &text);
            // Closing flushes the archive's buffer into the file, without which the length read
            // below would be short. It stands inside the try so that a failing flush is reported
            // as well.
            ar.Close();
        } catch (const std::exception& error) {
            // Nothing of a half-written item reaches the clipboard.
            ar.Abort();
            document->written_objects.clear();
            ReportCopyFailure(error);
            return 0;
        }
    }
    document->written_objects.clear();
    if (answer) {
        EmptyClipboard();
        // An item that wrote nothing (a copy that gave only text) is not offered in our own
        // format: a paste would prefer it and find nothing to read.
        const DWORD length = static_cast<DWORD>(file.GetLength());
        if (length) {
            // This is the layout ClipboardItem expects: an item of 5 bytes makes a block of 9, the
            // first four holding the number 5.
            std::vector<BYTE> block(length + 4);
            std::memcpy(block.data(), &length, 4);
            file.SeekToBegin();
            file.Read(block.data() + 4, length);
            SetClipboardData(ClipboardFormatFor(kind), block);
        }
        if (!text.empty()) {
            std::vector<BYTE> bytes(text.begin(), text.end());
            // CF_TEXT data must end with a zero byte.
            bytes.push_back(0);
            SetClipboardData(CF_TEXT, bytes);
        }
    }
    return answer;
}

int PasteFromClipboard(const std::string& given) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return 0;
    // Text given by the caller is inserted directly, and the clipboard is not opened.
    if (!given.empty())
        return document->PasteText(given);
    // A damaged item makes the read below throw; the clipboard is closed all the same.
    OpenClipboardSession session;
    if (!session.opened)
        return 0;
    const int kind = document->GetPasteKind();
    if (kind == kClipText) {
        std::optional<std::vector<BYTE>> data = GetClipboardData(CF_TEXT);
        if (!data)
            return 0;
        std::string text(data->begin(), data->end());
        // The block can be larger than the text in it, so everything from the first zero on is
        // dropped.
        if (const auto zero = text.find('\0'); zero != std::string::npos)
            text.resize(zero);
        return document->PasteText(text);
    }
    std::string bytes;
    // Nothing to paste, or an item whose length word does not fit, ends here with the document
    // unchanged.
    if (kind == 0 || !ClipboardItem(kind, &bytes))
        return 0;
    MEMFILE file(32768, true);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 512);
    ar.m_pDocument = document;
    try {
        return document->PasteKind(kind, ar);
    } catch (...) {
        ar.Abort();
        // The exception may have come before PasteKind reached its own AfterSerialize, so what the
        // read kept is settled here. The exception then goes on to the caller, unlike in
        // CopyToClipboard, which reports it and answers 0.
        document->AfterSerialize();
        throw;
    }
}

namespace {

// The words the cut and copy commands accept. Being listed does not make a kind copyable:
// CopyToClipboard still asks the document and answers 0 when it refuses.
constexpr EnumChoice kWhat[] = {
    {"graphic", kClipGraphic, nullptr, 0, 0}, {"style", kClipStyle, nullptr, 0, 0},
    {"font", kClipFont, nullptr, 0, 0},       {"look", kClipLook, nullptr, 0, 0},
    {"tabstops", kClipTablist, nullptr, 0, 0}, {"detail", kClipDetail, nullptr, 0, 0},
    {"events", 8, nullptr, 0, 0},             {"sprites", 9, nullptr, 0, 0},
    {"color", kClipColor, nullptr, 0, 0},     {"shader", kClipShader, nullptr, kChoiceLast, 0},
};
// Shared by cut and copy, with the graphic as the default kind.
constexpr ParamRecord kCutParams[] = {
    {"what", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kWhat, nullptr, kClipGraphic, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kPasteParams[] = {
    {"text", nullptr, kTypeString | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
};

void cut(std::int32_t what) { CopyToClipboard(what, true); }
void copy(std::int32_t what) { CopyToClipboard(what, false); }
// A null text counts as empty and so pastes from the clipboard.
void paste(const char* text) { PasteFromClipboard(text ? text : ""); }

}  // namespace

void InstallClipboardCommands() {
    InstallHandler<&cut>("cut", kCutParams);
    InstallHandler<&copy>("copy", kCutParams);
    InstallHandler<&paste>("paste", kPasteParams);
}

}  // namespace fw::titler
