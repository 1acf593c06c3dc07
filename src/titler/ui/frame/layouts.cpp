/*
 * Selects sets of the editor's child windows by rule and creates, places, shows or hides them. A
 * LAYOUT_ITEM is the filter: its matching tests yield a collection of frames, and showing and
 * arranging work on that collection. Lists of layouts are held at file scope, and the combined one
 * exists once a user list has been assigned. The view commands create a missing window, arrange it
 * hidden and then set its visibility. Rectangles are computed from the frame's client area at the
 * time of the call, so the built-ins must be rebuilt when that area changes.
 */
#include "titler/ui/frame/layouts.h"

#include <cmath>

#include "titler/control/system_settings.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/recorder.h"
#include "titler/klang/sysvar.h"
#include "titler/model/folio_doc.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(LAYOUT_ITEM, "layi")
IMPLEMENT_SERIAL(LAYOUT_ITEM, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(LAYOUT, "layo")
IMPLEMENT_SERIAL(LAYOUT, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(LAYOUT_LIST, "layl")
IMPLEMENT_SERIAL(LAYOUT_LIST, KOBJ, 1)

namespace {

constexpr int kChannelCurrent = 3;
constexpr int kAnyWindow = 1, kProgramWindows = 2;
constexpr int kPresetsKind = kDocStylePresets;
constexpr int kNoSizeKind = 5;

// g_combined stays null until AssignUserList accepts a list. It holds its own vector of layout
// pointers, so a change to either source list has to be carried over to it.
KPTR<LAYOUT_LIST> g_built_in, g_user, g_combined;

bool IsGraphicKind(int kind) { return kind == kDocGraphic || kind == kKindPreview || kind == kKindProgram; }
// Only channel a is ever in use: the output board is never on.
int ChannelOf(const FOLIO_DOC*) { return kChannelA; }

// One cascade step of a frame: its caption and its border.
POINT CascadeStep(CHILD_FRAME* frame) {
    const DWORD style = frame->GetStyle();
    int border_x = 0, border_y = 0;
    if (style & WS_THICKFRAME)
        border_x = GetSystemMetrics(SM_CXFRAME), border_y = GetSystemMetrics(SM_CYFRAME);
    else if (style & WS_DLGFRAME)
        border_x = GetSystemMetrics(SM_CXDLGFRAME), border_y = GetSystemMetrics(SM_CYDLGFRAME);
    // WS_CAPTION is made of two style bits, one of them WS_DLGFRAME, so the whole mask is
    // compared. A plain non-zero test would give a caption to a window that merely has a dialog
    // border.
    const int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return POINT{caption + border_x, caption + border_y};
}

// The child frame of the document's first view.
CWnd* FrameOf(FOLIO_DOC* document) {
    for (CView* view : document->Views())
        if (CWnd* frame = view->GetParent())
            return frame;
    return nullptr;
}

// Where a new document's window goes: graphics at the view's place, the others at the presets'.
RECT DefaultWindowRect(FOLIO_DOC* document) {
    // Without a frame, a graphic document falls through to the presets' rectangle as well. For
    // graphic kinds Arrange may still replace this result with the box from the settings.
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    if (document && IsGraphicKind(document->kind) && frame)
        return frame->ViewRectangle();
    return LAYOUT_LIST::Get()->presets_rectangle;
}

}  // namespace

// ---- LAYOUT_ITEM -------------------------------------------------------------------------------

LAYOUT_ITEM::LAYOUT_ITEM() : KOBJ(&LAYOUT_ITEM::registration) {}

LAYOUT_ITEM::LAYOUT_ITEM(int kind_value, const RECT& r, int channel_value, int visibility_value, int number_value,
                         int all_value)
    : KOBJ(&LAYOUT_ITEM::registration), kind(kind_value), rectangle(r), channel(channel_value),
      visibility(visibility_value), number(number_value), all(all_value) {}

// Leaves the rectangle empty, which is enough for matching and showing. Set the rectangle before
// calling Arrange, as ShowDocument does.
LAYOUT_ITEM::LAYOUT_ITEM(int kind_value, int channel_value, int visibility_value, int number_value, int all_value)
    : LAYOUT_ITEM(kind_value, RECT{0, 0, 0, 0}, channel_value, visibility_value, number_value, all_value) {}

int LAYOUT_ITEM::Match(FOLIO_DOC* document) const {
    if (!document)
        return 0;
    // Number 0 stands for no particular window and passes every document on to the next tests.
    if (number != 0 && number != document->window_number)
        return 0;
    const bool graphic = document->kind == kDocGraphic;
    // A graphic document answers to two kinds, kDocGraphic and its own title kind. An item of kind
    // kKindPreview therefore matches a kDocGraphic document whose TitleKind() is kKindPreview.
    if (kind != document->kind && !(graphic && kind == document->TitleKind()))
        return 0;
    // With no current graphic document there is no channel to compare with, so nothing matches,
    // whatever the document's kind.
    if (channel == kChannelCurrent) {
        FOLIO_FRAME* frame = FOLIO_FRAME::Get();
        KGEN_DOC* current = frame ? frame->CurrentGraphicDoc() : nullptr;
        if (!current || ChannelOf(current) != ChannelOf(document))
            return 0;
    } else if ((channel == kChannelA || channel == kChannelB) && channel != ChannelOf(document)) {
        return 0;
    }
    // Without `all`, an item that gives neither a number nor a fixed channel means a single
    // document, the one FindDocument returns for the kind. An item for channel a skips this test,
    // so it can match several documents even with `all` at 0.
    if (!all && number == 0 && (channel == kChannelEither || channel == kChannelCurrent) && kind != kKindPreview &&
        kind != kKindProgram && FindDocument(kind, kFindOnly) != document)
        return 0;
    // kAnyWindow matches without looking at the frame, so even a document that has no frame
    // passes. Under kProgramWindows a document that is not a program title is not refused here; it
    // goes on to the visibility test below and matches if its window is shown and not minimised.
    if (visibility == kAnyWindow || (visibility == kProgramWindows && graphic && document->TitleKind() == kKindProgram))
        return 1;
    CWnd* frame = FrameOf(document);
    return frame && frame->m_hWnd && frame->IsWindowVisible() && !frame->IsIconic() ? 1 : 0;
}

int LAYOUT_ITEM::MatchFrame(CHILD_FRAME* frame) const {
    CView* view = frame ? frame->GetActiveView() : nullptr;
    FOLIO_DOC* document = view ? dynamic_cast<FOLIO_DOC*>(view->GetDocument()) : nullptr;
    return document ? Match(document) : 0;
}

// Filters through a temporary copy of the item, so the visibility rule can be widened for one call
// while the item itself stays unchanged.
std::vector<CHILD_FRAME*> LAYOUT_ITEM::Frames(bool any_visibility) const {
    LAYOUT_ITEM rule(kind, rectangle, channel, any_visibility ? kAnyWindow : visibility, number, all);
    std::vector<CHILD_FRAME*> frames;
    for (CHILD_FRAME_LIST list(false, false, false); CHILD_FRAME* frame = list.Next();)
        if (rule.MatchFrame(frame))
            frames.push_back(frame);
    return frames;
}

// Hidden and minimised windows count too. If they did not, ShowDocument would ask for another
// document when the existing one is just out of sight.
int LAYOUT_ITEM::HasWindow() const { return Frames(true).empty() ? 0 : 1; }
int LAYOUT_ITEM::Count() const { return int(Frames().size()); }

FOLIO_DOC* LAYOUT_ITEM::CreateDocument() const {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    // These kinds come from the frame's channels, not from the registry. A channel code other than
    // b, including "either" and "current", ends up as a here.
    if (kind == kKindPreview || kind == kKindProgram)
        return frame ? frame->Channels().GetDoc(kind, channel == kChannelB ? kChannelB : kChannelA) : nullptr;
    DocRegistry* registry = GetDocTemplateList();
    return registry ? registry->OpenDocument(kind, number, channel, TRUE) : nullptr;
}

void LAYOUT_ITEM::Show(int flag) const {
    // The frames are collected before the first one changes, so hiding a window cannot alter the
    // set being walked. An item with visibility 0 does not reach hidden windows, so showing them
    // again needs kAnyWindow.
    for (CHILD_FRAME* frame : Frames()) {
        frame->Show(flag);
        frame->serial = CHILD_FRAME::NextSerial();
    }
}

void LAYOUT_ITEM::Arrange() const {
    RECT place = rectangle;
    // For graphic kinds a box in the settings takes precedence over the item's rectangle. It goes
    // into a local copy, so the item keeps its own.
    if (IsGraphicKind(kind))
        if (SETTINGS* settings = SETTINGS::Current(); settings && settings->windows && settings->windows->graphic_box) {
            const KBOX& box = *settings->windows->graphic_box;
            place = RECT{box.left, box.top, box.right, box.bottom};
        }
    std::vector<CHILD_FRAME*> frames = Frames();
    if (frames.empty())
        return;
    const POINT step = CascadeStep(frames.front());
    // Resizable frames shrink so that the whole cascade fits the rectangle. With three frames, a
    // step of 27 and a place from 0 to 800, each becomes 746 wide and the last runs from 54 to
    // 800. Other frames keep the full size and the cascade runs past the edge. Frames skipped
    // below are still counted here.
    if (frames.front()->GetStyle() & WS_THICKFRAME) {
        place.right -= LONG(frames.size() - 1) * step.x;
        place.bottom -= LONG(frames.size() - 1) * step.y;
    }
    // From the bottom of the z-order to the top.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        CHILD_FRAME* frame = *it;
        if (!frame->show_flag)
            continue;
        frame->Restore();
        // Each frame is hidden while it is placed, so a caller must follow with Show to make it
        // visible. SWP_NOZORDER keeps the stacking order on which the cascade depends.
        UINT flags = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
        if (kind == kNoSizeKind)
            flags |= SWP_NOSIZE;
        frame->SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top, flags);
        // A skipped frame takes no step. Each placed window sits lower and further right than the
        // one beneath it, which leaves the lower caption in view.
        place.left += step.x, place.right += step.x, place.top += step.y, place.bottom += step.y;
    }
}

// ---- LAYOUT ------------------------------------------------------------------------------------

LAYOUT::LAYOUT() : KOBJ(&LAYOUT::registration) {}

// ---- LAYOUT_LIST -------------------------------------------------------------------------------

LAYOUT_LIST::LAYOUT_LIST() : KOBJ(&LAYOUT_LIST::registration) {}

LAYOUT_LIST* LAYOUT_LIST::Get() {
    if (!g_built_in) {
        g_built_in = KPTR<LAYOUT_LIST>(new LAYOUT_LIST);
        g_built_in->FillBuiltIns();
        g_built_in->current_name = kGraphicCompose;
    }
    return g_built_in.get();
}

LAYOUT_LIST* LAYOUT_LIST::GetUserList() {
    if (!g_user)
        g_user = KPTR<LAYOUT_LIST>(new LAYOUT_LIST);
    return g_user.get();
}

LAYOUT_LIST* LAYOUT_LIST::GetCombinedList() { return g_combined.get(); }

void LAYOUT_LIST::FillBuiltIns() {
    RECT client{0, 0, 0, 0};
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && frame->m_hWnd)
        frame->GetClientRect(&client);
    // The rectangles must be ready before the items below are built, because each item stores its
    // own copy. If the frame has no window yet, the client area is empty and the heights come out
    // negative until a later rebuild.
    ComputeRectangles(client);
    // Drops the previous layouts and leaves every slot null; only slot 0 is filled below, so code
    // that walks the list must expect nulls.
    layouts.assign(kBuiltInSlots, KPTR<LAYOUT>());
    KPTR<LAYOUT> compose(new LAYOUT);
    compose->name = kGraphicCompose;
    compose->value = 1;
    compose->items.push_back(
        KPTR<LAYOUT_ITEM>(new LAYOUT_ITEM(kPresetsKind, presets_rectangle, kChannelEither, kAnyWindow, 0, 1)));
    compose->items.push_back(
        KPTR<LAYOUT_ITEM>(new LAYOUT_ITEM(kKindPreview, preview_rectangle, kChannelA, kAnyWindow, 0, 1)));
    layouts[0] = compose;
}

void LAYOUT_LIST::ComputeRectangles(const RECT& client) {
    client_rectangle = client;
    const int width = client.right - client.left, height = client.bottom - client.top;
    // Example: a client area of 1000 by 700 gives a preview of 8, 8, 844, 600. With a side of 4, a
    // top of 23 and a 4:3 title, the inside of 828 by 565 narrows to 753. The preview then ends at
    // 769 and the presets take 777 to 992.
    preview_rectangle = RECT{8, 8, width - 156, height - 100};
    // The client area inside a child frame's decoration keeps the title's aspect.
    const int side = GetSystemMetrics(SM_CXFRAME), frame_y = GetSystemMetrics(SM_CYFRAME);
    const int top = GetSystemMetrics(SM_CYBORDER) + frame_y + GetSystemMetrics(SM_CYSIZE);
    RECT inside{preview_rectangle.left + side, preview_rectangle.top + top, preview_rectangle.right - side,
                preview_rectangle.bottom - frame_y};
    FitToAspect(&inside);
    preview_client_rectangle = inside;
    // Puts back the same decoration that was taken off above, so the outer window encloses the
    // fitted inside exactly.
    preview_rectangle = RECT{inside.left - side, inside.top - top, inside.right + side, inside.bottom + frame_y};
    // Comes last because it starts from the fitted right edge: width that the preview gives up
    // goes to the presets.
    presets_rectangle = RECT{preview_rectangle.right + 8, client.top + 8, width - 8, preview_rectangle.bottom};
}

int LAYOUT_LIST::FitToAspect(RECT* r) {
    const ScreenBox& screen = GetScreenBox();
    const double aspect = screen.Height() > 0 ? (screen.right - screen.left) / screen.Height() : 0;
    const int width = r->right - r->left, height = r->bottom - r->top;
    // An empty or inverted rectangle, or a title without a size, is left untouched and reported as
    // unchanged.
    if (aspect <= 0 || width <= 0 || height <= 0)
        return 0;
    const RECT before = *r;
    // Left and top stay fixed and the side that is too long is cut, so the result never outgrows
    // the input. At 4:3, 400 by 400 becomes 400 by 300.
    if (width > height * aspect)
        r->right = r->left + int(std::lround(height * aspect));
    else
        r->bottom = r->top + int(std::lround(width / aspect));
    return before.right != r->right || before.bottom != r->bottom ? 1 : 0;
}

LAYOUT* LAYOUT_LIST::FindLayout(const std::string& wanted) const {
    // The first match wins. In the combined list the built-ins come first, so a user layout with a
    // built-in's name is not found there.
    for (const KPTR<LAYOUT>& layout : layouts)
        if (layout && layout->name == wanted)
            return layout.get();
    return nullptr;
}

void LAYOUT_LIST::SetCurrentFromPreference(const std::string& preferred) {
    // The name is looked up in the combined list when there is one, but stored in the list this is
    // called on. An empty preference is not looked up, since it would match a layout without a
    // name.
    LAYOUT_LIST* list = g_combined ? g_combined.get() : this;
    current_name = !preferred.empty() && list->FindLayout(preferred) ? preferred : kGraphicCompose;
}

void LAYOUT_LIST::RebuildBuiltIns(bool keep_name) {
    LAYOUT_LIST* built_in = Get();
    // Filling creates new LAYOUT objects, so the combined list must be given them below or it
    // would keep the old ones. Do not hold a pointer from FindLayout across this call.
    built_in->FillBuiltIns();
    if (keep_name && g_combined)
        built_in->current_name = g_combined->current_name;
    if (g_combined) {
        // The combined list takes the new built-ins.
        for (int i = 0; i < kBuiltInSlots && i < int(g_combined->layouts.size()); ++i)
            g_combined->layouts[std::size_t(i)] = built_in->layouts[std::size_t(i)];
        g_combined->ComputeRectangles(built_in->client_rectangle);
    }
}

int LAYOUT_LIST::AssignUserList(KOBJ* value) {
    auto* list = dynamic_cast<LAYOUT_LIST*>(value);
    if (!list)
        return 0;
    g_user = KPTR<LAYOUT_LIST>(list);
    LAYOUT_LIST* built_in = Get();
    KPTR<LAYOUT_LIST> combined(new LAYOUT_LIST);
    // Built-in slots are copied with their nulls, so the first user layout always lands at index
    // kBuiltInSlots. RebuildBuiltIns relies on this when it overwrites the leading slots. Layouts
    // added to the user list later do not appear here until it is assigned again.
    combined->layouts = built_in->layouts;
    for (const KPTR<LAYOUT>& layout : list->layouts)
        combined->layouts.push_back(layout);
    combined->current_name = built_in->current_name;
    RECT client{0, 0, 0, 0};
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && frame->m_hWnd)
        frame->GetClientRect(&client);
    combined->ComputeRectangles(client);
    g_combined = combined;
    return 1;
}

int LAYOUT_LIST::ShowDocument(int kind, int show, int activate, int channel, int visibility, int number, int all) {
    LAYOUT_ITEM item(kind, channel, visibility, number, all);
    // This runs for hiding as well: with no matching window the document is made first and its
    // window then hidden. Windows that already exist are not moved.
    if (!item.HasWindow()) {
        FOLIO_DOC* document = item.CreateDocument();
        if (!document)
            return 0;
        item.rectangle = DefaultWindowRect(document);
        // Arrange passes over frames whose show_flag is 0, so the flag is set first. The search
        // ignores visibility because the new window need not be showing yet.
        for (CHILD_FRAME* frame : item.Frames(true))
            frame->show_flag = 1;
        item.Arrange();
    }
    // Must come after Arrange, which leaves the windows it places hidden.
    item.Show(show);
    if (show && activate) {
        std::vector<CHILD_FRAME*> frames = item.Frames();
        if (!frames.empty()) {
            CHILD_FRAME* first = frames.front();
            // A disabled window is enabled just for the activation and then disabled again, so its
            // state is the same afterwards.
            const bool disabled = !first->IsWindowEnabled();
            if (disabled)
                first->EnableWindow(TRUE);
            first->MDIActivate();
            if (disabled)
                first->EnableWindow(FALSE);
        }
    }
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get())
        frame->LayoutPanels();
    return 1;
}

// ---- commands ----------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kChoiceDefault = kTypeChoice | kParConstantDefault;
// The values are the channel codes that LAYOUT_ITEM::Match tests, so "current" is 3 and "any" is 2
// despite their order here. kChoiceLast has to stay on the final entry.
constexpr EnumChoice kChannels[] = {{"a", 0, nullptr, 0, 0},
                                    {"b", 1, nullptr, 0, 0},
                                    {"current", 3, nullptr, 0, 0},
                                    {"any", 2, nullptr, kChoiceLast, 0}};

// The kinds' enumeration is filled when the commands are installed.
ParamRecord g_view_show_params[] = {
    {"type", nullptr, kTypeChoice, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"number", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kChoiceDefault, nullptr, kChannels, nullptr, 3, nullptr, 0, nullptr, 0},
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"activate", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1,
     nullptr, 0, nullptr, 0},
};
// The records follow the order of view_hide's arguments. There is no activate entry, so kParLast
// sits on "all".
ParamRecord g_view_hide_params[] = {
    {"type", nullptr, kTypeChoice, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"number", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kChoiceDefault, nullptr, kChannels, nullptr, 3, nullptr, 0, nullptr, 0},
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};

// Activation is not recorded while the window commands place windows.
struct SuppressedRecording {
    // Keeps the earlier setting and restores it on leaving the scope, so a command run inside
    // another does not switch recording back on too soon.
    SuppressedRecording() : previous(SetRecordSuppressed(1)) {}
    ~SuppressedRecording() { SetRecordSuppressed(previous); }
    int previous;
};

void view_show(std::int32_t type, std::int32_t number, std::int32_t channel, std::int32_t all, std::int32_t activate) {
    SuppressedRecording quiet;
    LAYOUT_LIST::ShowDocument(type, 1, activate, channel, kAnyWindow, number, all);
}

void view_hide(std::int32_t type, std::int32_t number, std::int32_t channel, std::int32_t all) {
    SuppressedRecording quiet;
    LAYOUT_LIST::ShowDocument(type, 0, 0, channel, kAnyWindow, number, all);
}

// Hands out the user list alone, so reading the variable and assigning it back does not duplicate
// the built-ins.
void get_layout_list(KVAL* destination, SYSVAR*) { k_set_object(LAYOUT_LIST::GetUserList(), destination); }

int set_layout_list(KVAL* value, SYSVAR*) { return LAYOUT_LIST::AssignUserList(k_object_or_null(value)); }

}  // namespace

void InstallLayoutCommands() {
    // Index 0 must remain the "type" record in both tables. The choices are refreshed on every
    // call and are in place before the handlers are first installed, while the static below keeps
    // the installation itself to one run.
    g_view_show_params[0].choices = DocRegistry::AllKinds();
    g_view_hide_params[0].choices = DocRegistry::AllKinds();
    static const bool installed = [] {
        InstallHandler<&view_show>("view_show", g_view_show_params);
        InstallHandler<&view_hide>("view_hide", g_view_hide_params);
        SetSysvarRoutines("layout_list", get_layout_list, set_layout_list);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
