#pragma once

// The DV capture library ("IngestDv.dll"): DV camcorders and decks on IEEE 1394, reached through the
// system's DV camcorder driver, and the Clipcase DV box, which turns analog video into DV behind the
// same driver. Its factory, its parameter set, its profiles and the device lookup that both
// capturers bind through.

#include <array>
#include <memory>
#include <span>
#include <string>

#include "capture/framework/capture_params.h"
#include "capture/framework/capture_profiles.h"
#include "capture/framework/capturer_factory.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryBaseDV = MakeGuid("{C40C168E-BA0E-458F-B94E-59E29F40A720}");
inline constexpr CLSID CLSID_CapturerDV = MakeGuid("{0CF4DBB2-DA36-4BB0-80D5-2BFD61A8CEEB}");
inline constexpr CLSID CLSID_CapturerEastmere = MakeGuid("{34AABAFD-57C0-4F36-998B-D8B78701C903}");

// The box maker's IEEE company identifier: the first three bytes of the box's unique identifier (the
// fourth is 08) and of every vendor-dependent command the box takes.
inline constexpr std::array<BYTE, 3> kClipcaseCompanyId = {0x00, 0x30, 0x8D};

// The maker's USB vendor identifier, as hardware identifiers write it.
inline constexpr const char* kClipcaseUsbVendor = "0FD9";

// The capability masks of the two capturers.
inline constexpr ULONG kCapabilitiesDv = 0x00130003;
inline constexpr ULONG kCapabilitiesBox = 0x00030003;

const ModuleRecord& DvCaptureModule();
const CaptureLibraryRegistration& DvLibraryRegistration();

// Whether a unique device identifier (8 bytes, as the external device reports it) is the box's.
bool IsClipcaseId(const BYTE* id);

// The index among the video inputs of the first DV device that is (or is not) the box; one past the
// last device when none is. The device's name must be one of a DV driver's ("Microsoft" or the
// system's "FireWire", never "Adaptec") with a DV marker, and its identifier must read. A device whose
// moniker has the display name `preferred` wins when it passes.
int FindDvDevice(bool box_wanted, const std::string& preferred = {});

class CCapturerFactoryBaseDV final : public CCapturerFactory {
public:
    // The camcorder's class, or the box's when the device's identifier says so; always S_OK.
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

// ---- parameters

class CCaptureDVVideoStandardParam : public CVideoStandardParam {
public:
    CCaptureDVVideoStandardParam(CCaptureParamSet* set, LONG value);
};

class CCaptureDVMuxFormatParam : public CMuxFormatParam {
public:
    CCaptureDVMuxFormatParam(CCaptureParamSet* set, LONG value);
};

class CCaptureDVFormatConstraintParam : public CFormatConstraintParam {
public:
    CCaptureDVFormatConstraintParam(CCaptureParamSet* set, LONG value);
};

class CCaptureDVVideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CCaptureDVVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CDVVideoEncodingQualityParam : public CVideoEncodingQualityParam {
public:
    using CVideoEncodingQualityParam::CVideoEncodingQualityParam;
    void Revalidate() override;
};

class CDVFrameFormatParam : public CFrameFormatParam {
public:
    CDVFrameFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CCaptureDVAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CCaptureDVAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

// The sound of a Motion-JPEG capture is converted to what its profile asks (the proxies keep one or
// two channels of 8 or 16 bits at 11025 to 48000 Hz); DV and MPEG captures keep the framework's
// choices.
class CCaptureDVAudioChannelParam : public CAudioChannelParam {
public:
    using CAudioChannelParam::CAudioChannelParam;
    void AttachDependencies() override;
    void Revalidate() override;
};

class CCaptureDVAudioSampleSizeParam : public CAudioSampleSizeParam {
public:
    using CAudioSampleSizeParam::CAudioSampleSizeParam;
    void AttachDependencies() override;
    void Revalidate() override;
};

class CCaptureDVAudioSampleRateParam : public CAudioSampleRateParam {
public:
    using CAudioSampleRateParam::CAudioSampleRateParam;
    void AttachDependencies() override;
    void Revalidate() override;
};

// Whether the capturer may detect scenes by the tape's time stamps.
class DvSceneHost {
public:
    virtual ~DvSceneHost() = default;
    virtual bool AllowsTimestampSceneDetection() = 0;
};

class CCaptureDVSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CCaptureDVSceneDetectMethodParam(CCaptureParamSet* set, LONG value, DvSceneHost* capturer);
    void Revalidate() override;

private:
    DvSceneHost* _capturer;
};

class CDVOutputTypeParam : public COutputTypeParam {
public:
    using COutputTypeParam::COutputTypeParam;
};

class CCaptureDVParamSet : public CCaptureParamSet {
public:
    CCaptureDVParamSet(CaptureParamHost* host, DvSceneHost* capturer);
};

// ---- profiles

const ProfileResources& DvProfiles();
// The camcorder's and the box's profiles, in order, ending at 0.
std::span<const ULONG> DvProfileIds();
std::span<const ULONG> BoxProfileIds();

}  // namespace fw::capture
