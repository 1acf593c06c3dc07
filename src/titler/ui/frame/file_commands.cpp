// The K commands of the document family. Titles reach and leave the control through the host's
// private data, so opening, saving and file information are accepted and do nothing; a new
// document, clearing and closing work on the editor's documents.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/wnd.h"
#include "resources/string_ids.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/font.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {

namespace {

// The `clear` types and the kind each clears (the doc parameter for the graphic's parts).
enum : std::int32_t { kClearCurrent = 0, kClearGraphic = 1, kClearLayers = 2, kClearBackground = 3 };
// The numbers double as indices into kClearedKind and are bounded by the 10 in `clear`, so a new
// type needs a change in all three places. The row marked kChoiceLast ends the table and must stay
// last.
constexpr EnumChoice kClearTypes[] = {
    {"current", 0, "Clear the current document", 0, 0},
    {"graphic", 1, "Clear the current graphic", 0, 0},
    {"layers", 2, "Clear the layers in the current graphic", 0, 0},
    {"background", 3, "Clear the background in the current graphic", 0, 0},
    {"macro", 4, "Clear the current macro", 0, 0},
    {"shader_presets", 5, "Set the shader presets to their defaults", 0, 0},
    {"style_presets", 6, "Set the style presets to their defaults", 0, 0},
    {"style", 7, "Set the current style to the default style", 0, 0},
    {"curve", 8, "Clear the baseline curve", 0, 0},
    {"sequence", 9, "Clear current sequence", 0, 0},
    {"motion", 10, "Clear current motion list", kChoiceLast, 0},
};
// Indexed by clear type. `clear` works out types 0 to 3 itself and reads the table from index 4,
// the macro, onwards.
constexpr int kClearedKind[] = {0, -1, -1, -1, kDocMacro, kDocShaderPresets, kDocStylePresets, kDocStyle,
                                kDocCurve, kDocSequence, kDocMotion};

constexpr EnumChoice kChannels[] = {{"a", 0, nullptr, 0, 0},
                                    {"b", 1, nullptr, 0, 0},
                                    {"any", 2, nullptr, 0, 0},
                                    {"current", 3, nullptr, kChoiceLast, 0}};

constexpr std::uint32_t kAnyValue = kTypeAny | kParMayBeUndefined;
constexpr std::uint32_t kChoiceDefault = kTypeChoice | kParConstantDefault;

// The kinds' enumerations are filled when the editor's templates are registered.
ParamRecord g_file_new_params[] = {
    {"type", nullptr, kTypeChoice, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kChoiceDefault | kParLast, nullptr, kChannels, nullptr, 3, nullptr, 0, nullptr, 0},
};
// By default the graphic is cleared; a `doc` of -1 means that none was named, which `clear` turns
// into the graphic kind.
ParamRecord g_clear_params[] = {
    {"type", nullptr, kChoiceDefault, nullptr, kClearTypes, nullptr, kClearGraphic, nullptr, 0, nullptr, 0},
    {"doc", nullptr, kChoiceDefault | kParLast, nullptr, nullptr, nullptr, -1, nullptr, 0, nullptr, 0},
};
// The defaults stand for the current kind, number 0, the active graphic's channel and, with `all`
// off, a single document.
ParamRecord g_file_close_params[] = {
    {"type", nullptr, kChoiceDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"number", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"channel", nullptr, kChoiceDefault, nullptr, kChannels, nullptr, 3, nullptr, 0, nullptr, 0},
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
};

// Each its own routine: commands are found by their routine.
std::int32_t file_open() { return 0; }
std::int32_t file_save() { return 0; }
std::int32_t file_save_as() { return 0; }
std::int32_t file_info() { return 0; }

// Views whose parent is not an MDI child frame with a live window are left out, so the result is
// empty for a document that has no window.
std::vector<CMDIChildWnd*> FramesOf(FOLIO_DOC* document) {
    std::vector<CMDIChildWnd*> frames;
    for (CView* view : document->Views())
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(view->GetParent()); frame && frame->m_hWnd)
            frames.push_back(frame);
    return frames;
}

std::int32_t file_new(std::int32_t type, std::int32_t channel) {
    // New graphics are refused with an error text. It is passed through "%s" so that a percent
    // sign in a translation is not read as a format.
    if (type == kDocGraphic)
        ThrowError("%s", LoadTranslatedString(ids::kTitlerNoNewGraphic).c_str());
    DocRegistry* registry = GetDocTemplateList();
    // Without a registry the editor is not built; that gives 0, just as when no document could be
    // opened.
    FOLIO_DOC* document = registry ? registry->OpenDocument(type, 0, channel, TRUE) : nullptr;
    if (!document)
        return 0;
    for (CMDIChildWnd* frame : FramesOf(document)) {
        frame->ShowWindow(SW_SHOW);
        frame->MDIActivate();
        frame->BringWindowToTop();
    }
    return 1;
}

// Asks to save a modified document when the preference says so; false when the user refuses.
bool AgreesToClear(FOLIO_DOC* document) {
    // With the preference off, SaveModified is not called at all and the document counts as
    // agreed.
    return !PREFERENCE::Get()->prompt_if_clearing || document->SaveModified();
}

void ResetStyleRotation() {
    STYLE_DOC* style = GetStyleDoc(false);
    FONT* font = style ? style->FontSlot() : nullptr;
    // With no style document, no font or all three values already zero there is nothing to reset,
    // and no command is run.
    if (!font || (font->rotate == 0 && font->skew == 0 && font->kerning == 0))
        return;
    // Through the font's command, as the user would edit it.
    k_execute("font_edit rotate=0. skew=0. kern=0.");
}

// Works out the kind, finds its document and then takes one of three ways: the layers and the
// background each return early, and everything else is reset through OnNewDocument.
void clear(std::int32_t type, std::int32_t doc) {
    const bool graphic_part = type >= kClearGraphic && type <= kClearBackground;
    // Type 2 with `doc` -1 gives the graphic kind and with another `doc` that kind; type 4 gives
    // the macro kind; type 0 and numbers outside the table give the current kind.
    const int kind = graphic_part ? (doc == -1 ? kDocGraphic : doc)
                                  : (type > kClearBackground && type <= 10 ? kClearedKind[type] : kKindCurrent);
    // This mode may open a document that is not there yet, so null means that none could be had.
    FOLIO_DOC* document = FindDocument(kind, kFindOrOpen);
    if (!document)
        return;
    // Null for documents of other classes, for which clearing layers or background does nothing.
    auto* graphic = dynamic_cast<KGEN_DOC*>(document);
    if (type == kClearLayers) {
        if (!graphic || !AgreesToClear(graphic))
            return;
        CWaitCursor wait;
        graphic->ClearKeepBackground();
        return;
    }
    if (type == kClearBackground) {
        if (!graphic)
            return;
        CWaitCursor wait;
        // The shader is saved before the mode changes, or undo would record the cleared
        // background.
        SaveBackgroundShaderForUndo(graphic);
        graphic->SetBackgroundMode(1);
        return;
    }
    // Must come before OnNewDocument, which resets the content that undo has to bring back.
    SaveDocForUndo(document);
    if (!AgreesToClear(document))
        return;
    document->OnNewDocument();
    // The style, scroll position and tool are reset only for the graphic the editor currently
    // works on, not for another one named by `doc`. kFindOnly keeps the comparison from opening a
    // document.
    if (!graphic || graphic != FindDocument(kDocGraphic, kFindOnly))
        return;
    ResetStyleRotation();
    if (graphic->IsRoll())
        if (KGEN_VIEW* view = GetDocumentView(graphic))
            ScrollToTop(view);
    SetCreationTool(1);
}

std::int32_t file_close(std::int32_t type, std::int32_t number, std::int32_t channel, std::int32_t all) {
    DocRegistry* registry = GetDocTemplateList();
    if (!registry)
        return 0;
    // Collected before any is closed, because closing takes documents out of their templates and
    // could disturb the walk.
    std::vector<FOLIO_DOC*> matching;
    DocumentEnumerator documents(type, number, channel, all == 0);
    while (FOLIO_DOC* document = documents.Next())
        matching.push_back(document);
    std::int32_t closed = 0;
    for (FOLIO_DOC* document : matching) {
        const auto frames = FramesOf(document);
        // Documents without a window are neither closed nor counted.
        if (frames.empty())
            continue;
        DOC_TEMPLATE* doc_template = registry->TemplateOfKind(document->kind);
        // GetDocuments lists those the template made, while Documents adds the adopted ones. Both
        // are read again for each document, so if `all` closes two of three, the third is found to
        // be the last.
        const auto owned = doc_template ? doc_template->GetDocuments() : std::vector<CDocument*>{};
        const bool made_here = std::find(owned.begin(), owned.end(), document) != owned.end();
        const bool last = doc_template && doc_template->Documents().size() == 1;
        // The last document of a kind that keeps it, and the documents made elsewhere, only hide.
        if (!made_here || (last && (doc_template->Flags() & kTemplateHideLast))) {
            for (CMDIChildWnd* frame : frames)
                frame->ShowWindow(SW_HIDE);
            ++closed;
            continue;
        }
        // `made_here` can only be true with a template, so `doc_template` is not null from here
        // on.
        const bool ask = PREFERENCE::Get()->prompt_if_closing && !(doc_template->Flags() & kTemplateNeverAsk);
        // A refusal keeps this document open and uncounted, and the loop goes on with the next.
        if (ask && !document->SaveModified())
            continue;
        doc_template->CloseDocument(document);
        ++closed;
    }
    return closed;
}

}  // namespace

void InstallFileCommands() {
    // The indices follow the order of the parameter tables above, so moving a row there means
    // changing them here. The enumerations live as long as the process, which keeps these pointers
    // valid.
    g_file_new_params[0].choices = DocRegistry::FileKinds();
    g_clear_params[1].choices = DocRegistry::ChannelDocuments();
    g_file_close_params[0].choices = DocRegistry::AllKinds();
    InstallHandler<&file_open>("file_open");
    InstallHandler<&file_save>("file_save");
    InstallHandler<&file_save_as>("file_save_as");
    InstallHandler<&file_info>("file_info");
    InstallHandler<&file_new>("file_new", g_file_new_params);
    InstallHandler<&clear>("clear", g_clear_params);
    InstallHandler<&file_close>("file_close", g_file_close_params);
}

}  // namespace fw::titler
