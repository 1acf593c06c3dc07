/*
 * Checks how a TEXTURE is built, compared, stored and tied to its picture file. Most textures come
 * from command text run by Made, are then written to an archive in memory and read back, and the
 * fields of the two objects are compared. The last test stores a whole title under one path and
 * loads it under the same or another path, which sends the picture name through the search for
 * moved files. The picture folder, the output frame and the control settings are shared by the
 * process, so whatever a test changes there is put back.
 */
#include "titler/model/texture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "components/imaging/file_dib.h"
#include "platform/system/registry.h"
#include "titler/control/control_settings.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/typed_refs.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/title_archive.h"
#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"

namespace fw::titler {
namespace {

namespace fs = std::filesystem;

// The fixture gives each test a folder of its own with one small picture in it. The process id in
// the folder name keeps two runs at the same time from deleting each other's files. The handlers
// and commands are installed first because the tests build their textures by running command text.
struct Textures : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        folder = fs::temp_directory_path() / ("fw-texture-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The old picture folder has to be read before it is replaced, or TearDown would put back
        // the temporary folder it is about to delete.
        saved_folder = PictureFolder();
        SetPictureFolder(folder.string());
        WritePicture("paint.bmp", 8, 6);
    }
    void TearDown() override {
        SetPictureFolder(saved_folder);
        std::error_code error;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        fs::remove_all(folder, error);
    }
    // Writes a 24-bit bitmap and returns its full path. The name may contain subfolders, but they
    // must exist already. For the 8 by 6 picture the largest gradient bytes are 7 * 30 = 210 and 5
    // * 40 = 200, so nothing wraps.
    std::string WritePicture(const std::string& name, int w, int h) {
        fw::imaging::FileDib dib;
        EXPECT_TRUE(dib.Create(w, h, 24));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* p = dib.RowAddress(y) + 3 * x;
                p[0] = BYTE(x * 30), p[1] = BYTE(y * 40), p[2] = 200;
            }
        const std::string path = (folder / name).string();
        EXPECT_TRUE(dib.SaveToFile(path));
        return path;
    }
    // Runs the command and hands back its texture. The KPTR is built while the KVAL is still
    // alive. A command that gives no object, or one of another type, fails the test but still
    // returns null, because EXPECT does not leave the function.
    KPTR<TEXTURE> Made(const char* text) {
        KVAL result = k_execute(text);
        KPTR<TEXTURE> texture(dynamic_cast<TEXTURE*>(k_object_or_null(&result)));
        EXPECT_TRUE(texture) << text;
        return texture;
    }
    // The texture's record written to memory and read back, with the schema it was written with.
    KPTR<TEXTURE> RoundTrip(TEXTURE* texture, WORD* schema, KGEN_DOC* document = nullptr) {
        MEMFILE file;
        {
            // The storing archive lives in its own block and is closed before the file is rewound;
            // until then part of the record may still sit in the archive's buffer.
            CArchive ar(&file, CArchive::store);
            ar.m_pDocument = document;
            texture->Serialize(ar);
            ar.Close();
        }
        file.SeekToBegin();
        // A record begins with its schema word, so its first two bytes tell which form was chosen.
        // Reading them moves the position, hence the second rewind before the real load.
        WORD first = 0;
        file.Read(&first, 2);
        *schema = first;
        file.SeekToBegin();
        KPTR<TEXTURE> read = new TEXTURE;
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = document;
        read->Serialize(ar);
        return read;
    }

    fs::path folder;
    std::string saved_folder;
};

// Covers the values of a bare command, then a command that sets nearly everything, then values
// that are refused. Opacity and offsets are rounded to two decimals with halves going away from
// zero: 33.335 becomes 33.34 and -12.345 becomes -12.35.
TEST_F(Textures, CommandDefaultsRoundingAndRanges) {
    KPTR<TEXTURE> t = Made("texture");
    EXPECT_EQ("", t->Name());
    EXPECT_EQ(100, t->opacity);
    EXPECT_EQ(kGroupLetter, t->Group());
    EXPECT_EQ(1, t->hgroup);
    EXPECT_EQ(1, t->vgroup);
    EXPECT_EQ(kAspectScale, t->nonnative_aspect);
    EXPECT_EQ(kResolutionFullScreen, t->unknown_resolution);
    EXPECT_EQ(0, t->replaceable);
    EXPECT_EQ(nullptr, t->GetGlyphDesc(nullptr)) << "an empty name paints nothing";

    KPTR<TEXTURE> u = Made(
        "texture paint.bmp opacity=33.335 group=row hzgroup=right vtgroup=baseline tx=-12.345 "
        "nonnative_aspect=pad unknown_resolution=no_scaling scale_to_target=1 replaceable=1");
    EXPECT_EQ((folder / "paint.bmp").string(), u->Name()) << "a short name lies in the picture folder";
    EXPECT_DOUBLE_EQ(33.34, u->opacity);
    EXPECT_DOUBLE_EQ(-12.35, u->tx);
    EXPECT_EQ(kGroupRow, u->Group());
    EXPECT_EQ(2, u->hgroup);
    EXPECT_EQ(2, u->vgroup);
    EXPECT_EQ(kAspectPad, u->nonnative_aspect);
    EXPECT_EQ(kResolutionNoScaling, u->unknown_resolution);
    EXPECT_EQ(1, u->scale_to_target);
    EXPECT_EQ(1, u->replaceable);

    // The safe form reports the refusal through the string. The string is new in each round, so a
    // message left by one command cannot pass for the next one's.
    for (const char* bad : {"texture opacity=101", "texture tx=1000.5", "texture ty=-1001"}) {
        std::string error;
        k_execute_safe(bad, error);
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST_F(Textures, TheKFormWritesTheShortNameAndRebuildsAnEqualTexture) {
    KPTR<TEXTURE> t = Made("texture paint.bmp opacity=50 group=word hgroup=left ty=3");
    KPTR<ACTION> action = t->MakeAction();
    ASSERT_TRUE(action);
    // The text carries only the short file name. Running it again finds the same picture because
    // the picture folder has not changed, and the rebuilt name is the full path once more.
    const std::string text = k_command_text(0, action.get());
    EXPECT_NE(std::string::npos, text.find("paint.bmp")) << text;
    EXPECT_EQ(std::string::npos, text.find(folder.string())) << text;
    KPTR<TEXTURE> again = Made(text.c_str());
    EXPECT_TRUE(t->IsEqual(again.get())) << text;

    // Names are compared without case; any other setting makes them differ.
    KPTR<TEXTURE> other = static_cast<TEXTURE*>(t->Duplicate());
    // Only the letter case of the file name changes here, so the two textures still count as
    // equal.
    other->name = fs::path(t->name).parent_path().string() + "/PAINT.BMP";
    EXPECT_TRUE(t->IsEqual(other.get()));
    other->vgroup = 3;
    EXPECT_FALSE(t->IsEqual(other.get()));
    // A shader of another class is simply unequal; the comparison has to cope with an argument
    // that is no TEXTURE.
    EXPECT_FALSE(t->IsEqual(KPTR<KCOLOR>(new KCOLOR(0xFF000000u)).get()));
}

TEST_F(Textures, LiteralTexturesFromFrameBuffers) {
    KVAL none = k_execute("fbuf_to_texture");
    EXPECT_EQ(nullptr, k_object_or_null(&none));
    // The output frame is set to the size of the buffer for this test. It is global and TearDown
    // does not touch it, so the last line of the test sets it to 720 x 576.
    SetOutputFrame(SizeBox{16, 12, 4.0 / 3.0});
    KPTR<FBUF> buffer = new FBUF(16, 12);
    buffer->Fill(0xFF00FF00u);
    KPTR<TEXTURE> a =
        new TEXTURE(buffer.get(), RECT{0, 0, 16, 12}, 100, kGroupLetter, 1, 1, 0, 0, false, 0, 1, false, 0);
    KPTR<TEXTURE> b =
        new TEXTURE(buffer.get(), RECT{0, 0, 16, 12}, 100, kGroupLetter, 1, 1, 0, 0, false, 0, 1, false, 0);
    EXPECT_TRUE(a->IsLiteral());
    EXPECT_TRUE(a->IsGraphicFile());
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix. After it come 36 characters that differ between a and b, although both were cut from
    // the same pixels.
    EXPECT_EQ(0u, a->Name().rfind("!!Literal", 0));
    EXPECT_EQ(std::string(kLiteralPrefix).size() + 36, a->Name().size()) << a->Name();
    EXPECT_NE(a->Name(), b->Name());
    EXPECT_EQ(std::string(kFromFrameBufferName), a->display_name);
    EXPECT_TRUE(a->source) << "the texture holds its own picture";

    // Through undo's memory images the picture goes with the record.
    WORD schema = 0;
    KPTR<TEXTURE> read = RoundTrip(a.get(), &schema);
    EXPECT_TRUE(read->IsLiteral());
    ASSERT_TRUE(read->source);
    EXPECT_TRUE(static_cast<GLYPH_DESC*>(read->source.get())->HasGlyph());
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
}

// The schema depends on the values: a plain texture is stored as 3, replaceable or scale_to_target
// raises it to 4, and how_to_scale_to_target raises it to 5. This choice is made only when the
// archive belongs to a graphic document, which is why RoundTrip gets one here.
TEST_F(Textures, StoredWithTheLowestSchemaThatHoldsTheValues) {
    KGEN_DOC document;
    document.OnNewDocument();
    struct Case {
        const char* text;
        WORD schema;
    } cases[] = {
        {"texture paint.bmp", 3},
        {"texture paint.bmp replaceable=1", 4},
        {"texture paint.bmp scale_to_target=1", 4},
        {"texture paint.bmp how_to_scale_to_target=clip", 5},
    };
    for (const Case& c : cases) {
        KPTR<TEXTURE> t = Made(c.text);
        WORD schema = 0;
        KPTR<TEXTURE> read = RoundTrip(t.get(), &schema, &document);
        EXPECT_EQ(c.schema, schema) << c.text;
        EXPECT_TRUE(t->IsEqual(read.get())) << c.text;
        EXPECT_EQ(t->how_to_scale_to_target, read->how_to_scale_to_target) << c.text;
    }
    // Outside a graphic document every record takes the newest form.
    WORD schema = 0;
    // The temporary KPTR lives until the end of the full expression, so the bare pointer stays
    // valid for the whole call.
    RoundTrip(Made("texture paint.bmp").get(), &schema);
    EXPECT_EQ(5, schema);
}

TEST_F(Textures, AnOldRecordTakesTheDefaultsOfWhatItLacks) {
    // A schema-2 record: name, display name, opacity, group, alignments, offsets, a zero byte and
    // no descriptor.
    MEMFILE file;
    {
        CArchive ar(&file, CArchive::store);
        // The fields have no tags, so their order and widths alone give them meaning; a value of
        // another type here would shift everything after it.
        ar << WORD(2) << std::string("/nowhere/old.jpg") << std::string("old.jpg") << 75.0 << BYTE(kGroupWord)
           << BYTE(0) << BYTE(3) << 1.5 << -2.5 << BYTE(0);
        KPTR<GLYPH_DESC> none;
        SerializeGlyphDescPtr(none, ar);
        ar.Close();
    }
    file.SeekToBegin();
    KPTR<TEXTURE> read = new TEXTURE;
    CArchive ar(&file, CArchive::load);
    read->Serialize(ar);
    EXPECT_EQ("/nowhere/old.jpg", read->Name());
    EXPECT_EQ("old.jpg", read->display_name);
    EXPECT_EQ(75.0, read->opacity);
    EXPECT_EQ(kGroupWord, read->Group());
    EXPECT_EQ(3, read->vgroup);
    EXPECT_EQ(kAspectScale, read->nonnative_aspect);
    // A record without this setting gets a different value from a new command: preserve height
    // here, full screen for a bare "texture".
    EXPECT_EQ(kResolutionPreserveHeight, read->unknown_resolution);
    EXPECT_EQ(0, read->replaceable);
}

TEST_F(Textures, AChangedPictureFileIsNoticedAtMostEveryTenSeconds) {
    KPTR<TEXTURE> t = Made("texture paint.bmp");
    KPTR<TEXTURE> seen = static_cast<TEXTURE*>(t->Duplicate());
    // The recorded time differs from that of the real file, so the first call reports a change.
    // The second call comes at once, does not look at the file again and answers 1.
    seen->file_time = 1;  // built from an older file
    EXPECT_EQ(0, t->IsUnchanged(seen.get()));
    EXPECT_EQ(1, t->IsUnchanged(seen.get())) << "looked at a moment ago";
    KPTR<TEXTURE> unknown = static_cast<TEXTURE*>(t->Duplicate());
    EXPECT_EQ(1, t->IsUnchanged(unknown.get())) << "no file time recorded";
    KPTR<TEXTURE> other = Made("texture other.bmp");
    // Another name is a difference at once, whatever the waiting time. No other.bmp is written,
    // since a texture can name a file that does not exist.
    EXPECT_EQ(0, t->IsUnchanged(other.get()));
}

// The image of a title holding one rectangle filled with the texture, as the host keeps it for
// the title file `saved_as`; read back as the title file `read_as` after `move` ran.
KPTR<TEXTURE> SaveAndReload(KGEN_DOC& loaded, TEXTURE* texture, const fs::path& saved_as,
                            const fs::path& read_as, const std::function<void()>& move = {}) {
    // The stored document is local, so the texture that comes back can only have been built from
    // the image bytes.
    KGEN_DOC document;
    document.OnNewDocument();
    document.SetPathName(saved_as.string(), FALSE);
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(texture, 10, 0, kExportThis, 0), 0);
    auto* shape = new RECTANGLE(new FBOX(-50, 50, 50, -50), look.get(), new TFORM, 0, 1, 0, nullptr);
    document.GetRoot()->Attach(shape, kAttachLastChild);
    MEMFILE image(4096, true, true, true);
    {
        CArchive ar(&image, CArchive::store, 512);
        ar.m_pDocument = &document;
        document.Serialize(ar);
        ar.Close();
    }
    // The files are moved after storing and before loading, as if the title had been carried
    // elsewhere in between. An empty function counts as false and is skipped.
    if (move)
        move();
    image.SeekToBegin();
    // The path has to be set before Serialize, because stored relative picture names are resolved
    // against the place the title is read from.
    loaded.SetPathName(read_as.string(), FALSE);
    CArchive ar(&image, CArchive::load, 512);
    ar.m_pDocument = &loaded;
    // Callers pass the same document several times, so its earlier contents are cleared before
    // each load.
    loaded.DeleteContents();
    loaded.Serialize(ar);
    auto* read_shape = dynamic_cast<DNODE*>(loaded.GetRoot()->LastChild());
    EXPECT_TRUE(read_shape);
    // ASSERT macros cannot be used in a function that returns a value, so the null case is left by
    // hand before the pointer is used.
    if (!read_shape)
        return nullptr;
    return dynamic_cast<TEXTURE*>(read_shape->GetLook(false)->GetDetail(0)->shader.get());
}

TEST_F(Textures, AMovedTitleStillFindsItsPictureAndContentFoldersFallBackToTheLibrary) {
    // The picture beside the title is stored by its relative name and found after a move.
    const fs::path first = folder / "first" / "titles";
    fs::create_directories(first);
    const std::string picture = WritePicture("first/titles/sky.bmp", 8, 6);
    KGEN_DOC loaded;
    KPTR<TEXTURE> moved = SaveAndReload(loaded, Made(("texture \"" + picture + "\"").c_str()).get(),
                                        first / "title.kx", folder / "second" / "titles" / "title.kx", [&] {
                                            fs::create_directories(folder / "second");
                                            // Renaming the folder takes sky.bmp along and leaves
                                            // nothing at the old absolute path. Only the name
                                            // relative to the title can still lead to it.
                                            fs::rename(first, folder / "second" / "titles");
                                        });
    ASSERT_TRUE(moved);
    EXPECT_EQ((folder / "second" / "titles" / "sky.bmp").string(), moved->Name());

    // A picture of a content folder that is gone is taken from the content library, a JPEG from
    // its scrambled form.
    const fs::path library = folder / "library";
    fs::create_directories(library / "Menus 4x3");
    {
        std::FILE* f = std::fopen((library / "Menus 4x3" / "frame.XPG").c_str(), "wb");
        std::fputs("x", f);
        std::fclose(f);
    }
    // The library's place comes from this setting. The folder is matched without regard to case,
    // "menus 4x3" against "Menus 4x3", and frame.jpg is looked up as frame.XPG. The value is
    // deleted after the load so that later tests do not see it.
    GetControlSettings().WriteString(HKEY_LOCAL_MACHINE, "Install", "Main Path", library.string());
    const fs::path elsewhere = folder / "gone" / "menus 4x3";
    fs::create_directories(elsewhere);
    const std::string jpeg = (elsewhere / "frame.jpg").string();
    {
        std::FILE* f = std::fopen(jpeg.c_str(), "wb");
        std::fputs("x", f);
        std::fclose(f);
    }
    // The quotes keep the path together as one argument, since its folder name contains a blank.
    KPTR<TEXTURE> menu = Made(("texture \"" + jpeg + "\"").c_str());
    fs::remove(jpeg);
    KPTR<TEXTURE> found =
        SaveAndReload(loaded, menu.get(), folder / "menu" / "title.kx", folder / "menu" / "title.kx");
    GetControlSettings().DeleteValue(HKEY_LOCAL_MACHINE, "Install", "Main Path");
    ASSERT_TRUE(found);
    EXPECT_EQ((library / "Menus 4x3" / "frame.XPG").string(), found->Name());
    // Each located entry pairs the name stored in the title with the name that was found. The list
    // is checked for being non-empty first, as back() on an empty vector is undefined.
    const auto& pictures = loaded.PictureBookkeeping();
    ASSERT_FALSE(pictures.located.empty());
    EXPECT_EQ(jpeg, pictures.located.back().first);
    EXPECT_EQ(found->Name(), pictures.located.back().second);
    EXPECT_TRUE(pictures.missing.empty());

    // A picture found nowhere is named in the report, and its texture keeps the name.
    KPTR<TEXTURE> lost = SaveAndReload(loaded, Made("texture \"/nowhere/lost.jpg\"").get(),
                                       folder / "lost" / "title.kx", folder / "lost" / "title.kx");
    ASSERT_TRUE(lost);
    EXPECT_EQ("/nowhere/lost.jpg", lost->Name());
    EXPECT_EQ(std::vector<std::string>{"/nowhere/lost.jpg"}, loaded.PictureBookkeeping().missing);
}

}  // namespace
}  // namespace fw::titler
