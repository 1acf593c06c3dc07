#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "common/graph/egraph.h"
#include "common/interfaces/capture_filters.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/allocator.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/fixed_type_pin.h"
#include "support/test_home.h"

// How the AVI writers of a capture end their file when samples still come: after both streams
// ended, and in the stop itself, where a sample that got past the pin waits while the index is
// written. Nothing may land after the index, and a stop that went well reports no error.

namespace fw {
namespace {

constexpr LONG kVideoBytes = 144000;  // a PAL DV frame
constexpr LONG kAudioBytes = 3840;  // 20 ms of 48 kHz stereo

CMediaType DvType() {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_dvsd);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = 400000;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = 720;
    vih.bmiHeader.biHeight = 576;
    vih.bmiHeader.biCompression = MakeFourCC('d', 'v', 's', 'd');
    vih.bmiHeader.biSizeImage = kVideoBytes;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
    return mt;
}

CMediaType PcmType() {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 48000;
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = 4;
    wave.nAvgBytesPerSec = 192000;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof(wave));
    return mt;
}

// The test's own upstream: a video and a sound pin of fixed types, whose samples the test hands on.
class Feeder final : public CBaseFilter {
public:
    class Out final : public test::FixedTypeOutputPin {
    public:
        Out(Feeder* filter, CCritSec* lock, LPCWSTR name, CMediaType type)
            : FixedTypeOutputPin("feeder out", filter, lock, nullptr, name, std::move(type), kAudioBytes) {}
    };

    Feeder()
        : CBaseFilter("feeder", nullptr, &_lock, GUID_NULL),
          _video(this, &_lock, u"Video", DvType()),
          _audio(this, &_lock, u"Audio", PcmType()) {}
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_video : index == 1 ? &_audio : nullptr; }
    Out& Pin(int index) { return index == 0 ? _video : _audio; }

private:
    CCritSec _lock;
    Out _video;
    Out _audio;
};

// A sample that, once the pin has looked at the graph's state, waits for the test's word before it
// goes on to the writer.
class HeldSample final : public CMediaSample {
public:
    explicit HeldSample(std::vector<BYTE>& bytes)
        : CMediaSample("held", nullptr, nullptr, bytes.data(), LONG(bytes.size())) {
        SetActualDataLength(LONG(bytes.size()));
        SetSyncPoint(TRUE);
    }
    HRESULT GetProperties(DWORD size, BYTE* properties) override {
        {
            std::unique_lock lock(_mutex);
            _inside = true;
            _changed.notify_all();
            _changed.wait(lock, [this] { return _go; });
        }
        return CMediaSample::GetProperties(size, properties);
    }
    void WaitInside() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _inside; });
    }
    void Go() {
        std::lock_guard lock(_mutex);
        _go = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _inside = false;
    bool _go = false;
};

// Bytes of `frame`'s value; a video frame is laid out as a PAL DV frame, each DIF block's ID naming
// its place (the DV sink writes only DV frames).
std::vector<BYTE> FrameBytes(LONG size, int frame) {
    std::vector<BYTE> bytes(static_cast<size_t>(size), static_cast<BYTE>(frame));
    if (size != kVideoBytes)
        return bytes;
    for (size_t block = 0; block < bytes.size() / 80; ++block) {
        const size_t sequence = block / 150, index = block % 150;
        BYTE section = 4, number = 0;
        if (index == 0)
            section = 0;
        else if (index < 3)
            section = 1, number = BYTE(index - 1);
        else if (index < 6)
            section = 2, number = BYTE(index - 3);
        else if ((index - 6) % 16 == 0)
            section = 3, number = BYTE((index - 6) / 16);
        else
            number = BYTE((index - 6) - (index - 6) / 16 - 1);
        BYTE* id = &bytes[block * 80];
        id[0] = BYTE(section << 5 | 0x1F);
        id[1] = BYTE(sequence << 4 | 0x07);
        id[2] = number;
    }
    bytes[3] = 0xBF;  // 625 lines
    return bytes;
}

HRESULT Send(IMemInputPin* pin, LONG size, int frame) {
    std::vector<BYTE> bytes = FrameBytes(size, frame);
    ComPtr<IMediaSample> sample(new CMediaSample("sent", nullptr, nullptr, bytes.data(), size));
    sample->SetActualDataLength(size);
    sample->SetSyncPoint(TRUE);
    return pin->Receive(sample.Get());
}

std::vector<BYTE> Bytes(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

DWORD U32(const std::vector<BYTE>& bytes, size_t at) {
    DWORD v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The video stream header's frame count.
DWORD VideoLength(const std::vector<BYTE>& file) {
    for (size_t at = 12; at + 48 < file.size() && at < 16384; ++at)
        if (std::memcmp(&file[at], "strh", 4) == 0 && std::memcmp(&file[at + 8], "vids", 4) == 0)
            return U32(file, at + 8 + 32);
    return 0;
}

struct Writer {
    const char* name;
    bool through_mux;  // the AVI multiplexer with a file writer behind it, else the DV sink
};

class AviWriterEnd : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        RegisterModule(graph::RuntimeModule());
        RegisterModule(MultimediaModule());
        RegisterModule(capturefilters::CaptureFiltersModule());
        ASSERT_TRUE(graph.CoCreateInstance());
        path = home.Root() / "end \xC3\xA9.avi";
        ASSERT_TRUE(feeder_filter.Attach(static_cast<IBaseFilter*>(feeder.Get()), graph, "feeder"));
        EFilter sink;
        if (GetParam().through_mux) {
            EFilter mux(graph, CLSID_AviDest, "AVI Muxer", 0);
            sink = EFilter(graph, CLSID_FileWriter, "File Writer", 0);
            ASSERT_TRUE(mux.IsValid() && sink.IsValid());
            ASSERT_TRUE(graph.Connect(feeder_filter.GetOutputPin(0), mux.GetInputPin(0), 0));
            ASSERT_TRUE(graph.Connect(feeder_filter.GetOutputPin(1), mux.GetInputPin(1), 0));
            ASSERT_TRUE(graph.Connect(mux.GetOutputPin(0), sink.GetInputPin(0), 0));
        } else {
            sink = EFilter(graph, CLSID_DvSink, "VX Sink", 0);
            ASSERT_TRUE(sink.IsValid());
            ASSERT_TRUE(graph.Connect(feeder_filter.GetOutputPin(0), sink.GetInputPin(0), 0));
            ASSERT_TRUE(graph.Connect(feeder_filter.GetOutputPin(1), sink.GetInputPin(1), 0));
        }
        ASSERT_TRUE(sink.QueryInterface(IFileSinkFilter::kIid, file.ReleaseAndGetVoidAddress()));
        ASSERT_EQ(file->SetFileName(Utf8ToUtf16(path.string()).c_str(), nullptr), S_OK);
        ASSERT_TRUE(graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress()) == S_OK);
        ASSERT_TRUE(SUCCEEDED(graph.Run()));
    }
    void TearDown() override {
        graph.Stop();
        graph.DisconnectAll();
    }

    IMemInputPin* Input(int pin) { return feeder->Pin(pin).InputPin(); }
    void SendFrames(int count) {
        for (int frame = 0; frame < count; ++frame) {
            ASSERT_EQ(Send(Input(0), kVideoBytes, frame), S_OK);
            ASSERT_EQ(Send(Input(1), kAudioBytes, frame), S_OK);
        }
    }
    // The error events the graph heard.
    int Errors() {
        int errors = 0;
        LONG code = 0;
        LONG_PTR one = 0, two = 0;
        while (events->GetEvent(&code, &one, &two, 0) == S_OK) {
            errors += code == EC_ERRORABORT;
            events->FreeEventParams(code, one, two);
        }
        return errors;
    }
    // The file ends with its RIFF, and its video header counts every frame chunk in it.
    void ExpectWhole(DWORD frames) {
        const std::vector<BYTE> file = Bytes(path);
        ASSERT_GT(file.size(), 12u);
        EXPECT_EQ(file.size(), size_t(8 + U32(file, 4))) << "bytes after the file's end";
        EXPECT_EQ(VideoLength(file), frames);
        DWORD chunks = 0;
        for (size_t at = 0; at + 8 <= file.size(); ++at)
            if (std::memcmp(&file[at], "00dc", 4) == 0 && U32(file, at + 4) == DWORD(kVideoBytes))
                ++chunks;
        EXPECT_EQ(chunks, frames);
    }

    test::TestHome home;
    std::filesystem::path path;
    EGraphBuilder graph;
    ComPtr<Feeder> feeder{new Feeder};
    EFilter feeder_filter;
    ComPtr<IMediaEvent> events;
    ComPtr<IFileSinkFilter> file;
};

TEST_P(AviWriterEnd, SamplesAfterBothStreamsEndedAreNotWritten) {
    SendFrames(5);
    EXPECT_EQ(feeder->Pin(0).DeliverEndOfStream(), S_OK);
    EXPECT_EQ(feeder->Pin(1).DeliverEndOfStream(), S_OK);
    const std::vector<BYTE> finished = Bytes(path);
    EXPECT_NE(Send(Input(0), kVideoBytes, 5), S_OK);
    EXPECT_NE(Send(Input(1), kAudioBytes, 5), S_OK);
    EXPECT_EQ(Bytes(path), finished);
    graph.Stop();
    ExpectWhole(5);
    EXPECT_EQ(Errors(), 0);
}

TEST_P(AviWriterEnd, ASampleHeldAcrossTheStopIsRefusedWithoutAnError) {
    SendFrames(4);
    std::vector<BYTE> bytes = FrameBytes(kVideoBytes, 0x44);
    ComPtr<HeldSample> held(new HeldSample(bytes));
    HRESULT late = S_OK;
    std::thread upstream([&] { late = Input(0)->Receive(held.Get()); });
    held->WaitInside();
    // A capture through the multiplexer ends its streams before the stop, as the graph stops the
    // file writer behind it first; the DV sink finishes its file in the stop.
    if (GetParam().through_mux) {
        EXPECT_EQ(feeder->Pin(0).DeliverEndOfStream(), S_OK);
        EXPECT_EQ(feeder->Pin(1).DeliverEndOfStream(), S_OK);
    }
    graph.Stop();
    const std::vector<BYTE> stopped = Bytes(path);
    held->Go();
    upstream.join();
    EXPECT_NE(late, S_OK);
    EXPECT_EQ(Bytes(path), stopped);
    ExpectWhole(4);
    EXPECT_EQ(Errors(), 0);
    // The next run writes its file, as before.
    path = home.Root() / "next.avi";
    ASSERT_EQ(file->SetFileName(Utf8ToUtf16(path.string()).c_str(), nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    SendFrames(2);
    EXPECT_EQ(feeder->Pin(0).DeliverEndOfStream(), S_OK);
    EXPECT_EQ(feeder->Pin(1).DeliverEndOfStream(), S_OK);
    graph.Stop();
    ExpectWhole(2);
}

INSTANTIATE_TEST_SUITE_P(Writers, AviWriterEnd,
                         ::testing::Values(Writer{"DvSink", false}, Writer{"AviMux", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fw
