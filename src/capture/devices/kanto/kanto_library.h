#pragma once

// The capture library of the three analog cards that share the Kanto card driver ("IngestKanto"):
// the Kanto card with its own sound, the Sorrel card and the VR10plus-B card with separate sound
// devices. Each card is a capture filter with a crossbar of an S-Video and a composite input and the
// driver's vendor property set, through which the Kanto card's sound level and balance are set.

#include <functional>
#include <memory>

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/raw_capture.h"
#include "capture/framework/video_sources.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryKanto = fw::MakeGuid("{1FF9692D-A07F-4C8C-8893-1998316F5552}");
inline constexpr CLSID CLSID_CapturerTollard = fw::MakeGuid("{06FC019B-6EC5-45C1-943C-8A7918B09E91}");
inline constexpr CLSID CLSID_CapturerOstrakin = fw::MakeGuid("{32521103-2F9E-4DAF-B58E-B6A415DC9746}");
inline constexpr CLSID CLSID_CapturerVR10PlusB = fw::MakeGuid("{CCE7DEE6-11CF-411C-B612-1AB71E397DDE}");
// The card driver's property set: item 2 the mode record, item 4 the sound registers.
inline constexpr GUID kKantoPropertySet = fw::MakeGuid("{D07910E5-2D6C-11D4-861B-00500448E60F}");

const ModuleRecord& KantoCaptureModule();
const CaptureLibraryRegistration& KantoLibraryRegistration();

class CCapturerFactoryKanto final : public CCapturerFactory {
public:
    // The Sorrel and VR10plus-B cards by their names; every other name, the empty one too, the Kanto card.
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

class COstrakCaptureSizeParam : public CCaptureSizeParam {
public:
    COstrakCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class COstrakColorFormatParam : public CColorFormatParam {
public:
    COstrakColorFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class COstrakAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    COstrakAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
};

class COstrakSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    COstrakSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

// Never available: the cards have no recorder input.
class COstrakVcrInputParam : public CVcrInputParam {
public:
    COstrakVcrInputParam(CCaptureParamSet* set, LONG value);
};

class CCaptureOstrakParamSet : public CCaptureParamSet {
public:
    explicit CCaptureOstrakParamSet(CaptureParamHost* host);
};

// The family's device class; the three cards differ only in the values of their table row.
class CCapturerOstrak : public CRawCapture {
public:
    struct Card {
        GUID clsid;
        const char* friendly_name;
        const char* crossbar_name;
        bool own_audio;
        bool synchroniser_in_avi;
        int preview_clock;
    };
    explicit CCapturerOstrak(const Card& card);
    ~CCapturerOstrak() override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetVideoControlParameter(GUID id, LONG* value) override;
    HRESULT GetVideoControlParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) override;
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;

    // The mode record's flags as the card last reported them (false when it has no property set).
    bool ReadModeFlags(LONG* flag_a, LONG* flag_b);

protected:
    std::string QueryName() override { return _card.friendly_name; }
    GUID QueryDeviceId() override { return _card.clsid; }
    std::string CrossbarDeviceName() override { return _card.crossbar_name; }
    bool DeviceDeliversOwnAudio() override { return _card.own_audio; }
    // DV always; MJPEG only on a processor above 1779 MHz.
    bool IsIntraFrameFormat(LONG format) override;
    bool UseOldSynchroniserForMjpeg() override { return _card.synchroniser_in_avi; }
    int PreviewClockChoice() override { return _card.preview_clock; }
    bool UseSynchroniserForMpeg() override { return true; }
    bool UseSynchroniserForDv() override { return true; }
    bool UseSynchroniserForMjpeg() override { return true; }
    CLSID VideoTeeClass() override { return CLSID_InfTee; }
    CLSID AudioTeeClass() override { return CLSID_InfTee; }
    int VideoCapturePinIndex() override { return 0; }
    int AudioCapturePinIndex() override { return 1; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;
    HRESULT SetCaptureSize(LONG resolution) override;
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    HRESULT PrepareDvAviCapture(LONG preview_mode, LONG dv_value) override;
    HRESULT PrepareMjpegAviCapture(LONG preview_mode) override;
    HRESULT PrepareMpegCapture(LONG preview_mode) override;
    HRESULT PrepareDivxAviCapture(LONG preview_mode) override;
    void TeardownGraph() override;

    // The vendor property set of the capture filter, asked for anew before each use.
    HRESULT PropertySet(IKsPropertySet** set);

private:
    HRESULT LoadCrossbar();
    HRESULT PrepareDevice();
    // Builds the record graph on the device's own tees: the builder of the type, then the preview.
    HRESULT PrepareRecord(LONG preview_mode, bool mpeg, const std::function<HRESULT(EPin, EPin)>& build);
    // One read-and-write exchange of the mode record that sets both flags.
    void ChangeModeFlags(LONG flag_a, LONG flag_b);

    const Card _card;
    CrossbarVideoSources _sources;
    ComPtr<IKsPropertySet> _property_set;
    EPin _video_pin, _audio_pin;
    EFilter _video_tee, _audio_tee;
    LONG _record_preview_mode = 1;
};

// The Kanto card: its sound on the capture filter, level and balance kept by the card's registers.
class CCapturerTollard final : public CCapturerOstrak {
public:
    CCapturerTollard();
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT PutAudioControlParameter(GUID id, LONG value) override;
    HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) override;

    // The card's channel levels, -8 .. 16 with 8 at unity, from its attenuation and gain bytes.
    HRESULT ReadChannelLevels(LONG* left, LONG* right);
    HRESULT WriteChannelLevels(LONG left, LONG right);
    static void LevelAndBalance(LONG left, LONG right, LONG* level, LONG* balance);
    static void ChannelLevels(LONG level, LONG balance, LONG* left, LONG* right);
};

class CCapturerOstrakin final : public CCapturerOstrak {
public:
    CCapturerOstrakin();
};

class CCapturerVR10PlusB final : public CCapturerOstrak {
public:
    CCapturerVR10PlusB();
};

}  // namespace fw::capture
