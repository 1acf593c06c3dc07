#pragma once

// The make-movie panel for AVI files. Its format lives in the settings' "Make movie" section, its
// output file in that section's "Output file"; the file writer follows from the compression.

#include <array>

#include "app/export/conformer.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class AviConformer : public Conformer {
public:
    static constexpr UINT kWindowId = 10028;
    static constexpr UINT kSkin = ids::kSkinMakeVideoGeneric;

    bool CreatePanel(CWnd* parent, int x, int y);
    bool InitializeSkin() override;

    UINT GetCreateTextId() override { return 52121; }
    UINT GetSaveTitleId() override { return 52121; }
    std::string GetFileExtension() override;
    std::string GetFileFilter() override;
    std::string GetDoneText() override;
    std::string GetRenderingText() override;
    UINT GetPlayTextId() override { return 52131; }
    bool HasMediaPlayerButton() override { return true; }
    bool HasFolderButton() override { return true; }
    // The tool tip ids of the create and play-back buttons.
    void MapTooltipId(int& id) override;
    void LoadPanelSettings() override;
    void ReadMovieFormat(ClipList* clips) override;
    void CommitFormat(MovieFormat& format) override;
    void SetOutputFileName(const std::string& name) override;
    // The compressor of the format's video compression, when the list knows it, adapts the format.
    void AdjustFormatToCompressor();
    // The options sheet on its make-file page.
    void ShowOptions() override;
};

}  // namespace fw
