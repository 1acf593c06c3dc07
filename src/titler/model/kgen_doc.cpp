/*
 * Holds the state of one title graphic and carries it to and from archives, macro text and other
 * documents. Setters change a field and then call SetModified or NotifyChanged, which settle the
 * modified state, set redraw_level and, for a change, drop the computed roll record. GetRoot makes
 * a ROOT on demand, so the pre-order walks that begin there have a tree to visit. Serialize writes
 * and reads the body in one fixed order, and CopyGraphicDocument sends a whole graphic through it
 * in memory. LearnGraphic replaces the global learn and active documents while it records, then
 * puts both back.
 */
#include "titler/model/kgen_doc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "titler/klang/command_calls.h"
#include "titler/klang/frame.h"
#include "titler/klang/recorder.h"
#include "titler/klang/sysvar.h"
#include "titler/klang/text_form.h"
#include "titler/model/button_manager.h"
#include "titler/model/ramp.h"
#include "titler/model/texture.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

// Not owned. The KGEN_DOC destructor clears it when the document going away is the active one.
KGEN_DOC* g_active = nullptr;

// The colour a new graphic starts with, and the one used when a stored body carries no background.
constexpr std::uint32_t kDefaultBackground = 0xFF404040u;

// A row or a height in pixels as the roll record keeps it: one beyond its range, as a damaged
// title's boxes give, stays at the range's end.
std::int32_t PixelCount(double pixels) {
    // NaN is tested first because clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(pixels))
        return 0;
    // Clamping has to happen before the cast, since casting an out-of-range double is undefined:
    // 3e9 becomes 2147483647.
    return std::int32_t(std::clamp(pixels, double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

KGEN_DOC* ActiveGraphicDoc() { return g_active; }
void SetActiveGraphicDoc(KGEN_DOC* document) { g_active = document; }

// Zero flags mean the record is not computed, and the answer is 0. Any other value without the top
// bit, including the bare 0x01 that Compute stores for an unlisted effect, answers kEffectStill.
int ROLLINFO::GetKind() const {
    if (kind_flags == 0)
        return 0;
    // The mask drops the low bit that Compute adds, so 0xC1 from Compute and 0xC0 from SetKind
    // both read as a roll.
    switch (kind_flags & 0xC0) {
    case 0xC0: return kEffectRoll;
    case 0x80: return kEffectCrawl;
    default: return kEffectStill;
    }
}

// Nonzero kind_flags mark the values as current, so repeated calls cost nothing until Invalidate
// or Reset. Flags set by SetKind count as computed too.
void ROLLINFO::Compute(KGEN_DOC& document) {
    if (kind_flags != 0)
        return;
    const ScreenBox& s = GetScreenBox();
    const DBOX screen{s.left, s.top, s.right, s.bottom};
    const FRAME_FORMAT& frame = GetCurrentFrameFormat();
    // Maps the screen box onto the output frame, so a transformed y is a pixel row of that frame.
    const MAT4 m = MatrixBoxToRect(screen, RECT{0, 0, frame.Width(), frame.Height()});
    auto row_of = [&](double world_y) {
        DPOINT p{0, world_y}, q;
        p.Transform(&q, m);
        // Adding a half before truncating rounds a row to the nearest pixel: 239.6 becomes 240.
        return PixelCount(std::trunc(q.y + 0.5));
    };
    std::int32_t height = frame.Height();
    if (document.IsRoll()) {
        // The extent starts as the screen box, so a roll whose layers all lie on the screen still
        // gets the frame's height, and content beyond it adds to that.
        DBOX extent = screen;
        for (KNODE* at = document.GetRoot(); at; at = KNODE::NextInOrder(at, false))
            if (auto* layer = dynamic_cast<LAYER*>(at)) {
                DBOX box;
                layer->GetLayerBox(&box, true);
                extent.Union(box);
            }
        const DBOX px = extent.Transform(m);
        // Partly covered pixel rows count whole: edges at -0.4 and 1080.3 give 1081 - (-1) = 1082.
        // The min and max make the result independent of which way y runs.
        height = PixelCount(std::ceil(std::max(px.top, px.bottom)) - std::floor(std::min(px.top, px.bottom)));
    }
    values[0] = height;
    // The first height is taken once and survives Invalidate. Only a value of -1, left by Reset or
    // InvalidateRollInfo, lets a new height in.
    if (values[1] == -1)
        values[1] = height;
    FIELD* first = nullptr;
    int fields = 0;
    for (KNODE* at = document.GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at))
            first = fields++ == 0 ? field : first;
    // These stay as they are unless the graphic is a roll with exactly one field. A last letter
    // row of -1 means there is no such letter.
    values[2] = 0, values[3] = 0, values[4] = -1;
    if (document.IsRoll() && fields == 1) {
        values[2] = first->GetRowCount();
        const MAT4& g = first->GetGlobalMatrix();
        DPOINT base{0, first->layout.first_baseline}, world;
        // Layout positions are in the field's own space, so the global matrix must be applied
        // before row_of can turn them into output rows.
        base.Transform(&world, g);
        values[3] = row_of(world.y);
        if (LETTER* last = first->LastLetter()) {
            DPOINT at{last->layout_x, last->layout_y}, w;
            at.Transform(&w, g);
            values[4] = row_of(w.y);
        }
    }
    values[5] = 0;
    values[6] = height;
    const int kind = document.GetEffectKind();
    // The low bit keeps the flags nonzero even when the effect has no bits of its own. Without it
    // such a graphic would be computed again on each request.
    kind_flags = kind == kEffectRoll ? 0xC1 : kind == kEffectCrawl ? 0x81 : kind == kEffectStill ? 0x41 : 0x01;
}

void ROLLINFO::SetKind(int kind) {
    kind_flags = kind == kEffectRoll ? 0xC0 : kind == kEffectCrawl ? 0x80 : kind == kEffectStill ? 0x40 : 0;
}

void ROLLINFO::Reset() {
    kind_flags = 0;
    std::fill(std::begin(values), std::end(values), -1);
}

// The stored form is a schema, one flags byte and then the seven values as LONGs. Reading must
// follow the same order and widths, or everything after this record in the body shifts.
void ROLLINFO::Serialize(CArchive& ar, CObject* owner) {
    (void)owner;
    SerializeSchema(ar, nullptr, 1);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(kind_flags);
        for (std::int32_t value : values)
            ar << static_cast<LONG>(value);
        return;
    }
    BYTE flags = 0;
    ar >> flags;
    kind_flags = flags;
    for (std::int32_t& value : values) {
        LONG read = 0;
        ar >> read;
        value = read;
    }
}

IMPLEMENT_SERIAL(KGEN_DOC, FOLIO_DOC, 1)

KGEN_DOC::KGEN_DOC() : _buttons(std::make_unique<BUTTON_MANAGER>(this)) {
    kind = 1;
    kind_name = "Graphic";
    DeleteContents();
}

// The root is detached before its reference is dropped, so a tree still held elsewhere does not
// point back at a destroyed document.
KGEN_DOC::~KGEN_DOC() {
    if (g_active == this)
        g_active = nullptr;
    if (_root) {
        _root->SetDocument(nullptr);
        _root = nullptr;
    }
}

// Empties the graphic and leaves it without a root until GetRoot or SetRoot makes one. The current
// node is told it loses that role while its tree is still attached.
void KGEN_DOC::DeleteContents() {
    macro_text.clear();
    if (_current)
        _current->OnLoseCurrent();
    _current = nullptr;
    _cursor = nullptr;
    if (_root) {
        _root->SetDocument(nullptr);
        _root = nullptr;
    }
    _background = nullptr;
    // Mode 0 is the one in which the background shader is shown, stored and learned; 1 is the
    // state without a shown background.
    _background_mode = 1;
    _sub_background = nullptr;
    _sub_background_hidden = true;
    _pictures = PictureRecords{};
    _effect_kind = kEffectStill;
    _roll_flags = 0;
    selection_count = 0;
    redraw_level = 3;
    loaded = false;
    setting_w = 1, setting_b = 0, setting_c = 1, setting_d = 0;
    _roll_info.Reset();
    _checkpoint_modified = _last_modified = _notifying = 0;
    if (_buttons)
        _buttons->Reset();
    FOLIO_DOC::DeleteContents();
}

BUTTON_MANAGER& KGEN_DOC::Buttons() { return *_buttons; }

BOOL KGEN_DOC::OnNewDocument() {
    loaded = false;
    DeleteContents();
    _background = new KCOLOR(kDefaultBackground);
    _background_mode = 1;
    SetRoot(nullptr);
    loaded = true;
    SetModified(false);
    return TRUE;
}

// Only the active graphic forgets its first height here. Others recompute the record but keep the
// height they first had.
void KGEN_DOC::InvalidateRollInfo() {
    _roll_info.Invalidate();
    if (ActiveGraphicDoc() == this)
        _roll_info.values[1] = -1;
}

// While NotifyChanged is running, _notifying is set and a call arriving here leaves
// _checkpoint_modified alone. Outside it, the flag passed becomes the new checkpoint.
void KGEN_DOC::SetModifiedFlag(BOOL modified) {
    _last_modified = modified;
    if (!_notifying)
        _checkpoint_modified = modified;
    if (_buttons)
        _buttons->Reset();
    CDocument::SetModifiedFlag(modified);
}

void KGEN_DOC::SetModified(bool modified) {
    // An unnamed blank graphic with no shown background cannot become modified, since it holds
    // nothing worth keeping.
    if (IsBlank() && _background_mode != 0 && GetDisplayName().empty())
        modified = false;
    _checkpoint_modified = _last_modified = modified;
    FOLIO_DOC::SetModified(modified);
    redraw_level = 3;
    macro_text.clear();
    if (modified)
        InvalidateRollInfo();
}

// Reports a change without moving the checkpoint that SetModified sets. With _checkpoint_modified
// at 1, NotifyChanged(false) still passes true to the base class, so an earlier change is not
// forgotten. The display serial goes up on each call, even when the modified state stays the same.
void KGEN_DOC::NotifyChanged(bool modified) {
    if (IsBlank() && _background_mode != 0 && GetDisplayName().empty())
        modified = false;
    _last_modified = modified;
    _notifying = 1;
    FOLIO_DOC::SetModified(_checkpoint_modified || modified);
    _notifying = 0;
    redraw_level = 3;
    InvalidateRollInfo();
    ++_display_serial;
}

std::uint32_t KGEN_DOC::GetPictureCount(std::uint32_t* pages, std::uint32_t* extra) {
    *pages = setting_b ? std::uint32_t(GetPageCount()) : 0;
    *extra = 0;
    return *pages;
}

// May create a root and so also change the current node. The const methods read _root directly and
// must cope with null.
ROOT* KGEN_DOC::GetRoot() {
    if (!_root)
        SetRoot(nullptr);
    return _root.get();
}

// Null asks for a fresh ROOT. The old tree is detached first, and the new root becomes current
// because the previous current node belonged to the tree being replaced.
void KGEN_DOC::SetRoot(ROOT* root) {
    if (_root)
        _root->SetDocument(nullptr);
    _root = root ? root : new ROOT;
    _root->SetDocument(this);
    SetCurrentNode(_root.get());
}

bool KGEN_DOC::OwnsNode(const DNODE* node) const { return node && _root && node->GetRoot() == _root.get(); }

void KGEN_DOC::SetCurrentNode(DNODE* node) {
    // Choosing the node that is already current does nothing, so a cursor node set separately
    // through SetCursorNode stays where it was.
    if (_current.get() == node)
        return;
    if (_current)
        _current->OnLoseCurrent();
    _current = node;
    _cursor = node;
    if (node)
        node->OnBecomeCurrent();
    // The level is only raised, so a stronger redraw already asked for is not weakened.
    if (redraw_level < 1)
        redraw_level = 1;
}

void KGEN_DOC::SetFrameFormat(const FRAME_FORMAT& format) { frame_format = format; }

// Numbers nodes in walk order and notes how each was reached from the one before. For a root with
// children A and B, where A has a child a1, the numbers are 0 root, 1 A, 2 a1, 3 B. A and a1 are
// first children, while B is kLinkElsewhere because the walk arrives from a1 and not from A.
void KGEN_DOC::NumberNodes() {
    int index = 0;
    KNODE* previous = nullptr;
    for (KNODE* at = GetRoot(); at; previous = at, at = KNODE::NextInOrder(at, false), ++index) {
        auto* node = dynamic_cast<DNODE*>(at);
        // A node that is not a DNODE gets no number but still uses up an index. NodeAt counts the
        // same way, and the two must stay in step.
        if (!node)
            continue;
        node->node_number = index;
        if (!previous)
            node->link_code = kLinkRoot;
        else if (previous == at->Parent())
            node->link_code = kLinkFirstChild;
        else if (previous == at->Previous())
            node->link_code = kLinkSibling;
        else
            node->link_code = kLinkElsewhere;
    }
}

// Counts from the root on each call, so an index is good only while the tree keeps its shape. An
// index past the end, or one that falls on a node that is not a DNODE, gives null.
DNODE* KGEN_DOC::NodeAt(int index) {
    int at_index = 0;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false), ++at_index)
        if (at_index == index)
            return dynamic_cast<DNODE*>(at);
    return nullptr;
}

// The ROOT is left out even when selected. selection_changed is set whether or not the count
// differs.
void KGEN_DOC::CountSelection() {
    int count = 0;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* node = dynamic_cast<DNODE*>(at); node && node->IsSelected() && !dynamic_cast<ROOT*>(node))
            ++count;
    selection_count = count;
    selection_changed = 1;
}

// A null shader only hides the background: the mode becomes 1 and the old shader stays in
// _background. The undo state is saved before any member changes, and a call that would change
// nothing saves none.
void KGEN_DOC::SetBackgroundShader(SHADER* shader, int mode) {
    if (!shader) {
        if (_background_mode != 1) {
            SaveBackgroundShaderForUndo(this);
            _background_mode = 1;
            NotifyChanged(true);
        }
        return;
    }
    if (shader == _background.get() && mode == _background_mode)
        return;
    SaveBackgroundShaderForUndo(this);
    // A picture or gradient background lies over the screen box; its placement is not part of
    // what is stored, so one read back (from a title or the undo log) is placed here.
    if (auto* texture = dynamic_cast<TEXTURE*>(shader))
        PlaceBackgroundTexture(texture);
    else if (auto* ramp = dynamic_cast<RAMP*>(shader))
        PlaceBackgroundRamp(ramp);
    _background = shader;
    _background_mode = mode;
    NotifyChanged(true);
}

namespace {
// Keeps names in the order first met and ignores empty ones.
void AddOnce(std::vector<std::string>& list, const std::string& name) {
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}
}  // namespace

void KGEN_DOC::PictureRecords::NoteMissing(const std::string& name) { AddOnce(missing, name); }
void KGEN_DOC::PictureRecords::NoteReferenced(const std::string& name) { AddOnce(referenced, name); }

void KGEN_DOC::SetBackgroundMode(int mode) {
    if (mode == _background_mode)
        return;
    _background_mode = mode;
    NotifyChanged(true);
}

namespace {

// Hands every learned line to the graphic's own text and, when asked, to the macro editor.
class LearnTee : public LearnDocument {
public:
    LearnTee(LearnBuffer& buffer, LearnDocument* editor) : _buffer(buffer), _editor(editor) {}
    void DeleteContents() override {
        _buffer.DeleteContents();
        if (_editor)
            _editor->DeleteContents();
    }
    void InsertLine(const std::string& text, bool add_line_end, bool scroll) override {
        _buffer.InsertLine(text, add_line_end, scroll);
        if (_editor)
            _editor->InsertLine(text, add_line_end, scroll);
    }
    void PrependLine(const std::string& text) override {
        _buffer.PrependLine(text);
        if (_editor)
            _editor->PrependLine(text);
    }
    void CaretToEnd() override {
        if (_editor)
            _editor->CaretToEnd();
    }
    // Counts the graphic's own lines only, so text already in the editor does not affect it.
    int TextLength() const override { return _buffer.TextLength(); }

private:
    LearnBuffer& _buffer;
    LearnDocument* _editor;
};

}  // namespace

// The k_execute commands act on the active graphic and write to the global learn document, so both
// are pointed here for the recording. The restore object is declared after the tee and is
// destroyed before it, so the global pointer is put back before the tee goes, also when an error
// is thrown.
const std::string& KGEN_DOC::LearnGraphic(bool clear_first, bool to_editor) {
    LearnDocument* editor = GetLearnDocument();
    KGEN_DOC* active = ActiveGraphicDoc();
    LearnBuffer buffer;
    LearnTee tee(buffer, to_editor ? editor : nullptr);
    SetLearnDocument(&tee);
    SetActiveGraphicDoc(this);
    struct Restore {
        LearnDocument* editor;
        KGEN_DOC* active;
        ~Restore() {
            SetLearnDocument(editor);
            SetActiveGraphicDoc(active);
        }
    } restore{editor, active};
    try {
        if (clear_first)
            AppendLearnLine("clear", false, false);
        // The bare command stands for no shown background; otherwise the shader's text form
        // follows as the argument.
        if (_background_mode != 0 || !_background)
            AppendLearnLine("background_shader", false, false);
        else
            AppendLearnLine("background_shader " + ObjectArgumentText(_background.get(), false), false, false);
        if (_roll_flags & (kRollFlag | kCrawlFlag)) {
            char line[48];
            // 2 means on and 1 off, so a roll alone gives "scroll horizontal=1 vertical=2". Either
            // way the line is 30 characters and fits the buffer.
            std::snprintf(line, sizeof line, "scroll horizontal=%d vertical=%d", (_roll_flags & kCrawlFlag) ? 1 : 2,
                          (_roll_flags & kRollFlag) ? 1 : 2);
            AppendLearnLine(line, false, false);
        }
        k_execute("learn @resolution");
        k_execute("learn @root");
    } catch (...) {
        // Keeps the lines recorded before the error, then passes the error on.
        macro_text = buffer.Text();
        throw;
    }
    macro_text = buffer.Text();
    return macro_text;
}

// Made on first use and owned by the document. Setting a null colour therefore brings this default
// back at the next call.
KCOLOR* KGEN_DOC::GetSelectColor() {
    if (!_select_color)
        _select_color = new KCOLOR(kSpaceRgb, 100, 100, 0, 50);
    return _select_color.get();
}

KCOLOR* KGEN_DOC::GetActiveColor() {
    if (!_active_color)
        _active_color = new KCOLOR(kSpaceRgb, 0, 100, 0, 50);
    return _active_color.get();
}

void KGEN_DOC::SetSelectColor(KCOLOR* color) {
    // Runs while the old colour is still in place, so it must stay ahead of the assignment.
    RecordGraphicData();
    _select_color = color;
}

void KGEN_DOC::SetActiveColor(KCOLOR* color) {
    RecordGraphicData();
    _active_color = color;
}

// The justification and flag steps run even when the effect is already the current one. A roll or
// crawl may thus move the layer again if its field has since been justified differently.
void KGEN_DOC::SetEffectKind(int effect) {
    if (effect != _effect_kind) {
        _effect_kind = effect;
        SetModified(true);
    }
    // A roll starts from the top of the screen, centred; a crawl enters at the top left.
    if (effect == kEffectRoll || effect == kEffectCrawl) {
        FIELD* field = GetTextField(kTextFieldCursor);
        // Zero means the field already sits right, or there is none, and no justify command is
        // issued.
        std::int32_t horizontal = 0;
        if (effect == kEffectRoll && field && field->vertical2 != kJustifyTop)
            horizontal = kJustifyCenter;
        else if (effect == kEffectCrawl && field &&
                 (field->horizontal2 != kJustifyLeft || field->vertical2 != kJustifyTop))
            horizontal = kJustifyLeft;
        if (horizontal)
            call_justify_layer(kPerformNow, std::vector<KVAL>{KVAL(horizontal), KVAL(std::int32_t(kJustifyTop))});
        // A crawl sets kRollFlag as well, so IsRoll() is true after either effect is chosen here.
        if (!(_roll_flags & kRollFlag)) {
            _roll_flags |= kRollFlag;
            SetModified(true);
        }
    } else if (_roll_flags & (kRollFlag | kCrawlFlag)) {
        _roll_flags &= std::uint8_t(~(kRollFlag | kCrawlFlag));
        SetModified(true);
    }
}

// Changes one bit and keeps the other: flags 0x03 become 0x02 when the roll is turned off. The
// effect kind is not touched.
void KGEN_DOC::SetRoll(bool on) {
    RecordGraphicData();
    _roll_flags = on ? (_roll_flags | kRollFlag) : (_roll_flags & ~kRollFlag);
}

void KGEN_DOC::SetCrawl(bool on) {
    RecordGraphicData();
    _roll_flags = on ? (_roll_flags | kCrawlFlag) : (_roll_flags & ~kCrawlFlag);
}

FIELD* KGEN_DOC::GetTextField() const {
    for (KNODE* at = _root.get(); at; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at))
            return field;
    return nullptr;
}

void KGEN_DOC::CursorToTextEnd() {
    if (FIELD* field = GetTextField())
        if (LETTER* last = field->LastLetter(true))
            last->MakeCursor(false);
}

std::string KGEN_DOC::GetText() const {
    FIELD* field = GetTextField();
    return field ? field->GetHostText() : std::string();
}

// Looks at the tree only, so callers that care about a shown background test the mode as well. A
// second top-level node, a second letter, or a single letter other than an unshifted newline makes
// the graphic not blank.
bool KGEN_DOC::IsBlank() const {
    KNODE* first = _root ? _root->FirstChild() : nullptr;
    if (!first)
        return true;
    auto* field = dynamic_cast<FIELD*>(first);
    if (!field || first->Next())
        return false;
    LETTER* letter = field->FirstLetter();
    if (!letter)
        return true;
    if (letter->NextLetter() || letter->Code() != 10 || letter->ty != 0)
        return false;
    // An end of text set in another size than its field is a change of its own.
    const FONT* own = letter->GetFont();
    const FONT* field_font = field->GetFont();
    // When either font is missing there is no size to compare, and the graphic counts as blank.
    return !own || !field_font || std::fabs(own->size - field_font->size) <= k_epsilon();
}

int KGEN_DOC::GetPageCount() {
    if (!IsRoll() || _effect_kind == kEffectStill)
        return 1;
    DBOX content;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* layer = dynamic_cast<LAYER*>(at)) {
            DBOX box;
            layer->GetLayerBox(&box, true);
            content.Union(box);
        }
    const double screen = ScreenHeight();
    if (content.IsEmpty() || screen <= 0)
        return 1;
    // The small subtraction keeps rounding noise from adding a page: 2.0000000001 screens stay 2
    // pages, while 2.1 screens become 3.
    return std::max(1, static_cast<int>(std::ceil(content.Height() / screen - 1e-9)));
}

// Only fields contribute, each at most 20 characters and a space. Three long fields give lengths
// 21, 42 and 63, where the walk stops, so the result is at most 71 characters and ends in a space
// when any field was met.
std::string KGEN_DOC::GetShortTitle() const {
    std::string title;
    for (KNODE* at = _root.get(); at && title.size() <= 50; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at))
            title += field->GetPlainText().substr(0, 20) + " ";
    return title;
}

bool CopyGraphicDocument(KGEN_DOC* target, KGEN_DOC* source) {
    if (!target || !source)
        return false;
    // Two unchanged graphics of one name are alike, and so are two blank ones; a blank graphic
    // that shows a background is not blank to look at.
    const auto empty = [](const KGEN_DOC* document) {
        return document->IsBlank() && document->GetBackgroundMode() != 0;
    };
    if (!target->IsModified() && !source->IsModified() && target->name == source->name &&
        (!target->name.empty() || (empty(target) && empty(source))))
        return true;
    SaveDocForUndo(target);
    // The source is stored completely before the target is emptied, so a failed store returns with
    // the target's contents intact.
    MEMFILE image(32768);
    if (!StoreDocumentImage(source, &image))
        return false;
    image.SeekToBegin();
    try {
        CArchive ar(&image, CArchive::load, 512);
        ar.m_pDocument = target;
        target->DeleteContents();
        target->Serialize(ar);
        ar.Close();
    } catch (const std::exception& error) {
        target->last_error = error.what();
        // A half-read target is thrown away and made a new graphic again, so the caller finds a
        // usable document after a failure.
        target->DeleteContents();
        target->OnNewDocument();
        target->AfterSerialize();
        return false;
    }
    // The base class is called by name to skip this class's override, which would reset the
    // buttons and move the modified checkpoint.
    target->CDocument::SetModifiedFlag(source->IsModified());
    // Has to follow the load, because DeleteContents resets the target's buttons.
    target->Buttons().CopyFrom(source->Buttons());
    target->UpdateTitle();
    target->RequestRedraw(0);
    return true;
}

void KGEN_DOC::Serialize(CArchive& ar) {
    FOLIO_DOC::Serialize(ar);
    // Memory images carry the selection count, the current node and two doubles at the end, and
    // files do not. Writer and reader must reach the same answer here for the stream to stay in
    // step.
    const bool file = ArchiveIsFile(ar);
    if (ar.IsStoring()) {
        SerializeSchema(ar, this, 5);
        // Storing recomputes the record first.
        _roll_info.Invalidate();
        _roll_info.Compute(*this);
        _roll_info.Serialize(ar, this);
        ar << static_cast<DWORD>(_background_mode) << static_cast<BYTE>(_roll_flags) << static_cast<DWORD>(setting_w)
           << static_cast<BYTE>(setting_b) << static_cast<BYTE>(setting_c) << static_cast<BYTE>(setting_d);
        KPTR<ROOT> root(GetRoot());
        SerializeRootPtr(root, ar);
        // A background that is not shown is written as null; on reading, the default colour takes
        // its place.
        KPTR<SHADER> background(_background_mode == 0 ? _background.get() : nullptr);
        SerializeShaderPtr(background, ar);
        KPTR<KCOLOR> select(GetSelectColor()), active(GetActiveColor());
        SerializeColorPtr(select, ar);
        SerializeColorPtr(active, ar);
        ar << static_cast<DWORD>(_effect_kind);
        if (!file) {
            ar << static_cast<DWORD>(selection_count);
            KPTR<DNODE> current(_current.get());
            SerializeNodePtr(current, ar);
            ar << 0.0 << 0.0;
        }
        AfterSerialize();
        return;
    }
    const WORD schema = SerializeSchema(ar, this, 5);
    body_schema = schema;
    if (schema >= 2) {
        _roll_info.Serialize(ar, this);
        // Gives the effect for bodies of schema 2 to 4. From schema 5 the stored effect kind read
        // further down replaces it.
        if (const int effect = _roll_info.GetKind())
            _effect_kind = effect;
    }
    DWORD mode = 1;
    BYTE roll = 0;
    ar >> mode >> roll;
    _roll_flags = roll;
    if (schema >= 3) {
        DWORD w = 0;
        BYTE b = 0, c = 0, d = 0;
        ar >> w >> b >> c >> d;
    }
    setting_w = 1, setting_b = 0, setting_c = 0, setting_d = 0;
    KPTR<ROOT> root;
    SerializeRootPtr(root, ar);
    // Has to come before the field lookup and the ownership test below, which work on the new
    // tree. A null root read from the archive gives a fresh one.
    SetRoot(root.get());
    KPTR<SHADER> background;
    SerializeShaderPtr(background, ar);
    _background = background ? background.get() : static_cast<SHADER*>(new KCOLOR(kDefaultBackground));
    _background_mode = static_cast<int>(mode);
    // A picture background is laid over the screen again: its placement is not stored.
    if (auto* texture = dynamic_cast<TEXTURE*>(_background.get()))
        PlaceBackgroundTexture(texture);
    else if (auto* ramp = dynamic_cast<RAMP*>(_background.get()))
        PlaceBackgroundRamp(ramp);
    if (schema >= 4) {
        KPTR<KCOLOR> select, active;
        SerializeColorPtr(select, ar);
        SerializeColorPtr(active, ar);
        _select_color = select.get();
        _active_color = active.get();
    }
    if (schema >= 5) {
        DWORD effect = 0;
        ar >> effect;
        _effect_kind = static_cast<int>(effect);
    }
    if (file) {
        FIELD* field = GetTextField();
        // A file keeps no current node, so editing starts at the first letter of the first text
        // field, or at the first layer when there is no such letter.
        if (field && field->FirstLetter()) {
            field->SetCursorLetter(field->FirstLetter());
            SetCurrentNode(field->FirstLetter());
        } else if (LAYER* layer = FindNextLayer(GetRoot(), false)) {
            SetCurrentNode(layer);
        }
    } else {
        DWORD count = 0;
        ar >> count;
        KPTR<DNODE> current;
        SerializeNodePtr(current, ar);
        // The node read back is accepted only if it belongs to the tree just loaded; otherwise the
        // root becomes current.
        SetCurrentNode(current && OwnsNode(current.get()) ? current.get() : GetRoot());
        double unused[2];
        ar >> unused[0] >> unused[1];
    }
    // The count comes from the loaded nodes themselves, not from the number read above.
    CountSelection();
    loaded = true;
    AfterSerialize();
}

}  // namespace fw::titler
