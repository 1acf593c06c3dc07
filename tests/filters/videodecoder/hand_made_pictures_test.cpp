// Pictures that no encoder at hand writes, made here bit by bit: dual-prime and whole-pixel
// MPEG-1 vectors after an ffmpeg-made I picture, judged by ffmpeg's decode of the stream, and
// an MPEG-1 D picture, judged by the DC values written into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "filters/videodecoder/coded_pictures.h"
#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/stream_fixtures.h"
#include "support/test_home.h"

namespace fw::videodecoder::test {
namespace {

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            _bit_count++;
            _current = static_cast<uint8_t>((_current << 1) | ((value >> i) & 1));
            if (_bit_count % 8 == 0) {
                _bytes.push_back(_current);
                _current = 0;
            }
        }
    }
    void Code(const std::string& bits) {
        for (const char c : bits) Put(c == '1', 1);
    }
    void StartCode(uint8_t code) {
        while (_bit_count % 8) Put(0, 1);
        Put(0x000001, 24);
        Put(code, 8);
    }
    std::vector<uint8_t> Finish() {
        while (_bit_count % 8) Put(0, 1);
        return _bytes;
    }

private:
    std::vector<uint8_t> _bytes;
    uint8_t _current = 0;
    long _bit_count = 0;
};

// One motion vector component relative to its predictor, with r_size 1.
void PutMotion(BitWriter& out, int delta) {
    static const char* const kCodes[] = {"1", "01", "001", "0001", "000011"};
    if (delta == 0) {
        out.Code(kCodes[0]);
        return;
    }
    const int magnitude = std::abs(delta);
    const int code = ((magnitude - 1) >> 1) + 1;
    out.Code(kCodes[code]);
    out.Put(delta < 0, 1);
    out.Put((magnitude - 1) & 1, 1);
}

void PutDualPrimeDifferential(BitWriter& out, int value) { out.Code(value == 0 ? "0" : value > 0 ? "10" : "11"); }

// A 64 x 64 P picture whose every macroblock is dual-prime predicted, with no residual. The
// vectors keep every prediction, the derived opposite-parity ones included, inside the picture.
std::vector<uint8_t> DualPrimePicture(uint32_t seed) {
    std::mt19937 random(seed);
    BitWriter out;
    out.StartCode(0x00);
    out.Put(1, 10);       // temporal_reference
    out.Put(2, 3);        // P
    out.Put(0xFFFF, 16);  // vbv_delay
    out.Put(0, 1);        // full_pel_forward_vector
    out.Put(7, 3);        // forward_f_code
    out.Put(0, 1);        // extra_bit_picture
    out.StartCode(0xB5);
    out.Put(8, 4);  // picture coding extension
    out.Put(2, 4), out.Put(2, 4), out.Put(15, 4), out.Put(15, 4);
    out.Put(0, 2);  // intra_dc_precision
    out.Put(3, 2);  // frame picture
    out.Put(1, 1);  // top_field_first
    out.Put(0, 1);  // frame_pred_frame_dct
    out.Put(0, 6);  // concealment, q_scale_type, intra_vlc, alternate_scan, repeat_first_field, chroma_420_type
    out.Put(0, 1);  // progressive_frame
    out.Put(0, 1);  // composite_display_flag
    for (int row = 0; row < 4; ++row) {
        out.StartCode(static_cast<uint8_t>(row + 1));
        out.Put(8, 5);  // quantiser_scale_code
        out.Put(0, 1);  // extra_bit_slice
        int predictor_x = 0, predictor_y = 0;  // frame units, as the decoder keeps them
        for (int column = 0; column < 4; ++column) {
            const bool inner_column = column == 1 || column == 2;
            const int vx = inner_column ? static_cast<int>(random() % 9) - 4 : 0;
            const int dmv_x = inner_column ? static_cast<int>(random() % 3) - 1 : 0;
            int vy, dmv_y;
            if (row == 0) {
                vy = 2, dmv_y = static_cast<int>(random() % 2);
            } else if (row == 3) {
                vy = -2, dmv_y = static_cast<int>(random() % 3) - 1;
            } else {
                vy = static_cast<int>(random() % 9) - 4, dmv_y = static_cast<int>(random() % 3) - 1;
            }
            out.Code("1");    // macroblock_address_increment
            out.Code("001");  // forward motion, no pattern
            out.Put(3, 2);    // frame_motion_type: dual prime
            PutMotion(out, vx - predictor_x);
            PutDualPrimeDifferential(out, dmv_x);
            PutMotion(out, vy - (predictor_y >> 1));
            PutDualPrimeDifferential(out, dmv_y);
            predictor_x = vx;
            predictor_y = vy * 2;
        }
    }
    return out.Finish();
}

// A 64 x 64 MPEG-1 P picture with whole-pixel forward vectors (r_size 0) on the inner
// macroblocks and no residual.
std::vector<uint8_t> FullPelPicture(uint32_t seed) {
    std::mt19937 random(seed);
    BitWriter out;
    out.StartCode(0x00);
    out.Put(1, 10);
    out.Put(2, 3);
    out.Put(0xFFFF, 16);
    out.Put(1, 1);  // full_pel_forward_vector
    out.Put(1, 3);  // forward_f_code
    out.Put(0, 1);
    for (int row = 0; row < 4; ++row) {
        out.StartCode(static_cast<uint8_t>(row + 1));
        out.Put(8, 5);
        out.Put(0, 1);
        int predictor_x = 0, predictor_y = 0;  // whole pixels
        for (int column = 0; column < 4; ++column) {
            const bool inner = (row == 1 || row == 2) && (column == 1 || column == 2);
            const int vx = inner ? static_cast<int>(random() % 9) - 4 : 0;
            const int vy = inner ? static_cast<int>(random() % 9) - 4 : 0;
            out.Code("1");
            out.Code("001");
            for (const int delta : {vx - predictor_x, vy - predictor_y}) {
                static const char* const kCodes[] = {"1", "01", "001", "0001", "000011", "0000101", "0000100",
                                                     "0000011", "00000101 1"};
                out.Code(kCodes[std::abs(delta)]);
                if (delta) out.Put(delta < 0, 1);
            }
            predictor_x = vx;
            predictor_y = vy;
        }
    }
    return out.Finish();
}

// Appends `picture` to a one-picture ffmpeg stream and compares our second picture with ffmpeg's.
void ExpectSecondPictureMatchesFfmpeg(const std::string& name, const std::string& encoder_args,
                                      const std::vector<uint8_t>& picture, bool interlaced) {
    const Fixture intra = MakeFixture(name, 64, 64, 1, encoder_args);
    std::vector<uint8_t> stream = ReadFile(intra.stream);
    stream.insert(stream.end(), picture.begin(), picture.end());
    const auto folder = fw::test::ProcessHome().MakeFolder(name + "-judge");
    WriteFile(folder / "stream.m2v", stream);
    const std::string decode = "ffmpeg -nostdin -y -v error -f mpegvideo -i \"" + (folder / "stream.m2v").string() +
                               "\" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p \"" +
                               (folder / "stream.yuv").string() + "\"";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const auto reference = ReadFile(folder / "stream.yuv");
    ASSERT_EQ(reference.size(), 2u * 64 * 64 * 3 / 2);
    const EngineRun run = DecodeWithEngine(stream, 64, 64);
    ASSERT_EQ(run.failures, 0);
    ASSERT_EQ(run.frames.size(), 2u);
    const auto planar = PlanarFromYuy2(run.frames[1], 64, 64, false, interlaced);
    const uint8_t* expected = reference.data() + 64 * 64 * 3 / 2;
    EXPECT_GT(Psnr(planar.data(), expected, 64 * 64), 45.0);
    EXPECT_GT(Psnr(planar.data() + 64 * 64, expected + 64 * 64, 64 * 64 / 2), 45.0);
    // The prediction really moved: the P picture is not the I picture again.
    EXPECT_LT(Psnr(planar.data(), reference.data(), 64 * 64), 40.0);
}

TEST(HandMadePictures, WholePixelMpeg1VectorsMatchFfmpeg) {
    for (const uint32_t seed : {4u, 5u}) {
        SCOPED_TRACE(seed);
        ExpectSecondPictureMatchesFfmpeg("full-pel-" + std::to_string(seed), "-c:v mpeg1video -q:v 2 -g 1",
                                         FullPelPicture(seed), false);
    }
}

// A 64 x 64 MPEG-1 stream of one D picture: DC coefficients only. `levels` receives the flat
// value that each 8 x 8 block must show, worked out from the differentials written: luma blocks
// by row and column of the 8 x 8 grid, then Cb and Cr by macroblock.
std::vector<uint8_t> DcPictureStream(uint32_t seed, std::vector<int>& luma, std::vector<int>& cb,
                                     std::vector<int>& cr) {
    std::mt19937 random(seed);
    luma.assign(64, 0);
    cb.assign(16, 0);
    cr.assign(16, 0);
    BitWriter out;
    out.StartCode(0xB3);
    out.Put(64, 12), out.Put(64, 12), out.Put(1, 4), out.Put(3, 4);
    out.Put(0x3FFFF, 18), out.Put(1, 1), out.Put(20, 10), out.Put(0, 1), out.Put(0, 1), out.Put(0, 1);
    out.StartCode(0xB8);
    out.Put(0, 25), out.Put(1, 1), out.Put(0, 1);  // time code, closed_gop, broken_link
    out.StartCode(0x00);
    out.Put(0, 10), out.Put(4, 3), out.Put(0xFFFF, 16), out.Put(0, 1);
    for (int row = 0; row < 4; ++row) {
        out.StartCode(static_cast<uint8_t>(row + 1));
        out.Put(8, 5), out.Put(0, 1);
        int predictor[3] = {0, 0, 0};  // relative to 128, reset for every slice
        for (int column = 0; column < 4; ++column) {
            out.Code("1");  // macroblock_address_increment
            out.Code("1");  // macroblock_type: intra
            for (int block = 0; block < 6; ++block) {
                // A differential of size 2 or 3: luma codes 01 and 101, chroma 10 and 110.
                const int size = (random() & 1) ? 3 : 2;
                const int bits = static_cast<int>(random() % (1u << size));
                out.Code(block < 4 ? (size == 3 ? "101" : "01") : (size == 3 ? "110" : "10"));
                out.Put(static_cast<uint32_t>(bits), size);
                const int differential = (bits >> (size - 1)) ? bits : bits - (1 << size) + 1;
                const int component = block < 4 ? 0 : block - 3;
                predictor[component] += differential;
                const int level = std::clamp(128 + predictor[component], 0, 255);
                if (block < 4) {
                    luma[(2 * row + block / 2) * 8 + 2 * column + block % 2] = level;
                } else {
                    (block == 4 ? cb : cr)[4 * row + column] = level;
                }
            }
            out.Code("1");  // end_of_macroblock
        }
    }
    out.StartCode(0xB7);
    return out.Finish();
}

TEST(HandMadePictures, DPicturesShowTheirDcValues) {
    std::vector<int> luma, cb, cr;
    const std::vector<uint8_t> stream = DcPictureStream(9, luma, cb, cr);
    const EngineRun run = DecodeWithEngine(stream, 64, 64);
    ASSERT_EQ(run.failures, 0);
    ASSERT_EQ(run.frames.size(), 1u);
    const auto planar = PlanarFromYuy2(run.frames[0], 64, 64, false, false);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(planar[64 * y + x], luma[(y / 8) * 8 + x / 8]) << x << "," << y;
        }
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(planar[4096 + 32 * y + x], cb[(y / 8) * 4 + x / 8]) << x << "," << y;
            ASSERT_EQ(planar[4096 + 1024 + 32 * y + x], cr[(y / 8) * 4 + x / 8]) << x << "," << y;
        }
    }
}

TEST(HandMadePictures, DualPrimePredictionMatchesFfmpeg) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        ExpectSecondPictureMatchesFfmpeg("dual-prime-" + std::to_string(seed),
                                         "-c:v mpeg2video -q:v 2 -g 1 -flags +ildct+ilme -top 1", DualPrimePicture(seed),
                                         true);
    }
}


// A 64 x 64 MPEG-1 P picture whose last macroblock row walks its whole-pixel vectors out to
// (15, 15): the last macroblock points well below and right of the reference picture.
std::vector<uint8_t> VectorsPastTheEdgePicture() {
    BitWriter out;
    out.StartCode(0x00);
    out.Put(1, 10), out.Put(2, 3), out.Put(0xFFFF, 16);
    out.Put(1, 1);  // full_pel_forward_vector
    out.Put(1, 3);  // forward_f_code
    out.Put(0, 1);
    for (int row = 0; row < 4; ++row) {
        out.StartCode(static_cast<uint8_t>(row + 1));
        out.Put(8, 5), out.Put(0, 1);
        for (int column = 0; column < 4; ++column) {
            out.Code("1");    // macroblock_address_increment
            out.Code("001");  // forward motion, no pattern
            // Deltas 4, 4, 4, 3 along the last row; zero vectors elsewhere.
            const char* delta = row < 3 ? "1" : column < 3 ? "0000110" : "00010";
            out.Code(delta), out.Code(delta);
        }
    }
    return out.Finish();
}

TEST(HandMadePictures, VectorsPastTheBottomRightStayInsideTheReference) {
    const Fixture intra = MakeFixture("edge-vectors", 64, 64, 1, "-c:v mpeg1video -q:v 2 -g 1");
    std::vector<uint8_t> stream = ReadFile(intra.stream);
    const auto picture = VectorsPastTheEdgePicture();
    stream.insert(stream.end(), picture.begin(), picture.end());
    const EngineRun run = DecodeWithEngine(stream, 64, 64);
    EXPECT_EQ(run.failures, 0);
    ASSERT_EQ(run.frames.size(), 2u);
    // The source is held inside the picture, so the last macroblock's luma is the reference's
    // own last macroblock (its chroma vector has a half-pixel part and is interpolated).
    for (int row = 48; row < 64; ++row) {
        for (int column = 48; column < 64; ++column) {
            const size_t at = static_cast<size_t>(row) * 128 + 2 * column;
            ASSERT_EQ(run.frames[1][at], run.frames[0][at]) << column << ", " << row;
        }
    }
}

}  // namespace
}  // namespace fw::videodecoder::test
