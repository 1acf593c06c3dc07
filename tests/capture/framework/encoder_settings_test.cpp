/*
 * Checks the routines that turn capture parameters into settings for encoders, multiplexers and
 * the DivX record, and the helper that inserts a filter into a live connection. Parameters come
 * from a map, and a recorder takes the place of the encoder and keeps the writes in order, so a
 * test can compare single values, the first and last write, or the whole sequence. The MPEG
 * routine exists for two encoder interfaces with different ids, and several tests run both from
 * the same parameters. The last test uses a real graph over a simulated camera instead.
 */
#include "capture/framework/encoder_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "capture/framework/capture_params.h"
#include "capture/framework/raw_capture.h"
#include "platform/graph/graph.h"

namespace fw::capture {
namespace {

class Params final : public ParamSource {
public:
    std::map<GUID, LONG> values;
    bool maps_quality = false;
    bool MapsEncodingQuality() override { return maps_quality; }
    // A parameter that isn't in the map fails and leaves the caller's value alone. Tests can thus
    // give just the parameters they care about and let the routine fall back on its own values for
    // the rest.
    HRESULT ReadParameter(REFGUID id, LONG* value) override {
        const auto found = values.find(id);
        if (found == values.end())
            return E_FAIL;
        *value = found->second;
        return S_OK;
    }
};

// Keeps every write in order; one id can be made to refuse.
class Recorder final : public IGetSetParam, public IMpegEncoderSettings {
public:
    std::vector<std::pair<LONG, LONG>> writes;
    // The initial -1 is none of the ids the tests expect to be written, so nothing is refused
    // until a test names an id. A refused write is not recorded.
    LONG refuse = -1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The recorder lives on the stack of each test, so the counts are fixed and Release never
    // destroys it. One set of overrides serves both interfaces.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT SetParam(LONG id, LONG value) override {
        if (id == refuse)
            return E_INVALIDARG;
        writes.emplace_back(id, value);
        return S_OK;
    }
    HRESULT GetParam(LONG, LONG*) override { return E_NOTIMPL; }
    // Gives the first value written under the id. The odd number at the end stands for "never
    // written" and equals no expected value, so a missing write can't pass as a match.
    LONG Value(LONG id) const {
        for (const auto& [written, value] : writes)
            if (written == id)
                return value;
        return -12345;
    }
};

TEST(EncoderSettings, DvdBufferFollowsThePeakRateInBothForms) {
    for (const auto& [peak, buffer] : {std::pair<LONG, LONG>{9000000, 3923920}, {8000000, 3729300}}) {
        Params params;
        params.values = {{PRMID_FormatConstraint, 3}, {PRMID_PeakVideoBitrate, peak}, {PRMID_RateControlMode, 1},
                         {PRMID_VideoBitrate, 6000000}, {PRMID_VideoStandard, 1}, {PRMID_GopLength, 13}};
        // Each form gets a recorder of its own, as they use different ids for the same thing: the
        // buffer is 248 in one and 32 in the other. The casts below pick the overload, which a
        // plain Recorder pointer would leave ambiguous.
        Recorder second, first;
        ASSERT_EQ(ApplyMpegEncoderSettings(params, static_cast<IGetSetParam*>(&second)), S_OK);
        ASSERT_EQ(ApplyMpegEncoderSettings(params, static_cast<IMpegEncoderSettings*>(&first)), S_OK);
        EXPECT_EQ(second.Value(248), buffer);
        EXPECT_EQ(first.Value(32), buffer);
        EXPECT_EQ(second.Value(228), peak);
        EXPECT_EQ(second.Value(229), 12);  // a disc GOP under PAL
        // The order of writes is checked too: the buffer goes first and 240 last.
        EXPECT_EQ(second.writes.front().first, 248);
        EXPECT_EQ(second.writes.back().first, 240);
    }
}

TEST(EncoderSettings, TheNewerBuildGivesTheQualityOnTheEncodersScale) {
    struct Case {
        LONG quality;
        bool maps;
        LONG written;
    };
    // With mapping on, 1 becomes 1500, 4 becomes 5800 and 7 becomes 10000, while 0 and 8, just
    // outside, are written as 0. With mapping off, 4 stays 4.
    for (const Case& c : {Case{1, true, 1500}, Case{4, true, 5800}, Case{7, true, 10000}, Case{0, true, 0},
                          Case{8, true, 0}, Case{4, false, 4}}) {
        SCOPED_TRACE(testing::Message() << c.quality << (c.maps ? " mapped" : " as it is"));
        Params params;
        params.maps_quality = c.maps;
        params.values = {{PRMID_VideoEncodingQuality, c.quality}};
        Recorder second, first;
        ASSERT_EQ(ApplyMpegEncoderSettings(params, static_cast<IGetSetParam*>(&second)), S_OK);
        EXPECT_EQ(second.Value(1), c.written);
        // The older interface takes the quality as it is.
        ASSERT_EQ(ApplyMpegEncoderSettings(params, static_cast<IMpegEncoderSettings*>(&first)), S_OK);
        EXPECT_EQ(first.Value(34), c.quality);
    }
}

TEST(EncoderSettings, VideoCdTakesTheBitRateAsPeakAndSquarePixels) {
    Params params;
    // The peak is deliberately far above the bit rate: if the routine passed the peak on, id 228
    // would hold 9000000 and not 1150000.
    params.values = {{PRMID_FormatConstraint, 1}, {PRMID_PeakVideoBitrate, 9000000}, {PRMID_RateControlMode, 1},
                     {PRMID_VideoBitrate, 1150000}, {PRMID_AspectRatio, 1}, {PRMID_VideoEncodingFormat, kVideoMpeg1}};
    Recorder encoder;
    ASSERT_EQ(ApplyMpegEncoderSettings(params, static_cast<IGetSetParam*>(&encoder)), S_OK);
    EXPECT_EQ(encoder.Value(228), 1150000);
    EXPECT_EQ(encoder.Value(239), 0);
    // No GOP length is given, so 15 is the routine's own value.
    EXPECT_EQ(encoder.Value(229), 15);
    EXPECT_EQ(encoder.Value(234), 4);
    EXPECT_EQ(encoder.Value(243), 112);  // a VCD keeps the large buffer
}

TEST(EncoderSettings, AFailedWriteEndsTheRoutineWithItsResult) {
    Params params;
    Recorder encoder;
    encoder.refuse = 236;
    EXPECT_EQ(ApplyMpegEncoderSettings(params, static_cast<IGetSetParam*>(&encoder)), E_INVALIDARG);
    // 228 is the last write that got through before the refused 236, and nothing may follow it.
    EXPECT_EQ(encoder.writes.back().first, 228);
    EXPECT_EQ(ApplyMpegEncoderSettings(params, static_cast<IGetSetParam*>(nullptr)), E_POINTER);
    // The older form's quality falls back to its other id.
    Recorder old;
    // Here a refusal isn't final: the quality is tried again under id 5 and the routine still
    // succeeds. The value is 1 because the parameters hold no quality at all.
    old.refuse = 34;
    EXPECT_EQ(ApplyMpegEncoderSettings(params, static_cast<IMpegEncoderSettings*>(&old)), S_OK);
    EXPECT_EQ(old.Value(5), 1);
}

TEST(EncoderSettings, MultiplexerByTypeAndSize) {
    struct Case {
        LONG constraint, encoding, width, height, mux_rate, bitrate;
        std::vector<std::pair<LONG, LONG>> expected;
    };
    // A multiplex rate of 10000000 is passed on as 206, and 207 gets a tenth more, 11000000; with
    // a rate of 0, 206 isn't written. MPEG-2 at 352x288 differs from 720x576 in 208 and has an
    // extra write of 215. Constraint 3 needs only a single write.
    const Case cases[] = {
        {0, kVideoMpeg2, 720, 576, 0, 6000000, {{205, 6}, {208, 2048}, {210, 1}, {207, 10080000}, {209, 1}, {211, 1}, {212, 1}}},
        {0, kVideoMpeg2, 352, 288, 0, 2500000, {{205, 6}, {208, 2324}, {210, 1}, {215, 1}, {207, 2788800}, {209, 1}, {211, 0}, {212, 1}}},
        {0, kVideoMpeg1, 352, 288, 10000000, 0, {{205, 5}, {208, 2324}, {210, 1}, {206, 10000000}, {207, 11000000}, {209, 1}, {211, 1}, {212, 0}}},
        {3, kVideoMpeg2, 720, 576, 0, 0, {{205, 4}}},
    };
    for (const Case& c : cases) {
        Params params;
        // The size packs the width into the upper 16 bits and the height into the lower: 352x288
        // is 0x01600120.
        params.values = {{PRMID_FormatConstraint, c.constraint}, {PRMID_VideoEncodingFormat, c.encoding},
                         {PRMID_CaptureSize, static_cast<LONG>((c.width << 16) | c.height)}, {PRMID_MuxBitrate, c.mux_rate},
                         {PRMID_VideoBitrate, c.bitrate}};
        Recorder mux;
        ASSERT_EQ(ApplyMuxSettings(params, &mux), S_OK);
        // Comparing the whole sequence also catches a write too many or one out of order.
        EXPECT_EQ(mux.writes, c.expected) << c.width << "x" << c.height;
    }
    Params dv;
    dv.values = {{PRMID_FormatConstraint, 0}, {PRMID_VideoEncodingFormat, kVideoDv}};
    Recorder mux;
    // DV has no settings here, and the failure has to come before the first write, so that the
    // multiplexer isn't left half set.
    EXPECT_EQ(ApplyMuxSettings(dv, &mux), E_FAIL);
    EXPECT_TRUE(mux.writes.empty());
}

TEST(EncoderSettings, LayerTwoAndDvEncoders) {
    Params params;
    params.values = {{PRMID_AudioBitrate, 0}, {PRMID_FormatConstraint, 2}, {PRMID_AudioCodingMode, 0}};
    Recorder audio;
    ASSERT_EQ(ApplyLayer2Settings(params, &audio), S_OK);
    EXPECT_EQ(audio.writes, (std::vector<std::pair<LONG, LONG>>{{1201, 48000}, {1202, 1}, {1203, 0}, {1204, 8}}));
    // A missing encoder gives E_FAIL here, where the MPEG routine answers E_POINTER.
    EXPECT_EQ(ApplyLayer2Settings(params, nullptr), E_FAIL);
    EXPECT_EQ(Layer2ChannelMode(7), 2);

    Params dv;
    dv.values = {{PRMID_VideoStandard, 1}, {PRMID_AspectRatio, 1}};
    Recorder encoder;
    ASSERT_EQ(ApplyDvEncoderSettings(dv, &encoder, 1), S_OK);
    EXPECT_EQ(encoder.writes,
              (std::vector<std::pair<LONG, LONG>>{{101, 2001}, {11, 0x100009}, {12, 1}, {10, 1}, {4, 25}}));
}

TEST(CaptureFrameRates, TheTwo525LineStandardsRunAt2997) {
    // The rate is a fraction of whole numbers because 29.97 is only rounded: 30000 / 1001 is
    // 29.97003, while 25000 / 1000 is exactly 25.
    for (const auto& [standard, numerator, denominator] :
         {std::tuple<LONG, LONG, LONG>{0, 30000, 1001}, {3, 30000, 1001}, {1, 25000, 1000}, {4, 25000, 1000}}) {
        LONG n = 0, d = 0;
        FrameRateForStandard(standard, &n, &d);
        EXPECT_EQ(n, numerator) << standard;
        EXPECT_EQ(d, denominator) << standard;
    }
}

TEST(DivxRecord, TheProfileCapsTheBitRateAndAFullWidthPictureIsDescribed) {
    divx::Record record;
    // The record is filled with a recognisable byte first, so that a field the builder leaves
    // alone can be told from one it sets to 0.
    std::fill(record.Bytes(), record.Bytes() + divx::kRecordBytes, BYTE{0xEE});
    FillDivxSettings(record, 4, 6000000, 720, 480);
    const auto at = [&](size_t offset) {
        // Copying the four bytes avoids reading an integer through a byte pointer, which C++
        // doesn't allow in general and which may be misaligned.
        int32_t value = 0;
        std::memcpy(&value, record.Bytes() + offset, 4);
        return value;
    };
    // Profile 4 cuts the 6000000 asked for down to 128000. The second fill below asks for the same
    // rate under profile 7 and gets all of it.
    EXPECT_EQ(at(12), 128000);
    EXPECT_EQ(at(48), 712400);
    EXPECT_EQ(at(268), 720);
    EXPECT_EQ(at(272), 480);
    EXPECT_EQ(at(8), 0);
    EXPECT_EQ(record.Bytes()[4], 0xEE);  // a field the builder does not own stays as the encoder gave it
    // The record isn't cleared in between, so whatever this narrower picture doesn't write still
    // shows the first fill.
    FillDivxSettings(record, 7, 6000000, 352, 288);
    EXPECT_EQ(at(12), 6000000);
    EXPECT_EQ(at(256), 0);  // kept from the first fill
}

}  // namespace
}  // namespace fw::capture

#include "common/graph/device_lookup.h"
#include "support/simulated_devices.h"

namespace fw::capture {
namespace {

TEST(GraphTaps, ATapGoesIntoTheConnectionAndAFailedOneLeavesItAsItWas) {
    RegisterModule(graph::RuntimeModule());
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    EFilter device(CLSID_VideoInputDeviceCategory, "Simulated USB Camera", graph);
    EFilter tee(graph, CLSID_SmartTee, "Video InfTee", 0);
    // The camera now feeds the tee directly. This is the connection that InsertTap has to break
    // and, if it can't finish, restore.
    ASSERT_TRUE(graph.Connect(device.GetOutputPin(0), tee.GetInputPin(0), 0));

    // A renderer has no output to hand the stream on: the tap is taken out and the stream joined again.
    EXPECT_EQ(InsertTap(graph, device, 0, CLSID_NullRenderer, "tap", nullptr), E_FAIL);
    // Two filters, the camera and the tee, show that the renderer was taken out of the graph and
    // not merely disconnected.
    EXPECT_EQ(graph.FilterCount(), 2);
    EXPECT_EQ(device.GetOutputPin(0).ConnectedPin().Filter().QueryName(), "Video InfTee");
    // This class can't be created, so the attempt fails earlier than the one above; the camera
    // must still feed the tee.
    EXPECT_EQ(InsertTap(graph, device, 0, MakeGuid("{00000000-0000-0000-0000-0000000000AB}"), "none", nullptr), E_FAIL);
    EXPECT_EQ(device.GetOutputPin(0).ConnectedPin().Filter().QueryName(), "Video InfTee");

    EFilter tap;
    // The tap is of the same class as the tee behind it, so the checks tell the two apart by their
    // names.
    ASSERT_EQ(InsertTap(graph, device, 0, CLSID_SmartTee, "tap", &tap), S_OK);
    EXPECT_EQ(device.GetOutputPin(0).ConnectedPin().Filter().QueryName(), "tap");
    // Both halves have to be joined, camera to tap and tap to tee; checking the first alone would
    // miss a stream that ends in the tap.
    EXPECT_EQ(tap.GetOutputPin(0).ConnectedPin().Filter().QueryName(), "Video InfTee");
}

}  // namespace
}  // namespace fw::capture
