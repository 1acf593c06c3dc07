// Start codes, the consumed count and header details on hand-made streams.
#include <gtest/gtest.h>

#include <string>

#include "filters/videodecoder/bit_reader.h"
#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/processor.h"
#include "platform/ui/dialog.h"

namespace fw::videodecoder::test {
namespace {

TEST(BitReader, FindsByteAlignedStartCodesAndCountsItsWindow) {
    const uint8_t data[] = {0x00, 0x00, 0x00, 0x00, 0x01, 0xB8, 0x80, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00};
    BitReader reader;
    reader.Reset(data, sizeof(data));
    EXPECT_EQ(reader.Consumed(), 4u);
    reader.NextStartCode();
    EXPECT_EQ(reader.Peek(), 0x000001B8u);  // after stuffing zeros
    reader.Skip(32);
    EXPECT_EQ(reader.Consumed(), 10u);
    // 00 00 01 that starts in the middle of a byte (bits 00 00 80 00 shifted) is not a start code.
    reader.NextStartCode();
    EXPECT_TRUE(reader.RanDry());
    EXPECT_EQ(reader.Consumed(), sizeof(data) + 8);
    // The padding reads as zeros.
    reader.Reset(data, 2);
    reader.Skip(16);
    EXPECT_EQ(reader.Peek(), 0u);
    EXPECT_FALSE(reader.RanDry());
}

TEST(Headers, ScalableExtensionsAreShownInAMessageBoxAndDecodingGoesOn) {
    std::string notices;
    fw::SetMessageBoxAnswerer([&](const fw::MessageBoxRequest& request) -> std::optional<int> {
        EXPECT_EQ(request.caption, "MPEG Video Stream Class");
        EXPECT_EQ(request.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
        notices += request.text;
        return IDOK;
    });
    // A 16 x 16 MPEG-2 sequence: sequence header, sequence extension, sequence scalable
    // extension, then a picture with its coding extension and a temporal scalable extension.
    const std::vector<uint8_t> stream = {
        0x00, 0x00, 0x01, 0xB3, 0x01, 0x00, 0x10, 0x13, 0xFF, 0xFF, 0xE0, 0x18,  //
        0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00,              // 4:2:0 progressive
        0x00, 0x00, 0x01, 0xB5, 0x50, 0x00,                                      // scalable
        0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8,                          // I picture
        0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, 0x41, 0x80,                    // coding extension
        0x00, 0x00, 0x01, 0xB5, 0xA0, 0x00,                                      // temporal scalable
    };
    auto engine = DecoderEngine::Create();
    int32_t consumed = 0;
    EXPECT_TRUE(engine->Decode(kind::kStartWithPicture, stream.data(), static_cast<int32_t>(stream.size()), nullptr, 3,
                               2, consumed));
    EXPECT_EQ(notices, "scalability not supported\ntemporal scalability not supported\n");
    EXPECT_TRUE(engine->IsMpeg2());
    EXPECT_EQ(engine->Picture().picture_structure, 3);
    EXPECT_EQ(engine->MacroblockColumns(), 1);
    fw::SetMessageBoxAnswerer({});
}

TEST(Headers, QuantMatrixExtensionsLoadLumaAndChromaMatrices) {
    // A sequence header that loads an intra matrix of all 20s, then a quant matrix extension
    // that loads only a chroma intra matrix of all 30s.
    std::vector<uint8_t> stream = {0x00, 0x00, 0x01, 0xB3, 0x01, 0x00, 0x10, 0x13, 0xFF, 0xFF, 0xE0};
    // The rest of vbv_buffer_size_value, constrained_parameters_flag 0, load_intra 1, the
    // matrix, then load_non_intra 0.
    std::vector<bool> bits = {false, false, false, true, true, false, true};
    for (int i = 0; i < 64; ++i) for (int b = 7; b >= 0; --b) bits.push_back((20 >> b) & 1);
    bits.push_back(false);
    while (bits.size() % 8) bits.push_back(false);
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) byte = static_cast<uint8_t>(byte << 1 | bits[i + b]);
        stream.push_back(byte);
    }
    const std::vector<uint8_t> extension_head = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00,
                                                 0x00, 0x00, 0x01, 0xB5};
    stream.insert(stream.end(), extension_head.begin(), extension_head.end());
    // Identifier 3, then the flags 0, 0, 1 and 64 x 30, then the last flag 0.
    bits.assign({false, false, true, true, false, false, true});
    for (int i = 0; i < 64; ++i) for (int b = 7; b >= 0; --b) bits.push_back((30 >> b) & 1);
    bits.push_back(false);
    while (bits.size() % 8) bits.push_back(false);
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) byte = static_cast<uint8_t>(byte << 1 | bits[i + b]);
        stream.push_back(byte);
    }
    auto engine = DecoderEngine::Create();
    int32_t consumed = 0;
    ASSERT_TRUE(engine->Decode(kind::kStartOnly, stream.data(), static_cast<int32_t>(stream.size()), nullptr, 3, 2,
                               consumed));
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(engine->Matrix(0)[k], 20) << k;  // intra luma
        ASSERT_EQ(engine->Matrix(1)[k], 16) << k;  // non-intra default
        ASSERT_EQ(engine->Matrix(2)[k], 30) << k;  // intra chroma, loaded alone
        ASSERT_EQ(engine->Matrix(3)[k], 16) << k;
    }
}

TEST(Processor, PicksTheFirstMatchingEngineClass) {
    using namespace capability;
    EXPECT_EQ(EngineClassFor(kCpuid | kMmx | kIntegerSse | kSse | kSse2 | kSse3), EngineClass::kSse3);
    EXPECT_EQ(EngineClassFor(kCpuid | kMmx | kIntegerSse | kSse | kSse2), EngineClass::kSse2);
    EXPECT_EQ(EngineClassFor(kCpuid | kMmx | kIntegerSse), EngineClass::kIntegerSse);
    EXPECT_EQ(EngineClassFor(kCpuid | kMmx), EngineClass::kMmx);
    EXPECT_EQ(EngineClassFor(0), EngineClass::kPortable);
    EXPECT_STREQ(EngineClassName(EngineClass::kSse2), "DecoderEngineSse2");
    // Every processor this program runs on has SSE2.
    EXPECT_TRUE(ProcessorCapabilities() & kSse2);
    EXPECT_NE(DecoderEngine::Create()->Class(), EngineClass::kPortable);
}

}  // namespace
}  // namespace fw::videodecoder::test
