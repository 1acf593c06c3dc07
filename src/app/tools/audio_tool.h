#pragma once

#include <memory>
#include <string>

#include "app/foundation/ref_object.h"
#include "app/model/audio/waveform_data.h"
#include "app/uikit/picon_wnd.h"
#include "app/tools/trimmer_tool.h"
#include "resources/skin_ids.h"

namespace fw {

class Asset;

// The media tool for a sound clip: the trimming controls and a band that shows which part of the
// clip's sound file the clip uses, with the file's waveform over it. UI thread.
class AudioTool : public MediaTool {
public:
    static constexpr UINT kWindowId = 10008;
    static constexpr uint32_t kSkin = ids::kSkinToolAudio;
    static constexpr UINT kPicture = 1093;

    AudioTool();
    ~AudioTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using MediaTool::Create;
    bool InitializeSkin() override;
    bool IsAudioTool() const override { return true; }
    void UpdateControls() override;
    // Redraws the band when the clip's asset, its marks or the asset's working file changed.
    void Refresh();

    const PiconWnd& Picture() const { return _picture; }
    // How many times the band was drawn (for the redraw rules).
    int DrawCount() const { return _draw_count; }
    WaveformData* GetWaveform() const { return _waveform.Get(); }

private:
    void DrawBand(Asset* asset, Timecode mark_in, Timecode mark_out, Timecode length);

    PiconWnd _picture;
    RefPtr<Asset> _drawn_asset;
    Timecode _drawn_in = -1, _drawn_out = -1, _drawn_length = -1;
    std::string _drawn_path;
    RefPtr<WaveformData> _waveform;
    int _draw_count = 0;
};

std::unique_ptr<Tool> CreateAudioTool(CWnd* toolbox, int x, int y);

}  // namespace fw
