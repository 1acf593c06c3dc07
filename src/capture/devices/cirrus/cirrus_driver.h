#pragma once

// The control interface that the Cirrus USB boxes' driver offers on its source filter: the encoder's
// settings, the video input and the audio gains, each an entry of its method table (counted from
// QueryInterface as 0; the entries this system does not use are reserved).

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

namespace fw::capture {

struct ICirrusDriver : IUnknown {
    static constexpr IID kIid = MakeGuid("{41BE36E1-A949-11D6-99BC-00A0CCDA34F4}");
    virtual HRESULT SelectInput(LONG code) = 0;  // 3: 0 composite, 1 S-Video, 5 DV
    virtual HRESULT GetInput(LONG* code) = 0;    // 4
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT SetStandard(LONG code) = 0;  // 7: 0 NTSC, 1 PAL, 2 SECAM
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT Reserved18() = 0;
    virtual HRESULT Reserved19() = 0;
    virtual HRESULT WriteRegister(LONG bus, LONG reg, LONG value) = 0;  // 20
    virtual HRESULT Reserved21() = 0;
    virtual HRESULT SetSampleRate(LONG code) = 0;  // 22: 0 44100, 1 48000, 2 32000
    virtual HRESULT Reserved23() = 0;
    virtual HRESULT SetAudioFormat(LONG code) = 0;  // 24: 7 LPCM, 1 MP2
    virtual HRESULT Reserved25() = 0;
    virtual HRESULT Reserved26() = 0;
    virtual HRESULT Reserved27() = 0;
    virtual HRESULT SetResolution(LONG code) = 0;  // 28
    virtual HRESULT Reserved29() = 0;
    virtual HRESULT SetVideoBitrate(LONG bitrate) = 0;  // 30
    virtual HRESULT Reserved31() = 0;
    virtual HRESULT SetStreamType(LONG type) = 0;  // 32: 1 MPEG-1, 0 SVCD, 2 MPEG-2
    virtual HRESULT Reserved33() = 0;
    virtual HRESULT GetDeviceMode(LONG* mode) = 0;  // 34
    virtual HRESULT ResetFirst() = 0;               // 35
    virtual HRESULT Reserved36() = 0;
    virtual HRESULT ResetSecond() = 0;     // 37
    virtual HRESULT Apply() = 0;           // 38
    virtual HRESULT SetVbr(LONG vbr) = 0;  // 39
    virtual HRESULT Reserved40() = 0;
    virtual HRESULT Reserved41() = 0;
    virtual HRESULT Reserved42() = 0;
    virtual HRESULT Reserved43() = 0;
    virtual HRESULT Reserved44() = 0;
    virtual HRESULT Reserved45() = 0;
    virtual HRESULT Reserved46() = 0;
    virtual HRESULT Reserved47() = 0;
    virtual HRESULT Reserved48() = 0;
    virtual HRESULT Reserved49() = 0;
    virtual HRESULT Reserved50() = 0;
    virtual HRESULT Reserved51() = 0;
    virtual HRESULT Reserved52() = 0;
    virtual HRESULT Reserved53() = 0;
    virtual HRESULT Open() = 0;  // 54: 0 when ready
    virtual HRESULT Reserved55() = 0;
    virtual HRESULT Reserved56() = 0;
    virtual HRESULT Reserved57() = 0;
    virtual HRESULT SetAudioBitrateIndex(LONG index) = 0;  // 58: layer II index, 10..14
    virtual HRESULT Reserved59() = 0;
    virtual HRESULT Reserved60() = 0;
    virtual HRESULT Reserved61() = 0;
    virtual HRESULT Reserved62() = 0;
    virtual HRESULT Reserved63() = 0;
    virtual HRESULT Reserved64() = 0;
    virtual HRESULT Reserved65() = 0;
    virtual HRESULT Reserved66() = 0;
    virtual HRESULT Reserved67() = 0;
    virtual HRESULT Reserved68() = 0;
    // 69: after play-out, back to capturing (0).
    virtual HRESULT ResumeCapture(LONG mode) = 0;
    virtual HRESULT Reserved70() = 0;
    virtual HRESULT Reserved71() = 0;
    virtual HRESULT Reserved72() = 0;
    virtual HRESULT Reserved73() = 0;
    virtual HRESULT Reserved74() = 0;
    virtual HRESULT Reserved75() = 0;
    virtual HRESULT Reserved76() = 0;
    virtual HRESULT Reserved77() = 0;
    virtual HRESULT Reserved78() = 0;
    virtual HRESULT Reserved79() = 0;
    virtual HRESULT Reserved80() = 0;
    virtual HRESULT Reserved81() = 0;
    virtual HRESULT Reserved82() = 0;
    virtual HRESULT SetInitialGains(LONG left, LONG right) = 0;  // 83
    virtual HRESULT GetInitialGains(LONG* left, LONG* right) = 0;  // 84
    virtual HRESULT SetGains(LONG left, LONG right) = 0;    // 85: 0 to 177
    virtual HRESULT GetGains(LONG* left, LONG* right) = 0;  // 86
};

// The driver's second interface, which the capturer holds and never calls.
struct ICirrusDriverSecond : IUnknown {
    static constexpr IID kIid = MakeGuid("{E900A8B1-F9B0-4AF5-8FDE-1C10F65A3A49}");
};

// The boxes' source filters.
inline constexpr CLSID CLSID_PelkoBSource = MakeGuid("{49CEB80F-A313-4916-ACE0-64254CDA0059}");
inline constexpr CLSID CLSID_WickamSource = MakeGuid("{C0DB971E-CD03-4023-9B4C-926B48E6CDCB}");
inline constexpr CLSID CLSID_ClipcaseBSource = MakeGuid("{45722E7E-7A80-4985-9333-7788B27B126F}");

// The boxes' USB vendor, as their hardware identifiers carry it.
inline constexpr char kCirrusUsbVendor[] = "VID_0A6F";

}  // namespace fw::capture
