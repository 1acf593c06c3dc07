/*
 * Keeps one title control behind a lock and uses it to load, draw, save and edit title files. A
 * load reads the file into _blob through Serialize and hands that block to the control; a save
 * goes the other way, with FetchPrivateData filling _blob before Serialize writes it. The control
 * holds one title at a time, so the free functions take the titler's lock around a load and the
 * calls that depend on it, and the methods lock again inside, which needs a recursive mutex. An
 * edit runs from SetEditTarget and SetEditClip through StartEditing to EndEditing, which saves the
 * title to a new file and runs the command for it.
 */
#include "app/media/titler/titler.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/media/assets/asset_manager.h"
#include "app/media/titler/title_modifier.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/tools/graphic_tool.h"
#include "app/tools/toolbox.h"
#include "app/uikit/message_box.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/text/char_class.h"
#include "platform/ui/app.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"

namespace fw {

namespace {

constexpr UINT kArchiveBuffer = 4096;
// A relative tolerance: it is multiplied by the wanted aspect, so at 4:3 a preview's ratio may be
// off by about 0.013.
constexpr double kThumbnailAspectTolerance = 0.01;
// Part and total that show an animated title one screen into its motion.
constexpr int kOneScreenPart = 100;
constexpr int kScaleSmooth = 5;

// Lower case, because IsTitleFile compares it with a lowered path extension. That extension
// includes its dot, so the resource string must too, and EndEditing appends the result directly to
// "title".
std::string TitleExtension() {
    return text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
}

std::string TitleFileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Lays out the header block and then the pixels in one contiguous buffer, the form in which Render
// hands a picture to the control.
std::vector<std::uint8_t> PackDib(const Dib& dib) {
    const std::size_t header = dib.HeaderSize();
    std::vector<std::uint8_t> packed(header + dib.ImageSize());
    std::memcpy(packed.data(), dib.Info(), header);
    std::memcpy(packed.data() + header, dib.Bits(), dib.ImageSize());
    return packed;
}

// The offset of the pixels comes from the target's own header size, so the buffer must have been
// made by PackDib from this same picture, with its format and size unchanged since.
void UnpackDibBits(const std::vector<std::uint8_t>& packed, Dib& dib) {
    std::memcpy(dib.Bits(), packed.data() + dib.HeaderSize(), dib.ImageSize());
}

// The control's editor outlives the program's host, which holds a control of it to the end.
Titler::Titler() { titler::KiroModule::Get(); }
Titler::~Titler() = default;

// The instance is built on the first call, and the language makes that construction safe against
// two threads arriving together. All the free functions here share it, and with it the title it
// holds.
Titler& GetTitler() {
    static Titler titler;
    return titler;
}

// A positive _project_aspect overrides the settings; zero or less means that none is set. Without
// settings the answer is 4:3.
double Titler::ProjectAspect() const {
    if (_project_aspect > 0)
        return _project_aspect;
    Settings* settings = GetSettings();
    return settings ? settings->GetAspectRatio() : 4.0 / 3.0;
}

std::string Titler::FetchErrorText() {
    std::string text;
    if (_control)
        _control->GetErrorString(&text);
    return text;
}

// Nearly every entry point calls this first, so the setup runs on first use and later calls return
// early. With force the setup is repeated on the existing control instead of creating a second
// one.
bool Titler::Initialize(bool force) {
    std::lock_guard guard(_lock);
    if (_initialized && !force)
        return _control != nullptr;
    _initialized = true;
    if (!_control)
        _control = std::make_unique<titler::KiroCtrl>();
    _control->EnableAdvancedMenuEditing(1);
    // The control lives without a window of its own here; its host window is the program.
    constexpr std::intptr_t kProgramWindow = 1;
    constexpr LONG kScreenSizeClass = 2;
    // The limit of 1.5 lies between 4:3 (1.33) and 16:9 (1.78). The same test is used wherever the
    // control is told the aspect, so the places must change together.
    const LONG wide = ProjectAspect() > 1.5 ? 1 : 0;
    if (!_control->Initialize(Settings::GetProductFolderName(), kProgramWindow, kScreenSizeClass, wide)) {
        TracePrintf("Titler::Initialize - %s\n", FetchErrorText().c_str());
        return false;
    }
    const std::string extension = TitleExtension();
    // The control gets the extension without its dot. If the string has no dot, find returns npos,
    // npos + 1 wraps to 0 and the whole string is passed. A refusal is not fatal: the setup goes
    // on.
    if (!_control->SetFileExtension(extension.substr(extension.find('.') + 1), GetFileDescription()))
        FetchErrorText();
    Settings* settings = GetSettings();
    const int standard = settings ? settings->GetVideoStandard() : 0;
    _working_width = Settings::GetPreviewWidth(standard);
    _working_height = Settings::GetPreviewHeight(standard);
    if (settings) {
        // The control reads its help from these.
        settings->SetString(HKEY_CURRENT_USER, "TitleKiro", "Help path", settings->GetProgramsFolder() + "Framewell.chm");
        settings->SetInt(HKEY_CURRENT_USER, "TitleKiro", "Help section", -1);
        // Two letters are kept because Serialize has room for just two bytes of language in its
        // flag word, and loading compares the two values to decide whether a stored preview can be
        // used.
        _ui_language = settings->GetLanguage().substr(0, 2);
    }
    _control->EnableRollAndCrawl();
    _control->EnableMenuEditing();
    _control->SetGetFrameCallback(&TitlerGetFrame);
    return true;
}

// Empties both sides, the members and the control's private data, so that they stay in step.
// Clearing _file_path also makes the next LoadFromFile read its file, since no valid path equals
// an empty one.
void Titler::Clear() {
    std::lock_guard guard(_lock);
    _name.clear();
    _blob.clear();
    if (_control)
        _control->SetPrivateData(nullptr, 0);
    _file_path.clear();
    _preview_picture = nullptr;
    _named = false;
    _translate = false;
    _file_flags = 0;
    _stored_name.clear();
}

// One function does both directions. The order is magic, schema, reserved, flag word, stored name
// if flagged, name, blob count and bytes, then the preview if flagged; a change to one half must
// be made in the other. Bad input is reported by throwing, which LoadFromFile turns into Clear and
// a false result.
void Titler::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The flags are rebuilt from the members on each store, so bits that a loaded file had set
        // do not carry over by themselves.
        _file_flags = 0;
        _file_language = _ui_language;
        if (_preview_picture)
            _file_flags |= kFlagPreview;
        // Both flags are written, but when loading kFlagNamed wins and the stored name is read
        // from the file. A file with the old flag alone has no such field, and its own file name
        // is used instead.
        if (_named)
            _file_flags |= kFlagNamedOld | kFlagNamed;
        if (_translate)
            _file_flags |= kFlagTranslate;
        // The low 16 bits hold the flags, and the two language letters go above them, the first in
        // bits 16 to 23 and the second in bits 24 to 31. For "en" the upper part is 0x6E650000. A
        // missing letter is stored as zero.
        std::uint32_t flag_word = _file_flags;
        for (std::size_t i = 0; i < 2; ++i)
            flag_word |= std::uint32_t(std::uint8_t(i < _file_language.size() ? _file_language[i] : 0)) << (16 + 8 * i);
        ar << DWORD(kMagic) << DWORD(kSchema) << DWORD(_reserved) << DWORD(flag_word);
        if (_file_flags & kFlagNamed)
            ar << _stored_name;
        ar << _name;
        ar.WriteCount(_blob.size());
        if (!_blob.empty())
            ar.Write(_blob.data(), UINT(_blob.size()));
        if (_preview_picture)
            _preview_picture->Serialize(ar);
        return;
    }
    DWORD magic = 0, schema = 0, reserved = 0, flag_word = 0;
    ar >> magic;
    if (magic != kMagic)
        CArchiveException::Throw(CArchiveException::badClass, _file_path);
    // Older schemas are accepted and newer ones refused, since their layout is not known here.
    ar >> schema;
    if (schema > kSchema)
        CArchiveException::Throw(CArchiveException::badSchema, _file_path);
    ar >> reserved >> flag_word;
    _reserved = reserved;
    // The narrowing cast drops the language letters from the upper half, and the next line takes
    // them out again one byte at a time.
    _file_flags = std::uint16_t(flag_word);
    _file_language.assign({char(flag_word >> 16), char(flag_word >> 24)});
    _named = _file_flags & (kFlagNamedOld | kFlagNamed);
    _translate = _file_flags & (kFlagNamedOld | kFlagTranslate);
    // The stored name sits in the archive before _name and is there only under this flag, so
    // reading it at any other time would shift all the fields that follow.
    if (_file_flags & kFlagNamed)
        ar >> _stored_name;
    else if (_file_flags & kFlagNamedOld)
        _stored_name = TitleFileName(_file_path);
    else
        _stored_name.clear();
    ar >> _name;
    const ULONGLONG count = ar.ReadCount();
    // The count comes from the file: read it in bounded steps so a false count cannot allocate.
    _blob.clear();
    constexpr std::size_t kStep = 1 << 20;
    for (ULONGLONG left = count; left > 0;) {
        // A count of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB. The buffer grows by one step at
        // a time, and the first short read throws, so a false count costs at most one step beyond
        // the data really in the file.
        const std::size_t chunk = std::size_t(std::min<ULONGLONG>(left, kStep));
        const std::size_t at = _blob.size();
        _blob.resize(at + chunk);
        if (ar.Read(_blob.data() + at, UINT(chunk)) != chunk)
            CArchiveException::Throw(CArchiveException::endOfFile, _file_path);
        left -= chunk;
    }
    _preview_picture = nullptr;
    if (_file_flags & kFlagPreview) {
        RefPtr<Dib> picture = new Dib;
        picture->Serialize(ar);
        if (picture->BitCount() == 32)
            picture->SetHasAlpha(true);
        // A preview made under another interface language, or without 32 bits per pixel, is
        // dropped. The title itself still loads, and RenderTitleThumbnail then draws a new
        // preview.
        if (_file_language == _ui_language && picture->BitCount() == 32)
            _preview_picture = picture;
    }
}

// The UI thread may still load while editing; other threads are refused once the UI has started.
// The answer changes with _editing, so LoadFromFile asks under the lock.
bool Titler::RefusesLoadsHere() const { return _editing && UiStarted() && !IsUiThread(); }

// Makes the control hold the title at path. True means that the members and the control both
// describe that title, and callers that go on to use it must keep the lock, or another thread may
// load a different one.
bool Titler::LoadFromFile(const std::string& path) {
    std::lock_guard guard(_lock);
    // While the editor is open the control holds the title being edited: a picture wanted on
    // another thread meanwhile (a graph's frame, a thumbnail) is not drawn, rather than loading
    // its title over the user's work.
    if (RefusesLoadsHere())
        return false;
    if (path.empty() || !Initialize())
        return false;
    const double aspect = ProjectAspect();
    // The same title at the same aspect is already in the control and is not read again, which
    // keeps repeated frame requests cheap. A changed project aspect forces a reload, because the
    // control is given the aspect together with the data.
    if (path == _file_path && aspect == _display_aspect)
        return true;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        TracePrintf("Titler::LoadFromFile can't open file\n");
        return false;
    }
    // The signature is checked before any member changes, so a file of another kind leaves the
    // loaded title in place. The file is then rewound because Serialize reads these four bytes
    // again as its magic.
    std::uint8_t magic[4] = {};
    if (file.Read(magic, 4) != 4 || std::memcmp(magic, "qtl ", 4) != 0)
        return false;
    file.SeekToBegin();
    // Set before Serialize, which uses it in its exceptions and to name titles that carry only the
    // old named flag.
    _file_path = path;
    try {
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        Serialize(ar);
        ar.Close();
    } catch (const std::exception& error) {
        TracePrintf("Titler::LoadFromFile - %s\n", error.what());
        Clear();
        return false;
    }
    _display_aspect = aspect;
    _control->SetFilename("");
    _control->SetAspect(aspect > 1.5 ? 1 : 0);
    const bool loaded = _control->SetPrivateData(_blob.empty() ? nullptr : _blob.data(), LONG(_blob.size()));
    if (!loaded) {
        FetchErrorText();
        // A path whose title did not load must not answer the next load as already there.
        _file_path.clear();
        _display_aspect = 0;
        return false;
    }
    if (_translate)
        _control->SetLayerText(-1, "");
    _control->SetModified(0);
    return true;
}

// Ends composing in the control and copies its data into _blob, so that Serialize need not touch
// the control. If composing cannot be ended, _blob keeps its former contents; if the control
// reports no data, _blob becomes empty.
bool Titler::FetchPrivateData() {
    TraceTimedEvent("+ Kiro Control End Compose", 2, 0);
    const bool stored = _control->EndCompose();
    TraceTimedEvent("- Kiro Control End Compose", 2, 0);
    if (!stored)
        return false;
    LONG size = 0;
    const std::uint8_t* data = nullptr;
    _control->GetPrivateDataSize(&size);
    if (size > 0 && _control->GetPrivateData(&data) && data)
        _blob.assign(data, data + size);
    else
        _blob.clear();
    return true;
}

// Writes the title that the control now holds, whatever path it came from. The preview is drawn
// before the archive is opened, since Serialize decides on the preview flag from _preview_picture.
bool Titler::SaveToFile(const std::string& path, bool with_thumbnail) {
    std::lock_guard guard(_lock);
    if (!Initialize())
        return false;
    if (!FetchPrivateData()) {
        TracePrintf("Titler::SaveToFile - %s\n", FetchErrorText().c_str());
        return false;
    }
    _display_aspect = ProjectAspect();
    AtomicFile file(path);
    if (!file.IsReady()) {
        TracePrintf("Titler::SaveToFile can't open file\n");
        AString message;
        message.FormatResource(ids::kCannotSaveProject, path.c_str());
        ShowMessageBox(message, {}, MB_OK | MB_ICONSTOP);
        return false;
    }
    _preview_picture = nullptr;
    if (with_thumbnail) {
        // The width is cut to whole pixels, so the picture's ratio can fall slightly below the
        // aspect; the thumbnail check allows for a small difference.
        RefPtr<Dib> picture = new Dib(int(_display_aspect * kThumbnailHeight), kThumbnailHeight, 32);
        picture->SetAspectRatio(_display_aspect, true);
        // A preview that cannot be drawn does not stop the save: the title is written without one.
        if (Render(picture.Get(), _display_aspect, 0, 0))
            _preview_picture = picture;
    }
    try {
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        Serialize(ar);
        ar.Close();
    } catch (const std::exception& error) {
        TracePrintf("Titler::SaveToFile - %s\n", error.what());
        // A half-written archive is discarded, never committed. The members that name the current
        // file change only after a successful commit.
        file.Discard();
        return false;
    }
    if (!file.Commit()) {
        TracePrintf("Titler::SaveToFile - %s\n", file.LastError().c_str());
        return false;
    }
    // The control already holds what was just written, so a later LoadFromFile of this path at the
    // same aspect returns at once.
    _file_path = path;
    if (with_thumbnail)
        _last_file = path;
    _control->SetModified(0);
    return true;
}

// Draws the current title into target. An aspect of 0 means the project's, and part and total both
// 0 ask for a representative still. On failure the target's pixels are untouched, because the
// control draws into a packed copy.
bool Titler::Render(Dib* target, double aspect, int part, int total) {
    std::lock_guard guard(_lock);
    if (!target || !target->IsValid() || !Initialize())
        return false;
    if (aspect == 0)
        aspect = ProjectAspect();
    if (part == 0 && total == 0) {
        total = 1;
        const int type = GetFileType();
        // For these two types the still is taken one screen into the motion. With 2.5 pages, part
        // is 100 and total is 250. Other types are drawn as part 0 of 1.
        if (type == 2 || type == 3) {
            part = kOneScreenPart;
            total = int(GetNumberOfPages() * kOneScreenPart);
        }
    }
    auto packed = PackDib(*target);
    const DWORD start = timeGetTime();
    TraceTimedEvent("+ Kiro Control Render", 3, 0);
    const bool done = _control->Render(packed.data(), float(aspect), part, total);
    TraceTimedEvent("- Kiro Control Render", 3, 0);
    TracePrintf("Titler::Render start: %d, dur: %d\n", int(start), int(timeGetTime() - start));
    if (!done)
        return false;
    UnpackDibBits(packed, *target);
    target->SetAspectRatio(aspect, true);
    if (target->BitCount() == 32)
        target->SetHasAlpha(true);
    return true;
}

bool Titler::SetFrameType(int type) {
    std::lock_guard guard(_lock);
    return _control && _control->SetFrameType(type);
}

int Titler::GetFileType() {
    std::lock_guard guard(_lock);
    LONG type = 0;
    if (_control)
        _control->GetFileType(&type);
    return type;
}

// Falls back to one page when there is no control or it cannot tell, so callers can multiply by
// the result.
float Titler::GetNumberOfPages() {
    std::lock_guard guard(_lock);
    float pages = 1.0f;
    if (_control && !_control->GetNumberOfPages(&pages))
        pages = 1.0f;
    return pages;
}

bool Titler::IsAnimated() {
    const int type = GetFileType();
    return type >= 2 && type <= 4;
}

// Gives an animated title a length that follows its distance of travel, at a quarter of a frame
// per line or column. Type 2 with 3 pages at a height of 576 gives 3 * 576 * 0.25 = 432 frames;
// the other animated types use the width of 720, so 2 pages give 360. A still title, or a page
// count of zero or less, gets the fallback.
int Titler::GetDefaultDuration(int fallback_frames, int frame_height) {
    constexpr double kStepsPerLine = 0.25;
    constexpr int kCrawlWidth = 720;
    const float pages = GetNumberOfPages();
    if (!IsAnimated() || pages <= 0)
        return fallback_frames;
    return int(pages * (GetFileType() == 2 ? frame_height : kCrawlWidth) * kStepsPerLine);
}

bool Titler::HasButtons() {
    std::lock_guard guard(_lock);
    LONG buttons = 0;
    if (_control)
        _control->GetNumberOfButtons(&buttons);
    return buttons > 0;
}

// Collects copies of what the control knows, so the result stays usable after the lock is released
// and another title is loaded. Without a control only the name is filled in.
TitleFacts Titler::Facts() {
    std::lock_guard guard(_lock);
    TitleFacts facts;
    facts.name = _name;
    if (!_control)
        return facts;
    // A title without a name of its own is known by its text.
    if (facts.name.empty())
        _control->GetTextString(&facts.name);
    facts.background_only = _control->HasBackgroundOnly();
    _control->GetBackgroundFilename(&facts.background);
    facts.background_has_alpha = BackgroundHasAlpha();
    LONG layers = 0;
    _control->GetNumberOfLayers(&layers);
    LONG buttons = 0;
    _control->GetNumberOfButtons(&buttons);
    facts.buttons = int(buttons);
    facts.menu = buttons > 0;
    for (LONG i = 0; i < buttons; ++i) {
        std::string text;
        _control->GetButtonText(i, &text);
        facts.button_texts.push_back(text);
    }
    return facts;
}

// The extension is compared first, so files of other kinds are not opened at all. The content is
// then checked for the same signature that LoadFromFile requires. The titler and its lock are not
// involved.
bool IsTitleFile(const std::string& path) {
    if (path.empty())
        return false;
    const std::string extension = text::ToLower(std::filesystem::path(path).extension().string());
    if (extension != TitleExtension())
        return false;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return false;
    std::uint8_t magic[4] = {};
    return file.Read(magic, 4) == 4 && std::memcmp(magic, "qtl ", 4) == 0;
}

// The lock spans both calls; otherwise another thread could load its own title in between, and the
// facts would describe that one.
std::optional<TitleFacts> LoadTitle(const std::string& path) {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    if (!titler.LoadFromFile(path))
        return std::nullopt;
    return titler.Facts();
}

bool RenderTitle(const std::string& path, Dib& target, float aspect) {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    return titler.LoadFromFile(path) && titler.Render(&target, aspect, 0, 0);
}

// Uses the preview stored with the title if its shape fits the project. If not, the first pass
// saves the title back to its own file with a fresh preview, and the second pass uses that one. If
// the new preview does not fit either, the result is false, so the loop cannot go on rewriting the
// file.
bool RenderTitleThumbnail(const std::string& path, Dib& target) {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    if (!titler.LoadFromFile(path))
        return false;
    const double aspect = titler.ProjectAspect();
    for (int attempt = 0; attempt < 2; ++attempt) {
        Dib* preview = titler.PreviewPicture();
        if (preview && preview->Height() > 0 &&
            std::fabs(double(preview->Width()) / preview->Height() - aspect) <= kThumbnailAspectTolerance * aspect) {
            preview->SetAspectRatio(aspect, true);
            DibScale(&target, preview, kScaleSmooth);
            return true;
        }
        if (!titler.SaveToFile(path, true))
            return false;
    }
    return false;
}

bool SaveTitleWithTextures(const std::string& path, const std::vector<std::pair<std::string, std::string>>& textures,
                           const std::string& new_path) {
    (void)textures;
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    // Renaming the pictures a title uses needs the control's texture list, not built yet: a title
    // that names pictures is not rewritten.
    if (!textures.empty() || !titler.LoadFromFile(path))
        return false;
    // The copy is written without a preview, and the titler then counts new_path as its loaded
    // file.
    return titler.SaveToFile(new_path, false);
}

}  // namespace fw

// ---- editing a title ---------------------------------------------------------------------------

namespace fw {

namespace {

constexpr UINT kOpenTitleEditorCommand = ids::kCommandToolTitle;

HWND MainViewWindow() {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view ? view->GetSafeHwnd() : nullptr;
}

}  // namespace

// Returns 4, 3 or 2 for the first listed screen that fits in both directions, and 1 if none does.
// An area of 1300 by 1000 is wide enough for 1280 by 1024 but not high enough, so it gets class 2.
int Titler::ScreenSizeClassFor(const RECT& area) {
    constexpr SIZE kScreens[] = {{1600, 1200}, {1280, 1024}, {1024, 768}};
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    for (int i = 0; i < 3; ++i)
        if (width >= kScreens[i].cx && height >= kScreens[i].cy)
            return 4 - i;
    return 1;
}

bool Titler::CreateEditorWindow(CWnd* parent, const RECT& rect, UINT id) {
    std::lock_guard guard(_lock);
    if (!Initialize())
        return false;
    // The editor's accept and cancel go to the main view, which ends editing; its skins are
    // those of the largest screen that the editor's area holds.
    const LONG wide = ProjectAspect() > 1.5 ? 1 : 0;
    HWND host = MainViewWindow();
    // The first setup gave the control a placeholder host and a fixed size class. This second call
    // replaces them with the main view's window and the class for this area; without a main view
    // the control keeps the host it has.
    _control->Initialize(Settings::GetProductFolderName(),
                         host ? reinterpret_cast<std::intptr_t>(host) : _control->HostWindow(),
                         ScreenSizeClassFor(rect), wide);
    return _control->CreateEditorWindow(parent, rect, id) != FALSE;
}

CWnd* Titler::GetEditorWindow() {
    std::lock_guard guard(_lock);
    return _control ? _control->EditorWindow() : nullptr;
}

void Titler::ShowEditorWindow(bool show) {
    std::lock_guard guard(_lock);
    // The control can exist before its window does, so both the window object and its handle are
    // checked before use.
    if (CWnd* window = _control ? _control->ControlWindow() : nullptr; window && window->m_hWnd) {
        window->ShowWindow(show ? SW_SHOW : SW_HIDE);
        if (show)
            window->BringWindowToTop();
    }
}

void Titler::PlaceEditorWindow(const RECT& rect) {
    std::lock_guard guard(_lock);
    if (CWnd* window = _control ? _control->ControlWindow() : nullptr; window && window->m_hWnd)
        window->MoveWindow(rect);
}

// Must come before SetEditClip, as the two loader functions at the end do it: StartEditing reads
// the track, and EndEditing passes both values to its command.
void Titler::SetEditTarget(std::int32_t track, Timecode position) {
    _edit_track = track;
    _edit_position = position;
}

// Prepares an edit but does not start it. A clip means that its title is to be edited, null means
// a new title; the pending flags record which, and StartEditing refuses to run without one of
// them.
bool Titler::SetEditClip(Clip* clip) {
    // Background rendering and the waveforms wait while the title is edited.
    if (KestovaApp* app = GetApp())
        app->SuspendBackgroundWork();
    {
        std::lock_guard guard(_lock);
        if (!Initialize())
            return false;
        _control->SetAspect(ProjectAspect() > 1.5 ? 1 : 0);
        // An overlay title is edited over the frame of the video under it.
        UpdateBackground();
        Toolbox* toolbox = GetToolbox(false);
        if (clip) {
            _edit_pending = true;
            _edit_clip = clip;
            if (toolbox)
                toolbox->SetEditObject(clip);
            _pending_duration = clip->GetDuration(false);
        } else {
            // A null clip while an edit is already pending leaves it an edit, so EndEditing then
            // runs EditTitleCommand and not NewTitleCommand.
            if (!_edit_pending)
                _new_title_pending = true;
            _edit_clip = nullptr;
            Clear();
            if (toolbox)
                toolbox->SetEditObject(nullptr);
            Settings* settings = GetSettings();
            _pending_duration = Timecode(settings ? settings->GetGraphicDuration() : 150);
        }
        _last_file.clear();
    }
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    if (view && !view->IsTitleEditorActive()) {
        // The graphic tool's buttons open the editor; closing it goes back to that tool.
        Toolbox* toolbox = GetToolbox(false);
        _from_graphic_tool = toolbox && toolbox->GetCurrentTool() && toolbox->GetCurrentToolId() == Toolbox::kGraphicTool;
        // Posted, not sent, so the editor opens from the message loop after this function has
        // returned. An editor that is already active gets no second command.
        view->PostMessage(WM_COMMAND, kOpenTitleEditorCommand, 0);
    }
    return true;
}

// Moves the pending title into the control and starts composing. It returns false if an edit is
// already running or none is pending.
bool Titler::StartEditing() {
    // A menu's own lock comes before the titler's, as wherever a menu is drawn.
    std::unique_lock<std::recursive_mutex> menu_lock;
    // The menu lock is declared before the titler's guard, so it is also released after it. Taking
    // the two in the opposite order to the drawing code could deadlock.
    if (auto* edited = _edit_clip ? dynamic_cast<DiscMenu*>(_edit_clip->GetAsset()) : nullptr)
        menu_lock = std::unique_lock(edited->GetLock());
    std::lock_guard guard(_lock);
    if (!Initialize() || _editing || !(_new_title_pending || _edit_pending))
        return false;
    _name_set = false;
    _pages = 1.0f;
    // The clip's title goes into the editor; any other clip, and a new title, start empty.
    Clip* clip = _edit_clip.Get();
    Asset* asset = clip ? clip->GetAsset() : nullptr;
    const std::string file = asset ? asset->GetPath() : std::string();
    std::string picture;
    if (clip && LoadFromFile(file)) {
        auto* menu = dynamic_cast<DiscMenu*>(asset);
        // The editor shows every button of the menu, each linked one with its scene's picture.
        if (menu) menu->PrepareTitler(_working_width, _working_height, true, false);
        const int menu_pages = menu ? menu->GetPageCount() : 0;
        // An animated title is counted by the control and a menu by its own page count; a still
        // title that is not a menu gives 0. EndEditing hands this count, taken before the edit, to
        // EditTitleCommand.
        _pages = IsAnimated() ? GetNumberOfPages() : float(menu_pages);
    } else {
        // Until the lock was taken here, the previews went on loading the titles they show, so
        // the control may hold one of them again: a new title would open on its text.
        Clear();
        // A picture clip is edited as a title over that picture.
        picture = file;
    }
    _control->EnableAdvancedMenuEditing(_edit_track != 6 ? 1 : 0);
    TraceTimedEvent("+ Kiro Control Start Compose", 2, 0);
    const bool composing = _control->StartCompose();
    TraceTimedEvent("- Kiro Control Start Compose", 2, 0);
    if (!composing) {
        TracePrintf("Titler::StartEditing - %s\n", FetchErrorText().c_str());
        // No edit follows to end: the background work goes on.
        if (KestovaApp* app = GetApp())
            app->ResumeBackgroundWork();
        return false;
    }
    // The picture goes under the title in the open editor, which lays it out at the editor's
    // frame.
    if (!picture.empty())
        SetBackgroundFilename(picture);
    // Set only after composing has started. From here on LoadFromFile refuses other threads; had
    // it been set earlier, a failed start would leave them refused with no edit to end.
    _editing = true;
    std::string text;
    _control->GetTextString(&text);
    // A name that differs from the title's text is taken as chosen separately, and EndEditing then
    // keeps it. Otherwise the name follows the text as edited.
    if (text != _name)
        _name_set = true;
    return true;
}

// Closes the edit and, unless cancelled, puts the result into the movie. The lock covers only the
// work on the control; the message box and the commands run after it is released, so other threads
// are not held up by them.
bool Titler::EndEditing(bool cancel) {
    std::string path;
    std::string name;
    bool saved = false;
    {
        std::lock_guard guard(_lock);
        if (!_editing)
            return false;
        _editing = false;
        if (CWnd* window = _control->ControlWindow(); window && window->m_hWnd)
            window->ShowWindow(SW_HIDE);
        if (!cancel) {
            // The edited title goes into a new auxiliary file, so the file the clip came from is
            // not overwritten.
            path = GetAssetManager().MakeAuxiliaryFileName("title" + TitleExtension());
            if (path.empty() || !SaveToFile(path, false)) {
                TracePrintf("Titler::EndEditing - the title cannot be saved\n");
                path.clear();
            } else {
                saved = true;
                if (!_name_set) {
                    std::string text;
                    _control->GetTextString(&text);
                    _name = text;
                }
                name = _name;
            }
        } else {
            // The control still holds the abandoned changes. Forgetting the path makes the next
            // load of that title read the file again instead of taking them for its contents.
            _file_path.clear();
        }
    }
    // A disc menu cannot go on the overlay video track.
    if (saved && _edit_track == track::kVideo2 && HasButtons()) {
        ShowMessageBox(AString::LoadResourceString(ids::kMenuNotOnOverlayTrack), {}, MB_OK | MB_ICONSTOP);
        saved = false;
    }
    // The pending state is taken out on every path, saved or not, so StartEditing refuses until
    // SetEditClip is called again. The local reference keeps the clip until the function ends.
    const bool new_title = std::exchange(_new_title_pending, false);
    const bool edit = std::exchange(_edit_pending, false);
    RefPtr<Clip> clip = std::move(_edit_clip);
    if (saved && new_title) {
        // A still title keeps the duration chosen in SetEditClip; a moving one gets the length
        // worked out from its pages.
        const Timecode duration(GetDefaultDuration(int(_pending_duration), FrameHeight()));
        NewTitleCommand command(_edit_position, _edit_track, path, name, duration);
        command.Execute(true);
    }
    if (saved && edit) {
        EditTitleCommand command(_edit_position, _edit_track, path, name, _pending_duration, _pages);
        command.Execute(true);
    }
    // Balances the suspension made in SetEditClip, after a cancelled edit as well.
    if (KestovaApp* app = GetApp())
        app->ResumeBackgroundWork();
    return saved;
}

int Titler::FrameHeight() {
    // Every standard but NTSC (0) has 576 lines.
    Settings* settings = GetSettings();
    return settings ? settings->GetFrameHeight() : 576;
}

bool IsTitleEditorActive() {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view && view->IsTitleEditorActive();
}

CWnd* GetTitlerWindow() { return GetTitler().GetEditorWindow(); }

bool TitlerUndoPossible() {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    LONG flag = 0;
    // The call's own success and the flag it fills in are both needed; without a control the
    // answer is false.
    return titler.GetControl() && titler.GetControl()->UndoPossible(&flag) && flag;
}

bool TitlerRedoPossible() {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    LONG flag = 0;
    return titler.GetControl() && titler.GetControl()->RedoPossible(&flag) && flag;
}

// Returns true for a command that belongs here, even when it is disabled and nothing happens, and
// false to let others handle it. CN_COMMAND carries the command out, while CN_UPDATE_COMMAND_UI
// only sets the enabled state of its menu item or button.
bool Titler::OnCommand(UINT id, int code, void* extra) {
    constexpr UINT kNewTitle = 33105, kEditTitle = 33106, kTitleHere = 33035, kCreditsSample = 33247;
    if (id != kNewTitle && id != kEditTitle && id != kTitleHere && id != kCreditsSample)
        return false;
    if (code != CN_COMMAND && code != CN_UPDATE_COMMAND_UI)
        return false;
    if (id == kCreditsSample) {
        if (code == CN_COMMAND)
            ApplyCreditsSample();
        else if (extra)
            static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return true;
    }
    const Timecode position = ToolboxMoviePosition();
    // Both commands are built just to ask whether they are possible at the current position. Their
    // empty paths and zero durations are never executed here; the real values come from
    // EndEditing.
    NewTitleCommand fresh(position, track::kVideo1, {}, {}, 0);
    EditTitleCommand edit(position, -1, {}, {}, 0, 0);
    bool enabled = false;
    if (id == kNewTitle)
        enabled = fresh.IsEnabled();
    else if (id == kEditTitle)
        enabled = edit.IsEnabled();
    else
        enabled = edit.IsEnabled() || fresh.IsEnabled();
    if (code == CN_UPDATE_COMMAND_UI) {
        if (extra)
            static_cast<CCmdUI*>(extra)->Enable(enabled);
        return true;
    }
    if (!enabled)
        return true;
    if (id == kNewTitle) {
        fresh.LoadIntoTitler();
    } else if (id == kEditTitle) {
        // The remaining branches serve the combined command, which prefers editing a title found
        // at the position and starts a new one only if there is none.
        edit.LoadIntoTitler();
    } else if (Clip* clip = edit.IsEnabled() ? edit.FindTitleClip() : nullptr) {
        // On the last frame of a title that nothing follows, the user goes on with a new title
        // one frame later rather than editing this one.
        ClipList* list = Movie::GetCurrent() ? Movie::GetCurrent()->GetClipList() : nullptr;
        const Timecode next = clip->GetEnd(false);
        // The clip's end is the first frame after it. If a title ends at 300 and the position is
        // 299, a new title starts at 300, provided no clip is found there on that track. If the
        // new title is not possible, the existing one is edited after all.
        if (list && position == next - 1 &&
            !list->FindClipAt(next, clip->GetTrack(), asset_kind::kNotTransition)) {
            NewTitleCommand later(next, clip->GetTrack(), {}, {}, 0);
            if (later.IsEnabled()) {
                later.LoadIntoTitler();
                return true;
            }
        }
        edit.LoadIntoTitler();
    } else {
        fresh.LoadIntoTitler();
    }
    return true;
}

bool Titler::SetMacro(const std::string& description) {
    std::lock_guard guard(_lock);
    if (!Initialize())
        return false;
    // The preview shows the title as it was before the macro. It is dropped before the call, so
    // RenderTitleThumbnail draws a new one even if the macro fails.
    _preview_picture = nullptr;
    if (!_control->SetMacro(description)) {
        TracePrintf("Titler::SetMacro - %s\n", FetchErrorText().c_str());
        return false;
    }
    return true;
}

bool LoadTitleClipIntoTitler(std::int32_t track, Timecode position, Clip* clip) {
    Titler& titler = GetTitler();
    titler.SetEditTarget(track, position);
    return titler.SetEditClip(clip);
}

// The null clip is what marks the title as new; track and position come from the command, which
// need not outlive this call because both are copied into the titler.
bool LoadNewTitleIntoTitler(const NewTitleCommand& command) {
    Titler& titler = GetTitler();
    titler.SetEditTarget(command.GetTrack(), command.GetPosition());
    return titler.SetEditClip(nullptr);
}

}  // namespace fw
