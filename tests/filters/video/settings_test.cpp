// The video filters' stored settings: what is written comes back, and stored values out of range
// come back as the defaults.

#include <gtest/gtest.h>

#include "filters/video/csc_filter.h"
#include "filters/video/field_filters.h"
#include "filters/video/scaler_filter.h"
#include "libraries_for_tests.h"
#include "platform/object/stream.h"

namespace fw::video {
namespace {

template <class T>
ComPtr<T> Make() {
    // Libraries come first, because the filter module's tests show creation failing while they are
    // unbound.
    test::ListLibraries();
    HRESULT hr = S_OK;
    return ComPtr<T>(static_cast<T*>(T::CreateInstance(nullptr, &hr)));
}

ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    // TRUE ties the memory block to the stream, so the last release frees both.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    return stream;
}

void Rewind(IStream* stream) {
    // Writing leaves the position at the end, so without this seek a following Load would find
    // nothing to read.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

TEST(VideoFilterSettings, SurviveASaveAndALoad) {
    auto csc = Make<ColorSpaceConverterFilter>();
    csc->SetParam(0, 1);
    csc->SetParam(1, 40);
    csc->SetParam(1001, 32);
    EXPECT_EQ(csc->IsDirty(), S_OK);
    auto stream = NewStream();
    ASSERT_EQ(csc->Save(stream.Get(), TRUE), S_OK);
    Rewind(stream.Get());
    auto loaded = Make<ColorSpaceConverterFilter>();
    ASSERT_EQ(loaded->Load(stream.Get()), S_OK);
    // Each value expected below differs from what `value` holds beforehand (0, 1, 32, 352, then 1
    // again), so a GetParam that wrote nothing would fail its check.
    LONG value = 0;
    loaded->GetParam(0, &value);
    EXPECT_EQ(value, 1);
    loaded->GetParam(1001, &value);
    EXPECT_EQ(value, 32);

    auto scaler = Make<ImageScalerFilter>();
    scaler->SetParam(105, 352);
    scaler->SetParam(2, 1);
    auto scaler_stream = NewStream();
    ASSERT_EQ(scaler->Save(scaler_stream.Get(), TRUE), S_OK);
    Rewind(scaler_stream.Get());
    auto scaler_loaded = Make<ImageScalerFilter>();
    ASSERT_EQ(scaler_loaded->Load(scaler_stream.Get()), S_OK);
    scaler_loaded->GetParam(105, &value);
    EXPECT_EQ(value, 352);
    scaler_loaded->GetParam(2, &value);
    EXPECT_EQ(value, 1);
}

TEST(VideoFilterSettings, OutOfRangeStoredValuesBecomeDefaults) {
    // A stored block filter strength of 99 loads as 30.
    auto stream = NewStream();
    WriteInt(stream.Get(), 0);
    // The strength follows the leading 0 as four bytes, lowest first: 99, 0, 0, 0 reads as 99.
    // Load still answers S_OK, since a bad value is replaced and not refused.
    const uint8_t strength[4] = {99, 0, 0, 0};
    stream->Write(strength, 4, nullptr);
    Rewind(stream.Get());
    auto block = Make<VideoBlockFilter>();
    ASSERT_EQ(block->Load(stream.Get()), S_OK);
    LONG value = 0;
    block->GetParam(1, &value);
    EXPECT_EQ(value, 30);
    // A truncated stream is refused.
    auto short_stream = NewStream();
    // One integer is all this stream holds. Load has to report the missing rest as a failure
    // instead of filling it with defaults.
    WriteInt(short_stream.Get(), 0);
    Rewind(short_stream.Get());
    EXPECT_TRUE(FAILED(Make<ColorSpaceConverterFilter>()->Load(short_stream.Get())));
}

}  // namespace
}  // namespace fw::video
