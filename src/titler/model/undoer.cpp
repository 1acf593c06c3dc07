/*
 * Records what commands change and takes it back step by step. While a checkpoint is open, the
 * recording functions add items that hold earlier state or name the action that reverses a change;
 * closing it writes the whole step into one of two memory logs. Undo reads the newest step back
 * and restores its items, the latest recorded first, while redo runs the step's command text
 * again. Nodes are kept by their index in the tree, since pointers do not survive the log, so
 * images must be taken before a change and inserted nodes recorded after they are in place.
 */
#include "titler/model/undoer.h"

#include <algorithm>
#include <map>

#include "titler/klang/command_calls.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/sysvar.h"
#include "platform/ui/mdi.h"
#include "titler/control/control_module.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"

namespace fw::titler {
namespace {

// Null until SetUndoer is called, and null again once the registered UNDOER is destroyed. While it
// is null, IsRecordingUndo gives false and the recording functions do nothing.
UNDOER* g_undoer = nullptr;

// Letters laid out by their field keep no place of their own in a saved image: a field whose
// letters come back, change or go is laid out again.
void MarkFieldForLayout(KNODE* node) {
    // The walk starts at the node itself, so a field passed in marks itself. A node outside any
    // field marks nothing.
    for (KNODE* at = node; at; at = at->Parent())
        if (auto* field = dynamic_cast<FIELD*>(at)) {
            field->MarkForLayout();
            return;
        }
}

void ShowStatusText(const std::string& text) {
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(text, false);
}

// A memory image: a 32-bit byte count, then the bytes.
void SerializeImage(CArchive& ar, CMemFile& image) {
    if (ar.IsStoring()) {
        const auto length = static_cast<DWORD>(image.GetLength());
        ar << length;
        if (length)
            ar.Write(image.GetBuffer(), length);
        return;
    }
    DWORD length = 0;
    ar >> length;
    // The buffer holds at most 1 MiB and the image is read in pieces of that size, so a wrong
    // length does not claim all its memory at once. A zero length leaves an empty buffer and skips
    // the loop.
    std::vector<BYTE> bytes(std::min<DWORD>(length, 1u << 20));
    image.SetLength(0);
    image.SeekToBegin();
    for (DWORD done = 0; done < length;) {
        const DWORD chunk = std::min<DWORD>(length - done, DWORD(bytes.size()));
        ar.ReadExact(bytes.data(), chunk);
        image.Write(bytes.data(), chunk);
        done += chunk;
    }
}

// The document that kind codes name, without opening one: the active graphic, the style
// document, else the registry's document of that kind.
FOLIO_DOC* FindGraphicByCode(std::int32_t code) {
    // A graphic answers to two codes, its title kind and its document kind, and the active one is
    // tried before the registry is searched.
    KGEN_DOC* active = ActiveGraphicDoc();
    if (active && (code == active->TitleKind() || code == active->kind))
        return active;
    STYLE_DOC* style = GetStyleDoc(false);
    if (style && code == style->kind)
        return style;
    return code > 0 && GetDocTemplateList() ? FindDocument(code, kFindOnly) : nullptr;
}

// The child frame that shows the document, or none.
CMDIChildWnd* FrameOf(FOLIO_DOC* document) {
    // Only a frame with a live window counts, because callers go on to use its handle.
    for (CView* view : document->Views())
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(view->GetParent()); frame && frame->m_hWnd)
            return frame;
    return nullptr;
}

constexpr std::int32_t kAnyChannel = 2;

std::int32_t KindCode(FOLIO_DOC* document) { return document->TitleKind(); }

// Reads a whole document image back into `document`.
void LoadDocumentImage(FOLIO_DOC* document, CMemFile& image) {
    image.SeekToBegin();
    CArchive ar(&image, CArchive::load, 512);
    ar.m_pDocument = document;
    // The old contents have to go before Serialize fills the document from the image.
    document->DeleteContents();
    document->Serialize(ar);
    ar.Close();
}

}  // namespace

UNDOER* GetUndoer() { return g_undoer; }
// Sets the local pointer and the undo store together, so that both name the same object or both
// are null.
void SetUndoer(UNDOER* undoer) {
    g_undoer = undoer;
    SetUndoStore(undoer);
}

// True only while undo is on, a checkpoint is open and no shutdown is under way. The recording
// functions ask this first, so they can be called at any time.
bool IsRecordingUndo() {
    return g_undoer && g_undoer->IsEnabled() && g_undoer->OpenCheckpointObject() && !g_undoer->IsShuttingDown();
}

// Takes over the item: the local pointer holds it, so it is released on return if nothing is being
// recorded. Finish runs before the item joins the checkpoint, which completes its image.
void AddCheckpointItem(CHECKPOINT_ITEM* item) {
    KPTR<CHECKPOINT_ITEM> keep(item);
    item->Finish();
    if (IsRecordingUndo())
        g_undoer->OpenCheckpointObject()->AddItem(item);
}

IMPLEMENT_SERIAL(UINT_ARRAY, CObject, 1)

void UINT_ARRAY::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(values.size());
        for (DWORD value : values)
            ar << value;
        return;
    }
    DWORD count = 0;
    ar >> count;
    // Read in parts, so that a damaged count runs into the end of the record before it can
    // claim memory.
    constexpr DWORD kPart = 16384;
    std::vector<DWORD> loaded;
    std::vector<BYTE> bytes;
    for (DWORD done = 0; done < count;) {
        const DWORD part = std::min(count - done, kPart);
        bytes.resize(std::size_t(part) * 4);
        ar.ReadExact(bytes.data(), bytes.size());
        // Builds each value from four bytes, low byte first, as CArchive stores a DWORD: the bytes
        // 01 02 00 00 give 513.
        for (DWORD i = 0; i < part; ++i)
            loaded.push_back(DWORD(bytes[4 * i]) | DWORD(bytes[4 * i + 1]) << 8 | DWORD(bytes[4 * i + 2]) << 16 |
                             DWORD(bytes[4 * i + 3]) << 24);
        done += part;
    }
    // The list is replaced only after every part has been read, so a read that throws leaves the
    // old values in place.
    values = std::move(loaded);
}

KOBJ_IMPLEMENT_REGISTRATION(CHECKPOINT_ITEM, "cpit")
IMPLEMENT_SERIAL(CHECKPOINT_ITEM, KOBJ, 1)
CHECKPOINT_ITEM::CHECKPOINT_ITEM() : KOBJ(&CHECKPOINT_ITEM::registration) {}

KOBJ_IMPLEMENT_REGISTRATION(CHECKPOINT, "chkp")
IMPLEMENT_SERIAL(CHECKPOINT, KOBJ, 1)
CHECKPOINT::CHECKPOINT() : KOBJ(&CHECKPOINT::registration) {}

void CHECKPOINT::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << command_text << previous_description << static_cast<LONG>(chained) << static_cast<LONG>(flag);
    else {
        LONG chain = 0, second = 0;
        ar >> command_text >> previous_description >> chain >> second;
        chained = chain, flag = second;
    }
    items.Serialize(ar);
}

// The newest item goes to the front, so Restore undoes a step in reverse order. Recording
// functions rely on this: what they add first is restored last.
void CHECKPOINT::AddItem(CHECKPOINT_ITEM* item) { items.AddHead(item); }

void CHECKPOINT::Restore() {
    for (KOBJ* object : items)
        if (auto* item = dynamic_cast<CHECKPOINT_ITEM*>(object))
            item->Restore();
}

// Node images taken before a change ("changed") or a deletion ("deleted"), by tree index.
class SAVED_NODES_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(SAVED_NODES_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    SAVED_NODES_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}

    void AddNode(DNODE* node, bool embed) {
        // A node outside the tree has no index to be found by later. The root is the one node that
        // needs no parent.
        if (!dynamic_cast<ROOT*>(node) && !node->Parent())
            return;
        // The first image in a step holds the state from before the step, so later changes to the
        // same node must not replace it.
        if (_nodes.count(node->node_number))
            return;
        // The archive is opened with the first node and then shared by all of them. The scratch
        // document serves as the archive's document in place of the live one.
        if (!_archive) {
            _scratch = std::make_unique<FOLIO_DOC>();
            _archive = std::make_unique<CArchive>(&_image, CArchive::store, 512);
            _archive->m_pDocument = _scratch.get();
        }
        // A node that leaves the tree takes its subtree with it; a changed node is put back in
        // place, so only its own contents are kept.
        KPTR<DNODE> written(node);
        if (mode == 1 && node->FirstChild()) {
            written = static_cast<DNODE*>(KOBJ::Dup(node));
            if (!written)
                return;
            // Restore finds the node by its number, which the copy has to carry over from the
            // original.
            written->node_number = node->node_number;
            written->link_code = node->link_code;
        }
        // The image's embedding setting is switched for this one node and then put back.
        const bool embedding = _image.EmbedsPictures();
        _image.SetEmbedPictures(embed);
        SerializeNodePtr(written, *_archive);
        _image.SetEmbedPictures(embedding);
        _nodes[node->node_number] = node;
        ++count;
    }

    // The archive buffers its output, so it is closed before the image is trimmed; otherwise the
    // last bytes would be missing.
    void Finish() override {
        CloseArchive();
        _image.Trim();
    }

    void Serialize(CArchive& ar) override {
        CloseArchive();
        if (ar.IsStoring()) {
            ar << static_cast<LONG>(mode) << static_cast<LONG>(count);
            SerializeImage(ar, _image);
            return;
        }
        LONG read_mode = 0, read_count = 0;
        ar >> read_mode >> read_count;
        mode = read_mode, count = read_count;
        SerializeImage(ar, _image);
        // On loading, the node table is rebuilt from the image, keyed by the number each node
        // carries. A null entry is skipped.
        _nodes.clear();
        _image.SeekToBegin();
        FOLIO_DOC scratch;
        CArchive in(&_image, CArchive::load, 512);
        in.m_pDocument = &scratch;
        for (int i = 0; i < count; ++i) {
            KPTR<DNODE> node;
            SerializeNodePtr(node, in);
            if (node)
                _nodes[node->node_number] = node;
        }
        in.Close();
    }

    void Restore() override {
        KGEN_DOC* document = ActiveGraphicDoc();
        if (!document)
            return;
        if (mode == 1) {
            int index = 0;
            // The root counts as 0 and the index rises in tree order. The tree must have the shape
            // it had when the nodes were numbered, or contents would land in the wrong nodes.
            for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false), ++index) {
                auto found = _nodes.find(index);
                auto* live = dynamic_cast<DNODE*>(at);
                if (found == _nodes.end() || !live || found->second.get() == live)
                    continue;
                // The live node object stays in the tree and keeps its children; its contents are
                // exchanged and it gets a new serial.
                KOBJ::ReplaceContents(live, found->second.get());
                KOBJ::AssignSerial(live);
                live->Changed();
                MarkFieldForLayout(live);
            }
        } else {
            KNODE* current = document->GetRoot();
            // Starts at 1, since the root is not a deleted node. `current` is the node just before
            // position `index`. With root, A, B, C and B deleted, index 1 moves on to A, index 2
            // finds B and attaches it to A by its link code, and index 3 moves on to C.
            for (int index = 1; current; ++index) {
                auto found = _nodes.find(index);
                if (found != _nodes.end()) {
                    DNODE* node = found->second.get();
                    const int code = node->link_code == kLinkFirstChild ? kAttachFirstChild
                                     : node->link_code == kLinkSibling  ? kAttachAfter
                                                                        : kAttachAfterParent;
                    current->Attach(node, code);
                    KOBJ::AssignSerial(node);
                    MarkFieldForLayout(node);
                    // Going on from the restored node keeps the count right, because its own
                    // subtree came back with it and takes the next indices.
                    current = node;
                } else {
                    current = KNODE::NextInOrder(current, false);
                }
            }
            // Nodes that return may be selected, so the count is taken afresh.
            document->CountSelection();
        }
        document->RequestRedraw(3);
    }

    // Mode 1 holds changed nodes, whose contents are put back in place. Any other value holds
    // deleted nodes, which are attached again; SaveDeletedNode uses 0.
    std::int32_t mode = 1;
    std::int32_t count = 0;

private:
    void CloseArchive() {
        if (_archive) {
            _archive->Close();
            _archive.reset();
        }
        // What the archive wrote is in the image now.
        if (_scratch)
            _scratch->written_objects.clear();
    }

    // Members are destroyed in reverse order, so the archive goes before the scratch document and
    // the image it refers to. Keep this declaration order.
    MEMFILE _image{10000};
    std::unique_ptr<FOLIO_DOC> _scratch;
    std::unique_ptr<CArchive> _archive;
    std::map<int, KPTR<DNODE>> _nodes;
};
KOBJ_IMPLEMENT_REGISTRATION(SAVED_NODES_CHECKPOINT_ITEM, "cpsn")
IMPLEMENT_SERIAL(SAVED_NODES_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// Tree indices of nodes inserted in the step, which undo deletes again.
class DELETE_NODES_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(DELETE_NODES_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    DELETE_NODES_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Serialize(CArchive& ar) override { indices.Serialize(ar); }
    void Restore() override {
        KGEN_DOC* document = ActiveGraphicDoc();
        if (!document)
            return;
        // Nodes are collected first and detached afterwards, because removing one during the walk
        // would shift the indices of those behind it. The walk looks for one index at a time, so
        // the list must be in ascending order.
        std::vector<DNODE*> doomed;
        int index = 0;
        std::size_t next = 0;
        for (KNODE* at = document->GetRoot(); at && next < indices.values.size();
             at = KNODE::NextInOrder(at, false), ++index)
            if (DWORD(index) == indices.values[next]) {
                doomed.push_back(dynamic_cast<DNODE*>(at));
                ++next;
            }
        for (DNODE* node : doomed)
            if (node && node->Parent()) {
                // The parent is read before Detach, since afterwards the node no longer leads to
                // the field that has to be laid out.
                KNODE* parent = node->Parent();
                node->Detach();
                MarkFieldForLayout(parent);
            }
        document->RequestRedraw(3);
    }
    UINT_ARRAY indices;
};
KOBJ_IMPLEMENT_REGISTRATION(DELETE_NODES_CHECKPOINT_ITEM, "cpdn")
IMPLEMENT_SERIAL(DELETE_NODES_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

class DOC_MODIFIED_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(DOC_MODIFIED_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    DOC_MODIFIED_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << static_cast<LONG>(code) << static_cast<LONG>(modified) << title;
            return;
        }
        LONG c = 0, m = 0;
        ar >> c >> m >> title;
        code = c, modified = m;
    }
    void Restore() override {
        if (FOLIO_DOC* document = FindGraphicByCode(code)) {
            // The qualified call goes straight to the CDocument version, past any override in the
            // document's own class.
            document->CDocument::SetModifiedFlag(modified != 0);
            document->SetTitle(title);
        }
    }
    std::int32_t code = -1, modified = 0;
    std::string title;
};
KOBJ_IMPLEMENT_REGISTRATION(DOC_MODIFIED_CHECKPOINT_ITEM, "cpdm")
IMPLEMENT_SERIAL(DOC_MODIFIED_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// The kind and window number of a document, as the checkpoints that name a window keep them.
void SerializeDocumentWindow(CArchive& ar, std::int32_t& type, std::int32_t& number) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(type) << static_cast<LONG>(number);
        return;
    }
    LONG t = 0, n = 0;
    ar >> t >> n;
    type = t, number = n;
}

class DOC_TO_CLOSE_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(DOC_TO_CLOSE_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    DOC_TO_CLOSE_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Serialize(CArchive& ar) override { SerializeDocumentWindow(ar, type, number); }
    // Undoing the opening of a document closes its window. The window is named by kind and number,
    // because a pointer would mean nothing after a trip through the log.
    void Restore() override {
        const KVAL arguments[] = {KVAL(type), KVAL(number), KVAL(kAnyChannel), KVAL(std::int32_t(0))};
        call_file_close(kPerformNow, arguments);
    }
    std::int32_t type = 0, number = 0;
};
KOBJ_IMPLEMENT_REGISTRATION(DOC_TO_CLOSE_CHECKPOINT_ITEM, "cpdc")
IMPLEMENT_SERIAL(DOC_TO_CLOSE_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

class CURSOR_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(CURSOR_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    CURSOR_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << static_cast<LONG>(index) << offset[0] << offset[1];
            return;
        }
        LONG i = 0;
        ar >> i >> offset[0] >> offset[1];
        index = i;
    }
    void Restore() override {
        KGEN_DOC* document = ActiveGraphicDoc();
        if (!document)
            return;
        // An index of -1, recorded when there was no current node, is treated as 0.
        DNODE* node = document->NodeAt(std::max(index, 0));
        if (!node)
            return;
        document->SetCurrentNode(node);
        // Only a letter has a cursor place inside its field, so the offsets are used for letters
        // and ignored for other nodes.
        if (auto* letter = dynamic_cast<LETTER*>(node))
            if (FIELD* field = letter->GetField()) {
                field->SetCursorLetter(letter);
                field->cursor_offset_along = offset[0];
                field->cursor_offset_across = offset[1];
            }
    }
    std::int32_t index = -1;
    double offset[2] = {0, 0};
};
KOBJ_IMPLEMENT_REGISTRATION(CURSOR_CHECKPOINT_ITEM, "cpcu")
IMPLEMENT_SERIAL(CURSOR_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

class SELECTED_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(SELECTED_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    SELECTED_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << static_cast<LONG>(mark_more);
        else {
            LONG m = 0;
            ar >> m;
            mark_more = m;
        }
        indices.Serialize(ar);
    }
    void Restore() override {
        KGEN_DOC* document = ActiveGraphicDoc();
        if (!document)
            return;
        // Marking is held at 0 while the loop sets each node, and the recorded value is put back
        // afterwards.
        document->mark_more = 0;
        int index = 0;
        // Every node is set, not just the recorded ones, so whatever was selected since is
        // deselected. The binary search needs ascending indices, which RecordSelection provides by
        // walking in tree order.
        for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false), ++index)
            if (auto* node = dynamic_cast<DNODE*>(at))
                node->SetSelected(std::binary_search(indices.values.begin(), indices.values.end(), DWORD(index)));
        document->mark_more = mark_more;
        document->CountSelection();
    }
    std::int32_t mark_more = 0;
    UINT_ARRAY indices;
};
KOBJ_IMPLEMENT_REGISTRATION(SELECTED_CHECKPOINT_ITEM, "cpse")
IMPLEMENT_SERIAL(SELECTED_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

class SAVED_DOC_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(SAVED_DOC_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    SAVED_DOC_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    // Lets a derived item, such as the one for layers, register under its own kind while sharing
    // the image and its serialization.
    explicit SAVED_DOC_CHECKPOINT_ITEM(KREGISTRATION* kind) : CHECKPOINT_ITEM(kind) {}
    void Finish() override { image.Trim(); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << static_cast<LONG>(code);
        else {
            LONG c = 0;
            ar >> c;
            code = c;
        }
        SerializeImage(ar, image);
    }
    void Restore() override {
        FOLIO_DOC* document = FindGraphicByCode(code);
        if (!document)
            return;
        // This replaces the whole contents of the document, so node pointers taken before the call
        // must not be used after it.
        LoadDocumentImage(document, image);
        document->RequestRedraw(3);
    }
    std::int32_t code = -1;
    // Written as the document writes itself into a file.
    MEMFILE image{10000, true, true, true};
};
KOBJ_IMPLEMENT_REGISTRATION(SAVED_DOC_CHECKPOINT_ITEM, "cpsd")
IMPLEMENT_SERIAL(SAVED_DOC_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// The graphic's insert mode, roll and crawl flags and menu-button colours.
class KGEN_DATA_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(KGEN_DATA_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    KGEN_DATA_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Finish() override { image.Trim(); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << static_cast<LONG>(insert_mode) << static_cast<LONG>(crawl) << static_cast<LONG>(roll);
        else {
            LONG i = 0, c = 0, r = 0;
            ar >> i >> c >> r;
            insert_mode = i, crawl = c, roll = r;
        }
        SerializeImage(ar, image);
    }
    void Restore() override {
        KGEN_DOC* document = ActiveGraphicDoc();
        if (!document)
            return;
        document->insert_mode = insert_mode;
        document->SetCrawl(crawl != 0);
        document->SetRoll(roll != 0);
        // The colours are read in the order RecordGraphicData wrote them, active before select.
        // With an empty image both stay null, and null is what the document is given.
        KPTR<KCOLOR> active, select;
        if (image.GetLength()) {
            image.SeekToBegin();
            CArchive ar(&image, CArchive::load, 4096);
            SerializeColorPtr(active, ar);
            SerializeColorPtr(select, ar);
        }
        document->SetActiveColor(active.get());
        document->SetSelectColor(select.get());
    }
    std::int32_t insert_mode = 0, crawl = 0, roll = 0;
    MEMFILE image{32768};
};
KOBJ_IMPLEMENT_REGISTRATION(KGEN_DATA_CHECKPOINT_ITEM, "cpkd")
IMPLEMENT_SERIAL(KGEN_DATA_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

class SAVED_BACKGROUND_SHADER_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(SAVED_BACKGROUND_SHADER_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    SAVED_BACKGROUND_SHADER_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Finish() override { image.Trim(); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << static_cast<LONG>(code) << static_cast<LONG>(mode);
        else {
            LONG c = 0, m = 0;
            ar >> c >> m;
            code = c, mode = m;
        }
        SerializeImage(ar, image);
    }
    void Restore() override {
        auto* document = dynamic_cast<KGEN_DOC*>(FindGraphicByCode(code));
        if (!document)
            return;
        // An empty image means that the document had no shader when it was recorded, and the null
        // pointer then removes the present one.
        KPTR<SHADER> shader;
        if (image.GetLength()) {
            image.SeekToBegin();
            CArchive ar(&image, CArchive::load, 4096);
            SerializeShaderPtr(shader, ar);
        }
        document->SetBackgroundShader(shader.get(), mode);
    }
    std::int32_t code = -1, mode = 1;
    MEMFILE image{10000};
};
KOBJ_IMPLEMENT_REGISTRATION(SAVED_BACKGROUND_SHADER_CHECKPOINT_ITEM, "cpbg")
IMPLEMENT_SERIAL(SAVED_BACKGROUND_SHADER_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// The style document's style for new text: its font and look.
class LETTER_STYLE_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(LETTER_STYLE_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    LETTER_STYLE_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Finish() override { image.Trim(); }
    void Serialize(CArchive& ar) override { SerializeImage(ar, image); }
    void Restore() override {
        STYLE_DOC* style = GetStyleDoc(false);
        if (!style)
            return;
        // Both stay null when the style document had neither font nor look, so undo clears what
        // was set since. Otherwise both were written, font first, even if one of them was null.
        KPTR<FONT> font;
        KPTR<LOOK> look;
        if (image.GetLength()) {
            image.SeekToBegin();
            CArchive ar(&image, CArchive::load, 4096);
            SerializeFontPtr(font, ar);
            SerializeLookPtr(look, ar);
        }
        style->SetLetterFont(font.get());
        style->SetLetterLook(look.get());
    }
    MEMFILE image{4096};
};
KOBJ_IMPLEMENT_REGISTRATION(LETTER_STYLE_CHECKPOINT_ITEM, "cpls")
IMPLEMENT_SERIAL(LETTER_STYLE_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// The document that was active before another window took its place: undo brings its window
// to the front again.
class ACTIVE_DOC_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(ACTIVE_DOC_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    ACTIVE_DOC_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Serialize(CArchive& ar) override { SerializeDocumentWindow(ar, type, number); }
    // Works like closing by kind and number, but shows the window instead.
    void Restore() override {
        const KVAL arguments[] = {KVAL(type), KVAL(number), KVAL(kAnyChannel), KVAL(std::int32_t(0)),
                                  KVAL(std::int32_t(1))};
        call_view_show(kPerformNow, arguments);
    }
    std::int32_t type = 0, number = 0;
};
KOBJ_IMPLEMENT_REGISTRATION(ACTIVE_DOC_CHECKPOINT_ITEM, "cpad")
IMPLEMENT_SERIAL(ACTIVE_DOC_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// A document that closed, with where its window lay: undo opens it again in that place (the
// items recorded before it then fill it, set its title and its modified flag).
class CLOSED_DOC_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(CLOSED_DOC_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    // The stored placement record's size: seven 32-bit fields and a rectangle.
    static constexpr DWORD kPlacementSize = 44;

    CLOSED_DOC_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << static_cast<LONG>(type) << static_cast<LONG>(number) << static_cast<LONG>(channel);
            // The placement is written field by field with a fixed size in front, so the record
            // does not depend on how the structure is laid out in memory.
            ar << DWORD(kPlacementSize) << DWORD(placement.flags) << DWORD(placement.showCmd)
               << LONG(placement.ptMinPosition.x) << LONG(placement.ptMinPosition.y)
               << LONG(placement.ptMaxPosition.x) << LONG(placement.ptMaxPosition.y)
               << LONG(placement.rcNormalPosition.left) << LONG(placement.rcNormalPosition.top)
               << LONG(placement.rcNormalPosition.right) << LONG(placement.rcNormalPosition.bottom);
            return;
        }
        LONG t = 0, n = 0, c = 0;
        ar >> t >> n >> c;
        type = t, number = n, channel = c;
        // The stored size is read to keep the stream in step and is not used further; Restore
        // fills in the length itself.
        DWORD length = 0, flags = 0, show = 0;
        // The order is minimum x and y, maximum x and y, then left, top, right and bottom of the
        // normal rectangle.
        LONG values[8] = {};
        ar >> length >> flags >> show;
        for (LONG& value : values)
            ar >> value;
        placement.flags = flags;
        placement.showCmd = show;
        placement.ptMinPosition = POINT{values[0], values[1]};
        placement.ptMaxPosition = POINT{values[2], values[3]};
        placement.rcNormalPosition = RECT{values[4], values[5], values[6], values[7]};
    }
    void Restore() override {
        DocRegistry* registry = GetDocTemplateList();
        FOLIO_DOC* document = registry ? registry->OpenDocument(type, number, channel, TRUE) : nullptr;
        if (!document)
            return;
        if (CMDIChildWnd* frame = FrameOf(document)) {
            // Windows requires the length field to be set before SetWindowPlacement, so a copy is
            // completed and the item itself stays unchanged.
            WINDOWPLACEMENT place = placement;
            place.length = sizeof place;
            ::SetWindowPlacement(frame->m_hWnd, &place);
        }
    }
    std::int32_t type = 0, number = 0, channel = 0;
    WINDOWPLACEMENT placement;
};
KOBJ_IMPLEMENT_REGISTRATION(CLOSED_DOC_CHECKPOINT_ITEM, "cpcd")
IMPLEMENT_SERIAL(CLOSED_DOC_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

void PRESET_SELECT_CHECKPOINT_ITEM::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(index);
        return;
    }
    LONG i = 0;
    ar >> i;
    index = i;
}

void PRESET_SELECT_CHECKPOINT_ITEM::Restore() {
    if (PRESETS_DOC* presets = GetPresetsDoc(false))
        presets->SelectPreset(index);
}

PRESET_SELECT_CHECKPOINT_ITEM::PRESET_SELECT_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
KOBJ_IMPLEMENT_REGISTRATION(PRESET_SELECT_CHECKPOINT_ITEM, "cpps")
IMPLEMENT_SERIAL(PRESET_SELECT_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// Program and preview changed roles: undo swaps them back.
class SWAP_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(SWAP_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    SWAP_CHECKPOINT_ITEM() : CHECKPOINT_ITEM(&registration) {}
    // Nothing needs storing, since a second swap brings back the first arrangement.
    void Serialize(CArchive&) override {}
    // The channel manager does the swap when there is one; otherwise the module does.
    void Restore() override {
        if (CHANNEL_MANAGER* channels = GetChannelManager())
            channels->SwapProgramAndPreview();
        else
            KiroModule::Get().SwapChannels();
    }
};
KOBJ_IMPLEMENT_REGISTRATION(SWAP_CHECKPOINT_ITEM, "cpsw")
IMPLEMENT_SERIAL(SWAP_CHECKPOINT_ITEM, CHECKPOINT_ITEM, 1)

// The whole graphic without its background: undo brings the layers back and leaves the
// background as it is.
class SAVED_LAYERS_CHECKPOINT_ITEM : public SAVED_DOC_CHECKPOINT_ITEM {
    DECLARE_SERIAL(SAVED_LAYERS_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    SAVED_LAYERS_CHECKPOINT_ITEM() : SAVED_DOC_CHECKPOINT_ITEM(&registration) {}
    void Restore() override {
        auto* document = dynamic_cast<KGEN_DOC*>(FindGraphicByCode(code));
        if (!document)
            return;
        // Loading deletes the document's contents, so this pointer keeps the shader alive until it
        // can be handed back. The mode is remembered for the same reason.
        KPTR<SHADER> background(document->GetBackgroundShader());
        const int mode = document->GetBackgroundMode();
        LoadDocumentImage(document, image);
        document->SetBackgroundShader(background.get(), 0);
        document->SetBackgroundMode(mode);
        document->RequestRedraw(3);
    }
};
KOBJ_IMPLEMENT_REGISTRATION(SAVED_LAYERS_CHECKPOINT_ITEM, "cpsl")
IMPLEMENT_SERIAL(SAVED_LAYERS_CHECKPOINT_ITEM, SAVED_DOC_CHECKPOINT_ITEM, 1)

struct UNDOER::PendingNodes {};

UNDOER::UNDOER() = default;

// The global pointer is cleared only if it names this object, so destroying an unregistered UNDOER
// leaves the registered one in place.
UNDOER::~UNDOER() {
    Disable();
    if (g_undoer == this)
        SetUndoer(nullptr);
}

void UNDOER::Reset() {
    for (CMemFile& half : _log)
        half.SetLength(0);
    _current = 0;
    _redo.clear();
    _undo_description.clear();
    _redo_description.clear();
}

// Returns the earlier state, as Disable does, so that a caller can put it back. Enabling twice
// keeps the history; going from off to on starts an empty one.
int UNDOER::Enable() {
    if (_enabled)
        return 1;
    Reset();
    _enabled = true;
    return 0;
}

// The log is emptied at once. The redo list stays until the next Enable resets it, but CanRedo
// gives false meanwhile because the object is not active.
int UNDOER::Disable() {
    const int was = _enabled;
    if (_enabled) {
        _enabled = false;
        for (CMemFile& half : _log)
            half.SetLength(0);
    }
    return was;
}

bool UNDOER::Active() const { return _enabled && !_shutting_down; }

// Looking at the current half is enough, because PopCheckpoint moves to the other half as soon as
// this one is empty.
bool UNDOER::CanUndo() const { return Active() && _log[_current].GetLength() > 0; }
bool UNDOER::CanRedo() const { return Active() && !_redo.empty(); }

// Checkpoints do not nest: with one already open the result is 0, and OpenCheckpoint uses that to
// know whether it owns the step.
int UNDOER::BeginCheckpoint(bool chained, int flag) {
    if (!Active() || _open)
        return 0;
    _open = new CHECKPOINT;
    _open->chained = chained;
    _open->flag = flag;
    return 1;
}

void UNDOER::SetCommandText(const std::string& text) {
    if (Active())
        _command_text = text;
}

// Gives 0 only for the first call for a document in the open step. Every other case gives 1, which
// callers take to mean that there is nothing to record.
int UNDOER::MarkDocTouched(const FOLIO_DOC* document) {
    if (!document || !_open || !Active())
        return 1;
    return _open->touched.emplace(document, 1).second ? 0 : 1;
}

// Follows the same rule as MarkDocTouched with a separate list. SaveNode and SaveDeletedNode read
// that list and skip a document that is in it.
int UNDOER::MarkDocSaved(const FOLIO_DOC* document) {
    if (!document || !_open || !Active())
        return 1;
    return _open->saved.emplace(document, 1).second ? 0 : 1;
}

// Has to be called before the node changes, since its image is written at once. Nodes of documents
// other than the active graphic are not recorded, because Restore works on the active one.
void UNDOER::SaveNode(DNODE* node) {
    if (!IsRecordingUndo())
        return;
    KGEN_DOC* document = node->GetDoc();
    if (!document || document != ActiveGraphicDoc() || _open->saved.count(document))
        return;
    if (!_pending_changed) {
        // Numbering happens once per batch, so all nodes in one item carry indices from the same
        // state of the tree. After a flush the next node starts a new item with new numbers.
        document->NumberNodes();
        auto* item = new SAVED_NODES_CHECKPOINT_ITEM;
        item->mode = 1;
        _pending_changed = item;
    }
    static_cast<SAVED_NODES_CHECKPOINT_ITEM*>(_pending_changed.get())->AddNode(node, false);
}

void UNDOER::SaveDeletedNode(DNODE* node, bool embed_pictures) {
    if (!IsRecordingUndo())
        return;
    KGEN_DOC* document = node->GetDoc();
    if (!document || document != ActiveGraphicDoc() || _open->saved.count(document))
        return;
    // The document's flag, title, selection and cursor are recorded before the node is written, so
    // on undo they come back after the node does.
    RecordDocModified(document);
    if (!_pending_deleted) {
        document->NumberNodes();
        auto* item = new SAVED_NODES_CHECKPOINT_ITEM;
        // Mode 0 makes AddNode write the node with its whole subtree, so saving the top of a
        // deleted branch is enough.
        item->mode = 0;
        _pending_deleted = item;
    }
    static_cast<SAVED_NODES_CHECKPOINT_ITEM*>(_pending_deleted.get())->AddNode(node, embed_pictures);
}

// Ends the current batch. The item joins the checkpoint at the moment of the flush, which settles
// its place in the restore order; an item without nodes is dropped.
void UNDOER::FlushChangedNodes() {
    if (!IsRecordingUndo() || !_pending_changed)
        return;
    auto* item = static_cast<SAVED_NODES_CHECKPOINT_ITEM*>(_pending_changed.get());
    if (item->count > 0)
        AddCheckpointItem(item);
    _pending_changed = nullptr;
}

void UNDOER::FlushDeletedNodes() {
    if (!IsRecordingUndo() || !_pending_deleted)
        return;
    auto* item = static_cast<SAVED_NODES_CHECKPOINT_ITEM*>(_pending_deleted.get());
    if (item->count > 0)
        AddCheckpointItem(item);
    _pending_deleted = nullptr;
}

// Throws the records away without restoring anything, so changes that were already made stay. The
// log is not touched.
void UNDOER::AbortCheckpoint() {
    if (!_open)
        return;
    _pending_changed = nullptr;
    _pending_deleted = nullptr;
    _open = nullptr;
    _command_text.clear();
}

void UNDOER::WriteCheckpoint(CHECKPOINT* checkpoint) {
    CMemFile* half = &_log[_current];
    // The log has two halves. When the current one is past the limit, writing moves to the other
    // and empties it first, which drops the oldest steps while the newer half stays available. The
    // limit is tested before writing, so one step can take a half beyond it.
    if (half->GetLength() > kHalfLimit) {
        _current = 1 - _current;
        half = &_log[_current];
        half->SetLength(0);
    }
    half->SeekToEnd();
    const std::uint64_t start = half->GetPosition();
    try {
        CArchive ar(half, CArchive::store | CArchive::bNoFlushOnDelete, 4096);
        KPTR<CHECKPOINT> slot(checkpoint);
        SerializeObjectPtr(slot, ar);
        ar.Close();
        // The length follows the data, so the newest step can be found from the end. A 60-byte
        // step written at 100 ends at 160 and its four length bytes bring the half to 164.
        const auto length = static_cast<std::uint32_t>(half->GetPosition() - start);
        const BYTE bytes[4] = {BYTE(length), BYTE(length >> 8), BYTE(length >> 16), BYTE(length >> 24)};
        half->Write(bytes, 4);
    } catch (const std::exception&) {
        // Cuts off a partly written step, so the half still ends with the length of the step
        // before it and older steps can be read.
        half->SetLength(start);
        ShowStatusText(ModelMessage(kMsgUndoWriteFailed));
    }
}

void UNDOER::EndCheckpoint() {
    if (!Active() || !_open)
        return;
    // Both flushes need the checkpoint still open, because IsRecordingUndo tests for it. Changed
    // nodes are added last and are therefore restored before the deleted ones.
    FlushDeletedNodes();
    FlushChangedNodes();
    KPTR<CHECKPOINT> checkpoint(_open.get());
    _open = nullptr;
    // Keeps the name of the step below this one, which StepBack shows again after this one has
    // been undone.
    checkpoint->previous_description = _undo_description;
    // A command that recorded nothing leaves no step, and the description in use stays as it was.
    if (!checkpoint->IsEmpty()) {
        if (!_explicit_description.empty())
            _undo_description = _explicit_description;
        else
            _undo_description = _command_text.substr(0, _command_text.find(' '));
        checkpoint->command_text = _command_text;
        WriteCheckpoint(checkpoint.get());
    }
    _command_text.clear();
    // A new command ends the chance to redo, even if it recorded nothing. Redo sets _redoing to
    // keep the remaining entries while its own command runs.
    if (!_redoing)
        _redo.clear();
}

// Takes the newest step off the log, or returns null when there is none or it cannot be read. In a
// half of 164 bytes whose last four give a length of 60, the step starts at 164 - 4 - 60 = 100.
KPTR<CHECKPOINT> UNDOER::PopCheckpoint() {
    CMemFile& half = _log[_current];
    KPTR<CHECKPOINT> result;
    const std::uint64_t end = half.GetLength();
    if (end < 4)
        return result;
    BYTE bytes[4];
    half.Seek(std::int64_t(end - 4), CFile::begin);
    half.Read(bytes, 4);
    const std::uint32_t length = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    // A length larger than what lies before it cannot be right, and without this test the
    // subtraction below would wrap round.
    if (length > end - 4)
        return result;
    const std::uint64_t start = end - 4 - length;
    half.Seek(std::int64_t(start), CFile::begin);
    FOLIO_DOC scratch;
    try {
        CArchive ar(&half, CArchive::load, 512);
        ar.m_pDocument = &scratch;
        SerializeObjectPtr(result, ar);
        ar.Close();
    } catch (const std::exception&) {
        ShowStatusText(ModelMessage(kMsgUndoReadFailed));
        return KPTR<CHECKPOINT>();
    }
    // The step is cut off only after it was read in full. When that empties the half, the other
    // one becomes current, since any steps it holds are older.
    half.SetLength(start);
    if (start == 0)
        _current = 1 - _current;
    return result;
}

void UNDOER::Undo() {
    if (!Active() || _log[_current].GetLength() == 0) {
        ShowStatusText(ModelMessage(Active() ? kMsgNothingToUndo : kMsgUndoOff));
        return;
    }
    StepBack(true);
}

// Takes back the newest step without offering it for redo. It refuses while a checkpoint is open,
// because that step is not in the log yet.
bool UNDOER::RevertNewest() {
    if (!Active() || _open || _log[_current].GetLength() == 0)
        return false;
    return StepBack(false);
}

bool UNDOER::StepBack(bool for_redo) {
    for (;;) {
        KPTR<CHECKPOINT> checkpoint = PopCheckpoint();
        // A step that cannot be read breaks the chain to everything before it. Switching off and
        // on again clears both log halves, the redo list and the descriptions.
        if (!checkpoint) {
            ShowStatusText(ModelMessage(kMsgUndoLost));
            Disable();
            Enable();
            return false;
        }
        // While this is set, CheckpointsEnabled gives false, so the commands that items run to
        // close or show windows are not meant to become steps themselves. It is reset on an
        // exception as well.
        _restoring = true;
        try {
            checkpoint->Restore();
        } catch (...) {
            _restoring = false;
            throw;
        }
        _restoring = false;
        if (for_redo)
            ShowStatusText("Undid " + _undo_description);
        // A chained step belongs with the one before it, so the loop goes on until it reaches an
        // unchained one. A run of three commands, the first unchained, comes back in one undo.
        if (checkpoint->chained && _log[_current].GetLength() > 0) {
            _undo_description = checkpoint->previous_description;
            continue;
        }
        if (for_redo) {
            // Each redo entry is a pair, the command text and then the description in use before
            // it. Redo takes them off in the opposite order.
            _redo.push_back(checkpoint->command_text);
            _redo.push_back(_redo_description);
            _redo_description = _undo_description;
        }
        _undo_description = checkpoint->previous_description;
        return true;
    }
}

void UNDOER::Redo() {
    if (!Active() || _redo.empty()) {
        ShowStatusText(ModelMessage(Active() ? kMsgNothingToRedo : kMsgUndoOff));
        return;
    }
    ShowStatusText("Redid " + _redo_description);
    _redo_description = _redo.back();
    _redo.pop_back();
    const std::string text = _redo.back();
    _redo.pop_back();
    // The pair is off the list before the command runs. The flag keeps EndCheckpoint from clearing
    // the entries below it, and it is reset on an exception too.
    _redoing = true;
    try {
        k_execute_learned(text.c_str());
    } catch (...) {
        _redoing = false;
        throw;
    }
    _redoing = false;
}

bool UNDOER::CheckpointsEnabled() const { return Active() && !_restoring; }

void UNDOER::OpenCheckpoint(bool for_frame, bool) {
    // Commands can run other commands. Only the outermost call opens a checkpoint; inner ones just
    // raise the depth and record into the same step.
    if (_open_depth++ != 0)
        return;
    // A program's first command opens an unchained checkpoint and its later ones chain on, so
    // one undo takes the whole run back.
    bool chained = false;
    if (for_frame) {
        const KFRAME* frame = k_current_frame();
        const std::uint32_t serial = frame ? frame->Serial() : 0;
        // Pointer and serial must both match, because a later frame could be given the address of
        // an earlier one. Without a frame the step is not chained.
        chained = frame && frame == _run_frame && serial == _run_frame_serial;
        _run_frame = frame;
        _run_frame_serial = serial;
    } else {
        _run_frame = nullptr;
    }
    // Stays false when undo is off or a checkpoint is already open, and then the matching close
    // leaves that checkpoint alone.
    _opened_outer = BeginCheckpoint(chained, 0) != 0;
}

// At a depth of 1 this is the outermost command, whose name and text stand for the whole step.
// Nested commands do not overwrite them.
void UNDOER::NameCheckpoint(const std::string& name, const std::string& text) {
    if (_open_depth == 1 && _opened_outer) {
        SetCommandText(text);
        SetDescription(name);
    }
}

// Each open needs exactly one close or abandon. The step is written when the depth returns to 0,
// and a surplus call does nothing.
void UNDOER::CloseCheckpoint() {
    if (_open_depth > 0 && --_open_depth == 0 && _opened_outer)
        EndCheckpoint();
}

// Abandoning an inner command only lowers the depth, and what it recorded stays with the outer
// step. The records are dropped only at the outermost level.
void UNDOER::AbandonCheckpoint() {
    if (_open_depth > 0 && --_open_depth == 0 && _opened_outer)
        AbortCheckpoint();
}

void RecordDocToClose(FOLIO_DOC* document) {
    if (!IsRecordingUndo() || !document)
        return;
    auto* item = new DOC_TO_CLOSE_CHECKPOINT_ITEM;
    item->type = document->kind;
    item->number = document->window_number;
    AddCheckpointItem(item);
}

void RecordActiveDoc(FOLIO_DOC* document) {
    if (!IsRecordingUndo() || !document)
        return;
    auto* item = new ACTIVE_DOC_CHECKPOINT_ITEM;
    item->type = document->kind;
    item->number = document->window_number;
    AddCheckpointItem(item);
}

// The frame must still exist, because its placement is read here. The window number is passed in
// and not read from the document.
void RecordClosedDoc(FOLIO_DOC* document, int number) {
    CMDIChildWnd* frame = document ? FrameOf(document) : nullptr;
    if (!IsRecordingUndo() || !frame)
        return;
    auto* item = new CLOSED_DOC_CHECKPOINT_ITEM;
    item->type = document->kind;
    item->number = number;
    // If the placement cannot be read, zeros are recorded so that the item holds defined values.
    if (!::GetWindowPlacement(frame->m_hWnd, &item->placement))
        item->placement = WINDOWPLACEMENT{};
    AddCheckpointItem(item);
}

void RecordSwap() {
    if (!IsRecordingUndo())
        return;
    AddCheckpointItem(new SWAP_CHECKPOINT_ITEM);
}

// Call this before changing a document. The first call in a step records the modified flag and
// title; later calls for the same document return at once.
void RecordDocModified(FOLIO_DOC* document) {
    if (!IsRecordingUndo() || !document || GetUndoer()->MarkDocTouched(document) != 0)
        return;
    auto* item = new DOC_MODIFIED_CHECKPOINT_ITEM;
    item->code = KindCode(document);
    item->modified = document->IsModified();
    item->title = document->GetTitle();
    AddCheckpointItem(item);
    // Selection and cursor are restored on the active graphic, so they are recorded for that
    // document alone.
    if (document == ActiveGraphicDoc()) {
        RecordSelection();
        RecordCursor();
    }
}

void RecordCursor() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!IsRecordingUndo() || !document)
        return;
    auto* item = new CURSOR_CHECKPOINT_ITEM;
    DNODE* current = document->CurrentNode();
    // The position is stored as a tree index, with -1 for no current node.
    item->index = current ? current->GetNodeIndex() : -1;
    if (auto* letter = dynamic_cast<LETTER*>(current))
        if (FIELD* field = letter->GetField()) {
            item->offset[0] = field->cursor_offset_along;
            item->offset[1] = field->cursor_offset_across;
        }
    AddCheckpointItem(item);
}

void RecordSelection() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!IsRecordingUndo() || !document)
        return;
    auto* item = new SELECTED_CHECKPOINT_ITEM;
    item->mark_more = document->mark_more;
    // Counts from the root as 0, the same way SELECTED_CHECKPOINT_ITEM counts when it restores,
    // and so yields ascending indices.
    int index = 0;
    for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false), ++index)
        if (auto* node = dynamic_cast<DNODE*>(at); node && node->IsSelected())
            item->indices.values.push_back(DWORD(index));
    AddCheckpointItem(item);
}

// Call this once the node is in the tree, since its document and index are read from its position
// there. Undo then detaches the node found at that index.
void RecordInsertedNode(DNODE* node) {
    KGEN_DOC* document = node ? node->GetDoc() : nullptr;
    if (!IsRecordingUndo() || !document || document != ActiveGraphicDoc())
        return;
    RecordDocModified(document);
    auto* item = new DELETE_NODES_CHECKPOINT_ITEM;
    item->indices.values.push_back(DWORD(node->GetNodeIndex()));
    AddCheckpointItem(item);
}

void SaveDocForUndo(FOLIO_DOC* document) {
    // One image per document and step is enough: the first holds the earliest state. From then on
    // SaveNode skips this document.
    if (!IsRecordingUndo() || !document || GetUndoer()->MarkDocSaved(document) != 0)
        return;
    // Recorded ahead of the image so that undo loads the image first and then sets cursor,
    // selection, title and modified flag on the loaded contents.
    RecordDocModified(document);
    auto* item = new SAVED_DOC_CHECKPOINT_ITEM;
    item->code = KindCode(document);
    if (!StoreDocumentImage(document, &item->image)) {
        // If the image cannot be stored, the pointer takes the item only to release it, and no
        // item for the contents is added.
        KPTR<SAVED_DOC_CHECKPOINT_ITEM> drop(item);
        return;
    }
    AddCheckpointItem(item);
}

void RecordGraphicData() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!IsRecordingUndo() || !document)
        return;
    auto* item = new KGEN_DATA_CHECKPOINT_ITEM;
    item->insert_mode = document->insert_mode;
    item->crawl = (document->RollFlags() & kCrawlFlag) ? 1 : 0;
    item->roll = (document->RollFlags() & kRollFlag) ? 1 : 0;
    {
        // The archive is closed before the item is added, because adding trims the image and
        // buffered bytes have to be in it by then.
        CArchive ar(&item->image, CArchive::store, 4096);
        KPTR<KCOLOR> active(document->GetActiveColor()), select(document->GetSelectColor());
        SerializeColorPtr(active, ar);
        SerializeColorPtr(select, ar);
        ar.Close();
    }
    AddCheckpointItem(item);
}

void SaveBackgroundShaderForUndo(KGEN_DOC* document) {
    if (!IsRecordingUndo() || !document || GetUndoer()->MarkDocSaved(document) != 0)
        return;
    RecordDocModified(document);
    auto* item = new SAVED_BACKGROUND_SHADER_CHECKPOINT_ITEM;
    item->code = KindCode(document);
    item->mode = document->GetBackgroundMode();
    // Without a shader the image stays empty, which Restore reads as no background.
    if (SHADER* shader = document->GetBackgroundShader()) {
        CArchive ar(&item->image, CArchive::store, 4096);
        KPTR<SHADER> slot(shader);
        SerializeShaderPtr(slot, ar);
        ar.Close();
    }
    AddCheckpointItem(item);
}

void RecordLetterStyle(STYLE_DOC* style) {
    if (!IsRecordingUndo() || !style)
        return;
    auto* item = new LETTER_STYLE_CHECKPOINT_ITEM;
    // If either part is set, both pointers are written so that reading can rely on a fixed order.
    // If neither is, the empty image stands for a style without font and look.
    if (style->LetterFont() || style->LetterLook()) {
        CArchive ar(&item->image, CArchive::store, 4096);
        KPTR<FONT> font(style->LetterFont());
        KPTR<LOOK> look(style->LetterLook());
        SerializeFontPtr(font, ar);
        SerializeLookPtr(look, ar);
        ar.Close();
    }
    AddCheckpointItem(item);
}

void SaveLayersForUndo(KGEN_DOC* document) {
    if (!IsRecordingUndo() || !document || GetUndoer()->MarkDocSaved(document) != 0)
        return;
    RecordDocModified(document);
    auto* item = new SAVED_LAYERS_CHECKPOINT_ITEM;
    item->code = KindCode(document);
    // The layers alone: the image is written without its background.
    KPTR<SHADER> background(document->GetBackgroundShader());
    // The mode is changed only while the image is stored and is put back whether or not storing
    // worked. The pointer above holds the shader meanwhile.
    const int mode = document->GetBackgroundMode();
    document->SetBackgroundMode(1);
    const bool stored = StoreDocumentImage(document, &item->image);
    document->SetBackgroundMode(mode);
    // Keeps hold of the item so that it is released when storing failed; otherwise the checkpoint
    // holds it as well.
    KPTR<SAVED_LAYERS_CHECKPOINT_ITEM> keep(item);
    if (stored)
        AddCheckpointItem(item);
}

namespace {
// Both commands return whether undo was on before, so a script can switch it and later restore it.
// Without an UNDOER the answer is 0.
std::int32_t undo_enable() { return GetUndoer() ? GetUndoer()->Enable() : 0; }
std::int32_t undo_disable() { return GetUndoer() ? GetUndoer()->Disable() : 0; }
}  // namespace

void InstallUndoHandlers() {
    InstallHandler<&undo_enable>("undo_enable");
    InstallHandler<&undo_disable>("undo_disable");
}

}  // namespace fw::titler
