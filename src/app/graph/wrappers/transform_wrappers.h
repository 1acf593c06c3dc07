#pragma once

// Small wrappers around single filters that the graph builders insert: the program's own scaler, time
// resampler and queue, each made directly and added to the graph under the wrapper's type name.

#include "common/graph/egraph.h"

namespace fw {

struct IScaler;
struct ITimeResampler;

// The program's scaler filter ("Scaler"), which outputs RGB24 frames.
class EScaler : public EFilter {
public:
    EScaler();
    // Makes the filter at once in `graph`.
    explicit EScaler(EGraphBuilder& graph);
    EScaler(const EScaler& other);
    EScaler& operator=(const EScaler& other);
    ~EScaler() override;

    const char* GetTypeName() const override { return "Scaler"; }
    void Reset() override;
    // Adds `filter` to `graph` under the type name and asks it for its scaler interface (a failed
    // query is traced, not thrown); 1.
    virtual int CreateFromFilter(IBaseFilter* filter, EGraphBuilder& graph);

    // A new own scaler filter named "Scaler", through CreateFromFilter; 1.
    int Create(EGraphBuilder& graph);
    // Scaler mode 0, 1 or 2. E_NOINTERFACE without the interface.
    HRESULT SetMode(int mode);
    // A fixed output size (0 = not fixed). E_NOINTERFACE without the interface.
    HRESULT SetOutputSize(int width, int height);

private:
    ComPtr<IScaler> _scaler;
};

// The program's time resampler ("TimeResampler"), which puts samples on a fixed grid.
class ETimeResampler : public EFilter {
public:
    ETimeResampler();
    ETimeResampler(const ETimeResampler& other);
    ETimeResampler& operator=(const ETimeResampler& other);
    ~ETimeResampler() override;

    const char* GetTypeName() const override { return "TimeResampler"; }
    void Reset() override;
    // Makes and adds the filter; a filter without its interface throws ComException ("QI
    // ITimeResampler"). 1.
    int Create(EGraphBuilder& graph);
    // The grid, in 100-ns units; a failure is traced ("ITimeResampler::SetSampleDuration").
    bool SetSampleDuration(int64_t duration);

private:
    ComPtr<ITimeResampler> _resampler;
};

// The program's queue filter ("QueueFilter"), shown in the graph as "Fifo".
class EFifo : public EFilter {
public:
    const char* GetTypeName() const override { return "Fifo"; }
    // 1.
    int Create(EGraphBuilder& graph);
};

}  // namespace fw
