// The frame grabber keeps the first sample after it is armed, and forgets what came before a seek.

#include <gtest/gtest.h>

#include <vector>

#include "app/filters/video/media_grabber.h"
#include "common/graph/media_type_util.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

constexpr LONG kWidth = 16, kHeight = 8;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;

CMediaType Rgb24() {
    CMediaType type;
    MediaTypeUtil::SetVideoTypeFromDib(type, kWidth, kHeight, 24, BI_RGB, 400000);
    type.subtype = MEDIASUBTYPE_RGB24;
    return type;
}

struct GrabberGraph {
    GrabberGraph() {
        HRESULT hr = S_OK;
        grabber = static_cast<DIOMediaGrabber*>(DIOMediaGrabber::CreateInstance(nullptr, &hr));
        chain = std::make_unique<test::Chain>(grabber, Rgb24(), LONG(kFrameBytes));
    }
    HRESULT SendFrame(BYTE value, REFERENCE_TIME start) {
        const std::vector<BYTE> frame(kFrameBytes, value);
        return chain->feeder->Send(frame, start, start + 400000);
    }
    void Flush() {
        IPin* input = grabber->GetPin(0);
        input->BeginFlush();
        input->EndFlush();
    }
    // The first byte of what WaitForSample hands back, or -1 when it hands back nothing.
    int Grabbed() {
        BYTE* data = nullptr;
        LONG size = 0;
        grabber->WaitForSample(&data, &size);
        return data != nullptr && size > 0 ? data[0] : -1;
    }

    DIOMediaGrabber* grabber = nullptr;
    std::unique_ptr<test::Chain> chain;
};

TEST(MediaGrabber, KeepsTheFirstSampleAfterArmingAndHoldsBackTheRest) {
    GrabberGraph graph;
    ASSERT_TRUE(graph.chain->Connected());
    ASSERT_EQ(graph.chain->Pause(), S_OK);
    EXPECT_EQ(graph.SendFrame(1, 0), S_OK);  // not armed: passed on
    graph.grabber->Arm(1);
    EXPECT_EQ(graph.SendFrame(2, 400000), S_FALSE);
    EXPECT_EQ(graph.SendFrame(3, 800000), S_FALSE);
    EXPECT_EQ(graph.Grabbed(), 2);
    EXPECT_EQ(graph.chain->recorder->Samples().size(), 1u);
}

// A grab arms the grabber and then seeks; a sample that the running source sent in between is of the
// old position and must not be the answer.
TEST(MediaGrabber, ASeekAfterArmingForgetsWhatCameBeforeIt) {
    GrabberGraph graph;
    ASSERT_TRUE(graph.chain->Connected());
    ASSERT_EQ(graph.chain->Pause(), S_OK);
    graph.grabber->Arm(1);
    EXPECT_EQ(graph.SendFrame(10, 0), S_FALSE);
    graph.Flush();
    EXPECT_EQ(graph.SendFrame(20, 2800000), S_FALSE);
    EXPECT_EQ(graph.Grabbed(), 20);
}

}  // namespace
}  // namespace fw
