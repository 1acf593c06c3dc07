/*
 * Composes PSD documents in memory, opens them with PhotoshopDoc and checks layer lookup, key
 * colour boxes, clipping, drawing and the refusal of damaged input. Raw, Filled and Packed make
 * channels, Solid and Painted join them into layers, and Document writes the layers out as bytes
 * for OpenFromBytes. Later tests reach the reader through a file, the resource chain and
 * ImageMagick instead. Colour keys hold red in the lowest byte, while image rows hold blue, green,
 * red and, at 32 bits, alpha. Tests that look for a message create a TraceCapture before the call
 * that logs it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "common/psd/photoshop_doc.h"
#include "platform/object/trace.h"
#include "platform/text/resource_library.h"
#include "platform/text/resource_library_format.h"
#include "platform/ui/win_types.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::psd {
namespace {

// Writes small documents byte by byte, so that each test shows the layout it relies on.
struct Channel {
    // 0, 1 and 2 are red, green and blue, -1 is transparency and -2 is the layer mask.
    int16_t id;
    std::vector<uint8_t> data;  // compression code included
};
struct Layer {
    // In the order of the file, which is not the order of RECT (left, top, right, bottom). Right
    // and bottom lie just outside the layer.
    int32_t top, left, bottom, right;
    std::string name;
    std::vector<Channel> channels;
};

// PSD numbers are big-endian, so the high byte goes first. Bits above the sixteenth are dropped,
// which lets negative channel ids pass through as two's complement.
void U16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void U32(std::vector<uint8_t>& out, uint32_t v) {
    U16(out, v >> 16);
    U16(out, v & 0xFFFF);
}

// Puts compression code 0 in front, so the data is two bytes longer than the pixels.
Channel Raw(int16_t id, std::vector<uint8_t> pixels) {
    std::vector<uint8_t> data{0, 0};
    data.insert(data.end(), pixels.begin(), pixels.end());
    return {id, data};
}
Channel Filled(int16_t id, size_t count, uint8_t value) { return Raw(id, std::vector<uint8_t>(count, value)); }
// PackBits with the given rows, already encoded.
Channel Packed(int16_t id, const std::vector<std::vector<uint8_t>>& rows) {
    // Compression code 1, then a table with the byte count of each row, then the rows. With the
    // table a reader can skip rows without decoding them.
    std::vector<uint8_t> data{0, 1};
    for (const auto& row : rows) U16(data, uint32_t(row.size()));
    for (const auto& row : rows) data.insert(data.end(), row.begin(), row.end());
    return {id, data};
}

// Writes the 26-byte header, two empty sections, the layer section and a merged picture. The
// damage tests patch fixed offsets in the result: the version ends at byte 5, height starts at 14,
// width at 18, depth ends at 23 and colour mode at 25. A change to the layout here must be carried
// over to them.
std::vector<uint8_t> Document(int width, int height, const std::vector<Layer>& layers, bool extra_block = true) {
    std::vector<uint8_t> out{'8', 'B', 'P', 'S'};
    U16(out, 1);
    out.insert(out.end(), 6, 0);
    U16(out, 3);
    // Height comes before width in the header.
    U32(out, uint32_t(height));
    U32(out, uint32_t(width));
    U16(out, 8);
    U16(out, 3);
    U32(out, 0);  // colour mode data
    U32(out, 0);  // image resources
    // Collected on its own first, because its length has to be written in front of it.
    std::vector<uint8_t> info;
    U16(info, uint32_t(layers.size()));
    for (const auto& layer : layers) {
        for (int32_t v : {layer.top, layer.left, layer.bottom, layer.right}) U32(info, uint32_t(v));
        U16(info, uint32_t(layer.channels.size()));
        for (const auto& c : layer.channels) {
            U16(info, uint16_t(c.id));
            // The length counts the two bytes of the compression code as well.
            U32(info, uint32_t(c.data.size()));
        }
        // Signature, the blend mode for normal, full opacity, then clipping, flags and a filler
        // byte.
        info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        std::vector<uint8_t> extra;
        // The mask data and the blending ranges are both empty. Their two length fields take eight
        // bytes, so padding the whole buffer to four below also pads the name field to four.
        U32(extra, 0);
        U32(extra, 0);
        // The name has a one-byte length in front, so it can be at most 255 bytes long.
        extra.push_back(uint8_t(layer.name.size()));
        extra.insert(extra.end(), layer.name.begin(), layer.name.end());
        while (extra.size() % 4 != 0) extra.push_back(0);
        // A tagged block behind the name. The reader has to step over it by the size of the extra
        // data to find the next record.
        if (extra_block) extra.insert(extra.end(), {'8', 'B', 'I', 'M', 'l', 'u', 'n', 'i', 0, 0, 0, 4, 0, 0, 0, 0});
        U32(info, uint32_t(extra.size()));
        info.insert(info.end(), extra.begin(), extra.end());
    }
    for (const auto& layer : layers)
        for (const auto& c : layer.channels) info.insert(info.end(), c.data.begin(), c.data.end());
    // The outer length covers the inner length field and the global mask length, four bytes each,
    // besides the layer info.
    U32(out, uint32_t(info.size() + 4 + 4));
    U32(out, uint32_t(info.size()));
    out.insert(out.end(), info.begin(), info.end());
    U32(out, 0);  // global mask
    U16(out, 0);  // composite, raw
    // Three full planes, because the reader refuses a document whose merged picture is not all
    // there.
    out.insert(out.end(), size_t(width) * height * 3, 0x77);
    return out;
}

// Gives a layer one colour. A negative alpha leaves the transparency channel out altogether, which
// is not the same as writing one filled with 255.
Layer Solid(const std::string& name, RECT r, uint8_t red, uint8_t green, uint8_t blue, int alpha = -1) {
    const size_t n = size_t(r.right - r.left) * size_t(r.bottom - r.top);
    // The bounds are put into file order here; callers give the usual left, top, right, bottom.
    Layer layer{r.top, r.left, r.bottom, r.right, name,
                {Filled(0, n, red), Filled(1, n, green), Filled(2, n, blue)}};
    if (alpha >= 0) layer.channels.push_back(Filled(-1, n, uint8_t(alpha)));
    return layer;
}

std::string ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

// Traces to a file of its own while it lives.
class TraceCapture {
public:
    TraceCapture() : _path(test::ProcessHome().MakeFolder("trace") / "Message.log") { trace::Open(_path.string()); }
    ~TraceCapture() { trace::Close(); }
    // Reads the log again at each call, while it is still open for tracing.
    std::string Text() const { return ReadFile(_path); }

private:
    std::filesystem::path _path;
};

// A layer whose pixel at (x, y) `colour` gives as red, green, blue and alpha.
Layer Painted(const std::string& name, RECT r, const std::function<std::array<uint8_t, 4>(int, int)>& colour) {
    std::vector<uint8_t> planes[4];
    // The callback gets document coordinates, not positions within the layer. Rows run from top to
    // bottom, as the planes must be stored.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const auto c = colour(x, y);
            for (int i = 0; i < 4; ++i) planes[i].push_back(c[i]);
        }
    return {r.top, r.left, r.bottom, r.right, name, {Raw(0, planes[0]), Raw(1, planes[1]), Raw(2, planes[2]), Raw(-1, planes[3])}};
}

// True for the all-zero rectangle, and not for one that merely has no area. It shows that a call
// cleared its result.
bool Empty(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

TEST(PhotoshopDoc, LayersAreFoundByNameAndOccurrence) {
    const auto bytes = Document(20, 10,
                                {Solid("Button reference", {0, 0, 4, 4}, 255, 0, 0),
                                 Solid("", {0, 0, 20, 10}, 1, 2, 3),
                                 Solid("BUTTON REFERENCE", {10, 5, 14, 9}, 0, 0, 255)});
    PhotoshopDoc doc;
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(doc.GetLayerCount(), 3);
    EXPECT_EQ(doc.Width(), 20);
    EXPECT_EQ(doc.Height(), 10);
    // The second layer was written with an empty name and is reported as Background.
    EXPECT_EQ(doc.GetLayerName(1), "Background");
    // One past the last layer gives an empty name and no error.
    EXPECT_EQ(doc.GetLayerName(3), "");
    EXPECT_EQ(doc.FindLayer("Button reference"), 0);
    // FindLayer compares case, whereas FindLayerRecord below ignores it and also takes an
    // occurrence that counts from 0.
    EXPECT_EQ(doc.FindLayer("button reference"), -1);
    EXPECT_EQ(doc.FindLayer("Background"), 1);
    EXPECT_NE(doc.FindLayerRecord("button Reference", 1), nullptr);
    EXPECT_EQ(doc.FindLayerRecord("button Reference", 1)->left, 10);
    // Two layers share the name, so occurrence 2 does not exist.
    EXPECT_EQ(doc.FindLayerRecord("button Reference", 2), nullptr);
    EXPECT_NE(doc.GetLayerDataStart(2), nullptr);
    EXPECT_EQ(doc.GetLayerDataStart(3), nullptr);

    // The blue key lies only on the second layer of the name; red only on the first.
    RECT r{};
    // 0xFF0000 is blue, as red is the lowest byte. The first layer of this name is red, so the
    // search has to go on to the second.
    EXPECT_TRUE(doc.FindColorRect("button reference", 0xFF0000, r));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{10, 5, 14, 9}));
    EXPECT_TRUE(doc.FindColorRect("button reference", 0x0000FF, r));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 4, 4}));
    EXPECT_FALSE(doc.FindColorRect("button reference", 0x00FF00, r));
    // The rectangle still held the red layer's box before the failed call, so the zeros come from
    // that call.
    EXPECT_TRUE(Empty(r));
    EXPECT_FALSE(doc.FindColorRect("No such layer", 0x0000FF, r));

    uint32_t colour = 0xDEAD;
    EXPECT_TRUE(doc.GetLayerColor("background", 7, 7, colour));
    // Red 1, green 2 and blue 3 read from the lowest byte up.
    EXPECT_EQ(colour, 0x030201u);
    EXPECT_FALSE(doc.GetLayerColor("missing", 0, 0, colour));
    // A missing layer leaves the caller's colour as it was, unlike the rectangle above.
    EXPECT_EQ(colour, 0x030201u);

    // A clone owns its bytes and answers alike after the original is gone.
    auto clone = doc.Clone();
    doc.Reset();
    // -1 means that no document is loaded; 0 is a document without layers.
    EXPECT_EQ(doc.GetLayerCount(), -1);
    EXPECT_EQ(clone->GetLayerCount(), 3);
    EXPECT_TRUE(clone->FindColorRect("button reference", 0xFF0000, r));
}

// A key's box covers every visible pixel of its colour in the layer, however far apart, and none
// that is transparent; a layer of more colours than any reference layer has answers all the same.
TEST(PhotoshopDoc, AKeysBoxCoversEachVisiblePixelOfItsColour) {
    using Pixel = std::array<uint8_t, 4>;
    const auto bytes = Document(120, 60,
                                {Painted("Window reference", {0, 0, 40, 20},
                                         [](int x, int y) -> Pixel {
                                             // Two separate red patches. Their common box runs
                                             // from (2, 1) to (33, 12), with the right and bottom
                                             // edges outside.
                                             if ((x >= 2 && x < 5 && y >= 1 && y < 3) || (x >= 30 && x < 33 && y >= 10 && y < 12))
                                                 return {255, 0, 0, 255};
                                             // Red but fully transparent, in the far corner. If it
                                             // counted, the box would reach to (40, 20).
                                             if (x == 39 && y == 19) return {255, 0, 0, 0};
                                             return {0, 0, 0, 255};
                                         }),
                                 Painted("Picture", {0, 0, 120, 60}, [](int x, int y) -> Pixel {
                                     // Red and green alone already tell the pixels apart, so the
                                     // layer has 120 * 60 = 7200 colours. The product wraps at
                                     // 256.
                                     return {uint8_t(x), uint8_t(y), uint8_t(x * y), 255};
                                 })});
    PhotoshopDoc doc;
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    const auto box = [&](const char* layer, uint32_t key) {
        RECT r{};
        EXPECT_TRUE(doc.FindColorRect(layer, key, r)) << layer << " " << key;
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    // The second round must give the same answers, whatever the reader keeps from the first.
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(box("Window reference", 0x0000FF), (std::vector<LONG>{2, 1, 33, 12}));
        EXPECT_EQ(box("Window reference", 0x000000), (std::vector<LONG>{0, 0, 40, 20}));
        RECT r{};
        EXPECT_FALSE(doc.FindColorRect("Window reference", 0x00FF00, r));
        // The pixel at (70, 30) is red 70, green 30, blue 2100 % 256 = 52, and no other is.
        EXPECT_EQ(box("Picture", 52u << 16 | 30u << 8 | 70u), (std::vector<LONG>{70, 30, 71, 31}));
        // Red never goes above 119 in this layer, so pure red cannot be found.
        EXPECT_FALSE(doc.FindColorRect("Picture", 0x0000FF, r));
    }
}

TEST(PhotoshopDoc, LayersOutsideTheDocumentAreClipped) {
    const auto bytes = Document(10, 10,
                                {Solid("Partly", {7, -2, 12, 3}, 9, 9, 9, 255), Solid("Outside", {20, 20, 25, 25}, 9, 9, 9, 255)});
    PhotoshopDoc doc;
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    RECT r{};
    EXPECT_TRUE(doc.GetLayerBounds("partly", r));
    // The layer spans 7 to 12 across and -2 to 3 down; the 10 by 10 document cuts it to 7 to 10
    // and 0 to 3.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{7, 0, 10, 3}));
    const LayerImage* image = doc.GetLayerDib("Outside", 32);
    // A layer that lies wholly outside still yields an image, with each byte zero.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(std::all_of(image->bytes.begin(), image->bytes.end(), [](uint8_t b) { return b == 0; }));
    // The layer exists, so the call succeeds although nothing of it is left after clipping.
    EXPECT_TRUE(doc.GetLayerBounds("Outside", r));
    EXPECT_TRUE(Empty(r));
}

TEST(PhotoshopDoc, LayerImagesAreCachedPerDepth) {
    const auto bytes = Document(4, 4, {Solid("A", {0, 0, 4, 4}, 200, 100, 50, 255)});
    PhotoshopDoc doc;
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    LayerImage* first = doc.GetLayerDib("A", 32);
    ASSERT_NE(first, nullptr);
    first->bytes[0] = 1;  // a second decode would overwrite this
    EXPECT_EQ(doc.GetLayerDib("A", 32), first);
    EXPECT_EQ(first->bytes[0], 1);
    // Another depth gets an image of its own.
    LayerImage* other = doc.GetLayerDib("A", 24);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->bits, 24);
    // At 24 bits the fourth pixel starts at byte 9 with blue, and its red is at byte 11.
    EXPECT_EQ(other->Row(3)[9], 50);
    EXPECT_EQ(other->Row(3)[11], 200);
    EXPECT_EQ(doc.GetLayerDib("missing", 32), nullptr);
}

TEST(PhotoshopDoc, TransparencyScalesTwentyFourBitPixels) {
    // Transparency 0, 128 and 255 along one row.
    Layer layer{0, 0, 1, 3, "A", {Filled(0, 3, 200), Filled(1, 3, 100), Filled(2, 3, 10), Raw(-1, {0, 128, 255}),
                                  Raw(-2, {255, 255, 0})}};
    const auto bytes = Document(3, 1, {layer});
    PhotoshopDoc doc;
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    LayerImage image;
    ASSERT_TRUE(doc.DrawLayer("a", image, RECT{0, 0, 3, 1}, 24, false));
    const uint8_t* p = image.Row(0);
    // Half transparency gives 10 * 128 / 255 = 5 for blue, 50 for green and 100 for red. At 255
    // the colours must come through unchanged, which a division by 256 would miss, giving 9 for
    // blue.
    EXPECT_EQ((std::vector<int>(p, p + 9)), (std::vector<int>{0, 0, 0, 5, 50, 100, 10, 100, 200}));
    ASSERT_TRUE(doc.DrawLayer("a", image, RECT{0, 0, 3, 1}, 32, true));
    // With the last argument true, alpha follows the mask channel: the first pixel has
    // transparency 0 and mask 255, the third has them the other way round.
    EXPECT_EQ(image.Row(0)[3], 255);
    EXPECT_EQ(image.Row(0)[11], 0);
    // A rectangle of another size than the target is refused.
    EXPECT_FALSE(doc.DrawLayer("a", image, RECT{0, 0, 2, 1}, 0, false));
    EXPECT_FALSE(doc.DrawLayer("b", image, RECT{0, 0, 3, 1}, 0, false));
}

TEST(PhotoshopDoc, PackBitsRowsDecodeWithinTheLayer) {
    // Row 0: -128 then a literal run of 2. Row 1: a run of 5 that passes the right edge.
    // Row 2: a literal run cut short by its byte count.
    Layer layer{0, 0, 3, 4, "P",
                {Packed(0, {{0x80, 1, 7, 8}, {uint8_t(-4), 9}, {3, 1, 2}}), Filled(-1, 12, 255)}};
    const auto bytes = Document(4, 3, {layer});
    PhotoshopDoc doc;
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    const LayerImage* image = doc.GetLayerDib("P", 32);
    ASSERT_NE(image, nullptr);
    // At 32 bits a pixel takes four bytes, and red is the third of them.
    auto red = [&](int x, int y) { return int(image->Row(y)[x * 4 + 2]); };
    // 0x80 does nothing, and a header of 1 copies two bytes. The pixels that the row does not
    // supply stay 0.
    EXPECT_EQ((std::vector<int>{red(0, 0), red(1, 0), red(2, 0), red(3, 0)}), (std::vector<int>{7, 8, 0, 0}));
    // A header of -4 repeats the next byte 1 + 4 = 5 times, but the row has room for four.
    EXPECT_EQ((std::vector<int>{red(0, 1), red(1, 1), red(2, 1), red(3, 1)}), (std::vector<int>{9, 9, 9, 9}));
    // A header of 3 promises four bytes, yet the row count leaves two. The decoder must stop there
    // and not read into the next channel.
    EXPECT_EQ((std::vector<int>{red(0, 2), red(1, 2), red(2, 2), red(3, 2)}), (std::vector<int>{1, 2, 0, 0}));
    // Drawn from a point inside, rows above are skipped by their counts.
    LayerImage part;
    // The target starts at x = 1 in row 2, so its first pixel is the 2 of that row and the next
    // one is 0.
    ASSERT_TRUE(doc.DrawLayer("P", part, RECT{1, 2, 3, 3}, 32, false));
    EXPECT_EQ(part.Row(0)[2], 2);
    EXPECT_EQ(part.Row(0)[6], 0);
}

TEST(PhotoshopDoc, OtherDepthsAreRefusedAndTheDrawFails) {
    TraceCapture trace;
    const auto bytes = Document(4, 4, {Solid("A", {0, 0, 4, 4}, 1, 2, 3)});
    PhotoshopDoc doc;
    ASSERT_TRUE(doc.OpenFromBytes(bytes.data(), bytes.size()));
    LayerImage image;
    EXPECT_FALSE(doc.DrawLayer("A", image, RECT{0, 0, 4, 4}, 16, false));
    // The line break is part of the text that is looked for, so the message must end there.
    EXPECT_NE(trace.Text().find("PhotoshopDoc::ReadLayer, BitCount: 16 not supported.\n"), std::string::npos);
}

TEST(PhotoshopDoc, DamagedDocumentsAreRefusedOrOpenWithoutLayers) {
    const auto good = Document(6, 6, {Solid("A", {0, 0, 6, 6}, 1, 2, 3, 255), Solid("B", {1, 1, 3, 3}, 0, 255, 0)});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Being opened and having layers are separate answers: some inputs are accepted by
        // OpenFromBytes and still have a layer count of -1.
        bool opens;
        int layers;
    };
    std::vector<Case> cases;
    const std::string text = "just some text, not a picture at all";
    cases.push_back({"text", std::vector<uint8_t>(text.begin(), text.end()), true, -1});
    cases.push_back({"empty", {}, false, -1});
    auto version0 = good;
    version0[5] = 0;
    cases.push_back({"version 0", version0, true, -1});
    // Kinds this reader does not decode: the large-document variant, 16-bit channels, grey scale.
    for (const auto& [what, at, value] : {std::tuple{"large document", 5, 2}, {"16 bits", 23, 16}, {"grey", 25, 1}}) {
        // The offsets are the low bytes of the version, depth and colour mode fields in the
        // header.
        auto other = good;
        other[size_t(at)] = uint8_t(value);
        cases.push_back({what, other, true, -1});
    }
    // Solid gives three channels, and the loop adds six more with arbitrary ids.
    Layer nine = Solid("Nine", {0, 0, 1, 1}, 1, 1, 1);
    while (nine.channels.size() < 9) nine.channels.push_back(Filled(3, 1, 0));
    cases.push_back({"nine channels", Document(1, 1, {nine}), false, -1});
    auto long_channel = Document(2, 2, {Solid("A", {0, 0, 2, 2}, 1, 2, 3)});
    // The first channel length field of the first record: past the end of the bytes.
    const size_t first_length = 26 + 4 + 4 + 4 + 4 + 2 + 16 + 2 + 2;
    // Sets the highest byte of the length, which turns 6 into more than two thousand million.
    long_channel[first_length] = 0x7F;
    cases.push_back({"channel past the end", long_channel, false, -1});
    // A size no document of this kind has: layer images are never made at it.
    for (const uint32_t side : {0x7FFFFFFFu, 30001u, 0u}) {
        auto huge = good;
        // Overwrites the width at byte 18, highest byte first.
        for (int i = 0; i < 4; ++i) huge[18 + i] = uint8_t(side >> (24 - 8 * i));
        cases.push_back({"width beyond the format", huge, true, -1});
    }
    auto vast = good;  // each side allowed, together too many pixels
    // 0x7530 is 30000, one less than the side refused above, but both sides together make 900
    // million pixels.
    for (const size_t at : {size_t(14), size_t(18)}) vast[at] = 0, vast[at + 1] = 0, vast[at + 2] = 0x75, vast[at + 3] = 0x30;
    cases.push_back({"too many pixels", vast, true, -1});
    // Layer images are made at the document's size, which its merged picture must fill: a short
    // file claiming a large document is refused before any image is made.
    auto tall = good;
    // The height was 6, so 0x56 in the second lowest byte makes it 0x5606.
    tall[16] = 0x56;  // 6 wide, 22022 high
    cases.push_back({"merged picture not in the file", tall, false, -1});
    cases.push_back({"merged picture cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), false, -1});
    auto packed = good;  // packed, each row as short as packing allows: 3 planes of 6 rows of 2 + 2 bytes
    // Start of the merged picture: counted back from the end over three planes of 36 bytes and the
    // two-byte compression code.
    const size_t composite = good.size() - 6 * 6 * 3 - 2;
    // Cuts the picture to 72 bytes behind its code. The row counts still hold the 0x77 filler, so
    // the document opens on the strength of its length alone.
    packed.resize(composite + 2 + 3 * 6 * 4);
    packed[composite + 1] = 1;
    {
        PhotoshopDoc doc;
        EXPECT_TRUE(doc.OpenFromBytes(packed.data(), packed.size()));
        EXPECT_EQ(doc.GetLayerCount(), 2);
    }
    // One byte below that least length is refused.
    packed.pop_back();
    cases.push_back({"packed merged picture cut short", packed, false, -1});
    auto no_layers = Document(3, 3, {});
    cases.push_back({"no layer records", no_layers, true, 0});
    // A zero length of the layer and mask information: no layer table, and a count of 1.
    std::vector<uint8_t> flat(no_layers.begin(), no_layers.begin() + 34);
    // Four bytes for the zero section length, two for the raw compression code; the 27 bytes after
    // them are 3 * 3 pixels in three planes.
    flat.insert(flat.end(), {0, 0, 0, 0, 0, 0});
    flat.insert(flat.end(), 27, 0x55);
    cases.push_back({"no layer section", flat, true, 1});
    for (const auto& c : cases) {
        PhotoshopDoc doc;
        EXPECT_EQ(doc.OpenFromBytes(c.bytes.data(), c.bytes.size()), c.opens) << c.what;
        EXPECT_EQ(doc.GetLayerCount(), c.layers) << c.what;
        RECT r{};
        // Whether or not the bytes were accepted, such a document must give neither a colour box
        // nor an image.
        EXPECT_FALSE(doc.FindColorRect("A", 0x030201, r)) << c.what;
        EXPECT_EQ(doc.GetLayerDib("A", 32), nullptr) << c.what;
    }
    // Every cut of a good document and every single damaged byte: refused or answered, never a crash.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        PhotoshopDoc doc;
        // The result is ignored on purpose, since a cut may be accepted or refused. The calls
        // after it make the reader work on whatever it kept.
        doc.OpenFromBytes(good.data(), cut);
        RECT r{};
        doc.FindColorRect("B", 0x00FF00, r);
        doc.GetLayerBounds("A", r);
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : {uint8_t(0), uint8_t(0x80), uint8_t(0xFF)}) {
            auto bad = good;
            bad[at] = value;
            PhotoshopDoc doc;
            doc.OpenFromBytes(bad.data(), bad.size());
            RECT r{};
            doc.FindColorRect("B", 0x00FF00, r);
            LayerImage image;
            // The rectangle starts above and to the left of the document, so clipping runs on the
            // damaged bounds too.
            doc.DrawLayer("A", image, RECT{-3, -3, 4, 4}, 24, true);
        }
    }
}

TEST(PhotoshopDoc, FilesAreReadWholeAndMissingOnesTraced) {
    TraceCapture trace;
    const auto folder = test::ProcessHome().MakeFolder("files");
    PhotoshopDoc doc;
    EXPECT_FALSE(doc.Open((folder / "none.psd").string()));
    EXPECT_NE(trace.Text().find("PhotoshopDoc::LoadFileToMemory, Can't load file: " + (folder / "none.psd").string() +
                                " to memory.\n"),
              std::string::npos);
    const auto bytes = Document(5, 5, {Solid("A", {1, 1, 4, 4}, 1, 2, 3, 255)});
    std::ofstream(folder / "a.psd", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
    // The same object is used again after the failed Open.
    ASSERT_TRUE(doc.Open((folder / "a.psd").string()));
    RECT r{};
    EXPECT_TRUE(doc.GetLayerBounds("A", r));
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 4);
}

TEST(PhotoshopDoc, ResourcesAreFoundInTheChain) {
    TraceCapture trace;
    const auto psd = Document(2, 2, {Solid("Window reference", {0, 0, 1, 1}, 0, 255, 0)});
    // Resource libraries are little-endian, unlike the documents, so U32 cannot be used for them.
    auto le = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
    };
    std::vector<uint8_t> section;
    // The section starts with its number of entries. Each entry is an id, an offset counted from
    // the end of the table, and a size.
    le(section, 2);
    le(section, 6011), le(section, 0), le(section, 0);
    le(section, 6052), le(section, 0), le(section, uint32_t(psd.size()));
    section.insert(section.end(), psd.begin(), psd.end());
    std::vector<uint8_t> library(std::begin(resfmt::kMagic), std::end(resfmt::kMagic));
    le(library, resfmt::kVersion), le(library, 1);
    // The section data starts right behind the header and the single section entry.
    le(library, resfmt::kRawData), le(library, resfmt::kHeaderSize + resfmt::kSectionEntrySize),
        le(library, uint32_t(section.size()));
    library.insert(library.end(), section.begin(), section.end());
    std::string error;
    auto lib = ResourceLibrary::FromBytes(library, "test", &error);
    ASSERT_TRUE(lib) << error;
    // The chain is shared by the whole process, so it is put back below. The checks in between are
    // EXPECTs, which do not leave the test early and skip that step.
    const auto saved = resources::Chain();
    resources::SetChain({lib});
    PhotoshopDoc doc;
    EXPECT_TRUE(doc.Create(6052));
    RECT r{};
    EXPECT_TRUE(doc.FindColorRect("window reference", 0x00FF00, r));
    // This entry exists but has a size of 0, while 6000 is not in the table at all. Each case
    // leaves its own message.
    EXPECT_FALSE(doc.Create(6011));
    EXPECT_FALSE(doc.Create(6000));
    resources::SetChain(saved);
    const auto log = trace.Text();
    EXPECT_NE(log.find("PhotoshopDoc::Create, Size of data (0) of psd resource is too small.\n"), std::string::npos);
    EXPECT_NE(log.find("PhotoshopDoc::Create, Can't find psd resource.\n"), std::string::npos);
}

// An independent writer: ImageMagick's layered documents, raw and run-length, render as it
// renders them itself.
TEST(PhotoshopDoc, ReadsWhatImageMagickWrites) {
    if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const auto folder = test::ProcessHome().MakeFolder("magick");
    for (const char* compress : {"None", "RLE"}) {
        const auto path = (folder / (std::string(compress) + ".psd")).string();
        const auto made = test::RunTool({"convert", "-size", "40x30", "xc:#204060", "(", "-size", "40x30", "plasma:",
                                         "-set", "label", "Background", ")", "(", "-size", "10x8", "xc:#00ff00", "-set",
                                         "label", "Window reference", "-repage", "+5+6", ")", "(", "-size", "6x4",
                                         "xc:#ff0000", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                                         "+channel", "-set", "label", "Over", "-repage", "+30+20", ")", "-depth", "8",
                                         "-compress", compress, path});
        ASSERT_TRUE(made.ok()) << made.output;
        // In ImageMagick's numbering [0] is the merged picture, so [1] is the lowest layer, the
        // plasma.
        const auto pixels = test::RunTool({"convert", path + "[1]", "-depth", "8", "rgb:-"});
        ASSERT_TRUE(pixels.ok()) << pixels.output;
        // Checked before the loop below indexes into the output.
        ASSERT_EQ(pixels.output.size(), 40u * 30u * 3u);

        PhotoshopDoc doc;
        ASSERT_TRUE(doc.Open(path)) << compress;
        ASSERT_EQ(doc.GetLayerCount(), 3) << compress;
        EXPECT_EQ(doc.GetLayerName(0), "Background");
        EXPECT_EQ(doc.GetLayerName(1), "Window reference");
        const LayerImage* image = doc.GetLayerDib("Background", 24);
        ASSERT_NE(image, nullptr);
        int differing = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const uint8_t* ours = image->Row(y) + x * 3;
                const auto* theirs = reinterpret_cast<const uint8_t*>(pixels.output.data()) + (y * 40 + x) * 3;
                // Ours is blue, green, red and theirs red, green, blue. A pixel counts once,
                // however many of its colours differ.
                differing += ours[2] != theirs[0] || ours[1] != theirs[1] || ours[0] != theirs[2];
            }
        }
        EXPECT_EQ(differing, 0) << compress;
        RECT r{};
        EXPECT_TRUE(doc.FindColorRect("window reference", 0x00FF00, r));
        // 10 by 8 pixels placed at (5, 6).
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{5, 6, 15, 14}));
        EXPECT_TRUE(doc.GetLayerBounds("Over", r));
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{30, 20, 36, 24}));
        const LayerImage* over = doc.GetLayerDib("Over", 32);
        ASSERT_NE(over, nullptr);
        // Half of 255 is 127.5, so either way of rounding is accepted. The pixel at (31, 21) lies
        // inside the layer.
        EXPECT_NEAR(over->Row(21)[31 * 4 + 3], 128, 1);
        // At 32 bits the colour is not scaled by the transparency, in contrast to 24 bits.
        EXPECT_EQ(over->Row(21)[31 * 4 + 2], 255);
    }
}

}  // namespace
}  // namespace fw::psd
