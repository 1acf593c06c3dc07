#pragma once

// Video decoder filters of outside makers, on the installed codecs:
//   - the DivX decoder (module "divxdec.ax", class CLSID_DivxDecoder): DivX, DIV3, DX50 and, when
//     asked through IDivXFilterInterface2, the other MPEG-4 part 2 streams (XVID, SEDG);
//   - the MPEG-4 video decoder (CLSID_Mpeg4VideoDecoder): MP4S;
//   - the MPEG video decoder of recordings (CLSID_TlvnMpegVideoDecoder, "TLVN MPEG Video
//     Decoder"): MPEG-1 and MPEG-2 video to YUY2 first, then RGB.
// Each takes its stream on input pin 0 and gives pictures on output pin 0, with the input's times.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

inline constexpr CLSID CLSID_DivxDecoder = fw::MakeGuid("{78766964-0000-0010-8000-00AA00389B71}");
inline constexpr CLSID CLSID_Mpeg4VideoDecoder = fw::MakeGuid("{82CCD3E0-F71A-11D0-9FE5-00609778EA66}");
inline constexpr CLSID CLSID_TlvnMpegVideoDecoder = fw::MakeGuid("{4FED19D5-CD87-459E-97E6-566BA0E2C67F}");

// The DivX decoder's settings.
struct IDivXFilterInterface2 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{F74B356A-378A-4D5F-8FD3-B2B582E8FBAE}");
    // 1: drop pictures that are not references while downstream reports it is late; 0: never drop.
    virtual HRESULT put_Smooth(LONG value) = 0;
    // 1: decode with the codec's fast settings; 0: exact decoding only.
    virtual HRESULT put_QuickConfig(LONG value) = 0;
    // 1: also take MPEG-4 part 2 streams of other makers (XVID, SEDG, FMP4, MP4V); 0: DivX only.
    virtual HRESULT put_SupportMpeg4(LONG value) = 0;
};

namespace fw {

// "divxdec.ax", with its "DllGetClassObject" entry.
const ModuleRecord& DivxModule();

HRESULT CreateMpeg4VideoDecoder(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTlvnMpegVideoDecoder(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw
