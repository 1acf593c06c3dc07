/*
 * Runs the editor's document handling from end to end: documents are made, found, saved, closed
 * and brought back through script commands, the document registry, the undo log and the windows
 * themselves. Tests often act by one route and check by another, so that after a command closes a
 * macro, the registry's list, the frame window and the recorder's target must agree. The registry
 * belongs to the running editor, so the fixture fetches it only after the base set-up. Preferences
 * are shared as well, and the test that changes them restores the old values.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "titler/control/editor_fixture.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/klang/frame.h"
#include "titler/klang/kedit.h"
#include "titler/klang/recorder.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"
#include "support/pattern.h"

namespace fw::titler {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, gone afterwards; files written in it
// are limited in size.
struct TempFolder {
    TempFolder() {
        // The process id keeps test processes that run side by side out of each other's folders.
        path = fs::temp_directory_path() / ("doc-template-" + std::to_string(::getpid()));
        fs::create_directories(path);
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        // Lowers only the soft limit, to 1 << 20 = 1048576 bytes. The hard limit stays as it was,
        // because an ordinary process could not raise it again and the destructor has to restore
        // the old values. The limit holds for the whole process while this object lives, not just
        // for this folder.
        rlimit limit{1 << 20, _previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TempFolder() {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        fs::remove_all(path);
    }
    // Writes a small file and returns its full path. The name may carry a subfolder, as in
    // "default/opening.k"; missing folders are made first, since opening the stream would not
    // create them.
    std::string File(const std::string& name, const std::string& text = "x") const {
        const fs::path file = path / name;
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is handed out.
        std::ofstream(file) << text;
        return file.string();
    }
    fs::path path;

private:
    rlimit _previous{};
};

struct Editor : testing::Editor {
    void SetUp() override {
        testing::Editor::SetUp();
        registry = GetDocTemplateList();
        ASSERT_TRUE(registry);
    }

    // Returns a copy of the list as it stands now. Ask again after a document is made or closed,
    // since an older copy lacks the new document or still holds a pointer to the closed one.
    std::vector<FOLIO_DOC*> Macros() const { return registry->TemplateOfKind(kDocMacro)->Documents(); }
    // Gives an empty text for null and for a document that is not a macro, as well as for an empty
    // macro.
    static std::string TextOf(FOLIO_DOC* document) {
        std::string text;
        if (auto* macro = dynamic_cast<KEDIT_DOC*>(document))
            macro->GetText(text);
        return text;
    }
    // The frame is the parent of the document's first view; a document without views gives null.
    // The document itself must not be null.
    static CWnd* FrameOf(FOLIO_DOC* document) {
        return document->Views().empty() ? nullptr : document->Views().front()->GetParent();
    }

    DocRegistry* registry = nullptr;
};

TEST_F(Editor, TheMacroWindowOpensShowsLearnedTextSavesAndReloads) {
    // Set-up opens one macro document, hidden, and the recorder writes into it.
    ASSERT_EQ(1u, Macros().size());
    FOLIO_DOC* first = Macros().front();
    ASSERT_TRUE(FrameOf(first));
    EXPECT_FALSE(FrameOf(first)->IsWindowVisible());
    EXPECT_NE(FrameOf(first), FOLIO_FRAME::Get()->MDIGetActive()) << "the graphic keeps the activation";
    EXPECT_EQ(dynamic_cast<KEDIT_DOC*>(first), GetLearnDocument());

    // A new macro comes up in a window of its own, in front, and the recorder follows it.
    ASSERT_EQ("", Run("$made = file_new type=macro"));
    ASSERT_EQ(2u, Macros().size());
    FOLIO_DOC* second = Macros().back();
    CWnd* window = FrameOf(second);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(window, FOLIO_FRAME::Get()->MDIGetActive());
    EXPECT_EQ(dynamic_cast<KEDIT_DOC*>(second), GetLearnDocument());
    EXPECT_EQ("Untitled - Macro.2", second->GetTitle());

    ASSERT_EQ("", Run("$kept = 42\nlearn $kept"));
    const std::string learned = TextOf(second);
    // The listing must start with the variable and end its line with \r\n after the value; what
    // stands between the name and the equals sign is left open.
    EXPECT_EQ(0u, learned.find("$kept")) << learned;
    EXPECT_NE(std::string::npos, learned.find("= 42\r\n")) << learned;
    // The recorder writes only into the macro it follows, so the hidden first one stays empty.
    EXPECT_EQ("", TextOf(first));

    TempFolder folder;
    const std::string path = (folder.path / "kept.k").string();
    ASSERT_TRUE(second->DoSave(path));
    EXPECT_EQ(learned, [&] {
        // Read as binary so that the \r\n line ends are compared byte for byte.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    // Empties the window first, so that the text found after reopening can only have come from the
    // file.
    ASSERT_EQ("", Run("clear macro"));
    EXPECT_EQ("", TextOf(second));
    ASSERT_TRUE(second->OnOpenDocument(path));
    EXPECT_EQ(learned, TextOf(second));

    // Closing takes the second window away; the last one only hides.
    EXPECT_EQ("", Run("$n = file_close type=macro number=2"));
    EXPECT_EQ(1u, Macros().size());
    // With its target closed, the recorder goes back to the macro that is left.
    EXPECT_EQ(dynamic_cast<KEDIT_DOC*>(first), GetLearnDocument());
    EXPECT_EQ("", Run("$n = file_close type=macro"));
    EXPECT_EQ(1u, Macros().size());
    EXPECT_FALSE(FrameOf(first)->IsWindowVisible());
}

TEST_F(Editor, AHiddenOpeningLeavesTheActiveWindowActive) {
    DOC_TEMPLATE* macros = registry->TemplateOfKind(kDocMacro);
    // Closing through the template removes even the last macro, where the file_close command in
    // the test above only hides it. The recorder is then left without a document.
    macros->CloseDocument(Macros().front());
    ASSERT_TRUE(Macros().empty());
    EXPECT_EQ(nullptr, GetLearnDocument());
    CMDIChildWnd* active = FOLIO_FRAME::Get()->MDIGetActive();
    ASSERT_TRUE(active);
    // No macro is open at this point, so the lookup has to make one.
    FOLIO_DOC* opened = FindDocument(kDocMacro, kFindOrOpenHidden);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(FrameOf(opened)->IsWindowVisible());
    EXPECT_EQ(active, FOLIO_FRAME::Get()->MDIGetActive());
    // A plain lookup finds the hidden document too, so it is registered like a visible one.
    EXPECT_EQ(opened, FindDocument(kDocMacro, kFindOnly));
    EXPECT_EQ(dynamic_cast<KEDIT_DOC*>(opened), GetLearnDocument());
}

TEST_F(Editor, UndoClosesTheDocumentANewMacroOpened) {
    ASSERT_EQ("", Run("file_new type=macro"));
    ASSERT_EQ(2u, Macros().size());
    UNDOER* undoer = KiroModule::Get().Undoer();
    ASSERT_TRUE(undoer->CanUndo());
    // One undo must take the count from 2 back to the 1 macro that set-up opened.
    undoer->Undo();
    EXPECT_EQ(1u, Macros().size());
}

TEST_F(Editor, UndoOfAClosingOpensTheMacroAgainWhereItLayWithItsTextTitleAndModifiedFlag) {
    ASSERT_EQ("", Run("file_new type=macro"));
    ASSERT_EQ(2u, Macros().size());
    // Not to be used once file_close below has removed the document. Text and title are copied
    // before that, and the reopened document is looked up afresh after the undo.
    FOLIO_DOC* closing = Macros().back();
    ASSERT_EQ("", Run("$kept = 42\nlearn $kept"));
    const std::string text = TextOf(closing);
    ASSERT_NE("", text);
    closing->SetModified(true);
    const std::string title = closing->GetTitle();
    WINDOWPLACEMENT placed;
    // A place of 300 by 200 at 30, 40, chosen by hand so that a restored window can be told from
    // one put at a default place.
    placed.rcNormalPosition = RECT{30, 40, 330, 240};
    ASSERT_TRUE(::SetWindowPlacement(FrameOf(closing)->m_hWnd, &placed));

    ASSERT_EQ("", Run("file_close type=macro number=2"));
    ASSERT_EQ(1u, Macros().size());
    UNDOER* undoer = KiroModule::Get().Undoer();
    ASSERT_TRUE(undoer->CanUndo());
    undoer->Undo();

    ASSERT_EQ(2u, Macros().size());
    FOLIO_DOC* back = Macros().back();
    // The number shows in titles such as "Untitled - Macro.2" and is what file_close selects by,
    // so it has to come back with the document.
    EXPECT_EQ(2, back->window_number);
    EXPECT_EQ(text, TextOf(back));
    EXPECT_EQ(title, back->GetTitle());
    EXPECT_TRUE(back->IsModified());
    WINDOWPLACEMENT now;
    ASSERT_TRUE(::GetWindowPlacement(FrameOf(back)->m_hWnd, &now));
    EXPECT_EQ(30, now.rcNormalPosition.left);
    EXPECT_EQ(40, now.rcNormalPosition.top);
    EXPECT_EQ(330, now.rcNormalPosition.right);
    EXPECT_EQ(240, now.rcNormalPosition.bottom);
    ASSERT_TRUE(undoer->CanRedo());
    undoer->Redo();
    EXPECT_EQ(1u, Macros().size()) << "redo closes it again";
}

TEST_F(Editor, UndoBringsBackTheWindowThatWasActiveAndAPresetSelection) {
    ASSERT_EQ("", Run("file_new type=macro"));
    FOLIO_DOC* macro = Macros().back();
    CMDIChildWnd* macro_frame = dynamic_cast<CMDIChildWnd*>(FrameOf(macro));
    ASSERT_EQ(macro_frame, FOLIO_FRAME::Get()->MDIGetActive());
    KGEN_DOC* graphic = ActiveGraphicDoc();
    ASSERT_TRUE(graphic);
    auto* graphic_frame = dynamic_cast<CMDIChildWnd*>(FrameOf(graphic));
    ASSERT_TRUE(graphic_frame);

    // A click into another window is a step of its own.
    graphic_frame->MDIActivate();
    ASSERT_EQ(graphic_frame, FOLIO_FRAME::Get()->MDIGetActive());
    UNDOER* undoer = KiroModule::Get().Undoer();
    // The latest step is the change of window, not the file_new before it, so this undo must leave
    // both macros open.
    undoer->Undo();
    EXPECT_EQ(macro_frame, FOLIO_FRAME::Get()->MDIGetActive());
    EXPECT_EQ(2u, Macros().size()) << "only the activation is undone";
    undoer->Redo();
    EXPECT_EQ(graphic_frame, FOLIO_FRAME::Get()->MDIGetActive()) << "redo shows the graphic again";

    // Nothing in the editor records a preset selection, but a step that holds one selects it again.
    PRESETS_DOC* presets = GetPresetsDoc(true);
    ASSERT_TRUE(presets);
    presets->SelectPreset(4);
    // The item below is added without naming a log, so a checkpoint has to be open to receive it.
    ASSERT_TRUE(undoer->BeginCheckpoint(false, 0));
    undoer->SetCommandText("pick_style 4");
    auto* item = new PRESET_SELECT_CHECKPOINT_ITEM;
    // The item holds the selection to go back to. With preset 4 current, ending the checkpoint
    // must leave 4 in place, and only the undo selects 2.
    item->index = 2;
    AddCheckpointItem(item);
    undoer->EndCheckpoint();
    EXPECT_EQ(4, presets->Current());
    undoer->Undo();
    EXPECT_EQ(2, presets->Current());
}

TEST_F(Editor, FileCommandsAnswerAsTheControlNeeds) {
    // A file that cannot be opened is no script error: the command runs through and its result,
    // kept in the variable, is 0.
    EXPECT_EQ("", Run("$opened = file_open name=\"nothing.kx\""));
    EXPECT_EQ("", Run("$saved = file_save"));
    KVAL opened = k_execute("$opened");
    EXPECT_EQ(0, k_int(&opened));
    // A second graphic cannot be made.
    const std::string error = Run("file_new type=graphic");
    EXPECT_NE(std::string::npos, error.find("A new graphic cannot be made")) << error;
    EXPECT_NE("", Run("file_new type=nonsense"));
}

TEST_F(Editor, ClearEmptiesTheGraphicOrOnlyItsLayers) {
    KGEN_DOC* graphic = KiroModule::Get().PreviewDocument();
    ASSERT_EQ("", Run("rectangle"));
    // The test holds a reference of its own, so the colour outlives the clearing and its address
    // can be compared afterwards.
    KPTR<KCOLOR> red = new KCOLOR(0xFF0000FFu);
    // Sets mode 0 so that it differs from the mode 1 a full clear leaves; the two kinds of clear
    // can then be told apart.
    graphic->SetBackgroundShader(red.get(), 0);
    ASSERT_TRUE(graphic->GetRoot()->FirstChild());

    UNDOER* undoer = KiroModule::Get().Undoer();
    ASSERT_EQ("", Run("clear layers"));
    EXPECT_FALSE(graphic->GetRoot()->FirstChild());
    EXPECT_EQ(red.get(), graphic->GetBackgroundShader());
    EXPECT_EQ(0, graphic->GetBackgroundMode());
    ASSERT_TRUE(undoer->CanUndo());
    // Besides checking the undo, this puts the layers back for the plain clear further down to
    // remove.
    undoer->Undo();
    EXPECT_TRUE(graphic->GetRoot()->FirstChild()) << "one undo step brings the layers back";

    STYLE_DOC* style = GetStyleDoc(true);
    // Changes a copy and then sets it, so the font object the style holds is not altered behind
    // the style's back.
    KPTR<FONT> slanted(static_cast<FONT*>(style->GetFont()->Duplicate()));
    slanted->rotate = 30;
    slanted->kerning = 2;
    style->SetFont(slanted.get());
    ASSERT_EQ("", Run("clear"));
    EXPECT_FALSE(graphic->GetRoot()->FirstChild());
    EXPECT_EQ(0, style->GetFont()->rotate) << "new text starts upright";
    EXPECT_EQ(0, style->GetFont()->kerning);
    EXPECT_EQ(1, graphic->GetBackgroundMode()) << "the whole graphic, background too";
}

TEST_F(Editor, TheRegistryRemembersKindsAndEnumerates) {
    FOLIO_DOC* graphic = KiroModule::Get().PreviewDocument();
    FOLIO_DOC* macro = Macros().front();
    FOLIO_DOC* presets = FindDocument(kDocStylePresets, kFindOrOpen);
    ASSERT_TRUE(presets);
    // Activations are reported by hand, which fixes their order as graphic, presets, macro. Each
    // lookup by a remembered kind must answer with the latest activated document that fits it.
    registry->DocumentActivated(graphic, false);
    EXPECT_EQ(graphic, FindDocument(kKindCurrent, kFindOnly));
    // Neither graphics nor presets are saved to files; presets are a list, so -3 stays with the
    // graphic.
    EXPECT_EQ(nullptr, FindDocument(kKindLastSavable, kFindOnly));
    registry->DocumentActivated(presets, false);
    // The presets document is no macro and so becomes the answer here, but as a list it must not
    // displace the graphic in the next lookup.
    EXPECT_EQ(presets, FindDocument(kKindLastNotMacro, kFindOnly));
    EXPECT_EQ(graphic, FindDocument(kKindLastNotList, kFindOnly));
    EXPECT_EQ(nullptr, FindDocument(kKindLastSavable, kFindOnly));
    registry->DocumentActivated(macro, false);
    // The macro does not count for this lookup, so the presets stay, while the savable lookup gets
    // its first answer.
    EXPECT_EQ(presets, FindDocument(kKindLastNotMacro, kFindOnly));
    EXPECT_EQ(macro, FindDocument(kKindLastSavable, kFindOnly));
    EXPECT_EQ(kDocMacro, registry->CurrentKind());

    EXPECT_EQ(graphic, FindDocument(kKindPreview, kFindOnly));
    EXPECT_EQ(KiroModule::Get().ProgramDocument(), FindDocument(kKindProgram, kFindOnly));
    // Next gives one document a call and null at the end, so the preview must come exactly once.
    DocumentEnumerator previews(kKindPreview, 0, 3, false);
    EXPECT_EQ(graphic, previews.Next());
    EXPECT_EQ(nullptr, previews.Next());
    DocumentEnumerator in_b(kDocGraphic, 0, 1, false);
    EXPECT_EQ(nullptr, in_b.Next()) << "every document lies in channel a";

    EXPECT_EQ("macro", registry->KindName(kDocMacro));
    EXPECT_EQ("style_presets", registry->KindName(kDocStylePresets));
    EXPECT_EQ("program", registry->KindName(kKindProgram));
    // A number that stands for no kind gives an empty name.
    EXPECT_EQ("", registry->KindName(4));
    // The extension is matched without regard to case, so ".K" counts as a macro's ".k"; a name
    // without an extension is not known.
    EXPECT_EQ(1, registry->IsKnownExtension("/a/b.K"));
    EXPECT_EQ(0, registry->IsKnownExtension("/a/b"));
    // The extension is added only where the name has none: "name" becomes "name.k", while
    // "name.txt" stays.
    EXPECT_EQ("/f/name.k", registry->PathWithDefaultExtension("/f", "name", kDocMacro));
    EXPECT_EQ("/f/name.txt", registry->PathWithDefaultExtension("/f", "name.txt", kDocMacro));
}

TEST_F(Editor, ClosingTheCurrentDocumentForgetsItsKind) {
    ASSERT_EQ("", Run("$m = file_new type=macro"));
    FOLIO_DOC* made = Macros().back();
    registry->DocumentActivated(made, false);
    ASSERT_EQ(made, FindDocument(kKindCurrent, kFindOnly));
    registry->TemplateOfKind(kDocMacro)->CloseDocument(made);
    // The registry does not fall back on another document: both lookups give null although the
    // macro from set-up is still open.
    EXPECT_EQ(nullptr, FindDocument(kKindCurrent, kFindOnly));
    EXPECT_EQ(nullptr, FindDocument(kKindLastSavable, kFindOnly));
}

// A macro window closed as a window (as all of them are when the editor's frame goes) takes its
// document with it: neither the kind nor the recorder keeps the freed document, and the next
// opening of the editor makes a fresh one.
TEST_F(Editor, AMacroWindowClosedAsAWindowLeavesNoDocumentBehind) {
    ASSERT_EQ("", Run("$m = file_new type=macro"));
    FOLIO_DOC* first = Macros().front();
    FOLIO_DOC* made = Macros().back();
    registry->DocumentActivated(made, false);
    ASSERT_EQ(dynamic_cast<KEDIT_DOC*>(made), GetLearnDocument());

    // Destroys the frame directly, past both the template and the file_close command, so the
    // clean-up has to follow from the window's end. The pointer to the document is not to be
    // followed after this.
    FrameOf(made)->DestroyWindow();
    ASSERT_EQ(std::vector<FOLIO_DOC*>{first}, Macros());
    // The template's own document must also be the one that is left, not the one just freed.
    EXPECT_EQ(first, registry->TemplateOfKind(kDocMacro)->GetTemplateDocument());
    EXPECT_EQ(dynamic_cast<KEDIT_DOC*>(first), GetLearnDocument());
    EXPECT_EQ(nullptr, FindDocument(kKindCurrent, kFindOnly));

    // Unlike file_close, which hides the last macro, destroying its window removes the document as
    // well.
    FrameOf(first)->DestroyWindow();
    EXPECT_TRUE(Macros().empty());
    EXPECT_EQ(nullptr, registry->TemplateOfKind(kDocMacro)->GetTemplateDocument());
    EXPECT_EQ(nullptr, GetLearnDocument());
    OpenStartupDocuments();
    ASSERT_EQ(1u, Macros().size());
    EXPECT_EQ(dynamic_cast<KEDIT_DOC*>(Macros().front()), GetLearnDocument());
}

TEST_F(Editor, TemplatesFindTheirFilesAndKeepFolderListsWhole) {
    TempFolder folder;
    DOC_TEMPLATE* macros = registry->TemplateOfKind(kDocMacro);
    DOC_TEMPLATE* styles = registry->TemplateOfKind(kDocStyle);
    // Passed as a variable because the template may rewrite the name, as it does with the bare
    // name further down.
    std::string path = "notes.txt";
    EXPECT_EQ(1, macros->TemplateHandlesFile(path));
    EXPECT_EQ(0, styles->TemplateHandlesFile(path));

    PREFERENCE& preferences = *PREFERENCE::Get();
    // The preferences outlast this test, so the folder and search path are kept here and put back
    // at the end.
    const std::string old_dir = preferences.GetDir(kDocMacro), old_path = preferences.GetPath(kDocMacro);
    preferences.SetDir(kDocMacro, (folder.path / "default").string());
    const std::string in_default = folder.File("default/opening.k");
    // The bare name has neither folder nor extension. The template tries it in its default folder
    // with its own extension and, on success, replaces the variable by the full path ending in
    // "default/opening.k".
    std::string bare = "opening";
    EXPECT_EQ(1, macros->TemplateHandlesFile(bare));
    EXPECT_EQ(in_default, bare);

    // A folder with a blank in its name is searched whole.
    const std::string spaced = (folder.path / "my macros").string();
    const std::string found_there = folder.File("my macros/late.k");
    // Starts from an empty search path, so that only the two folders added next are searched.
    preferences.SetPath(kDocMacro, "");
    macros->TemplateAddFolder((folder.path / "other").string());
    // If the list were split at blanks, this entry would fall into a part ending in "my" and a
    // part "macros", and the file would not be found.
    macros->TemplateAddFolder(spaced);
    std::string found;
    EXPECT_TRUE(macros->TemplateFindInSearchPath("late.k", &found));
    EXPECT_EQ(found_there, found);
    EXPECT_TRUE(ResolveDocumentFile("late.k", &found, true));
    EXPECT_EQ(found_there, found);
    // The same bare name fails with false, so the last argument decides whether the search folders
    // are used.
    EXPECT_FALSE(ResolveDocumentFile("late.k", &found, false));

    preferences.SetPath(kDocMacro, "/x/A2;/x/B");
    // A folder already in the list is not added again.
    macros->TemplateAddFolder("/x/B");
    EXPECT_EQ("/x/A2;/x/B", preferences.GetPath(kDocMacro));
    // "/x/A" is the beginning of "/x/A2" but another folder, so it must be appended; a plain
    // substring search would take it for present.
    macros->TemplateAddFolder("/x/A");
    EXPECT_EQ("/x/A2;/x/B;/x/A", preferences.GetPath(kDocMacro));
    // A list separated by blanks is continued with a blank, not with a semicolon.
    preferences.SetPath(kDocMacro, "/x/A2 /x/B");
    macros->TemplateAddFolder("/x/A");
    EXPECT_EQ("/x/A2 /x/B /x/A", preferences.GetPath(kDocMacro));

    preferences.SetDir(kDocMacro, old_dir);
    preferences.SetPath(kDocMacro, old_path);
}

TEST_F(Editor, TheWorkingFolderIsTheTemplatesOwnAndCannotBeSet) {
    ASSERT_FALSE(registry->BaseFolder().empty());
    std::string error;
    KVAL folder = k_execute_safe("@working_dir", error);
    ASSERT_EQ("", error);
    // Checked first, because comparing a string with a null pointer in the next line would be
    // undefined.
    ASSERT_TRUE(k_text(&folder));
    EXPECT_EQ(registry->BaseFolder(), k_text(&folder));
    EXPECT_NE("", Run("@working_dir = \"/tmp/elsewhere\"")) << "the folder is read only";
    // Reads the folder once more, since the refused assignment must also have left the value
    // unchanged.
    KVAL again = k_execute_safe("@working_dir", error);
    EXPECT_EQ(registry->BaseFolder(), k_text(&again));
    // The folders of styles, macros and motions start there.
    KVAL value = k_execute_safe("preference", error);
    // A value that holds no object gives null here, the cast passes null on, and the assertion
    // below reports it with the error text.
    KPTR<PREFERENCE> made = dynamic_cast<PREFERENCE*>(k_object_or_null(&value));
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(registry->BaseFolder(), made->style_dir);
    EXPECT_EQ(registry->BaseFolder(), made->macro_dir);
}

TEST_F(Editor, GetMacroGivesTheTitleAsTextThatRebuildsIt) {
    ASSERT_EQ("", Run("rectangle"));
    ASSERT_EQ("", Run("layer_select 4 0\nrotate 90"));
    std::string macro;
    // The lambda behind the assertion runs only if it fails, so the error text is fetched just
    // when it is needed.
    ASSERT_TRUE(control->GetMacro(&macro)) << [&] {
        std::string error;
        control->GetErrorString(&error);
        return error + "\n" + macro;
    }();
    // With a start position of 0, rfind can match only at the very beginning. The listing has to
    // open with a clear so that running it replaces the title instead of adding to it.
    EXPECT_EQ(0u, macro.rfind("clear\r\n", 0)) << macro;
    // The quarter turn is written into the rectangle's own transform, and the whole number 90
    // appears as "90.".
    EXPECT_NE(std::string::npos, macro.find("rectangle xform=(xform rz=90.)")) << macro;
    // The document keeps the listing it last gave out.
    EXPECT_EQ(macro, KiroModule::Get().PreviewDocument()->macro_text);

    // Empties the title first, so that the second listing shows only what the text has rebuilt.
    ASSERT_TRUE(control->SetMacro("clear"));
    EXPECT_FALSE(KiroModule::Get().PreviewDocument()->GetRoot()->FirstChild());
    ASSERT_TRUE(control->SetMacro(macro)) << [&] {
        std::string error;
        control->GetErrorString(&error);
        return error;
    }();
    std::string again;
    ASSERT_TRUE(control->GetMacro(&again));
    // The same text, but that a second listing numbers its new variables after the first's.
    const test::Pattern generated(R"(\$[A-Z]+[0-9]+)");
    // Cuts each generated name down to "$", so that $A1 in one listing equals $A2 in the other
    // while the rest must match exactly.
    EXPECT_EQ(generated.Replace(macro, "$"), generated.Replace(again, "$"));
}

}  // namespace
}  // namespace fw::titler
