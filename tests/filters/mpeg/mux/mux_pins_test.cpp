// The multiplexer's input pins: what they take, how the spare pin comes and goes, the stream ids
// they ask for, and set-ups and deliveries that fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "../video_stream_fixtures.h"
#include "common/codec/media_types.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "mux_fixtures.h"
#include "support/run_tool.h"

namespace fw::mpeg::test {
namespace {

CMediaType PcmType() {
    const WAVEFORMATEX format = PcmWaveFormat(48000, 16, 2);
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
    return type;
}

size_t CountStartingWith(const std::vector<std::u16string>& names, const std::u16string& prefix) {
    return size_t(std::count_if(names.begin(), names.end(), [&](const auto& n) { return n.rfind(prefix, 0) == 0; }));
}

TEST(MpegMuxPins, TakeMpegAudioGrowASparePinAndKeepOneFree) {
    FW_REQUIRE_FFMPEG();
    const auto mp2 = MakeMp2("pins48", 48000, 192000, 0.5);
    auto graph = NewGraph();
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    graph->AddFilter(mux.Get(), u"mux");
    ComPtr<ChunkSource> pcm(new ChunkSource(PcmType(), {}));
    ComPtr<ChunkSource> audio(new ChunkSource(Mp2Type(mp2), Chunks(mp2, 4096)));
    graph->AddFilter(pcm.Get(), u"pcm");
    graph->AddFilter(audio.Get(), u"audio");
    auto in1 = PinNamed(mux.Get(), u"AudioIn1");
    const CMediaType pcm_type = PcmType(), mp2_type = Mp2Type(mp2);
    EXPECT_EQ(S_FALSE, in1->QueryAccept(&pcm_type));
    EXPECT_TRUE(FAILED(graph->ConnectDirect(PinOf(pcm.Get(), PINDIR_OUTPUT).Get(), in1.Get(), nullptr)));

    // A VCD takes only 44.1 kHz layer II.
    ComPtr<IGetSetParam> params;
    mux->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    ASSERT_EQ(S_OK, params->SetParam(kMuxPreset, 2));
    EXPECT_EQ(S_FALSE, in1->QueryAccept(&mp2_type));
    ASSERT_EQ(S_OK, params->SetParam(kMuxFamily, 4));
    ASSERT_EQ(S_OK, params->SetParam(kMuxFamily, 3));
    EXPECT_EQ(S_OK, in1->QueryAccept(&mp2_type));

    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(audio.Get(), PINDIR_OUTPUT).Get(), in1.Get(), nullptr));
    EXPECT_EQ(1u, CountStartingWith(PinNames(mux.Get()), u"AudioIn2"));
    graph->Disconnect(PinOf(audio.Get(), PINDIR_OUTPUT).Get());
    graph->Disconnect(in1.Get());
    in1.Reset();
    PinNames(mux.Get());
    EXPECT_EQ(1u, CountStartingWith(PinNames(mux.Get()), u"AudioIn"));
}

TEST(MpegMuxPins, VideoPinsTestThePresetsLimits) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        int width, height;
        const char* rate;
        LONG preset;
        bool accepted;
    } cases[] = {
        {"svcd-limit", 480, 576, "2600k", 3, true},
        {"svcd-over", 480, 576, "2601k", 3, false},
        {"vcd-mpeg2", 352, 288, "1150k", 2, false},
        {"dvd-d1", 720, 576, "8000k", 4, true},
        {"dvd-odd-size", 640, 480, "8000k", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto video = MakeVideo(c.name, c.width, c.height, 2,
                                     std::string("-c:v mpeg2video -b:v 1000k -maxrate ") + c.rate + " -bufsize 1835008");
        auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
        ComPtr<IGetSetParam> params;
        mux->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
        ASSERT_EQ(S_OK, params->SetParam(kMuxPreset, c.preset));
        const CMediaType type = MpegVideoType(video.stream, true);
        EXPECT_EQ(c.accepted ? S_OK : S_FALSE, PinNamed(mux.Get(), u"VideoIn1")->QueryAccept(&type));
    }
}

TEST(MpegMuxPins, VideoWhoseHeaderStatesNoBitRateIsRefused) {
    FW_REQUIRE_FFMPEG();
    const auto video = MakeVideo("no-rate", 720, 576, 2, "-c:v mpeg2video -b:v 4000k");
    CMediaType type = MpegVideoType(video.stream, true);
    // bit_rate_value: the 18 bits after the frame rate code in the stored sequence header.
    const uint8_t* header = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(S_OK, SequenceHeaderOf(type, &header, &length));
    uint8_t* bytes = type.pbFormat + (header - type.pbFormat);
    bytes[8] = bytes[9] = 0;
    bytes[10] &= 0x3F;
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    EXPECT_EQ(S_FALSE, PinNamed(mux.Get(), u"VideoIn1")->QueryAccept(&type));
}

TEST(MpegMuxPins, PinsKeepTheStreamIdsTheyAskFor) {
    FW_REQUIRE_FFMPEG();
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    auto pin_params = [&](const std::u16string& name) {
        ComPtr<IGetSetParam> params;
        PinNamed(mux.Get(), name)->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
        return params;
    };
    LONG value = 0;
    auto audio = pin_params(u"AudioIn1");
    audio->SetParam(kMuxProgramNumber, 0xC3);
    audio->SetParam(kMuxProgramNumber, 0x45);
    audio->GetParam(kMuxProgramNumber, &value);
    EXPECT_EQ(0xC3, value);
    auto video = pin_params(u"VideoIn1");
    video->SetParam(kMuxProgramNumber, 0x1E5);
    video->SetParam(kMuxProgramNumber, 0xC0);
    video->GetParam(kMuxProgramNumber, &value);
    EXPECT_EQ(0x1E5, value);
    EXPECT_EQ(E_POINTER, video->GetParam(kMuxProgramNumber, nullptr));
}

// A sink whose input takes the first sample and refuses every later one, as a full disk would.
constexpr CLSID kRefusingSinkClsid = MakeGuid("{3A0C5E14-77B2-4F1D-9E60-5D2B7C81A4F3}");

class RefusingSink : public CBaseFilter {
public:
    RefusingSink() : CBaseFilter("refusing sink", nullptr, &_lock, kRefusingSinkClsid), _pin(this, &_lock) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_pin : nullptr; }
    int Seen() const { return _pin.seen.load(); }

private:
    class Input : public CBaseInputPin {
    public:
        Input(CBaseFilter* filter, CCritSec* lock) : CBaseInputPin("refusing input", filter, lock, nullptr, u"In") {}
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
        HRESULT Receive(IMediaSample* sample) override {
            const HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK)
                return hr;
            return ++seen == 1 ? S_OK : E_FAIL;
        }
        std::atomic<int> seen{0};
    };
    CCritSec _lock;
    Input _pin;
};

struct Failure {
    const char* what;
    std::vector<std::pair<LONG, LONG>> settings;
    bool second_audio_same_id;
};

TEST(MpegMuxPins, SetUpsThatCannotWorkAreRefusedAndAFailedDeliveryEndsTheRun) {
    FW_REQUIRE_FFMPEG();
    const auto mp2 = MakeMp2("fail", 48000, 192000, 2.0);
    const Failure refused[] = {
        {"no packet in a pack to estimate from", {{kMuxPacketsPerPack, 0}}, false},
        {"a fixed rate with no bound", {{kMuxVariableRate, 0}, {kMuxRateBound, 0}}, false},
        {"two streams on one id", {}, true},
    };
    for (const Failure& f : refused) {
        SCOPED_TRACE(f.what);
        auto graph = NewGraph();
        auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
        ComPtr<IGetSetParam> params;
        mux->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
        // The generic program stream, where these settings are the filter's to take.
        ASSERT_EQ(S_OK, params->SetParam(kMuxPreset, 6));
        for (const auto& [id, value] : f.settings)
            ASSERT_EQ(S_OK, params->SetParam(id, value));
        graph->AddFilter(mux.Get(), u"mux");
        // Audio alone goes out as an audio program stream.
        ComPtr<RecordingRenderer> renderer(new RecordingRenderer(MEDIATYPE_Audio));
        graph->AddFilter(renderer.Get(), u"renderer");
        std::vector<ComPtr<ChunkSource>> sources;
        for (int i = 0; i < (f.second_audio_same_id ? 2 : 1); ++i) {
            sources.emplace_back(new ChunkSource(Mp2Type(mp2), Chunks(mp2, 4096)));
            graph->AddFilter(sources.back().Get(), u"audio");
            const std::u16string name = i == 0 ? u"AudioIn1" : u"AudioIn2";
            ComPtr<IGetSetParam> pin;
            PinNamed(mux.Get(), name)->QueryInterface(IGetSetParam::kIid, pin.ReleaseAndGetVoidAddress());
            pin->SetParam(kMuxProgramNumber, 0xC3);
            ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(sources.back().Get(), PINDIR_OUTPUT).Get(),
                                                 PinNamed(mux.Get(), name).Get(), nullptr));
        }
        ASSERT_EQ(S_OK, graph->ConnectDirect(PinNamed(mux.Get(), u"MPEG PS").Get(),
                                             PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
        EXPECT_EQ(E_INVALIDARG, graph.As<IMediaControl>()->Run());
        graph.As<IMediaControl>()->Stop();
        EXPECT_TRUE(renderer->Samples().empty());
    }

    // Bytes the consumer refused are not passed over: the run ends with that error.
    auto graph = NewGraph();
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    ComPtr<IGetSetParam> params;
    mux->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    graph->AddFilter(mux.Get(), u"mux");
    ComPtr<RefusingSink> sink(new RefusingSink);
    graph->AddFilter(sink.Get(), u"sink");
    ComPtr<ChunkSource> source(new ChunkSource(Mp2Type(mp2), Chunks(mp2, 4096)));
    graph->AddFilter(source.Get(), u"audio");
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                         PinNamed(mux.Get(), u"AudioIn1").Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinNamed(mux.Get(), u"MPEG PS").Get(),
                                         PinOf(sink.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
    EXPECT_EQ(EC_ERRORABORT, code);
    graph.As<IMediaControl>()->Stop();
    EXPECT_EQ(2, sink->Seen());
}

}  // namespace
}  // namespace fw::mpeg::test

namespace fw::mpeg::test {
namespace {

class Sink : public ComObject<tlvnMPEG::IBufferSink> {
public:
    HRESULT BufferConsumed(const uint8_t* data) override {
        returned.push_back(data);
        return S_OK;
    }
    std::vector<const uint8_t*> returned;
};

TEST(MpegMuxPins, PushFacesAnswerOnlyInPushModeAndTheFilterHandsPushedBuffersBack) {
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    ComPtr<tlvnSplicer::ISplicerMult> splicer;
    ASSERT_EQ(S_OK, mux->QueryInterface(tlvnSplicer::ISplicerMult::kIid, splicer.ReleaseAndGetVoidAddress()));
    ComPtr<tlvnMPEG::IPushStream> audio;
    PinNamed(mux.Get(), u"AudioIn1")->QueryInterface(tlvnMPEG::IPushStream::kIid, audio.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(audio);
    const uint8_t data[4] = {};
    tlvnMPEG::PushDescriptor info;
    info.type = 1;
    EXPECT_EQ(VFW_E_WRONG_STATE, audio->SetOwner(nullptr));
    EXPECT_EQ(VFW_E_WRONG_STATE, audio->Push(data, &info));
    EXPECT_EQ(VFW_E_WRONG_STATE, audio->End());
    EXPECT_EQ(E_POINTER, splicer->Open(nullptr, nullptr));

    // The filter itself takes no data: a pushed buffer goes straight back to its owner.
    ComPtr<Sink> sink(new Sink);
    ASSERT_EQ(S_OK, splicer->SetOwner(sink.Get()));
    EXPECT_EQ(E_INVALIDARG, splicer->Push(data, &info));
    EXPECT_EQ((std::vector<const uint8_t*>{data}), sink->returned);
    EXPECT_EQ(S_OK, splicer->End());

    // Streams are found by the id their pin asks for.
    ComPtr<IGetSetParam> pin;
    PinNamed(mux.Get(), u"AudioIn1")->QueryInterface(IGetSetParam::kIid, pin.ReleaseAndGetVoidAddress());
    pin->SetParam(kMuxProgramNumber, 0xC2);
    ComPtr<tlvnMPEG::IPushStream> found;
    EXPECT_EQ(S_OK, splicer->GetStreamPush(0xC2, &found));
    EXPECT_EQ(audio.Get(), found.Get());
    EXPECT_EQ(E_NOINTERFACE, splicer->GetStreamPush(0xC5, &found));
    EXPECT_EQ(E_POINTER, splicer->GetStreamPush(0xC2, nullptr));
}

// Takes what the multiplexer pushes and gives each buffer back at once, as a file writer does.
class PushTarget : public ComObject<tlvnMPEG::IPushStream> {
public:
    HRESULT SetOwner(tlvnMPEG::IBufferSink* sink) override {
        owner = sink;
        return S_OK;
    }
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor*) override {
        if (owner) owner->BufferConsumed(data);
        return S_OK;
    }
    HRESULT End() override { return S_OK; }
    ComPtr<tlvnMPEG::IBufferSink> owner;
};

// The multiplexer pushes from a pool of five buffers, so the sink it is opened on must be able to
// hand each one back: opening gives it the output pin's buffer sink.
TEST(MpegMuxPins, OpeningAPushSinkLetsItGiveTheBuffersBack) {
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    ComPtr<tlvnSplicer::ISplicerMult> splicer;
    ASSERT_EQ(S_OK, mux->QueryInterface(tlvnSplicer::ISplicerMult::kIid, splicer.ReleaseAndGetVoidAddress()));
    std::vector<uint8_t> block(604, 0);
    block[0] = uint8_t(block.size() & 0xFF);
    block[1] = uint8_t(block.size() >> 8);
    block[4] = 3;  // a program stream
    ComPtr<PushTarget> target(new PushTarget);
    ASSERT_EQ(S_OK, splicer->Open(target.Get(), reinterpret_cast<const tlvnSplicer::SpliceParamBlock*>(block.data())));
    ComPtr<tlvnMPEG::IBufferSink> pin_sink;
    PinNamed(mux.Get(), u"MPEG PS")->QueryInterface(tlvnMPEG::IBufferSink::kIid, pin_sink.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(pin_sink);
    EXPECT_EQ(target->owner.Get(), pin_sink.Get());
    EXPECT_EQ(S_OK, splicer->End());
}

// Keeps what the multiplexer pushes, on the output pin's own thread, until that pin ends it. It
// refuses more than `limit` bytes, so a multiplex that never ends stops on a failed delivery
// instead of filling memory. Like the file writer, it does not hold its owner.
class CollectingTarget : public ComObject<tlvnMPEG::IPushStream> {
public:
    HRESULT SetOwner(tlvnMPEG::IBufferSink* sink) override {
        owner = sink;
        return S_OK;
    }
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override {
        std::lock_guard<std::mutex> guard(lock);
        const bool over = bytes.size() + info->length > limit;
        if (!over)
            bytes.insert(bytes.end(), data, data + info->length);
        if (owner) owner->BufferConsumed(data);
        return over ? E_FAIL : S_OK;
    }
    HRESULT End() override {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        changed.notify_all();
        return S_OK;
    }
    bool WaitForEnd() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return ended; });
    }
    tlvnMPEG::IBufferSink* owner = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    std::vector<uint8_t> bytes;
    size_t limit = 64u << 20;
};

struct PushRun {
    HRESULT push = S_OK;  // the first failed push
    HRESULT end = E_FAIL;
    std::vector<uint8_t> bytes;
};

// Opens a program-stream multiplex on a collecting target and pushes `stream` into its first video
// pin in pieces of 64 KB, as a producer without a media type does.
PushRun PushVideo(const std::vector<uint8_t>& stream) {
    PushRun run;
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    ComPtr<tlvnSplicer::ISplicerMult> splicer;
    EXPECT_EQ(S_OK, mux->QueryInterface(tlvnSplicer::ISplicerMult::kIid, splicer.ReleaseAndGetVoidAddress()));
    std::vector<uint8_t> block(604, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block[at + i] = uint8_t(v >> (8 * i));
    };
    block[0] = uint8_t(block.size() & 0xFF);
    block[1] = uint8_t(block.size() >> 8);
    put(4, 3);            // a program stream
    put(488, 10080000);   // rate bound
    put(492, 2048);       // pack size
    put(496, 1);          // padded packs
    put(500, 1);          // packets per pack
    put(524, 1);          // video pins
    put(540, 1);          // audio pins
    ComPtr<CollectingTarget> target(new CollectingTarget);
    if (splicer->Open(target.Get(), reinterpret_cast<const tlvnSplicer::SpliceParamBlock*>(block.data())) != S_OK) {
        ADD_FAILURE() << "open";
        return run;
    }
    ComPtr<IGetSetParam> params;
    PinNamed(mux.Get(), u"VideoIn1")->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    params->SetParam(kMuxProgramNumber, 0xE0);
    ComPtr<tlvnMPEG::IPushStream> video;
    EXPECT_EQ(S_OK, splicer->GetStreamPush(0xE0, &video));
    ComPtr<Sink> sink(new Sink);
    EXPECT_EQ(S_OK, video->SetOwner(sink.Get()));
    EXPECT_EQ(S_OK, splicer->SetOwner(sink.Get()));
    for (size_t at = 0; at < stream.size(); at += 65536) {
        tlvnMPEG::PushDescriptor info;
        info.type = tlvnMPEG::kPushVideo;
        info.length = uint32_t(std::min<size_t>(65536, stream.size() - at));
        run.push = video->Push(stream.data() + at, &info);
        if (run.push != S_OK)
            break;
    }
    EXPECT_EQ(S_OK, video->End());
    run.end = splicer->End();
    if (SUCCEEDED(run.end)) {
        EXPECT_TRUE(target->WaitForEnd()) << target->bytes.size();
    }
    std::lock_guard<std::mutex> guard(target->lock);
    run.bytes = target->bytes;
    return run;
}

// A pushed stream brings its sequence header with its data: the multiplex is set up from it and
// ends with the stream (it used to be set up before the header came, at a rate of nothing, and
// padded for ever). Pictures without any header cannot be set up: the push and the end say so and
// nothing is written.
TEST(MpegMuxPins, PushedVideoIsSetUpFromItsFirstSequenceHeader) {
    FW_REQUIRE_FFMPEG();
    const auto video = MakeVideo("pushed", 352, 288, 50, "-c:v mpeg2video -b:v 2000k -g 12 -bf 2");
    const PushRun run = PushVideo(video.stream);
    EXPECT_EQ(S_OK, run.push);
    EXPECT_EQ(S_OK, run.end);
    ASSERT_FALSE(run.bytes.empty());
    EXPECT_EQ(0u, run.bytes.size() % 2048);
    // Two seconds of pictures and at most one of start delay, at the 10080000 bit/s rate bound.
    EXPECT_LT(run.bytes.size(), 3u * 10080000 / 8 + 2 * 2048) << run.bytes.size();
    const auto demuxed = DemuxWithFfmpeg(WriteFile("pushed.mpg", run.bytes), "v:0", "m2v");
    ASSERT_GE(demuxed.size(), video.stream.size());
    EXPECT_TRUE(std::equal(video.stream.begin(), video.stream.end(), demuxed.begin()));

    const auto pictures = CodedPictures(video.stream);
    ASSERT_GT(pictures.size(), 3u);
    std::vector<uint8_t> headless;
    for (size_t i = 1; i < pictures.size(); ++i) {
        const auto& p = pictures[i];
        const uint8_t picture_code[4] = {0, 0, 1, 0};
        auto start = std::search(p.begin(), p.end(), picture_code, picture_code + 4);
        headless.insert(headless.end(), start, p.end());
    }
    ASSERT_GT(headless.size(), 300000u);  // more than the cache holds
    const PushRun bad = PushVideo(headless);
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, bad.push);
    EXPECT_TRUE(FAILED(bad.end));
    EXPECT_TRUE(bad.bytes.empty());
}

}  // namespace
}  // namespace fw::mpeg::test
