#pragma once

// The splicer's audio element: PCM blocks that go with the spliced video are passed to the output
// unchanged or encoded, block by block, into layer II or AC-3 frames with the record's settings.
// The caller's streaming thread only.

#include "common/interfaces/mpeg_codec.h"
#include "filters/mpegutil/splice_element.h"
#include "platform/object/com_ptr.h"

namespace fw::splice {

class AudioElement final : public SpliceElement {
public:
    explicit AudioElement(SpliceContext& context) : SpliceElement(context) {}
    ~AudioElement() override;

    HRESULT Create() override;
    HRESULT Init(const tlvnSplicer::SpliceParamBlock& params) override;
    HRESULT Start() override;
    HRESULT Process(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info) override;
    HRESULT Flush() override;
    HRESULT Stop(HRESULT result) override;
    bool IsDone() const override { return !_active || !_running; }

private:
    HRESULT InitLayer2(const tlvnSplicer::SpliceParamBlock& params);
    HRESULT InitAc3(const tlvnSplicer::SpliceParamBlock& params);
    HRESULT DeliverFrame(uint8_t* buffer, LONG length, const tlvnSplicer::PushSampleInfo& record);

    ComPtr<tlvnSeqCD::IStreamTrans> _layer2, _stereo_ac3, _surround_ac3;
    ComPtr<tlvnSeqCD::IStreamTrans> _encoder;  // none: pass-through
    WAVEFORMATEX _input{};
    uint8_t _output[40]{};
    tlvnSplicer::PushSampleInfo _record{};
    int32_t _mode = 0;
    int _pcm_frame_bytes = 0, _coded_frame_bytes = 0;
};

}  // namespace fw::splice
