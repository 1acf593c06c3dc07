/*
 * Implements a texture shader whose picture comes from a file or is cut from a frame buffer, and
 * whose pixels are reached through descriptors in the glyph cache. A file texture keeps a resolved
 * path; a literal one keeps a generated name starting with kLiteralPrefix, and its pixels hang on
 * `source`. SetPicture lays another picture over the texture and parks the texture's own fields in
 * `covered`, which Serialize swaps back while storing. Loading looks for moved pictures in several
 * folders and notes the result in the document. The script commands at the end build textures
 * through the two public constructors.
 */
#include "titler/model/texture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/text/char_class.h"
#include "platform/text/resource_library.h"
#include "titler/control/control_settings.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/typed_refs.h"
#include "titler/klang/utils.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/ramp.h"
#include "titler/model/title_archive.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixarr.h"
#include "titler/render/texture_fill.h"

namespace fw::titler {

// The schema number of TEXTURE is the same 5 that SerializeRecord uses as its newest form, so the
// two must be raised together when the record grows.
KOBJ_IMPLEMENT_REGISTRATION(TEXTURE, "txtr")
IMPLEMENT_SERIAL(TEXTURE, SHADER, 5)
KOBJ_IMPLEMENT_REGISTRATION(VIDEO_SHDR, "vdsh")
IMPLEMENT_SERIAL(VIDEO_SHDR, SHADER, 1)
KOBJ_IMPLEMENT_REGISTRATION(CLIP_SHDR, "clsh")
IMPLEMENT_SERIAL(CLIP_SHDR, SHADER, 1)
KOBJ_IMPLEMENT_REGISTRATION(KEYHOLE, "khol")
IMPLEMENT_SERIAL(KEYHOLE, SHADER, 1)

VIDEO_SHDR::VIDEO_SHDR() : SHADER(&registration, kGroupLetter) {}
CLIP_SHDR::CLIP_SHDR() : SHADER(&registration, kGroupLetter) {}
KEYHOLE::KEYHOLE() : SHADER(&registration, kGroupLetter) {}

namespace fs = std::filesystem;

namespace {

// Empty means not chosen yet; PictureFolder then fills it with the shipped textures.
std::string g_picture_folder;

bool SameText(const std::string& a, const std::string& b) {
    return text::ToLower(a) == text::ToLower(b);
}

// The error code overload keeps an unreadable path from throwing: it counts as missing, as do an
// empty path and a folder.
bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::string ShippedTextures() {
    return (fs::path(resources::Folder()) / "content" / "textures").string();
}

// A literal name: the prefix and a new identifier in the usual GUID layout.
std::string NewLiteralName() {
    static int counter = 0;
    std::uint64_t seed = 0;
    // std::random_device may throw when the system has no random source, hence the fallback to a
    // counter, which is unique within this run of the program alone.
    try {
        seed = std::random_device{}();
    } catch (const std::exception&) {
        // No identifier can be made: a counted name instead.
        ShowMessage("CoCreateGuid failed");
        char text[64];
        std::snprintf(text, sizeof text, "%s%d", kLiteralPrefix, ++counter);
        return text;
    }
    // The generator is static, so the seed of the first call that gets here starts the sequence
    // and later calls continue it.
    static std::mt19937_64 generator{seed};
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t word = generator();
        for (int j = 0; j < 8; ++j)
            bytes[i + j] = std::uint8_t(word >> (8 * j));
    }
    // The bytes are joined with the first one highest: 12 34 56 78 in hex becomes 12345678. The
    // finished text has 36 characters, which fits the buffer of 64.
    const unsigned long data1 = (unsigned long)bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    const unsigned data2 = unsigned(bytes[4]) << 8 | bytes[5], data3 = unsigned(bytes[6]) << 8 | bytes[7];
    char text[64];
    std::snprintf(text, sizeof text, "%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string(kLiteralPrefix) + text;
}

// Stands for a texture in the glyph cache: its copies carry no fill of their own, so that cached
// descriptors do not keep one another alive.
class TextureGlyphOwner : public ValueGlyphOwner {
public:
    explicit TextureGlyphOwner(KOBJ* texture) : ValueGlyphOwner(texture) {}
    // The copy loses its fill, source and shown picture but keeps its name and settings. IsEqual
    // compares just those, so the copy still matches the texture it came from.
    std::unique_ptr<GLYPH_OWNER> Clone() const override {
        auto* copy = static_cast<TEXTURE*>(KOBJ::Dup(GetObject()));
        if (copy) {
            copy->DropFill();
        }
        return std::make_unique<TextureGlyphOwner>(copy);
    }
    // Unlike Clone this wraps the same object, so later changes to the texture show through the
    // shared owner.
    std::unique_ptr<GLYPH_OWNER> Share() const override {
        return std::make_unique<TextureGlyphOwner>(GetObject());
    }
};

// The folder of the file that the archive reads or writes, when it is a real file.
std::string ArchiveFolder(CArchive& ar) {
    // An archive in memory has no folder, and the empty result tells SerializeRecord to leave
    // picture names as they are. For a file, the archive's own path goes before the document's.
    if (!ArchiveIsFile(ar))
        return {};
    std::string path = ar.GetFile() ? ar.GetFile()->GetFilePath() : std::string{};
    if (path.empty())
        if (FOLIO_DOC* document = GetArchiveDoc(ar))
            path = document->GetPathName();
    return path.empty() ? std::string{} : fs::path(path).parent_path().string();
}

// The entry of the folder with that name, its case ignored; empty when there is none.
std::string FindIgnoringCase(const fs::path& folder, const std::string& name) {
    // An exact match spares the walk through the folder. A folder that is missing or cannot be
    // read sets `error`, which ends the loop and gives an empty result.
    std::error_code error;
    const fs::path exact = folder / name;
    if (fs::exists(exact, error))
        return exact.string();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (SameText(it->path().filename().string(), name))
            return it->path().string();
    return {};
}

// Compared with a folder name already turned to lower case, so new entries must be written in
// lower case too.
constexpr const char* kContentFolders[] = {
    "backgrounds",      "menus",      "motion backgrounds",      "overlays",
    "backgrounds 16x9", "menus 16x9", "motion backgrounds 16x9", "overlays 16x9",
    "backgrounds 4x3",  "menus 4x3",  "motion backgrounds 4x3",  "buttons"};

}  // namespace

const std::string& PictureFolder() {
    if (g_picture_folder.empty())
        g_picture_folder = ShippedTextures();
    return g_picture_folder;
}

// Setting an empty folder brings back the shipped textures at the next call of PictureFolder.
void SetPictureFolder(const std::string& folder) {
    g_picture_folder = folder;
}

// Turns a picture name into a full path. Literal and empty names pass through untouched. If no
// candidate exists, the full path is still returned, so callers must test the result themselves,
// as SerializeRecord does.
std::string ResolvePictureName(const std::string& name) {
    if (name.empty() || name.rfind(kLiteralPrefix, 0) == 0)
        return name;
    fs::path path(name);
    if (path.is_relative())
        path = fs::path(PictureFolder()) / path;
    const std::string full = path.lexically_normal().string();
    if (Exists(full))
        return full;
    // The file locator: the picture folder, then the shipped textures, by file name.
    for (const std::string& folder : {PictureFolder(), ShippedTextures()}) {
        // Just the file name is kept here: a missing /old/set/wood.png is looked for as wood.png
        // directly in each folder, without its former subfolders.
        const std::string found = (fs::path(folder) / fs::path(name).filename()).string();
        if (Exists(found))
            return found;
    }
    return full;
}

// ---- TEXTURE

TEXTURE::TEXTURE() : SHADER(&registration, kGroupLetter) {}

// Shared by both public constructors, so that a new setting has one place to be stored. The casts
// keep the low byte of the three group values.
void TEXTURE::Construct(int group, double opacity_, int hgroup_, int vgroup_, double tx_, double ty_,
                        bool replaceable_, int nonnative, int unknown, bool scale, int how) {
    SetGroup(std::uint8_t(group));
    opacity = opacity_;
    hgroup = std::uint8_t(hgroup_), vgroup = std::uint8_t(vgroup_);
    tx = tx_, ty = ty_;
    replaceable = replaceable_ ? 1 : 0;
    nonnative_aspect = nonnative, unknown_resolution = unknown;
    scale_to_target = scale ? 1 : 0;
    how_to_scale_to_target = how;
}

TEXTURE::TEXTURE(const std::string& file, double opacity_, int group, int hgroup_, int vgroup_, double tx_,
                 double ty_, bool replaceable_, int nonnative, int unknown, bool scale, int how)
    : SHADER(&registration, group) {
    Construct(group, opacity_, hgroup_, vgroup_, tx_, ty_, replaceable_, nonnative, unknown, scale, how);
    name = ResolvePictureName(file);
    display_name = name;
}

TEXTURE::TEXTURE(FBUF* buffer, const RECT& rect, double opacity_, int group, int hgroup_, int vgroup_,
                 double tx_, double ty_, bool replaceable_, int nonnative, int unknown, bool scale, int how)
    : SHADER(&registration, group) {
    Construct(group, opacity_, hgroup_, vgroup_, tx_, ty_, replaceable_, nonnative, unknown, scale, how);
    TakeLiteral(buffer, rect, true);
}

// Makes this a literal texture: a new name, then a copy of the cut pixels placed in the glyph
// cache. With no buffer or an empty cut it returns early, leaving a literal name without pixels.
// `whole_frame` decides whether the pixel array is given the size and aspect of a frame.
void TEXTURE::TakeLiteral(FBUF* buffer, const RECT& rect, bool whole_frame) {
    name = NewLiteralName();
    display_name = kFromFrameBufferName;
    fill = nullptr;
    source = nullptr;
    picture_size = SizeBox{};
    if (!buffer)
        return;
    // The rectangle is clipped to the buffer: 0,0 to 1920,1080 on a buffer of 1280 by 720 gives a
    // cut of 1280 by 720. A rectangle wholly outside gives a size of zero or less and stops below.
    const RECT cut{std::max<LONG>(0, rect.left), std::max<LONG>(0, rect.top),
                   std::min<LONG>(buffer->Width(), rect.right),
                   std::min<LONG>(buffer->Height(), rect.bottom)};
    const SizeBox size{int(cut.right - cut.left), int(cut.bottom - cut.top), OutputFrame().aspect};
    if (size.width <= 0 || size.height <= 0)
        return;
    // The owner stands for a copy: this texture is not held by anyone while it is being made.
    picture_size = size;
    // Duplicate copies the fields as they are now, so the name and picture_size must be set, and
    // the old fill dropped, before this point.
    KPTR<KOBJ> twin = Duplicate();
    TextureGlyphOwner owner(twin.get());
    KPTR<TXTR_GLYPH_DESC> desc = new TXTR_GLYPH_DESC(&owner, size, MAT4::Identity(), nonnative_aspect,
                                                     unknown_resolution, 2);
    desc->is_source = 1;
    KPTR<GLYPH> glyph = new GLYPH;
    // A cut of a frame is a frame; any other picture has no frame of its own, so that the
    // texture's choice for pictures of unknown resolution lays it.
    const SizeBox unknown{};
    KPTR<PIXARR> array = PIXARR::FromFbuf(*buffer, whole_frame ? &size : &unknown, &cut);
    glyph->AddPixelArray(array.get());
    glyph->complete = 1;
    glyph->UpdateSize();
    desc->SetGlyph(glyph.get());
    // Fill and source take the descriptor that Lookup returns, not `desc`, so that the texture and
    // the cache refer to the same one.
    GLYPH_DESC* kept = GetGlyphCache().Lookup(desc.get());
    fill = kept;
    source = kept;
}

// Exchanges the texture's own picture fields with those of the picture shown over it. A second
// call undoes the first, so temporary uses must come in pairs.
void TEXTURE::SwapCovered() {
    std::swap(name, covered.name);
    std::swap(display_name, covered.display_name);
    std::swap(fill, covered.fill);
    std::swap(source, covered.source);
    std::swap(picture_size, covered.picture_size);
}

FBUF* TEXTURE::GetPicture() const {
    return static_cast<FBUF*>(picture.get());
}

// Shows a frame buffer in place of the texture's own picture; null takes it away again. The
// comparison is by pointer, so passing the buffer already shown does nothing, even if its pixels
// have changed.
void TEXTURE::SetPicture(FBUF* buffer) {
    if (buffer == picture.get())
        return;
    // The own fields are saved just at the first showing. When one shown picture replaces another,
    // `covered` already holds them, and saving again would overwrite them with the literal name of
    // the first.
    if (!picture)
        covered = Covered{name, display_name, fill, source, picture_size};
    if (buffer) {
        picture = buffer;
        TakeLiteral(buffer, RECT{0, 0, buffer->Width(), buffer->Height()}, false);
    } else {
        // Reached with a picture showing, since null over null returned at the top; `covered`
        // therefore holds the texture's own fields.
        SwapCovered();
        picture = nullptr;
        covered = Covered{};
    }
    AssignSerial(this);
}

TEXTURE::~TEXTURE() = default;

std::unique_ptr<GLYPH_OWNER> TEXTURE::MakeGlyphOwner() {
    return std::make_unique<TextureGlyphOwner>(this);
}

bool TEXTURE::IsLiteral() const {
    return name.rfind(kLiteralPrefix, 0) == 0;
}

// Literal textures count as graphic files although they have no extension; for the others the
// extension decides, its case ignored.
bool TEXTURE::IsGraphicFile() const {
    if (IsLiteral())
        return true;
    const std::string extension = text::ToLower(fs::path(name).extension().string());
    return extension == ".kx" || extension == ".kxg";
}

void TEXTURE::DropFill() {
    fill = nullptr;
    source = nullptr;
    picture = nullptr;
    covered = Covered{};
}

void TEXTURE::SetName(const std::string& file) {
    // The texture's own picture changes: a picture shown in its place goes.
    picture = nullptr;
    covered = Covered{};
    name = ResolvePictureName(file);
    display_name = name;
    fill = nullptr;
    source = nullptr;
    picture_size = SizeBox{};
    // The zeros reset the file check in IsUnchanged: last_check 0 makes it look at the disk at
    // once, and file_time 0 keeps the old file's time from being compared with the new one's.
    file_time = 0;
    last_check = 0;
    AssignSerial(this);
}

// Copies every setting and takes over the fill, source and picture pointers, so both textures then
// refer to the same descriptors. It gives 0 for an object of another class and 1 for the texture
// itself. No new serial is assigned here; EditInPlace adds that.
int TEXTURE::AssignFrom(KOBJ* other) {
    auto* t = dynamic_cast<TEXTURE*>(other);
    if (!t)
        return 0;
    if (t == this)
        return 1;
    SetGroup(t->Group());
    name = t->name, display_name = t->display_name;
    opacity = t->opacity;
    nonnative_aspect = t->nonnative_aspect, unknown_resolution = t->unknown_resolution;
    hgroup = t->hgroup, vgroup = t->vgroup;
    tx = t->tx, ty = t->ty;
    scale_to_target = t->scale_to_target, how_to_scale_to_target = t->how_to_scale_to_target;
    replaceable = t->replaceable;
    file_time = t->file_time, last_check = t->last_check;
    picture_size = t->picture_size;
    fill = t->fill;
    source = t->source;
    picture = t->picture;
    covered = t->covered;
    return 1;
}

KOBJ* TEXTURE::Duplicate() {
    auto* copy = new TEXTURE;
    copy->AssignFrom(this);
    return copy;
}

int TEXTURE::EditInPlace(KOBJ* other) {
    if (!AssignFrom(other))
        return 0;
    // New alignments take effect at the next drawing.
    SetPlacementStamp(0);
    AssignSerial(this);
    return 1;
}

// Compares settings and the recorded file time, leaving out fill, source, picture_size and
// last_check, which may differ between a texture and its cached copy. Numbers must match exactly;
// names may differ in case.
int TEXTURE::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* t = dynamic_cast<TEXTURE*>(other);
    if (!t)
        return 0;
    return SameText(name, t->name) && opacity == t->opacity && Group() == t->Group() && hgroup == t->hgroup &&
           vgroup == t->vgroup && tx == t->tx && ty == t->ty && file_time == t->file_time &&
           nonnative_aspect == t->nonnative_aspect && unknown_resolution == t->unknown_resolution &&
           scale_to_target == t->scale_to_target && how_to_scale_to_target == t->how_to_scale_to_target &&
           replaceable == t->replaceable;
}

// Tells whether the picture recorded in `object` still holds for this texture. Names and sizes are
// compared first because they need no disk access. The time of the check is written into `object`,
// not into this texture.
int TEXTURE::IsUnchanged(KOBJ* object) {
    auto* other = dynamic_cast<TEXTURE*>(object);
    if (!other || !SameText(name, other->name))
        return 0;
    // Two empty sizes count as equal whatever else they hold, so pictures not yet measured do not
    // look changed.
    const bool sizes_equal =
        (picture_size.IsEmpty() && other->picture_size.IsEmpty()) || picture_size == other->picture_size;
    if (!sizes_equal)
        return 0;
    // A literal picture has no file that could change behind it.
    if (IsLiteral())
        return 1;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The disk is asked at most about once in ten seconds: with last_check at 100, a call at 108
    // returns here, while one at 111 goes on to read the file time. The steady clock has no fixed
    // start, so these values mean nothing outside this run.
    if (other->last_check != 0 && now - other->last_check <= 10)
        return 1;
    other->last_check = now;
    std::error_code error;
    const auto written = fs::last_write_time(name, error);
    // A file whose time cannot be read, such as a deleted one, counts as changed.
    if (error)
        return 0;
    const std::int64_t time =
        std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
    // A time of zero means unknown and cannot prove a change, so it counts as unchanged.
    return (time != 0 && other->file_time != 0 && time != other->file_time) ? 0 : 1;
}

// Builds the `texture` command that would recreate this texture, or returns null when that command
// is not found.
ACTION* TEXTURE::MakeAction() {
    KCOMMAND* maker = FindCommand("texture");
    if (!maker)
        return nullptr;
    // A picture directly in the picture folder is written by file name alone: /p/wood.png with the
    // folder /p becomes wood.png, which ResolvePictureName expands again. One in a subfolder keeps
    // its full path.
    std::string shown = name;
    const fs::path path(name);
    if (!IsLiteral() && path.has_parent_path() &&
        SameText(path.parent_path().string(), fs::path(PictureFolder()).string()))
        shown = path.filename().string();
    // The arguments go by position and must stay in the order of kTextureParams and of the
    // parameters of texture().
    std::vector<KVAL> arguments;
    KVAL text;
    k_set_string(shown.c_str(), &text);
    arguments.push_back(text);
    arguments.emplace_back(opacity);
    arguments.emplace_back(std::int32_t(Group()));
    arguments.emplace_back(std::int32_t(hgroup));
    arguments.emplace_back(std::int32_t(vgroup));
    arguments.emplace_back(tx);
    arguments.emplace_back(ty);
    arguments.emplace_back(nonnative_aspect);
    arguments.emplace_back(unknown_resolution);
    arguments.emplace_back(std::int32_t(scale_to_target));
    arguments.emplace_back(how_to_scale_to_target);
    arguments.emplace_back(replaceable);
    return k_action_from_c_args(0, maker, arguments);
}

void TEXTURE::Serialize(CArchive& ar) {
    if (ar.IsStoring() && picture) {
        // A shown picture is not the title's own: the texture is stored as it is without it.
        SwapCovered();
        // The swap back must also happen when writing fails; otherwise the shown picture's fields
        // would stay in `covered` and the texture would keep its own while `picture` is still set.
        try {
            SerializeRecord(ar);
        } catch (...) {
            SwapCovered();
            throw;
        }
        SwapCovered();
        return;
    }
    // A record holds the texture's own picture, so one shown before loading is dropped along with
    // what it covered.
    if (!ar.IsStoring()) {
        picture = nullptr;
        covered = Covered{};
    }
    SerializeRecord(ar);
}

// Writes or reads one texture record. The two halves must keep the same fields in the same order
// and widths, with later fields guarded by the schema on both sides.
void TEXTURE::SerializeRecord(CArchive& ar) {
    KGEN_DOC* document = GetArchiveGraphicDoc(ar);
    // Storing keeps 5 without a document, once the document has read a record of form 5, or when
    // how_to_scale_to_target is not kAspectScale. Otherwise a set replaceable or scale_to_target
    // gives 4, and neither gives 3.
    WORD schema = 5;
    if (ar.IsStoring()) {
        // The lowest form that holds the values; how_to_scale_to_target only fits the newest.
        if (document && !document->PictureBookkeeping().newest_texture_format &&
            how_to_scale_to_target == kAspectScale)
            schema = (replaceable || scale_to_target) ? 4 : 3;
    }
    if (ar.IsStoring())
        SerializeSchema(ar, this, schema);
    else
        schema = SerializeSchema(ar, this, 5);
    const std::string folder = ArchiveFolder(ar);
    if (ar.IsStoring()) {
        // In a file the path is stored relative to the archive's folder: /shows/a/pics/x.png in a
        // title under /shows/a becomes pics/x.png. A title moved together with its pictures
        // therefore still finds them.
        std::string stored = name;
        if (!IsLiteral() && !name.empty() && !folder.empty())
            stored = fs::path(name).lexically_relative(folder).string();
        ar << stored;
        if (document && !IsLiteral() && !name.empty() && !folder.empty())
            document->PictureBookkeeping().NoteReferenced(name);
        ar << display_name;
        ar << opacity << BYTE(Group());
        ar << LONG(nonnative_aspect) << LONG(unknown_resolution);
        ar << BYTE(hgroup) << BYTE(vgroup) << tx << ty;
        if (schema >= 4)
            ar << LONG(replaceable) << BYTE(scale_to_target);
        if (schema >= 5)
            ar << LONG(how_to_scale_to_target);
        ar << BYTE(0);
        KPTR<GLYPH_DESC> kept;
        // A literal picture exists nowhere else: it goes with the record into files and into
        // the memory images of undo.
        if (IsLiteral() && source && (ArchiveIsFile(ar) || !document)) {
            GLYPH_DESC* found = GetGlyphCache().FindSourceGlyph(this);
            kept = found ? found : static_cast<GLYPH_DESC*>(source.get());
        }
        // Called even when `kept` is empty, because the reader expects a descriptor entry at the
        // end of each record.
        SerializeGlyphDescPtr(kept, ar);
        return;
    }
    ar >> name;
    if (!IsLiteral() && !name.empty() && !folder.empty()) {
        fs::path path(name);
        if (path.is_relative())
            name = (fs::path(folder) / path).lexically_normal().string();
        // The stored place is tried first, then the picture folder and the shipped textures; the
        // content library comes last.
        std::string located = ResolvePictureName(name);
        if (!Exists(located)) {
            // A title from another machine: its content folder's picture in the content library.
            const fs::path stored(name);
            // For /old/Backgrounds/Sky.jpg the folder name becomes "backgrounds", which is in the
            // list, and the file to look for becomes Sky.xpg.
            std::string folder_name = text::ToLower(stored.parent_path().filename().string());
            if (std::find(std::begin(kContentFolders), std::end(kContentFolders), folder_name) !=
                std::end(kContentFolders)) {
                std::string file = stored.filename().string();
                const std::string extension = text::ToLower(stored.extension().string());
                if (extension == ".jpg")
                    file = stored.stem().string() + ".xpg";
                else if (extension == ".tga")
                    file = stored.stem().string() + ".xga";
                std::string library = GetControlSettings().GetMainPath();
                if (library.empty())
                    library = (fs::path(resources::Folder()) / "content").string();
                // On an output frame with an aspect above 1.5, plain "backgrounds" is looked up as
                // the 16x9 folder: 1.78 switches, 1.33 does not. The other folder names are used
                // as stored.
                if (folder_name == "backgrounds" && OutputFrame().aspect > 1.5)
                    folder_name = "backgrounds 16x9";
                const std::string content_folder = FindIgnoringCase(library, folder_name);
                // The name with the changed extension goes first and the stored name second. For
                // other extensions both are the same, and the second try merely repeats the first.
                for (const std::string& candidate : {file, stored.filename().string()}) {
                    const std::string found =
                        content_folder.empty() ? std::string{} : FindIgnoringCase(content_folder, candidate);
                    if (Exists(found)) {
                        located = found;
                        break;
                    }
                }
            }
        }
        // Kept because `name` may be replaced below, while the document's `located` list pairs the
        // name before the search with the one after it.
        const std::string stored_name = name;
        if (Exists(located)) {
            // The texture now names another path than its record does, so the document is marked
            // as modified and the find is reported.
            if (located != name && document) {
                document->SetModifiedFlag(TRUE);
                document->load_report.AddFoundElsewhere(name);
            }
            name = located;
        } else if (document) {
            // The missing picture's name stays in the texture, so the reference is not lost when
            // the title is saved again.
            document->PictureBookkeeping().NoteMissing(name);
            document->load_report.AddMissingFile(name);
        }
        if (document)
            document->PictureBookkeeping().located.emplace_back(stored_name, name);
    } else if (!IsLiteral() && !name.empty() && document && ArchiveIsFile(ar) &&
               !Exists(ResolvePictureName(name))) {
        // An image without a folder of its own (the host's data) keeps its names as they are.
        document->load_report.AddMissingFile(name);
    }
    display_name = kNameNotRecorded;
    if (schema >= 2)
        ar >> display_name;
    BYTE group = 0;
    ar >> opacity >> group;
    SetGroup(group);
    // These values hold for records older than schema 3. The locals have the widths that the
    // writer casts to, which the archive needs, since it reads as many bytes as the type has.
    LONG nonnative = 0, unknown = 1;
    if (schema >= 3)
        ar >> nonnative >> unknown;
    nonnative_aspect = nonnative, unknown_resolution = unknown;
    BYTE h = 0, v = 0;
    ar >> h >> v >> tx >> ty;
    hgroup = h, vgroup = v;
    LONG replace = 0;
    BYTE scale = 0;
    if (schema >= 4)
        ar >> replace >> scale;
    replaceable = replace, scale_to_target = scale;
    LONG how = kAspectScale;
    if (schema >= 5) {
        ar >> how;
        // Remembered so that later stores with this document use form 5 even for textures whose
        // values would fit an older one.
        if (document)
            document->PictureBookkeeping().newest_texture_format = true;
    }
    how_to_scale_to_target = how;
    BYTE spare = 0;
    ar >> spare;
    KPTR<GLYPH_DESC> stored;
    SerializeGlyphDescPtr(stored, ar);
    // Cleared before Duplicate below, so that the twin inside the new descriptor's owner carries
    // no fill or source from before loading.
    fill = nullptr;
    source = nullptr;
    // Just the size and glyph of the stored descriptor are used. A new descriptor is built around
    // a twin of this texture and looked up in the cache, as in TakeLiteral. An empty, failed or
    // glyphless entry leaves the texture without a fill.
    if (stored && !stored->failed && (stored->HasGlyph() || stored->glyph)) {
        if (auto* txtr = dynamic_cast<TXTR_GLYPH_DESC*>(stored.get()); txtr && IsLiteral())
            txtr->is_source = 1;
        // The record has no field of its own for the size, so a literal texture takes it from the
        // stored descriptor.
        if (IsLiteral())
            picture_size = stored->size_box;
        KPTR<KOBJ> twin = Duplicate();
        TextureGlyphOwner owner(twin.get());
        KPTR<GLYPH_DESC> attached = new TXTR_GLYPH_DESC(&owner, stored->size_box, MAT4::Identity(),
                                                        nonnative_aspect, unknown_resolution, 2);
        static_cast<TXTR_GLYPH_DESC*>(attached.get())->is_source = IsLiteral() ? 1 : 0;
        attached->SetGlyph(stored->glyph.get());
        GLYPH_DESC* kept = GetGlyphCache().Lookup(attached.get());
        fill = kept;
        // For a file texture the loaded glyph serves as fill alone, since its source is the file.
        if (IsLiteral())
            source = kept;
    }
}

// ---- commands

constexpr EnumChoice kTextureAspectChoices[4] = {
    {"scale", kAspectScale, "Scale to fit", 0, 0},
    {"clip", kAspectClip, "Clip to fit", 0, 0},
    {"pad", kAspectPad, "Pad to fit", 0, 0},
    {"no_scaling", kAspectNoScaling, "No scaling", kChoiceLast, 0}};
// The entry with kChoiceLast ends the table, so a new choice goes before it and the array size
// grows along.
constexpr EnumChoice kTextureResolutionChoices[4] = {
    {"scale_full_screen", kResolutionFullScreen, "Scale to full screen", 0, 0},
    {"preserve_height", kResolutionPreserveHeight, "Square pixels, preserve height", 0, 0},
    {"preserve_width", kResolutionPreserveWidth, "Square pixels, preserve width", 0, 0},
    {"no_scaling", kResolutionNoScaling, "No scaling", kChoiceLast, 0}};

namespace {

constexpr EnumChoice kTextureGroups[] = {
    {"letter", kGroupLetter, "Spread over each letter", 0, 0},
    {"word", kGroupWord, "Spread over each word", 0, 0},
    {"page", kGroupPage, "Spread over the whole page", 0, 0},
    {"row", kGroupRow, "Spread across each row", kChoiceLast, 0},
};
constexpr EnumChoice kHorizontalGroups[] = {
    {"left", 0, nullptr, 0, 0}, {"center", 1, nullptr, 0, 0}, {"right", 2, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kVerticalGroups[] = {{"top", 0, nullptr, 0, 0},
                                          {"middle", 1, nullptr, 0, 0},
                                          {"baseline", 2, nullptr, 0, 0},
                                          {"bottom", 3, nullptr, kChoiceLast, 0}};
constexpr std::uint32_t kChoice = kTypeChoice | kParConstantDefault;
constexpr std::uint32_t kReal = kTypeReal | kParConstantDefault;
constexpr std::uint32_t kSwitch = kTypeInt | kParSwitch | kParConstantDefault;

// The rows must follow the parameters of texture() in order and type. Left out, hgroup and vgroup
// default to 1, which is center and middle, and opacity to 100.
constexpr ParamRecord kTextureParams[] = {
    {"name", nullptr, kTypeString | kParFileName | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0,
     "pict_name", 0},
    {"opacity", nullptr, kReal, nullptr, nullptr, nullptr, 100, nullptr, 0, nullptr, 0},
    {"group", nullptr, kChoice, nullptr, kTextureGroups, nullptr, kGroupLetter, nullptr, 0, nullptr, 0},
    {"hgroup", nullptr, kChoice, nullptr, kHorizontalGroups, nullptr, 1, nullptr, 0, "hzgroup", 0},
    {"vgroup", nullptr, kChoice, nullptr, kVerticalGroups, nullptr, 1, nullptr, 0, "vtgroup", 0},
    {"tx", nullptr, kReal, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"ty", nullptr, kReal, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"nonnative_aspect", nullptr, kChoice, nullptr, kTextureAspectChoices, nullptr, kAspectScale, nullptr, 0,
     nullptr, 0},
    {"unknown_resolution", nullptr, kChoice, nullptr, kTextureResolutionChoices, nullptr,
     kResolutionFullScreen, nullptr, 0, nullptr, 0},
    {"scale_to_target", nullptr, kSwitch, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"how_to_scale_to_target", nullptr, kChoice, nullptr, kTextureAspectChoices, nullptr, kAspectScale,
     nullptr, 0, nullptr, 0},
    {"replaceable", nullptr, kSwitch | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

KOBJ* texture(const char* name, double opacity, std::int32_t group, std::int32_t hgroup, std::int32_t vgroup,
              double tx, double ty, std::int32_t nonnative, std::int32_t unknown,
              std::int32_t scale_to_target, std::int32_t how, std::int32_t replaceable) {
    const KRoutine routine = KRoutineOf<&texture>;
    // Reports a value outside its range and rounds the rest. `index` is the parameter's position
    // counted from zero, so opacity is 1, tx is 5 and ty is 6; these numbers must follow if
    // parameters move. An opacity of 120 is reported as having to lie between 0 and 100.
    auto check = [&](int index, double value, double low, double high) {
        if (value < low || value > high)
            k_param_error(routine, index, "must be between %g and %g", low, high);
        return RoundHundredth(value);
    };
    opacity = check(1, opacity, 0, 100);
    tx = check(5, tx, -1000, 1000);
    ty = check(6, ty, -1000, 1000);
    return new TEXTURE(name ? name : "", opacity, group, hgroup, vgroup, tx, ty, replaceable != 0, nonnative,
                       unknown, scale_to_target != 0, how);
}

constexpr ParamRecord kFbufToTextureParams[] = {
    {"fbuf", nullptr, kTypeObject | kParMayBeUndefined | kParLast, nullptr, nullptr, nullptr, 0, nullptr,
     KTag("fbuf"), nullptr, 0},
};

// Returns null for a missing object or one that is not a frame buffer. The cut asks for the whole
// output frame, and TakeLiteral reduces it when the buffer is smaller.
KOBJ* fbuf_to_texture(KOBJ* object) {
    auto* buffer = dynamic_cast<FBUF*>(object);
    if (!buffer)
        return nullptr;
    const SizeBox frame = OutputFrame();
    const RECT rect{0, 0, frame.width, frame.height};
    return new TEXTURE(buffer, rect, 100, kGroupLetter, 1, 1, 0, 0, false, kAspectScale,
                       kResolutionPreserveHeight, false, kAspectScale);
}

}  // namespace

void InstallTextureHandlers() {
    // The initializer of a local static runs once, so repeated calls do not install the handlers
    // again.
    static const bool installed = [] {
        InstallHandler<&texture>("texture", kTextureParams);
        InstallHandler<&fbuf_to_texture>("fbuf_to_texture", kFbufToTextureParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
