// The decoder filter's settings, saved state, stream transform contract and flushing.
#include "filters/ac3/ac3_decoder_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "ac3_fixtures.h"
#include "platform/object/stream.h"
#include "support/run_tool.h"

namespace fw::ac3 {
namespace {

// Asks the factory for the stream transform interface directly, with no outer object. The result
// is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
ComPtr<tlvnSeqCD::IStreamTrans> NewDecoder() {
    ComPtr<tlvnSeqCD::IStreamTrans> decoder;
    EXPECT_EQ(CreateAc3DecoderFilter(nullptr, tlvnSeqCD::IStreamTrans::kIid, decoder.ReleaseAndGetVoidAddress()), S_OK);
    return decoder;
}

// Derives the byte rate and block size, so a case names just what it varies. Wave(1, 48000) gives
// 16-bit stereo PCM with 4-byte blocks and 192000 bytes a second.
WAVEFORMATEX Wave(WORD tag, DWORD rate, WORD channels = 2, WORD bits = 16) {
    return WAVEFORMATEX{tag, channels, rate, rate * channels * bits / 8, WORD(channels * bits / 8), bits, 0};
}

TEST(Ac3DecoderFilter, ItsPinsAreCountedWhileAnotherThreadHoldsTheFilterLock) {
    // A peer counts a pin while it holds its own filter's lock (connecting, disconnecting): a count
    // that waited for this filter's lock too would order the two filters' locks both ways.
    auto d = NewDecoder();
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(d->QueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()), S_OK);
    auto* base = dynamic_cast<CBaseFilter*>(filter.Get());
    ASSERT_NE(base, nullptr);
    for (int index = 0; index < base->GetPinCount(); ++index) {
        CBasePin* pin = base->GetPin(index);
        // A promise can be set once, so each pin gets its own.
        std::promise<ULONG> counted;
        std::future<ULONG> count = counted.get_future();
        // Declared outside the locked scope so that the join comes after the lock is released.
        // Joining under the lock would hang for good if the count did wait for it.
        std::thread peer;
        {
            CAutoLock held(base->GetLock());
            peer = std::thread([&] {
                // The pair leaves the pin's count as it was. The value handed back just signals
                // that both calls have returned.
                pin->AddRef();
                counted.set_value(pin->Release());
            });
            // The lock is still held here, so a ready result shows that counting did not need it.
            // EXPECT lets a failure run on to the join; returning early would destroy a joinable
            // thread, which ends the process.
            EXPECT_EQ(count.wait_for(std::chrono::seconds(10)), std::future_status::ready) << index;
        }
        peer.join();
    }
}

TEST(Ac3DecoderFilter, SettingsTakeTheirRangesOnly) {
    auto d = NewDecoder();
    struct Case { LONG id, value; HRESULT result; };
    // Values sit on both sides of a limit where there is one: 1314 takes 3 and refuses 4. The
    // error code depends on the setting, since 3 is E_STREAM_INVALIDARG for 1004 but E_INVALIDARG
    // for 1310. 1308 is the error count that DecodeStream reads, and it cannot be set, even to 0.
    for (const Case c : {Case{1004, 2, S_OK}, Case{1004, 3, E_STREAM_INVALIDARG}, Case{1310, 3, E_INVALIDARG},
                         Case{1314, 3, S_OK}, Case{1314, 4, E_INVALIDARG}, Case{1311, 10001, E_INVALIDARG},
                         Case{1311, 5000, S_OK}, Case{1312, -1, E_INVALIDARG}, Case{1308, 0, E_INVALIDARG},
                         Case{1999, 0, E_INVALIDARG}}) {
        EXPECT_EQ(d->SetParam(c.id, c.value), c.result) << c.id << " " << c.value;
    }
    LONG value = -1;
    EXPECT_EQ(d->GetParam(1311, &value), S_OK);
    EXPECT_EQ(value, 5000);
    // Before the first frame this is a success code other than S_OK. The variable still holds 5000
    // from the read above, so the 0 shows that GetParam wrote it.
    EXPECT_EQ(d->GetParam(1003, &value), S_AC3_NO_STREAM_INFO);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(d->GetParam(1305, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(d->GetParam(1003, nullptr), E_INVALIDARG);
}

TEST(Ac3DecoderFilter, SavedStateRestoresEverySettingAndRefusesAnotherVersion) {
    auto d = NewDecoder();
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(d->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress()), S_OK);
    ULARGE_INTEGER size{};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    // An upper bound for the caller's buffer, not the size written: Save below produces 60 bytes.
    EXPECT_EQ(size.QuadPart, 152u);
    for (auto [id, v] : {std::pair{1004, 1}, {1310, 2}, {1314, 1}, {1311, 2500}, {1312, 7500}, {1313, 1234}}) {
        ASSERT_EQ(d->SetParam(id, v), S_OK);
    }
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    ULARGE_INTEGER end{};
    // Moving by zero from the current place just reports the position, which after Save is the
    // number of bytes written.
    stream->Seek(LARGE_INTEGER{}, 1 /* current */, &end);
    EXPECT_EQ(end.QuadPart, 24u + 36u);

    auto copy = NewDecoder();
    ComPtr<IPersistStream> loader;
    ASSERT_EQ(copy->QueryInterface(IPersistStream::kIid, loader.ReleaseAndGetVoidAddress()), S_OK);
    // Save left the position at the end, and Load reads from where the stream stands.
    stream->Seek(LARGE_INTEGER{}, 0, nullptr);
    ASSERT_EQ(loader->Load(stream.Get()), S_OK);
    for (auto [id, v] : {std::pair{1004, 1}, {1310, 2}, {1314, 1}, {1311, 2500}, {1312, 7500}, {1313, 1234}}) {
        // No setting was saved as -1, so a read that fills nothing in cannot pass for a restored
        // value.
        LONG value = -1;
        copy->GetParam(id, &value);
        EXPECT_EQ(value, v) << id;
    }

    ComPtr<IStream> other;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, other.ReleaseAndGetAddressOf()), S_OK);
    // The stream holds nothing but the integer 1, which Load must refuse. The filter asked is the
    // one that has just accepted a good state.
    ASSERT_EQ(WriteInt(other.Get(), 1), S_OK);
    other->Seek(LARGE_INTEGER{}, 0, nullptr);
    EXPECT_EQ(loader->Load(other.Get()), E_FAIL);
}

TEST(Ac3DecoderFilter, StreamTransformChecksFormatsStateAndRoom) {
    auto d = NewDecoder();
    const WAVEFORMATEX in = Wave(0x92, 48000);
    // All zeros, so the AC-3 sync word 0x0B77 is nowhere in it and no format can be found.
    BYTE probe[64] = {};
    LONG position = 0, length = 0;
    WAVEFORMATEX found{};
    EXPECT_EQ(d->ParseFormat(probe, &position, &length, &found, sizeof found, 0), E_STREAM_FAIL);
    EXPECT_EQ(d->GetInfo(nullptr, nullptr, nullptr, nullptr), E_STREAM_WRONG_STATE);
    // Each output differs from the accepted one in a single respect: one channel, 8 bits, or a
    // rate other than the input's. The refusals must leave the filter uninitialised, or the good
    // Init after them would report a wrong state.
    for (const WAVEFORMATEX& out : {Wave(1, 48000, 1), Wave(1, 48000, 2, 8), Wave(1, 44100)}) {
        EXPECT_EQ(d->Init(&in, sizeof in, &out, sizeof out, 0), E_STREAM_INVALIDARG);
    }
    const WAVEFORMATEX out = Wave(1, 48000);
    ASSERT_EQ(d->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    EXPECT_EQ(d->Init(&in, sizeof in, &out, sizeof out, 0), E_STREAM_WRONG_STATE);
    int frame_bytes = 0, pcm_bytes = 0;
    // Values the caller does not want may be passed as null.
    EXPECT_EQ(d->GetInfo(&frame_bytes, nullptr, &pcm_bytes, nullptr), S_OK);
    // The largest AC-3 frame: 640 kb/s at 32 kHz is 0.048 s of sound, or 30720 bits. The PCM size
    // is 1536 samples of two 16-bit channels, 6144 bytes.
    EXPECT_EQ(frame_bytes, 3840);
    EXPECT_EQ(pcm_bytes, 6144);
    std::vector<BYTE> output(6144);
    // The other calls pass 0 here. Starting from 1 leaves 6143 of the 6144 bytes, one short of a
    // frame's PCM.
    LONG written = 1;
    length = sizeof probe;
    EXPECT_EQ(d->Process(probe, &position, &length, output.data(), &written, 6144, nullptr), E_STREAM_INVALIDARG);
    EXPECT_EQ(length, LONG(sizeof probe)) << "no input is taken";
    EXPECT_EQ(d->Close(), S_OK);
    // The first Close ended the session, so the second finds nothing to close.
    EXPECT_EQ(d->Close(), E_STREAM_WRONG_STATE);
}

TEST(Ac3DecoderFilter, HalfAFrameWaitsForTheOtherHalf) {
    FW_REQUIRE_FFMPEG();
    const auto stream = test::MakeAc3("half.ac3", {"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=0.2", "-ac", "2"}, "384k");
    const auto frames = test::Frames(stream);
    ASSERT_GE(frames.size(), 3u);
    auto d = NewDecoder();
    const WAVEFORMATEX in = Wave(0x92, 48000), out = Wave(1, 48000);
    ASSERT_EQ(d->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    std::vector<BYTE> output(6144);
    // At 384 kb/s and 48 kHz a frame is 1536 bytes, so this call sees 768. The decoder has to keep
    // them, because the next call starts after them.
    LONG position = LONG(frames[0].first), length = LONG(frames[0].second / 2), written = 0;
    EXPECT_EQ(d->Process(stream.data(), &position, &length, output.data(), &written, 6144, nullptr), S_STREAM_NEED_INPUT);
    EXPECT_EQ(written, 0);
    // The position is not set again: Process has moved it past the first half. Subtracting, rather
    // than halving again, keeps the two parts equal to the whole for an odd length too.
    length = LONG(frames[0].second - frames[0].second / 2);
    EXPECT_EQ(d->Process(stream.data(), &position, &length, output.data(), &written, 6144, nullptr),
              S_STREAM_OUTPUT_READY_INPUT_DONE);
    EXPECT_EQ(written, 6144);

    LONG value = 0;
    EXPECT_EQ(d->GetParam(1001, &value), S_OK);
    EXPECT_EQ(value, 384000);
    EXPECT_EQ(d->GetParam(1003, &value), S_OK);
    EXPECT_EQ(value, 2);
}

TEST(Ac3DecoderFilter, FlushForgetsTheOldTail) {
    FW_REQUIRE_FFMPEG();
    const auto loud = test::MakeAc3("loud.ac3", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=0.2", "-ac", "2"}, "192k");
    const auto quiet = test::MakeAc3("quiet.ac3", {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.2"}, "192k");
    // Drives the frame decoder directly, so that Flush is tested without the filter around it.
    Ac3FrameDecoder decoder;
    WorkPlanes work;
    std::vector<int16_t> pcm(2 * kFrameSamples);
    // Stop inside the tone: the encoder's last frame ends in padding and leaves no tail.
    const auto frames = test::Frames(loud);
    // Leaves out the last two frames. Adding to the index avoids subtracting from an unsigned
    // size, which would wrap for a stream of fewer than two frames.
    for (size_t i = 0; i + 2 < frames.size(); ++i) {
        const auto [offset, bytes] = frames[i];
        std::vector<uint8_t> frame(loud.begin() + long(offset), loud.begin() + long(offset + bytes));
        decoder.Decode(frame.data(), uint32_t(bytes), false, work, pcm.data());
    }
    // AC-3 blocks overlap: the second half of a block's output is kept and added to the next one.
    // Without the flush the tone's last half block would sound at the start of the silent frame.
    decoder.Flush();
    const auto [offset, bytes] = test::Frames(quiet)[1];
    std::vector<uint8_t> frame(quiet.begin() + long(offset), quiet.begin() + long(offset + bytes));
    decoder.Decode(frame.data(), uint32_t(bytes), false, work, pcm.data());
    // Looking for a positive peak is enough. A 300 Hz period is 160 samples at 48 kHz, so a
    // leftover of 256 samples would hold more than one full swing.
    EXPECT_EQ(*std::max_element(pcm.begin(), pcm.end()), 0);
}

TEST(Ac3DecoderFilter, ResetForgetsTheOldTailToo) {
    FW_REQUIRE_FFMPEG();
    const auto loud = test::MakeAc3("loud.ac3", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=0.2", "-ac", "2"}, "192k");
    const auto quiet = test::MakeAc3("quiet.ac3", {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.2"}, "192k");
    auto d = NewDecoder();
    const WAVEFORMATEX in = Wave(0x92, 48000), out = Wave(1, 48000);
    // Room for 16 frames, so that a single Process call can decode the whole run of tone frames.
    std::vector<BYTE> output(6144 * 16);
    ASSERT_EQ(d->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    // Stop inside the tone: the encoder's last frame ends in padding and leaves no tail.
    const auto frames = test::Frames(loud);
    ASSERT_GE(frames.size(), 3u);
    // The input ends where the second to last frame starts, so neither of the last two is decoded.
    LONG position = 0, length = LONG(frames[frames.size() - 2].first), written = 0;
    d->Process(loud.data(), &position, &length, output.data(), &written, LONG(output.size()), nullptr);
    ASSERT_GT(written, 0);
    // Close followed by Init is the reset under test; the same filter object is used on both sides
    // of it.
    ASSERT_EQ(d->Close(), S_OK);

    // One frame of silence after the reset: nothing of the tone's overlap may come out with it.
    ASSERT_EQ(d->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    const auto [offset, bytes] = test::Frames(quiet)[1];
    position = LONG(offset), length = LONG(bytes), written = 0;
    EXPECT_EQ(d->Process(quiet.data(), &position, &length, output.data(), &written, 6144, nullptr),
              S_STREAM_OUTPUT_READY_INPUT_DONE);
    ASSERT_EQ(written, 6144);
    const auto* pcm = reinterpret_cast<const int16_t*>(output.data());
    // Checks just the 3072 values of this one frame. The rest of the buffer still holds the tone
    // from the first session.
    EXPECT_EQ(*std::max_element(pcm, pcm + 3072), 0);
}

}  // namespace
}  // namespace fw::ac3
