#pragma once

// The editor's kinds of documents. One template per kind makes the documents, frames and views
// of its kind, finds the kind's files in the user's folders and says whether a document of the
// kind may be made; the registry groups the templates by kind, remembers which kinds were used
// last and finds "the document of kind n" for the commands, the undo items, the frame and the
// control. UI thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/mdi.h"
#include "titler/klang/kenum.h"

namespace fw::titler {

class FOLIO_DOC;

// Document kinds; a kind is also its template's index in the registry.
enum : int {
    kDocGraphic = 1,
    kDocMacro = 2,
    kDocStyle = 3,
    kDocFace = 5,
    kDocStylePresets = 6,
    kDocCurve = 7,
    kDocShaderPresets = 8,
    kDocSequence = 13,
    kDocMotion = 16,
};
inline constexpr int kKindCount = 21;  // kinds 1 to 20 are used
// Kind codes of the lookups beside the kinds themselves (-5 preview, -6 program: folio_frame.h).
enum : int { kKindCurrent = 0, kKindNone = -1, kKindLastNotMacro = -2, kKindLastNotList = -3, kKindLastSavable = -4 };
// FindDocument modes.
enum : int { kFindOnly = 0, kFindOrOpen = 1, kFindOrOpenKeepActive = 2, kFindOrOpenHidden = 3 };

// Template flags.
enum : int {
    kTemplateHideLast = 0x2,  // closing the last document of the kind only hides its frame
    kTemplateNeverAsk = 0x4,  // never ask to save
    kTemplateBaseTitle = 0x8,  // titles show the file's base name without its extension
    kTemplateNoSave = 0x10,  // documents are never saved to a file
};

class DOC_TEMPLATE : public CMultiDocTemplate {
public:
    // The texts the editor shows for a kind: its name, the name of a new file, the file filter's
    // label and its extension (with the dot; empty when the kind has no files).
    struct Texts {
        std::string name, new_name, filter_name, extension;
    };

    DOC_TEMPLATE(UINT resource_id, DocumentFactory document, FrameFactory frame, ViewFactory view, int kind,
                 DWORD frame_style, int flags, Texts texts);
    ~DOC_TEMPLATE() override;

    int Kind() const { return _kind; }
    int Flags() const { return _flags; }
    const Texts& DocTexts() const { return _texts; }
    const std::string& LastPath() const { return _last_path; }

    // Documents are never opened by path through the templates: null.
    CDocument* OpenDocumentFile(const std::string& path, BOOL make_visible = TRUE) override;
    CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other) override;
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL make_visible = TRUE) override;
    // Unless the preference asks before closing and the kind may ask, every document's modified
    // flag is simply cleared; otherwise every modified document must agree to be saved first.
    BOOL SaveAllModified() override;
    void CloseAllDocuments(BOOL ending_session) override;
    // A document that goes, by its window closing or by the template, stops being the kind's
    // current one and the macro recorder's.
    void RemoveDocument(CDocument* document) override;

    virtual std::string GetSearchPath() const;
    virtual std::string GetDefaultFolder() const;
    // Frees the attached object; 0.
    virtual int ReleaseHelper();

    // The documents of the kind: those the template made and those it was handed.
    std::vector<FOLIO_DOC*> Documents() const;
    // Takes on a document made elsewhere (the graphic documents of the channels, the style and
    // presets documents), without owning it.
    void Adopt(FOLIO_DOC* document);
    void Release(FOLIO_DOC* document);
    // Closes a document the template made, with its frames.
    void CloseDocument(FOLIO_DOC* document);

    FOLIO_DOC* GetTemplateDocument();
    void SetCurrentDocument(FOLIO_DOC* document) { _single = document; }
    FOLIO_DOC* CurrentDocument() const { return _single; }
    static void SetTemplateLastPath(DOC_TEMPLATE* doc_template, const std::string& path);

    // Whether the template takes the file; a path without an extension that exists once the
    // kind's extension and the default folder complete it becomes that completed path.
    int TemplateHandlesFile(std::string& path) const;
    bool TemplateFindInDefaultFolder(const std::string& name, std::string* path) const;
    bool TemplateFindInSearchPath(const std::string& name, std::string* path) const;
    bool TemplateResolveFile(const std::string& path, std::string* resolved, int* found) const;
    bool TemplateHasFolder(const std::string& folder) const;
    void TemplateAddFolder(const std::string& folder);
    // Whether a document of the kind may be made now; why not in `error`.
    bool TemplateMayCreate(std::string* error) const;
    // A new document of the kind (null when none may be made): numbered `wanted_number` (0 the
    // next free number) and shown unless `visible` is 0.
    FOLIO_DOC* TemplateNewDocument(BOOL visible, int open_mode, int wanted_number);

    // An object the template keeps for its kind.
    std::unique_ptr<CObject> attached;
    DWORD frame_style = 0;

protected:
    // A kind whose documents are made elsewhere makes them here; the base makes them through
    // the class library.
    virtual FOLIO_DOC* MakeDocument(BOOL visible);
    CFrameWnd* LoadNewFrame() override;

private:
    int _kind;
    int _flags;
    Texts _texts;
    std::string _last_path;
    FOLIO_DOC* _single = nullptr;
    std::vector<FOLIO_DOC*> _adopted;
};

class DocRegistry {
public:
    DocRegistry();
    ~DocRegistry();

    DOC_TEMPLATE* TemplateOfKind(int code) const;
    void RegisterTemplate(std::unique_ptr<DOC_TEMPLATE> doc_template, int kind);
    DOC_TEMPLATE* FirstTemplate() const;
    DOC_TEMPLATE* NextTemplate(const DOC_TEMPLATE* doc_template) const;
    // Every template in registration order.
    const std::vector<std::unique_ptr<DOC_TEMPLATE>>& Templates() const { return _list; }

    // A kind code resolved: 0 and -2 to -4 to the remembered kinds; -1 when none.
    int ResolveKind(int code) const;
    FOLIO_DOC* OpenDocument(int kind, int number, int channel, BOOL visible);
    void DocumentActivated(FOLIO_DOC* document, bool keep);
    void DocumentClosed(FOLIO_DOC* document);
    int CountDocuments(int kind) const;

    std::string KindName(int kind) const;
    std::string FilterExtension(int kind) const;
    int IsKnownExtension(const std::string& path) const;
    std::string PathWithDefaultExtension(const std::string& folder, const std::string& path, int kind) const;
    // Fills the three enumerations of kinds from the registered templates.
    void BuildKindTables();
    // All kinds (program, preview, every kind with a template), the kinds with files, and the two
    // channel documents.
    // They live as long as the process, so that the commands can keep pointing at them.
    static const EnumChoice* AllKinds();
    static const EnumChoice* FileKinds();
    static const EnumChoice* ChannelDocuments();

    std::string BaseFolder() const { return _base_folder; }
    std::string SecondFolder() const { return _second_folder; }
    int CurrentKind() const { return _current; }
    // The kind last used with a file of kind 1 or 11.
    int last_file_kind = -1;

private:
    std::array<std::vector<DOC_TEMPLATE*>, kKindCount> _by_kind;
    std::vector<std::unique_ptr<DOC_TEMPLATE>> _list;
    int _current = -1, _not_macro = -1, _not_list = -1, _savable = -1;
    std::string _base_folder, _second_folder;
};

// The registry of the editor; none while the editor is not built.
DocRegistry* GetDocTemplateList();
void SetDocTemplateList(DocRegistry* registry);

FOLIO_DOC* FindDocument(int code, int mode);
FOLIO_DOC* ActivateDocument(int code, int mode);
// The process's current folder, or empty.
std::string GetCurrentFolder();
DOC_TEMPLATE* FindTemplateForFile(const std::string& name, std::string* path);
bool ResolveDocumentFile(const std::string& name, std::string* path, bool search);

// Walks documents by kind, number, channel (0, 1, 2 any, 3 that of the active graphic) and title.
class DocumentEnumerator {
public:
    DocumentEnumerator(int code, int number, int channel, bool single, const std::string& title = {});
    FOLIO_DOC* Next();

private:
    bool Matches(FOLIO_DOC* document) const;
    int _code, _number, _channel;
    bool _single;
    std::string _title;
    DOC_TEMPLATE* _template = nullptr;
    std::vector<FOLIO_DOC*> _documents;
    std::size_t _at = 0;
    FOLIO_DOC* _only = nullptr;
    bool _done = false;
};

// The editor's templates, made when the editor is built: graphic, style, presets and macro.
std::unique_ptr<DocRegistry> MakeEditorTemplates();
// Opens the style, presets and macro documents so that those editors exist from the start; the
// macro document becomes the one the recorder writes into. Needs the editor frame.
void OpenStartupDocuments();
// The K commands of the document family.
void InstallFileCommands();

}  // namespace fw::titler
