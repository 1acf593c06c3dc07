/*
 * Checks the plain decisions behind the cut managers: the resolution DV is decoded at, the field
 * swap between a source and an output, and whether a type counts as MPEG. No graph or filter is
 * built; the media types made by Video and Mpeg2 go straight into the functions under test. The
 * two table tests trace each row, so that a failure names its case.
 */
#include <gtest/gtest.h>

#include "app/graph/cuts/audio_cut_manager.h"
#include "app/graph/cuts/video_cut_manager.h"
#include "common/graph/media_type_util.h"

namespace fw {
namespace {

TEST(VideoCutManager, DvDecodesAtTheResolutionTheTargetNeeds) {
    struct Case {
        int setting, default_size, width, resolution;
    };
    // A setting of -1 defers to default_size, and when that is -1 too the width decides: 352 gives
    // 1001, also when negative, 176 gives 1002 and 90 gives 1003. An explicit setting wins over
    // both, so {4, 1, 720} gives 1003, while 7 ends at 1000.
    const Case cases[] = {
        {-1, -1, 352, 1001},  {-1, 0, 720, 1000}, {0, -1, 176, 1002}, {-1, -1, 90, 1003},
        {-1, -1, -352, 1001}, {-1, 3, 720, 1002}, {1, 4, 176, 1000},  {4, 1, 720, 1003},
        {1002, 1, 720, 1002}, {7, 1, 176, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.default_size << " " << c.width);
        EXPECT_EQ(EVideoCutManager::DvResolution(c.setting, c.default_size, c.width), c.resolution);
    }
}

CMediaType Video(DWORD fourcc) {
    CMediaType mt;
    MediaTypeUtil::SetVideoInfo(mt, 720, 576, 16, fourcc, 400000);
    // YUY2 stands for every code but the two tested below, so another compressed format needs its
    // own branch.
    mt.subtype = MEDIASUBTYPE_YUY2;
    if (fourcc == MakeFourCC('d', 'v', 's', 'd'))
        mt.subtype = MEDIASUBTYPE_dvsd;
    if (fourcc == MakeFourCC('M', 'J', 'P', 'G'))
        mt.subtype = MEDIASUBTYPE_MJPG;
    return mt;
}

CMediaType Mpeg2() {
    CMediaType mt;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 720;
    header.biHeight = 576;
    MediaTypeUtil::SetMpeg2Video(mt, header, 400000, 1);
    return mt;
}

TEST(VideoCutManager, FieldsAreSwappedByTheTable) {
    using Kind = EVideoCutManager::OutputKind;
    const CMediaType mjpeg = Video(MakeFourCC('M', 'J', 'P', 'G'));
    const CMediaType dv = Video(MakeFourCC('d', 'v', 's', 'd'));
    const CMediaType mpeg2 = Mpeg2();
    const CMediaType yuy2 = Video(MakeFourCC('Y', 'U', 'Y', '2'));
    struct Case {
        const char* name;
        // A reference, so the types above must outlive the table.
        const CMediaType& source;
        Kind output;
        int order, swap;
    };
    // From MPEG-2 into MPEG the order alone turns the answer: 2 gives 6, 1 gives 5. Into DV both
    // orders give 6.
    const Case cases[] = {
        {"mjpeg to dv", mjpeg, Kind::kDv, 2, 5},      {"dv to mjpeg", dv, Kind::kMjpeg, 1, 6},
        {"mjpeg to mpeg", mjpeg, Kind::kMpeg, 2, 5},  {"dv to mpeg", dv, Kind::kMpeg, 2, 5},
        {"mpeg-2 to mpeg", mpeg2, Kind::kMpeg, 2, 6}, {"mpeg-2 to mpeg", mpeg2, Kind::kMpeg, 1, 5},
        {"mpeg-2 to dv", mpeg2, Kind::kDv, 2, 6},     {"mpeg-2 to dv", mpeg2, Kind::kDv, 1, 6},
        {"other", yuy2, Kind::kOther, 2, 6},          {"other", yuy2, Kind::kDv, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " order " << c.order);
        EXPECT_EQ(EVideoCutManager::SwapTypeFor(c.source, c.output, c.order), c.swap);
    }
}

TEST(CutManagers, MpegTypesAreTold) {
    EXPECT_TRUE(IsMpegVideo(Mpeg2()));
    EXPECT_FALSE(IsMpegVideo(Video(MakeFourCC('d', 'v', 's', 'd'))));
    CMediaType layer2;
    WAVEFORMATEX wave{};
    wave.wFormatTag = 0x50;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 48000;
    MediaTypeUtil::SetMpeg1Audio(layer2, wave);
    EXPECT_TRUE(IsMpegAudio(layer2));
    CMediaType pcm;
    MediaTypeUtil::SetPcmAudio(pcm, 48000, 16, 2);
    EXPECT_FALSE(IsMpegAudio(pcm));
}

}  // namespace
}  // namespace fw
