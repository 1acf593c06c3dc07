// The format watch: a type offered after samples have passed is refused, noted, and the first type
// is put back on every later sample.

#include "app/filters/audio/audio_format_filter.h"

#include <gtest/gtest.h>

#include "support/audio_test_graph.h"

namespace fw {
namespace {

TEST(AudioFormatFilter, RefusesAndReportsAChangeInMidStream) {
    auto* watch = static_cast<AudioFormatFilter*>(AudioFormatFilter::CreateInstance(nullptr, nullptr));
    const CMediaType first = test::PcmType(2, 16, 48000);
    test::Chain chain(watch, first, 4096);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    ComPtr<IPin> input = chain.FilterPin(0);

    const CMediaType other = test::PcmType(2, 16, 44100);
    // Before any sample every audio type is fine.
    EXPECT_EQ(input->QueryAccept(&other), S_OK);
    EXPECT_EQ(watch->IsFormatUnchanged(), 1);

    std::vector<int16_t> data(512, 1);
    ASSERT_EQ(chain.feeder->Send(data, 0, 53333), S_OK);
    EXPECT_FALSE(chain.recorder->Samples()[0].carries_type);
    EXPECT_EQ(input->QueryAccept(&other), S_FALSE);
    EXPECT_EQ(watch->IsFormatUnchanged(), 0);
    EXPECT_EQ(input->QueryAccept(&first), S_OK);
    CMediaType video(&MEDIATYPE_Video);
    EXPECT_EQ(input->QueryAccept(&video), S_FALSE);

    ASSERT_EQ(chain.feeder->Send(data, 53333, 106666), S_OK);
    ASSERT_EQ(chain.feeder->Send(data, 106666, 160000), S_OK);
    const auto samples = chain.recorder->Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_TRUE(samples[1].carries_type);
    EXPECT_TRUE(samples[2].carries_type);
}

}  // namespace
}  // namespace fw
