/*
 * Keeps one title at a time in the titler control and moves it between the control, a title file
 * and bitmaps. A load reads the file's records into members and hands the data block to the
 * control; a save takes the block back first and then writes the records through a replaceable
 * file. The free functions at the end work on the shared host: they hold its recursive lock across
 * the load and the step after it, so that another thread's load cannot change the title in
 * between. The remembered path and display aspect decide whether a load has to read the file at
 * all.
 */
#include "app/model/titler/titler.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/foundation/window_kit.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/titler/title_modifier.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"

namespace fw {

namespace {

constexpr UINT kArchiveBuffer = 4096;
constexpr double kThumbnailAspectTolerance = 0.01;
// Part and total that show an animated title one screen into its motion.
constexpr int kOneScreenPart = 100;
constexpr int kScaleSmooth = 5;

// Lower case, because IsTitleFile compares it with a lowered path extension. That extension begins
// with its dot, so the resource string has to carry the dot as well for a file to match.
std::string TitleExtension() {
    return text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
}

std::string TitleFileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// The header with its colour table and the pixels lie back to back in one block, so the pixels
// begin at HeaderSize().
std::vector<std::uint8_t> PackDib(const Dib& dib) {
    const std::size_t header = dib.HeaderSize();
    std::vector<std::uint8_t> packed(header + dib.ImageSize());
    std::memcpy(packed.data(), dib.Info(), header);
    std::memcpy(packed.data() + header, dib.Bits(), dib.ImageSize());
    return packed;
}

// The offset and length come from the receiving bitmap, not from the block. The block must
// therefore have been packed from a bitmap of the same size and depth; nothing here checks it.
void UnpackDibBits(const std::vector<std::uint8_t>& packed, Dib& dib) {
    std::memcpy(dib.Bits(), packed.data() + dib.HeaderSize(), dib.ImageSize());
}

// The control's editor outlives the program's host, which holds a control of it to the end.
Titler::Titler() { titler::KiroModule::Get(); }
// Defined here rather than in the header, where KiroCtrl is only declared: the unique_ptr needs
// the complete type to delete the control.
Titler::~Titler() = default;

Titler& GetTitler() {
    static Titler titler;
    return titler;
}

// An aspect set by SetDisplayAspect wins over the settings; 4:3 serves when there are no settings
// either.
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

// The flag goes up before the setup work, so a later unforced call does not repeat that work and
// answers only by whether the control object exists. A forced call keeps the existing control
// object and sets it up again.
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
    // The limit of 1.5 lies between 4:3 (1.33) and 16:9 (1.78), so the former gives 0 and the
    // latter 1. LoadFromFile uses the same limit when it sets the control's aspect.
    const LONG wide = ProjectAspect() > 1.5 ? 1 : 0;
    if (!_control->Initialize(Settings::GetProductFolderName(), kProgramWindow, kScreenSizeClass, wide)) {
        TracePrintf("Titler::Initialize - %s\n", FetchErrorText().c_str());
        return false;
    }
    const std::string extension = TitleExtension();
    // The control gets the extension without its dot. With no dot in the string, find gives npos,
    // adding 1 wraps to 0 and the whole string is passed.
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
        // Two letters are kept because the title file has room for just two language bytes in its
        // flag word.
        _ui_language = settings->GetLanguage().substr(0, 2);
    }
    _control->EnableRollAndCrawl();
    _control->EnableMenuEditing();
    _control->SetGetFrameCallback(&TitlerGetFrame);
    return true;
}

// Emptying the path matters as much as emptying the data: otherwise the next load of that file
// would count as already done. The editing state and the control itself stay.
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

// Both directions must keep the same record order: magic, schema, reserved word, flag word, stored
// name if flagged, name, counted data block, picture if flagged. When reading, _file_path must
// already be set, since the exceptions and the old form of the stored name use it.
void Titler::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        _file_flags = 0;
        _file_language = _ui_language;
        if (_preview_picture)
            _file_flags |= kFlagPreview;
        if (_named)
            _file_flags |= kFlagNamedOld | kFlagNamed;
        if (_translate)
            _file_flags |= kFlagTranslate;
        // The flags fill the low 16 bits and the two language letters the bytes above. Flags 7
        // with "en" give 0x6E650007: 'e' (0x65) at bit 16 and 'n' (0x6E) at bit 24.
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
    ar >> schema;
    // Lower schema numbers are accepted and read with the same record layout; only a higher one is
    // refused.
    if (schema > kSchema)
        CArchiveException::Throw(CArchiveException::badSchema, _file_path);
    ar >> reserved >> flag_word;
    _reserved = reserved;
    _file_flags = std::uint16_t(flag_word);
    _file_language.assign({char(flag_word >> 16), char(flag_word >> 24)});
    _named = _file_flags & (kFlagNamedOld | kFlagNamed);
    _translate = _file_flags & (kFlagNamedOld | kFlagTranslate);
    // The stored name is in the stream only under kFlagNamed. With the old flag alone no string
    // follows, and reading one would shift all later records, so the name is taken from the file's
    // path.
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
    // A count of 2.5 MiB is read as 1, 1 and 0.5 MiB. A count larger than the file ends in the
    // exception at the first short read, with at most one step allocated beyond the data that was
    // there.
    for (ULONGLONG left = count; left > 0;) {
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
        // The picture is kept only if it was saved under the present interface language and has 32
        // bits. Otherwise it is dropped, and RenderTitleThumbnail draws a new one.
        picture->Serialize(ar);
        if (picture->BitCount() == 32)
            picture->SetHasAlpha(true);
        if (_file_language == _ui_language && picture->BitCount() == 32)
            _preview_picture = picture;
    }
}

bool Titler::RefusesLoadsHere() const { return _editing && AwayFromWindowThread(); }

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
    // Both must match: the same file at another aspect is loaded again, because the control is
    // given the aspect together with the data.
    if (path == _file_path && aspect == _display_aspect)
        return true;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        TracePrintf("Titler::LoadFromFile can't open file\n");
        return false;
    }
    std::uint8_t magic[4] = {};
    // Checked before any member changes, so a file of another kind does not disturb the remembered
    // title.
    if (file.Read(magic, 4) != 4 || std::memcmp(magic, "qtl ", 4) != 0)
        return false;
    file.SeekToBegin();
    // Set before reading because Serialize needs the path. Both failure branches below empty it
    // again.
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
    // Comes last, so that the loading steps above do not leave the title marked as edited.
    _control->SetModified(0);
    return true;
}

// Brings _blob up to date with the control. Composing has to end before the size and data are
// asked for. The bytes are copied into _blob, which Serialize later writes; a title without data
// gives an empty block and still counts as success.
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

// The control's data is fetched before the file is opened, so a failure there touches nothing on
// disk. The path is remembered only after the commit, and from then on a load of that path at the
// same aspect is answered without reading.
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
        ShowErrorBox(message);
        return false;
    }
    // The old picture may not show the edited title, and Serialize writes whatever picture is set.
    // A save without a thumbnail, or one whose drawing fails, therefore stores none, and the save
    // itself still goes on.
    _preview_picture = nullptr;
    if (with_thumbnail) {
        RefPtr<Dib> picture = new Dib(int(_display_aspect * kThumbnailHeight), kThumbnailHeight, 32);
        picture->SetAspectRatio(_display_aspect, true);
        if (Render(picture.Get(), _display_aspect, 0, 0))
            _preview_picture = picture;
    }
    try {
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        Serialize(ar);
        // Closed inside the try because closing writes out the archive's buffer, which can fail
        // like any other write. The commit must come after it.
        ar.Close();
    } catch (const std::exception& error) {
        TracePrintf("Titler::SaveToFile - %s\n", error.what());
        file.Discard();
        return false;
    }
    if (!file.Commit()) {
        TracePrintf("Titler::SaveToFile - %s\n", file.LastError().c_str());
        return false;
    }
    _file_path = path;
    if (with_thumbnail)
        _last_file = path;
    _control->SetModified(0);
    return true;
}

bool Titler::Render(Dib* target, double aspect, int part, int total) {
    std::lock_guard guard(_lock);
    if (!target || !target->IsValid() || !Initialize())
        return false;
    if (aspect == 0)
        aspect = ProjectAspect();
    // 0/0 asks for a representative picture. A roll or crawl of 3.5 pages is drawn at part 100 of
    // 350, one screen into its motion; other kinds are drawn at 0 of 1.
    if (part == 0 && total == 0) {
        total = 1;
        const int type = GetFileType();
        if (type == 2 || type == 3) {
            part = kOneScreenPart;
            total = int(GetNumberOfPages() * kOneScreenPart);
        }
    }
    // The control draws into a packed copy, so a failed render leaves the target's pixels as they
    // were.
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

// Answers one page when there is no control or the control's call fails, so callers can multiply
// by it.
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

// Two pages of a roll at height 576 take 2 * 576 * 0.25 = 288 frames. A crawl uses the fixed width
// of 720 instead, giving 360, and so does the fourth kind. Still titles and page counts of zero or
// less get the fallback.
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

// Describes whatever title is in the control, so the caller should hold the lock since the load,
// as LoadTitle does. An empty name is replaced by the title's text; without a control the other
// facts keep their defaults.
TitleFacts Titler::Facts() {
    std::lock_guard guard(_lock);
    TitleFacts facts;
    facts.name = _name;
    if (!_control)
        return facts;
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
    // The pictures the title names, each once, without the program's own content.
    for (LONG i = 0;; ++i) {
        std::string texture;
        // No count is asked for: the list ends at the first index the control refuses or answers
        // with an empty name.
        if (!_control->GetTextureName(i, &texture) || texture.empty())
            break;
        facts.textures.push_back(texture);
    }
    return facts;
}

// Needs neither the control nor the titler's lock. The cheap extension test comes first, so files
// of other types are not opened.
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

// An empty result can also mean that the load was refused because the editor is open on another
// thread, not that the file is bad.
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

// May write to the title file: when its stored picture is missing or has the wrong shape, the
// title is saved over itself with a new one, which the next pass then checks.
bool RenderTitleThumbnail(const std::string& path, Dib& target) {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    if (!titler.LoadFromFile(path))
        return false;
    const double aspect = titler.ProjectAspect();
    for (int attempt = 0; attempt < 2; ++attempt) {
        Dib* preview = titler.PreviewPicture();
        // The tolerance is relative and absorbs the rounding of the width. At 16:9 the picture is
        // 213 x 120, or 1.775 against 1.778, and fits; a stored 160 x 120 picture (1.333) does not
        // and is drawn again.
        if (preview && preview->Height() > 0 &&
            std::fabs(double(preview->Width()) / preview->Height() - aspect) <= kThumbnailAspectTolerance * aspect) {
            preview->SetAspectRatio(aspect, true);
            DibScale(&target, preview, kScaleSmooth);
            return true;
        }
        if (!titler.SaveToFile(path, true))
            return false;
    }
    // Reached when both passes saved the title but the picture was still not usable, for example
    // because drawing it failed.
    return false;
}

// The copy is saved even if no name changed. After a successful save the host's current title is
// the new file, so a later load of `path` reads it from disk again. The copy carries no thumbnail;
// the first request for one adds it.
bool SaveTitleWithTextures(const std::string& path, const std::vector<std::pair<std::string, std::string>>& textures,
                           const std::string& new_path) {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    if (!titler.LoadFromFile(path))
        return false;
    titler.ReplaceTextureNames(textures);
    return titler.SaveToFile(new_path, false);
}

}  // namespace fw
