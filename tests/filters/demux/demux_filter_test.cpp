/*
 * Runs the demultiplexer filter in filter graphs on media that ffmpeg makes, and checks its pins,
 * samples, times, seeking, stream selection and saved state. Data goes from a file, push or
 * growing source through the demultiplexer into recording sinks, whose samples and events the
 * tests then compare with what the ffmpeg arguments imply. Lengths, frame rates and bit rates in
 * the helpers below are therefore tied to the numbers expected further down. Sinks must be
 * connected before the graph runs. Tests that make media start with FW_REQUIRE_FFMPEG, while a few
 * others call the filter or ConvertLpcm directly.
 */
#include "filters/demux/demux_filter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/interfaces/mpeg_demux.h"
#include "demux_fixtures.h"
#include "support/run_tool.h"
#include "platform/object/utf.h"
#include "support/test_home.h"

namespace fw::demux {
namespace {

using test::DemuxGraph;
using test::Event;
using test::MakeMedia;
using test::TestInputs;

// REFERENCE_TIME counts units of 100 ns, so ten million of them make a second.
constexpr REFERENCE_TIME kSecond = 10000000;

std::filesystem::path ProgramStreamWithThreeAudio() {
    auto arguments = TestInputs(6, 3);
    // Without the explicit maps ffmpeg would keep a single audio stream. The group length of 12 is
    // also the bound that the seek test uses for how far before its target the output may begin.
    arguments.insert(arguments.end(), {"-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "mpeg2video",
                                       "-g", "12", "-bf", "2", "-b:v", "2M", "-c:a", "mp2", "-b:a", "192k", "-f",
                                       "vob"});
    return MakeMedia("three_audio.mpg", arguments);
}

std::filesystem::path TransportStream() {
    auto arguments = TestInputs(4, 1);
    // Four seconds at 25 frames a second give the 100 pictures that the junk test counts.
    arguments.insert(arguments.end(), {"-map", "0", "-map", "1", "-c:v", "mpeg2video", "-g", "12", "-b:v", "2M",
                                       "-c:a", "mp2", "-b:a", "192k", "-f", "mpegts"});
    return MakeMedia("single_program.ts", arguments);
}

// Long enough that a live reader, which waits for whole chunks, has plenty to pass on.
std::filesystem::path LongTransportStream() {
    auto arguments = TestInputs(10, 1);
    // Equal minimum and maximum rates hold the video near 6 Mbit/s, about 7.5 MB in ten seconds.
    // The 250 pictures leave a margin over the 200 that the push and growing-file tests wait for.
    arguments.insert(arguments.end(), {"-map", "0", "-map", "1", "-c:v", "mpeg2video", "-g", "12", "-b:v", "6M",
                                       "-minrate", "6M", "-maxrate", "6M", "-bufsize", "2M", "-c:a", "mp2", "-f",
                                       "mpegts"});
    return MakeMedia("long.ts", arguments);
}

ComPtr<IAMStreamSelect> StreamSelect(IBaseFilter* filter) {
    ComPtr<IAMStreamSelect> select;
    // The result code is dropped and callers use the pointer at once, so pass only a filter that
    // offers this interface.
    fw::Query(filter, select.GetAddressOf());
    return select;
}

TEST(DemuxFilter, AnUnconnectedFilterStaysStoppedWithoutSeekingOrPrograms) {
    auto filter = test::NewDemuxFilter();
    EXPECT_EQ(filter->Run(0), S_FALSE);
    // Starts as running, so that the check below passes only if GetState really writes the stopped
    // state.
    FILTER_STATE state = State_Running;
    filter->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(test::PinNames(filter.Get()), std::vector<std::u16string>{u"Input"});

    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(fw::Query(filter.Get(), seeking.GetAddressOf()), E_NOINTERFACE);
    ComPtr<IMPEGDemuxDVBFilter> dvb;
    EXPECT_EQ(fw::Query(filter.Get(), dvb.GetAddressOf()), E_NOINTERFACE);
    DWORD count = 0;
    // Unlike the two interfaces above, stream selection can be had before a connection, but it has
    // nothing to count and fails.
    EXPECT_EQ(StreamSelect(filter.Get())->Count(&count), E_FAIL);

    // Every request for the core makes a new one.
    ComPtr<IMPEGDemux2> first, second;
    ASSERT_EQ(fw::Query(filter.Get(), first.GetAddressOf()), S_OK);
    ASSERT_EQ(fw::Query(filter.Get(), second.GetAddressOf()), S_OK);
    // Both pointers are still held here, so the second object cannot have reused the address of a
    // released first one. COM requires a stable pointer only for IUnknown, which is why two
    // requests may differ.
    EXPECT_NE(first.Get(), second.Get());
}

TEST(DemuxFilter, OneVideoAndThreeAudioStreamsGiveOneVideoAndOneAudioPin) {
    FW_REQUIRE_FFMPEG();
    DemuxGraph graph(ProgramStreamWithThreeAudio());
    ASSERT_EQ(graph.connected, S_OK);
    EXPECT_EQ(test::PinNames(graph.demux.Get()), (std::vector<std::u16string>{u"Input", u"Video", u"Audio"}));

    auto select = StreamSelect(graph.demux.Get());
    DWORD count = 0;
    ASSERT_EQ(select->Count(&count), S_OK);
    // Only the audio streams are listed: the file has four streams, and the video one is not
    // counted.
    EXPECT_EQ(count, 3u);
    for (LONG i = 0; i < 3; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        DWORD flags = 0;
        // Info allocates the media type for the caller, hence the DeleteMediaType in each pass.
        // Null is accepted for the answers that are not wanted.
        ASSERT_EQ(select->Info(i, &type, &flags, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(type->majortype, MEDIATYPE_Audio);
        // Before any choice is made, the first audio stream is the one that feeds the Audio pin.
        EXPECT_EQ(flags, i == 0 ? AMSTREAMSELECTINFO_ENABLED : 0u);
        DeleteMediaType(type);
    }
    // Valid indexes are 0 to 2, so 3 is the first one past the end. The answer is S_FALSE, which
    // the SUCCEEDED macro would take for success: callers must compare with S_OK.
    EXPECT_EQ(select->Info(3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(select->Enable(3, AMSTREAMSELECTENABLE_ENABLE), S_FALSE);

    auto* video = graph.Sink(u"Video");
    auto* audio = graph.Sink(u"Audio");
    ASSERT_TRUE(video && audio);
    ASSERT_EQ(graph.Run(), S_OK);
    EXPECT_TRUE(video->WaitForSamples(10));
    EXPECT_TRUE(audio->WaitForSamples(10));
    // The choice is fixed while the graph runs; the same call is accepted after Stop.
    EXPECT_EQ(select->Enable(1, AMSTREAMSELECTENABLE_ENABLE), VFW_E_WRONG_STATE);
    graph.Stop();
    EXPECT_EQ(select->Enable(1, AMSTREAMSELECTENABLE_ENABLE), S_OK);
    // Zero is what a stream that is not selected reports, so the check below depends on Info
    // having seen the change to stream 1.
    DWORD flags = 0;
    select->Info(1, nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, AMSTREAMSELECTINFO_ENABLED);
}

TEST(DemuxFilter, AProgramStreamPlaysToItsEndWithRisingTimes) {
    FW_REQUIRE_FFMPEG();
    DemuxGraph graph(ProgramStreamWithThreeAudio());
    ASSERT_EQ(graph.connected, S_OK);
    auto* video = graph.Sink(u"Video");
    auto* audio = graph.Sink(u"Audio");
    ASSERT_EQ(graph.Run(), S_OK);
    // Waiting for the end of both streams, and not for a number of samples, is what makes the
    // exact picture count below meaningful.
    ASSERT_TRUE(video->WaitForEnd());
    ASSERT_TRUE(audio->WaitForEnd());
    graph.Stop();

    const auto pictures = video->Samples();
    EXPECT_EQ(pictures.size(), 150u);  // 6 s at 25 frames a second
    // An empty list must end the test here, because front() on it would be undefined.
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(pictures.front().sync);
    EXPECT_TRUE(pictures.front().discontinuity);
    const auto sounds = audio->Samples();
    ASSERT_FALSE(sounds.empty());
    // Times count from the earliest stream's first frame.
    EXPECT_EQ(std::min(pictures.front().start, sounds.front().start), 0);
    // Layer II at 48 kHz: 1152 samples, 24 ms a frame.
    EXPECT_NEAR(double(sounds.size()), 6.0 / 0.024, 3.0);
    // Begins at 1 because each frame is compared with the one before it. Equal times fail as well,
    // and the first bad index is printed.
    for (size_t i = 1; i < sounds.size(); ++i)
        ASSERT_GT(sounds[i].start, sounds[i - 1].start) << i;
}

TEST(DemuxFilter, ASeekFlushesAndStartsANewSegmentAtASyncFrame) {
    FW_REQUIRE_FFMPEG();
    DemuxGraph graph(ProgramStreamWithThreeAudio());
    ASSERT_EQ(graph.connected, S_OK);
    auto* video = graph.Sink(u"Video");
    graph.Sink(u"Audio");
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(fw::Query(graph.demux.Get(), seeking.GetAddressOf()), S_OK);
    LONGLONG duration = 0, stop = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    ASSERT_EQ(seeking->GetStopPosition(&stop), S_OK);
    // Until a caller sets a stop position, it is the end of the file.
    EXPECT_EQ(duration, stop);
    // Six seconds, with a fifth of a second of slack either way.
    EXPECT_NEAR(double(duration), 6.0 * kSecond, 0.2 * kSecond);

    // The sink renders at once: let the run end, so that only the seek's calls follow.
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(video->WaitForEnd());
    // Drops the recorded events along with the samples: the check after the next call expects an
    // empty event list.
    video->Clear();

    // Flags that give no position move nothing.
    LONGLONG position = 3 * kSecond;
    // A flush would show up in the sink's event list, so an empty list proves that the call did
    // not disturb the stream.
    EXPECT_EQ(seeking->SetPositions(&position, AM_SEEKING_NoPositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_TRUE(video->Events().empty());

    // The graph is still running, so streaming starts again by itself after the seek, and the sink
    // gets a second end of stream to wait for.
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_TRUE(video->WaitForEnd());
    graph.Stop();
    const auto events = video->Events();
    // Four events are the least needed for the indexes 0 to 3 used below.
    ASSERT_GE(events.size(), 4u);
    // The order matters to a downstream filter: it first discards what it holds, then accepts data
    // again, then learns of the new segment, and only after that gets a sample.
    EXPECT_EQ(events[0].kind, Event::kBeginFlush);
    EXPECT_EQ(events[1].kind, Event::kEndFlush);
    EXPECT_EQ(events[2].kind, Event::kNewSegment);
    // Times start again from zero after a seek, and do not continue from the position in the file:
    // the target was 3 s, yet both the segment and its first sample start at 0.
    EXPECT_EQ(events[2].start, 0);
    ASSERT_EQ(events[3].kind, Event::kSample);
    EXPECT_TRUE(events[3].discontinuity);
    EXPECT_TRUE(events[3].sync);
    EXPECT_EQ(events[3].start, 0);
    // The group that covers the target, with its headers; the pictures after it follow in their
    // decoding slots to the end. Frame 75 is at 3 s, and its group starts at most 12 frames before.
    const auto& first = events[3].bytes;
    ASSERT_GE(first.size(), 4u);
    // 00 00 01 B3 is the start code of an MPEG video sequence header, without which a decoder
    // could not begin here.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xB3}));
    const auto pictures = video->Samples();
    // At most 87 pictures: the 75 from the target to the end and up to 12 from the start of its
    // group. The next line sets the lower bound, 75, which a target that opens a group would give.
    EXPECT_LE(pictures.size(), 150u - 75u + 12u);
    EXPECT_GE(pictures.size(), 150u - 75u);
    // One frame lasts 400000 units, so picture 1 must start at 400000 and picture 2 at 800000,
    // with no gap or repeat.
    for (size_t i = 0; i < pictures.size(); ++i)
        ASSERT_EQ(pictures[i].start, REFERENCE_TIME(i) * kSecond / 25) << i;

    // A position past the end is refused, and the refusal is what the caller hears.
    position = 60 * kSecond;
    EXPECT_TRUE(FAILED(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, 0)));
}

TEST(DemuxFilter, ATransportStreamBehindJunkAlignsAndPlaysItsOnlyProgram) {
    FW_REQUIRE_FFMPEG();
    // 1000 is not a multiple of the 188-byte packet length: five packets take 940 bytes and 60 are
    // left over. Packets therefore do not begin at multiples of 188 in the file, and the filter
    // has to find the first one.
    DemuxGraph graph(test::Prefixed(TransportStream(), 1000));
    ASSERT_EQ(graph.connected, S_OK);
    EXPECT_EQ(test::PinNames(graph.demux.Get()), (std::vector<std::u16string>{u"Input", u"Video", u"Audio"}));
    auto* video = graph.Sink(u"Video");
    auto* audio = graph.Sink(u"Audio");
    ASSERT_TRUE(video && audio);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(video->WaitForEnd());
    ASSERT_TRUE(audio->WaitForEnd());
    graph.Stop();
    EXPECT_EQ(video->Samples().size(), 100u);
    EXPECT_FALSE(audio->Samples().empty());
    // ffmpeg starts the audio 0.1 s before the video: the video's first time counts from the audio.
    EXPECT_EQ(video->Samples().front().start, 1200000);

    ComPtr<IMPEGDemuxDVBFilter> dvb;
    ASSERT_EQ(fw::Query(graph.demux.Get(), dvb.GetAddressOf()), S_OK);
    // All start at zero, which none of the expected answers is, so a call that wrote nothing would
    // be noticed.
    LONG programs = 0, program = 0, video_pid = 0, audio_pid = 0;
    EXPECT_EQ(dvb->GetProgramCount(&programs), S_OK);
    EXPECT_EQ(programs, 1);
    EXPECT_EQ(dvb->GetSelection(&program, &video_pid, &audio_pid), S_OK);
    // 1, 0x100 and 0x101 are the numbers ffmpeg gives by default to the first program and its
    // first two streams, in the order of the maps.
    EXPECT_EQ(program, 1);
    EXPECT_EQ(video_pid, 0x100);
    EXPECT_EQ(audio_pid, 0x101);
}

TEST(DemuxFilter, TheRemultiplexPinCarriesAProgramStreamThatFfprobeReads) {
    FW_REQUIRE_FFMPEG();
    DemuxGraph graph(TransportStream());
    ASSERT_EQ(graph.connected, S_OK);
    ComPtr<IMPEGDemuxDVBFilter> dvb;
    ASSERT_EQ(fw::Query(graph.demux.Get(), dvb.GetAddressOf()), S_OK);
    // The extra pins are asked for once the input is connected and before the graph runs, so that
    // a sink can still be attached to them.
    ASSERT_EQ(dvb->EnablePsMux(), S_OK);
    EXPECT_EQ(dvb->EnablePsMux(), S_OK);  // once only
    EXPECT_EQ(dvb->EnableTsPassthrough(), S_OK);
    // The whole list is compared, so a second remultiplex pin from the repeated EnablePsMux call
    // would fail here.
    EXPECT_EQ(test::PinNames(graph.demux.Get()),
              (std::vector<std::u16string>{u"Input", u"Video", u"Audio", u"ISO 13818-1", u"TS-Data"}));
    graph.Sink(u"Video");
    graph.Sink(u"Audio");
    // TS-Data is left unconnected on purpose of the list check alone; the run must still reach its
    // end without it.
    auto* remux = graph.Sink(u"ISO 13818-1");
    ASSERT_TRUE(remux);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(remux->WaitForEnd());
    graph.Stop();

    std::vector<uint8_t> bytes;
    // The pin delivers the stream in pieces, and only their bytes joined in order of arrival make
    // up the file.
    for (const auto& sample : remux->Samples())
        bytes.insert(bytes.end(), sample.bytes.begin(), sample.bytes.end());
    // Guards the reads of bytes 0 to 13 below.
    ASSERT_GT(bytes.size(), 14u);
    // 00 00 01 BA is the start code of a pack, with which a program stream begins.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xBA}));
    // The top two bits are 01 in an MPEG-2 pack header; an MPEG-1 one has 0010 in the top four
    // bits and would give 0 here.
    EXPECT_EQ(bytes[4] >> 6, 1);       // an MPEG-2 pack header
    EXPECT_EQ(bytes[13] & 0x07, 0);    // with no stuffing: 14 bytes
    const auto path = fw::test::ProcessHome().MakeFolder("remux") / "program.mpg";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffprobe opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto probe = fw::test::RunTool({"ffprobe", "-v", "error", "-show_entries", "format=format_name:stream=codec_name",
                                          "-of", "compact", path.string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_NE(probe.output.find("mpeg2video"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("format_name=mpeg"), std::string::npos) << probe.output;
}

// A new graph in which the source feeds a new demultiplexer.
void SourceIntoDemux(IBaseFilter* source, LPCWSTR name, ComPtr<IGraphBuilder>& graph, ComPtr<IBaseFilter>& demux) {
    // Must come before CoCreateInstance, which can only create classes that are already
    // registered. The graph and the filter go back through reference parameters because the ASSERT
    // macros need a function that returns void. They leave only this function, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    test::RegisterModules();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph.ReleaseAndGetVoidAddress()), S_OK);
    demux = test::NewDemuxFilter();
    graph->AddFilter(source, name);
    graph->AddFilter(demux.Get(), u"demux");
    // ConnectDirect puts no other filter in between, so the demultiplexer itself must accept what
    // the source offers.
    ASSERT_EQ(graph->ConnectDirect(test::PinNamed(source, u"").Get(), test::PinNamed(demux.Get(), u"Input").Get(),
                                   nullptr), S_OK);
}

// Well under the first refill of a megabyte, which a pushed stream must not wait for.
std::filesystem::path ShortTransportStream() {
    auto arguments = TestInputs(2, 1);
    // Two seconds at 1 Mbit/s are about 250 KB of video.
    arguments.insert(arguments.end(), {"-map", "0", "-map", "1", "-c:v", "mpeg2video", "-g", "12", "-b:v", "1M",
                                       "-c:a", "mp2", "-f", "mpegts"});
    return MakeMedia("short.ts", arguments);
}

// Plays a transport stream file through a push source and waits until both sinks have the wanted
// number of samples. That number must be at least 1, since the first picture is examined at the
// end.
void PushAndRecord(const std::filesystem::path& file, size_t pictures_wanted) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> demux;
    // 18800 bytes are exactly 100 transport packets of 188 bytes.
    ComPtr<test::PushSource> source(new test::PushSource(file, MEDIASUBTYPE_MPEG2_TRANSPORT, 18800));
    ASSERT_NO_FATAL_FAILURE(SourceIntoDemux(source.Get(), u"push", graph, demux));
    // Pushed data cannot be sought, and gets the fixed formats: MPEG-2 video 720 x 576, 48 kHz audio.
    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(fw::Query(demux.Get(), seeking.GetAddressOf()), E_NOINTERFACE);
    ComPtr<IPin> video_pin = test::PinNamed(demux.Get(), u"Video");
    ASSERT_TRUE(video_pin);
    AM_MEDIA_TYPE* type = nullptr;
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(video_pin->EnumMediaTypes(&types), S_OK);
    ULONG fetched = 0;
    // The first type offered is the one the pin prefers. It belongs to the caller, who frees it
    // below.
    ASSERT_EQ(types->Next(1, &type, &fetched), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_MPEG2_VIDEO);
    EXPECT_EQ(reinterpret_cast<const MPEG2VIDEOINFO*>(type->pbFormat)->hdr.bmiHeader.biWidth, 720);
    DeleteMediaType(type);

    ComPtr<test::RecordingSink> video(new test::RecordingSink), audio(new test::RecordingSink);
    graph->AddFilter(video.Get(), u"video");
    graph->AddFilter(audio.Get(), u"audio");
    ASSERT_EQ(graph->ConnectDirect(video_pin.Get(), test::PinNamed(video.Get(), u"In").Get(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(test::PinNamed(demux.Get(), u"Audio").Get(), test::PinNamed(audio.Get(), u"In").Get(),
                                   nullptr), S_OK);
    // Without a reference clock nothing waits for presentation times, so the test runs as fast as
    // the data can be handled.
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    ASSERT_EQ(graph.As<IMediaControl>()->Run(), S_OK);
    // EXPECT and not ASSERT: if the wait fails, the graph is still stopped before the test goes
    // on.
    EXPECT_TRUE(video->WaitForSamples(pictures_wanted));
    EXPECT_TRUE(audio->WaitForSamples(pictures_wanted));
    graph.As<IMediaControl>()->Stop();
    const auto pictures = video->Samples();
    ASSERT_GE(pictures.size(), pictures_wanted);
    EXPECT_TRUE(pictures.front().discontinuity);
    const std::vector<uint8_t> sequence_start{0, 0, 1, 0xB3};
    // The output must begin with a sequence header even though the stream is pushed and cannot be
    // rewound to find one.
    EXPECT_EQ(std::vector<uint8_t>(pictures.front().bytes.begin(), pictures.front().bytes.begin() + 4), sequence_start);
}

TEST(DemuxFilter, PushedTransportStreamBytesComeOutOnTheFixedFormatPins) {
    FW_REQUIRE_FFMPEG();
    {
        // The braces end this trace before the second run, so that failures there are labelled
        // only as short.
        SCOPED_TRACE("long");
        PushAndRecord(LongTransportStream(), 200);
    }
    // Guards the premise of the second run: if the file grew to 0x100000 bytes or more, it would
    // no longer show that little data is enough.
    ASSERT_LT(std::filesystem::file_size(ShortTransportStream()), 0x100000u);
    SCOPED_TRACE("short");
    // Half of the 50 pictures in two seconds, so the check does not depend on how the last ones
    // are flushed out.
    PushAndRecord(ShortTransportStream(), 25);
}

// A live program stream whose pictures have the size and rate assumed for pushed MPEG-2 and only
// another bit rate, as an encoder card sends it: its first picture brings the stream's own format,
// which a multiplexer set to a disc's limits must be able to check.
TEST(DemuxFilter, APushedStreamsFirstPictureCarriesTheFormatOfItsOwnSequenceHeader) {
    FW_REQUIRE_FFMPEG();
    const auto file = MakeMedia("pushed_dvd.mpg",
                                {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=2", "-c:v",
                                 "mpeg2video", "-g", "12", "-b:v", "6M", "-minrate", "6M", "-maxrate", "6M",
                                 "-bufsize", "1835k", "-an", "-f", "vob"});
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> demux;
    ComPtr<test::PushSource> source(new test::PushSource(file, MEDIASUBTYPE_MPEG2_PROGRAM, 16384));
    ASSERT_NO_FATAL_FAILURE(SourceIntoDemux(source.Get(), u"push", graph, demux));
    // The file is made with -an and has no audio, so a video sink is all the graph needs.
    ComPtr<test::RecordingSink> video(new test::RecordingSink);
    graph->AddFilter(video.Get(), u"video");
    ASSERT_EQ(graph->ConnectDirect(test::PinNamed(demux.Get(), u"Video").Get(), test::PinNamed(video.Get(), u"In").Get(),
                                   nullptr), S_OK);
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    ASSERT_EQ(graph.As<IMediaControl>()->Run(), S_OK);
    EXPECT_TRUE(video->WaitForSamples(25));
    graph.As<IMediaControl>()->Stop();
    const auto pictures = video->Samples();
    ASSERT_FALSE(pictures.empty());
    // The new format has to arrive with the first sample itself; on a later one, a downstream
    // filter would already have handled a picture under the assumed format.
    EXPECT_TRUE(pictures.front().type_changed);
    EXPECT_EQ(pictures.front().width, 720);
    // Agrees with the -b:v and -maxrate values of 6M given to ffmpeg above, so changing those
    // means changing this.
    EXPECT_EQ(pictures.front().bit_rate, 6000000u);
}

TEST(DemuxFilter, ATransportStreamThatIsStillBeingWrittenIsOpenedAndPlays) {
    FW_REQUIRE_FFMPEG();
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> demux;
    ComPtr<test::GrowingStreamSource> source(new test::GrowingStreamSource(LongTransportStream()));
    ASSERT_NO_FATAL_FAILURE(SourceIntoDemux(source.Get(), u"recorder", graph, demux));
    // Read as a transport stream, though it was not scanned.
    ComPtr<IMPEGDemuxDVBFilter> dvb;
    ASSERT_EQ(fw::Query(demux.Get(), dvb.GetAddressOf()), S_OK);
    LONG programs = -1;
    // Only the success of the call is checked, not the number of programs.
    EXPECT_EQ(dvb->GetProgramCount(&programs), S_OK);
    ComPtr<test::RecordingSink> video(new test::RecordingSink);
    graph->AddFilter(video.Get(), u"video");
    ASSERT_EQ(graph->ConnectDirect(test::PinNamed(demux.Get(), u"Video").Get(), test::PinNamed(video.Get(), u"In").Get(),
                                   nullptr), S_OK);
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    ASSERT_EQ(graph.As<IMediaControl>()->Run(), S_OK);
    // Waits for a number of pictures and not for the end of the stream: 200 of the 250 in the
    // ten-second file.
    EXPECT_TRUE(video->WaitForSamples(200));
    graph.As<IMediaControl>()->Stop();
    EXPECT_GE(video->Samples().size(), 200u);
}

TEST(DemuxFilter, SavedPinsAndProgramComeBackAtTheNextConnection) {
    FW_REQUIRE_FFMPEG();
    ComPtr<IStream> saved;
    // TRUE hands the memory to the stream, which frees it on its last release.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, saved.GetAddressOf()), S_OK);
    {
        // The block destroys the first graph and its filter, so that nothing but the saved bytes
        // can carry the settings over.
        DemuxGraph graph(TransportStream());
        ComPtr<IMPEGDemuxDVBFilter> dvb;
        ASSERT_EQ(fw::Query(graph.demux.Get(), dvb.GetAddressOf()), S_OK);
        ASSERT_EQ(dvb->EnablePsMux(), S_OK);
        ASSERT_EQ(dvb->EnableTsPassthrough(), S_OK);
        // The file's own program is number 1, so a saved choice of 7 matches nothing in it; the
        // connection below has to succeed all the same.
        ASSERT_EQ(dvb->SelectProgram(7, 0x100, 0x101), S_OK);
        ASSERT_EQ(graph.demux.As<IPersistStream>()->Save(saved.Get(), TRUE), S_OK);
    }
    STATSTG stat{};
    // STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free.
    saved->Stat(&stat, STATFLAG_NONAME);
    // The exact size is checked, so a change to the saved layout shows up here.
    EXPECT_EQ(stat.cbSize.QuadPart, 24u + 24u);
    LARGE_INTEGER start{};
    // Save leaves the position behind the last byte written; without going back, Load would find
    // nothing to read.
    saved->Seek(start, STREAM_SEEK_SET, nullptr);

    test::RegisterModules();
    auto filter = test::NewDemuxFilter();
    // Load comes before the connection, since the saved pins are expected to appear when the input
    // is connected.
    ASSERT_EQ(filter.As<IPersistStream>()->Load(saved.Get()), S_OK);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IBaseFilter> source;
    // The path is converted because the graph takes UTF-16 strings.
    ASSERT_EQ(graph->AddSourceFilter(Utf8ToUtf16(TransportStream().string()).c_str(), u"source", &source), S_OK);
    graph->AddFilter(filter.Get(), u"demux");
    ASSERT_EQ(graph->ConnectDirect(test::PinNamed(source.Get(), u"").Get(), test::PinNamed(filter.Get(), u"Input").Get(),
                                   nullptr), S_OK);
    const auto names = test::PinNames(filter.Get());
    // Looks up the two optional pins by name, so their place among the other pins does not matter
    // here.
    EXPECT_NE(std::find(names.begin(), names.end(), u"TS-Data"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"ISO 13818-1"), names.end());
}

TEST(DemuxFilter, ReportsTheSeekingItHasAlwaysReported) {
    FW_REQUIRE_FFMPEG();
    DemuxGraph graph(ProgramStreamWithThreeAudio());
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(fw::Query(graph.demux.Get(), seeking.GetAddressOf()), S_OK);
    struct Case {
        DWORD asked, answer;
        HRESULT hr;
    };
    // The answer holds those of the asked bits that are supported: S_OK if that is all of them,
    // S_FALSE if some, E_FAIL if none. For example 0x19 is 0x10 + 0x08 + 0x01; 0x10 is not
    // supported, so 0x09 comes back with S_FALSE.
    for (const Case& c : {Case{0x2F, 0x2F, S_OK}, Case{0x03, 0x03, S_OK}, Case{0x19, 0x09, S_FALSE},
                          Case{0x40, 0x00, E_FAIL}}) {
        // A copy, because the call overwrites the bits it is given.
        DWORD bits = c.asked;
        EXPECT_EQ(seeking->CheckCapabilities(&bits), c.hr) << c.asked;
        EXPECT_EQ(bits, c.answer) << c.asked;
    }
    EXPECT_EQ(seeking->CheckCapabilities(nullptr), E_POINTER);
    EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
    // An unsupported format is a plain no when asked about, but an error when a caller tries to
    // set it.
    EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), E_INVALIDARG);
    // Only the first output pin answers for the filter.
    ComPtr<IMediaSeeking> on_video, on_audio;
    EXPECT_EQ(fw::Query(test::PinNamed(graph.demux.Get(), u"Video").Get(), on_video.GetAddressOf()), S_OK);
    EXPECT_EQ(fw::Query(test::PinNamed(graph.demux.Get(), u"Audio").Get(), on_audio.GetAddressOf()), E_NOINTERFACE);
}

TEST(DemuxFilter, TakesMpegByteStreamsOnly) {
    auto filter = test::NewDemuxFilter();
    // InputPin belongs to the class and not to the COM interface, so the pointer is cast down from
    // IBaseFilter. This holds only while NewDemuxFilter creates a CDemuxNGFilter.
    auto* demux = static_cast<CDemuxNGFilter*>(static_cast<IBaseFilter*>(filter.Get()));
    CMediaType type(&MEDIATYPE_Stream);
    // GUID_NULL is accepted too: a source that does not know what its bytes are may still connect.
    for (const GUID* subtype : {&MEDIASUBTYPE_MPEG2_TRANSPORT, &MEDIASUBTYPE_MPEG2_PROGRAM, &MEDIASUBTYPE_MPEG1System,
                                &GUID_NULL, &MEDIASUBTYPE_ProgramLpcmMpeg2}) {
        type.SetSubtype(subtype);
        EXPECT_EQ(demux->InputPin()->CheckMediaType(&type), S_OK);
    }
    // These name single video or audio streams, which have no system layer to take apart.
    for (const GUID* subtype : {&MEDIASUBTYPE_MPEG2_VIDEO, &MEDIASUBTYPE_MPEG1Audio}) {
        type.SetSubtype(subtype);
        EXPECT_EQ(demux->InputPin()->CheckMediaType(&type), S_FALSE);
    }
    // A fitting subtype does not help when the major type is wrong.
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    EXPECT_EQ(demux->InputPin()->CheckMediaType(&type), S_FALSE);
}

TEST(DemuxFilter, TurnsLpcmIntoLittleEndianPcm) {
    const std::vector<uint8_t> lpcm24{0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF};
    // Six bytes is the largest result below. Each call overwrites the buffer from the start, so
    // after a shorter result only the first four bytes are compared.
    std::vector<uint8_t> out(6);
    // Format 5 cuts 24-bit samples to 16 bits: 12 34 56 loses its low byte 56 and becomes 34 12,
    // so six bytes turn into four.
    EXPECT_EQ(ConvertLpcm(5, lpcm24.data(), lpcm24.size(), out.data()), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
    // Format 1 keeps all 24 bits and reverses the three bytes of each sample, so the length stays
    // the same.
    EXPECT_EQ(ConvertLpcm(1, lpcm24.data(), lpcm24.size(), out.data()), 6u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB}));
    // Format 2 reads the same bytes as 16-bit samples: 12 34 and 56 AB become 34 12 and AB 56.
    EXPECT_EQ(ConvertLpcm(2, lpcm24.data(), 4, out.data()), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0x34, 0x12, 0xAB, 0x56}));
}

}  // namespace
}  // namespace fw::demux
