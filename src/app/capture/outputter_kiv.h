#pragma once

#include <string>

#include "app/capture/tape_graph_outputter.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The movie, already made as one MPEG-2 program-stream file, recorded by a MicroMV camcorder: the
// file is remultiplexed into a transport stream and streamed into the camcorder's tape subunit,
// which the deck puts into record at the right moments. The graph is never paused by the
// transport: Pause stops it.
//
// The movie playee's thread calls the operations; the graph's event thread stops the graph at the
// end of the stream. One re-entrant lock serialises them.
class OutputterKiv : public TapeGraphOutputter {
    DECLARE_SERIAL(OutputterKiv)

public:
    OutputterKiv();
    ~OutputterKiv() override;
    OutputterKiv* Clone() const override;

    std::string GetCompressionName() override { return "MPEG"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool IsAviOutput() override { return false; }
    bool IsMpegOutput() override { return false; }
    int GetDefaultPausePlayPreroll() override { return 3500; }
    std::string GetDefaultExtension() override;
    std::string GetFileFilter() override;
    bool Pause() override;
    int GetSegmentMode() override { return 0; }

    virtual bool AddDeviceFilter() { return false; }
    bool InitializeGraph() override;

protected:
    void SeekStreams(Timecode position) override;
    IMediaSeeking* PositionSeeking(Timecode* base, const char** trace) override;
    const EFilter& TracedChain() const override { return _source; }
    void DetachDeck() override;
    void ReleaseFilters() override;

    ComPtr<IMediaSeeking> _media_seeking;
    Timecode _seek_target = 0;
    EFilter _source;
    EFilter _remux;
    EFilter _device;
    EFilter _tee;
};

// The MicroMV camcorder on IEEE 1394.
class OutputterKiv1394 : public OutputterKiv {
    DECLARE_SERIAL(OutputterKiv1394)

public:
    OutputterKiv1394();
    OutputterKiv1394* Clone() const override;

    std::string GetStatusText() override;
    bool BuildGraph() override;
    bool AddDeviceFilter() override;

    const EFilter& GetDevice() const { return _device; }

private:
    // Shows the transport stream's pictures through the tee's second output.
    bool RenderPreview();
};

}  // namespace fw
