// The stream source filter: a file's bytes handed in as a COM stream and pulled by a parser, and the
// read engine's cuts, time-outs and flushes.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <sstream>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/demux_module.h"
#include "filters/video/feed_source_filter.h"
#include "platform/graph/renderer.h"
#include "platform/graph/allocator.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/stream.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "video_graph.h"

namespace fw::video {
namespace {

// TRUE hands the memory block to the stream, which frees it on its last release. Writing leaves
// the position at the end and nothing rewinds it here, so whoever reads must seek first.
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

// An asynchronous reader takes byte positions in the sample's time stamps, scaled by 10,000,000.
// Position 900 with length 200 becomes 9,000,000,000 to 11,000,000,000. The allocator must be
// committed, and GetBuffer waits when all its buffers are in use, so a test may not hold more
// samples than the allocator has.
ComPtr<IMediaSample> Sample(IMemAllocator* allocator, LONGLONG position, LONGLONG length) {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = position * 10000000, stop = (position + length) * 10000000;
    sample->SetTime(&start, &stop);
    return sample;
}


// A stream over another that keeps the size of every read asked of it and what it gave.
class WatchedStream : public IStream {
public:
    // The object starts with one reference that belongs to its creator, so a smart pointer must
    // attach to it and not add another.
    explicit WatchedStream(ComPtr<IStream> inner) : _inner(std::move(inner)) {}
    virtual ~WatchedStream() = default;

    // One entry per Read call: where it began, how much was wanted, how much arrived and what the
    // inner stream answered. A short read shows as got below asked.
    struct Access {
        uint64_t position;
        ULONG asked, got;
        HRESULT result;
    };
    // Returns a copy made under the lock, so the caller can walk it while a streaming thread may
    // still be adding entries.
    std::vector<Access> Reads() {
        std::lock_guard lock(_mutex);
        return _reads;
    }

    // Answers with this object, not the inner stream. A pointer to the inner one would let reads
    // pass by unrecorded.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IUnknown::kIid || iid == ISequentialStream::kIid || iid == IStream::kIid) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override {
        // The count is kept in a local because the members are gone once the object has deleted
        // itself.
        const ULONG left = --_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        // The count goes into a local first, so the read is recorded properly even when the caller
        // passes no pointer for it.
        ULONG got = 0;
        const HRESULT hr = _inner->Read(buffer, size, &got);
        if (read)
            *read = got;
        std::lock_guard lock(_mutex);
        // The entry is stored before the position moves on, so it holds the start of the read. The
        // position then advances by what arrived, not by what was asked.
        _reads.push_back({_position, size, got, hr});
        _position += got;
        return hr;
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override { return _inner->Write(buffer, size, written); }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        ULARGE_INTEGER now{};
        const HRESULT hr = _inner->Seek(move, origin, &now);
        if (position)
            *position = now;
        std::lock_guard lock(_mutex);
        // Takes the absolute position the inner stream reports, which works for every origin
        // without repeating the arithmetic here.
        _position = now.QuadPart;
        return hr;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override { return _inner->SetSize(size); }
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
        return _inner->CopyTo(target, size, read, written);
    }
    HRESULT Commit(DWORD flags) override { return _inner->Commit(flags); }
    HRESULT Revert() override { return _inner->Revert(); }
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override {
        return _inner->LockRegion(offset, size, type);
    }
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override {
        return _inner->UnlockRegion(offset, size, type);
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override { return _inner->Stat(stat, flags); }
    HRESULT Clone(IStream** stream) override { return _inner->Clone(stream); }

private:
    std::atomic<ULONG> _references{1};
    ComPtr<IStream> _inner;
    std::mutex _mutex;
    std::vector<Access> _reads;
    uint64_t _position = 0;
};

// Takes any type of one major type at once and counts the samples.
class CountingSink : public CBaseRenderer {
public:
    explicit CountingSink(const GUID& major)
        : CBaseRenderer(fw::MakeGuid("{6D1E0003-2222-4333-8444-555566667703}"), "counting sink", nullptr, nullptr),
          _major(major) {}
    // Looks at the major type alone, so the sink connects whatever coding the demultiplexer offers
    // for its pictures or sound.
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt->majortype == _major ? S_OK : E_FAIL; }
    HRESULT DoRenderSample(IMediaSample*) override {
        ++_samples;
        return S_OK;
    }
    // S_OK tells the base renderer to draw at once. Samples are then neither held until their time
    // nor dropped for being late, and the count can be compared with the number of packets in the
    // file.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    size_t Samples() const { return _samples; }

private:
    GUID _major;
    // Atomic because samples arrive on a streaming thread while the test reads the count from its
    // own.
    std::atomic<size_t> _samples{0};
};

// Lets ffprobe count the packets of one stream as an independent reference. The output is a bare
// number; stoul ignores the line end after it and throws if no number was printed.
size_t ProbedPackets(const std::filesystem::path& file, const char* stream) {
    const auto probe = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-count_packets",
                                          "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", file.string()});
    EXPECT_TRUE(probe.ok()) << probe.output;
    return size_t(std::stoul(probe.output));
}

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted, int skip = 0) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (!pins || pins->Next(1, &pin, &fetched) != S_OK)
            return nullptr;
        PIN_DIRECTION direction{};
        pin->QueryDirection(&direction);
        // skip counts only pins of the wanted direction, because the decrement is not reached for
        // the others. With skip = 1 the first output pin lowers it to 0 and the second is
        // returned. When the pins run out, the result is null.
        if (direction == wanted && skip-- == 0)
            return pin;
    }
}

TEST(FeedSource, ServesAnAviToTheSplitterFromAStream) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("feed");
    const auto avi = folder / "clip.avi";
    // Raw YUY2 video lets the splitter feed the sink with no decoder between them. One second at
    // 25 pictures gives the 25 frames expected at the end.
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=64x48:rate=25:duration=1", "-c:v", "rawvideo", "-pix_fmt",
                                   "yuyv422", avi.string()})
                    .ok());
    const std::vector<uint8_t> bytes = fw::test::ReadFileData(avi);
    auto feed = MakeFeed();
    // A refused null stream must not spoil the filter: the same object takes the real stream right
    // after.
    EXPECT_EQ(feed->SetStream(nullptr), E_FAIL);
    ASSERT_EQ(feed->SetStream(StreamOf(bytes).Get()), S_OK);
    // The module has to be registered before CoCreateInstance can find the splitter's class.
    RegisterModule(MultimediaModule());
    ComPtr<IBaseFilter> splitter;
    ASSERT_EQ(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               splitter.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
    ASSERT_TRUE(test::RunChain({feed.Get(), splitter.Get(), sink.Get()}));
    EXPECT_EQ(sink->Frames().size(), 25u);
}

// A disc title as the title preview plays it: the stream source under the demultiplexer, every picture
// and sound frame out, and a last read that stops short at the end of the stream.
TEST(FeedSource, PlaysADiscTitleThroughTheDemultiplexerToTheLastByte) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("feed");
    const auto vob = folder / "title.vob";
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25",
                                   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2",
                                   "-target", "pal-dvd", vob.string()})
                    .ok());
    const size_t pictures = ProbedPackets(vob, "v:0"), sounds = ProbedPackets(vob, "a:0");
    // Two seconds at 25 pictures a second. The check keeps a truncated clip from making the later
    // comparison of counts meaningless.
    ASSERT_GE(pictures, 50u);
    const std::vector<uint8_t> bytes = fw::test::ReadFileData(vob);

    auto* watched = new WatchedStream(StreamOf(bytes));
    ComPtr<IStream> stream;
    // Attach takes over the reference the object was created with. The raw pointer stays usable to
    // the end of the test because this smart pointer keeps the object alive.
    stream.Attach(watched);
    auto feed = MakeFeed();
    ASSERT_EQ(feed->SetStream(stream.Get()), S_OK);
    RegisterModule(demux::DemuxModule());
    ComPtr<IBaseFilter> demuxer;
    ASSERT_EQ(CoCreateInstance(CLSID_TalverneMpegDemuxer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               demuxer.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<CountingSink> video(new CountingSink(MEDIATYPE_Video)), audio(new CountingSink(MEDIATYPE_Audio));

    RegisterModule(graph::RuntimeModule());
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    graph->AddFilter(feed.Get(), u"Tlvn Stream Source");
    graph->AddFilter(demuxer.Get(), u"Mpeg Demux");
    graph->AddFilter(video.Get(), u"video");
    graph->AddFilter(audio.Get(), u"audio");
    ASSERT_EQ(graph->ConnectDirect(feed->GetPin(0), PinOf(demuxer.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
    // The demultiplexer already has its output pins once its input is connected, pictures first
    // and sound second. Each sink accepts one major type only, so a change in that order fails
    // here and not later in the counts.
    ASSERT_EQ(graph->ConnectDirect(PinOf(demuxer.Get(), PINDIR_OUTPUT, 0).Get(), video->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(demuxer.Get(), PINDIR_OUTPUT, 1).Get(), audio->GetPin(0), nullptr), S_OK);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    // The graph reports completion only after both sinks have seen the end of their stream, so the
    // counts below cover the whole title. The wait is limited to 20 seconds so that a stalled
    // graph fails and does not hang.
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();

    EXPECT_EQ(video->Samples(), pictures);
    EXPECT_EQ(audio->Samples(), sounds);
    // The reads went through to the end of the stream in whole blocks, and the one that reached the
    // end asked for only what was left and succeeded.
    const auto reads = watched->Reads();
    ASSERT_GE(reads.size(), 2u);
    std::ostringstream sizes;
    // The largest request seen is taken as the block size, so the test does not depend on the
    // reader's own constant.
    ULONG block = 0;
    for (const auto& read : reads) {
        sizes << read.position << '+' << read.asked << ' ';
        block = std::max(block, read.asked);
    }
    const auto& last = reads.back();
    EXPECT_EQ(last.position + last.got, bytes.size()) << sizes.str();
    EXPECT_EQ(last.result, S_OK) << sizes.str();
    EXPECT_EQ(last.got, last.asked);
    EXPECT_GT(last.asked, 0u);
    // A last request smaller than a block shows that it was cut to what remained. This needs a
    // title whose length is not a whole number of blocks.
    EXPECT_LT(last.asked, block) << sizes.str();
    graph->RemoveFilter(audio.Get());
    graph->RemoveFilter(video.Get());
    graph->RemoveFilter(demuxer.Get());
    graph->RemoveFilter(feed.Get());
}

TEST(FeedSource, CutsReadsAtTheEndAndHandsFlushedRequestsBack) {
    std::vector<uint8_t> bytes(1000);
    // Each byte holds its index modulo 256, so a value tells where it was read from: byte 900 must
    // be 132.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    auto feed = MakeFeed();
    ASSERT_EQ(feed->SetStream(StreamOf(bytes).Get()), S_OK);
    ComPtr<IAsyncReader> reader;
    ASSERT_EQ(feed->GetPin(0)->QueryInterface(IAsyncReader::kIid, reinterpret_cast<void**>(reader.ReleaseAndGetAddressOf())), S_OK);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CreateMemoryAllocator(&allocator), S_OK);
    // Four buffers of 512 bytes with no alignment or prefix. That holds the 200-byte request
    // below, and the two samples the test keeps do not use the allocator up.
    ALLOCATOR_PROPERTIES props{4, 512, 1, 0}, actual{};
    ASSERT_EQ(allocator->SetProperties(&props, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);

    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    // With nothing requested and no time to wait, the call must return at once with a time-out and
    // not block.
    EXPECT_EQ(reader->WaitForNext(0, &done, &user), VFW_E_TIMEOUT);

    auto tail = Sample(allocator.Get(), 900, 200);  // runs 100 bytes past the end
    // The 7 is the caller's own mark. It must come back with the same sample, which is how a
    // parser tells its requests apart.
    ASSERT_EQ(reader->Request(tail.Get(), 7), S_OK);
    ASSERT_EQ(reader->WaitForNext(5000, &done, &user), S_OK);
    EXPECT_EQ(done, tail.Get());
    EXPECT_EQ(user, 7u);
    EXPECT_EQ(done->GetActualDataLength(), 100);
    REFERENCE_TIME start = 0, stop = 0;
    done->GetTime(&start, &stop);
    // The stop time is cut together with the data length, from position 1100 to 1000. A parser
    // that trusts the time stamps would otherwise count 100 bytes that were not read.
    EXPECT_EQ(stop, 1000 * 10000000LL);
    BYTE* data = nullptr;
    done->GetPointer(&data);
    EXPECT_EQ(data[0], uint8_t(900));

    LONGLONG total = 0;
    reader->Length(&total, nullptr);
    EXPECT_EQ(total, 1000);
    BYTE direct[10];
    // Only 5 of the 10 bytes exist from position 995, which counts as a short success and not as
    // an error.
    EXPECT_EQ(reader->SyncRead(995, 10, direct), S_FALSE);  // a short read on the caller's thread

    // During a flush the reader takes no new request, and a wait with nothing to hand back reports
    // the wrong state, not a time-out as before.
    ASSERT_EQ(reader->BeginFlush(), S_OK);
    auto refused = Sample(allocator.Get(), 0, 10);
    EXPECT_EQ(reader->Request(refused.Get(), 0), VFW_E_WRONG_STATE);
    EXPECT_EQ(reader->WaitForNext(0, &done, &user), VFW_E_WRONG_STATE);
    EXPECT_EQ(reader->EndFlush(), S_OK);
    // Both samples go back to the allocator before it is decommitted, so none of its buffers is
    // still in use then.
    tail.Reset();
    refused.Reset();
    allocator->Decommit();
}

}  // namespace
}  // namespace fw::video
