/*
 * Fills a graphic document's command table with pairs of lambdas: one carries the command out, the
 * other sets the enabled state, check mark or text of its menu item. Commands that edit the title
 * mainly go through the call_ functions inside Run, so that a refusal ends on the status line.
 * State such as the current node, selection, handle mode or justification is read afresh whenever
 * a lambda runs, because the table is filled once and then outlives many changes. The remaining
 * functions work out that state from the node tree, or build the box and look of a new layer
 * before handing it to the matching call.
 */
#include "titler/ui/view/graphic_doc_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/object/trace.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "titler/control/control_module.h"
#include "titler/klang/command_calls.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/text_form.h"
#include "titler/model/aligner.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/marker.h"
#include "titler/model/preference.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"
#include "titler/render/picture_file.h"
#include "titler/render/typeface.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/cursors.h"
#include "titler/ui/panels/background_dialog.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/find_replace_box.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {

namespace {

constexpr std::uint32_t kRecord = kPerformNow;

KVAL I(int value) { return KVAL(std::int32_t(value)); }
// The cast gives the null a type, so the value is made as an object reference with nothing in it.
// It fills the object arguments of a call that are left out.
KVAL None() { return KVAL(static_cast<KOBJ*>(nullptr)); }

// Handed unchanged to call_layer_position, so the numbers must stay the ones that command
// understands.
enum : int { kPositionForward = 6, kPositionBackward = 7, kPositionToFront = 8, kPositionToBack = 9 };
// Stands for the axis that a justify call is to leave as it is, so one command can set the
// horizontal part without touching the vertical one, and the other way round.
constexpr int kUnchanged = 10;

// Runs a command of the table; a refusal is shown on the status line, never thrown out of the
// window procedure.
template <typename F>
void Run(KGEN_DOC* document, F&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        // The trace is written before the view is looked up, so a document without a view still
        // leaves a record of the refusal.
        TracePrintf("graphic document command - %s\n", error.what());
        if (KGEN_VIEW* view = GetDocumentView(document))
            view->ReportCommandError(error.what());
    }
}

// Every graphic document's markers are made again (the handle mode changed).
void RebuildMarkers(KGEN_DOC* document, bool erase) {
    // Works on the view of the given document alone and does nothing when it has none. The list is
    // emptied before Refresh fills it, so markers of the former mode do not stay beside the new
    // ones.
    if (KGEN_VIEW* view = GetDocumentView(document)) {
        view->GetMarkerList()->Clear();
        view->GetMarkerList()->Refresh();
        // TRUE has the window background erased before the next painting, FALSE paints over what
        // is there.
        if (erase)
            view->Invalidate(TRUE);
        else
            view->Invalidate(FALSE);
    }
}

FIELD* CurrentField(KGEN_DOC* document) {
    // CurrentTextField takes no document, so its answer is used only while this document is the
    // active one. Without the test a command of one title could read or change the text field of
    // another.
    if (ActiveGraphicDoc() != document)
        return nullptr;
    return CurrentTextField(false);
}

// A null node gives false, since dynamic_cast of a null pointer is null; callers may pass the
// current node unchecked.
bool IsTextNode(DNODE* node) { return dynamic_cast<FIELD*>(node) || dynamic_cast<LETTER*>(node); }

// The (horizontal, vertical) pairs of the place commands, kCommandTitlePlaceFree on, index 0 to 9.
constexpr int kLayerJustify[10][2] = {
    {kJustifyOff, kJustifyOff},      {kJustifyLeft, kJustifyBottom},  {kJustifyCenter, kJustifyBottom},
    {kJustifyRight, kJustifyBottom}, {kJustifyLeft, kJustifyCenter},  {kJustifyCenter, kJustifyCenter},
    {kJustifyRight, kJustifyCenter}, {kJustifyLeft, kJustifyTop},     {kJustifyCenter, kJustifyTop},
    {kJustifyRight, kJustifyTop}};
// Indexed by the distance of a command from kCommandTitleHorizontalOff, so the order here and the
// run of command numbers must change together.
constexpr int kTextHorizontal[6] = {kJustifyOff, kJustifyLeft, kJustifyCenter, kJustifyRight, kJustifyFull, kJustifySpread};
// Indexed from kCommandTitleVerticalTop. Unlike the horizontal list, this one has the off value
// last, at index 4.
constexpr int kTextVertical[5] = {kJustifyTop, kJustifyCenter, kJustifyBottom, kJustifyFull, kJustifyOff};

// What `clear` clears, and the document it works on.
enum : int { kClearWhatGraphic = 1, kClearWhatBackground = 3, kCurrentDocument = -1 };

// A picture chosen in the file dialog, placed as a textured rectangle layer.
void PlacePicture(KGEN_DOC* document) {
    // Both strings stay in locals because the dialog is given bare pointers into them and needs
    // them until DoModal is over.
    const std::string extension = LoadTranslatedString(ids::kTitlerBackgroundDialogExtension);
    const std::string filter = LoadTranslatedString(ids::kTitlerBackgroundDialogFilter);
    CFileDialog open(TRUE, extension.c_str(), nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(),
                     GetDocumentView(document));
    if (open.DoModal() == IDOK)
        PlacePictureFile(document, open.GetPathName());
}

// The first selected node when it is a rectangle layer.
RECTANGLE* FirstSelectedRectangle(KGEN_DOC* document) {
    // The walk ends at the first selected node whatever its type. With a text field selected ahead
    // of a rectangle in tree order the result is null, although a rectangle is selected too.
    if (ROOT* root = document->GetRoot())
        for (KNODE* k = root; k; k = KNODE::NextInOrder(k, false))
            if (auto* node = dynamic_cast<DNODE*>(k); node && node->IsSelected())
                return dynamic_cast<RECTANGLE*>(node);
    return nullptr;
}

// The four orientation commands, kCommandTitleLeftToRight on: the style's font takes the
// orientation, as a typed command line.
void SetTextOrientation(int orientation) {
    // The names stand in the order of the orientation values from kLeftToRight on, because the
    // value minus kLeftToRight is the index.
    static const char* const kNames[] = {"left_to_right", "right_to_left", "top_to_bottom", "top_to_bottom_rotated"};
    STYLE_DOC* style = GetStyleDoc(false);
    FONT* font = style ? style->GetFont() : nullptr;
    // The range test keeps the index into kNames between 0 and 3. An orientation the font already
    // has ends here too, so no command line is run for it.
    if (!font || font->orientation == orientation || orientation < kLeftToRight || orientation > kTopToBottomRotated)
        return;
    // For kLeftToRight + 2 the line reads "font_edit orientation=top_to_bottom".
    const std::string line = std::string("font_edit orientation=") + kNames[orientation - kLeftToRight];
    k_execute_learned(line.c_str());
}

// The orientation commands apply to one text field of a single row, whole or by its letters.
bool OrientationApplies(KGEN_DOC* document) {
    FIELD* field = CurrentField(document);
    if (!field || field->CountRows() > 1)
        return false;
    // Letters of the field itself may be selected along with it. Another selected node, be it a
    // second field, a rectangle or a letter of another field, makes the answer false and ends the
    // walk.
    bool other = false;
    if (ROOT* root = document->GetRoot())
        for (KNODE* k = root; k && !other; k = KNODE::NextInOrder(k, false))
            if (auto* node = dynamic_cast<DNODE*>(k); node && node->IsSelected() && node != field &&
                                                       !(dynamic_cast<LETTER*>(node) && node->Parent() == field))
                other = true;
    return !other;
}

// The first selected rectangle layer gives way to one of its look that covers the whole frame.
void full_screen() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    LAYER* current = document->GetCurrentLayer();
    RECTANGLE* old = FirstSelectedRectangle(document);
    if ((current && current->GetLock()) || !old)
        return;
    // The box is the whole screen rectangle, not the safe title box that new layers are sized by.
    const ScreenBox& screen = GetScreenBox();
    KPTR<FBOX> box = new FBOX(screen.left, screen.top, screen.right, screen.bottom);
    // The new rectangle takes over the look and the button information of the old one; only its
    // box is new.
    KPTR<RECTANGLE> made = new RECTANGLE(box.get(), old->GetLook(false), nullptr, 0, 1, 0, old->GetButtonInfo());
    const DPOINT centre = made->GetBox().Center();
    made->MoveOrigin(centre.x, centre.y, 0, false);
    // The new layer is attached while the old one is still in the tree, as its neighbour marks the
    // place. Detaching first would lose that position in the stacking order. The old pointer is
    // not used after Detach, which may drop the last hold on the node.
    old->AttachUndoable(made.get(), kAttachAfter);
    old->Detach();
    document->SetCurrentNode(made.get());
    document->SelectAll(0);
    RebuildMarkers(document, false);
}

// The fonts the style queries look at, in tree order.
std::vector<FONT*> StyledFonts(KGEN_DOC* document) {
    std::vector<FONT*> fonts;
    if (!document)
        return fonts;
    DNODE* current = document->CurrentNode();
    // With nothing selected, or with the current node an unselected letter, the style document's
    // font is the only one looked at. The list is empty when there is no such font.
    if (!document->HasSelection() || (dynamic_cast<LETTER*>(current) && !current->IsSelected())) {
        if (STYLE_DOC* style = GetStyleDoc(false); style && style->FontSlot())
            fonts.push_back(style->FontSlot());
        return fonts;
    }
    if (ROOT* root = document->GetRoot())
        for (KNODE* k = root; k; k = KNODE::NextInOrder(k, false)) {
            auto* node = dynamic_cast<DNODE*>(k);
            // The root can be selected like other nodes but has no text of its own to add.
            if (!node || !node->IsSelected() || dynamic_cast<ROOT*>(node))
                continue;
            if (auto* letter = dynamic_cast<LETTER*>(node)) {
                // A letter whose field is selected as well is left to the field branch below,
                // which adds all letters of the field. Otherwise a selected field with three
                // selected letters would give six fonts and not three.
                if (letter->GetFont() && !(letter->GetField() && letter->GetField()->IsSelected()))
                    fonts.push_back(letter->GetFont());
            } else if (auto* field = dynamic_cast<FIELD*>(node)) {
                // An empty field answers with its own font. As soon as it has letters, only their
                // fonts count, because these can differ from the field's.
                if (!field->FirstLetter() && field->GetFont())
                    fonts.push_back(field->GetFont());
                for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter())
                    if (l->GetFont())
                        fonts.push_back(l->GetFont());
            }
        }
    return fonts;
}

}  // namespace

std::string CursorPositionText(KGEN_DOC* document) {
    const PREFERENCE* preference = PREFERENCE::Get();
    // Without a preference object the position is given in pixels.
    if (!preference || preference->cursor_unit == kCursorPixels) {
        const DPOINT pixel = document->GetCursorPixel();
        char text[128];
        // The translated text is the format string, so each translation must take two integers,
        // the line first and the column second. Adding 0.5 before the cut to int rounds to the
        // nearest pixel: 12.6 becomes 13, 12.4 stays 12.
        std::snprintf(text, sizeof text, LoadTranslatedString(ids::kMacroLineColumn).c_str(), int(pixel.y + 0.5),
                      int(pixel.x + 0.5));
        return text;
    }
    const DPOINT at = document->GetCursorPosition();
    std::string x, y;
    FormatReal(x, RoundToScreenStep(at.x, 1000));
    FormatReal(y, RoundToScreenStep(at.y, 1000));
    return "X: " + x + " Y: " + y;
}

// The member pointer names the FONT setting to test, so one function serves for several styles.
// The result is 0 when no font has it, 1 when all have it and 2 when they differ: two of three
// fonts give 2.
int TextStyleState(KGEN_DOC* document, std::uint8_t FONT::*setting) {
    const std::vector<FONT*> fonts = StyledFonts(document);
    const auto with = std::count_if(fonts.begin(), fonts.end(), [setting](FONT* font) { return font->*setting != 0; });
    // The test for zero comes first so that an empty list gives 0. Compared with the size first,
    // none out of none would pass for all.
    return with == 0 ? 0 : std::size_t(with) == fonts.size() ? 1 : 2;
}

bool TypefaceOffersStyle(KGEN_DOC* document, bool bold) {
    const std::vector<FONT*> fonts = StyledFonts(document);
    if (fonts.empty())
        return false;
    // Only the first font in tree order is asked, even when the selection mixes typefaces. The
    // KPTR holds the typeface while its flags are read.
    KPTR<TYPEFACE> face = fonts.front()->GetTypeface();
    return face && (bold ? face->has_bold_face : face->has_italic_face);
}

// full_screen is local to this file, so installing it here by name is how the command system gets
// to reach it.
void InstallFullScreenCommand() { InstallHandler<&full_screen>("full_screen"); }

// The inverse of kLayerJustify: rows start at 1 for bottom, 4 for centre and 7 for top, and the
// column adds 0 to 2. Right and centre give 4 + 2 = 6, and entry 6 of the table is that pair. If
// either axis is off or has some other value the result is 0, the free place.
int JustifyIndex(int horizontal, int vertical) {
    const int column = horizontal == kJustifyLeft ? 0 : horizontal == kJustifyCenter ? 1 : horizontal == kJustifyRight ? 2 : -1;
    const int row = vertical == kJustifyTop ? 7 : vertical == kJustifyCenter ? 4 : vertical == kJustifyBottom ? 1 : -1;
    return column < 0 || row < 0 ? 0 : row + column;
}

int CurrentJustifyIndex(KGEN_DOC* document) {
    // Several selected layers, or a selected one that is no text field: where the box around them
    // stands in the safe title box.
    int selected = 0;
    // Only direct children of the root are counted, so selected letters inside a field do not make
    // it a selection of several.
    bool other_than_field = false;
    DBOX around;
    if (ROOT* root = document->GetRoot())
        for (KNODE* k = root->FirstChild(); k; k = k->Next())
            if (auto* layer = dynamic_cast<LAYER*>(k); layer && layer->IsSelected()) {
                // Each box is carried through its layer's global matrix first, since boxes of
                // moved or scaled layers can be joined only in common coordinates.
                const DBOX box = layer->GetBox().Transform(layer->GetGlobalMatrix());
                // The first box replaces the default one, so an initial value never enters the
                // union. Vertical values grow upwards here, which is why the top takes the larger
                // and the bottom the smaller: tops of 50 and 80 give 80.
                around = selected++ ? DBOX{std::min(around.left, box.left), std::max(around.top, box.top),
                                           std::max(around.right, box.right), std::min(around.bottom, box.bottom)}
                                    : box;
                other_than_field = other_than_field || !dynamic_cast<FIELD*>(layer);
            }
    if (selected > 1 || other_than_field) {
        const DBOX safe = SafeTitleBox();
        // The tolerance follows the screen height, 0.001 for a height of 1000, so that rounding in
        // the matrix products does not turn an aligned box into a free one.
        const double tolerance = 1e-6 * ScreenHeight();
        auto same = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
        // Edges are tested before the centre. A box exactly as wide as the safe box matches all
        // three and is reported as left.
        const int horizontal = same(around.left, safe.left)                        ? kJustifyLeft
                               : same(around.right, safe.right)                    ? kJustifyRight
                               : same(around.Center().x, safe.Center().x)          ? kJustifyCenter
                                                                                   : kJustifyOff;
        const int vertical = same(around.top, safe.top)                            ? kJustifyTop
                             : same(around.bottom, safe.bottom)                    ? kJustifyBottom
                             : same(around.Center().y, safe.Center().y)            ? kJustifyCenter
                                                                                   : kJustifyOff;
        return JustifyIndex(horizontal, vertical);
    }
    // A single selected field, or no selected layer at all, is judged by stored settings and not
    // by where the box stands. These are horizontal2 and vertical2; the text commands read the
    // separate horizontal and vertical.
    FIELD* field = CurrentField(document);
    return field ? JustifyIndex(field->horizontal2, field->vertical2) : 0;
}

void CreateRectangleLayer(KGEN_DOC* document, TEXTURE* texture) {
    const DBOX safe = SafeTitleBox();
    // Half the safe box in each direction. A safe box of 800 by 600 gives 400 by 300, and with y
    // at 0 a box from -200 to 200 across and from 150 down to -150.
    double w = safe.Width() / 2, h = safe.Height() / 2;
    const ScreenBox& screen = GetScreenBox();
    // The distance of the visible part's top from the top of the screen box. Adding it to top and
    // bottom alike moves the layer into view without changing its height: at -100 the box above
    // runs from 50 to -250.
    const double y = ViewBoxOrFrame(document).top - screen.top;
    KPTR<LOOK> look;
    if (texture) {
        // The picture fills the face; the layer takes the picture's proportions.
        look = new LOOK;
        look->InsertDetail(new FACE(texture, 10, 0, kExportThis, 0), 0);
        PICTURE_FILE probe;
        probe.Open(texture->Name(), 0, false);
        // FitAspect changes w and h in place, so it has to run before the box is built from them.
        // The layer stays centred because the box uses half of each on either side.
        probe.FitAspect(&w, &h);
        probe.Close();
    }
    KPTR<FBOX> box = new FBOX(-w / 2, h / 2 + y, w / 2, -h / 2 + y);
    call_rectangle(kRecord, Args({KVAL(box.get()), look ? KVAL(look.get()) : None(), None(), I(0), I(1), I(1),
                                  I(texture ? 0 : 1), I(0), None()}));
}

bool PlacePictureFile(KGEN_DOC* document, const std::string& path) {
    std::error_code error;
    // The overload with an error code makes a path that cannot be examined count as not found,
    // where the other one would throw.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        KiroModule::Get().DoMessageBox(ModelMessage(kMsgPictureNotFound, path.c_str()), MB_OK);
        return false;
    }
    PICTURE_FILE picture;
    picture.Open(path, 0, false);
    // The verdict is taken while the picture is open and kept, so that Close is reached for usable
    // and unusable pictures alike.
    const bool usable = picture.type != kPictureUnsupported && !picture.size_record.IsEmpty();
    picture.Close();
    if (!usable) {
        KiroModule::Get().DoMessageBox(ModelMessage(kMsgPictureUnusable, path.c_str()), MB_OK);
        return false;
    }
    KPTR<TEXTURE> texture(new TEXTURE(path, 100, kGroupLetter, 1, 1, 0, 0, false, kAspectScale, kResolutionFullScreen,
                                      false, kAspectScale));
    // Success is judged by counting: with 3 layers before, only 4 afterwards give true. A refusal
    // that is thrown passes on to the caller, which for the file dialog's path is Run.
    const int layers = document->GetLayerCount();
    CreateRectangleLayer(document, texture.get());
    return document->GetLayerCount() == layers + 1;
}

void CreateEllipseLayer(KGEN_DOC* document) {
    // A quarter of the safe height serves as radius in both directions, so the new ellipse starts
    // as a circle. A safe height of 600 gives 150, a circle 300 across.
    const double x = SafeTitleBox().Height() / 4;
    const ScreenBox& screen = GetScreenBox();
    const double y = ViewBoxOrFrame(document).top - screen.top;
    KPTR<FBOX> box = new FBOX(-x, x + y, x, -x + y);
    call_ellipse(kRecord, Args({KVAL(box.get()), None(), None(), I(0), I(1), I(1), I(1), I(0), None()}));
}

void InstallGraphicDocumentCommands(KGEN_DOC* document) {
    if (!document)
        return;
    CommandTable& table = document->Commands();
    // A document that has its table already keeps it.
    CCmdUI probe;
    // The add rectangle command stands for the whole set: if the table can update it, everything
    // below was installed earlier. It must therefore stay among the commands registered here.
    probe.m_nID = ids::kCommandTitleAddRectangle;
    if (table.RunUpdate(&probe))
        return;
    // A lambda and not a value, because the current node changes between commands. The handlers
    // keep the bare document pointer, so the table must not be run once the document is gone.
    auto current = [document] { return document->CurrentNode(); };

    table.On(ids::kCommandTitleBackgroundDialog,
             [=] { OpenBackgroundDialog(document, GetDocumentView(document)); })
        .Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(ids::kCommandTitleSelectField,
             [=] { Run(document, [] { call_select(kRecord, Args({I(kSelectField)})); }); })
        .Update([=](CCmdUI* ui) { ui->Enable(IsTextNode(current())); });
    table.On(ids::kCommandTitleSelectLayers,
             [=] { Run(document, [] { call_select(kRecord, Args({I(kSelectLayers)})); }); })
        .Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(ids::kCommandTitleVerticalScroll, [=] {
             // The second value is the opposite of the present state, read when the command runs,
             // so the same command switches the roll on and off.
             Run(document, [=] { call_scroll(kRecord, Args({I(2), I(document->IsRoll() ? 0 : 1)})); });
         }).Update([=](CCmdUI* ui) { ui->SetCheck(document->IsRoll() ? 1 : 0); });
    table.On(ids::kCommandTitleStatusFlagToggle, [] { SetStatusBarMode(GetStatusBarMode() ? 0 : 1); });
    table.On(ids::kCommandSelectAll, [=] {
             Run(document, [=] {
                 // With a letter as current node the command takes letters, otherwise it takes the
                 // layers.
                 call_select(kRecord, Args({I(dynamic_cast<LETTER*>(current()) ? kSelectLetters : kSelectLayers)}));
             });
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(ids::kCommandDelete,
             [=] { Run(document, [] { call_text_delete(kRecord, Args({I(kSelectSelected)})); }); })
        .Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    for (int index = 0; index < 10; ++index) {
        table.On(UINT(ids::kCommandTitlePlaceFree + index), [=] {
                 // Choosing the place that already shows the check mark runs no command.
                 if (index == CurrentJustifyIndex(document))
                     return;
                 Run(document, [=] {
                     call_justify_layer(kRecord, Args({I(kLayerJustify[index][0]), I(kLayerJustify[index][1])}));
                 });
             }).Update([=](CCmdUI* ui) {
            DNODE* node = current();
            ui->SetCheck(CurrentJustifyIndex(document) == index ? 1 : 0);
            // A letter as current node is enough even when it is not selected, as while typing in
            // a field.
            ui->Enable(node && (node->IsSelected() || dynamic_cast<LETTER*>(node)));
        });
    }
    // The command numbers from kCommandTitleHorizontalOff must follow each other without a gap, in
    // the order of kTextHorizontal. The index is captured by value, so each handler keeps its own.
    for (int i = 0; i < 6; ++i)
        table.On(UINT(ids::kCommandTitleHorizontalOff + i), [=] {
                 if (CurrentField(document))
                     Run(document, [=] { call_justify_layer(kRecord, Args({I(kTextHorizontal[i]), I(kUnchanged)})); });
             }).Update([=](CCmdUI* ui) {
            FIELD* field = CurrentField(document);
            ui->SetCheck(field && field->horizontal == kTextHorizontal[i] ? 1 : 0);
        });
    for (int i = 0; i < 5; ++i)
        table.On(UINT(ids::kCommandTitleVerticalTop + i), [=] {
                 if (CurrentField(document))
                     Run(document, [=] { call_justify_layer(kRecord, Args({I(kUnchanged), I(kTextVertical[i])})); });
             }).Update([=](CCmdUI* ui) {
            FIELD* field = CurrentField(document);
            ui->SetCheck(field && field->vertical == kTextVertical[i] ? 1 : 0);
        });
    // The find box acts on the current title only.
    auto is_current = [document] { return ActiveGraphicDoc() == document; };
    table.On(ids::kCommandTitleFind, [=] {
             if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && is_current())
                 frame->ShowFindReplace(TRUE);
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(ids::kCommandTitleFindNext, [=] {
             if (FindReplaceBox* box = FindReplaceBox::Current(); box && is_current())
                 box->FindNext();
         }).Update([](CCmdUI* ui) { ui->Enable(!FindReplaceBox::KeptState().find_text.empty()); });
    table.On(ids::kCommandTitleReplace, [=] {
             if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && is_current())
                 frame->ShowFindReplace(FALSE);
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(ids::kCommandTitleAddRectangle, [=] { Run(document, [=] { CreateRectangleLayer(document); }); })
        .Update([](CCmdUI* ui) {
            ui->Enable(TRUE);
            ui->SetCheck(GetCreationTool() == kToolRectangle ? 1 : 0);
        });
    table.On(ids::kCommandTitleAddEllipse, [=] { Run(document, [=] { CreateEllipseLayer(document); }); })
        .Update([](CCmdUI* ui) {
            ui->Enable(TRUE);
            ui->SetCheck(GetCreationTool() == kToolEllipse ? 1 : 0);
        });
    const std::pair<UINT, int> order[] = {{ids::kCommandTitleBringForward, kPositionForward},
                                          {ids::kCommandTitleToFront, kPositionToFront},
                                          {ids::kCommandTitleToBack, kPositionToBack},
                                          {ids::kCommandTitleSendBackward, kPositionBackward}};
    // Named copies, not structured bindings: lambdas capture these with every compiler.
    for (const auto& entry : order) {
        const int position = entry.second;
        table.On(entry.first, [=] {
            Run(document, [=] {
                call_layer_position(kRecord, Args({I(position), I(kNoInt)}));
                if (position == kPositionToBack)
                    document->SelectAll(0);
            });
        });
    }
    const std::pair<UINT, int> modes[] = {{ids::kCommandTitleInertHandles, kHandleInert},
                                          {ids::kCommandTitleSpacingHandles, kHandleSpacing},
                                          {ids::kCommandTitleScaleHandles, kHandleScale},
                                          {ids::kCommandTitleSizeHandles, kHandleSize}};
    for (const auto& entry : modes) {
        const int mode = entry.second;
        table.On(entry.first, [=] {
                 // The mode is set before the markers are made again, so that Refresh already
                 // finds the new one. Switching to spacing or size handles also erases the
                 // background.
                 SetHandleMode(mode);
                 RebuildMarkers(document, mode == kHandleSpacing || mode == kHandleSize);
             }).Update([=](CCmdUI* ui) {
            ui->SetCheck(GetHandleMode() == mode ? 1 : 0);
            if (mode == kHandleSpacing)
                ui->Enable(TRUE);
        });
    }
    table.On(ids::kCommandTitleStatusFlagClear, [] { SetStatusBarMode(0); })
        .Update([](CCmdUI* ui) { ui->SetCheck(GetStatusBarMode() == 0); });
    table.On(ids::kCommandTitleStatusFlagSet, [] { SetStatusBarMode(1); })
        .Update([](CCmdUI* ui) { ui->SetCheck(GetStatusBarMode() == 1); });
    table.On(ids::kCommandTitlePlacePicture, [=] { Run(document, [=] { PlacePicture(document); }); })
        .Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(ids::kCommandTitleClearBackground, [=] {
             ClearStatusIfAuto();
             Run(document, [] { call_clear(kRecord, Args({I(kClearWhatBackground), I(kCurrentDocument)})); });
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(ids::kCommandEditClearAll, [=] {
             ClearStatusIfAuto();
             Run(document, [] { call_clear(kRecord, Args({I(kClearWhatGraphic), I(kCurrentDocument)})); });
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    for (UINT id : {ids::kCommandTitleRebuildMarkers1, ids::kCommandTitleRebuildMarkers2})
        table.On(id, [=] { RebuildMarkers(document, false); });
    // Saving and saving as are operations that do nothing for a graphic; printing leaves its item alone.
    for (UINT id : {ids::kCommandFileSave, ids::kCommandFileSaveAs})
        table.On(id, [] {});
    table.UpdateOnly(ids::kCommandFilePrint, ids::kCommandFilePrint, [](CCmdUI*) {});
    table.UpdateOnly(ids::kCommandTitleCursorPosition, ids::kCommandTitleCursorPosition, [=](CCmdUI* ui) {
        ui->Enable(TRUE);
        // A document without a view still gets its position text; only a drag in progress holds it
        // back.
        KGEN_VIEW* view = GetDocumentView(document);
        if (view && view->IsDragActive())
            return;  // the drag's own feedback holds the line
        ui->SetText(CursorPositionText(document));
    });
    table.On(ids::kCommandTitleFillFrame, [=] {
             // Tested again here and not only in the update, because the selection can change
             // between the two and a command can arrive without its menu item having been updated.
             if (FirstSelectedRectangle(document))
                 Run(document, [] { call_full_screen(kRecord); });
         }).Update([=](CCmdUI* ui) {
        // The document always draws in its first mode here, the one the command asks for.
        ui->Enable(FirstSelectedRectangle(document) != nullptr);
    });
    for (int i = 0; i < 4; ++i) {
        // Command numbers and orientation values run side by side from their first entries, so
        // both have to keep the same order.
        const int orientation = kLeftToRight + i;
        table.On(UINT(ids::kCommandTitleLeftToRight + i),
                 [=] { Run(document, [=] { SetTextOrientation(orientation); }); })
            .Update([=](CCmdUI* ui) {
                // The check mark shows the orientation of the field's font, and without a field no
                // item is checked.
                FIELD* field = CurrentField(document);
                FONT* font = field ? field->GetFont() : nullptr;
                ui->SetCheck(font && font->orientation == orientation ? 1 : 0);
                ui->Enable(OrientationApplies(document));
            });
    }
    // Aligning, spacing and sizing are offered only when they would change something.
    const std::pair<UINT, int> aligns[] = {
        {ids::kCommandTitleAlignLeft, kAlignLeft}, {ids::kCommandTitleAlignCenter, kAlignCenter},
        {ids::kCommandTitleAlignRight, kAlignRight}, {ids::kCommandTitleAlignTop, kAlignTop},
        {ids::kCommandTitleAlignMiddle, kAlignMiddle}, {ids::kCommandTitleAlignBottom, kAlignBottom}};
    for (const auto& entry : aligns) {
        const int part = entry.second;
        // A fresh ALIGNER for each update measures the selection as it is at that moment; one kept
        // in the lambda could answer for an earlier one.
        table.On(entry.first, [=] { Run(document, [=] { call_align(kRecord, Args({I(part)})); }); })
            .Update([=](CCmdUI* ui) { ui->Enable(ALIGNER(document).WouldAlign(part) != 0); });
    }
    for (int direction : {kSpaceAcross, kSpaceDown})
        table.On(UINT(ids::kCommandTitleSpaceAcross + direction),
                 [=] { Run(document, [=] { call_even_space(kRecord, Args({I(direction)})); }); })
            .Update([=](CCmdUI* ui) { ui->Enable(ALIGNER(document).WouldEvenSpace(direction) != 0); });
    const std::pair<UINT, int> sames[] = {{ids::kCommandTitleSameWidth, kSameWidth},
                                          {ids::kCommandTitleSameHeight, kSameHeight},
                                          {ids::kCommandTitleSameSize, kSameSize}};
    for (const auto& entry : sames) {
        const int dimension = entry.second;
        table.On(entry.first, [=] { Run(document, [=] { call_make_same(kRecord, Args({I(dimension)})); }); })
            .Update([=](CCmdUI* ui) { ui->Enable(ALIGNER(document).WouldMakeSame(dimension) != 0); });
    }
    table.On(ids::kCommandNewMenu, [=] {
        // Library, view and frame are looked up separately, and whichever is absent is passed over
        // without stopping the others.
        if (KiroLibrary* library = GetLibrary()) {
            library->SelectAlbum(kAlbumButtons);
            library->Invalidate(TRUE);
        }
        if (KGEN_VIEW* view = GetDocumentView(document))
            view->Invalidate(FALSE);
        if (FOLIO_FRAME* frame = FOLIO_FRAME::Get())
            frame->RequestIdle();
    });
    const int text_justify[3] = {kJustifyLeft, kJustifyCenter, kJustifyRight};
    for (int i = 0; i < 3; ++i)
        table.On(UINT(ids::kCommandTitleJustifyLeft + i), [=] {
                 FIELD* field = CurrentField(document);
                 // No current field counts as off. That differs from left, centre and right, so
                 // the command is still run then and no item is checked.
                 const int now = field ? int(field->horizontal) : int(kJustifyOff);
                 if (now != text_justify[i])
                     Run(document, [=] { call_justify_text(kRecord, Args({I(text_justify[i]), I(kUnchanged)})); });
             }).Update([=](CCmdUI* ui) {
            FIELD* field = CurrentField(document);
            ui->Enable(TRUE);
            ui->SetCheck((field ? int(field->horizontal) : int(kJustifyOff)) == text_justify[i] ? 1 : 0);
        });
    // In the order of the commands from kCommandTitleShrinkToFit on, which index this list.
    const int sizes[4] = {kShrinkToFit, kScaleToFit, kGrowHeight, kGrowWidth};
    for (int i = 0; i < 4; ++i)
        table.On(UINT(ids::kCommandTitleShrinkToFit + i), [=] {
                 FIELD* field = CurrentField(document);
                 if (!field)
                     return;
                 // Choosing the value that is set already goes back to growing in height, and for
                 // growing in height itself to growing in width.
                 int wanted = sizes[i];
                 if (field->auto_size == wanted)
                     wanted = wanted == kGrowHeight ? kGrowWidth : kGrowHeight;
                 Run(document, [=] { call_field_size(kRecord, Args({I(wanted)})); });
             }).Update([=](CCmdUI* ui) {
            FIELD* field = CurrentField(document);
            ui->Enable(TRUE);
            ui->SetCheck(field && field->auto_size == sizes[i] ? 1 : 0);
        });
}

}  // namespace fw::titler
