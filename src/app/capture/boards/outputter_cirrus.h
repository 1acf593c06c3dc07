#pragma once

#include <memory>

#include "app/capture/boards/mpeg_box_outputter.h"
#include "platform/object/com_ptr.h"

struct ICirrusSinkControl;

namespace fw {

namespace capture {
struct ICirrusDriver;
}

class GraphController;

// The two models of the maker's external MPEG box built on the Cirrus chip, which play a finished
// MPEG movie out through the box: one file through a small graph whose last filter is the model's
// sink filter. When output ends the box is put back into its capture state.
//
// The movie playee's thread calls it; the graph controller's worker runs beside it.
class OutputterCirrus : public MpegBoxOutputter {
public:
    OutputterCirrus();
    ~OutputterCirrus() override;
    OutputterCirrus* Clone() const override = 0;

    bool PlaysTimeline() override { return true; }
    bool Seek(Timecode position, int precision) override;
    Timecode* GetPosition(Timecode* out) override;
    bool CanSeek() override { return false; }
    bool CanGoToStart() override { return !IsPlaying(); }
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool LoadClips() override;

    virtual bool IsCirrusOutputter() { return true; }
    virtual const GUID& GetSinkClassId() const;

    bool NeedsReinit() const { return _reinit != 0; }

protected:
    template <class Box>
    static Box* Fresh(Box* box) {
        box->_name.clear();
        return box;
    }

    ComPtr<ICirrusSinkControl> _sink_control;
    ComPtr<capture::ICirrusDriver> _device_control;

private:
    bool BuildGraph();
    void ReinitBox();

    EFilter _file_source;
    EFilter _sink;
    ComPtr<IBaseFilter> _device_filter;
    int _reinit = 1;
    int _at_start = 0;
    int _paused = 1;
};

class OutputterPelkoB : public OutputterCirrus {
    DECLARE_DYNCREATE(OutputterPelkoB)

public:
    OutputterPelkoB();
    // A fresh box of the model, without a name: nothing is copied.
    OutputterPelkoB* Clone() const override { return Fresh(new OutputterPelkoB); }
};

class OutputterClipcaseB : public OutputterCirrus {
    DECLARE_DYNCREATE(OutputterClipcaseB)

public:
    OutputterClipcaseB();
    OutputterClipcaseB* Clone() const override { return Fresh(new OutputterClipcaseB); }
    const GUID& GetSinkClassId() const override;
    // Percent on the outputter's side, 0 to 252 on the box's, in two straight pieces that meet at
    // 50 % = 129.
    bool SetAudioVolume(int percent) override;
    bool GetAudioVolume(int* percent) override;
    static int ToBoxVolume(int percent);
    static int FromBoxVolume(unsigned value);
};

}  // namespace fw
