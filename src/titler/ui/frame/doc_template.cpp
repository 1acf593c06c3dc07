#include "titler/ui/frame/doc_template.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/object/trace.h"
#include "titler/control/control_module.h"
#include "titler/klang/kedit.h"
#include "titler/klang/recorder.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/image_list.h"

namespace fw::titler {

namespace fs = std::filesystem;

namespace {

DocRegistry* g_registry = nullptr;

// The enumerations of kinds and the lower-case names they point into. Every registry fills them
// alike, from the same templates.
struct KindTables {
    std::array<std::string, kKindCount> names, labels;
    std::array<EnumChoice, kKindCount + 2> all{}, files{};
    std::array<EnumChoice, 2> channel{};
};
KindTables& Tables() {
    static KindTables tables;
    return tables;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool SameNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The extension with its dot, or empty.
std::string ExtensionOf(const std::string& path) {
    const fs::path p(path);
    return p.has_extension() ? p.extension().string() : std::string();
}

bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || fs::path(name).is_absolute())
        return name;
    return (fs::path(folder) / name).lexically_normal().string();
}

// The folders of a list: separated by semicolons, or by blanks when the list has no semicolon.
// A folder with a blank in its name stays whole in a list that uses semicolons.
std::vector<std::string> SplitFolders(const std::string& list) {
    const bool semicolons = list.find(';') != std::string::npos;
    std::vector<std::string> folders;
    std::string folder;
    auto flush = [&] {
        const auto first = folder.find_first_not_of(' ');
        if (first != std::string::npos)
            folders.push_back(folder.substr(first, folder.find_last_not_of(' ') - first + 1));
        folder.clear();
    };
    for (const char c : list) {
        if (c == ';' || (!semicolons && c == ' '))
            flush();
        else
            folder += c;
    }
    flush();
    return folders;
}

// The folder above the one that holds the program.
std::string ProgramParentFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return program.parent_path().parent_path().string();
}

KGEN_DOC* ChannelDocument(int code) {
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && frame->m_hWnd)
        return frame->Channels().GetDoc(code, kChannelA);
    KiroModule& module = KiroModule::Get();
    return code == kKindProgram ? module.ProgramDocument() : module.PreviewDocument();
}

void FollowLearnDocument() {
    DocRegistry* registry = GetDocTemplateList();
    DOC_TEMPLATE* macros = registry ? registry->TemplateOfKind(kDocMacro) : nullptr;
    SetLearnDocument(macros ? dynamic_cast<KEDIT_DOC*>(macros->GetTemplateDocument()) : nullptr);
}

// The graphic documents are the channels'; the template only keeps track of them.
class GraphicTemplate : public DOC_TEMPLATE {
public:
    using DOC_TEMPLATE::DOC_TEMPLATE;

protected:
    FOLIO_DOC* MakeDocument(BOOL) override {
        KGEN_DOC* document = ChannelDocument(kKindPreview);
        if (document)
            Adopt(document);
        return document;
    }
};

// The style and the presets document exist once in the process.
class SingleTemplate : public DOC_TEMPLATE {
public:
    using DOC_TEMPLATE::DOC_TEMPLATE;

protected:
    FOLIO_DOC* MakeDocument(BOOL) override {
        FOLIO_DOC* document = Kind() == kDocStyle ? static_cast<FOLIO_DOC*>(GetStyleDoc(true))
                                                  : static_cast<FOLIO_DOC*>(GetPresetsDoc(true));
        if (document)
            Adopt(document);
        return document;
    }
};

// The frame resource every kind of the editor uses.
constexpr UINT kEditorFrameResource = 132;

}  // namespace

// ---- DOC_TEMPLATE ------------------------------------------------------------------------------

DOC_TEMPLATE::DOC_TEMPLATE(UINT resource_id, DocumentFactory document, FrameFactory frame, ViewFactory view,
                           int kind, DWORD style, int flags, Texts texts)
    : CMultiDocTemplate(resource_id, std::move(document), std::move(frame), std::move(view)),
      frame_style(style), _kind(kind), _flags(flags), _texts(std::move(texts)) {}

DOC_TEMPLATE::~DOC_TEMPLATE() {
    _single = nullptr;
    attached.reset();
}

CDocument* DOC_TEMPLATE::OpenDocumentFile(const std::string&, BOOL) { return nullptr; }

CFrameWnd* DOC_TEMPLATE::LoadNewFrame() {
    FOLIO_FRAME* main = FOLIO_FRAME::Get();
    if (!main || !main->m_hWndMDIClient || !_make_frame)
        return nullptr;
    std::unique_ptr<CFrameWnd> frame = _make_frame();
    if (!frame || !frame->LoadFrame(_resource_id, frame_style, main)) {
        TracePrintf("DOC_TEMPLATE - the frame of kind %d cannot be made\n", _kind);
        return nullptr;
    }
    return frame.release();  // the frame deletes itself with its window
}

CFrameWnd* DOC_TEMPLATE::CreateNewFrame(CDocument* document, CFrameWnd* other) {
    // Making a frame activates it; the window that was active stays so.
    FOLIO_FRAME* main = FOLIO_FRAME::Get();
    CMDIChildWnd* active = main ? main->MDIGetActive() : nullptr;
    CFrameWnd* frame = CMultiDocTemplate::CreateNewFrame(document, other);
    if (!frame)
        return nullptr;
    frame->ShowWindow(SW_HIDE);
    if (active && active->m_hWnd && active != frame)
        main->MDIActivate(active);
    return frame;
}

void DOC_TEMPLATE::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL make_visible) {
    if (make_visible) {
        CMultiDocTemplate::InitialUpdateFrame(frame, document, TRUE);
        if (CView* view = frame->GetActiveView())
            view->ShowWindow(SW_SHOW);
        return;
    }
    frame->SetWindowText(document->GetTitle());
    if (!frame->GetActiveView())
        if (auto* pane = dynamic_cast<CView*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST))))
            frame->SetActiveView(pane, FALSE);
    for (CView* view : std::vector<CView*>(document->Views()))
        view->OnInitialUpdate();
}

BOOL DOC_TEMPLATE::SaveAllModified() {
    const bool ask = PREFERENCE::Get()->prompt_if_closing && !(_flags & kTemplateNeverAsk);
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    const bool after_fatal_error = frame && frame->ClosingState() == -1;
    if (ask && !after_fatal_error)
        for (FOLIO_DOC* document : Documents())
            if (!document->SaveModified())
                return FALSE;
    for (FOLIO_DOC* document : Documents())
        document->SetModifiedFlag(FALSE);
    return TRUE;
}

void DOC_TEMPLATE::CloseAllDocuments(BOOL ending_session) {
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get()) {
        frame->BeginClose();
        frame->FinishClose();
    }
    for (CDocument* document : GetDocuments())
        if (g_registry)
            g_registry->DocumentClosed(static_cast<FOLIO_DOC*>(document));
    _single = nullptr;
    CMultiDocTemplate::CloseAllDocuments(ending_session);
    FollowLearnDocument();
}

void DOC_TEMPLATE::RemoveDocument(CDocument* document) {
    const auto owned = GetDocuments();
    if (std::find(owned.begin(), owned.end(), document) == owned.end())
        return;
    if (g_registry)
        g_registry->DocumentClosed(static_cast<FOLIO_DOC*>(document));
    if (_single == document)
        _single = nullptr;
    CMultiDocTemplate::RemoveDocument(document);
    FollowLearnDocument();
}

std::string DOC_TEMPLATE::GetSearchPath() const { return PREFERENCE::Get()->GetPath(_kind); }
std::string DOC_TEMPLATE::GetDefaultFolder() const { return PREFERENCE::Get()->GetDir(_kind); }

int DOC_TEMPLATE::ReleaseHelper() {
    attached.reset();
    return 0;
}

std::vector<FOLIO_DOC*> DOC_TEMPLATE::Documents() const {
    std::vector<FOLIO_DOC*> documents = _adopted;
    for (CDocument* document : GetDocuments())
        if (auto* folio = dynamic_cast<FOLIO_DOC*>(document))
            documents.push_back(folio);
    return documents;
}

void DOC_TEMPLATE::Adopt(FOLIO_DOC* document) {
    if (document && std::find(_adopted.begin(), _adopted.end(), document) == _adopted.end())
        _adopted.push_back(document);
}

void DOC_TEMPLATE::Release(FOLIO_DOC* document) {
    _adopted.erase(std::remove(_adopted.begin(), _adopted.end(), document), _adopted.end());
    if (_single == document)
        _single = nullptr;
}

void DOC_TEMPLATE::CloseDocument(FOLIO_DOC* document) {
    const auto owned = GetDocuments();
    if (std::find(owned.begin(), owned.end(), document) == owned.end())
        return;
    // Undo opens the document again where its window lay, then gives it back its contents,
    // title and modified flag.
    SaveDocForUndo(document);
    RecordClosedDoc(document, document->window_number);
    std::vector<CWnd*> frames;
    for (CView* view : std::vector<CView*>(document->Views())) {
        document->RemoveView(view);
        if (CWnd* frame = view->GetParent())
            frames.push_back(frame);
    }
    RemoveDocument(document);
    for (CWnd* frame : frames)
        if (frame->m_hWnd)
            frame->DestroyWindow();
}

FOLIO_DOC* DOC_TEMPLATE::GetTemplateDocument() {
    if (_kind == kDocGraphic)
        if (KGEN_DOC* active = ActiveGraphicDoc())
            return active;
    if (!_single) {
        const auto documents = Documents();
        if (!documents.empty())
            _single = documents.front();
    }
    return _single;
}

void DOC_TEMPLATE::SetTemplateLastPath(DOC_TEMPLATE* doc_template, const std::string& path) {
    if (!doc_template)
        return;
    doc_template->_last_path = path;
    if ((doc_template->_kind == kDocGraphic || doc_template->_kind == 11) && g_registry)
        g_registry->last_file_kind = doc_template->_kind;
}

int DOC_TEMPLATE::TemplateHandlesFile(std::string& path) const {
    const std::string extension = ExtensionOf(path);
    if (extension.empty()) {
        const std::string completed = Join(GetDefaultFolder(), path + _texts.extension);
        if (_texts.extension.empty() || !Exists(completed))
            return 0;
        path = completed;
        return 1;
    }
    if (SameNoCase(extension, _texts.extension))
        return 1;
    if (_kind == kDocGraphic)
        return IsPictureFileName(path) ? 1 : 0;
    return _kind == kDocMacro && SameNoCase(extension, ".txt") ? 1 : 0;
}

bool DOC_TEMPLATE::TemplateFindInDefaultFolder(const std::string& name, std::string* path) const {
    const std::string candidate = fs::path(name).is_absolute() ? name : Join(GetDefaultFolder(), name);
    if (!Exists(candidate))
        return false;
    *path = candidate;
    return true;
}

bool DOC_TEMPLATE::TemplateFindInSearchPath(const std::string& name, std::string* path) const {
    for (const std::string& folder : SplitFolders(GetSearchPath())) {
        const std::string candidate = Join(folder, name);
        if (Exists(candidate)) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

bool DOC_TEMPLATE::TemplateResolveFile(const std::string& path, std::string* resolved, int* found) const {
    if (found)
        *found = 0;
    if (Exists(path)) {
        *resolved = path;
    } else {
        const std::string name = fs::path(path).filename().string();
        if (!TemplateFindInDefaultFolder(name, resolved) && !TemplateFindInSearchPath(name, resolved))
            return false;
    }
    if (found)
        *found = 1;
    return true;
}

bool DOC_TEMPLATE::TemplateHasFolder(const std::string& folder) const {
    if (folder.empty())
        return false;
    const std::string list = GetSearchPath();
    for (std::size_t at = list.find(folder); at != std::string::npos; at = list.find(folder, at + 1)) {
        const std::size_t end = at + folder.size();
        const bool starts = at == 0 || list[at - 1] == ' ' || list[at - 1] == ';';
        const bool ends = end == list.size() || list[end] == ' ' || list[end] == ';';
        if (starts && ends)
            return true;
    }
    return false;
}

void DOC_TEMPLATE::TemplateAddFolder(const std::string& folder) {
    if (folder.empty() || TemplateHasFolder(folder))
        return;
    std::string list = GetSearchPath();
    // A folder with a blank in its name needs semicolons to stay whole.
    const bool semicolons = list.find(';') != std::string::npos || folder.find(' ') != std::string::npos;
    if (!list.empty()) {
        if (semicolons && list.find(';') == std::string::npos) {
            std::string joined;
            for (const std::string& listed : SplitFolders(list))
                joined += (joined.empty() ? "" : ";") + listed;
            list = joined;
        }
        list += semicolons ? ";" : " ";
    }
    PREFERENCE::Get()->SetPath(_kind, list + folder);
}

bool DOC_TEMPLATE::TemplateMayCreate(std::string* error) const {
    switch (_kind) {
    case 11:
    case kDocSequence:
    case 18:
        return false;
    case kDocShaderPresets:
        if (!Documents().empty()) {
            if (error)
                *error = "Already have a shader document.";
            return false;
        }
        return true;
    default:
        return true;
    }
}

FOLIO_DOC* DOC_TEMPLATE::MakeDocument(BOOL visible) {
    return dynamic_cast<FOLIO_DOC*>(CMultiDocTemplate::OpenDocumentFile({}, visible));
}

FOLIO_DOC* DOC_TEMPLATE::TemplateNewDocument(BOOL visible, int open_mode, int wanted_number) {
    if (!TemplateMayCreate(nullptr))
        return nullptr;
    const auto before = Documents();
    FOLIO_DOC* document = MakeDocument(visible);
    if (!document)
        return nullptr;
    document->open_mode = open_mode == 2 || open_mode == 3 ? 0 : open_mode;
    const auto owned = GetDocuments();
    const bool made_here = std::find(owned.begin(), owned.end(), document) != owned.end();
    if (made_here && std::find(before.begin(), before.end(), document) == before.end()) {
        if (!_texts.name.empty())
            document->kind_name = _texts.name;
        document->NumberWindow(wanted_number);
    }
    document->UpdateTitle();
    for (CView* view : document->Views())
        if (CWnd* frame = view->GetParent(); frame && frame->m_hWnd)
            frame->SetWindowText(document->GetTitle());
    if (!_single)
        _single = document;
    if (_kind == kDocMacro)
        FollowLearnDocument();
    return document;
}

// ---- DocRegistry -------------------------------------------------------------------------------

DocRegistry::DocRegistry() : _base_folder(ProgramParentFolder()), _second_folder(_base_folder) {
    // The preferences' kind 0 is the kind of the active template.
    SetActiveTemplateKindSource([] {
        DocRegistry* registry = GetDocTemplateList();
        return registry ? registry->CurrentKind() : -1;
    });
}

DocRegistry::~DocRegistry() {
    if (g_registry == this)
        g_registry = nullptr;
}

DocRegistry* GetDocTemplateList() { return g_registry; }
void SetDocTemplateList(DocRegistry* registry) {
    g_registry = registry;
    FollowLearnDocument();
}

int DocRegistry::ResolveKind(int code) const {
    switch (code) {
    case kKindCurrent:
        return _current;
    case kKindLastNotMacro:
        return _not_macro;
    case kKindLastNotList:
        return _not_list;
    case kKindLastSavable:
        return _savable;
    default:
        return code;
    }
}

DOC_TEMPLATE* DocRegistry::TemplateOfKind(int code) const {
    int kind = ResolveKind(code);
    if (kind == kKindPreview || kind == kKindProgram)
        kind = kDocGraphic;
    if (kind <= 0 || kind >= kKindCount || _by_kind[std::size_t(kind)].empty())
        return nullptr;
    return _by_kind[std::size_t(kind)].front();
}

void DocRegistry::RegisterTemplate(std::unique_ptr<DOC_TEMPLATE> doc_template, int kind) {
    DOC_TEMPLATE* raw = doc_template.get();
    _list.push_back(std::move(doc_template));
    if (kind > 0 && kind < kKindCount)
        _by_kind[std::size_t(kind)].push_back(raw);
}

DOC_TEMPLATE* DocRegistry::FirstTemplate() const { return NextTemplate(nullptr); }

DOC_TEMPLATE* DocRegistry::NextTemplate(const DOC_TEMPLATE* doc_template) const {
    int kind = doc_template ? doc_template->Kind() + 1 : 1;
    for (; kind < kKindCount; ++kind)
        if (!_by_kind[std::size_t(kind)].empty())
            return _by_kind[std::size_t(kind)].front();
    return nullptr;
}

FOLIO_DOC* DocRegistry::OpenDocument(int kind, int number, int channel, BOOL visible) {
    (void)channel;  // only channel a is ever in use: the output board is never on
    DOC_TEMPLATE* doc_template = TemplateOfKind(kind);
    if (!doc_template)
        return nullptr;
    FOLIO_DOC* document = doc_template->TemplateNewDocument(visible, 0, number);
    if (!document)
        return nullptr;
    RecordDocToClose(document);
    if (visible)
        for (CView* view : document->Views())
            if (auto* frame = dynamic_cast<CMDIChildWnd*>(view->GetParent()); frame && frame->m_hWnd) {
                frame->MDIActivate();
                frame->RecalcLayout();
            }
    return document;
}

void DocRegistry::DocumentActivated(FOLIO_DOC* document, bool keep) {
    if (!document)
        return;
    const int type = document->kind;
    DOC_TEMPLATE* doc_template = TemplateOfKind(type);
    // A document of the kind that no template serves (made on its own) is not remembered.
    if (doc_template) {
        const auto documents = doc_template->Documents();
        if (std::find(documents.begin(), documents.end(), document) == documents.end())
            return;
    }
    if (!keep) {
        _current = type;
        if (type != kDocMacro)
            _not_macro = type;
        if (type != 6 && type != 10 && type != 12)
            _not_list = type;
        if (!doc_template || !(doc_template->Flags() & kTemplateNoSave))
            _savable = type;
    }
    if (doc_template)
        doc_template->SetCurrentDocument(document);
    if (type == kDocMacro)
        FollowLearnDocument();
}

void DocRegistry::DocumentClosed(FOLIO_DOC* document) {
    if (!document)
        return;
    const int type = document->kind;
    DOC_TEMPLATE* doc_template = TemplateOfKind(type);
    if (!doc_template || doc_template->CurrentDocument() != document)
        return;
    doc_template->SetCurrentDocument(nullptr);
    for (int* remembered : {&_current, &_not_macro, &_not_list, &_savable})
        if (*remembered == type)
            *remembered = -1;
}

int DocRegistry::CountDocuments(int kind) const {
    DOC_TEMPLATE* doc_template = kind == kKindNone ? nullptr : TemplateOfKind(kind);
    return doc_template ? int(doc_template->Documents().size()) : 0;
}

std::string DocRegistry::KindName(int kind) const {
    for (const EnumChoice& choice : Tables().all) {
        if (!choice.text)
            break;
        if (choice.value == kind)
            return choice.text;
        if (choice.flags & kChoiceLast)
            break;
    }
    return {};
}

std::string DocRegistry::FilterExtension(int kind) const {
    DOC_TEMPLATE* doc_template = TemplateOfKind(kind);
    return doc_template ? doc_template->DocTexts().extension : std::string();
}

int DocRegistry::IsKnownExtension(const std::string& path) const {
    const std::string extension = ExtensionOf(path);
    if (extension.empty())
        return 0;
    for (int kind = 1; kind < kKindCount; ++kind) {
        const std::string known = FilterExtension(kind);
        if (!known.empty() && SameNoCase(known, extension))
            return 1;
    }
    return 0;
}

std::string DocRegistry::PathWithDefaultExtension(const std::string& folder, const std::string& path,
                                                  int kind) const {
    if (path.empty())
        return {};
    std::string combined = Join(folder, path);
    if (ExtensionOf(combined).empty() && kind != kKindNone)
        combined += FilterExtension(kind);
    return combined;
}

void DocRegistry::BuildKindTables() {
    KindTables& tables = Tables();
    const EnumChoice program{"program", kKindProgram, "Program", 0, 0};
    const EnumChoice preview{"preview", kKindPreview, "Preview", 0, 0};
    tables.all = {};
    tables.files = {};
    tables.all[0] = tables.files[0] = tables.channel[0] = program;
    tables.all[1] = tables.files[1] = tables.channel[1] = preview;
    std::size_t all = 2, files = 2;
    for (int kind = 1; kind < kKindCount; ++kind) {
        DOC_TEMPLATE* doc_template = TemplateOfKind(kind);
        if (!doc_template || doc_template->DocTexts().name.empty())
            continue;
        std::string& name = tables.names[std::size_t(kind)];
        name = Lower(doc_template->DocTexts().name);
        std::string& label = tables.labels[std::size_t(kind)];
        label = doc_template->DocTexts().new_name;
        const EnumChoice entry{name.c_str(), kind, label.c_str(), 0, 0};
        tables.all[all++] = entry;
        if (!doc_template->DocTexts().extension.empty())
            tables.files[files++] = entry;
    }
    tables.all[all - 1].flags |= kChoiceLast;
    tables.files[files - 1].flags |= kChoiceLast;
    tables.channel[1].flags |= kChoiceLast;
}

const EnumChoice* DocRegistry::AllKinds() { return Tables().all.data(); }
const EnumChoice* DocRegistry::FileKinds() { return Tables().files.data(); }
const EnumChoice* DocRegistry::ChannelDocuments() { return Tables().channel.data(); }

FOLIO_DOC* FindDocument(int code, int mode) {
    DocRegistry* registry = GetDocTemplateList();
    if (!registry)
        return nullptr;
    const int kind = registry->ResolveKind(code);
    if (kind == kKindNone)
        return nullptr;
    DOC_TEMPLATE* doc_template = registry->TemplateOfKind(kind);
    FOLIO_DOC* document = nullptr;
    if (kind == kKindPreview || kind == kKindProgram) {
        document = ChannelDocument(kind);
        if (document && doc_template)
            doc_template->Adopt(document);
    } else if (doc_template) {
        document = doc_template->GetTemplateDocument();
    }
    if (document || mode == kFindOnly || !doc_template)
        return document;
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    CMDIChildWnd* active = mode >= kFindOrOpenKeepActive && frame ? frame->MDIGetActive() : nullptr;
    document = doc_template->TemplateNewDocument(mode != kFindOrOpenHidden, 0, 0);
    if (document && mode == kFindOrOpenHidden)
        for (CView* view : document->Views())
            if (CWnd* child = view->GetParent(); child && child->m_hWnd)
                child->ShowWindow(SW_HIDE);
    if (active && active->m_hWnd)
        frame->MDIActivate(active);
    if (document) {
        doc_template->SetCurrentDocument(document);
        if (doc_template->Kind() == kDocMacro)
            FollowLearnDocument();
    }
    return document;
}

FOLIO_DOC* ActivateDocument(int code, int mode) {
    FOLIO_DOC* document = FindDocument(code, mode);
    if (document) {
        for (CView* view : document->Views())
            if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParent()); child && child->m_hWnd) {
                child->MDIActivate();
                break;
            }
        return document;
    }
    if (code == kKindLastNotMacro || code == kKindLastNotList || code == kKindLastSavable)
        if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && frame->m_hWnd)
            frame->SetFocus();
    return nullptr;
}

std::string GetCurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

DOC_TEMPLATE* FindTemplateForFile(const std::string& name, std::string* path) {
    DocRegistry* registry = GetDocTemplateList();
    if (!registry)
        return nullptr;
    for (const auto& doc_template : registry->Templates()) {
        std::string completed = Join(doc_template->GetDefaultFolder(), name);
        if (doc_template->TemplateHandlesFile(completed)) {
            if (path)
                *path = completed;
            return doc_template.get();
        }
    }
    return nullptr;
}

bool ResolveDocumentFile(const std::string& name, std::string* path, bool search) {
    if (fs::path(name).is_absolute() && Exists(name)) {
        *path = name;
        return true;
    }
    std::string completed;
    DOC_TEMPLATE* doc_template = FindTemplateForFile(name, &completed);
    if (!doc_template)
        return false;
    const std::string file = fs::path(completed).filename().string();
    if (doc_template->TemplateFindInDefaultFolder(file, path))
        return true;
    return search && doc_template->TemplateFindInSearchPath(file, path);
}

// ---- DocumentEnumerator ------------------------------------------------------------------------

DocumentEnumerator::DocumentEnumerator(int code, int number, int channel, bool single, const std::string& title)
    : _code(code), _number(number), _channel(channel), _single(single), _title(title) {
    DocRegistry* registry = GetDocTemplateList();
    if (!registry) {
        _done = true;
        return;
    }
    if (single && title.empty() && _code == kKindNone)
        _code = kKindCurrent;
    if (_code == kKindNone) {
        for (DOC_TEMPLATE* t = registry->FirstTemplate(); t; t = registry->NextTemplate(t))
            for (FOLIO_DOC* document : t->Documents())
                _documents.push_back(document);
        return;
    }
    if (_code == kKindPreview || _code == kKindProgram)
        FindDocument(_code, kFindOnly);  // the channel documents join the graphic template
    _template = registry->TemplateOfKind(_code);
    if (!_template) {
        _done = true;
        return;
    }
    _documents = _template->Documents();
    if (single && title.empty() && number == 0 && (channel == 2 || channel == 3) && _code != kKindPreview &&
        _code != kKindProgram)
        _only = _template->GetTemplateDocument();
}

bool DocumentEnumerator::Matches(FOLIO_DOC* document) const {
    if (!_title.empty() && !SameNoCase(document->GetTitle(), _title))
        return false;
    if ((_code == kKindPreview || _code == kKindProgram) && document->TitleKind() != _code)
        return false;
    if (_number > 0 && document->window_number != _number)
        return false;
    // Every document lies in channel a.
    int channel = _channel;
    if (channel == 3)
        channel = kChannelA;
    return channel == 2 || channel == kChannelA;
}

FOLIO_DOC* DocumentEnumerator::Next() {
    if (_done)
        return nullptr;
    if (_only) {
        _done = true;
        return _only;
    }
    while (_at < _documents.size()) {
        FOLIO_DOC* document = _documents[_at++];
        if (!Matches(document))
            continue;
        if (_single)
            _done = true;
        return document;
    }
    _done = true;
    return nullptr;
}

// ---- The editor's templates --------------------------------------------------------------------

std::unique_ptr<DocRegistry> MakeEditorTemplates() {
    auto registry = std::make_unique<DocRegistry>();
    auto none = [] { return std::unique_ptr<CDocument>(); };
    registry->RegisterTemplate(
        std::make_unique<GraphicTemplate>(kEditorFrameResource, none, nullptr, nullptr, kDocGraphic, 0,
                                          kTemplateHideLast | kTemplateNeverAsk | kTemplateNoSave,
                                          DOC_TEMPLATE::Texts{"Graphic", "Graphic", "Title", ".kx"}),
        kDocGraphic);
    registry->RegisterTemplate(
        std::make_unique<SingleTemplate>(kEditorFrameResource, none, nullptr, nullptr, kDocStyle, 0,
                                         kTemplateHideLast, DOC_TEMPLATE::Texts{"Style", "Style", "Style", ".sty"}),
        kDocStyle);
    registry->RegisterTemplate(
        std::make_unique<SingleTemplate>(
            kEditorFrameResource, none, nullptr, nullptr, kDocStylePresets, 0,
            kTemplateHideLast | kTemplateNeverAsk | kTemplateNoSave,
            DOC_TEMPLATE::Texts{"Style_presets", "Style Presets", "", ""}),
        kDocStylePresets);
    registry->RegisterTemplate(
        std::make_unique<DOC_TEMPLATE>(
            kEditorFrameResource, [] { return std::make_unique<KEDIT_DOC>(); },
            [] { return std::make_unique<KEDIT_FRAME>(); }, [] { return std::make_unique<KEDIT_VIEW>(); },
            kDocMacro, WS_OVERLAPPEDWINDOW, kTemplateHideLast,
            DOC_TEMPLATE::Texts{"Macro", "Macro", "Macro", ".k"}),
        kDocMacro);
    registry->BuildKindTables();
    return registry;
}

void OpenStartupDocuments() {
    DocRegistry* registry = GetDocTemplateList();
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    if (!registry || !frame || !frame->m_hWndMDIClient)
        return;
    // Text documents whose windows went with an earlier frame are closed first.
    if (DOC_TEMPLATE* macros = registry->TemplateOfKind(kDocMacro))
        for (FOLIO_DOC* document : macros->Documents())
            if (auto* text = dynamic_cast<KEDIT_DOC*>(document); text && !text->View())
                macros->CloseDocument(text);
    for (const int kind : {kDocStyle, kDocStylePresets, kDocMacro})
        if (DOC_TEMPLATE* doc_template = registry->TemplateOfKind(kind); doc_template && doc_template->Documents().empty())
            doc_template->TemplateNewDocument(FALSE, 0, 0);
    FollowLearnDocument();
}

}  // namespace fw::titler
