#pragma once

// The make-movie panel for MPEG files: MPEG-1, MPEG-2 and MPEG-4 program files and elementary
// streams. Its format lives in the settings' "Make mpeg" section. It takes the file extension from
// the format and the field order of MPEG-2 video from the movie's clips.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "app/export/conformer.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class Mpg2Conformer : public Conformer {
public:
    static constexpr UINT kWindowId = 10031;
    static constexpr UINT kSkin = ids::kSkinMakeVideoGeneric;

    bool CreatePanel(CWnd* parent, int x, int y);
    bool InitializeSkin() override;

    UINT GetCreateTextId() override { return 52120; }
    UINT GetSaveTitleId() override { return 52120; }
    // ".m2v" or ".m1v" for video only, ".mpa" for sound only, else ".mp4" or ".mpg".
    std::string GetFileExtension() override;
    std::string GetFileFilter() override;
    std::string GetDoneText() override;
    std::string GetRenderingText() override;
    UINT GetPlayTextId() override { return 52132; }
    bool IsMpegPanel() override { return true; }
    std::string GetVideoDescription() override;
    std::string GetAudioDescription() override;
    bool HasMailButton() override { return true; }
    bool HasMediaPlayerButton() override { return true; }
    bool HasFolderButton() override { return true; }
    // The options sheet on its make-MPEG page.
    void ShowOptions() override;
    void MapTooltipId(int& id) override;
    void LoadPanelSettings() override;
    void ReadMovieFormat(ClipList* clips) override;
    void SetOutputFileName(const std::string& name) override;

    // The base's end of a make, then the companion file of preset 8.
    bool FinishFile() override;
    // Fills the companion record of a finished file of `size` bytes last written at `written`
    // (null when its time cannot be read); the bytes filled, as the library counts them.
    static int FillMtvRecord(uint8_t* record, const MovieFormat& format, double size, const struct tm* written);
    // Writes the companion ".mtv" beside `output`; false when the library or the file fails.
    static bool ExportMtv(const std::string& output, const MovieFormat& format, double size);

    // The field order of MPEG-2 video from the clips' predominant field mode and the settings.
    static int32_t FieldOrder(int predominant, bool user_defined, bool progressive);

private:
    void ApplyFieldOrder(ClipList* clips);

};

}  // namespace fw
