#pragma once

// Graph plumbing for the DV filter tests: a grabber that keeps every picture, and helpers that
// find and connect pins.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "support/psnr.h"

namespace fw::dvfilter::test {

struct Grabbed {
    std::vector<uint8_t> bytes;
    REFERENCE_TIME start = -1, stop = -1;
    LONGLONG media_start = -1, media_stop = -1;
    LONG aspect = 0;  // X << 16 | Y of a VIDEOINFOHEADER2 type the sample carried, else 0
};

// Keeps a copy of every sample that the grabber sees.
class Keeper final : public ComObject<ISampleGrabberCB> {
public:
    HRESULT SampleCB(double, IMediaSample* sample) override;
    HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
    std::vector<Grabbed> Take();

private:
    std::mutex _mutex;
    std::vector<Grabbed> _samples;
};

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction);
ComPtr<IBaseFilter> Create(REFCLSID clsid);
void RegisterModules();

// Runs the graph without a clock until it completes; the result of the wait.
HRESULT RunToEnd(IGraphBuilder* graph);

std::vector<uint8_t> ReadAll(const std::filesystem::path& path);
using fw::test::Psnr;

// source file -> DV encoder filter (with `settings`) -> AVI mux into `out`, run to its end;
// `connect` receives the result of connecting the source to the encoder.
HRESULT EncodeInGraph(const std::filesystem::path& source, const std::filesystem::path& out,
                      const std::vector<std::pair<LONG, LONG>>& settings = {}, HRESULT* connect = nullptr);

}  // namespace fw::dvfilter::test
