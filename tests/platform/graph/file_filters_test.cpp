// The asynchronous file source and the file writer, against files made here.

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "platform/object/utf.h"
#include "support/test_home.h"
#include "test_filters.h"

namespace fw::graph::test {
namespace {

// Byte i holds i * 7 + 3 cut to eight bits, so a test can work out what any offset must contain.
// Offset 100 gives 703, which is stored as 191.
std::string MakeFile(const std::string& name, size_t bytes) {
    const auto path = fw::test::ProcessHome().MakeFolder("files") / name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < bytes; ++i)
        out.put(char(i * 7 + 3));
    return path.string();
}

// Takes the first pin the filter lists, and returns null if there is none.
ComPtr<IPin> OnlyPin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    pins->Next(1, &pin, &fetched);
    return pin;
}

TEST(AsyncFileSource, TellsTheKindOfAFileByItsBytesBeforeItsName) {
    const auto path = fw::test::ProcessHome().MakeFolder("kinds") / "sound.dat";
    {
        std::ofstream out(path, std::ios::binary);
        // The length is given because the text contains zero bytes, where a plain string write
        // would stop. The extension says nothing about sound, so the subtype checked below has to
        // come from these bytes.
        out.write("RIFF\0\0\0\0WAVEfmt ", 16);
    }
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     source.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, source.As<IFileSourceFilter>()->Load(fw::Utf8ToUtf16(path.string()).c_str(), nullptr));
    AM_MEDIA_TYPE mt{};
    LPOLESTR name = nullptr;
    // Both results belong to the caller: the name is freed at once, the type's format block at the
    // end.
    ASSERT_EQ(S_OK, source.As<IFileSourceFilter>()->GetCurFile(&name, &mt));
    CoTaskMemFree(name);
    EXPECT_EQ(MEDIASUBTYPE_WAVE, mt.subtype);
    FreeMediaType(mt);
}

TEST(AsyncFileSource, ReadsRequestsInOrderAndSynchronously) {
    const std::string path = MakeFile("source.avi", 10000);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     source.ReleaseAndGetVoidAddress()));
    auto loader = source.As<IFileSourceFilter>();
    // A failed Load must leave the filter usable, as the same one loads a real file next.
    EXPECT_FALSE(SUCCEEDED(loader->Load(u"/no/such/file.avi", nullptr)));
    ASSERT_EQ(S_OK, loader->Load(fw::Utf8ToUtf16(path).c_str(), nullptr));
    auto pin = OnlyPin(source.Get());
    ASSERT_TRUE(pin);
    AM_MEDIA_TYPE* mt = nullptr;
    ComPtr<IEnumMediaTypes> types;
    pin->EnumMediaTypes(&types);
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, types->Next(1, &mt, &fetched));
    EXPECT_EQ(MEDIATYPE_Stream, mt->majortype);
    // The file holds only the counting pattern, with no RIFF header, so here the kind comes from
    // the extension.
    EXPECT_EQ(MEDIASUBTYPE_Avi, mt->subtype);
    DeleteMediaType(mt);

    auto reader = pin.As<IAsyncReader>();
    ASSERT_TRUE(reader);
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(S_OK, reader->Length(&total, &available));
    EXPECT_EQ(10000, total);
    BYTE bytes[16];
    EXPECT_EQ(S_OK, reader->SyncRead(100, 16, bytes));
    EXPECT_EQ(BYTE(100 * 7 + 3), bytes[0]);
    // Only 10 bytes remain from 9990 to the end at 10000. The short read is reported as S_FALSE, a
    // success code.
    EXPECT_EQ(S_FALSE, reader->SyncRead(9990, 16, bytes)) << "fewer bytes than asked at the end";

    // Four buffers of 1000 bytes, enough for the three requests that are outstanding together.
    ALLOCATOR_PROPERTIES props{4, 1000, 1, 0};
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, reader->RequestAllocator(nullptr, &props, &allocator));
    ASSERT_EQ(S_OK, allocator->Commit());
    for (int i = 0; i < 3; ++i) {
        IMediaSample* sample = nullptr;
        ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
        // The reader takes file positions as sample times, in bytes multiplied by UNITS. Request 2
        // covers bytes 2000 to 3000 and starts at 20,000,000,000, too large for 32 bits, hence the
        // cast before multiplying.
        REFERENCE_TIME start = REFERENCE_TIME(i) * 1000 * UNITS, end = start + 1000 * UNITS;
        sample->SetTime(&start, &end);
        ASSERT_EQ(S_OK, reader->Request(sample, DWORD_PTR(i)));
    }
    for (int i = 0; i < 3; ++i) {
        IMediaSample* sample = nullptr;
        // 99 is none of the tags used, so a call that left it unset would be noticed.
        DWORD_PTR user = 99;
        ASSERT_EQ(S_OK, reader->WaitForNext(1000, &sample, &user));
        EXPECT_EQ(DWORD_PTR(i), user);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        EXPECT_EQ(BYTE(i * 1000 * 7 + 3), data[0]);
        EXPECT_EQ(1000, sample->GetActualDataLength());
        // This is the reference from GetBuffer, which travelled through the reader. Releasing it
        // returns the buffer to the allocator.
        sample->Release();
    }
    // A flush hands back what is pending at once.
    IMediaSample* sample = nullptr;
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    REFERENCE_TIME start = 0, end = 1000 * UNITS;
    sample->SetTime(&start, &end);
    reader->Request(sample, 7);
    reader->BeginFlush();
    IMediaSample* back = nullptr;
    DWORD_PTR user = 0;
    // The infinite wait does not hang, because the flush has already begun. The error code still
    // comes with a sample, which the caller must release.
    EXPECT_EQ(VFW_E_WRONG_STATE, reader->WaitForNext(INFINITE, &back, &user));
    EXPECT_EQ(sample, back);
    back->Release();
    reader->EndFlush();
    allocator->Decommit();
}

// Pushes blocks with their byte positions as media times, the last one first.
class BlockStream : public CSourceStream {
public:
    // Starts at the highest block and counts down, so a writer that just appended would put the
    // blocks in reverse.
    BlockStream(CSource* filter, int blocks)
        : CSourceStream("blocks", nullptr, filter, u"Out"), _blocks(blocks), _next(blocks - 1) {}
    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = CMediaType(&MEDIATYPE_Stream);
        return S_OK;
    }
    // One block fits one buffer. FillBuffer writes 256 bytes, so the two sizes must change
    // together.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 2;
        request->cbBuffer = 256;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        // S_FALSE tells the base class that the stream is over, and it then sends the end of
        // stream.
        if (_next < 0)
            return S_FALSE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::fill(data, data + 256, BYTE(_next));
        sample->SetActualDataLength(256);
        // Plain byte positions, not multiplied by UNITS as in the reader's requests. Block 7 runs
        // from 1792 to 2048 and is sent first.
        LONGLONG start = LONGLONG(_next) * 256, end = start + 256;
        sample->SetMediaTime(&start, &end);
        --_next;
        return S_OK;
    }

private:
    int _blocks;
    int _next;
};

class BlockSource : public CSource {
public:
    explicit BlockSource(int blocks) : CSource("blocks", nullptr, kTestSourceClsid) {
        // Not lost: the stream's base constructor adds it to the filter, which deletes it in its
        // own destructor.
        new BlockStream(this, blocks);
    }
};

TEST(FileWriter, WritesEachSampleAtItsPositionAndCompletes) {
    const auto path = fw::test::ProcessHome().MakeFolder("written") / "out.bin";
    auto graph = NewGraph();
    ComPtr<BlockSource> source(new BlockSource(8));
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     writer.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK,
              writer.As<IFileSinkFilter>()->SetFileName(fw::Utf8ToUtf16(path.string()).c_str(), nullptr));
    graph->AddFilter(source.Get(), u"blocks");
    graph->AddFilter(writer.Get(), u"writer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(OnlyPin(source.Get()).Get(), OnlyPin(writer.Get()).Get(), nullptr));
    ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(10000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    // Stops the graph before the file is opened for reading.
    graph.As<IMediaControl>()->Stop();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(8u * 256u, bytes.size());
    // Byte i must equal its block number: 0 for the first 256 bytes and 7 for the last 256, though
    // block 7 arrived first.
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(char(i / 256), bytes[i]) << i;
}

}  // namespace
}  // namespace fw::graph::test
