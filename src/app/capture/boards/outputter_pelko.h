#pragma once

#include <memory>
#include <mutex>

#include "app/capture/boards/mpeg_box_outputter.h"

namespace fw {

class GraphController;

// The Pelko boxes, which take an MPEG stream. The movie is rendered to MPEG; the file of its first
// video clip is demultiplexed, its sound decoded (and converted when it is not 48 kHz 16-bit),
// both adapted and remultiplexed for the box by the box's own transformer and multiplexer, and
// handed to the box's device filter. The three models differ only by the capture class they come
// with. A stopped or finished stream is played again from a fresh graph.
//
// The movie playee's thread calls it; the graph controller runs the graph's events beside it.
class OutputterPelko : public MpegBoxOutputter {
    DECLARE_DYNCREATE(OutputterPelko)

public:
    static constexpr GUID kPelkoModel = MakeGuid("{C365BCE2-EE03-4CAA-B4E7-16854A8041B7}");
    static constexpr GUID kPelko100Model = MakeGuid("{F3CFCE3A-56F0-4450-945A-DE54DDCF5D94}");
    static constexpr GUID kRavel200Model = MakeGuid("{3BBB3A8C-B7BA-4218-9832-6845605D03DC}");
    // The box's transformer and multiplexer, brought by its driver.
    static constexpr CLSID kTransformerClsid = MakeGuid("{32485C96-7A65-44C5-B087-E1FD2698C137}");
    static constexpr CLSID kMultiplexerClsid = MakeGuid("{04D02403-5163-480B-9630-64433E154776}");
    // The box's property set: 2 the audio level, 20 start, 8 stop.
    static constexpr GUID kPropertySet = MakeGuid("{C662F340-BA96-11D2-B3DB-00104B946F85}");

    OutputterPelko();
    explicit OutputterPelko(const GUID& model);
    ~OutputterPelko() override;
    OutputterPelko* Clone() const override { return new OutputterPelko(GUID{}); }

    bool PlaysTimeline() override { return true; }
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool LoadClips() override;
    bool SetAudioVolume(int percent) override;
    bool GetAudioVolume(int* percent) override;

    bool BuildGraph();
    bool AddDevice();

    const GUID& GetModel() const { return _model; }
    bool NeedsRebuild() const { return _rebuild != 0; }
    // Whether the sound went through the converter in the last build.
    bool ConvertsSound() const { return _converts; }

private:
    bool SetProperty(DWORD id, const LONG* value, const char* query);

    GUID _model{};
    EGraphBuilder _graph;
    EFilter _source;
    EFilter _demux;
    EFilter _audio_decoder;
    EFilter _transformer;
    EFilter _multiplexer;
    EFilter _device;
    EFilter _acm;
    int _rebuild = 0;
    bool _converts = false;
    std::recursive_mutex _lock;
};

}  // namespace fw
