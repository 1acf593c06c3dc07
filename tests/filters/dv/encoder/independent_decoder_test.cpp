// Our frames judged by an independent decoder: ffmpeg must read them as the format they claim,
// with no complaint, and see a picture as close to the source as its own encoder gives.
#include <gtest/gtest.h>

#include <set>

#include "encoder_fixture.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"

namespace fw::dvencoder::test {
namespace {

// Byte range of one colour plane inside a planar picture, with one byte per sample.
struct Plane {
    size_t offset, size;
};

// One row ties together what must agree for a format: the code given to both our encoder and
// decoder, the layout ffmpeg reads and writes, the plane sizes, and the frame length expected from
// the encoder.
struct FormatCase {
    const char* name;
    int code;
    const char* pix_fmt;      // ffmpeg's name of the planar layout
    int width, height;
    int chroma_width, chroma_height;
    int input_format, packing;
    int frame_bytes;
};

// The chroma sizes must match pix_fmt, because PlanesOf derives its offsets from them. For
// example, 4:2:0 halves both directions (360 x 288), while 4:1:1 quarters the width alone (180 x
// 576).
const FormatCase kFormats[] = {
    {"pal", dv::kPalConsumer, "yuv420p", 720, 576, 360, 288, kFormatPlanar420, kPackingPlanar, 144000},
    {"ntsc", dv::kNtscConsumer, "yuv411p", 720, 480, 180, 480, kFormatPlanar411, kPackingPlanar, 120000},
    {"pal411", dv::kPal25, "yuv411p", 720, 576, 180, 576, kFormatPlanar411, kPackingPlanar, 144000},
    {"pal50", dv::kPal50, "yuv422p", 720, 576, 360, 576, kFormat422, kPackingPlanar, 288000},
    {"ntsc50", dv::kNtsc50, "yuv422p", 720, 480, 360, 480, kFormat422, kPackingPlanar, 240000},
};

std::vector<Plane> PlanesOf(const FormatCase& f) {
    // For "pal" luma is 414720 bytes and each chroma plane 103680, so the planes start at 0,
    // 414720 and 518400, in the order Y, Cb, Cr.
    const size_t luma = size_t(f.width * f.height), chroma = size_t(f.chroma_width * f.chroma_height);
    return {{0, luma}, {luma, chroma}, {luma + chroma, chroma}};
}

std::string Sized(const std::string& filter, const FormatCase& f) {
    // A filter without options takes its first after "=", later ones follow ":". So "smptebars"
    // becomes "smptebars=size=720x576" and "color=c=gray" becomes "color=c=gray:size=720x576".
    // Pass a single filter: in a chain the size would land on the last one, so callers append
    // further filters to the result.
    return filter + (filter.find('=') == std::string::npos ? "=" : ":") + "size=" + std::to_string(f.width) + "x" + std::to_string(f.height);
}

// ffmpeg's own DV frame of the same picture.
Bytes EncodeWithFfmpeg(const std::string& name, const Bytes& picture, const FormatCase& f) {
    const auto folder = fw::test::ProcessHome().MakeFolder("ffenc_" + name);
    WriteAll(folder / "in.raw", picture);
    const auto dv = folder / "out.dv";
    const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
    // Raw video has no header, so layout, size and rate must all be given. The height alone picks
    // the rate: 576 lines mean 25 frames a second, anything else 30000/1001.
    const auto made = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", f.pix_fmt, "-s",
                                         size, "-r", f.height == 576 ? "25" : "30000/1001", "-i",
                                         (folder / "in.raw").string(), "-c:v", "dvvideo", "-threads", "1", "-f", "dv",
                                         dv.string()});
    // A failed run is recorded but does not stop the function; callers check the size of the
    // decoded reference before they use it.
    EXPECT_TRUE(made.ok()) << made.output;
    return ReadAll(dv);
}

// Our decoder's planar picture of a frame.
Bytes DecodeWithOurs(const Bytes& frame, const FormatCase& f) {
    // The steps depend on each other: open for the format code, choose the layout, ask for the
    // output size, allocate, then decode. Close comes last and releases the instance.
    dv::DvcControl record;
    record.formatCode = uint8_t(f.code);
    record.input = frame.data();
    EXPECT_EQ(dv::DVC_Decode(dv::DVC_OPEN, 0, &record), 0);
    // The result is compared plane by plane with ffmpeg's planar output, so 4:2:2 needs its layout
    // chosen explicitly. The 4:2:0 and 4:1:1 formats rely on the decoder's defaults.
    if (f.input_format == kFormat422) {
        record.value = 7;
        dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PIXEL_FORMAT, &record);
        record.value = 3;
        dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PACKING, &record);
    }
    // Asked after the layout is set, so that the buffer fits the picture the decoder will write.
    // The answer arrives in record.result.
    dv::DVC_Decode(dv::DVC_GET, dv::DVC_INFO_OUTPUT_SIZE, &record);
    Bytes picture(size_t(record.result), 0);
    record.output = picture.data();
    EXPECT_EQ(dv::DVC_Decode(dv::DVC_DECODE, 0, &record), 1);
    dv::DVC_Decode(dv::DVC_CLOSE, 0, &record);
    return picture;
}

// Returns the stream's properties as one line of comma-separated values, such as
// "dvvideo,720,576,yuv420p" and a newline. The caller compares the text exactly, so the order of
// the fields matters.
std::string Probe(const std::string& name, const Bytes& frame) {
    const auto folder = fw::test::ProcessHome().MakeFolder("probe_" + name);
    WriteAll(folder / "in.dv", frame);
    const auto probed = fw::test::RunTool({"ffprobe", "-v", "fatal", "-select_streams", "v", "-show_entries",
                                           "stream=codec_name,width,height,pix_fmt", "-of", "csv=p=0",
                                           (folder / "in.dv").string()});
    EXPECT_TRUE(probed.ok()) << probed.output;
    return probed.output;
}

// Runs the five formats with three sources each. Every picture is encoded twice, by us and by
// ffmpeg, and ffmpeg decodes both frames, so the two PSNR values differ only through the encoders.
// Our decoder then reads our frame as a cross-check.
TEST(DvEncoder, IndependentDecoderSeesTheSourceAsWellAsFromItsOwnEncoder) {
    FW_REQUIRE_FFMPEG();
    const std::vector<std::pair<const char*, std::string>> sources{
        {"bars", "smptebars"}, {"testsrc", "testsrc"}, {"noise", "color=c=gray"}};
    for (const FormatCase& f : kFormats) {
        for (const auto& [source_name, filter] : sources) {
            const std::string name = std::string(f.name) + "_" + source_name;
            SCOPED_TRACE(name);
            std::string source = Sized(filter, f);
            // The noise filter goes on after Sized has added the size, which must belong to the
            // color filter: "color=c=gray:size=720x576,noise=alls=80:allf=t".
            if (std::string(source_name) == "noise") source += ",noise=alls=80:allf=t";
            const Bytes picture = MakePicture(name, source, f.pix_fmt);
            Encoder encoder(f.code);
            ASSERT_EQ(encoder.open_result, 0);
            ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, f.input_format), 0);
            ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, f.packing), 0);
            Bytes ours;
            ASSERT_EQ(encoder.Encode(picture, ours), 1);
            // The frame length is fixed by the format and does not vary with the content, so flat
            // bars and heavy noise must give the same size.
            ASSERT_EQ(ours.size(), size_t(f.frame_bytes));

            std::string log;
            const Bytes seen = DecodeWithFfmpeg(name, ours, f.pix_fmt, &log);
            // ffmpeg can conceal errors and still return a full picture, so an empty log is
            // checked as well as the size.
            EXPECT_EQ(log, "") << "the independent decoder complained";
            ASSERT_EQ(seen.size(), picture.size());
            // The baseline is measured afresh for each picture, since noise costs any DV encoder
            // far more than bars do. The "_ff" suffix keeps this decode's name apart from that of
            // our own frame.
            const Bytes reference = DecodeWithFfmpeg(name + "_ff", EncodeWithFfmpeg(name, picture, f), f.pix_fmt);
            ASSERT_EQ(reference.size(), picture.size());
            const Bytes read_back = DecodeWithOurs(ours, f);
            // One quantisation number serves a whole segment here, where ffmpeg's encoder gives each
            // macroblock its own and spends more on luma: judge the picture as a whole, and each
            // plane only against gross faults.
            const char* plane_names[] = {"Y", "Cb", "Cr"};
            int p = 0;
            for (const Plane& plane : PlanesOf(f)) {
                SCOPED_TRACE(plane_names[p++]);
                const double our_psnr = Psnr(seen.data() + plane.offset, picture.data() + plane.offset, plane.size);
                const double their_psnr =
                    Psnr(reference.data() + plane.offset, picture.data() + plane.offset, plane.size);
                // The limit moves with ffmpeg's result: if its plane reaches 40 dB, ours must
                // exceed 35.5 dB.
                EXPECT_GT(our_psnr, their_psnr - 4.5) << "ffmpeg's own encoder: " << their_psnr;
                // This compares two decodes of the same frame and not the source, so quantisation
                // loss plays no part and the limit can be absolute.
                EXPECT_GT(Psnr(read_back.data() + plane.offset, seen.data() + plane.offset, plane.size), 45)
                    << "our decoder and the independent one disagree";
            }
            // All planes are pooled by byte, so luma weighs two thirds in 4:2:0 and 4:1:1 and one
            // half in 4:2:2. A plane may trail by up to 4.5 dB only if the others keep the whole
            // within 1.5 dB.
            const double ours_all = Psnr(seen.data(), picture.data(), picture.size());
            const double theirs_all = Psnr(reference.data(), picture.data(), picture.size());
            EXPECT_GT(ours_all, theirs_all - 1.5) << "ffmpeg's own encoder: " << theirs_all;
            std::printf("%s: %.2f dB, ffmpeg's encoder %.2f dB\n", name.c_str(), ours_all, theirs_all);
            // The probed properties belong to the format, not to the picture, so one source per
            // format is enough.
            if (std::string(source_name) == "bars") {
                EXPECT_EQ(Probe(name, ours), "dvvideo," + std::to_string(f.width) + "," + std::to_string(f.height) +
                                                 "," + f.pix_fmt + "\n");
            }
        }
    }
}

// Grain fills every block, so most segments need a coarse quantisation number: their luma must
// still come close to ffmpeg's encoder, which gives each macroblock its own number.
TEST(DvEncoder, GrainyFootageKeepsItsLumaNearAnIndependentEncoder) {
    FW_REQUIRE_FFMPEG();
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string name = std::string("grain_") + f.name;
        // Much milder noise than in the test above, laid over a detailed moving pattern.
        const Bytes picture = MakePicture(name, Sized("testsrc2", f) + ",noise=alls=12:allf=t", f.pix_fmt);
        Encoder encoder(f.code);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, f.input_format), 0);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, f.packing), 0);
        Bytes ours;
        ASSERT_EQ(encoder.Encode(picture, ours), 1);
        const Bytes seen = DecodeWithFfmpeg(name, ours, f.pix_fmt);
        const Bytes reference = DecodeWithFfmpeg(name + "_ff", EncodeWithFfmpeg(name, picture, f), f.pix_fmt);
        ASSERT_EQ(seen.size(), picture.size());
        ASSERT_EQ(reference.size(), picture.size());
        // Luma is the first plane, so the comparisons start at offset 0 and need only its length.
        const size_t luma = size_t(f.width) * size_t(f.height);
        const double our_psnr = Psnr(seen.data(), picture.data(), luma);
        const double their_psnr = Psnr(reference.data(), picture.data(), luma);
        std::printf("%s: luma %.2f dB, ffmpeg's encoder %.2f dB\n", name.c_str(), our_psnr, their_psnr);
        // At 50 Mb/s the segments seldom run short of space, and the gap is that of one number for
        // five macroblocks.
        const double allowed = f.frame_bytes > 144000 ? 1.5 : 1.0;
        // Frames above 144000 bytes, here 240000 and 288000, get the wider margin of 1.5 dB; the
        // others must stay within 1.0 dB.
        EXPECT_GT(our_psnr, their_psnr - allowed);
    }
}

}  // namespace
}  // namespace fw::dvencoder::test

namespace fw::dvencoder::test {
namespace {

// The packed 4:2:2 picture of a planar one.
Bytes PackLumaFirst(const Bytes& planar, int width, int height) {
    const size_t pixels = size_t(width) * height;
    Bytes packed(pixels * 2);
    for (size_t i = 0; i < pixels; ++i) {
        const size_t chroma = (i / size_t(width)) * size_t(width / 2) + (i % size_t(width)) / 2;
        packed[2 * i] = planar[i];
        // Gives the byte order Y Cb Y Cr: even pixels take from the Cb plane, odd ones from the Cr
        // plane half a picture further on. The width must be even, or the parity of i would no
        // longer follow the column.
        packed[2 * i + 1] = i % 2 ? planar[pixels + pixels / 2 + chroma] : planar[pixels + chroma];
    }
    return packed;
}

struct HdCase {
    const char* name;
    int code, width, height;
    const char* rate;
};

// The source is made planar and packed only for the encoder's input, so ffmpeg's planar output can
// be compared with the original plane by plane.
TEST(DvEncoder, IndependentDecoderReadsHighDefinitionFrames) {
    FW_REQUIRE_FFMPEG();
    for (const HdCase& c : {HdCase{"hd1080", dv::kHd1080At60, 1280, 1080, "30000/1001"},
                            HdCase{"hd720", dv::kHd720, 960, 720, "60000/1001"}}) {
        SCOPED_TRACE(c.name);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const Bytes planar = MakePicture(c.name, "testsrc2=size=" + size + ",noise=alls=10:allf=t", "yuv422p");
        const Bytes packed = PackLumaFirst(planar, c.width, c.height);
        Encoder encoder(c.code);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormat422), 0);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, kPackingLumaFirst), 0);
        Bytes frame;
        ASSERT_EQ(encoder.Encode(packed, frame), 1);
        ASSERT_EQ(frame.size(), 480000u);
        // Only the 720-line frame holds two pictures, each in its own 240000 bytes.
        if (c.code == dv::kHd720) {
            // The second picture goes into the second half and leaves the first alone.
            const Bytes first(frame.begin(), frame.begin() + 240000);
            // The record still holds the input and output pointers from Encode, so the same source
            // is written again, this time into the second half.
            encoder.record.secondPicture = 1;
            ASSERT_EQ(DVC_Encode(DVC_ENCODE, 0, &encoder.record), 1);
            EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 240000), first);
            // These are the second bytes of the two 120000-byte parts of the second half, ten runs
            // of 12000 bytes apart. The expected values differ only in the bit 0x08, so swapped or
            // repeated parts would show.
            EXPECT_EQ(frame[240000 + 1], 0x03);
            EXPECT_EQ(frame[240000 + 12000 * 10 + 1], 0x0B);
        }
        std::string log;
        const Bytes seen = DecodeWithFfmpeg(c.name, frame, "yuv422p", &log);
        EXPECT_EQ(log, "");
        // A 720-line frame decodes to two pictures, so the output may be longer than the source;
        // only the first picture is compared below.
        ASSERT_GE(seen.size(), planar.size());
        const size_t pixels = size_t(c.width) * c.height;
        std::printf("%s: Y %.2f dB, Cb %.2f dB\n", c.name, Psnr(seen.data(), planar.data(), pixels),
                    Psnr(seen.data() + pixels, planar.data() + pixels, pixels / 2));
        EXPECT_GT(Psnr(seen.data(), planar.data(), pixels), 30);
        EXPECT_GT(Psnr(seen.data() + pixels, planar.data() + pixels, pixels / 2), 30);
        // The bottom eight lines come from the 32 x 8 macroblocks.
        const size_t bottom = size_t(c.width) * (c.height - 8);
        // For 1080 lines the strip starts at sample 1280 * 1072 = 1372160. It is under one percent
        // of the luma, too little to move the figure for the whole plane if it were damaged.
        EXPECT_GT(Psnr(seen.data() + bottom, planar.data() + bottom, size_t(c.width) * 8), 30);
    }
}

}  // namespace
}  // namespace fw::dvencoder::test
