// The DivX AVI writer: the coded DivX video on input 0 and the coded sound on input 1, interleaved
// into one AVI file as the samples come, with the index at the end. The video stream's header
// carries the frame rate it was given; the file is named through IFileSinkFilter.
//
// The DV sink is the same writer for DV video and PCM sound: a type-2 AVI whose video stream runs at
// the frame rate of its input, continued in OpenDML parts once it grows past 1 GB. What comes to it
// as a picture but is no DV frame (a tape of noise, a cut transfer) is left out of the file and
// counted as dropped, so that the capture's counters say what the file holds.

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "common/dv/dv_util.h"
#include "common/interfaces/capture_filters.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/capture_devices.h"
#include "platform/multimedia/avi_writer.h"
#include "platform/object/class_factory.h"
#include "platform/object/utf.h"

#include <fcntl.h>
#include <unistd.h>

namespace fw::capturefilters {
namespace {

constexpr DWORD kVids = MakeFourCC('v', 'i', 'd', 's');
constexpr DWORD kAuds = MakeFourCC('a', 'u', 'd', 's');

class DivxAviWriter;

class WriterInput final : public CBaseInputPin {
public:
    WriterInput(DivxAviWriter* writer, CCritSec* lock, int index, LPCWSTR name);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT ReceiveCanBlock() override { return S_OK; }

private:
    DivxAviWriter* _writer;
    int _index;
};

class DivxAviWriter : public CBaseFilter, public IFileSinkFilter, public IDivxAviWriterSettings {
public:
    DivxAviWriter(IUnknown* outer, HRESULT* hr)
        : DivxAviWriter("DivX AVI writer", CLSID_DivxAviWriter, outer, hr) {}
    ~DivxAviWriter() override { Close(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IFileSinkFilter::kIid)
            return GetInterface(static_cast<IFileSinkFilter*>(this), object);
        if (iid == IDivxAviWriterSettings::kIid)
            return GetInterface(static_cast<IDivxAviWriterSettings*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_video : index == 1 ? &_audio : nullptr; }
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // IFileSinkFilter
    HRESULT SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE*) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&_lock);
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        _path = Utf16ToUtf8(file);
        return S_OK;
    }
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&_lock);
        *file = nullptr;
        if (mt)
            std::memset(mt, 0, sizeof(*mt));
        if (_path.empty())
            return E_FAIL;
        return AMGetWideString(Utf8ToUtf16(_path).c_str(), file);
    }

    // IDivxAviWriterSettings
    HRESULT SetIndexMode(LONG mode) override { return mode == 1 ? S_OK : E_INVALIDARG; }
    HRESULT SetFrameRateNumerator(LONG numerator) override { return SetRate(numerator, &_rate_numerator); }
    HRESULT SetFrameRateDenominator(LONG denominator) override {
        return SetRate(denominator, &_rate_denominator);
    }

    HRESULT Pause() override {
        CAutoLock lock(&_lock);
        if (m_State == State_Stopped) {
            std::lock_guard write(_write_mutex);
            if (_path.empty())
                return E_FAIL;
            _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (_fd < 0)
                return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
            _started = _finished = _failed = _closed = false;
            _ended[0] = _ended[1] = false;
            _frames_refused = _frames_written = 0;
            _refused_times.clear();
            _complete_sent = false;
        }
        return CBaseFilter::Pause();
    }

    HRESULT Run(REFERENCE_TIME start) override {
        CAutoLock lock(&_lock);
        const HRESULT hr = CBaseFilter::Run(start);
        std::lock_guard write(_write_mutex);
        if (SUCCEEDED(hr) && _finished && !_complete_sent) {
            _complete_sent = true;
            NotifyEvent(EC_COMPLETE, S_OK, 0);
        }
        return hr;
    }

    HRESULT Stop() override {
        CAutoLock lock(&_lock);
        {
            // A stop before the end still leaves a readable file behind.
            std::lock_guard write(_write_mutex);
            if (_started && !_finished)
                _finished = _writer.Finish();
            // A sample that got past the pin before the stop, and waited for the index to be
            // written, finds the file closed: nothing lands after the index or in a closed file.
            _closed = true;
        }
        const HRESULT hr = CBaseFilter::Stop();
        Close();
        return hr;
    }

    HRESULT Write(int stream, IMediaSample* sample) {
        std::lock_guard write(_write_mutex);
        if (_failed)
            return E_FAIL;
        if (_closed || _finished)
            return VFW_E_WRONG_STATE;
        if (!_started && !Start())
            return Abort();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        const int slot = _slot_of[stream];
        if (slot < 0)
            return S_OK;
        if (_checks_dv_frames && !KeepsDvSample(stream, sample, data, length))
            return S_OK;
        if (!_writer.WriteChunk(slot, data, uint32_t(std::max<LONG>(0, length)),
                                sample->IsSyncPoint() == S_OK))
            return Abort();
        return S_OK;
    }

    void EndOfStream(int stream) {
        std::lock_guard write(_write_mutex);
        _ended[stream] = true;
        for (int i = 0; i < 2; ++i)
            if (Input(i).IsConnected() && !_ended[i])
                return;
        if (_failed || _finished)
            return;
        if (!_started && !Start()) {
            Abort();
            return;
        }
        _finished = _writer.Finish();
        if (!_finished) {
            Abort();
            return;
        }
        if (m_State == State_Running && !_complete_sent) {
            _complete_sent = true;
            NotifyEvent(EC_COMPLETE, S_OK, 0);
        }
    }

protected:
    DivxAviWriter(const char* name, REFCLSID clsid, IUnknown* outer, HRESULT* hr)
        : CBaseFilter(name, outer, &_lock, clsid, hr),
          _video(this, &_lock, 0, u"Video"),
          _audio(this, &_lock, 1, u"Audio") {}
    // Whether the video stream's rate is that of its input rather than the one set.
    bool _rate_of_input = false;
    // Whether each picture must be a DV frame to be written; the counts since the file was opened.
    bool _checks_dv_frames = false;
    std::atomic<LONG> _frames_refused{0};
    std::atomic<LONG> _frames_written{0};
    // The times of the last pictures left out, whose sound is left out with them.
    static constexpr size_t kRefusedTimesKept = 256;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> _refused_times;

private:
    WriterInput& Input(int index) { return index == 0 ? _video : _audio; }

    HRESULT SetRate(LONG value, LONG* stored) {
        if (value <= 0)
            return E_INVALIDARG;
        CAutoLock lock(&_lock);
        if (m_State == State_Running)
            return VFW_E_WRONG_STATE;
        *stored = value;
        return S_OK;
    }

    // Whether a sample of the DV sink goes into the file: a picture when it is a DV frame, the sound
    // unless it is that of a picture left out (its time lies in one), so that what follows stays in
    // step with its pictures.
    bool KeepsDvSample(int stream, IMediaSample* sample, const BYTE* data, LONG length) {
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop)) && stop > start;
        if (stream == 0) {
            if (data && length > 0 && DvUtil().IsDvFrame(data, size_t(length))) {
                ++_frames_written;
                return true;
            }
            ++_frames_refused;
            if (timed) {
                if (_refused_times.size() >= kRefusedTimesKept)
                    _refused_times.erase(_refused_times.begin());
                _refused_times.push_back({start, stop});
            }
            return false;
        }
        if (!timed)
            return true;
        for (const auto& [from, to] : _refused_times)
            if (start >= from && start < to)
                return false;
        return true;
    }

    HRESULT Abort() {
        _failed = true;
        // The medium's own reason when it refused the data (a full disk, a file too large), so that
        // the graph's owner can tell it from a failing device.
        NotifyEvent(EC_ERRORABORT, FAILED(_write_error.load()) ? _write_error.load() : E_FAIL, 0);
        return E_FAIL;
    }

    bool Start() {
        std::vector<AviWriter::Stream> streams;
        DWORD usec = 0;
        for (int i = 0; i < 2; ++i) {
            _slot_of[i] = -1;
            if (!Input(i).IsConnected())
                continue;
            const CMediaType& mt = Input(i).CurrentMediaType();
            AviWriter::Stream s;
            if (i == 0) {
                const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
                s.type = kVids;
                s.handler = vih->bmiHeader.biCompression;
                s.scale = DWORD(_rate_denominator);
                s.rate = DWORD(_rate_numerator);
                if (_rate_of_input && vih->AvgTimePerFrame > 0) {
                    uint32_t scale = 1, rate = 1;
                    AviFrameRate(vih->AvgTimePerFrame, scale, rate);
                    s.scale = scale;
                    s.rate = rate;
                }
                s.width = vih->bmiHeader.biWidth;
                s.height = vih->bmiHeader.biHeight;
                s.format.assign(mt.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader),
                                mt.pbFormat + mt.cbFormat);
                usec = DWORD(1000000LL * s.scale / s.rate);
            } else {
                const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
                s.type = kAuds;
                if (wave->wFormatTag == WAVE_FORMAT_PCM) {
                    s.scale = std::max<WORD>(1, wave->nBlockAlign);
                    s.rate = std::max<DWORD>(1, wave->nAvgBytesPerSec);
                    s.sample_size = s.scale;
                } else {
                    // Coded sound: each chunk is what the encoder delivered, at its byte rate.
                    s.scale = 1;
                    s.rate = std::max<DWORD>(1, wave->nAvgBytesPerSec);
                    s.sample_size = 1;
                }
                s.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
            }
            _slot_of[i] = int(streams.size());
            streams.push_back(std::move(s));
        }
        const int fd = _fd;
        _write_error = S_OK;
        auto write = [this, fd](uint64_t offset, const void* data, uint32_t size) {
            const auto* bytes = static_cast<const BYTE*>(data);
            uint32_t done = 0;
            while (done < size) {
                const ssize_t n = ::pwrite(fd, bytes + done, size - done, off_t(offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    _write_error = n < 0 && errno == ENOSPC ? HRESULT_FROM_WIN32(ERROR_DISK_FULL)
                                                            : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
                    return false;
                }
                done += uint32_t(n);
            }
            return true;
        };
        _started =
            fd >= 0 && !streams.empty() && _writer.Begin(write, std::move(streams), usec ? usec : 40000);
        return _started;
    }

    void Close() {
        if (_fd >= 0) {
            ::fsync(_fd);
            ::close(_fd);
            _fd = -1;
        }
    }

    CCritSec _lock;
    WriterInput _video;
    WriterInput _audio;
    std::string _path;
    LONG _rate_numerator = 25000;
    LONG _rate_denominator = 1000;
    std::mutex _write_mutex;
    AviWriter _writer;
    int _fd = -1;
    int _slot_of[2] = {-1, -1};
    bool _ended[2] = {false, false};
    bool _started = false;
    bool _finished = false;
    bool _failed = false;
    bool _closed = false;  // stopped: the file takes no more chunks
    bool _complete_sent = false;
    std::atomic<HRESULT> _write_error{S_OK};  // the last write's refusal
};

WriterInput::WriterInput(DivxAviWriter* writer, CCritSec* lock, int index, LPCWSTR name)
    : CBaseInputPin("divx avi writer input", writer, lock, nullptr, name), _writer(writer), _index(index) {}

HRESULT WriterInput::CheckMediaType(const CMediaType* mt) {
    if (_index == 0)
        return mt->majortype == MEDIATYPE_Video && mt->formattype == FORMAT_VideoInfo && mt->pbFormat &&
                       mt->cbFormat >= sizeof(VIDEOINFOHEADER)
                   ? S_OK
                   : S_FALSE;
    return mt->majortype == MEDIATYPE_Audio && mt->formattype == FORMAT_WaveFormatEx && mt->pbFormat &&
                   mt->cbFormat >= 16
               ? S_OK
               : S_FALSE;
}

HRESULT WriterInput::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    if (sample->IsPreroll() == S_OK)
        return S_OK;
    return _writer->Write(_index, sample);
}

HRESULT WriterInput::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    _writer->EndOfStream(_index);
    return S_OK;
}

// Its IAMDroppedFrames counts the pictures it left out and those it wrote since the capture began.
class DvSink final : public DivxAviWriter, public IAMDroppedFrames {
public:
    DvSink(IUnknown* outer, HRESULT* hr) : DivxAviWriter("VX Sink", CLSID_DvSink, outer, hr) {
        _rate_of_input = true;
        _checks_dv_frames = true;
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMDroppedFrames::kIid)
            return GetInterface(static_cast<IAMDroppedFrames*>(this), object);
        return DivxAviWriter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetNumDropped(LONG* dropped) override {
        if (!dropped)
            return E_POINTER;
        *dropped = _frames_refused.load();
        return S_OK;
    }
    HRESULT GetNumNotDropped(LONG* delivered) override {
        if (!delivered)
            return E_POINTER;
        *delivered = _frames_written.load();
        return S_OK;
    }
    HRESULT GetDroppedInfo(LONG, LONG*, LONG* copied) override {
        if (copied)
            *copied = 0;
        return E_NOTIMPL;
    }
    HRESULT GetAverageFrameSize(LONG*) override { return E_NOTIMPL; }
};

constexpr ClassEntry kWriterClasses[] = {{CLSID_DivxAviWriter, "DivX AVI Writer", &CreateDivxAviWriter}};
const ModuleRecord kWriterTable{kDivxAviWriterModule, kWriterClasses, {}};

HRESULT WriterGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return GetModuleClassObject(kWriterTable, clsid, iid, object);
}

const NamedEntry kWriterEntries[] = {{"DllGetClassObject", reinterpret_cast<FARPROC>(&WriterGetClassObject)}};
const ModuleRecord kWriterModule{kDivxAviWriterModule, kWriterClasses, kWriterEntries};

}  // namespace

HRESULT CreateDivxAviWriter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DivxAviWriter>(outer, iid, object);
}

HRESULT CreateDvSink(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DvSink>(outer, iid, object);
}

const ModuleRecord& DivxAviWriterModule() {
    return kWriterModule;
}

}  // namespace fw::capturefilters
