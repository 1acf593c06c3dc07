#include "titler/ui/view/graphic_doc_commands.h"

#include "platform/object/trace.h"
#include "titler/klang/command_calls.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/marker.h"
#include "titler/model/text_edit.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/panels/find_replace_box.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {

namespace {

constexpr std::uint32_t kRecord = kPerformNow;

KVAL I(int value) { return KVAL(std::int32_t(value)); }
KVAL None() { return KVAL(static_cast<KOBJ*>(nullptr)); }

enum : int { kPositionForward = 6, kPositionBackward = 7, kPositionToFront = 8, kPositionToBack = 9 };
constexpr int kUnchanged = 10;

// Runs a command of the table; a refusal is shown on the status line, never thrown out of the
// window procedure.
template <typename F>
void Run(KGEN_DOC* document, F&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        TracePrintf("graphic document command - %s\n", error.what());
        if (KGEN_VIEW* view = GetDocumentView(document))
            view->ReportCommandError(error.what());
    }
}

// Every graphic document's markers are made again (the handle mode changed).
void RebuildMarkers(KGEN_DOC* document, bool erase) {
    if (KGEN_VIEW* view = GetDocumentView(document)) {
        view->GetMarkerList()->Clear();
        view->GetMarkerList()->Refresh();
        if (erase)
            view->Invalidate(TRUE);
        else
            view->Invalidate(FALSE);
    }
}

FIELD* CurrentField(KGEN_DOC* document) {
    if (ActiveGraphicDoc() != document)
        return nullptr;
    return CurrentTextField(false);
}

bool IsTextNode(DNODE* node) { return dynamic_cast<FIELD*>(node) || dynamic_cast<LETTER*>(node); }

// The (horizontal, vertical) pairs of commands 37016 to 37025, index 0 to 9.
constexpr int kLayerJustify[10][2] = {
    {kJustifyOff, kJustifyOff},      {kJustifyLeft, kJustifyBottom},  {kJustifyCenter, kJustifyBottom},
    {kJustifyRight, kJustifyBottom}, {kJustifyLeft, kJustifyCenter},  {kJustifyCenter, kJustifyCenter},
    {kJustifyRight, kJustifyCenter}, {kJustifyLeft, kJustifyTop},     {kJustifyCenter, kJustifyTop},
    {kJustifyRight, kJustifyTop}};
constexpr int kTextHorizontal[6] = {kJustifyOff, kJustifyLeft, kJustifyCenter, kJustifyRight, kJustifyFull, kJustifySpread};
constexpr int kTextVertical[5] = {kJustifyTop, kJustifyCenter, kJustifyBottom, kJustifyFull, kJustifyOff};

}  // namespace

int JustifyIndex(int horizontal, int vertical) {
    const int column = horizontal == kJustifyLeft ? 0 : horizontal == kJustifyCenter ? 1 : horizontal == kJustifyRight ? 2 : -1;
    const int row = vertical == kJustifyTop ? 7 : vertical == kJustifyCenter ? 4 : vertical == kJustifyBottom ? 1 : -1;
    return column < 0 || row < 0 ? 0 : row + column;
}

int CurrentJustifyIndex(KGEN_DOC* document) {
    FIELD* field = CurrentField(document);
    return field ? JustifyIndex(field->horizontal2, field->vertical2) : 0;
}

void CreateRectangleLayer(KGEN_DOC* document) {
    const DBOX safe = SafeTitleBox();
    const double w = safe.Width() / 2, h = safe.Height() / 2;
    const ScreenBox& screen = GetScreenBox();
    const double y = ViewBoxOrFrame(document).top - screen.top;
    KPTR<FBOX> box = new FBOX(-w / 2, h / 2 + y, w / 2, -h / 2 + y);
    call_rectangle(kRecord, Args({KVAL(box.get()), None(), None(), I(0), I(1), I(1), I(1), I(0), None()}));
}

void CreateEllipseLayer(KGEN_DOC* document) {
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
    probe.m_nID = 37037;
    if (table.RunUpdate(&probe))
        return;
    auto current = [document] { return document->CurrentNode(); };

    table.On(32777u, [=] { Run(document, [] { call_select(kRecord, Args({I(kSelectField)})); }); })
        .Update([=](CCmdUI* ui) { ui->Enable(IsTextNode(current())); });
    table.On(32778u, [=] { Run(document, [] { call_select(kRecord, Args({I(kSelectLayers)})); }); })
        .Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(32785u, [=] {
             Run(document, [=] { call_scroll(kRecord, Args({I(2), I(document->IsRoll() ? 0 : 1)})); });
         }).Update([=](CCmdUI* ui) { ui->SetCheck(document->IsRoll() ? 1 : 0); });
    table.On(32807u, [] { SetStatusBarMode(GetStatusBarMode() ? 0 : 1); });
    table.On(37005u, [=] {
             Run(document, [=] {
                 call_select(kRecord, Args({I(dynamic_cast<LETTER*>(current()) ? kSelectLetters : kSelectLayers)}));
             });
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(37006u, [=] { Run(document, [] { call_text_delete(kRecord, Args({I(kSelectSelected)})); }); })
        .Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    for (int index = 0; index < 10; ++index) {
        table.On(UINT(37016 + index), [=] {
                 if (index == CurrentJustifyIndex(document))
                     return;
                 Run(document, [=] {
                     call_justify_layer(kRecord, Args({I(kLayerJustify[index][0]), I(kLayerJustify[index][1])}));
                 });
             }).Update([=](CCmdUI* ui) {
            DNODE* node = current();
            ui->SetCheck(CurrentJustifyIndex(document) == index ? 1 : 0);
            ui->Enable(node && (node->IsSelected() || dynamic_cast<LETTER*>(node)));
        });
    }
    for (int i = 0; i < 6; ++i)
        table.On(UINT(37026 + i), [=] {
                 if (CurrentField(document))
                     Run(document, [=] { call_justify_layer(kRecord, Args({I(kTextHorizontal[i]), I(kUnchanged)})); });
             }).Update([=](CCmdUI* ui) {
            FIELD* field = CurrentField(document);
            ui->SetCheck(field && field->horizontal == kTextHorizontal[i] ? 1 : 0);
        });
    for (int i = 0; i < 5; ++i)
        table.On(UINT(37032 + i), [=] {
                 if (CurrentField(document))
                     Run(document, [=] { call_justify_layer(kRecord, Args({I(kUnchanged), I(kTextVertical[i])})); });
             }).Update([=](CCmdUI* ui) {
            FIELD* field = CurrentField(document);
            ui->SetCheck(field && field->vertical == kTextVertical[i] ? 1 : 0);
        });
    // The find box acts on the current title only.
    auto is_current = [document] { return ActiveGraphicDoc() == document; };
    table.On(37007u, [=] {
             if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && is_current())
                 frame->ShowFindReplace(TRUE);
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(37008u, [=] {
             if (FindReplaceBox* box = FindReplaceBox::Current(); box && is_current())
                 box->FindNext();
         }).Update([](CCmdUI* ui) { ui->Enable(!FindReplaceBox::KeptState().find_text.empty()); });
    table.On(37009u, [=] {
             if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && is_current())
                 frame->ShowFindReplace(FALSE);
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    table.On(37037u, [=] { Run(document, [=] { CreateRectangleLayer(document); }); }).Update([](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(GetCreationTool() == kToolRectangle ? 1 : 0);
    });
    table.On(37038u, [=] { Run(document, [=] { CreateEllipseLayer(document); }); }).Update([](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(GetCreationTool() == kToolEllipse ? 1 : 0);
    });
    const std::pair<UINT, int> order[] = {{37039u, kPositionForward}, {37040u, kPositionToFront},
                                          {37041u, kPositionToBack},  {37042u, kPositionBackward}};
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
    const std::pair<UINT, int> modes[] = {{37044u, kHandleInert}, {37045u, kHandleSpacing}, {37046u, kHandleScale},
                                          {37047u, kHandleSize}};
    for (const auto& entry : modes) {
        const int mode = entry.second;
        table.On(entry.first, [=] {
                 SetHandleMode(mode);
                 RebuildMarkers(document, mode == kHandleSpacing || mode == kHandleSize);
             }).Update([=](CCmdUI* ui) {
            ui->SetCheck(GetHandleMode() == mode ? 1 : 0);
            if (mode == kHandleSpacing)
                ui->Enable(TRUE);
        });
    }
    table.On(37048u, [] { SetStatusBarMode(0); }).Update([](CCmdUI* ui) { ui->SetCheck(GetStatusBarMode() == 0); });
    table.On(37049u, [] { SetStatusBarMode(1); }).Update([](CCmdUI* ui) { ui->SetCheck(GetStatusBarMode() == 1); });
    const int text_justify[3] = {kJustifyLeft, kJustifyCenter, kJustifyRight};
    for (int i = 0; i < 3; ++i)
        table.On(UINT(37077 + i), [=] {
                 FIELD* field = CurrentField(document);
                 const int now = field ? int(field->horizontal) : int(kJustifyOff);
                 if (now != text_justify[i])
                     Run(document, [=] { call_justify_text(kRecord, Args({I(text_justify[i]), I(kUnchanged)})); });
             }).Update([=](CCmdUI* ui) {
            FIELD* field = CurrentField(document);
            ui->Enable(TRUE);
            ui->SetCheck((field ? int(field->horizontal) : int(kJustifyOff)) == text_justify[i] ? 1 : 0);
        });
    const int sizes[4] = {kShrinkToFit, kScaleToFit, kGrowHeight, kGrowWidth};
    for (int i = 0; i < 4; ++i)
        table.On(UINT(37080 + i), [=] {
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
