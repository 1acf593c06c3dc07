// Seeking on the multiplexer's output pin goes to every connected input's upstream pin, and the
// answers are combined.

#include <gtest/gtest.h>

#include "common/interfaces/mpeg_codec.h"
#include "mux_fixtures.h"
#include "platform/graph/position.h"
#include "platform/graph/source.h"
#include "support/run_tool.h"

namespace fw::mpeg::test {
namespace {

constexpr CLSID kSeekableSourceClsid = MakeGuid("{6E4B1A93-2C57-4D8E-B0F1-9A3C5D7E2B46}");
// REFERENCE_TIME counts units of 100 nanoseconds, so ten million of them make one second.
constexpr REFERENCE_TIME kSecond = 10000000;

// A source whose pin seeks over a stream of a set duration and playing rate.
class SeekableSource : public CSource {
public:
    // `mute`: the pin cannot say what it can do (GetCapabilities fails).
    SeekableSource(const CMediaType& type, REFERENCE_TIME duration, double rate, bool mute = false)
        : CSource("seekable source", nullptr, kSeekableSourceClsid) {
        HRESULT hr = S_OK;
        // The pointer is not kept here: the stream's base constructor adds the pin to the filter
        // it is given, and CSource deletes its pins when it is destroyed.
        new Stream(this, &hr, type, duration, rate, mute);
    }

private:
    class Seeking : public CSourceSeeking {
    public:
        Seeking(IUnknown* owner, CCritSec* lock, REFERENCE_TIME duration, double rate, bool mute)
            : CSourceSeeking("seeking", owner, nullptr, lock), _mute(mute) {
            // These go straight into the base's members, so none of the Change hooks runs. A stop
            // equal to the duration selects the whole stream.
            m_rtDuration = duration;
            m_rtStop = duration;
            m_dRateSeeking = rate;
        }
        // A mute pin fails and leaves `*capabilities` unwritten, so the multiplexer has to judge
        // by the result code. Otherwise the base answers with absolute, forward and backward
        // seeking plus reading the stop and the duration. Reading the current position is not
        // among them, and two tests below rely on that.
        HRESULT GetCapabilities(DWORD* capabilities) override {
            return _mute ? E_NOTIMPL : CSourceSeeking::GetCapabilities(capabilities);
        }
        // The base requires these three hooks. They accept any change and do nothing, because this
        // source has no data whose position or speed could change.
        HRESULT ChangeStart() override { return S_OK; }
        HRESULT ChangeStop() override { return S_OK; }
        HRESULT ChangeRate() override { return S_OK; }

    private:
        bool _mute;
    };
    class Stream : public CSourceStream {
    public:
        Stream(SeekableSource* filter, HRESULT* hr, const CMediaType& type, REFERENCE_TIME duration, double rate,
               bool mute)
            : CSourceStream("seekable stream", hr, filter, u"Out"),
              _type(type),
              _seeking(GetOwner(), &_lock, duration, rate, mute) {}
        // IMediaSeeking is answered by the member object. It was built with the pin as its owner,
        // so references taken on it count on the pin and keep both alive.
        HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
            if (iid == IMediaSeeking::kIid)
                return _seeking.NonDelegatingQueryInterface(iid, object);
            return CSourceStream::NonDelegatingQueryInterface(iid, object);
        }
        HRESULT GetMediaType(CMediaType* mt) override {
            *mt = _type;
            return S_OK;
        }
        // Only the exact type given at construction connects.
        HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == _type ? S_OK : E_FAIL; }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            request->cBuffers = 1;
            request->cbBuffer = 4096;
            ALLOCATOR_PROPERTIES actual{};
            return allocator->SetProperties(request, &actual);
        }
        // S_FALSE ends the stream at once. The tests in this file connect pins and ask questions
        // but never run the graph.
        HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }

    private:
        CMediaType _type;
        // Declared before `_seeking`, which is given its address: members are built in this order
        // and destroyed in reverse, so the lock outlives its user.
        CCritSec _lock;
        Seeking _seeking;
    };
};

ComPtr<IMediaSeeking> OutputSeeking(IBaseFilter* mux) {
    ComPtr<IMediaSeeking> seeking;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(S_OK, PinNamed(mux, u"MPEG PS")->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress()));
    return seeking;
}

TEST(MpegMuxSeeking, WithNoInputEverythingIsPossibleAndNothingLong) {
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    auto seeking = OutputSeeking(mux.Get());
    DWORD caps = 0;
    EXPECT_EQ(S_OK, seeking->GetCapabilities(&caps));
    // 63 sets the six lowest capability bits, from absolute seeking to reading the duration. With
    // no input connected there is nothing to mask any of them away.
    EXPECT_EQ(63u, caps);
    // Starting from -1 proves that the zero below was really written.
    LONGLONG duration = -1;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(0, duration);
    double rate = 0;
    EXPECT_EQ(S_OK, seeking->GetRate(&rate));
    EXPECT_EQ(1.0, rate);
    // With nothing upstream to ask, the pin itself refuses any rate but its own 1.0 and any format
    // it does not know. IsFormatSupported says no with S_FALSE, which is not an error.
    EXPECT_EQ(E_INVALIDARG, seeking->SetRate(2.0));
    EXPECT_EQ(E_INVALIDARG, seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
}

TEST(MpegMuxSeeking, CombinesTheAnswersOfEveryInput) {
    FW_REQUIRE_FFMPEG();
    const auto mp2 = MakeMp2("seek", 48000, 192000, 0.2);
    auto graph = NewGraph();
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    graph->AddFilter(mux.Get(), u"mux");
    // The two sources differ in both duration and rate, so each combined answer shows which rule
    // made it.
    ComPtr<SeekableSource> first(new SeekableSource(Mp2Type(mp2), 10 * kSecond, 1.0));
    ComPtr<SeekableSource> second(new SeekableSource(Mp2Type(mp2), 12 * kSecond, 0.5));
    graph->AddFilter(first.Get(), u"first");
    graph->AddFilter(second.Get(), u"second");
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(first.Get(), PINDIR_OUTPUT).Get(),
                                         PinNamed(mux.Get(), u"AudioIn1").Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(second.Get(), PINDIR_OUTPUT).Get(),
                                         PinNamed(mux.Get(), u"AudioIn2").Get(), nullptr));
    auto seeking = OutputSeeking(mux.Get());
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    // The longest input decides: of 10 and 12 seconds the answer is 12.
    EXPECT_EQ(12 * kSecond, duration);
    LONGLONG earliest = -1, latest = -1;
    EXPECT_EQ(S_OK, seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    // One input plays at half speed: no rate can be given for the whole.
    double rate = 0;
    EXPECT_EQ(E_NOTIMPL, seeking->GetRate(&rate));
    // Neither input tells its current position.
    DWORD asked = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos;
    // S_FALSE means that some but not all of the asked capabilities exist; the mask comes back
    // reduced to those that do.
    EXPECT_EQ(S_FALSE, seeking->CheckCapabilities(&asked));
    EXPECT_EQ(DWORD(AM_SEEKING_CanSeekAbsolute), asked);
    EXPECT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
}

TEST(MpegMuxSeeking, AnInputThatCannotSayWhatItCanDoCanDoNothing) {
    FW_REQUIRE_FFMPEG();
    const auto mp2 = MakeMp2("seek", 48000, 192000, 0.2);
    auto graph = NewGraph();
    auto mux = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    graph->AddFilter(mux.Get(), u"mux");
    ComPtr<SeekableSource> able(new SeekableSource(Mp2Type(mp2), 10 * kSecond, 1.0));
    ComPtr<SeekableSource> mute(new SeekableSource(Mp2Type(mp2), 10 * kSecond, 1.0, true));
    graph->AddFilter(able.Get(), u"able");
    graph->AddFilter(mute.Get(), u"mute");
    // The mute source is in the graph but not yet connected, so it has no say in the first answer.
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(able.Get(), PINDIR_OUTPUT).Get(),
                                         PinNamed(mux.Get(), u"AudioIn1").Get(), nullptr));
    auto seeking = OutputSeeking(mux.Get());
    DWORD caps = 0;
    EXPECT_EQ(S_OK, seeking->GetCapabilities(&caps));
    EXPECT_EQ(DWORD(AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                    AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
              caps);
    // The failing answer is not left out of the intersection: the whole cannot seek.
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(mute.Get(), PINDIR_OUTPUT).Get(),
                                         PinNamed(mux.Get(), u"AudioIn2").Get(), nullptr));
    // The call itself still succeeds; the input's failure shows up as an empty mask.
    EXPECT_EQ(S_OK, seeking->GetCapabilities(&caps));
    EXPECT_EQ(0u, caps);
    DWORD asked = AM_SEEKING_CanSeekAbsolute;
    // None of the asked capabilities is left, which is E_FAIL and not the S_FALSE of a partial
    // match.
    EXPECT_EQ(E_FAIL, seeking->CheckCapabilities(&asked));
}

}  // namespace
}  // namespace fw::mpeg::test
