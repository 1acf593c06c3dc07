/*
 * Checks the reading of a layered skin picture and the manager that serves such pictures from
 * files. Sample builds a 40 x 30 document in memory; the first test opens it directly, and the
 * others write its bytes under skin file names into a test folder and ask the manager for skin
 * numbers. Coloured rectangles in a reference layer mark positions, and the same rectangles are
 * then cut out of other layers. ReadCount shows whether a request was read anew or answered from
 * the document already held.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/bitmap/dib.h"
#include "support/test_home.h"
#include "titler/control/control_settings.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/skin_fixture.h"

namespace fw::titler {
namespace {

using test::SkinDocument;
using test::SkinLayer;

constexpr uint32_t kRed = SkinColor(255, 0, 0), kBlue = SkinColor(0, 0, 255);

std::vector<uint8_t> Sample() {
    SkinLayer reference("Button reference", 40, 30);
    reference.Fill(RECT{4, 6, 14, 12}, kRed).Fill(RECT{20, 2, 30, 8}, kBlue);
    SkinLayer background("", 40, 30);
    background.Fill(RECT{0, 0, 40, 30}, SkinColor(10, 20, 30));
    SkinLayer half("Half", 40, 30);
    half.Fill(RECT{0, 0, 2, 2}, SkinColor(255, 255, 255), 128);
    return SkinDocument(40, 30, {reference, background, half});
}

// The default count is the largest size_t, which min cuts down to the whole vector; a smaller
// count leaves a truncated file. The stream closes on return, so the bytes are written out before
// a manager opens the file.
void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, size_t count = size_t(-1)) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(std::min(count, bytes.size())));
}

TEST(TitlerSkin, ColourRectanglesLayersAndRenderings) {
    PhotoshopDoc doc;
    const auto bytes = Sample();
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    RECT r{};
    ASSERT_TRUE(doc.GetColorRect(kButtonReference, kRed, r));
    EXPECT_EQ(CRect(r), CRect(4, 6, 14, 12));
    // A colour that does not occur: empty and true; a missing layer: empty and false.
    EXPECT_TRUE(doc.GetColorRect(kButtonReference, SkinColor(1, 2, 3), r));
    EXPECT_EQ(CRect(r), CRect(0, 0, 0, 0));
    EXPECT_FALSE(doc.GetColorRect("Window reference", kRed, r));
    // The unnamed layer answers to "Background".
    EXPECT_EQ(doc.FindLayerIndex("Background"), 1);

    Dib image;
    // The blue mark spans 20 to 30 across and 2 to 8 down in the reference layer, so the piece cut
    // from the background is 10 x 6.
    ASSERT_TRUE(doc.GetLayerImageAt("Background", kButtonReference, kBlue, image, 24));
    EXPECT_EQ(image.Width(), 10);
    EXPECT_EQ(image.Height(), 6);
    EXPECT_EQ(image.GetPixelValue(0, 0), SkinColor(10, 20, 30));
    // Half-covered white: about half grey at 24 bits, white with alpha 128 at 32.
    Dib grey, straight;
    ASSERT_TRUE(doc.GetLayerImage("Half", grey, RECT{0, 0, 2, 2}, 24));
    ASSERT_TRUE(doc.GetLayerImage("Half", straight, RECT{0, 0, 2, 2}, 32));
    EXPECT_NEAR(int(grey.PixelAddress(0, 0)[1]), 128, 2);
    EXPECT_EQ(straight.PixelAddress(0, 0)[1], 255);
    EXPECT_EQ(straight.PixelAddress(0, 0)[3], 128);
}

class SkinManagerFiles : public testing::Test {
protected:
    void SetUp() override {
        _folder = fw::test::ProcessHome().MakeFolder("skins");
        _manager.SetSkinFolderForTest(_folder.string());
        _manager.SetFileSkinsForTest(1);
    }
    // The aspect is static and shared by all managers, so a test that sets it to wide must not
    // leave it so for the next one.
    void TearDown() override { SkinManager::SetAspect(0); }
    std::filesystem::path _folder;
    SkinManager _manager;
};

TEST_F(SkinManagerFiles, KeepsOneDocumentAndReadsAgainOnlyForAnother) {
    Write(_folder / "SkinButton.psd", Sample());
    Write(_folder / "SkinBackground.psd", Sample());
    PhotoshopDoc* first = _manager.GetSkin(kSkinButton);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(_manager.GetSkin(kSkinButton), first);
    EXPECT_EQ(_manager.ReadCount(), 1);
    ASSERT_NE(_manager.GetSkin(kSkinBackground), nullptr);
    // One document is held at a time: the background replaced the button, so going back costs a
    // third read.
    ASSERT_NE(_manager.GetSkin(kSkinButton), nullptr);
    EXPECT_EQ(_manager.ReadCount(), 3);
    // Numbers outside the table have no file.
    EXPECT_EQ(_manager.GetSkin(777), nullptr);
    EXPECT_EQ(SkinManager::FindSkinFile(135), "SkinLookStandard.psd");
}

TEST_F(SkinManagerFiles, TheWideEditorSkinHasItsFile) {
    Write(_folder / "SkinKiro.psd", Sample());
    Write(_folder / "SkinKiro16x9.psd", Sample());
    SkinManager::SetAspect(1);
    // Both files hold the same picture, so it is the read count below that tells the wide file was
    // already loaded here.
    ASSERT_NE(_manager.GetSkin(kSkinEditor), nullptr);
    EXPECT_EQ(SkinManager::FindSkinFile(kSkinEditorWide), "SkinKiro16x9.psd");
    EXPECT_NE(_manager.GetSkin(kSkinEditorWide), nullptr);
    EXPECT_EQ(_manager.ReadCount(), 1);  // 120 at 16:9 was 121 already
}

TEST_F(SkinManagerFiles, TheHostsPreferenceTurnsFileSkinsOn) {
    Write(_folder / "SkinButton.psd", Sample());
    // -1 leaves the choice to the stored preference, where 1 and 0 force it on or off.
    _manager.SetFileSkinsForTest(-1);
    ControlSettings& settings = GetControlSettings();
    settings.Rebuild("Framewell 9");
    settings.WriteDword(HKEY_CURRENT_USER, "Preferences", "Use file skins", 1);
    PhotoshopDoc* document = _manager.GetSkin(kSkinButton);
    ASSERT_NE(document, nullptr) << "the file beside the program is read";
    EXPECT_EQ(document->Width(), 40);
    settings.WriteDword(HKEY_CURRENT_USER, "Preferences", "Use file skins", 0);
    // The same number was just answered from the file, so the manager has to notice the changed
    // preference and not hand back the document it holds. The width of 40 identifies the sample.
    PhotoshopDoc* own = _manager.GetSkin(kSkinButton);
    EXPECT_TRUE(!own || own->Width() != 40) << "off, the program's own skins are read, not the file";
    settings.DeleteValue(HKEY_CURRENT_USER, "Preferences", "Use file skins");
}

TEST_F(SkinManagerFiles, TruncatedAndForeignSkinsGiveNoDocument) {
    const auto bytes = Sample();
    // Cuts in the header, the layer records and the channel data (the merged picture, 3600 bytes
    // at the end, is not read).
    for (size_t cut : {size_t(10), size_t(30), size_t(120), bytes.size() / 2, bytes.size() - 3700}) {
        // Opening the stream empties the old file, so each cut stands alone. The last one removes
        // the 3600 picture bytes and 100 more, which reaches into data that is read.
        Write(_folder / "SkinFont.psd", bytes, cut);
        EXPECT_EQ(_manager.GetSkin(kSkinFont), nullptr) << cut;
    }
    Write(_folder / "SkinFont.psd", std::vector<uint8_t>(500, 'x'));
    _manager.Reset();
    EXPECT_EQ(_manager.GetSkin(kSkinFont), nullptr);
    PhotoshopDoc doc;
    EXPECT_FALSE(doc.CreateFromFile((_folder / "SkinFont.psd").string()));
    EXPECT_FALSE(doc.CreateFromFile((_folder / "missing.psd").string()));
}

}  // namespace
}  // namespace fw::titler
