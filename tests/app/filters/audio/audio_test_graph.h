#pragma once

// A small graph around one filter under test: a feeder whose pin sends the test's samples when asked,
// on the test's own thread, and a recorder that keeps what reaches it.

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/graph/graph.h"

namespace fw::test {

// Planar or interleaved PCM of `channels` x `bits` at `rate`, labelled as PCM with format tag 1.
CMediaType PcmType(WORD channels, WORD bits, DWORD rate);

struct Received {
    std::vector<uint8_t> data;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool timed = false;
    bool carries_type = false;
    bool sync_point = false;

    template <class T>
    std::vector<T> As() const {
        std::vector<T> values(data.size() / sizeof(T));
        std::memcpy(values.data(), data.data(), values.size() * sizeof(T));
        return values;
    }
};

class Feeder : public CBaseFilter {
public:
    // Buffers of `buffer_bytes`; the pin offers and takes only `type`.
    Feeder(const CMediaType& type, LONG buffer_bytes, LONG buffers = 16);
    ~Feeder() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    // Delivers one sample; `attach` rides on it when given. The downstream result.
    HRESULT Send(const void* data, size_t bytes, REFERENCE_TIME start, REFERENCE_TIME stop,
                 const CMediaType* attach = nullptr);
    template <class T>
    HRESULT Send(const std::vector<T>& values, REFERENCE_TIME start, REFERENCE_TIME stop,
                 const CMediaType* attach = nullptr) {
        return Send(values.data(), values.size() * sizeof(T), start, stop, attach);
    }
    HRESULT EndOfStream();
    CBaseOutputPin* Pin();

private:
    class OutPin;
    CCritSec _lock;
    OutPin* _pin;
};

class Recorder : public CBaseFilter {
public:
    // Takes any type unless a major type is given.
    explicit Recorder(const GUID* major = nullptr);
    ~Recorder() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    std::vector<Received> Samples();
    int EndsOfStream();
    int Flushes();
    // From the next sample on, every sample is refused with `result`.
    void RefuseWith(HRESULT result);
    // Keeps a reference to every sample received, as a queue would.
    void HoldSamples(bool hold);
    CBaseInputPin* Pin();
    const CMediaType& ConnectedType();

private:
    class InPin;
    friend class InPin;
    CCritSec _lock;
    InPin* _pin;
    std::mutex _mutex;
    std::vector<Received> _samples;
    std::vector<IMediaSample*> _held;
    int _ends = 0;
    int _flushes = 0;
    HRESULT _refuse = S_OK;
    bool _hold = false;
};

// feeder -> filter -> recorder, paused, so that samples pass when the feeder sends them.
struct Chain {
    ComPtr<IGraphBuilder> graph;
    ComPtr<Feeder> feeder;
    ComPtr<IBaseFilter> filter;
    ComPtr<Recorder> recorder;
    HRESULT connected_in = E_FAIL;
    HRESULT connected_out = E_FAIL;

    // `output_type` is handed to the second connection (none: negotiated).
    Chain(IBaseFilter* under_test, const CMediaType& input_type, LONG buffer_bytes, const CMediaType* output_type = nullptr,
          const GUID* recorder_major = nullptr);
    ~Chain();
    bool Connected() const { return connected_in == S_OK && connected_out == S_OK; }
    HRESULT Pause();
    HRESULT Stop();
    // Seeks through the recorder's upstream pin, as a renderer would pass a seek up.
    IPin* FilterPin(int index);
};

// Stereo planar float: the left frames, then the right ones.
std::vector<float> Planar(const std::vector<float>& left, const std::vector<float>& right);

}  // namespace fw::test
