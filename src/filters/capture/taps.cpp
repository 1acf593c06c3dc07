// The two taps of the capture graphs: the video frame grabber, which shows frames to a routine while
// one is set, and the audio level grabber, which measures the peaks of the sound passing through.
// Both pass every sample on untouched, in place.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/interfaces/capture_filters.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/formats.h"
#include "platform/graph/trans_in_place.h"
#include "platform/object/class_factory.h"

namespace fw::capturefilters {
namespace {

// The bitmap header of a video type, or null for a type that has none.
const BITMAPINFOHEADER* HeaderOf(const CMediaType& mt) {
    if (!mt.pbFormat)
        return nullptr;
    // The format type must decide the cast, since the bitmap header starts at byte 48 in this
    // layout and at byte 72 in the other. The result points into the type's own block and lasts no
    // longer than that block.
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

// Hands the routine one contiguous block for each frame, a bitmap header followed by the picture
// bytes. Frames and changes of routine may come on different threads, and the mutex keeps them
// apart.
class VideoGrabFrame final : public CTransInPlaceFilter, public IVideoGrabFrame {
public:
    // The final false tells the base class that the samples are not modified.
    VideoGrabFrame(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter("VideoGrabFrame", outer, CLSID_VideoGrabFrame, hr, false) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IVideoGrabFrame::kIid)
            return GetInterface(static_cast<IVideoGrabFrame*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!mt || mt->majortype != MEDIATYPE_Video)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const BITMAPINFOHEADER* header = HeaderOf(*mt);
        return header && header->biWidth > 0 && header->biHeight != 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT Transform(IMediaSample* sample) override {
        std::lock_guard lock(_routine_mutex);
        if (!_routine)
            return S_OK;
        BYTE* data = nullptr;
        // Returning S_OK without a grab still lets the sample go on, so a frame that cannot be
        // shown does not stop the stream.
        if (FAILED(sample->GetPointer(&data)) || !data)
            return S_OK;
        const BITMAPINFOHEADER* format = HeaderOf(m_pInput->CurrentMediaType());
        if (!format)
            return S_OK;
        const LONG length = sample->GetActualDataLength();
        // Works on a copy, as the connection's own type must not change. The size fields are then
        // set to what really follows: 40 header bytes and the sample's actual length, whatever the
        // type stated.
        BITMAPINFOHEADER header = *format;
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biSizeImage = static_cast<DWORD>(length);
        // The buffer is reused, so the routine may read it only during the call. A frame of 829440
        // bytes gives a block of 829480.
        _frame.resize(sizeof header + static_cast<size_t>(length));
        std::memcpy(_frame.data(), &header, sizeof header);
        std::memcpy(_frame.data() + sizeof header, data, static_cast<size_t>(length));
        // A routine that returns 0 switches itself off, and later frames pass without being
        // copied.
        if (_routine(_frame.data(), static_cast<LONG>(_frame.size()), _context) == 0)
            _routine = nullptr;
        return S_OK;
    }

    // Once this returns, the previous routine is no longer running and its context may be
    // released. It must not be called from inside the routine, because the mutex is not recursive;
    // returning 0 is the way to stop from there.
    HRESULT SetGrabCallback(GrabFrameRoutine routine, void* context) override {
        std::lock_guard lock(_routine_mutex);
        _routine = routine;
        _context = context;
        return S_OK;
    }

private:
    // The routine finds the picture right after the header, so the header's size is part of the
    // contract.
    static_assert(sizeof(BITMAPINFOHEADER) == 40);
    std::mutex _routine_mutex;  // held while the routine runs, so that switching off waits for it
    GrabFrameRoutine _routine = nullptr;
    void* _context = nullptr;
    std::vector<BYTE> _frame;
};

// Holds the levels of the latest sample only, with no decay or peak hold between samples.
class AudioGrab final : public CTransInPlaceFilter, public IAudioGrabLevel {
public:
    AudioGrab(IUnknown* outer, HRESULT* hr) : CTransInPlaceFilter("AudioGrab", outer, CLSID_AudioGrab, hr, false) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAudioGrabLevel::kIid)
            return GetInterface(static_cast<IAudioGrabLevel*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!mt || mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat ||
            mt->cbFormat < sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        // Either the tag or the subtype may say PCM, so an extensible wave header passes by its
        // subtype. The limits on bits and channels also keep the divisor in Transform above zero.
        const bool pcm = wave->wFormatTag == WAVE_FORMAT_PCM || mt->subtype == MEDIASUBTYPE_PCM;
        return pcm && (wave->wBitsPerSample == 8 || wave->wBitsPerSample == 16) && wave->nChannels >= 1
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT Transform(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return S_OK;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().pbFormat);
        const int channels = wave->nChannels;
        const int bytes = wave->wBitsPerSample / 8;
        // Whole frames only: 1922 bytes of 16-bit stereo give 480 frames, and the last 2 bytes are
        // not measured.
        const size_t frames = static_cast<size_t>(sample->GetActualDataLength()) / static_cast<size_t>(channels * bytes);
        int peaks[2] = {0, 0};
        for (size_t i = 0; i < frames; ++i) {
            // Channels past the second pass through unmeasured.
            for (int c = 0; c < std::min(channels, 2); ++c) {
                const BYTE* at = data + (i * channels + c) * bytes;
                int value = 0;
                if (bytes == 1) {
                    // Eight-bit PCM is unsigned with silence at 128; this brings it to the 16-bit
                    // scale, so 0 gives 32768 and 255 gives 32512.
                    value = std::abs((int(at[0]) - 128) * 256);
                } else {
                    // Copied bytewise, so the data need not be aligned. Widening to int before abs
                    // matters for -32768, whose magnitude does not fit in 16 bits.
                    int16_t word = 0;
                    std::memcpy(&word, at, 2);
                    value = std::abs(int(word));
                }
                peaks[c] = std::max(peaks[c], value);
            }
        }
        // Mono shows the same level on both sides.
        if (channels == 1)
            peaks[1] = peaks[0];
        // Taken only after the scan, so GetLevels does not wait while a sample is measured.
        std::lock_guard lock(_level_mutex);
        // A linear percentage, rounded down: a peak of 16384 gives 50, and one below 328 gives 0.
        _levels[0] = std::min(100, peaks[0] * 100 / 32767);
        _levels[1] = std::min(100, peaks[1] * 100 / 32767);
        return S_OK;
    }

    // Without this, the last level would stay on show after the sound has stopped.
    HRESULT StopStreaming() override {
        std::lock_guard lock(_level_mutex);
        _levels[0] = _levels[1] = 0;
        return S_OK;
    }

    HRESULT GetLevels(LONG* value1, LONG* value2) override {
        if (!value1 || !value2)
            return E_POINTER;
        // One lock covers both reads, so the two levels come from the same sample.
        std::lock_guard lock(_level_mutex);
        *value1 = _levels[0];
        *value2 = _levels[1];
        return S_OK;
    }

private:
    std::mutex _level_mutex;
    LONG _levels[2] = {0, 0};
};

}  // namespace

HRESULT CreateVideoGrabFrame(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<VideoGrabFrame>(outer, iid, object);
}

HRESULT CreateAudioGrab(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<AudioGrab>(outer, iid, object);
}

}  // namespace fw::capturefilters
