#pragma once

// The generic capture library ("IngestYuv.dll"): serves every video capture device that no other
// library claims, web cameras and analog capture cards alike, through the framework's software
// graphs. Its factory, capturer and parameter set.

#include <memory>

#include "capture/framework/capture_params.h"
#include "capture/framework/capture_profiles.h"
#include "capture/framework/capturer_factory.h"
#include "platform/object/module.h"

namespace fw::capture {

const ModuleRecord& GenericCaptureModule();

// The library's registration (its classes, "DeviceNameExpr" "Generic", "CapabilityMask" 0x10003).
const CaptureLibraryRegistration& GenericLibraryRegistration();

class CCapturerFactoryGeneric final : public CCapturerFactory {
public:
    // Declines the devices that their own libraries serve (GUID_NULL, S_OK).
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

// Quality of the generic capturer's encoders: its own ranges by video encoding format.
class CGenericYUVVideoEncodingQualityParam : public CVideoEncodingQualityParam {
public:
    using CVideoEncodingQualityParam::CVideoEncodingQualityParam;
    void Revalidate() override;
};

// Scene detection without the time-stamp method; "Video" by default.
class CGenericYUVSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CGenericYUVSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class CCaptureGenericYUVParamSet : public CCaptureParamSet {
public:
    explicit CCaptureGenericYUVParamSet(CaptureParamHost* host);
};

// The generic library's profile resources: the standard documents, the MPEG ones under 104 to 109.
const ProfileResources& GenericProfiles();
// The profiles the generic capturer offers, in order, ending at 0.
std::span<const ULONG> GenericProfileIds();

}  // namespace fw::capture
