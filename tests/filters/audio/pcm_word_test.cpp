// The LPCM/PCM word filter and the wave-format probe, driven through their type checks and samples.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filters/audio/pcm_word_filter.h"
#include "filters/audio/wave_probe_filter.h"

namespace fw::audio {
namespace {

// Stereo at 48 kHz is fixed and the other fields follow from `bits`: 16 gives a block of 4 bytes
// and 192000 bytes a second, 0 gives zero for both. `extra` bytes follow the header and are
// counted in cbSize.
CMediaType AudioType(const GUID& major, const GUID& subtype, WORD tag, WORD bits, ULONG extra = 0) {
    CMediaType mt(&major);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{tag, 2, 48000, 48000u * 2 * bits / 8, WORD(2 * bits / 8), bits, WORD(extra)};
    // The tail is filled with a non-zero byte, so a copy that loses or clears it compares unequal.
    std::vector<BYTE> block(sizeof wfx + extra, 0x5A);
    std::memcpy(block.data(), &wfx, sizeof wfx);
    mt.SetFormat(block.data(), ULONG(block.size()));
    return mt;
}

// Copies the header out instead of casting the byte pointer. The block must hold at least a whole
// WAVEFORMATEX, as the length is not checked here.
WAVEFORMATEX WaveOf(const CMediaType& mt) {
    WAVEFORMATEX wfx{};
    std::memcpy(&wfx, mt.Format(), sizeof wfx);
    return wfx;
}

// Holds one reference to a new filter for the length of a scope. Objects of the DirectShow base
// classes start with a count of zero, so the constructor takes the first reference and the
// destructor's release destroys the filter.
template <class Filter>
struct Made {
    // Declared before `filter`, whose initialiser passes its address.
    HRESULT hr = S_OK;
    Filter* filter = static_cast<Filter*>(Filter::CreateInstance(nullptr, &hr));
    Made() { filter->NonDelegatingAddRef(); }
    ~Made() { filter->NonDelegatingRelease(); }
};

// A sample over a caller's buffer, optionally carrying a type.
struct Sample {
    HRESULT hr = S_OK;
    // Must stay declared before `sample`, which is built on this buffer's address and has to be
    // destroyed first. The filter changes samples in place, so tests read the result here.
    std::vector<uint8_t> data;
    CMediaSample sample;
    Sample(std::vector<uint8_t> bytes, const CMediaType* type = nullptr)
        : data(std::move(bytes)), sample("test", nullptr, &hr, data.data(), LONG(data.size())) {
        sample.SetActualDataLength(LONG(data.size()));
        if (type != nullptr)
            sample.SetMediaType(const_cast<CMediaType*>(type));
    }
    // GetMediaType hands out an allocated copy of the type, which the caller has to delete;
    // without a type on the sample it gives S_FALSE and null.
    bool CarriesType() {
        AM_MEDIA_TYPE* mt = nullptr;
        const bool carries = sample.GetMediaType(&mt) == S_OK && mt != nullptr;
        if (mt)
            DeleteMediaType(mt);
        return carries;
    }
};

TEST(PcmWord, ChecksMajorTypeSubtypeAndSampleSize) {
    struct Case {
        CMediaType type;
        HRESULT expected;
        bool pcm;
    };
    // A wrong major type and a wrong subtype are told apart: PCM under Video gives
    // VFW_E_TYPE_NOT_ACCEPTED, while AC-3 under Audio passes the major type check and gives
    // E_FAIL.
    const Case cases[] = {
        {AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 1, 16), S_OK, true},
        {AudioType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO, 0, 16), S_OK, false},
        {AudioType(MEDIATYPE_Video, MEDIASUBTYPE_PCM, 1, 16), VFW_E_TYPE_NOT_ACCEPTED, false},
        {AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, 0, 16), E_FAIL, false},
        // Wider LPCM is not made of byte-swappable words.
        {AudioType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO, 0, 24), VFW_E_TYPE_NOT_ACCEPTED, false},
        {AudioType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO, 0, 20), VFW_E_TYPE_NOT_ACCEPTED, false},
    };
    for (const Case& c : cases) {
        // A new filter for each row, because an accepted type leaves state behind that the next
        // row would see.
        Made<PcmWordFilter> f;
        EXPECT_EQ(f.filter->CheckInputType(&c.type), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(f.filter->InputIsPcm(), c.pcm);
            EXPECT_TRUE(f.filter->Swapping());
        }
    }
}

TEST(PcmWord, RelabelsTheTypeWithAnEighteenByteBlock) {
    CMediaType out;
    // The input block is 18 + 4 = 22 bytes. The output is cut to the 18-byte header although its
    // cbSize still says 4, and the MPEG-2 PES major type becomes Audio.
    ASSERT_EQ(PcmWordOutputType(AudioType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_PCM, 1, 16, 4), &out), S_OK);
    EXPECT_EQ(out.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(out.subtype, MEDIASUBTYPE_DVD_LPCM_AUDIO);
    ASSERT_EQ(out.FormatLength(), 18u);
    EXPECT_EQ(WaveOf(out).wFormatTag, 0);
    EXPECT_EQ(WaveOf(out).nSamplesPerSec, 48000u);
    EXPECT_EQ(WaveOf(out).cbSize, 4);  // only the tag changes

    ASSERT_EQ(PcmWordOutputType(AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO, 0, 16), &out), S_OK);
    EXPECT_EQ(out.subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(WaveOf(out).wFormatTag, 1);

    Made<PcmWordFilter> f;
    CMediaType none;
    EXPECT_EQ(f.filter->GetMediaType(0, &none), VFW_E_NOT_CONNECTED);
    // The negative position is refused before the connection is looked at: the same unconnected
    // filter answers E_INVALIDARG here and VFW_E_NOT_CONNECTED above.
    EXPECT_EQ(f.filter->GetMediaType(-1, &none), E_INVALIDARG);
}

TEST(PcmWord, SwapsWordsUntilTheOtherSubtypeIsAnnounced) {
    Made<PcmWordFilter> f;
    const CMediaType pcm = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 1, 16);
    const CMediaType lpcm = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO, 0, 16);
    ASSERT_EQ(f.filter->CheckInputType(&pcm), S_OK);

    // Five bytes make two words and a rest; the last byte has no partner and stays as it is.
    Sample odd({1, 2, 3, 4, 5});
    EXPECT_EQ(f.filter->Transform(&odd.sample), S_OK);
    EXPECT_EQ(odd.data, (std::vector<uint8_t>{2, 1, 4, 3, 5}));

    // A sample announcing the subtype opposite to the input's already has the output's byte order,
    // so swapping stops with this very sample. The type is taken off it, as nothing changes for
    // the filter downstream.
    Sample other({1, 2, 3, 4}, &lpcm);
    EXPECT_EQ(f.filter->Transform(&other.sample), S_OK);
    EXPECT_EQ(other.data, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(other.CarriesType());
    // Without a type of its own, a sample follows the last announcement, so the state outlives the
    // sample that set it.
    Sample plain({1, 2});
    f.filter->Transform(&plain.sample);
    EXPECT_EQ(plain.data, (std::vector<uint8_t>{1, 2}));

    Sample again({1, 2}, &pcm);
    f.filter->Transform(&again.sample);
    EXPECT_EQ(again.data, (std::vector<uint8_t>{2, 1}));

    // An unknown subtype stops the swap and stays on the sample.
    const CMediaType ac3 = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, 0, 16);
    Sample unknown({1, 2}, &ac3);
    f.filter->Transform(&unknown.sample);
    EXPECT_EQ(unknown.data, (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(unknown.CarriesType());
}

TEST(PcmWord, RefusesASwitchToWiderSamplesInsteadOfScramblingThem) {
    Made<PcmWordFilter> f;
    const CMediaType lpcm = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO, 0, 16);
    ASSERT_EQ(f.filter->CheckInputType(&lpcm), S_OK);
    const CMediaType wide = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO, 0, 24);
    // With 24-bit samples a swap of byte pairs would mix bytes of neighbouring samples, so the
    // call has to fail before it touches the data.
    Sample s({1, 2, 3, 4, 5, 6}, &wide);
    EXPECT_TRUE(FAILED(f.filter->Transform(&s.sample)));
    EXPECT_EQ(s.data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f.filter->Transform(nullptr), E_FAIL);
}

TEST(WaveProbe, RetagsAc3InAWaveFormatAndCopiesOthers) {
    // The AC-3 tag sits under a PCM subtype with 0 bits, so block size and byte rate start at
    // zero. The expected values are filled in for 16-bit stereo: 2 * 2 = 4 bytes a block, 48000 *
    // 4 = 192000 a second.
    CMediaType ac3 = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, kWaveTagAc3, 0);
    // Makes the input a fixed-size type, so that the checks at the end show the size being
    // cleared.
    ac3.SetSampleSize(1536);
    CMediaType out;
    ASSERT_EQ(WaveProbeOutputType(ac3, &out), S_OK);
    EXPECT_EQ(out.subtype, MEDIASUBTYPE_DOLBY_AC3);
    const WAVEFORMATEX wfx = WaveOf(out);
    EXPECT_EQ(wfx.wFormatTag, 0);
    EXPECT_EQ(wfx.wBitsPerSample, 16);
    EXPECT_EQ(wfx.nBlockAlign, 4);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 192000u);
    EXPECT_FALSE(out.IsFixedSize());
    EXPECT_EQ(out.lSampleSize, 0u);

    // `out` still holds the AC-3 type; the copy must replace all of it and bring the six extra
    // bytes along.
    const CMediaType pcm = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 1, 16, 6);
    ASSERT_EQ(WaveProbeOutputType(pcm, &out), S_OK);
    EXPECT_TRUE(out == pcm);
}

TEST(WaveProbe, TakesWaveFormatsOnlyAndNamesItsPins) {
    Made<WaveFormatProbeFilter> f;
    const CMediaType pcm = AudioType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 1, 16);
    EXPECT_EQ(f.filter->CheckInputType(&pcm), S_OK);
    CMediaType video(&MEDIATYPE_Video);
    video.SetFormatType(&FORMAT_VideoInfo);
    EXPECT_EQ(f.filter->CheckInputType(&video), S_FALSE);

    EXPECT_EQ(f.filter->GetPinCount(), 2);
    EXPECT_EQ(std::u16string(f.filter->GetPin(0)->Name()), u"WFXInput");
    EXPECT_EQ(std::u16string(f.filter->GetPin(1)->Name()), u"WFXOutput");
    IPin* pin = nullptr;
    // FindPin goes by the pin's identifier, "Out", which differs from its display name
    // "WFXOutput". It also adds a reference that the caller releases.
    ASSERT_EQ(f.filter->FindPin(u"Out", &pin), S_OK);
    EXPECT_EQ(pin, static_cast<IPin*>(f.filter->GetPin(1)));
    pin->Release();
    EXPECT_EQ(f.filter->FindPin(u"WFXInput", &pin), VFW_E_NOT_FOUND);
    CMediaType none;
    EXPECT_EQ(f.filter->GetMediaType(0, &none), VFW_S_NO_MORE_ITEMS);
}

}  // namespace
}  // namespace fw::audio
