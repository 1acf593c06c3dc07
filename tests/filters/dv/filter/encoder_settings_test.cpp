// The encoder filter's settings, its DV format answer and its persisted data.

#include <gtest/gtest.h>

#include <cstring>

#include "common/codec/params.h"
#include "filters/dv/filter/dv_encoder_filter.h"
#include "graph_support.h"
#include "platform/graph/formats.h"
#include "platform/object/stream.h"
#include "support/test_home.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;

TEST(DvEncoderSettings, AnswersTheDvFormatAndIgnoresTheResolution) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateDvEncoderFilter(nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()));
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(S_OK, filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()));
    ComPtr<IDVEnc> dv;
    ASSERT_EQ(S_OK, filter->QueryInterface(IDVEnc::kIid, dv.ReleaseAndGetVoidAddress()));
    LONG before = 0, after = 0;
    params->GetParam(Cmd_Resolution, &before);
    // Accepted with S_OK yet without effect, so a caller cannot tell from the result that the
    // value was dropped. Comparing `before` and `after` avoids tying the test to the default.
    EXPECT_EQ(S_OK, params->SetParam(Cmd_Resolution, 2012));
    params->GetParam(Cmd_Resolution, &after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(S_OK, params->SetParam(Cmd_VideoStandard, 2001));
    // The ratio is packed as width << 16 | height: 0x100009 is 16:9. The 0x30002 refused further
    // down is 3:2.
    EXPECT_EQ(S_OK, params->SetParam(Cmd_AspectRatio, 0x100009));
    int standard = 0, format = 0, resolution = 0;
    // The DVINFO pointer is checked even when the other three are valid.
    EXPECT_EQ(E_POINTER, dv->get_IFormatResolution(&standard, &format, &resolution, 1, nullptr));
    DVINFO info{};
    ASSERT_EQ(S_OK, dv->get_IFormatResolution(&standard, &format, &resolution, 1, &info));
    // The standard set through IGetSetParam comes back through IDVEnc, so both interfaces share
    // one set of settings. The format 2007 was not set here and is the default.
    EXPECT_EQ(2001, standard);
    EXPECT_EQ(2007, format);
    EXPECT_EQ(0xFFFFFFFFu, info.dwDVAAuxSrc);
    EXPECT_EQ(0xFFE0FFFFu, info.dwDVVAuxSrc);
    EXPECT_EQ(0xFFFDCDFFu, info.dwDVVAuxCtl);
    EXPECT_EQ(E_INVALIDARG, params->SetParam(Cmd_Width, 720));
    EXPECT_EQ(E_INVALIDARG, params->SetParam(Cmd_AspectRatio, 0x30002));
    LONG value = -1;
    EXPECT_EQ(E_POINTER, params->GetParam(Cmd_Quality, nullptr));
    EXPECT_EQ(S_OK, params->SetParam(Cmd_Quality, 100));
    params->GetParam(Cmd_Quality, &value);
    EXPECT_EQ(63, value);
}

TEST(DvEncoderSettings, PersistsTenLittleEndianBytesAndRepairsBadValues) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateDvEncoderFilter(nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()));
    ComPtr<IGetSetParam> params;
    filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(S_OK, filter->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress()));
    params->SetParam(Cmd_RGB219, 1);
    params->SetParam(Cmd_Compression, LONG(kFourccDv50));
    params->SetParam(Cmd_Quality, 44);
    EXPECT_EQ(S_OK, persist->IsDirty());
    ULARGE_INTEGER size{};
    persist->GetSizeMax(&size);
    // An upper bound again: Save writes only 10 of these 26 bytes.
    EXPECT_EQ(26u, size.QuadPart);
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    // One byte of Cmd_RGB219, one of Cmd_Bottomup, four of compression and four of quality. The
    // fourcc reads as plain text because its first letter is the lowest byte.
    const uint8_t expected[10] = {1, 0, 'd', 'v', '5', '0', 44, 0, 0, 0};
    uint8_t written[16] = {};
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(written, sizeof written, &read);
    // The buffer holds 16, so this also catches a Save that writes too much.
    ASSERT_EQ(10u, read);
    EXPECT_EQ(0, std::memcmp(expected, written, 10));

    // A stored 'dvh1' and a quality out of range read back as 'dvsd' and 63.
    const uint8_t bad[10] = {0, 1, 'd', 'v', 'h', '1', 70, 0, 0, 0};
    ComPtr<IStream> in;
    CreateStreamOnHGlobal(nullptr, TRUE, in.ReleaseAndGetAddressOf());
    in->Write(bad, sizeof bad, nullptr);
    in->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, persist->Load(in.Get()));
    // Freshly loaded settings count as saved, even though two of them had to be repaired.
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    LONG value = 0;
    params->GetParam(Cmd_Compression, &value);
    // Only the compression and the quality are replaced; the two flag bytes, 0 and 1, come through
    // as stored.
    EXPECT_EQ(LONG(kFourccDvsd), value);
    params->GetParam(Cmd_Quality, &value);
    EXPECT_EQ(63, value);
    params->GetParam(Cmd_RGB219, &value);
    EXPECT_EQ(0, value);
    params->GetParam(Cmd_Bottomup, &value);
    EXPECT_EQ(1, value);
}

}  // namespace
}  // namespace fw::dvfilter
