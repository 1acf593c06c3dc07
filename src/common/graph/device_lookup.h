#pragma once

// A cursor over the devices that the device enumerator lists in one category, with searches by name
// and the hardware probes of the capture code, and AvcController, which sends raw AV/C commands to a
// 1394 device through its external transport.

#include <array>
#include <mutex>
#include <string>

#include "platform/graph/interfaces.h"
#include "platform/object/com_ptr.h"
#include "platform/object/moniker.h"

namespace fw {

class DeviceLookup {
public:
    explicit DeviceLookup(REFCLSID category);

    // True when a device is selected at `index` afterwards; a negative index closes the cursor.
    bool MoveTo(int index);
    int Index() const { return _index; }
    bool GetMoniker(IMoniker** moniker) const;

    // Of the selected device; empty, -1 or false when none is selected.
    std::string GetDisplayName() const;
    std::string GetFriendlyName() const;
    LONG GetAcmId() const;
    bool GetDeviceId(std::array<BYTE, 8>* id) const;
    bool BindFilter(IBaseFilter** filter) const;
    bool BindTransport(IAMExtTransport** transport) const;
    bool BindExtTransport(IAMExtTransport** transport) const { return BindTransport(transport); }

    // Searches from the first device (the *Next* forms after the selected one); the match stays selected.
    bool FindByDisplayName(const std::string& name);
    bool FindByName(const std::string& name);
    bool FindByNamePrefix(const std::string& name);
    bool FindNextByNamePrefix(const std::string& name);
    // The capture code's form: also DivX codecs match each other, and so do the cards' MJPEG codecs.
    bool FindByPrefix(const std::string& text);
    bool FindNextByPrefix(const std::string& text);
    bool FindByNameParts(const std::string& first, const char* second = nullptr);
    // The capture framework's search: the first device whose friendly name begins with `name` (case
    // counts), or, when both that name and `name` are MJPEG card names ("JPEG" with "ZOV" or the
    // cards' "VR", case counting), the first such card. A failed search leaves no device selected.
    bool FindByFriendlyName(const std::string& name);
    bool SelectDvDevice();
    // The DV camcorder or deck of a kind: GUID_NULL any, the Eastmere kind only its device, others the rest.
    bool FindDvDevice(REFGUID kind);

    // Hardware probes over the whole category.
    bool FindAvcTapeOrMicroMv();
    // The MicroMV camcorder's tape subunit or transport-stream device, this system's own among them.
    bool FindTapeOrTransportDevice();
    bool FindClipcaseUsb();
    bool FindCaptureCard();
    bool FindPelkoBox();
    bool FindPelkoSource();
    bool FindClipcaseUsbSource();
    bool FindLsiCodec();
    bool FindClipcaseDeluxe();
    // The Ostrak cards' render device: the maker's name and one of the family's models.
    bool FindOstrakRenderer();

private:
    template <class Test>
    bool FindFrom(int start, Test test);
    bool PrefixMatches(const std::string& friendly, const std::string& text) const;

    int _index = -1;
    ComPtr<ICreateDevEnum> _enumerator;
    ComPtr<IEnumMoniker> _monikers;
    ComPtr<IMoniker> _selected;
};

// A text property of a device's moniker ("FriendlyName", "Description"): empty when the moniker, its
// bag or the property is missing. Its display name, empty when it has none.
std::string MonikerText(IMoniker* moniker, const char16_t* property);
std::string MonikerDisplayName(IMoniker* moniker);

// The kind of the Eastmere playback device.
inline constexpr GUID kEastmereDeviceKind{
    0x34AABAFD, 0x57C0, 0x4F36, {0x99, 0x8B, 0xD8, 0xB7, 0x87, 0x01, 0xC9, 0x03}};

// Capture cards' own MJPEG codecs, whose names differ only in their model suffix.
bool IsHardwareMjpegName(const std::string& name);

class AvcController {
public:
    AvcController() = default;
    virtual ~AvcController();

    // Takes the control interfaces of `capture_filter` from the builder; without a builder drops them.
    virtual bool SetCaptureGraphBuilder(ICaptureGraphBuilder2* builder, IBaseFilter* capture_filter);
    virtual bool SetExtTransport(IAMExtTransport* transport);
    void ReleaseInterfaces();
    // Sends the command in `buffer` (the response comes back in it) and waits `wait_ms`; true when the
    // device accepted it, is in transition or is stable.
    bool SendAvcCommand(BYTE* buffer, LONG length, DWORD wait_ms);

protected:
    std::mutex _lock;
    ComPtr<IKsPropertySet> _property_set;
    ComPtr<IAMExtTransport> _transport;
    ComPtr<IAMTimecodeReader> _timecode_reader;
    ComPtr<IAMExtDevice> _ext_device;
};

}  // namespace fw
