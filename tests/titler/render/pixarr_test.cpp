/*
 * Checks PIXARR, the run-coded pixel array: how rows are packed, how its record is stored and
 * loaded, how it is scaled, and how it serves as a page picture in a title file. Stored and Load
 * pass a record through memory, so a test can damage chosen bytes and expect a refusal. The title
 * file test writes a document and then a picture through one archive, and reads the picture back
 * through the directory in the header.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <stdexcept>
#include <vector>

#include "platform/system/file.h"
#include "titler/render/fbuf.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/pixarr.h"

namespace fw::titler {
namespace {

// The cast is needed because CoverageRow cannot be called on the constant runs that a constant
// array gives. Packets are a count and its data: a positive count repeats one value, a negative
// one precedes that many literal values, and 0, 0 ends the row.
std::vector<int> Packets(const PIXARR& a, int row) {
    const auto& r = const_cast<PIXEL_RUNS&>(a.Runs()).CoverageRow(row);
    return {r.begin(), r.end()};
}

TEST(PixelArray, CodesRowsInRunsAndLiterals) {
    const SizeBox frame{720, 576, 4.0 / 3};
    std::vector<std::uint8_t> flat(300, 9), alternating(129);
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = std::uint8_t(i % 2);
    PIXARR a(kPixarrCoverage, 300, 3, frame);
    a.CodeCoverageRow(0, flat.data(), 300);
    a.CodeCoverageRow(1, alternating.data(), 128);
    a.CodeCoverageRow(2, alternating.data(), 129);
    // A run holds at most 127 values, so 300 splits into 127 + 127 + 46.
    EXPECT_EQ(Packets(a, 0), (std::vector<int>{127, 9, 127, 9, 46, 9, 0, 0}));
    EXPECT_EQ(Packets(a, 1).front(), -128);
    // One count, 128 literal values and the two closing zeros.
    EXPECT_EQ(Packets(a, 1).size(), 1u + 128 + 2);
    const auto r2 = Packets(a, 2);
    // 129 literals split as 127 + 2, not 128 + 1, so no literal run of a single value is left
    // over. The second count follows the first count and its 127 values, at index 128.
    EXPECT_EQ(r2[0], -127);
    EXPECT_EQ(r2[128], -2);
    PIXARR empty(kPixarrCoverage, 0, 1, frame);
    EXPECT_EQ(Packets(empty, 0), (std::vector<int>{0, 0}));
}

std::vector<std::uint8_t> Stored(PIXARR& a) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        a.Serialize(ar);
        // The archive buffers its output, so it is closed before the file's buffer is read.
        ar.Close();
    }
    const auto* data = file.GetBuffer();
    return {data, data + file.GetLength()};
}

// Loads a record; the text of the error, or empty.
std::string Load(std::vector<std::uint8_t> bytes, PIXARR& into) {
    // The file reads straight from the vector, which is this function's own copy and outlives it.
    CMemFile file(bytes.data(), std::uint32_t(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        into.Serialize(ar);
    } catch (const std::exception& e) {
        // An exception with no text still returns something, so an empty result means success and
        // nothing else.
        return e.what()[0] ? e.what() : "failed";
    } catch (...) {
        return "failed";
    }
    return {};
}

TEST(PixelArray, StoresAndLoadsItsRecordAndRefusesDamagedOnes) {
    FBUF picture(5, 3);
    picture.Fill(0xFF112233);
    // One half-transparent pixel breaks the middle row into several runs, so the round trip covers
    // more than flat rows.
    picture.Row(1)[2] = 0x80000000;
    KPTR<PIXARR> colour = PIXARR::FromFbuf(picture, nullptr, nullptr);
    const auto bytes = Stored(*colour);
    PIXARR loaded;
    ASSERT_EQ(Load(bytes, loaded), "");
    EXPECT_EQ(loaded.DecodePixels(), colour->DecodePixels());
    EXPECT_EQ(loaded.y_origin, 3);

    // The row table sits before the run data: three offsets, the first one 0.
    const std::size_t data = std::size_t(colour->ByteSize());
    // Three rows with a four-byte offset each make the 12 bytes.
    const std::size_t table = bytes.size() - data - 12;
    auto first_offset_4 = bytes;
    first_offset_4[table] = 4;
    PIXARR refused;
    EXPECT_NE(Load(first_offset_4, refused), "");

    // A row whose literal run claims more values than the row holds.
    auto long_literal = bytes;
    // The first row is only 5 pixels wide, so a literal run of 128 must be refused before it is
    // copied.
    long_literal[bytes.size() - data] = 0x80;  // count -128 (little-endian word 0xFFFFFF80)
    long_literal[bytes.size() - data + 1] = 0xFF;
    long_literal[bytes.size() - data + 2] = 0xFF;
    long_literal[bytes.size() - data + 3] = 0xFF;
    PIXARR damaged;
    EXPECT_NE(Load(long_literal, damaged), "");

    // A run data size of 2 GB in a record of a few bytes is refused as the bytes run out, without
    // taking that much memory first.
    auto huge = bytes;
    // The size field is the four bytes before the table; FF FF FF 7F reads as 0x7FFFFFFF, just
    // under 2 GB.
    for (int i = 0; i < 4; ++i) huge[table - 4 + std::size_t(i)] = i < 3 ? 0xFF : 0x7F;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    PIXARR short_record;
    EXPECT_EQ(Load(huge, short_record), Load(first_offset_4, refused)) << "the store's own error";
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a peak that never falls, so the difference is what this load added; the limit
    // is 256 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes at the peak";
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(PixelArray, RendersThroughAMatrixAndFitsIntoAFrame) {
    FBUF picture(20, 10);
    picture.Fill(0xFF808080);
    KPTR<PIXARR> array = PIXARR::FromFbuf(picture, nullptr, nullptr);
    int quality = 1;
    KPTR<PIXARR> doubled = array->Transformed(MAT4::Scaling(2, 2, 1), &quality);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->width, 40);
    EXPECT_EQ(doubled->height, 20);
    // The origin stays at the bottom left, so y_origin grows with the height from 10 to 20.
    EXPECT_EQ(doubled->y_origin, 20);
    // Row 10, column 20 is the middle of the result, away from edges that resampling could soften.
    EXPECT_EQ(doubled->DecodePixels()[std::size_t(10 * 40 + 20)], 0xFF808080u);
    KPTR<PIXARR> empty_frame = PIXARR::FromFbuf(picture, nullptr, nullptr);
    // Without a frame of its own the picture has no scale to keep, so 20 x 10 is stretched to the
    // full 100 x 100 box in both directions.
    empty_frame->frame = SizeBox{};
    KPTR<PIXARR> stretched = empty_frame->FitToBox(SizeBox{100, 100, 1.0}, 0, MAT4::Identity(), &quality);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->width, 100);
    EXPECT_EQ(stretched->height, 100);
    EXPECT_TRUE(stretched->frame == (SizeBox{100, 100, 1.0}));
}

TEST(PixelArray, AFramePictureInATitleFileIsEnteredInTheHeadersDirectory) {
    const std::string path = ::testing::TempDir() + "picture.kx";
    KGEN_DOC document;
    document.OnNewDocument();
    // The picture has the exact size of the document's frame, as a page picture does.
    FBUF frame(document.frame_format.Width(), document.frame_format.Height());
    frame.Fill(0xFF204060);
    KPTR<PIXARR> picture = PIXARR::FromFbuf(frame, nullptr, nullptr);
    std::uint64_t written_at = 0;
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        // The link to the document lets the picture's Serialize reach the directory it is entered
        // in.
        ar.m_pDocument = &document;
        document.Serialize(ar);
        // Without the flush, bytes still in the archive's buffer would be missing from the
        // position.
        ar.Flush();
        written_at = file.GetPosition();
        picture->Serialize(ar);
        ar.Close();
    }
    KGEN_DOC reader;
    ASSERT_TRUE(reader.ReadHeader(path));
    ASSERT_FALSE(reader.directory.empty());
    EXPECT_EQ(reader.directory[0], written_at);

    // The stored page picture is read back in place of rendering the page.
    KPTR<PIXARR> stored = reader.ReadPagePicture(0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, picture->width);
    EXPECT_EQ(stored->height, picture->height);
    EXPECT_EQ(stored->DecodePixels(), picture->DecodePixels());
    EXPECT_FALSE(reader.ReadPagePicture(1)) << "past the directory";
    // A page past the end is an ordinary "no picture", but a negative page is a caller's error and
    // throws.
    EXPECT_THROW(reader.ReadPagePicture(-1), std::invalid_argument);
    EXPECT_FALSE(reader.ReadPicture(path, 0));

    // A position that holds no picture record is reported, and gives nothing.
    reader.last_error.clear();
    EXPECT_FALSE(reader.ReadPicture(path, 4));
    EXPECT_NE(reader.last_error.find(path), std::string::npos);

    KGEN_DOC unnamed;
    unnamed.directory = {std::uint32_t(written_at)};
    EXPECT_FALSE(unnamed.ReadPictureAt(0)) << "a document without a file reads no picture";
}

}  // namespace
}  // namespace fw::titler
