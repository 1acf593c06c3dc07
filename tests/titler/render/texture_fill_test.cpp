/*
 * Renders titles whose letters, shapes or backgrounds are filled with pictures and checks the
 * pixels at known places. Most tests drive the document through command strings: those that undo
 * takes back are run with k_execute_learned, while undo and redo themselves go through k_execute.
 * The fixture makes its document the active one, catches messages and writes small test pictures,
 * mostly red on the left and blue on the right, so one pixel from either half tells whether and
 * where a picture was drawn. Screen box, undoer, message services and glyph cache are global, so
 * SetUp and TearDown have to set and release them in pairs.
 */
#include "titler/render/texture_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/imaging/file_dib.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/render/fbuf.h"
#include "titler/render/fill_glyph.h"
#include "titler/render/pixel.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

namespace fs = std::filesystem;

// Pixel positions in the tests refer to this frame: row 288 is half way down, and column 360 is
// where a red and blue picture changes colour when it is centred.
constexpr RECT kFrame{0, 0, 720, 576};

// Keeps the latest message instead of showing it, so a test can check that a refused command named
// the file concerned.
struct Messages : MessageServices {
    std::string last;
    void ShowMessage(const std::string& text, bool) override { last = text; }
    void ShowFatal(const std::string& text) override { last = text; }
};

// Titles with picture fills and backgrounds, rendered at 720 x 576.
struct TextureFill : ::testing::Test {
    void SetUp() override {
        // The handlers have to be registered before the first command string is executed.
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        // The letters take their font's look: no style is current.
        SetStyleDoc(nullptr);
        SetRenderIdleSlice(0);
        SetMessageServices(&messages);
        SetUndoer(&undoer);
        undoer.Enable();
        document.OnNewDocument();
        SetActiveGraphicDoc(&document);
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the name, so TearDown removes the folder after each.
        folder = fs::temp_directory_path() / ("fw-texture-fill-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // These globals point at members of the fixture, which are destroyed soon after this, so
        // the pointers are taken back first.
        SetActiveGraphicDoc(nullptr);
        SetUndoer(nullptr);
        SetMessageServices(nullptr);
        SetRenderIdleSlice(50);
        GetGlyphCache().Clear();
        // With an error_code the removal reports a failure instead of throwing out of TearDown.
        std::error_code error;
        fs::remove_all(folder, error);
    }
    // A picture whose left half is red and right half blue.
    std::string Picture(const std::string& name, int w, int h) {
        fw::imaging::FileDib dib;
        EXPECT_TRUE(dib.Create(w, h, 24));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The bytes of a pixel stand in the order blue, green, red, so 0, 0, 255 is red.
                BYTE* p = dib.RowAddress(y) + 3 * x;
                const bool left = x < w / 2;
                p[0] = left ? 0 : 255, p[1] = 0, p[2] = left ? 255 : 0;
            }
        const std::string path = (folder / name).string();
        EXPECT_TRUE(dib.SaveToFile(path));
        return path;
    }
    // The look is set on the font, from which the letters take it. The field belongs to the
    // document's tree after Attach, and the pointer returned is for use while it stays there.
    // Reformat comes last, once font, box and text are known.
    FIELD* AddText(const std::string& text, LOOK* look, double size = 200) {
        auto* field = new FIELD;
        KPTR<FONT> font = new FONT("Arial", size);
        font->look = look;
        field->SetFont(font.get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-340, 250, 340, -250)).get());
        document.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        field->Reformat();
        return field;
    }
    // Draws the whole screen box into the frame. With kRenderBackground the layers are left out,
    // so a pixel then shows the background alone.
    KPTR<FBUF> Render(int mode = kRenderFull) {
        const ScreenBox& s = GetScreenBox();
        return RenderToBuffer(&document, DBOX{s.left, s.top, s.right, s.bottom}, kFrame, kClientOutput, mode);
    }

    // Members are destroyed in reverse order: the document goes first, then the undoer, then the
    // messages.
    Messages messages;
    UNDOER undoer;
    KGEN_DOC document;
    fs::path folder;
};

// One vector of all pixels, row by row, for counting colours and for comparing whole pictures.
std::vector<std::uint32_t> Pixels(const FBUF& buffer) {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < buffer.Height(); ++y)
        all.insert(all.end(), buffer.Row(y), buffer.Row(y) + buffer.Width());
    return all;
}

TEST_F(TextureFill, BuiltInLook280FillsTheLettersWithBrick) {
    const std::string brick = ResolvePictureName("brick.jpg");
    ASSERT_TRUE(fs::exists(brick)) << "the shipped textures are made at build time: " << brick;
    LOOK* look = GetLookTable().GetLook(280);
    ASSERT_TRUE(look) << "look 280 is made";
    AddText("HH", look);
    KPTR<FBUF> out = Render();
    // Inside the letters the colours vary as the brick picture does: many distinct opaque colours,
    // reddish on the whole, and the background stays clear.
    const auto px = Pixels(*out);
    // Keeps the fully covered pixels only. The softened rims of the letters would otherwise add
    // colours that are not in the picture.
    std::vector<std::uint32_t> opaque;
    for (std::uint32_t p : px)
        if (PixelAlpha(p) == 255)
            opaque.push_back(p);
    ASSERT_GT(opaque.size(), 5000u);
    long red = 0, blue = 0;
    for (std::uint32_t p : opaque)
        red += PixelRed(p), blue += PixelBlue(p);
    EXPECT_GT(red, blue * 2) << "brick is red";
    // std::unique drops equal neighbours only, so the colours must be sorted for the count of
    // distinct ones to be right.
    std::sort(opaque.begin(), opaque.end());
    EXPECT_GT(std::unique(opaque.begin(), opaque.end()) - opaque.begin(), 200) << "a picture, not one colour";
    EXPECT_EQ(0u, out->Row(2)[2]);
    // The picture is made once: drawing the title again finds it in the glyph cache.
    const int cached = GetGlyphCache().Count();
    const std::int32_t bytes = GetGlyphCache().TotalBytes();
    KPTR<FBUF> again = Render();
    EXPECT_EQ(cached, GetGlyphCache().Count());
    EXPECT_EQ(bytes, GetGlyphCache().TotalBytes());
    EXPECT_TRUE(again->Equals(out.get()));
}

TEST_F(TextureFill, APictureBackgroundFollowsItsAspectChoice) {
    // A 4:3 picture in a 16:9 frame.
    SetScreenBox(576, 16.0 / 9.0);
    SetOutputFrame(SizeBox{720, 576, 16.0 / 9.0});
    // In a 16:9 frame a padded 4:3 picture takes three quarters of the width: 540 of 720 columns,
    // with bars of 90 on either side. Column 3 is then in a bar, while 300 and 420 lie inside the
    // picture on either side of its middle under all three choices.
    const std::string path = Picture("half.bmp", 160, 120);
    std::vector<std::uint32_t> left_column;
    for (const char* aspect : {"scale", "clip", "pad"}) {
        const std::string text = "replace_background \"" + path + "\" nonnative_aspect=" + aspect;
        KVAL result = k_execute(text.c_str());
        ASSERT_EQ(1, k_int(&result)) << text;
        KPTR<FBUF> out = Render();
        left_column.push_back(out->Row(288)[3]);
        EXPECT_EQ(0xFFFF0000u, out->Row(288)[300] | 0xFF000000u) << aspect;
        EXPECT_EQ(0xFF0000FFu, out->Row(288)[420]) << aspect;
        // Makes the next choice prepare its picture from the start.
        GetGlyphCache().Clear();
    }
    EXPECT_EQ(0xFFFF0000u, left_column[0]) << "scale fills the frame";
    EXPECT_EQ(0xFFFF0000u, left_column[1]) << "clip fills the frame";
    EXPECT_EQ(0u, left_column[2]) << "pad leaves bars at the sides";
    SetScreenBox(576, 4.0 / 3.0);
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
}

TEST_F(TextureFill, ReplaceBackgroundRefusesMissingAndUnusableFilesAndUndoRestores) {
    // Taken before any command, while the background of the new document is still a plain colour;
    // the cast relies on that.
    const std::uint32_t before = static_cast<KCOLOR*>(document.GetBackgroundShader())->Packed();
    KVAL missing = k_execute_learned("replace_background \"/no/such/picture.jpg\"");
    EXPECT_EQ(0, k_int(&missing));
    EXPECT_NE(std::string::npos, messages.last.find("picture.jpg")) << messages.last;
    const std::string text_file = (folder / "notes.txt").string();
    {
        std::FILE* f = std::fopen(text_file.c_str(), "w");
        std::fputs("not a picture", f);
        // Closed before the command runs, so that the text is really in the file when the command
        // reads it.
        std::fclose(f);
    }
    const std::string unusable = "replace_background \"" + text_file + "\"";
    KVAL refused = k_execute_learned(unusable.c_str());
    EXPECT_EQ(0, k_int(&refused));
    EXPECT_NE(std::string::npos, messages.last.find("notes.txt")) << messages.last;
    EXPECT_EQ(before, static_cast<KCOLOR*>(document.GetBackgroundShader())->Packed())
        << "the document is unchanged";

    const std::string path = Picture("half.bmp", 64, 48);
    const std::string set = "replace_background \"" + path + "\"";
    k_execute_learned(set.c_str());
    auto* texture = dynamic_cast<TEXTURE*>(document.GetBackgroundShader());
    ASSERT_TRUE(texture);
    // Mode 0 means that the background is shown; 1 would hide it.
    EXPECT_EQ(0, document.GetBackgroundMode());
    // Column 600 lies in the right half, which is blue.
    EXPECT_EQ(0xFF0000FFu, Render()->Row(100)[600]);
    k_execute("undo");
    auto* colour = dynamic_cast<KCOLOR*>(document.GetBackgroundShader());
    ASSERT_TRUE(colour) << "undo brings the colour back";
    EXPECT_EQ(before, colour->Packed());
    k_execute("redo");
    auto* again = dynamic_cast<TEXTURE*>(document.GetBackgroundShader());
    ASSERT_TRUE(again) << "redo sets the picture again";
    EXPECT_EQ(path, again->Name());
}

TEST_F(TextureFill, ProcessedPicturesBecomeTheBackground) {
    k_execute_learned("colorbars");
    auto* bars = dynamic_cast<TEXTURE*>(document.GetBackgroundShader());
    ASSERT_TRUE(bars);
    // A literal texture carries its picture itself and does not take it from a named file.
    EXPECT_TRUE(bars->IsLiteral());
    KPTR<FBUF> out = Render();
    EXPECT_EQ(0xFFFFFFFFu, out->Row(100)[10]);
    EXPECT_EQ(0xFF000000u, out->Row(100)[710]);

    // unshape renders the graphic, clears its layers and keeps the result as the background;
    // undo brings the letters and the bars back.
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFFFF0000u), 10, 0, kExportThis, 0), 0);
    look->Analyse();
    AddText("I", look.get());
    // Noted before unshape, so that undo can be checked against the same number of layers.
    const int layers = document.GetRoot()->ChildCount();
    ASSERT_GT(layers, 0);
    k_execute_learned("unshape 2 10");
    EXPECT_EQ(0, document.GetRoot()->ChildCount());
    auto* flat = dynamic_cast<TEXTURE*>(document.GetBackgroundShader());
    ASSERT_TRUE(flat);
    EXPECT_NE(flat, bars);
    // The root has no children left, so red found here can come only from the new background.
    const auto px = Pixels(*Render());
    EXPECT_GT(std::count(px.begin(), px.end(), 0xFFFF0000u), 1000) << "the letter is in the background now";
    k_execute("undo");
    EXPECT_EQ(layers, document.GetRoot()->ChildCount());
    auto* back = dynamic_cast<TEXTURE*>(document.GetBackgroundShader());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsLiteral());
    EXPECT_EQ(0xFFFFFFFFu, Render(kRenderBackground)->Row(100)[10])
        << "the bars' picture came back with undo";
}

TEST_F(TextureFill, ReplaceTextureRenamesTheSelectedShapesPictures) {
    const std::string first = Picture("first.bmp", 32, 24);
    const std::string second = Picture("second.bmp", 32, 24);
    const std::string make = "rectangle look=(look (face (texture \"" + first + "\")))";
    k_execute_learned(make.c_str());
    DNODE* shape = static_cast<DNODE*>(document.GetRoot()->LastChild());
    ASSERT_TRUE(shape);
    // Clears the selection first, so that the new rectangle is the one shape selected. SetSelected
    // changes the flag on the node itself, and RecountSelection then brings the document's own
    // count into line with it before the command relies on it.
    document.SelectAll(0);
    shape->SetSelected(true);
    document.RecountSelection();
    const std::string replace = "replace_texture \"" + second + "\"";
    KVAL result = k_execute_learned(replace.c_str());
    EXPECT_EQ(1, k_int(&result));
    auto* texture = dynamic_cast<TEXTURE*>(shape->GetLook(false)->GetDetail(0)->shader.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(second, texture->Name());
    // Takes back the renaming but not the rectangle, which was made by an earlier command. The
    // shape is then looked up through the tree again, so the check does not depend on undo keeping
    // the same node.
    k_execute("undo");
    auto* restored = dynamic_cast<TEXTURE*>(
        static_cast<DNODE*>(document.GetRoot()->LastChild())->GetLook(false)->GetDetail(0)->shader.get());
    ASSERT_TRUE(restored);
    EXPECT_EQ(first, restored->Name());
}

TEST_F(TextureFill, ASubBackgroundShowsUnderAHalfTransparentBackground) {
    const std::string path = Picture("half.bmp", 64, 48);
    const std::string set = "subbackground_shader (texture \"" + path + "\")";
    k_execute(set.c_str());
    ASSERT_TRUE(document.GetSubBackground());
    // Colour parts and opacity run from 0 to 100 here. Half-transparent white over red leaves red
    // near 255 and lifts green to about 127, which the limits of 200 and 100 allow for.
    k_execute("background_shader (rgb 100 100 100 opacity=50)");
    const std::uint32_t left = Render()->Row(288)[100];
    EXPECT_GT(PixelRed(left), 200u) << "red picture under half-transparent white";
    EXPECT_GT(PixelGreen(left), 100u);
    // Without an argument the command removes the picture.
    k_execute("subbackground_shader");
    EXPECT_FALSE(document.GetSubBackground());
    k_execute("subbackground_shader (rgb 0 0 0)");
    EXPECT_FALSE(document.GetSubBackground()) << "only pictures stand under the background";
}

TEST_F(TextureFill, AScrambledContentPictureIsReadAndLeavesNoCopyBehind) {
    fw::imaging::FileDib dib;
    ASSERT_TRUE(dib.Create(64, 48, 24));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE* p = dib.RowAddress(y) + 3 * x;
            p[0] = 0, p[1] = 200, p[2] = 0;
        }
    const std::string jpeg = (folder / "plain.jpg").string();
    // The picture is first saved as an ordinary JPEG, then its bytes are read back, scrambled in
    // place and written under another name. Reading the new file therefore has to undo the
    // scrambling.
    ASSERT_TRUE(dib.SaveJpeg(jpeg, 95));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadPictureBytes(jpeg, &bytes));
    ScrambleContentPicture(bytes);
    const std::string scrambled = (folder / "green.xpg").string();
    {
        std::FILE* f = std::fopen(scrambled.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Counts the files in the temporary folder whose names begin with fw-picture-; rfind with
    // position 0 matches only at the start. The count is compared before and after, so files
    // already lying there do no harm.
    auto copies = [] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
            n += entry.path().filename().string().rfind("fw-picture-", 0) == 0;
        return n;
    };
    const int before = copies();
    const std::string set = "replace_background \"" + scrambled + "\"";
    KVAL result = k_execute(set.c_str());
    ASSERT_EQ(1, k_int(&result));
    // JPEG does not keep colours exactly, so the green of 200 is checked with limits and not for
    // equality.
    const std::uint32_t centre = Render()->Row(288)[360];
    EXPECT_LT(PixelRed(centre), 20u);
    EXPECT_GT(PixelGreen(centre), 180u);
    EXPECT_EQ(before, copies()) << "the readable copy is gone";
}

TEST_F(TextureFill, KeyingAndLineCommandsWorkOnTheRenderedGraphic) {
    // The key colour with its tolerance of 10 becomes transparent and the rest stays opaque. White
    // is column 10 and black column 710, so keying on white clears the first and leaves the
    // second. With lighter, the luma key clears what is brighter than its colour, so a black key
    // then clears the white bar.
    struct Case {
        const char* command;
        int x;                // a column of the colour bars (white at 10, black at 710)
        std::uint32_t alpha;  // the alpha left there
    } cases[] = {
        {"mask_key_color (rgb 100 100 100) 10", 10, 0},  {"mask_key_color (rgb 100 100 100) 10", 710, 255},
        {"mask_key_luma (rgb 0 0 0) 10", 710, 0},        {"mask_key_luma (rgb 0 0 0) 10", 10, 255},
        {"mask_key_luma (rgb 0 0 0) 10 lighter", 10, 0},
    };
    for (const Case& c : cases) {
        // Draws fresh bars for each case, since the key before it has already cut into the
        // picture.
        k_execute("colorbars");
        k_execute(c.command);
        EXPECT_EQ(c.alpha, PixelAlpha(Render(kRenderBackground)->Row(200)[c.x]))
            << c.command << " at " << c.x;
    }
    // A red letter's row copied into every row: the top row shows the letter too.
    document.OnNewDocument();
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFFFF0000u), 10, 0, kExportThis, 0), 0);
    look->Analyse();
    AddText("I", look.get());
    KPTR<FBUF> before = Render();
    // Finds the topmost row with a pure red pixel, passing over softened edge pixels. The outer
    // loop ends through its row < 0 condition, because break leaves only the inner one.
    int row = -1;
    for (int y = 0; y < 576 && row < 0; ++y)
        for (int x = 0; x < 720; ++x)
            if (before->Row(y)[x] == 0xFFFF0000u) {
                row = y;
                break;
            }
    ASSERT_GE(row, 0);
    // Five rows further down is well inside the stem of the I.
    const std::string copy = "duplicate_line " + std::to_string(row + 5);
    k_execute(copy.c_str());
    KPTR<FBUF> after = Render(kRenderBackground);
    for (int x = 0; x < 720; ++x)
        ASSERT_EQ(after->Row(row + 5)[x], after->Row(0)[x]) << x;
    EXPECT_EQ(0, document.GetRoot()->ChildCount()) << "the layers are now the background";
}

TEST_F(TextureFill, ABackgroundMadeFromTheTitleIsKeptInTheSavedTitle) {
    // The title is stored as the control stores it for its host: a whole title file in memory.
    const auto reopened = [this](KGEN_DOC& copy) {
        MEMFILE file(4096, false, true, true);
        ASSERT_TRUE(StoreDocumentImage(&document, &file));
        // The bytes are copied out and written to a second file, so the reading side shares
        // nothing with the first but its contents.
        const std::vector<BYTE> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
        // The pictures made from the title exist nowhere but in what was stored.
        GetGlyphCache().Clear();
        MEMFILE in(4096, false, true, true);
        in.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        // Writing leaves the position at the end; without this the archive would find nothing to
        // read.
        in.SeekToBegin();
        CArchive ar(&in, CArchive::load, 512);
        ar.m_pDocument = &copy;
        // The copy is emptied before Serialize fills it from the archive.
        copy.DeleteContents();
        copy.Serialize(ar);
    };
    for (const char* command : {"colorbars", "mask_key_luma (rgb 0 0 0) 10"}) {
        SCOPED_TRACE(command);
        k_execute("colorbars");
        if (std::string(command) != "colorbars")
            k_execute(command);
        // Rendered before the title is stored and reopened, because reopened clears the glyph
        // cache and with it the pictures made so far.
        const std::vector<std::uint32_t> made = Pixels(*Render(kRenderBackground));
        KGEN_DOC copy;
        reopened(copy);
        auto* texture = dynamic_cast<TEXTURE*>(copy.GetBackgroundShader());
        ASSERT_NE(nullptr, texture);
        EXPECT_TRUE(texture->IsLiteral());
        EXPECT_EQ(0, copy.GetBackgroundMode()) << "the background is shown";
        const ScreenBox& s = GetScreenBox();
        KPTR<FBUF> shown =
            RenderToBuffer(&copy, DBOX{s.left, s.top, s.right, s.bottom}, kFrame, kClientOutput, kRenderBackground);
        // Whole pictures are compared; if they differ, the message gives one pixel in hexadecimal,
        // row 200, column 10.
        EXPECT_TRUE(made == Pixels(*shown)) << "white at 10: " << std::hex << shown->Row(200)[10];
    }
}

TEST_F(TextureFill, LettersWhosePictureIsSkippedOrMissingAreOpaqueBlack) {
    const std::string path = Picture("half.bmp", 64, 48);
    // Sets an H with the given picture and returns how many of its pixels are opaque black and how
    // many have another opaque colour. Softened edge pixels have a lower alpha and count in
    // neither. The test picture has no black, so the two numbers tell a drawn picture from a
    // missing one.
    auto letters_with = [&](const std::string& picture, bool skip) {
        const std::string text = "texture \"" + picture + "\"";
        KVAL made = k_execute(text.c_str());
        KPTR<TEXTURE> texture = dynamic_cast<TEXTURE*>(k_object_or_null(&made));
        KPTR<LOOK> look = new LOOK;
        look->InsertDetail(new FACE(texture.get(), 10, 0, kExportThis, 0), 0);
        look->Analyse();
        FIELD* field = AddText("H", look.get());
        const ScreenBox& s = GetScreenBox();
        const DBOX world{s.left, s.top, s.right, s.bottom};
        // The renderer is made by hand and not through Render, because skip_textures has to be set
        // before drawing starts. The dirty box covers the whole screen, so everything is drawn.
        KPTR<KGEN_RENDERER> renderer = new KGEN_RENDERER(
            &document, nullptr, kFrame, MatrixBoxToRect(world, RECT{0, 0, 720, 576}), kFrame, kClientOutput, kRenderFull);
        renderer->skip_textures = skip;
        renderer->AddDirtyWorldBox(world);
        renderer->RenderToCompletion(false);
        int black = 0, coloured = 0;
        for (std::uint32_t p : Pixels(*renderer->Target()))
            if (p == 0xFF000000u)
                ++black;
            else if (PixelAlpha(p) == 255)
                ++coloured;
        // Leaves an empty title and an empty cache, so the next call counts its own letter alone
        // and cannot find the picture prepared here.
        field->Detach();
        GetGlyphCache().Clear();
        return std::make_pair(black, coloured);
    };
    const auto drawn = letters_with(path, false);
    EXPECT_EQ(drawn.first, 0);
    EXPECT_GT(drawn.second, 2000) << "the picture fills the letter";
    const auto skipped = letters_with(path, true);
    EXPECT_GT(skipped.first, 2000) << "a skipped picture is neither prepared nor drawn";
    EXPECT_EQ(skipped.second, 0);
    const auto missing = letters_with((folder / "gone.bmp").string(), false);
    EXPECT_GT(missing.first, 2000) << "the letter stays visible without its picture";
    EXPECT_EQ(missing.second, 0);
}

TEST_F(TextureFill, ABaselineAnchorStandsAboveABottomOne) {
    const std::string path = Picture("half.bmp", 64, 48);
    KPTR<LOOK> look = new LOOK;
    // The face has no shader: the texture is made separately and laid on the letter by calling
    // Place directly.
    look->InsertDetail(new FACE(nullptr, 10, 0, kExportThis, 0), 0);
    look->Analyse();
    FIELD* field = AddText("g", look.get(), 100);
    LETTER* letter = field->FirstLetter();
    ASSERT_TRUE(letter);
    // Makes a new texture on each call, so there is no earlier placement that Place could keep.
    // The height is returned as a number because the texture is held by a local value.
    auto anchor = [&](const char* vgroup) {
        const std::string text = "texture \"" + path + "\" vgroup=" + vgroup;
        KVAL made = k_execute(text.c_str());
        auto* texture = dynamic_cast<TEXTURE*>(k_object_or_null(&made));
        EXPECT_TRUE(texture);
        texture->Place(letter, look->GetDetail(0));
        return texture->anchor_y;
    };
    // y grows upwards. The g has a part below the baseline, so the bottom anchor lies lower than
    // the baseline one, and the top anchor lies highest.
    const double baseline = anchor("baseline"), bottom = anchor("bottom"), top = anchor("top");
    EXPECT_GT(baseline - bottom, 15) << "the letter's box reaches down to its typeface's descent";
    EXPECT_GT(top, baseline + 50);
}

// A texture is laid on its letter once; only a letter that moved lays it again, and an edit of
// the texture's alignment takes effect at once.
TEST_F(TextureFill, ATextureIsLaidAgainOnlyWhenItsLetterMoves) {
    const std::string path = Picture("half.bmp", 64, 48);
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(nullptr, 10, 0, kExportThis, 0), 0);
    look->Analyse();
    FIELD* field = AddText("H", look.get(), 100);
    LETTER* letter = field->FirstLetter();
    ASSERT_TRUE(letter);
    const std::string text = "texture \"" + path + "\" hgroup=left vgroup=top";
    KVAL made = k_execute(text.c_str());
    KPTR<TEXTURE> texture = dynamic_cast<TEXTURE*>(k_object_or_null(&made));
    ASSERT_TRUE(texture);
    texture->Place(letter, look->GetDetail(0));
    const double left = texture->anchor_x, top = texture->anchor_y;
    EXPECT_NEAR(left, letter->layout_x, 1e-6);
    EXPECT_GT(top, letter->layout_y + 50);

    // A mark that no layout would give. If Place worked the anchor out again, 1234 would be
    // overwritten.
    texture->anchor_x = 1234;
    texture->Place(letter, look->GetDetail(0));
    EXPECT_EQ(texture->anchor_x, 1234) << "nothing moved, so the texture is not laid again";

    // The box moves 100 to the right, from -340 to -240, and keeps its height. Reformat must run
    // before Place, since it gives the letter its new position. The anchor should follow by 100 in
    // x and by nothing in y.
    field->SetFbox(KPTR<FBOX>(new FBOX(-240, 250, 440, -250)).get());
    field->Reformat();
    texture->Place(letter, look->GetDetail(0));
    EXPECT_NEAR(texture->anchor_x, left + 100, 1e-6);
    EXPECT_NEAR(texture->anchor_y, top, 1e-6);

    // The letter has not moved since the last Place, so a new anchor shows that the edit itself
    // made the texture be laid again.
    KVAL edit = k_execute(("texture \"" + path + "\" hgroup=right vgroup=top").c_str());
    ASSERT_EQ(texture->EditInPlace(k_object_or_null(&edit)), 1);
    texture->Place(letter, look->GetDetail(0));
    EXPECT_GT(texture->anchor_x, left + 100 + 30) << "the edited texture stands at the letter's right";
}

TEST_F(TextureFill, APictureBackgroundBecomesAFullFrameLayer) {
    const std::string path = Picture("half.bmp", 64, 48);
    const std::string set = "replace_background \"" + path + "\"";
    k_execute(set.c_str());
    KPTR<FBUF> before = Render();
    k_execute_learned("bgd_to_layer");
    EXPECT_EQ(1, document.GetBackgroundMode()) << "the background is hidden";
    ASSERT_EQ(1, document.GetRoot()->ChildCount());
    KPTR<FBUF> after = Render();
    // The layer shows the same picture where the background showed it.
    for (const POINT p : {POINT{100, 288}, POINT{620, 288}, POINT{360, 100}})
        EXPECT_EQ(before->Row(p.y)[p.x], after->Row(p.y)[p.x]) << p.x << ", " << p.y;
    // The background was set with k_execute beforehand; this undo takes back the layer and shows
    // the background again.
    k_execute("undo");
    EXPECT_EQ(0, document.GetRoot()->ChildCount());
    EXPECT_EQ(0, document.GetBackgroundMode());
}

TEST_F(TextureFill, TheChannelDocumentsAreTheEditorsPreviewAndProgram) {
    const std::string path = Picture("half.bmp", 64, 48);
    // Without an editor there are no channel documents: nothing changes.
    const std::string preview = "replace_background \"" + path + "\" preview";
    KVAL none = k_execute(preview.c_str());
    // The command reports 0 and does not fall back to the active document, whose background stays
    // a colour.
    EXPECT_EQ(0, k_int(&none));
    EXPECT_FALSE(dynamic_cast<TEXTURE*>(document.GetBackgroundShader()));
}

// At namespace scope so that the handler, a lambda without captures, can reach it. The starting -1
// is none of the values expected below.
int g_usage = -1;

TEST_F(TextureFill, ChannelHandsItsUsageToTheEditorsChannels) {
    SetChannelOutputHandler([](int usage) { g_usage = usage; });
    k_execute("channel online");
    EXPECT_EQ(3, g_usage);
    k_execute("channel usage=single_channel");
    EXPECT_EQ(4, g_usage);
    std::string error;
    // The safe form hands the error back as text, so a missing argument can be checked here.
    k_execute_safe("channel", error);
    EXPECT_FALSE(error.empty()) << "the usage is required";
    // TearDown does not reset this handler, so the test does it itself.
    SetChannelOutputHandler(nullptr);
}

}  // namespace
}  // namespace fw::titler
