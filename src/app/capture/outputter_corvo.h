#pragma once

#include "app/capture/outputter_dv.h"
#include "common/interfaces/dv_codec.h"

namespace fw {

// A DV movie out through the Corvo add-on's analog output: the DV pictures are decoded in the
// computer, at the output quality of the settings, and handed with the sound to the add-on's
// renderer. It plays only PAL material, and records to no deck.
class OutputterCorvo : public OutputterDv {
    DECLARE_SERIAL(OutputterCorvo)

public:
    OutputterCorvo();
    ~OutputterCorvo() override;
    OutputterCorvo* Clone() const override;

    std::string GetStatusText() override;
    void ApplySettings() override;
    bool Close() override;
    void StartTapeRecording() override;
    bool BuildGraph() override;

    // The decoder's quality for "Analog output quality": 0 gives its code 2, 1 gives 1, any other 0.
    bool SetOutputQuality(int setting);
    bool AddDecoderAndRenderer();

    bool IsPalMaterial() const { return _pal != 0; }
    static int QualityCode(int setting) { return setting == 0 ? 2 : setting == 1 ? 1 : 0; }

private:
    EFilter _decoder;
    EFilter _renderer;
    ComPtr<IDVDecoder> _idv_decoder;
};

}  // namespace fw
