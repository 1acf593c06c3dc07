/*
 * Picks a device out of one category by walking its monikers and testing names, and sends raw AV/C
 * commands to a tape transport. A search runs through FindFrom, which steps MoveTo along the list
 * until its test accepts a device; _index and _selected then stay on it for the getters and Bind
 * methods. A failed search clears both, so its result has to be checked first. AvcController is
 * separate: its interfaces are guarded by _lock, and it needs a transport before SendAvcCommand
 * can succeed.
 */
#include "common/graph/device_lookup.h"

#include <algorithm>
#include <cstring>

#include "common/graph/check_hresult.h"
#include "platform/graph/graph.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

constexpr size_t kDisplayNameMax = 1023;
constexpr size_t kFriendlyNameMax = 255;
constexpr DWORD kEastmereDeviceWord = 0x088D3000;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// DV counts only after a space, an opening bracket or a hyphen, or before a hyphen: "Camera (DV)"
// passes, "ADVANCED" does not.
bool HasDvMarker(const std::string& name) {
    return Contains(name, " DV") || Contains(name, "(DV") || Contains(name, "-DV") || Contains(name, "DV-");
}

ComPtr<IPropertyBag> BagOf(IMoniker* moniker) {
    ComPtr<IPropertyBag> bag;
    if (moniker)
        moniker->BindToStorage(nullptr, nullptr, IPropertyBag::kIid, bag.ReleaseAndGetVoidAddress());
    return bag;
}

}  // namespace

bool IsHardwareMjpegName(const std::string& name) {
    const std::string upper = Upper(name);
    return Contains(upper, "JPEG") && (Contains(upper, "KLV") || Contains(upper, "VR"));
}

// A failure here leaves _monikers null, and MoveTo then refuses every index from 0 up, so searches
// find nothing. An empty category ends the same way: CreateClassEnumerator's contract is S_FALSE
// with a null enumerator.
DeviceLookup::DeviceLookup(REFCLSID category) {
    fw::RegisterModule(fw::graph::RuntimeModule());
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                                _enumerator.ReleaseAndGetVoidAddress())))
        return;
    _enumerator->CreateClassEnumerator(category, &_monikers, 0);
}

// The enumerator only runs forward, so a step back starts over: from 5 to 2, _index falls to -1,
// Reset rewinds and Next runs three times. From 2 to 4, Next runs twice with no rewind.
bool DeviceLookup::MoveTo(int index) {
    if (index == _index)
        return true;
    if (index < _index)
        _index = -1;
    if (index < 0) {
        // Moving from a device to a negative index ends the lookup: with the enumerator released,
        // later moves to 0 or above return false.
        _monikers = nullptr;
        _selected = nullptr;
        return true;
    }
    if (!_monikers)
        return false;
    if (_index == -1)
        _monikers->Reset();
    while (_index < index) {
        ++_index;
        _selected = nullptr;
        ULONG fetched = 0;
        // Past the end the position returns to -1, so the next move rewinds instead of going on
        // from a spent enumerator.
        if (_monikers->Next(1, &_selected, &fetched) != S_OK || fetched == 0) {
            _selected = nullptr;
            _index = -1;
            return false;
        }
    }
    return true;
}

bool DeviceLookup::GetMoniker(IMoniker** moniker) const {
    if (_index < 0 || !moniker || !_selected)
        return false;
    *moniker = _selected.Get();
    (*moniker)->AddRef();
    return true;
}

std::string DeviceLookup::GetDisplayName() const {
    if (_index < 0 || !_selected)
        return {};
    ComPtr<IBindCtx> context;
    if (CheckHResult(CreateBindCtx(0, &context), "CreateBindCtx", false))
        return {};
    LPOLESTR name = nullptr;
    if (FAILED(_selected->GetDisplayName(context.Get(), nullptr, &name)) || !name)
        return {};
    std::string text = fw::Utf16ToUtf8(name);
    // The name comes from the COM task allocator, and both branches return it there. CheckHResult
    // is true on failure, so the negated test is the success branch.
    ComPtr<IMalloc> task_memory;
    if (!CheckHResult(CoGetMalloc(1, &task_memory), "CoGetMalloc", false))
        task_memory->Free(name);
    else
        CoTaskMemFree(name);
    // The limit counts UTF-8 bytes. FindByDisplayName compares with this cut text, so a search
    // name longer than 1023 bytes matches nothing.
    if (text.size() > kDisplayNameMax)
        text.resize(kDisplayNameMax);
    return text;
}

std::string DeviceLookup::GetFriendlyName() const {
    if (_index < 0)
        return {};
    std::string text = MonikerText(_selected.Get(), u"FriendlyName");
    if (text.size() > kFriendlyNameMax)
        text.resize(kFriendlyNameMax);
    return text;
}

std::string MonikerText(IMoniker* moniker, const char16_t* property) {
    ComPtr<IPropertyBag> bag = BagOf(moniker);
    if (!bag)
        return {};
    COleVariant value;
    // The type set before Read asks the bag for a string; the check afterwards turns away a value
    // of another type.
    value.vt = VT_BSTR;
    if (FAILED(bag->Read(property, &value, nullptr)) || value.vt != VT_BSTR)
        return {};
    return fw::Utf16ToUtf8(value.bstrVal ? value.bstrVal : u"");
}

std::string MonikerDisplayName(IMoniker* moniker) {
    LPOLESTR name = nullptr;
    if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name)
        return {};
    std::string text = fw::Utf16ToUtf8(name);
    CoTaskMemFree(name);
    return text;
}

LONG DeviceLookup::GetAcmId() const {
    if (_index < 0)
        return -1;
    ComPtr<IPropertyBag> bag = BagOf(_selected.Get());
    if (!bag)
        return -1;
    COleVariant value;
    value.vt = VT_I4;
    if (FAILED(bag->Read(u"AcmId", &value, nullptr)) || value.vt != VT_I4)
        return -1;
    return value.lVal;
}

bool DeviceLookup::GetDeviceId(std::array<BYTE, 8>* id) const {
    if (_index < 0 || !_selected || !id)
        return false;
    ComPtr<IAMExtDevice> device;
    if (FAILED(
            _selected->BindToObject(nullptr, nullptr, IAMExtDevice::kIid, device.ReleaseAndGetVoidAddress())))
        return false;
    LPOLESTR text = nullptr;
    if (FAILED(device->get_ExternalDeviceID(&text)) || !text)
        return false;
    // The ID arrives through a string pointer but is taken as eight raw bytes, with no search for
    // a terminator and no conversion.
    std::memcpy(id->data(), text, id->size());
    CoTaskMemFree(text);
    return true;
}

// On success the caller owns the reference written to filter. A failed bind is traced and gives
// false, without an exception.
bool DeviceLookup::BindFilter(IBaseFilter** filter) const {
    if (_index < 0 || !_selected || !filter)
        return false;
    ComPtr<IBindCtx> context;
    CreateBindCtx(0, &context);
    const HRESULT hr =
        _selected->BindToObject(context.Get(), nullptr, IBaseFilter::kIid, reinterpret_cast<void**>(filter));
    return !CheckHResult(hr, "Bind IBaseFilter", false);
}

bool DeviceLookup::BindTransport(IAMExtTransport** transport) const {
    if (_index < 0 || !_selected || !transport)
        return false;
    ComPtr<IBindCtx> context;
    CreateBindCtx(0, &context);
    const HRESULT hr = _selected->BindToObject(context.Get(), nullptr, IAMExtTransport::kIid,
                                               reinterpret_cast<void**>(transport));
    return !CheckHResult(hr, "Bind IAMExtTransport", false);
}

// Tests devices in list order from start and leaves the first hit selected. The test takes no
// argument because it reads the current selection, which MoveTo sets before each call.
template <class Test>
bool DeviceLookup::FindFrom(int start, Test test) {
    for (int index = start; MoveTo(index); ++index)
        if (test())
            return true;
    _index = -1;
    _selected = nullptr;
    return false;
}

bool DeviceLookup::FindByDisplayName(const std::string& name) {
    return FindFrom(0, [&] { return GetDisplayName() == name; });
}

bool DeviceLookup::FindByName(const std::string& name) {
    return FindFrom(0, [&] { return GetFriendlyName() == name; });
}

namespace {

// The beginning of the friendly name, or any of the capture cards' MJPEG codecs for any other.
bool NameStartsWith(const std::string& friendly, const std::string& name) {
    // A friendly name shorter than the search name does not match, and an empty search name
    // matches every device. In the second case both names only have to belong to that codec
    // family; they need not resemble each other.
    return friendly.compare(0, name.size(), name) == 0 ||
           (IsHardwareMjpegName(friendly) && IsHardwareMjpegName(name));
}

}  // namespace

namespace {

// Case counts here, and "ZOV" stands where IsHardwareMjpegName has "KLV", so FindByFriendlyName
// and FindByNamePrefix can choose different devices for one name.
bool IsCaptureMjpegCardName(const std::string& name) {
    return Contains(name, "JPEG") && (Contains(name, "ZOV") || Contains(name, "VR"));
}

}  // namespace

bool DeviceLookup::FindByFriendlyName(const std::string& name) {
    return FindFrom(0, [&] {
        const std::string friendly = GetFriendlyName();
        return friendly.compare(0, name.size(), name) == 0 ||
               (IsCaptureMjpegCardName(friendly) && IsCaptureMjpegCardName(name));
    });
}

bool DeviceLookup::FindByNamePrefix(const std::string& name) {
    return FindFrom(0, [&] { return NameStartsWith(GetFriendlyName(), name); });
}

// Goes on after the current hit; with nothing selected _index is -1 and the search begins at 0. A
// miss clears the selection, so a further call starts at the top again: loop only while this
// returns true.
bool DeviceLookup::FindNextByNamePrefix(const std::string& name) {
    return FindFrom(_index + 1, [&] { return NameStartsWith(GetFriendlyName(), name); });
}

bool DeviceLookup::FindByNameParts(const std::string& first, const char* second) {
    return FindFrom(0, [&] {
        const std::string friendly = GetFriendlyName();
        return Contains(friendly, first.c_str()) && (!second || Contains(friendly, second));
    });
}

// The first pass covers the whole list before the second begins, so a device with the platform
// vendor's name wins even when another DV device comes earlier.
bool DeviceLookup::SelectDvDevice() {
    if (FindFrom(0, [&] {
            const std::string name = GetFriendlyName();
            return Contains(name, "Microsoft") && !Contains(name, "Adaptec") && HasDvMarker(name);
        }))
        return true;
    return FindFrom(0, [&] {
        const std::string name = GetFriendlyName();
        return !Contains(name, "Adaptec") && HasDvMarker(name);
    });
}

// GUID_NULL accepts any ID, kEastmereDeviceKind an ID that begins with kEastmereDeviceWord, and
// any other kind an ID that does not.
bool DeviceLookup::FindDvDevice(REFGUID kind) {
    auto passes_id = [&] {
        if (kind == GUID_NULL)
            return true;
        std::array<BYTE, 8> id{};
        if (!GetDeviceId(&id))
            return true;  // an ID that cannot be read passes
        DWORD word;
        std::memcpy(&word, id.data(), sizeof word);
        return kind == kEastmereDeviceKind ? word == kEastmereDeviceWord : word != kEastmereDeviceWord;
    };
    if (FindFrom(0, [&] {
            const std::string name = GetFriendlyName();
            const bool microsoft = Contains(name, "Microsoft");
            const bool adaptec = Contains(name, "Adaptec");
            // Without the platform vendor's name, or with the excluded one, a device can pass only
            // by this one camera driver name, and kind is then not considered.
            if (!microsoft || adaptec)
                return Contains(name, "Canon USB Video");
            // The name is tested first, so passes_id binds only devices that already look like DV.
            return HasDvMarker(name) && passes_id();
        }))
        return true;
    return FindFrom(0, [&] {
        const std::string name = GetFriendlyName();
        return !Contains(name, "Adaptec") && !Contains(name, "Cirrus") && HasDvMarker(name) && passes_id();
    });
}

// Two names that both contain "DIVX", in any case, match whatever else they say.
bool DeviceLookup::PrefixMatches(const std::string& friendly, const std::string& text) const {
    return NameStartsWith(friendly, text) ||
           (Contains(Upper(friendly), "DIVX") && Contains(Upper(text), "DIVX"));
}

bool DeviceLookup::FindByPrefix(const std::string& text) {
    return FindFrom(0, [&] { return PrefixMatches(GetFriendlyName(), text); });
}

bool DeviceLookup::FindNextByPrefix(const std::string& text) {
    return FindFrom(_index + 1, [&] { return PrefixMatches(GetFriendlyName(), text); });
}

// Either set of words is enough, but each word of that set has to occur; their order and position
// are free, their case is not.
bool DeviceLookup::FindAvcTapeOrMicroMv() {
    return FindFrom(0, [&] {
        const std::string n = GetFriendlyName();
        return (Contains(n, "Microsoft") && Contains(n, "Subunit") && Contains(n, "Tape") &&
                Contains(n, "AV/C")) ||
               (Contains(n, "Velmar") && Contains(n, "MPEG2") && Contains(n, "Transport") &&
                Contains(n, "Stream"));
    });
}

bool DeviceLookup::FindTapeOrTransportDevice() {
    // The name the system's own IEEE 1394 back end gives a tape subunit.
    return FindAvcTapeOrMicroMv() || FindByName("FireWire AV/C Tape Subunit Device");
}

bool DeviceLookup::FindClipcaseUsb() {
    return FindFrom(0, [&] {
        const std::string n = GetFriendlyName();
        return Contains(n, "Talverne") && Contains(n, "Clipcase") && Contains(n, "USB");
    });
}

bool DeviceLookup::FindCaptureCard() {
    return FindFrom(0, [&] {
        const std::string n = GetFriendlyName();
        return Contains(n, "Talverne") &&
               (Contains(n, "Kanto") || Contains(n, "Ostrakin") || Contains(n, "VR10plus-B"));
    });
}

bool DeviceLookup::FindPelkoBox() {
    // The long product-line names of the box, the 100 box and the capture station.
    static const char* const kNames[] = {"Brisca Pelko",
                                         "Pelko 100",
                                         "Ravel 200",
                                         "Brisca Pelko Video Capture Box",
                                         "Brisca Pelko 100 Video Capture Box",
                                         "Brisca Ravel 200 Capture Station"};
    return FindFrom(0, [&] {
        const std::string n = GetFriendlyName();
        return std::any_of(std::begin(kNames), std::end(kNames),
                           [&](const char* name) { return Contains(n, name); });
    });
}

bool DeviceLookup::FindPelkoSource() {
    return FindFrom(0, [&] { return Contains(GetFriendlyName(), "Pelko Source"); });
}
bool DeviceLookup::FindClipcaseUsbSource() {
    return FindFrom(0, [&] { return Contains(GetFriendlyName(), "Clipcase USB Source"); });
}
bool DeviceLookup::FindLsiCodec() {
    return FindFrom(0, [&] { return Contains(GetFriendlyName(), "LSI Logic 8100 Codec"); });
}
bool DeviceLookup::FindClipcaseDeluxe() {
    return FindFrom(0, [&] { return Contains(GetFriendlyName(), "Clipcase Deluxe"); });
}
// Accepts one model more than FindCaptureCard, so the two searches can stop at different devices.
bool DeviceLookup::FindOstrakRenderer() {
    static const char* const kModels[] = {"Kanto", "Ostrakin", "Tollard", "VR10plus-B"};
    return FindFrom(0, [&] {
        const std::string n = GetFriendlyName();
        return Contains(n, "Talverne") && std::any_of(std::begin(kModels), std::end(kModels),
                                                      [&](const char* model) { return Contains(n, model); });
    });
}

// AvcController ----------------------------------------------------------------------------------

namespace {
constexpr BYTE kAvcAccepted = 9;
constexpr BYTE kAvcInTransition = 11;
constexpr BYTE kAvcStable = 12;
}  // namespace

AvcController::~AvcController() {
    std::lock_guard lock(_lock);
    _property_set = nullptr;
    _transport = nullptr;
    _timecode_reader = nullptr;
    _ext_device = nullptr;
}

bool AvcController::SetCaptureGraphBuilder(ICaptureGraphBuilder2* builder, IBaseFilter* capture_filter) {
    std::lock_guard lock(_lock);
    if (!builder) {
        _property_set = nullptr;
        _transport = nullptr;
        _timecode_reader = nullptr;
        return true;
    }
    // One body serves four interface types, the holder's own type giving the ID to ask for.
    // Clearing the holder first keeps an interface of the previous filter from surviving a failed
    // lookup.
    auto find = [&](auto& holder) {
        using Interface = typename std::remove_reference_t<decltype(holder)>::InterfaceType;
        holder = nullptr;
        builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, capture_filter, Interface::kIid,
                               holder.ReleaseAndGetVoidAddress());
    };
    find(_property_set);
    find(_transport);
    find(_timecode_reader);
    find(_ext_device);
    // Either of these two is enough; the timecode reader and the external device are optional.
    if (!_transport && !_property_set) {
        TracePrintf("DvDeck::SetCaptureGraphBuilder: can't get interfaces to video capture filter\n");
        return false;
    }
    return true;
}

bool AvcController::SetExtTransport(IAMExtTransport* transport) {
    std::lock_guard lock(_lock);
    _transport = transport;
    return true;
}

void AvcController::ReleaseInterfaces() {
    std::lock_guard lock(_lock);
    _property_set = nullptr;
    _transport = nullptr;
    _timecode_reader = nullptr;
}

// The buffer holds the command on entry and is read for the reply afterwards, so it must be
// writable and has to be filled again before another command.
bool AvcController::SendAvcCommand(BYTE* buffer, LONG length, DWORD wait_ms) {
    // A reference taken under the lock keeps the transport alive even if the builder is reset meanwhile.
    ComPtr<IAMExtTransport> transport;
    {
        std::lock_guard lock(_lock);
        transport = _transport;
    }
    if (!transport || !buffer)
        return false;
    LONG value = length;
    auto* text = reinterpret_cast<LPOLESTR>(buffer);
    const HRESULT hr = transport->GetTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &value, &text);
    // Waits even after a failed call, and outside the lock, so other threads can change the
    // interfaces during the pause.
    fw::Clock::SleepMs(wait_ms);
    if (FAILED(hr))
        return false;
    const BYTE response = buffer[0];
    // A call that went through can still carry a refusal: a first byte of 10 gives false, while 9,
    // 11 and 12 give true.
    return response == kAvcAccepted || response == kAvcInTransition || response == kAvcStable;
}

}  // namespace fw
