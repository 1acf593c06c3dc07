// Streams that the media manager reads: which ones it takes, and what the source providers learn of
// them from its sources.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/media/providers/dio_media_file.h"
#include "app/media/providers/source_providers.h"
#include "common/graph/media_type_util.h"
#include "filters/dv/filter/dv_module.h"
#include "filters/sources/avi/avi_media_source.h"
#include "filters/sources/broker/media_manager.h"
#include "filters/sources/sink/sample_sink.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Each test here starts with an empty file cache and no media manager, so nothing is answered from
// a file or manager that an earlier test opened. The tests write their media with ffmpeg and then
// ask the client, the cached MediaFile or a source provider about it.
class ManagedReading : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so no module is registered and the test body does
        // not run. TearDown still runs after a skip and has to work in that state too.
        if (!test::HaveTool("ffmpeg") || !test::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed";
        RegisterModule(graph::RuntimeModule());
        RegisterModule(MultimediaModule());
        RegisterModule(sources::FrameTapModule());
        RegisterModule(sources::AviSourceModule());
        RegisterModule(sources::SourceBrokerModule());
        RegisterModule(dvfilter::DvCodecModule());
        // A MediaFile left in the cache would be handed back without its path being judged again,
        // so the cache is emptied as well as the manager released.
        MediaFile::ClearCache();
        ReleaseMediaManager();
    }
    void TearDown() override {
        MediaFile::ClearCache();
        ReleaseMediaManager();
    }
};

// One file is split between two readers: the manager takes the compressed video, and the PCM sound
// stays with the disk reader. The checks go from the client's answer to the class of provider that
// the opened MediaFile really uses.
TEST_F(ManagedReading, TakesMpeg4VideoOfAnAviButNotItsPcmSound) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMpeg4;
    spec.frames = 20;
    spec.with_audio = true;
    const auto path = test::MakeNumberedVideo(spec);
    MediaManagerClient* client = GetMediaManager();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->IsSupported(path.string(), kVideoStream));
    EXPECT_FALSE(client->IsSupported(path.string(), kAudioStream));
    EXPECT_TRUE(client->GetSourceClsid(path.string(), kVideoStream) == kManagedVideoSourceClsid);
    EXPECT_TRUE(client->GetSourceClsid(path.string(), kAudioStream) == kDiskIOSourceClsid);

    // The video is described by the manager's source, its sound by the file itself.
    RefPtr<MediaFile> video = MediaFile::OpenCached(path.string(), kVideoStream, 0);
    ASSERT_TRUE(video);
    // The provider's class shows which way the file was opened. The same cast on the sound below
    // must give null.
    EXPECT_NE(dynamic_cast<VideoSourceProvider*>(video->GetProvider()), nullptr);
    EXPECT_TRUE(video->IsMpeg4());
    EXPECT_TRUE(video->NeedsVideoDecoder());
    EXPECT_EQ(video->GetLength(), 20u);
    EXPECT_DOUBLE_EQ(video->GetRate(), 25.0);
    EXPECT_EQ(video->GetRect().right, 320);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(video->GetAspectRatio(x, y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);
    auto* provider = dynamic_cast<VideoSourceProvider*>(video->GetProvider());
    // Sample 25 at 25 frames a second begins at 25 * 400000 = 10000000 units of 100 ns, one
    // second. The clip has only 20 frames, so the time follows from the rate and is not limited by
    // the length.
    EXPECT_EQ(provider->GetSampleTime(25), 10000000);
    // The AVI sources cannot tell extents: the failure is answered, and remembered.
    int64_t start = -5;
    // The preset -5 shows that a failed call leaves the output as it was. The flag pointer may be
    // null.
    EXPECT_FALSE(provider->GetSampleStart(3, &start, nullptr));
    EXPECT_EQ(start, -5);
    EXPECT_FALSE(provider->GetSampleStart(3, &start, nullptr));

    RefPtr<MediaFile> sound = MediaFile::OpenCached(path.string(), kAudioStream, 0);
    ASSERT_TRUE(sound);
    EXPECT_EQ(dynamic_cast<AudioSourceProvider*>(sound->GetProvider()), nullptr);
    // For sound the rate is samples a second, where for the video above it was frames a second.
    EXPECT_EQ(sound->GetRate(), 48000);
}

// The manager declines both streams of a DV file, yet the client still describes their types.
// Being unsupported there does not mean that GetMediaType fails.
TEST_F(ManagedReading, ReadsDvAviFromTheFileItself) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 4;
    const auto path = test::MakeNumberedVideo(spec);
    MediaManagerClient* client = GetMediaManager();
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->IsSupported(path.string(), kVideoStream));
    EXPECT_FALSE(client->IsSupported(path.string(), kAudioStream));
    CMediaType type;
    ASSERT_TRUE(client->GetMediaType(path.string(), kVideoStream, type));
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(type);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biCompression, MakeFourCC('d', 'v', 's', 'd'));
    // 400000 units of 100 ns are 40 ms a frame, or 25 frames a second.
    EXPECT_EQ(MediaTypeUtil::GetAvgTimePerFrame(type), 400000);
    // Each call fills a type of its own: it overwrites what it is given.
    CMediaType sound;
    ASSERT_TRUE(client->GetMediaType(path.string(), kAudioStream, sound));
    EXPECT_TRUE(MediaTypeUtil::IsPcm(sound));
    // The type that the client has just reported must also pass its own check for the same stream.
    EXPECT_TRUE(client->CheckMediaType(path.string(), kAudioStream, sound));
    CMediaType dv;
    EXPECT_TRUE(MediaTypeUtil::SetDvTypeFromFile(dv, path.string()));
    EXPECT_TRUE(dv.majortype == MEDIATYPE_Interleaved);
    // The format block of the interleaved type is read as a DVINFO, which is why the major type is
    // checked first.
    EXPECT_EQ(reinterpret_cast<const DVINFO*>(dv.pbFormat)->dwDVAAuxSrc, 0xD1C030CFu);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The open file kept for the next caller serves only while the file under its name is the one it
// opened: a video written again in its place (shorter, here) is opened anew.
TEST_F(ManagedReading, AFileReplacedUnderItsNameIsOpenedAnew) {
    namespace fs = std::filesystem;
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 8;
    const fs::path path = test::ProcessHome().NewFolder("replaced") / "clip.avi";
    // The test works on a copy in a folder of its own, so the overwriting below leaves the
    // generated video alone.
    fs::copy_file(test::MakeNumberedVideo(spec), path);
    RefPtr<MediaFile> before = MediaFile::OpenCached(path.string(), kVideoStream, 0);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->GetLength(), 8u);
    // This compares pointers: the second call must return the very same object, not an equal one
    // opened again.
    EXPECT_EQ(MediaFile::OpenCached(path.string(), kVideoStream, 0), before) << "the unchanged file is kept";

    spec.frames = 3;
    // Without overwrite_existing, copy_file would fail here because the name is taken. The path
    // stays the same while the content shrinks from 8 frames to 3.
    fs::copy_file(test::MakeNumberedVideo(spec), path, fs::copy_options::overwrite_existing);
    RefPtr<MediaFile> after = MediaFile::OpenCached(path.string(), kVideoStream, 0);
    ASSERT_TRUE(after);
    // The old object is still held by `before`, so a length of 3 shows that the cache looked at
    // the file on disk and not just at the path.
    EXPECT_EQ(after->GetLength(), 3u);
}

// The reverse of the MPEG-4 case: here the manager takes the MP3 sound and declines the Motion
// JPEG video. One sound sample is the unit of every position and time below.
TEST_F(ManagedReading, TimesManagedSoundBySamples) {
    // The tone is made only for the folder it lies in; the AVI is written beside it.
    const auto path = std::filesystem::path(test::MakeTone({})).parent_path() / "mp3-in.avi";
    const auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                                     "sine=frequency=1000:sample_rate=48000:duration=1", "-c:v", "mjpeg", "-c:a",
                                     "libmp3lame", "-b:a", "128k", path.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    MediaManagerClient* client = GetMediaManager();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->IsSupported(path.string(), kAudioStream));
    EXPECT_FALSE(client->IsSupported(path.string(), kVideoStream));
    // The provider is built straight on the path, without a MediaFile or the cache in between.
    AudioSourceProvider audio(path.string());
    ASSERT_NE(audio._source_format, nullptr);
    EXPECT_EQ(audio._source_format->nSamplesPerSec, 48000u);
    EXPECT_TRUE(audio.IsMp3());
    // The stored frames hold the encoder's delay and padding as well: a frame or two more.
    EXPECT_NEAR(audio._length, 48000, 2 * 1152);
    // 48000 samples at 48 kHz are exactly one second, 10000000 units of 100 ns.
    EXPECT_EQ(audio.GetSampleTime(48000), 10000000);
    int64_t stop = 0;
    int flag = 7;
    EXPECT_TRUE(audio.GetSampleStop(0, &stop, &flag));
    // Sample 0 ends after 10000000 / 48000 = 208.33 units, cut to 208.
    EXPECT_EQ(stop, 208);
    // The flag started at 7, so a zero shows that the call wrote it.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(audio.ReadSample(0, &stop, 8), 0);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The stored format and the delivered format are separate questions: the file stays MS-MPEG-4
// while what comes out of its source is plain RGB.
TEST_F(ManagedReading, DecodesMsMpeg4ToTheFirstOfferedCandidate) {
    const auto path = std::filesystem::path(test::MakeTone({})).parent_path() / "mp43.avi";
    // 0.4 s at 25 frames a second gives 10 frames. The tag is set explicitly because MP43 is one
    // of the codes that count as MS-MPEG-4.
    const auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=160x120:rate=25:duration=0.4", "-c:v", "msmpeg4", "-vtag", "MP43",
                                     path.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    RefPtr<MediaFile> file = MediaFile::OpenCached(path.string(), kVideoStream, 0);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->IsMsMpeg4());
    // The delivered type is asked of the DIO class, so the cast is needed. `dio` holds no
    // reference of its own and is good only as long as `file` lives.
    auto* dio = dynamic_cast<DIOVideoMediaFile*>(file.Get());
    ASSERT_NE(dio, nullptr);
    const CMediaType* delivered = dio->GetDeliveredMediaType();
    ASSERT_NE(delivered, nullptr);
    // RGB24 is the first candidate the provider offers, and the source decodes to it: the file is
    // usable, as only MS-MPEG-4 delivered undecoded is refused.
    EXPECT_TRUE(delivered->subtype == MEDIASUBTYPE_RGB24);
    EXPECT_FALSE(IsMsMpeg4Type(*delivered));
    // The preset text shows that a usable file leaves the reason untouched.
    std::string reason = "unchanged";
    EXPECT_TRUE(file->CheckUsable(reason));
    EXPECT_EQ(reason, "unchanged");
}

}  // namespace
}  // namespace fw
