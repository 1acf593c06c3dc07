/*
 * Checks the title file format and the undo log that stores the same records. Image turns a
 * document into bytes, Load reads bytes into a document, and Difference names the first place
 * where two images part, so most tests compare a document with its own reloaded or undone state.
 * Other tests damage a good image or build one by hand with Bytes, to pin down the layout and the
 * refusals. The Undo fixture adds an edited document and wraps each change in a checkpoint. The
 * screen box is global and is set again before every fixture test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "titler/klang/kerror.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/texture.h"
#include "titler/model/undoer.h"
#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"
#include "titler/render/pixarr.h"
#include "titler/render/size_box.h"

#include "edited_document.h"

namespace fw::titler {
namespace {

// Stores the document in a growing memory file and copies the bytes out before that file goes
// away. With file_image false it gives the form kept in memory, which leaves absent boxes and
// transforms absent instead of writing them.
std::vector<BYTE> Image(KGEN_DOC& document, bool file_image = true) {
    MEMFILE file(4096, file_image, file_image, file_image);
    EXPECT_TRUE(StoreDocumentImage(&document, &file));
    return {file.GetBuffer(), file.GetBuffer() + file.GetLength()};
}

// Where two images first differ, or "same".
std::string Difference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    // The common length is compared first, so differing sizes are reported only when one image is
    // the beginning of the other. The search stops at the first difference; a result such as "byte
    // 108: 1 vs 0" tells nothing about the bytes after it.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return a.size() == b.size() ? "same" : "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

// Reads an image into a document that may already hold something, which is why it is emptied
// first. The flag must match the one the bytes were stored with. Exceptions pass through to the
// caller; LoadError turns them into text.
void Load(KGEN_DOC& document, const std::vector<BYTE>& bytes, bool file_image = true) {
    MEMFILE file(4096, file_image, file_image, file_image);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 512);
    ar.m_pDocument = &document;
    document.DeleteContents();
    document.Serialize(ar);
}

// A field of two letters whose look has a face, an edge and a shadow.
FIELD* AddStyledField(KGEN_DOC& document) {
    auto* look = new LOOK;
    look->InsertDetail(new FACE, 0);
    look->InsertDetail(new EDGE, 1);
    look->InsertDetail(new SHADOW, 2);
    auto* field = new FIELD;
    // Look, font and box are in place before the text is filled in, so the letters are created in
    // a field that already has its font.
    field->SetLookSilently(look);
    field->SetFont(new FONT("Arial", 40));
    field->SetFbox(new FBOX(-100, 50, 100, -50));
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText("Hi");
    return field;
}

// The screen box outlives a test, and one test here leaves it at another height. Setting it to 576
// each time keeps the tests independent of their order.
struct TitleFile : ::testing::Test {
    void SetUp() override {
        // A roll's kind places its text with a title command.
        k_register_builtins();
        InstallModelCommands();
        SetScreenBox(576, 4.0 / 3.0);
    }
};

TEST_F(TitleFile, HeaderStartsWithMagicClassVersionAndBuild) {
    KGEN_DOC document;
    document.OnNewDocument();
    const std::vector<BYTE> bytes = Image(document);
    // Eighteen bytes: four of magic, the header schema, the class schema, the name length 8 and
    // the eight letters of the class name. The numbers are 16-bit with the low byte first.
    const BYTE start[] = {'k', 'i', 'r', 'o', 1, 0, 1, 0, 8, 0, 'K', 'G', 'E', 'N', '_', 'D', 'O', 'C'};
    ASSERT_GT(bytes.size(), sizeof start);
    EXPECT_EQ(0, std::memcmp(bytes.data(), start, sizeof start));
    // The version text is preceded by one length byte, at offset 18. Everything after it moves
    // with that length, so the later offsets are computed and not fixed.
    const std::size_t version_length = bytes[sizeof start];
    EXPECT_EQ(ControlVersionText(), std::string(bytes.begin() + sizeof start + 1,
                                                 bytes.begin() + sizeof start + 1 + version_length));
    const std::size_t build_at = sizeof start + 1 + version_length;
    // Only the low half of the 32-bit build is put together: 0x80 and 0x02 give 640. The frame
    // width follows four bytes after the start of the build.
    EXPECT_EQ(640u, bytes[build_at] | (bytes[build_at + 1] << 8));
    // Schema 1: no directory size; frame 720 x 576 follows the build at once.
    EXPECT_EQ(720u, bytes[build_at + 4] | (bytes[build_at + 5] << 8));
}

TEST_F(TitleFile, StoreLoadStoreIsByteIdentical) {
    KGEN_DOC document;
    document.OnNewDocument();
    AddStyledField(document);
    document.GetRoot()->Attach(new ELLIPSE(new FBOX(-50, 40, 90, -30), nullptr, new TFORM, 0, 1, 0, nullptr),
                               kAttachLastChild);
    const std::vector<BYTE> first = Image(document);
    KGEN_DOC copy;
    Load(copy, first);
    ASSERT_EQ(2, copy.GetLayerCount());
    // Layers are counted from 1, so the ellipse attached after the field is number 2.
    auto* ellipse = dynamic_cast<ELLIPSE*>(copy.GetLayer(2));
    ASSERT_NE(nullptr, ellipse);
    EXPECT_DOUBLE_EQ(90, ellipse->GetBox().right);
    ASSERT_NE(nullptr, copy.GetTextField());
    EXPECT_EQ("Hi", copy.GetTextField()->GetPlainText());
    LOOK* look = copy.GetTextField()->GetLook(false);
    ASSERT_NE(nullptr, look);
    EXPECT_EQ(3, look->GetDetailCount());
    EXPECT_NE(nullptr, look->FindDetail(KTag("edg ")));
    // A loaded graphic keeps its third setting byte 0 where a new one has 1; from then on the
    // image stays the same.
    const std::vector<BYTE> second = Image(copy);
    // The exact text pins both the place and the values. The offset counts from the start of the
    // image, so a version text of another length would move it.
    EXPECT_EQ("byte 108: 1 vs 0", Difference(first, second));
    KGEN_DOC again;
    Load(again, second);
    EXPECT_EQ("same", Difference(second, Image(again)));
}

TEST_F(TitleFile, ATextureCutFromAFrameBufferKeepsItsPictureInTheFile) {
    SetOutputFrame(SizeBox{16, 12, 4.0 / 3.0});
    KPTR<FBUF> buffer = new FBUF(16, 12);
    buffer->Fill(0xFF00FF00u);
    KGEN_DOC document;
    document.OnNewDocument();
    FIELD* field = AddStyledField(document);
    auto* literal = new TEXTURE(buffer.get(), RECT{0, 0, 16, 12}, 100, kGroupLetter, 1, 1, 0, 0, false, 0, 1, false, 0);
    // The literal texture replaces the shader of the first detail, the face, so that it is stored
    // as part of the field's look.
    field->GetLook(false)->GetDetail(0)->shader = literal;
    const std::string name = literal->Name();
    const std::vector<BYTE> image = Image(document);
    // The picture may still be in the glyph cache under its name. With the cache emptied, the
    // loaded texture can get its pixels only from the image.
    GetGlyphCache().Clear();
    KGEN_DOC copy;
    Load(copy, image);
    ASSERT_NE(nullptr, copy.GetTextField());
    auto* read = dynamic_cast<TEXTURE*>(copy.GetTextField()->GetLook(false)->GetDetail(0)->shader.get());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(name, read->Name());
    ASSERT_TRUE(read->source) << "the picture exists nowhere but in the title";
    auto* source = static_cast<GLYPH_DESC*>(read->source.get());
    ASSERT_TRUE(source->HasGlyph());
    EXPECT_EQ(16, source->Glyph()->PixelArrayAt(0)->width);
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
}

// The image records the unit height it was made with. Loading at 2000 what was stored at 1000
// doubles the geometry: right 100 becomes 200, bottom -50 becomes -100 and font size 40 becomes
// 80, in the field and in its letters.
TEST_F(TitleFile, AnotherUnitHeightRescalesBoxesAndFontSizes) {
    SetScreenBox(1000, 4.0 / 3.0);
    KGEN_DOC document;
    document.OnNewDocument();
    AddStyledField(document);
    const std::vector<BYTE> bytes = Image(document);
    SetScreenBox(2000, 4.0 / 3.0);
    KGEN_DOC loaded;
    Load(loaded, bytes);
    FIELD* field = loaded.GetTextField();
    ASSERT_NE(nullptr, field);
    EXPECT_DOUBLE_EQ(200, field->GetBox().right);
    EXPECT_DOUBLE_EQ(-100, field->GetBox().bottom);
    EXPECT_DOUBLE_EQ(80, field->GetFont()->size);
    EXPECT_DOUBLE_EQ(80, field->FirstLetter()->GetFont()->size);
    // The factor applies only while loading and is back at 1 afterwards; otherwise a later read
    // into this document would be scaled again.
    EXPECT_DOUBLE_EQ(1.0, loaded.load_scale);
}

// Returns the message of a failed load, or an empty string when it succeeded. The document is
// local, so whatever was half read goes with it. Exceptions of other types are not caught.
std::string LoadError(const std::vector<BYTE>& bytes) {
    KGEN_DOC document;
    try {
        Load(document, bytes);
    } catch (const FOLIO_EXCEPTION& error) {
        return error.Message();
    } catch (const CArchiveException& error) {
        return CArchiveException::CauseText(error.m_cause);
    }
    return {};
}

TEST_F(TitleFile, BadImagesFailWithTheirMessages) {
    KGEN_DOC document;
    document.OnNewDocument();
    AddStyledField(document);
    const std::vector<BYTE> good = Image(document);

    std::vector<BYTE> magic = good;
    magic[0] = 'x';
    EXPECT_EQ(ModelMessage(kMsgNotATitle, "Graphic"), LoadError(magic));

    // The body's schema word follows the header's one directory entry.
    const std::size_t version_length = good[18];
    // After the version text come the build (4 bytes), the frame as two 32-bit sizes and an aspect
    // double (16), the unit height (8), the length byte of an empty name (1) and one directory
    // entry (4 + 4). The assertion below guards this sum: if the header changes, it stops the test
    // before the wrong byte is damaged.
    const std::size_t body = 18 + 1 + version_length + 4 + 16 + 8 + 1 + 4 + 4;
    ASSERT_EQ(5, good[body]);
    std::vector<BYTE> newer = good;
    // One above the schema 5 that is written now, which makes the record look as if a newer
    // program had stored it.
    newer[body] = 6;
    EXPECT_EQ(ModelMessage(kMsgNewerRecord, ModelMessage(kMsgGraphicDocName).c_str(), ControlVersionText().c_str(), 640),
              LoadError(newer));

    std::vector<BYTE> frame = good;
    // The width takes the first four bytes after the build, so the height starts another four
    // further on. Clearing its two low bytes is enough, since 576 fits in 16 bits.
    frame[18 + 1 + version_length + 4 + 4] = 0;  // frame height 0
    frame[18 + 1 + version_length + 4 + 5] = 0;
    EXPECT_EQ(ModelMessage(kMsgNotATitle, "Graphic"), LoadError(frame));

    // The unit height divides: 0 is refused, and so is a directory no image could fill.
    const std::size_t unit = 18 + 1 + version_length + 4 + 16;
    std::vector<BYTE> flat = good;
    std::fill(flat.begin() + std::ptrdiff_t(unit), flat.begin() + std::ptrdiff_t(unit + 8), BYTE(0));
    EXPECT_EQ(ModelMessage(kMsgNotATitle, "Graphic"), LoadError(flat));
    std::vector<BYTE> directory = good;
    // Header schema 2 puts a directory size after the name. The inserted bytes claim 4294967295
    // entries, which has to be refused before memory is reserved for them or the loop over them
    // begins.
    directory[4] = 2;
    const BYTE entries[] = {0xFF, 0xFF, 0xFF, 0xFF};
    directory.insert(directory.begin() + std::ptrdiff_t(unit + 8 + 1), std::begin(entries), std::end(entries));
    EXPECT_EQ(ModelMessage(kMsgNotATitle, "Graphic"), LoadError(directory));

    // The cuts fall inside the magic, in the middle and one byte before the end. Which message
    // appears depends on where the data runs out, so only its presence is checked.
    for (std::size_t cut : {std::size_t(3), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(LoadError({good.begin(), good.begin() + std::ptrdiff_t(cut)}).empty());
    }
}

TEST_F(TitleFile, DamagedImagesLoadOrFailButNeverCrash) {
    KGEN_DOC document;
    document.OnNewDocument();
    AddStyledField(document);
    const std::vector<BYTE> good = Image(document);
    // Every byte of the image is replaced in turn by a low, a middle and a high value, with a
    // fresh copy and a fresh document each time. A load may succeed or throw a std::exception;
    // both are accepted.
    for (std::size_t at = 0; at < good.size(); ++at)
        for (BYTE value : {BYTE(0x00), BYTE(0x7F), BYTE(0xFF)}) {
            std::vector<BYTE> bad = good;
            bad[at] = value;
            KGEN_DOC loaded;
            try {
                Load(loaded, bad);
                // A damaged image that was accepted is stored again, which walks the whole loaded
                // tree and so brings out bad links or values that loading alone would not touch.
                Image(loaded);
            } catch (const std::exception&) {
            }
        }
    // Loads broken off halfway can leave objects that no owner has taken; they are released here
    // and not left for later tests.
    KOBJ::PurgeFloating();
}

TEST_F(TitleFile, OldFormatImageReadsWithoutSchemaWords) {
    // C0 DE, the class record, then a header of frame, unit height, name and one directory entry.
    MEMFILE file(256, true, true, true);
    {
        // The archive is not closed by hand; its destructor at the end of the block writes out the
        // buffer, so the bytes must be copied after the block.
        CArchive ar(&file, CArchive::store);
        ar << BYTE(0xC0) << BYTE(0xDE) << WORD(1) << WORD(8);
        ar.Write("KGEN_DOC", 8);
        // This form has neither a version text nor a build, and the document reports "0.8" and 0
        // in their place. The root is stored as null, yet a loaded document still has one.
        ar << LONG(720) << LONG(576) << (4.0 / 3.0) << 576.0 << std::string("old") << DWORD(0) << DWORD(0);
        // Body: background mode, roll flags, a null root, a null background.
        ar << DWORD(1) << BYTE(0) << WORD(0) << WORD(0);
    }
    std::vector<BYTE> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    KGEN_DOC document;
    Load(document, bytes);
    EXPECT_EQ("0.8", document.version_text);
    EXPECT_EQ(0u, document.build);
    EXPECT_EQ("old", document.name);
    EXPECT_NE(nullptr, document.GetRoot());
}

// Little-endian bytes written by hand, as another writer of the class library's archive would.
struct Bytes {
    std::vector<BYTE> data;
    Bytes& Raw(const std::string& text) {
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    Bytes& Byte(unsigned value) {
        data.push_back(BYTE(value));
        return *this;
    }
    // The low byte goes first, so 0x8001 is written as 01 80. The methods return the object
    // itself, which lets a whole record be written as one chain.
    Bytes& Word(unsigned value) { return Byte(value & 0xFF).Byte(value >> 8); }
    Bytes& Dword(std::uint32_t value) { return Word(value & 0xFFFF).Word(value >> 16); }
    Bytes& Double(double value) {
        // The bits are copied into an integer, because reading a double through a pointer of
        // another type is undefined. The low half is written first.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        return Dword(std::uint32_t(bits)).Dword(std::uint32_t(bits >> 32));
    }
    // The length takes a single byte, so this serves short texts only.
    Bytes& Text(const std::string& text) { return Byte(unsigned(text.size())).Raw(text); }
    // A colour record is 39 bytes long: schema 2, packed value 4, four doubles 32 and colour space
    // 1. The test with shared objects counts back over this size.
    Bytes& Colour(double c1, double c2, double c3, double opacity) {
        return Word(1).Dword(0xFF000000u).Double(c1).Double(c2).Double(c3).Double(opacity).Byte(kSpaceRgb);
    }
};

TEST_F(TitleFile, AFirstSchemaFontTakesTheUsersKeyboardAndRunsLeftToRight) {
    Bytes record;
    record.Word(1).Text("Arial").Text("").Double(0).Double(0).Text("").Double(40).Double(0).Double(0);
    record.Dword(1).Dword(1).Double(100);
    for (int i = 0; i < 9; ++i)
        record.Byte(i == 7 ? 1 : 0);
    record.Dword(50);
    MEMFILE file(256);
    file.Write(record.data.data(), static_cast<UINT>(record.data.size()));
    file.SeekToBegin();
    FONT font;
    // Set to the opposite of the expected result, so that left to right can only come from reading
    // the record and not from the font's initial state.
    font.orientation = kRightToLeft;
    {
        CArchive ar(&file, CArchive::load);
        font.Serialize(ar);
    }
    EXPECT_EQ("Arial", font.typeface);
    EXPECT_DOUBLE_EQ(40, font.size);
    EXPECT_EQ(kLeftToRight, font.orientation);
    EXPECT_EQ(CurrentKeyboardName(), font.keyboard);
    EXPECT_FALSE(font.keyboard.empty());
    // The keyboard name is a hexadecimal number written as text, and the layout must be its value.
    EXPECT_EQ(std::strtoul(font.keyboard.c_str(), nullptr, 16), font.keyboard_layout);
    EXPECT_DOUBLE_EQ(0, font.reference_size);
}

TEST_F(TitleFile, AHandMadeImageWithSharedObjectsReads) {
    Bytes image;
    image.Raw("kiro").Word(1).Word(1).Word(8).Raw("KGEN_DOC").Text("7.1.0.12").Dword(640);
    image.Dword(720).Dword(576).Double(4.0 / 3.0).Double(576).Text("hand made").Dword(0).Dword(0);
    // Body: schema 5, the roll record (schema 1, flags, seven values), background mode 0, roll
    // flags, the settings, a null root.
    image.Word(5).Word(1).Byte(0);
    for (int i = 0; i < 7; ++i)
        image.Dword(0xFFFFFFFFu);
    image.Dword(0).Byte(0).Dword(1).Byte(0).Byte(1).Byte(0).Word(0);
    // The background is a new class (index 1) and its object (index 2); the select colour is a
    // back-reference to that object, the active colour a second object of the known class.
    image.Word(0xFFFF).Word(1).Word(6).Raw("KCOLOR").Colour(100, 50, 0, 100);
    // A word without the high bit names an object already read, so no data follows it. With the
    // high bit set, as in 0x8001, it names a known class and a new object's data comes next.
    image.Word(0x0002);
    image.Word(0x8001).Colour(0, 0, 100, 50);
    image.Dword(kEffectStill);

    KGEN_DOC document;
    Load(document, image.data);
    EXPECT_EQ("7.1.0.12", document.version_text);
    EXPECT_EQ("hand made", document.name);
    EXPECT_EQ(0, document.GetBackgroundMode());
    auto* background = dynamic_cast<KCOLOR*>(document.GetBackgroundShader());
    ASSERT_NE(nullptr, background);
    EXPECT_DOUBLE_EQ(50, background->C2());
    // The pointers themselves are compared, since an equal copy would not show that the object is
    // shared.
    EXPECT_EQ(background, document.GetSelectColor()) << "the back-reference names the background's colour";
    EXPECT_DOUBLE_EQ(100, document.GetActiveColor()->C3());
    EXPECT_DOUBLE_EQ(50, document.GetActiveColor()->Opacity());
    EXPECT_NE(nullptr, document.GetRoot());

    // A back-reference to an index that was never written is refused.
    Bytes dangling = image;
    // Counted from the end: the effect (4), the active colour (39), its class tag (2) and the
    // back-reference itself (2). Its low byte becomes 7, while only the indexes 1 and 2 exist at
    // that moment.
    dangling.data[dangling.data.size() - 4 - 39 - 2 - 2] = 0x07;
    EXPECT_FALSE(LoadError(dangling.data).empty());
}

TEST_F(TitleFile, AnObjectThatNamesItsOwnHolderIsRefusedAndNothingIsKept) {
    // The root is a new class (index 1) and its object (index 2), with no box, look, transform or
    // glyph; `child` and `button` are object tags for its first child and its button record.
    auto image = [](unsigned child, unsigned button) {
        Bytes bytes;
        bytes.Raw("kiro").Word(1).Word(1).Word(8).Raw("KGEN_DOC").Text("7.1.0.12").Dword(640);
        bytes.Dword(720).Dword(576).Double(4.0 / 3.0).Double(576).Text("loop").Dword(0).Dword(0);
        bytes.Word(5).Word(1).Byte(0);
        for (int i = 0; i < 7; ++i)
            bytes.Dword(0xFFFFFFFFu);
        bytes.Dword(0).Byte(0).Dword(1).Byte(0).Byte(1).Byte(0);
        bytes.Word(0xFFFF).Word(1).Word(4).Raw("ROOT").Word(1).Word(3).Word(1);
        // A zero word ends the list of children. With no child given only that ending is written;
        // with a tag of 2 the list holds one back-reference to the root.
        if (child != 0)
            bytes.Word(child);
        bytes.Word(0);
        bytes.Word(0).Word(0).Word(0).Word(0).Byte(1).Byte(0).Word(button);
        // The rest of a good body: a null background, the two colours and the effect.
        bytes.Word(0).Word(0).Word(0).Dword(kEffectStill);
        return bytes.data;
    };
    // A back-reference to the root itself, still being read, as its button record or its child.
    for (const auto& [child, button] : {std::pair{0u, 2u}, std::pair{2u, 0u}}) {
        SCOPED_TRACE(child);
        // Only this load's objects count: what earlier tests left floating goes first.
        KOBJ::PurgeFloating();
        // The count is taken after the purge, so objects left floating by other tests cannot hide
        // or imitate a leak of this load.
        const int live = ROOT::registration.live_count;
        EXPECT_EQ(CArchiveException::CauseText(CArchiveException::badIndex), LoadError(image(child, button)));
        // The refused root may still be floating, without an owner, so it is purged before the
        // count is compared.
        KOBJ::PurgeFloating();
        EXPECT_EQ(live, ROOT::registration.live_count) << "the refused root is freed with its document";
    }
    // The same bytes without either reference load well. This shows that the refusals above come
    // from the reference and not from a mistake in the handmade layout.
    KGEN_DOC document;
    Load(document, image(0, 0));
    EXPECT_EQ(nullptr, document.GetRoot()->GetButtonInfo());
    EXPECT_EQ(nullptr, document.GetRoot()->FirstChild());
}

TEST(Colour, PacksPremultipliedWithRoundedAlpha) {
    // Alpha is in the top byte and is rounded, while the colour parts are multiplied by the
    // opacity and cut off. Half of 255 is 127.5, which gives 7F for a colour part but 80 for the
    // alpha.
    EXPECT_EQ(0xFF7F0000u, KCOLOR(kSpaceRgb, 50, 0, 0, 100).Packed());
    EXPECT_EQ(0x807F7F7Fu, KCOLOR(kSpaceRgb, 100, 100, 100, 50).Packed());
}

// Adds an edited document with its undo log. The document is declared last and so is destroyed
// first, while the undoer still exists; TearDown closes the editing before either of them goes.
struct Undo : TitleFile {
    void SetUp() override {
        TitleFile::SetUp();
        // No style of an earlier editor is current: restored letters keep the look they had.
        SetStyleDoc(nullptr);
        testing::OpenEditedDocument(undoer, document);
    }
    void TearDown() override {
        testing::CloseEditedDocument();
    }
    // Runs one change as one undoable step. The assertion inside returns only from Step, not from
    // the test that called it. A change is logged only between the two checkpoint calls.
    template <class F>
    void Step(const std::string& text, F change) {
        ASSERT_EQ(1, undoer.BeginCheckpoint(false, 0));
        undoer.SetCommandText(text);
        change();
        undoer.EndCheckpoint();
    }
    UNDOER undoer;
    KGEN_DOC document;
};

TEST_F(Undo, TypeDeleteAWordUndoAllGivesTheFirstImage) {
    const std::vector<BYTE> empty = Image(document);
    FIELD* field = nullptr;
    Step("field", [&] {
        field = new FIELD;
        field->SetFont(new FONT("Arial", 40));
        document.GetRoot()->AttachUndoable(field, kAttachLastChild);
    });
    const std::vector<BYTE> with_field = Image(document);
    Step("letter", [&] {
        // The five letters are added inside a single checkpoint, so one undo takes back the whole
        // word group and not one letter.
        for (char c : std::string("ab cd"))
            field->AttachUndoable(new LETTER(std::uint16_t(c), field->GetFont(), nullptr, 0, 0), kAttachLastChild);
    });
    const std::vector<BYTE> typed = Image(document);
    EXPECT_EQ("ab cd", field->GetPlainText());
    Step("text_delete", [&] {
        // Three steps on from "a" pass "b" and the blank and reach "c". Both letters are held, and
        // "d" is looked up, before anything is detached, because detaching breaks the links
        // between neighbours and may drop the last owner.
        LETTER* letter = field->FirstLetter()->NextLetter()->NextLetter()->NextLetter();
        KPTR<LETTER> c(letter), d(letter->NextLetter());
        c->Detach();
        d->Detach();
    });
    // The blank after "ab" is still in the field, but the plain text leaves it out at the end.
    EXPECT_EQ("ab", field->GetPlainText());
    EXPECT_EQ("text_delete", undoer.UndoDescription());

    undoer.Undo();
    EXPECT_EQ("same", Difference(typed, Image(document)));
    undoer.Undo();
    EXPECT_EQ("same", Difference(with_field, Image(document)));
    undoer.Undo();
    EXPECT_EQ("same", Difference(empty, Image(document)));
    EXPECT_FALSE(undoer.CanUndo());
    EXPECT_TRUE(undoer.CanRedo());
    // The log size is back at 0 although a redo is possible, so steps waiting to be redone are not
    // counted in it.
    EXPECT_EQ(0u, undoer.LogSize());
}

TEST_F(Undo, ChangedNodeIsSavedOnceAndRestoredInPlace) {
    auto* field = new FIELD;
    document.GetRoot()->Attach(field, kAttachLastChild);
    const double right = field->GetBox().right;
    Step("width", [&] {
        // Two changes to the same node in one step must save only its state before the first. Undo
        // then gives the width the field began with; a second saved state could bring back 10.
        field->SetBoxWidth(10);
        field->SetBoxWidth(20);
    });
    EXPECT_DOUBLE_EQ(field->GetBox().left + 20, field->GetBox().right);
    undoer.Undo();
    // The node is restored in place: it is the same object, so pointers to it held elsewhere stay
    // valid.
    EXPECT_EQ(field, document.GetTextField());
    EXPECT_DOUBLE_EQ(right, field->GetBox().right);
}

TEST_F(Undo, EmptyStepKeepsTheDescriptionAndDropsRedo) {
    auto* field = new FIELD;
    Step("field", [&] { document.GetRoot()->AttachUndoable(field, kAttachLastChild); });
    undoer.Undo();
    ASSERT_TRUE(undoer.CanRedo());
    // A step that changes nothing leaves no entry to undo, but it still discards what could have
    // been redone.
    Step("nothing", [] {});
    EXPECT_FALSE(undoer.CanRedo());
    EXPECT_FALSE(undoer.CanUndo());
    // The second call comes while the first checkpoint is open and is refused with 0, because
    // checkpoints do not nest. The open one is then given up.
    EXPECT_EQ(0, undoer.BeginCheckpoint(false, 0) && undoer.BeginCheckpoint(false, 0));
    undoer.AbortCheckpoint();
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Undo, BackgroundAndGraphicDataComeBack) {
    // The old shader is held here, since replacing the background may release it. It is later
    // compared by value, because undo may bring back another object with the same contents.
    KPTR<SHADER> before(document.GetBackgroundShader());
    Step("background_shader", [&] { document.SetBackgroundShader(new KCOLOR(kSpaceRgb, 1, 0, 0, 100), 0); });
    EXPECT_EQ(0, document.GetBackgroundMode());
    Step("roll", [&] {
        // Both settings change in one step, so the first undo has to bring back the roll flag and
        // the select colour together, while the background still has its new colour.
        document.SetRoll(true);
        document.SetSelectColor(new KCOLOR(kSpaceRgb, 0, 0, 1, 100));
    });
    undoer.Undo();
    EXPECT_FALSE(document.IsRoll());
    EXPECT_EQ(0x807F7F00u, document.GetSelectColor()->Packed());
    undoer.Undo();
    EXPECT_EQ(1, document.GetBackgroundMode());
    EXPECT_TRUE(document.GetBackgroundShader()->IsEqual(before.get()));
}

TEST(UintArray, CountsInThirtyTwoBitsAndRefusesATruncatedRecord) {
    MEMFILE file(64);
    {
        CArchive ar(&file, CArchive::store);
        // Each record is a 32-bit count followed by 32-bit values. The empty array gives four zero
        // bytes and the other 4 + 3 * 4 = 16; 0x10000 would be lost in a 16-bit field.
        UINT_ARRAY empty, three;
        three.values = {1, 2, 0x10000};
        empty.Serialize(ar);
        three.Serialize(ar);
    }
    const std::vector<BYTE> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0}), bytes);
    auto read = [](std::vector<BYTE> data, int records) {
        MEMFILE in(64);
        in.Write(data.data(), UINT(data.size()));
        in.SeekToBegin();
        CArchive ar(&in, CArchive::load);
        UINT_ARRAY array;
        // The same array takes one record after another, so the result also shows that reading
        // replaces the earlier contents and does not add to them.
        for (int i = 0; i < records; ++i)
            array.Serialize(ar);
        return array.values;
    };
    EXPECT_TRUE(read(bytes, 1).empty());
    EXPECT_EQ((std::vector<DWORD>{1, 2, 0x10000}), read(bytes, 2));
    try {
        // Two bytes are missing from the last value. The count still promises three, so the reader
        // has to report the end of the file and must not return a shortened array.
        read({bytes.begin(), bytes.end() - 2}, 2);
        ADD_FAILURE() << "a cut record was read";
    } catch (const CArchiveException& error) {
        EXPECT_EQ(CArchiveException::endOfFile, error.m_cause);
    }
}

TEST_F(Undo, AnUndonePictureBackgroundCoversTheScreenAgain) {
    SetBackgroundPicture(&document, "/pictures/sky.bmp");
    auto* picture = dynamic_cast<TEXTURE*>(document.GetBackgroundShader());
    ASSERT_NE(nullptr, picture);
    // Copied by value, because the picture itself may be gone once the background has been
    // replaced.
    const TextureQuad placed = picture->placement;
    const ScreenBox& screen = GetScreenBox();
    // The third corner of the placement is the top right of the screen, which shows that the
    // picture was stretched over it before the step is made.
    ASSERT_EQ((TexturePoint{screen.right, screen.top}), placed[2]);
    Step("background_shader", [&] { document.SetBackgroundShader(new KCOLOR(kSpaceRgb, 1, 0, 0, 100), 0); });
    undoer.Undo();
    auto* restored = dynamic_cast<TEXTURE*>(document.GetBackgroundShader());
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(0, document.GetBackgroundMode());
    EXPECT_TRUE(placed == restored->placement) << "the picture read back from the undo log lies over the screen";
}

TEST_F(Undo, LogKeepsTwoHalvesAtMost) {
    auto* field = new FIELD;
    document.GetRoot()->Attach(field, kAttachLastChild);
    // A long text makes each saved document large, so that forty steps are more than the log can
    // hold.
    field->FillFromText(std::string(20000, 'x'));
    std::uint64_t largest = 0;
    for (int step = 0; step < 40; ++step) {
        // Saves the whole document without changing it, so each step adds about the same amount to
        // the log.
        Step("clear", [&] { SaveDocForUndo(&document); });
        // The log shrinks when its older half is dropped, so the greatest size is followed step by
        // step and not read once at the end.
        largest = std::max(largest, undoer.LogSize());
    }
    EXPECT_GT(largest, UNDOER::kHalfLimit);
    EXPECT_LT(largest, 2 * UNDOER::kHalfLimit + 2 * 1000000);
    int undone = 0;
    while (undoer.CanUndo()) {
        undoer.Undo();
        ++undone;
    }
    // Some steps survive and some were dropped, hence the open range. The letters must be complete
    // after the last undo, since the states that remain have to be usable without the dropped
    // ones.
    EXPECT_GT(undone, 2);
    EXPECT_LT(undone, 40);
    ASSERT_NE(nullptr, document.GetTextField());
    EXPECT_EQ(20000, document.GetTextField()->CountLetters(true));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TitleFile, BlankGraphicStaysUnmodifiedAndTitlesShowTheState) {
    KGEN_DOC document;
    document.OnNewDocument();
    // A graphic without layers refuses to be marked as modified; once it has a field the same call
    // takes effect.
    document.SetModified(true);
    EXPECT_FALSE(document.IsModified());
    AddStyledField(document);
    document.SetModified(true);
    EXPECT_TRUE(document.IsModified());
    document.SetPathName("/titles/opening.kx", FALSE);
    document.window_number = 3;
    document.UpdateTitle();
    // The title is the file name without its folder and extension, an asterisk while there are
    // unsaved changes, the kind of document and the window number.
    EXPECT_EQ("opening* - Graphic.3", document.GetTitle());
}

TEST_F(TitleFile, CopyGivesTheSameImage) {
    KGEN_DOC source, target;
    source.OnNewDocument();
    target.OnNewDocument();
    AddStyledField(source);
    source.SetModified(true);
    ASSERT_TRUE(CopyGraphicDocument(&target, &source));
    EXPECT_EQ("Hi", target.GetTextField()->GetPlainText());
    EXPECT_TRUE(target.IsModified());
    // The first difference is the setting byte that changes when an image is loaded, the same one
    // as in the store and load test above.
    EXPECT_EQ(Difference(Image(source), Image(target)), "byte 108: 1 vs 0");
}

TEST_F(TitleFile, ARollTallerThanAnyPixelCountKeepsTheLargestHeight) {
    KGEN_DOC document;
    document.OnNewDocument();
    FIELD* field = AddStyledField(document);
    // As a damaged title may give: a box far beyond any frame.
    field->SetFbox(new FBOX(-100, 1e30, 100, -1e30));
    document.SetEffectKind(kEffectRoll);
    const ROLLINFO& roll = document.RollInfo();
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), roll.values[0]);
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), roll.values[6]);
}

TEST_F(TitleFile, RollPagesFollowTheContentHeight) {
    KGEN_DOC document;
    document.OnNewDocument();
    FIELD* field = AddStyledField(document);
    // The box is 2.5 * 576 = 1440 units high, starting at the upper edge. In a roll that makes 2.5
    // screens, rounded up to 3 pages; before the effect is set the height does not matter and
    // there is one page.
    field->SetFbox(new FBOX(-100, 288, 100, 288 - 2.5 * 576));
    EXPECT_EQ(1, document.GetPageCount());
    document.SetEffectKind(kEffectRoll);
    EXPECT_EQ(3, document.GetPageCount());
    std::uint32_t pages = 9, extra = 9;
    EXPECT_EQ(0u, document.GetPictureCount(&pages, &extra));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TitleFile, HeaderReadsAloneFromAFile) {
    KGEN_DOC document;
    document.OnNewDocument();
    document.name = "menu one";
    const std::vector<BYTE> bytes = Image(document);
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/header.kx";
    {
        // The block closes the file before it is opened again for reading.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    }
    KGEN_DOC reader;
    ASSERT_TRUE(reader.ReadHeader(path));
    EXPECT_EQ("menu one", reader.name);
    EXPECT_EQ(640u, reader.build);
    EXPECT_FALSE(reader.ReadHeader(path + ".missing"));
    // A graphic never writes a file of its own; the base document writes its header.
    EXPECT_FALSE(document.SaveToFile(path, true));
    FOLIO_DOC base;
    base.name = "base";
    ASSERT_TRUE(base.SaveToFile(path, true));
    EXPECT_FALSE(base.IsModified());
    FOLIO_DOC again;
    ASSERT_TRUE(again.ReadHeader(path));
    EXPECT_EQ("base", again.name);
    // The folder does not exist, so saving has to report failure, and the file written before must
    // still be readable.
    EXPECT_FALSE(base.SaveToFile(path + ".d/none/x.kx", true));
    ASSERT_TRUE(again.ReadHeader(path));
    CFile::Remove(path);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Undo, DeletedLayerComesBackWithItsLetters) {
    auto* first = new FIELD;
    auto* second = new FIELD;
    document.GetRoot()->Attach(first, kAttachLastChild);
    document.GetRoot()->Attach(second, kAttachLastChild);
    first->FillFromText("one");
    second->FillFromText("two");
    const std::vector<BYTE> before = Image(document);
    Step("layer_delete", [&] {
        // Detaching takes the field away from its parent. The pointer keeps it alive until the
        // step's work is done, and what undo brings back must come from the log.
        KPTR<FIELD> keep(first);
        first->Detach();
    });
    EXPECT_EQ("two", document.GetTextField()->GetPlainText());
    undoer.Undo();
    EXPECT_EQ("same", Difference(before, Image(document)));
    // The restored layer is the first text field again, so it went back to its old position and
    // not to the end.
    EXPECT_EQ("one", document.GetTextField()->GetPlainText());
}

}  // namespace
}  // namespace fw::titler

#include "titler/model/geometry/curve.h"

namespace fw::titler {
namespace {

TEST_F(TitleFile, FieldSchemaFollowsItsSettings) {
    // Schema 1 without a baseline or maintained aspect, 2 with a baseline, 3 with maintained aspect.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        KGEN_DOC document;
        document.OnNewDocument();
        FIELD* field = AddStyledField(document);
        if (variant == 1)
            field->SetPathAndTablist(new CURVE, nullptr);
        if (variant == 2)
            field->maintain_aspect = 1;
        // The two alignments are given different values, so a reader that mixed them up or skipped
        // one in any of the three forms would be noticed.
        field->horizontal = kJustifyRight;
        field->horizontal2 = kJustifyCenter;
        const std::vector<BYTE> bytes = Image(document);
        KGEN_DOC copy;
        Load(copy, bytes);
        FIELD* loaded = copy.GetTextField();
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(variant == 1, loaded->GetPath() != nullptr);
        EXPECT_EQ(variant == 2 ? 1 : 0, loaded->maintain_aspect);
        EXPECT_EQ(kJustifyRight, loaded->horizontal);
        EXPECT_EQ(kJustifyCenter, loaded->horizontal2);
    }
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TitleFile, FilesAlwaysHoldABoxAndTransformMemoryImagesKeepTheirAbsence) {
    KGEN_DOC document;
    document.OnNewDocument();
    auto* node = new DNODE;
    document.GetRoot()->Attach(node, kAttachLastChild);
    auto* layer = new FIELD;
    layer->SetLock(1);
    document.GetRoot()->Attach(layer, kAttachLastChild);
    ASSERT_EQ(nullptr, node->GetFbox(false));
    const std::vector<BYTE> file = Image(document);
    // Storing must not give the node the box and transform that the file holds for it; the
    // document being saved stays as it was.
    EXPECT_EQ(nullptr, node->GetFbox(false));
    EXPECT_EQ(nullptr, node->GetTform(false));

    KGEN_DOC from_file;
    Load(from_file, file);
    auto* loaded = dynamic_cast<DNODE*>(from_file.GetRoot()->FirstChild());
    ASSERT_NE(nullptr, loaded);
    EXPECT_NE(nullptr, loaded->GetFbox(false));
    EXPECT_NE(nullptr, loaded->GetTform(false));
    auto* loaded_layer = dynamic_cast<FIELD*>(loaded->Next());
    ASSERT_NE(nullptr, loaded_layer);
    EXPECT_EQ(1, loaded_layer->GetLock());

    KGEN_DOC from_memory;
    // The memory form has to be both stored and read with the flag off. It keeps an absent box
    // absent, so undo can restore a node exactly as it was.
    Load(from_memory, Image(document, false), false);
    auto* kept = dynamic_cast<DNODE*>(from_memory.GetRoot()->FirstChild());
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(nullptr, kept->GetFbox(false));
    EXPECT_EQ(nullptr, kept->GetTform(false));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(TitleArchive, TellsWhatItServesAndWhereItWrites) {
    KGEN_DOC graphic;
    // The files are declared before the archives and so outlive them, which matters because an
    // archive may still write to its file when it is destroyed.
    CMemFile plain;
    MEMFILE image(256, true, false, true);
    auto on_plain = ArchiveWithContext(&graphic, &plain, CArchive::store);
    auto on_image = ArchiveWithContext(nullptr, &image, CArchive::store);
    EXPECT_EQ(&graphic, GetArchiveGraphicDoc(*on_plain));
    EXPECT_EQ(&graphic, GetArchiveDoc(*on_plain));
    EXPECT_EQ(nullptr, GetArchiveStyleDoc(*on_plain));
    EXPECT_EQ(nullptr, GetArchiveDoc(*on_image));

    EXPECT_FALSE(ArchiveIsFile(*on_plain));
    EXPECT_TRUE(ArchiveIsMemory(*on_plain));
    EXPECT_EQ(0, ArchiveMemoryKind(*on_plain));
    // An ordinary memory file has no such setting, so the call has nothing to change and answers
    // 0.
    EXPECT_EQ(0, ArchiveSetMemorySetting(*on_plain, 1));
    EXPECT_TRUE(ArchiveIsFile(*on_image));
    EXPECT_EQ(1, ArchiveMemoryKind(*on_image));
    EXPECT_EQ(0, ArchiveMemorySetting(*on_image));
    // Setting returns the previous value: first 0, then 1 when it is turned off again.
    EXPECT_EQ(0, ArchiveSetMemorySetting(*on_image, 1));
    EXPECT_EQ(1, ArchiveMemorySetting(*on_image));
    EXPECT_EQ(1, ArchiveSetMemorySetting(*on_image, 0));

    KPTR<KBOX> box = new KBOX(1, 2, 3, 4);
    // Whether an object was stored is known to the storing archive only. It answers false before
    // the write and true after it, and a loading archive answers false even for an object it has
    // just read.
    EXPECT_FALSE(ArchiveHasStored(*on_plain, box.get()));
    *on_plain << static_cast<CObject*>(box.get());
    EXPECT_TRUE(ArchiveHasStored(*on_plain, box.get()));
    ArchiveCloseSafely(*on_plain);
    EXPECT_GT(plain.GetLength(), 0u) << "a normal close writes what was gathered";

    plain.SeekToBegin();
    CArchive loading(&plain, CArchive::load);
    EXPECT_FALSE(ArchiveHasStored(loading, box.get()));
    CObject* read = nullptr;
    loading >> read;
    EXPECT_FALSE(ArchiveHasStored(loading, read));
    // The cast gives the same pointer back when the class fits, and null for another class or for
    // a null object.
    EXPECT_EQ(read, AsKindOf(RUNTIME_CLASS(KBOX), read));
    EXPECT_EQ(nullptr, AsKindOf(RUNTIME_CLASS(KGEN_DOC), read));
    EXPECT_EQ(nullptr, AsKindOf(RUNTIME_CLASS(KBOX), nullptr));
    // The object read has no owner yet; holding it here lets it be released at the end of the
    // test.
    KPTR<KOBJ> held(dynamic_cast<KOBJ*>(read));
}

}  // namespace
}  // namespace fw::titler
