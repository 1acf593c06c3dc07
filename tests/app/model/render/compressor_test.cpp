/*
 * Checks the compressors' frame size rules, data rate formulas, name lookup, choice lists and
 * encoder setup. The fixture gives each test freshly loaded settings and drops the shared
 * compressor list afterwards, since both are reached through global functions. Encoder setup is
 * observed in two ways: RecordingParams logs the parameter writes of the MPEG and Layer 2 paths,
 * while the DivX test reads the settings record back from a real encoder.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/foundation/app_services.h"
#include "common/codec/params.h"
#include "common/graph/media_type_util.h"
#include "components/mpeg4/mpeg4_filters.h"
#include "platform/system/registry.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Records every value set on it, in order.
class RecordingParams : public IGetSetParam {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // Answers for two interfaces only. The DivX test relies on this refusal to present an
        // encoder without the settings interface.
        if (iid != IGetSetParam::kIid && iid != IUnknown::kIid) return E_NOINTERFACE;
        *object = static_cast<IGetSetParam*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++_refs; }
    // Only counts and never deletes, because the tests create these objects on the stack.
    ULONG Release() override { return --_refs; }
    HRESULT SetParam(LONG id, LONG value) override {
        values.emplace_back(id, value);
        return S_OK;
    }
    HRESULT GetParam(LONG, LONG*) override { return E_NOTIMPL; }
    // Returns the last value written for the id, since a later write replaces an earlier one. An
    // id that was never written gives -12345, so a check for 0 cannot pass by accident.
    LONG Value(LONG id) const {
        LONG last = -12345;
        for (const auto& [key, value] : values)
            if (key == id) last = value;
        return last;
    }

    // Keeps repeated writes and their order, which lets tests check what was written first or
    // last.
    std::vector<std::pair<LONG, LONG>> values;

private:
    ULONG _refs = 1;
};

class CompressorTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the test home is in place when the registry
    // is closed and the settings are loaded from it.
    CompressorTest() {
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
    }
    // Undoes the setup while the members still exist: the compressors go first, then the global
    // pointer to _settings is cleared before that object is destroyed, and the registry is closed
    // before the home goes.
    ~CompressorTest() override {
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }
    // A home of its own: the standard and the choices that other tests stored stay out of the
    // settings loaded here.
    test::TestHome _home;
    // Declared after _home, so it is built later and destroyed earlier than the home it is loaded
    // from.
    Settings _settings;
};

TEST_F(CompressorTest, BaseSnapsToStandardSizesOrClamps) {
    Compressor base("Base", false);
    int width = 0, height = 0;
    // With the last argument true the wanted width 500 snaps to a standard size and the height
    // follows, giving 360 × 240.
    base.SnapWidth(width, height, 500, 0, true);
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 240);
    width = 1, height = 77;
    // With false the width is only clamped, 2000 to 1024, and the height keeps its odd 77.
    base.SnapWidth(width, height, 2000, 0, false);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 77);
    base.SnapHeight(width, height, 0, 1, false);
    EXPECT_EQ(height, 768);
}

TEST_F(CompressorTest, FixedSizeTablesValidateAndSnap) {
    MjpegVRxxCompressor card("VR10 MJPEG", 0, 0, false, true);
    EXPECT_TRUE(card.IsValidFrameSize(640, 240, 0, 0));
    EXPECT_FALSE(card.IsValidFrameSize(480, 640, 0, 0));

    DvCompressor dv("DV Video Encoder");
    int width = 0, height = 0;
    // The wanted width has no influence here: 123 still gives the full DV frame.
    dv.SnapWidth(width, height, 123, 0, false);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 480);

    DivXCompressor divx;
    EXPECT_TRUE(divx.IsValidFrameSize(704, 396, 1, 1, 0));
    EXPECT_FALSE(divx.IsValidFrameSize(640, 480, 1, 1, 0));
    // A wanted width that makes an exact entry with the current height is kept.
    width = 640, height = 480;
    divx.SnapWidth(width, height, 640, 1, 0, false);
    EXPECT_EQ(width, 640);
    // 700 matches no entry and moves to 720; the height follows in the same 4:3 shape, 720 × 3 / 4
    // = 540.
    divx.SnapWidth(width, height, 700, 1, 0, false);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 540);
}

TEST_F(CompressorTest, DataRateFormulas) {
    // The settings' standard decides the software MJPEG reference: NTSC here.
    MjpegSwCompressor soft("PICVIDEO MJPEG COMPRESSOR");
    EXPECT_EQ(soft.GetDataRate(720, 480, 29.97, 100), 3000000);
    // Quality has a floor of 10: asking for 5 gives the same rate as 10.
    EXPECT_EQ(soft.GetDataRate(720, 480, 29.97, 5), soft.GetDataRate(720, 480, 29.97, 10));
    EXPECT_EQ(soft.GetDataRate(720, 480, 29.97, 10), 575000);

    RGB24Compressor rgb;
    EXPECT_EQ(rgb.GetMinDataRate(true, true), 31104000 / 4);
    // Three bytes per pixel: 320 × 240 × 3 × 25 = 5760000 bytes per second.
    EXPECT_EQ(rgb.GetDataRate(320, 240, 25.0, 0), 320 * 240 * 25 * 3);

    Roz1Compressor roz("ROZ1", 0, 0, false);
    const int rate = roz.GetDataRate(352, 288, 25.0, 200);
    EXPECT_EQ(rate, 2329412);  // 200 × 6000000 / 85 / (76800 / 101376) / 8, rounded
    // GetQuality inverts GetDataRate. The rate was rounded to a whole number, so the way back may
    // be off by one.
    EXPECT_NEAR(roz.GetQuality(352, 288, 25.0, rate), 200, 1);

    IndeoCompressor indeo("Indeo video 5.10", 0, 0, false);
    // W ≥ 200, F > 20, Q ≥ 75: (341 + 16.68 × 5) × E × K × 1.3 × 1024.
    const double e = 320.0 * 240 * 25;
    // The factor 5 is the quality above the threshold, 80 - 75. The cast cuts the fraction off,
    // which leaves 471272.
    EXPECT_EQ(indeo.GetDataRate(320, 240, 25.0, 80), int((341 + 16.68 * 5) * e * 4.344622400177956e-7 * 1.3 * 1024));
}

TEST_F(CompressorTest, CodecRateFollowsTheFrameRate) {
    VfwCompressor codec("Some codec", MakeFourCC('v', 'i', 'd', 'c'), MakeFourCC('a', 'b', 'c', 'd'), false);
    // No codec opens for compression: uncompressed bytes per frame, times the frame rate.
    EXPECT_EQ(codec.GetDataRate(320, 240, 25.0, 0), 320 * 240 * 3 * 25);
    // A frame takes 320 × 240 × 3 = 230400 bytes, so 12.5 frames make 2880000, half the rate
    // above.
    EXPECT_EQ(codec.GetDataRate(320, 240, 12.5, 0), 320 * 240 * 3 * 25 / 2);
}

TEST_F(CompressorTest, ListFindsFixedEntriesByNameAndPrefix) {
    CompressorList& list = GetCompressors();
    // An empty name must find nothing, although as a prefix it would match any entry.
    EXPECT_EQ(list.FindByName(""), nullptr);
    ASSERT_NE(list.FindByName("MPEG"), nullptr);
    EXPECT_TRUE(list.FindByName("MPEG")->IsMpeg());
    EXPECT_EQ(list.FindByName("Talverne MPEG-4"), list.FindDivX());
    EXPECT_EQ(list.FindByName("RealMedia"), list.FindByName("RealMedia Stream"));
    // The lookup is case-sensitive.
    EXPECT_EQ(list.FindByName("realmedia"), nullptr);
    // An index outside the list gives null at both ends, so callers can probe without checking the
    // count first.
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(list.GetCount()), nullptr);
    // The MPEG-4 lookup is separate from the DivX one: it finds nothing here even though the
    // "Talverne MPEG-4" entry exists.
    EXPECT_EQ(list.FindMpeg4(), nullptr);

    const auto all = list.CompressorChoices(2, true);
    EXPECT_EQ(std::count(all.begin(), all.end(), "YUV2"), 0);  // never selectable
    const auto mpeg = list.CompressorChoices(1, true);
    ASSERT_EQ(mpeg.size(), 1u);
    EXPECT_EQ(mpeg[0], "MPEG");
    // Each offered name has to lead back to its entry through FindByName, because the choice lists
    // hand out names and not pointers.
    for (const std::string& name : list.CompressorChoices(0, false)) {
        Compressor* compressor = list.FindByName(name);
        ASSERT_NE(compressor, nullptr) << name;
        EXPECT_TRUE(compressor->IsAviCodec() && compressor->IsRecommended()) << name;
    }
}

TEST_F(CompressorTest, AVideoInfoTypeTakesItsFieldOrderFromItsCompressor) {
    // The DV encoder filter is not registered here: its compressor stands in.
    if (!GetCompressors().FindDv()) GetCompressors().Add(new DvCompressor("DV Video Encoder"));
    // Builds a media type from size and code, then reads the interlace mode out of the finished
    // type, so the compressor lookup in between is covered as well.
    const auto order = [](LONG width, LONG height, DWORD fourcc) {
        CMediaType type;
        EXPECT_TRUE(MediaTypeUtil::SetVideoTypeFromDib(type, width, height, 24, fourcc, 400000));
        return program::MediaTypeUtil::GetInterlaceMode(type);
    };
    EXPECT_EQ(order(720, 576, MakeFourCC('d', 'v', 's', 'd')), 2);  // DV: the lower field first
    EXPECT_EQ(order(352, 240, MakeFourCC('d', 'v', 's', 'd')), 0);  // a single field
    // Same size as the DV case, so the different result comes from the code alone.
    EXPECT_EQ(order(720, 576, MakeFourCC('Z', 'Q', 'X', '9')), 0);  // no compressor answers
}

TEST_F(CompressorTest, FillerChoices) {
    // With all three flags set, only 29.97 and its half, 14.985, remain.
    EXPECT_EQ(CompressorList::FrameRateChoices(true, true, true), (std::vector<std::string>{"29.97", "14.985"}));
    EXPECT_EQ(CompressorList::FrameRateChoices(false, false, false),
              (std::vector<std::string>{"5", "10", "15", "30", "12.5", "25"}));
    EXPECT_EQ(CompressorList::Layer2BitRateChoices().size(), 7u);
    EXPECT_EQ(CompressorList::MpegAudioBitRateChoices().back(), "384");
    EXPECT_EQ(CompressorList::ChannelsChoices(false, true).size(), 3u);
    // Without sizes the choices name the channels only.
    EXPECT_EQ(CompressorList::ChannelsChoices(true, false),
              (std::vector<std::string>{MovieFormat::ChannelsText(1, -1), MovieFormat::ChannelsText(2, -1)}));
    EXPECT_EQ(CompressorList::SampleRateChoices(false, true).size(), 2u);
    // Uncompressed sound is offered for AVI files even where no installed compressor lists it.
    for (int kind : {0, 128}) {
        const auto plain = GetCompressors().AudioCompressionChoices(kind);
        ASSERT_FALSE(plain.texts.empty()) << kind;
        EXPECT_EQ(plain.texts.front(), GetCompressors().GetDefaultAudioCompression()) << kind;
        // The default entry is placed first and must not appear a second time when an installed
        // compressor lists it too.
        EXPECT_EQ(std::count(plain.texts.begin(), plain.texts.end(), plain.texts.front()), 1) << kind;
    }
    const auto mp3 = GetCompressors().AudioCompressionChoices(64);
    EXPECT_EQ(mp3.texts.front(), "Talverne MP3 Encoder");
    EXPECT_EQ(mp3.selected, 0);
}

TEST_F(CompressorTest, VideoCdPresetGetsTheFixedBlockAndConstantRate) {
    MovieFormat format;
    format.SetVideoStandard(1);
    format.SetMpegFormat(2);
    // The values below hold for this preset only, so the test stops if the two setters did not
    // lead to it.
    ASSERT_EQ(format.GetMpegPreset(), 2);
    RecordingParams params;
    Compressor* mpeg = GetCompressors().FindMpeg();
    ASSERT_NE(mpeg, nullptr);
    ASSERT_TRUE(SUCCEEDED(mpeg->InitializeParameters(&params, &format, 0, nullptr)));
    // Guards the direct access to the first element below.
    ASSERT_GE(params.values.size(), 13u);
    // Compares the first write by position, not through Value: this parameter has to be set before
    // the others.
    EXPECT_EQ(params.values[0], (std::pair<LONG, LONG>{248, 607456}));
    EXPECT_EQ(params.Value(234), 4);
    EXPECT_EQ(params.Value(231), 0);
    EXPECT_EQ(params.Value(228), 1150000);
    EXPECT_EQ(params.Value(243), 20);
    EXPECT_EQ(params.Value(220), 25000);
    EXPECT_EQ(mpeg->InitializeParameters(nullptr, &format, 0, nullptr), E_POINTER);
}

TEST_F(CompressorTest, Layer2SetupWritesRateModeAndCommit) {
    MovieFormat format;
    format.SetAudioDataRate(28000);
    format.SetPanningMode(0);
    RecordingParams params;
    EXPECT_TRUE(GetCompressors().SetupLayer2Encoder(&params, format));
    // The format holds bytes per second and the encoder takes bits: 28000 × 8 = 224000.
    EXPECT_EQ(params.Value(1201), 224000);
    EXPECT_EQ(params.Value(1204), 2);
    // The commit has to be the last write, after the rate and the mode.
    EXPECT_EQ(params.values.back(), (std::pair<LONG, LONG>{1203, 1}));
    EXPECT_FALSE(GetCompressors().SetupLayer2Encoder(nullptr, format));
}

TEST_F(CompressorTest, DivXSetsTheEncodersRecordForThePlayerClassOfTheFrameSize) {
    // A new encoder, as every make builds one, and its settings.
    ComPtr<IUnknown> encoder;
    ComPtr<divx::IDivxEncoderSettings> settings;
    // Replaces both pointers with a new encoder, so no setting of one case can leak into the next.
    // An ASSERT failing in here leaves only the lambda, not the test.
    auto fresh = [&] {
        ASSERT_TRUE(SUCCEEDED(mpeg4::CreateDivxEncoder(nullptr, IUnknown::kIid, encoder.ReleaseAndGetVoidAddress())));
        ASSERT_TRUE(SUCCEEDED(encoder->QueryInterface(divx::IDivxEncoderSettings::kIid,
                                                      reinterpret_cast<void**>(settings.ReleaseAndGetAddressOf()))));
    };
    Compressor* divx = GetCompressors().FindDivX();
    ASSERT_NE(divx, nullptr);
    const struct {
        int width, height, capture, interleave;
        // Expected values, after the four inputs above. The frame size picks the class: up to 720
        // wide the initial buffer is three quarters of the buffer, as in 262144 × 3 / 4 = 196608.
        // The 768 wide case has profile 0 and an initial buffer of 0. The two small classes cap
        // the bit rate at 128000 and 768000, and the interlaced column follows the interleave
        // input.
        int profile, buffer, peak, initial, bit_rate, width_limit, effort, flags, interlaced;
    } cases[] = {
        {176, 144, 0, 0, 4, 262144, 712400, 196608, 128000, 176, 5, 0, 0},
        {352, 288, 0, 1, 5, 1048576, 3650400, 786432, 768000, 352, 64, 0, 1},
        {720, 576, 1, 1, 6, 3145728, 6951200, 2359296, 800000, 720, 3, 2, 1},
        {768, 576, 0, 0, 0, 6291456, 29902800, 0, 800000, 1280, 64, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        fresh();
        MovieFormat format;
        format.SetVideoCompression("DivX Encoder");
        format.SetFrameSize(c.width, c.height);
        format.SetVideoDataRate(100000);  // 800 kbit/s, above the smaller classes' caps
        format.SetInterleave(c.interleave);
        ASSERT_EQ(divx->InitializeParameters(encoder.Get(), &format, c.capture, nullptr), S_OK);
        divx::Record record;
        ASSERT_EQ(settings->GetSettings(record.Bytes(), divx::kRecordBytes), S_OK);
        EXPECT_EQ(record.Int(divx::kProfile), c.profile);
        EXPECT_EQ(record.Int(divx::kBufferBits), c.buffer);
        EXPECT_EQ(record.Int(divx::kPeakBitRate), c.peak);
        EXPECT_EQ(record.Int(divx::kInitialBufferBits), c.initial);
        EXPECT_EQ(record.Int(divx::kBitRate), c.bit_rate);
        EXPECT_EQ(record.Int(divx::kMaxWidth), c.width_limit);
        EXPECT_EQ(record.Int(divx::kEffort), c.effort);
        EXPECT_EQ(record.Int(divx::kProfileFlags), c.flags);
        EXPECT_EQ(record.Int(divx::kInterlaced), c.interlaced);
        // From here on the values are the same for each frame size.
        EXPECT_EQ(record.Double(divx::kRateCompression), 0.5);
        EXPECT_EQ(record.Double(divx::kRateBlur), 0.3);
        EXPECT_EQ(record.Int(divx::kMinKeyDistance), 50);
        EXPECT_EQ(record.Int(divx::kMaxKeyDistance), 300);
    }
    // The encoder refuses a record it cannot hold, and the compressor an encoder without the interface.
    divx::Record bad;
    bad.SetInt(divx::kPeakBitRate, 100000);  // a peak without a buffer
    EXPECT_EQ(settings->SetSettings(bad.Bytes(), divx::kRecordBytes), E_INVALIDARG);
    // Clears the bad peak, so the next refusal can only come from the wrong size.
    bad = {};
    EXPECT_EQ(settings->SetSettings(bad.Bytes(), 12), E_INVALIDARG);
    // One byte short is already refused; the size must cover the whole record.
    EXPECT_EQ(settings->GetSettings(bad.Bytes(), divx::kRecordBytes - 1), E_INVALIDARG);
    MovieFormat format;
    RecordingParams params;
    // The two failures are told apart: an object that lacks the settings interface gives
    // E_INVALIDARG, a null one E_POINTER.
    EXPECT_EQ(divx->InitializeParameters(&params, &format, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(divx->InitializeParameters(nullptr, &format, 0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace fw
