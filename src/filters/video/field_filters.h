#pragma once

// The three in-place video filters: the deinterlacer (interlaced frames made progressive), the
// anti-jitter filter (progressive frames softened for an interlaced display) and the block filter
// (block edges of decoded video smoothed). They share negotiation, parameters and direct use; each
// says only what it passes to the scaler library or how it walks the frame.

#include "common/codec/params.h"
#include "common/interfaces/frame_process.h"
#include "common/video/frame_descriptor.h"
#include "components/scaler/scaler.h"
#include "platform/graph/persist_stream.h"
#include "platform/graph/trans_in_place.h"
#include "filters/video/filter_extras.h"

namespace fw::video {

inline constexpr CLSID CLSID_VideoDeinterlacer = fw::MakeGuid("{96A6F294-84B5-4779-AA94-9C9AD33ABEC6}");
inline constexpr CLSID CLSID_VideoAntiJitter = fw::MakeGuid("{5389AE33-9983-4998-89A1-91E95DEBF1C8}");
inline constexpr CLSID CLSID_VideoBlockFilter = fw::MakeGuid("{65E902AA-B22A-447C-83DC-2A7A0E831988}");

// Parameter ids.
inline constexpr LONG kParamQuality = 1;  // the block filter's strength

class FieldFilterBase : public CTransInPlaceFilter,
                        public IGetSetParam,
                        public IFrameProcessDirect,
                        public CPersistStream,
                        public ISpecifyPropertyPages {
public:
    ~FieldFilterBase() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // All three list "DeIntProp".
    HRESULT GetPages(CAUUID* pages) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Transform(IMediaSample* sample) override;

    // Parameters; sets wait for the frame in progress.
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    HRESULT ConfigureFormats(LONG width, LONG height, LONG stride, LONG format_code, LONG component_order, LONG,
                             LONG, LONG) override;
    HRESULT ValidateFormats(BOOL force) override;
    HRESULT ProcessFrame(BYTE* buffer, BYTE*) override;
    HRESULT ReleaseFormats() override;
    HRESULT GetParamInterface(LONG which, IGetSetParam** params) override;

    // Stored: the quality (the block filter's strength).
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 32 + 24; }

    const FrameDescriptor& Input() const { return _input; }
    const FrameDescriptor& Output() const { return _output; }

protected:
    FieldFilterBase(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr, int32_t input_code,
                    int32_t output_code);

    // What differs between the three.
    virtual bool TakesSubtype(const GUID& subtype) const;
    virtual HRESULT CheckWithLibrary(const FrameDescriptor& input);
    virtual void OutputFromInput();
    virtual int32_t ReconnectInterlace() const { return _output_code; }
    virtual HRESULT ConfigureCheck(LONG format_code, LONG component_order);
    virtual HRESULT CheckDescriptors(BOOL force);
    virtual HRESULT ProcessStep(FrameDescriptor& input, FrameDescriptor& output);
    virtual int32_t QualityArgument() const { return _quality * 158; }

    HRESULT ReconnectOutput();
    bool IsWrongState() const { return _streaming && m_State == State_Paused; }

    LONG _quality = 30;
    FrameDescriptor _input{};
    FrameDescriptor _output{};
    int32_t _input_code;
    int32_t _output_code;
    scaler::ScalerHandle _handle = nullptr;
    bool _streaming = false;
    bool _needs_init = true;
    bool _direct_configured = false;
    bool _stride_fixed = false;
};

class VideoDeinterlacerFilter : public FieldFilterBase {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    VideoDeinterlacerFilter(IUnknown* outer, HRESULT* hr);
};

class VideoAntiJitterFilter : public FieldFilterBase {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    VideoAntiJitterFilter(IUnknown* outer, HRESULT* hr);

protected:
    int32_t QualityArgument() const override { return _quality * 158 / 4 + 7500; }
    void OutputFromInput() override;
};

// Strength to boundary strength (0: off) and filter index.
struct BlockStrength {
    int boundary;
    int index;
};
BlockStrength BlockStrengthFor(int strength);

class VideoBlockFilter : public FieldFilterBase {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    VideoBlockFilter(IUnknown* outer, HRESULT* hr);

    // Both interlace codes follow the input type.
    HRESULT CheckInputType(const CMediaType* mt) override;

protected:
    bool TakesSubtype(const GUID& subtype) const override;
    HRESULT CheckWithLibrary(const FrameDescriptor&) override { return S_OK; }
    void OutputFromInput() override;
    HRESULT ConfigureCheck(LONG format_code, LONG component_order) override;
    HRESULT CheckDescriptors(BOOL force) override;
    HRESULT ProcessStep(FrameDescriptor& input, FrameDescriptor& output) override;

private:
    void Walk(uint8_t* plane, int32_t width, int32_t height, int32_t stride, int32_t format_code,
              int32_t component_order, bool field_mode, scaler::EdgeLoopFunction vertical,
              scaler::EdgeLoopFunction horizontal, const BlockStrength& strength);

    scaler::EdgeLoopFunction _edges[4] = {};
};

}  // namespace fw::video
