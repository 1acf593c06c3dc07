// The stream source filter: a file's bytes handed in as a COM stream and pulled by a parser, and the
// read engine's cuts, time-outs and flushes.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "filters/video/feed_source_filter.h"
#include "platform/graph/allocator.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/stream.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "video_graph.h"

namespace fw::video {
namespace {

ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes) {
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    return stream;
}

ComPtr<FeedSourceFilter> MakeFeed() {
    HRESULT hr = S_OK;
    return ComPtr<FeedSourceFilter>(static_cast<FeedSourceFilter*>(FeedSourceFilter::CreateInstance(nullptr, &hr)));
}

ComPtr<IMediaSample> Sample(IMemAllocator* allocator, LONGLONG position, LONGLONG length) {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = position * 10000000, stop = (position + length) * 10000000;
    sample->SetTime(&start, &stop);
    return sample;
}

TEST(FeedSource, ServesAnAviToTheSplitterFromAStream) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("feed");
    const auto avi = folder / "clip.avi";
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=64x48:rate=25:duration=1", "-c:v", "rawvideo", "-pix_fmt",
                                   "yuyv422", avi.string()})
                    .ok());
    std::ifstream in(avi, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto feed = MakeFeed();
    EXPECT_EQ(feed->SetStream(nullptr), E_FAIL);
    ASSERT_EQ(feed->SetStream(StreamOf(bytes).Get()), S_OK);
    RegisterModule(MultimediaModule());
    ComPtr<IBaseFilter> splitter;
    ASSERT_EQ(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               splitter.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
    ASSERT_TRUE(test::RunChain({feed.Get(), splitter.Get(), sink.Get()}));
    EXPECT_EQ(sink->Frames().size(), 25u);
}

TEST(FeedSource, CutsReadsAtTheEndAndHandsFlushedRequestsBack) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    auto feed = MakeFeed();
    ASSERT_EQ(feed->SetStream(StreamOf(bytes).Get()), S_OK);
    ComPtr<IAsyncReader> reader;
    ASSERT_EQ(feed->GetPin(0)->QueryInterface(IAsyncReader::kIid, reinterpret_cast<void**>(reader.ReleaseAndGetAddressOf())), S_OK);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CreateMemoryAllocator(&allocator), S_OK);
    ALLOCATOR_PROPERTIES props{4, 512, 1, 0}, actual{};
    ASSERT_EQ(allocator->SetProperties(&props, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);

    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    EXPECT_EQ(reader->WaitForNext(0, &done, &user), VFW_E_TIMEOUT);

    auto tail = Sample(allocator.Get(), 900, 200);  // runs 100 bytes past the end
    ASSERT_EQ(reader->Request(tail.Get(), 7), S_OK);
    ASSERT_EQ(reader->WaitForNext(5000, &done, &user), S_OK);
    EXPECT_EQ(done, tail.Get());
    EXPECT_EQ(user, 7u);
    EXPECT_EQ(done->GetActualDataLength(), 100);
    REFERENCE_TIME start = 0, stop = 0;
    done->GetTime(&start, &stop);
    EXPECT_EQ(stop, 1000 * 10000000LL);
    BYTE* data = nullptr;
    done->GetPointer(&data);
    EXPECT_EQ(data[0], uint8_t(900));

    LONGLONG total = 0;
    reader->Length(&total, nullptr);
    EXPECT_EQ(total, 1000);
    BYTE direct[10];
    EXPECT_EQ(reader->SyncRead(995, 10, direct), S_FALSE);  // a short read on the caller's thread

    ASSERT_EQ(reader->BeginFlush(), S_OK);
    auto refused = Sample(allocator.Get(), 0, 10);
    EXPECT_EQ(reader->Request(refused.Get(), 0), VFW_E_WRONG_STATE);
    EXPECT_EQ(reader->WaitForNext(0, &done, &user), VFW_E_WRONG_STATE);
    EXPECT_EQ(reader->EndFlush(), S_OK);
    tail.Reset();
    refused.Reset();
    allocator->Decommit();
}

}  // namespace
}  // namespace fw::video
