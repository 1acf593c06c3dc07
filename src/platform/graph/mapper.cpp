#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/graph/capture_devices.h"
#include "platform/graph/graph_objects.h"
#include "platform/object/byte_reader.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"

namespace fw::graph {
namespace {

// Every registration of the process: filters by category and instance, and devices.
struct Store {
    std::mutex mutex;
    struct Filter {
        FilterRecord record;
        ComPtr<IPropertyBag> bag;
    };
    std::vector<Filter> filters;
    struct Device {
        int key;
        DeviceRecord record;
        ComPtr<IPropertyBag> bag;
    };
    std::vector<Device> devices;
    int next_key = 1;
};

Store& TheStore() {
    static Store store;
    return store;
}

std::u16string InstanceOf(const FilterRecord& record) {
    return record.instance.empty() ? fw::GuidToWideString(record.clsid) : record.instance;
}

ComPtr<IPropertyBag> MakeBag(const std::u16string& name, REFCLSID clsid,
                             const std::vector<std::pair<std::u16string, COleVariant>>& extra) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(fw::CreateMemoryPropertyBag(&bag)))
        return nullptr;
    COleVariant friendly{std::u16string_view(name)};
    bag->Write(u"FriendlyName", &friendly);
    COleVariant id{std::u16string_view(fw::GuidToWideString(clsid))};
    bag->Write(u"CLSID", &id);
    for (const auto& [key, value] : extra) {
        COleVariant copy(value);
        bag->Write(key.c_str(), &copy);
    }
    return bag;
}

// Registrations made through the mapper are kept in the registry, as on the platform whose terms the
// mapper speaks: CLSID\{category}\Instance\{instance} holds "FriendlyName", "CLSID", "Merit" and
// "FilterData", the pins in a layout of our own (little-endian 32-bit counts and flags, 16-byte ids).
constexpr DWORD kFilterDataVersion = 2;
constexpr DWORD kPinOutput = 0x1, kPinRendered = 0x2, kPinZero = 0x4, kPinMany = 0x8;

std::string KeyOf(REFCLSID category, const std::u16string& instance) {
    return "CLSID\\" + fw::GuidToString(category) + "\\Instance\\" + fw::Utf16ToUtf8(instance);
}

void PutDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(value >> (8 * i)));
}

std::vector<BYTE> EncodePins(const FilterRecord& record) {
    std::vector<BYTE> out;
    PutDword(out, kFilterDataVersion);
    PutDword(out, DWORD(record.pins.size()));
    for (const FilterRecord::Pin& pin : record.pins) {
        PutDword(out, (pin.output ? kPinOutput : 0) | (pin.rendered ? kPinRendered : 0) | (pin.zero ? kPinZero : 0) |
                          (pin.many ? kPinMany : 0));
        PutDword(out, DWORD(pin.types.size()));
        for (const auto& [major, sub] : pin.types) {
            for (BYTE b : fw::GuidToBytes(major))
                out.push_back(b);
            for (BYTE b : fw::GuidToBytes(sub))
                out.push_back(b);
        }
    }
    return out;
}

// False for data that is not ours or is cut short.
bool DecodePins(const std::vector<BYTE>& data, FilterRecord* record) {
    try {
        fw::ByteReader in(data);
        if (in.U32() != kFilterDataVersion)
            return false;
        const DWORD pins = in.Count32(8);
        for (DWORD i = 0; i < pins; ++i) {
            FilterRecord::Pin pin;
            const DWORD flags = in.U32();
            pin.output = flags & kPinOutput;
            pin.rendered = flags & kPinRendered;
            pin.zero = flags & kPinZero;
            pin.many = flags & kPinMany;
            const DWORD types = in.Count32(32);
            for (DWORD t = 0; t < types; ++t) {
                const GUID major = in.Guid();
                pin.types.emplace_back(major, in.Guid());
            }
            record->pins.push_back(std::move(pin));
        }
        return in.Remaining() == 0;
    } catch (const fw::FormatError&) {
        return false;
    }
}

bool SetString(HKEY key, const char* name, const std::string& text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1)) ==
           ERROR_SUCCESS;
}

std::optional<std::vector<BYTE>> ReadValue(HKEY key, const char* name, DWORD wanted_type) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != wanted_type)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (size && RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}

std::string TextOf(const std::vector<BYTE>& data) {
    std::string text(data.begin(), data.end());
    if (const size_t end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return text;
}

HRESULT SaveRecord(const FilterRecord& record) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, KeyOf(record.category, InstanceOf(record)).c_str(), 0, nullptr,
                       REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
    const std::vector<BYTE> pins = EncodePins(record);
    const DWORD merit = record.merit;
    const bool ok = SetString(key, "FriendlyName", fw::Utf16ToUtf8(record.name)) &&
                    SetString(key, "CLSID", fw::GuidToString(record.clsid)) &&
                    RegSetValueEx(key, "Merit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&merit), sizeof merit) ==
                        ERROR_SUCCESS &&
                    RegSetValueEx(key, "FilterData", 0, REG_BINARY, pins.data(), DWORD(pins.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok ? S_OK : HRESULT_FROM_WIN32(ERROR_CANTWRITE);
}

void ForgetRecord(REFCLSID category, const std::u16string& instance) {
    RegDeleteTree(HKEY_CLASSES_ROOT, KeyOf(category, instance).c_str());
    RegDeleteKey(HKEY_CLASSES_ROOT, KeyOf(category, instance).c_str());
}

// The saved registration of one instance key, or nothing when it is damaged.
std::optional<FilterRecord> LoadRecord(HKEY key, REFCLSID category, const std::string& instance) {
    FilterRecord record;
    record.category = category;
    const auto name = ReadValue(key, "FriendlyName", REG_SZ);
    const auto clsid = ReadValue(key, "CLSID", REG_SZ);
    const auto merit = ReadValue(key, "Merit", REG_DWORD);
    const auto pins = ReadValue(key, "FilterData", REG_BINARY);
    if (!name || !clsid || !merit || merit->size() != 4 || !pins)
        return std::nullopt;
    const auto id = fw::ParseGuid(fw::Utf8ToUtf16(TextOf(*clsid)));
    if (!id || !DecodePins(*pins, &record))
        return std::nullopt;
    record.clsid = *id;
    record.name = fw::Utf8ToUtf16(TextOf(*name));
    std::memcpy(&record.merit, merit->data(), 4);
    const std::u16string wide = fw::Utf8ToUtf16(instance);
    record.instance = wide == fw::GuidToWideString(record.clsid) ? u"" : wide;
    return record;
}

std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[512];
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

ComPtr<IMoniker> MonikerFor(REFCLSID category, const std::u16string& instance, REFCLSID clsid,
                            IPropertyBag* bag) {
    ComPtr<IMoniker> moniker;
    const std::u16string display = u"@device:sw:" + fw::GuidToWideString(category) + u"\\" + instance;
    if (FAILED(fw::CreateClassMoniker(display, clsid, bag, &moniker)))
        return nullptr;
    return moniker;
}

bool TypeMatches(const FilterRecord::Pin& pin, DWORD count, const GUID* pairs, bool exact) {
    if (count == 0 || !pairs)
        return true;
    for (DWORD i = 0; i < count; ++i) {
        const GUID& major = pairs[2 * i];
        const GUID& sub = pairs[2 * i + 1];
        for (const auto& [pin_major, pin_sub] : pin.types) {
            const bool major_ok =
                major == GUID_NULL || pin_major == major || (!exact && pin_major == GUID_NULL);
            const bool sub_ok = sub == GUID_NULL || pin_sub == sub || (!exact && pin_sub == GUID_NULL);
            if (major_ok && sub_ok)
                return true;
        }
    }
    return false;
}

bool PinsMatch(const FilterRecord& record, bool output, bool needed, bool render, DWORD count,
               const GUID* pairs, bool exact) {
    if (!needed)
        return true;
    for (const auto& pin : record.pins) {
        if (pin.output != output)
            continue;
        if (render && !pin.rendered)
            continue;
        if (TypeMatches(pin, count, pairs, exact))
            return true;
    }
    return false;
}

class EnumRegFilters : public fw::ComObject<IEnumRegFilters> {
public:
    explicit EnumRegFilters(std::vector<std::pair<CLSID, std::u16string>> items, size_t position = 0)
        : _items(std::move(items)), _position(position) {}

    HRESULT Next(ULONG count, REGFILTER** filters, ULONG* fetched) override {
        if (!filters)
            return E_POINTER;
        ULONG got = 0;
        while (got < count && _position < _items.size()) {
            const auto& [clsid, name] = _items[_position++];
            // One block: the record and then its name.
            const size_t bytes = sizeof(REGFILTER) + (name.size() + 1) * sizeof(WCHAR);
            auto* record = static_cast<REGFILTER*>(CoTaskMemAlloc(bytes));
            if (!record)
                break;
            record->Clsid = clsid;
            record->Name = reinterpret_cast<LPWSTR>(record + 1);
            std::memcpy(record->Name, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
            filters[got++] = record;
        }
        if (fetched)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        _position = std::min(_items.size(), _position + count);
        return _position < _items.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        _position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumRegFilters** copy) override {
        if (!copy)
            return E_POINTER;
        auto* made = new EnumRegFilters(_items, _position);
        made->AddRef();
        *copy = made;
        return S_OK;
    }

private:
    std::vector<std::pair<CLSID, std::u16string>> _items;
    size_t _position;
};

class FilterMapper final : public fw::ComObject<IFilterMapper2, IFilterMapper> {
public:
    // IFilterMapper2
    HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override {
        FilterRecord record;
        record.clsid = category;
        record.name = description ? description : u"";
        record.merit = merit;
        record.category = CLSID_ActiveMovieCategories;
        RegisterFilterRecord(record);
        return S_OK;
    }

    HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override {
        const CLSID& in = category ? *category : CLSID_LegacyAmFilterCategory;
        const std::u16string name = instance ? std::u16string(instance) : fw::GuidToWideString(filter);
        UnregisterFilterRecord(in, name);
        ForgetRecord(in, name);
        return S_OK;
    }

    HRESULT RegisterFilter(REFCLSID clsid, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                           LPCOLESTR instance, const REGFILTER2* filter) override {
        if (!name || !filter)
            return E_POINTER;
        FilterRecord record;
        record.clsid = clsid;
        record.name = name;
        record.merit = filter->dwMerit;
        record.category = category ? *category : CLSID_LegacyAmFilterCategory;
        record.instance = instance ? instance : u"";
        for (ULONG i = 0; i < filter->cPins; ++i) {
            FilterRecord::Pin pin;
            if (filter->dwVersion == 1) {
                const REGFILTERPINS& source = filter->rgPins[i];
                pin.output = source.bOutput;
                pin.rendered = source.bRendered;
                pin.zero = source.bZero;
                pin.many = source.bMany;
                for (UINT t = 0; t < source.nMediaTypes; ++t)
                    pin.types.emplace_back(
                        *source.lpMediaType[t].clsMajorType,
                        source.lpMediaType[t].clsMinorType ? *source.lpMediaType[t].clsMinorType : GUID_NULL);
            } else if (filter->dwVersion == 2) {
                const REGFILTERPINS2& source = filter->rgPins2[i];
                pin.output = source.dwFlags & REG_PINFLAG_B_OUTPUT;
                pin.rendered = source.dwFlags & REG_PINFLAG_B_RENDERER;
                pin.zero = source.dwFlags & REG_PINFLAG_B_ZERO;
                pin.many = source.dwFlags & REG_PINFLAG_B_MANY;
                for (UINT t = 0; t < source.nMediaTypes; ++t)
                    pin.types.emplace_back(
                        *source.lpMediaType[t].clsMajorType,
                        source.lpMediaType[t].clsMinorType ? *source.lpMediaType[t].clsMinorType : GUID_NULL);
            } else {
                return E_INVALIDARG;
            }
            record.pins.push_back(std::move(pin));
        }
        RegisterFilterRecord(record);
        const HRESULT saved = SaveRecord(record);
        if (FAILED(saved))
            return saved;
        if (moniker) {
            *moniker = nullptr;
            ComPtr<IPropertyBag> bag = MakeBag(record.name, record.clsid, {});
            if (auto made = MonikerFor(record.category, InstanceOf(record), record.clsid, bag.Get()))
                *moniker = made.Detach();
        }
        return S_OK;
    }

    HRESULT EnumMatchingFilters(IEnumMoniker** filters, DWORD, BOOL exact_match, DWORD merit,
                                BOOL input_needed, DWORD input_types, const GUID* input_pairs,
                                const REGPINMEDIUM*, const CLSID*, BOOL render, BOOL output_needed,
                                DWORD output_types, const GUID* output_pairs, const REGPINMEDIUM*,
                                const CLSID*) override {
        if (!filters)
            return E_POINTER;
        struct Found {
            DWORD merit;
            ComPtr<IMoniker> moniker;
        };
        std::vector<Found> found;
        Store& store = TheStore();
        {
            std::lock_guard lock(store.mutex);
            for (auto& entry : store.filters) {
                const FilterRecord& record = entry.record;
                if (record.category != CLSID_LegacyAmFilterCategory || record.merit < merit)
                    continue;
                if (!PinsMatch(record, false, input_needed, render, input_types, input_pairs, exact_match))
                    continue;
                if (!PinsMatch(record, true, output_needed, false, output_types, output_pairs, exact_match))
                    continue;
                if (auto moniker =
                        MonikerFor(record.category, InstanceOf(record), record.clsid, entry.bag.Get()))
                    found.push_back({record.merit, moniker});
            }
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.merit > b.merit; });
        std::vector<ComPtr<IMoniker>> monikers;
        for (auto& f : found)
            monikers.push_back(f.moniker);
        return fw::CreateMonikerEnumerator(std::move(monikers), filters);
    }

    // IFilterMapper
    HRESULT RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) override {
        if (!name)
            return E_POINTER;
        FilterRecord record;
        record.clsid = clsid;
        record.name = name;
        record.merit = merit;
        RegisterFilterRecord(record);
        return SaveRecord(record);
    }

    HRESULT UnregisterFilter(CLSID clsid) override {
        UnregisterFilterRecord(CLSID_LegacyAmFilterCategory, fw::GuidToWideString(clsid));
        ForgetRecord(CLSID_LegacyAmFilterCategory, fw::GuidToWideString(clsid));
        return S_OK;
    }

    HRESULT EnumMatchingFilters(IEnumRegFilters** filters, DWORD merit, BOOL input_needed, CLSID input_major,
                                CLSID input_sub, BOOL render, BOOL output_needed, CLSID output_major,
                                CLSID output_sub) override {
        if (!filters)
            return E_POINTER;
        const GUID in_pair[2] = {input_major, input_sub};
        const GUID out_pair[2] = {output_major, output_sub};
        std::vector<std::pair<DWORD, std::pair<CLSID, std::u16string>>> found;
        for (const auto& record : FilterRecords(CLSID_LegacyAmFilterCategory)) {
            if (record.merit < merit)
                continue;
            if (!PinsMatch(record, false, input_needed, render, 1, in_pair, false))
                continue;
            if (!PinsMatch(record, true, output_needed, false, 1, out_pair, false))
                continue;
            found.push_back({record.merit, {record.clsid, record.name}});
        }
        std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<std::pair<CLSID, std::u16string>> items;
        for (auto& f : found)
            items.push_back(f.second);
        auto* made = new EnumRegFilters(std::move(items));
        made->AddRef();
        *filters = made;
        return S_OK;
    }
};

struct Scanners {
    std::mutex mutex;
    std::vector<std::pair<CLSID, void (*)()>> list;
};
Scanners& TheScanners() {
    static Scanners scanners;
    return scanners;
}
void (*ScannerFor(REFCLSID category))() {
    Scanners& scanners = TheScanners();
    std::lock_guard lock(scanners.mutex);
    for (const auto& [listed, scan] : scanners.list)
        if (listed == category)
            return scan;
    return nullptr;
}

class DeviceEnumerator final : public fw::ComObject<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** devices, DWORD) override {
        if (!devices)
            return E_POINTER;
        *devices = nullptr;
        if (category == CLSID_VideoInputDeviceCategory || category == AM_KSCATEGORY_CROSSBAR ||
            category == AM_KSCATEGORY_TVTUNER)
            ScanSystemVideoDevices();
        if (void (*scan)() = ScannerFor(category))
            scan();
        std::vector<ComPtr<IMoniker>> monikers;
        Store& store = TheStore();
        {
            std::lock_guard lock(store.mutex);
            for (auto& device : store.devices) {
                if (device.record.category != category)
                    continue;
                const std::u16string instance =
                    device.record.friendly_name + u" #" + fw::Utf8ToUtf16(std::to_string(device.key));
                if (auto moniker = MonikerFor(category, instance, device.record.clsid, device.bag.Get()))
                    monikers.push_back(moniker);
            }
            for (auto& entry : store.filters) {
                if (entry.record.category != category)
                    continue;
                if (auto moniker =
                        MonikerFor(category, InstanceOf(entry.record), entry.record.clsid, entry.bag.Get()))
                    monikers.push_back(moniker);
            }
        }
        if (monikers.empty())
            return S_FALSE;
        return fw::CreateMonikerEnumerator(std::move(monikers), devices);
    }
};

}  // namespace

void RegisterFilterRecord(const FilterRecord& record) {
    Store& store = TheStore();
    ComPtr<IPropertyBag> bag = MakeBag(record.name, record.clsid, {});
    std::lock_guard lock(store.mutex);
    const std::u16string instance = InstanceOf(record);
    for (auto& entry : store.filters) {
        if (entry.record.category == record.category && InstanceOf(entry.record) == instance) {
            entry.record = record;
            entry.bag = bag;
            return;
        }
    }
    store.filters.push_back({record, bag});
}

void UnregisterFilterRecord(REFCLSID category, const std::u16string& instance_or_clsid) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::erase_if(store.filters, [&](const Store::Filter& entry) {
        return entry.record.category == category && InstanceOf(entry.record) == instance_or_clsid;
    });
}

namespace {
// What earlier runs registered comes back before the first look-up of this run, whoever looks first:
// a mapper, a device enumerator or a graph's intelligent connection.
void LoadOnce() {
    static std::once_flag once;
    std::call_once(once, LoadFilterRegistrations);
}
}  // namespace

std::vector<FilterRecord> FilterRecords(REFCLSID category) {
    LoadOnce();
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::vector<FilterRecord> result;
    for (const auto& entry : store.filters)
        if (entry.record.category == category)
            result.push_back(entry.record);
    return result;
}

FilterRecord RecordFromSetup(const AMOVIESETUP_FILTER& setup, REFCLSID category) {
    FilterRecord record;
    record.clsid = *setup.clsID;
    record.name = setup.strName ? setup.strName : u"";
    record.merit = setup.dwMerit;
    record.category = category;
    for (UINT i = 0; i < setup.nPins; ++i) {
        const AMOVIESETUP_PIN& source = setup.lpPin[i];
        FilterRecord::Pin pin;
        pin.output = source.bOutput;
        pin.rendered = source.bRendered;
        pin.zero = source.bZero;
        pin.many = source.bMany;
        for (UINT t = 0; t < source.nMediaTypes; ++t)
            pin.types.emplace_back(
                source.lpMediaType[t].clsMajorType ? *source.lpMediaType[t].clsMajorType : GUID_NULL,
                source.lpMediaType[t].clsMinorType ? *source.lpMediaType[t].clsMinorType : GUID_NULL);
        record.pins.push_back(std::move(pin));
    }
    return record;
}

void SetDeviceScanner(REFCLSID category, void (*scan)()) {
    Scanners& scanners = TheScanners();
    std::lock_guard lock(scanners.mutex);
    for (auto& entry : scanners.list)
        if (entry.first == category) {
            entry.second = scan;
            return;
        }
    scanners.list.emplace_back(category, scan);
}

int RegisterDevice(const DeviceRecord& device) {
    Store& store = TheStore();
    ComPtr<IPropertyBag> bag = MakeBag(device.friendly_name, device.clsid, device.properties);
    std::lock_guard lock(store.mutex);
    const int key = store.next_key++;
    store.devices.push_back({key, device, bag});
    return key;
}

void UnregisterDevice(int key) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::erase_if(store.devices, [&](const Store::Device& device) { return device.key == key; });
}

void LoadFilterRegistrations() {
    HKEY classes = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS)
        return;
    std::vector<FilterRecord> loaded;
    for (const std::string& category_name : SubKeys(classes)) {
        const auto category = fw::ParseGuid(fw::Utf8ToUtf16(category_name));
        HKEY instances = nullptr;
        if (!category ||
            RegOpenKeyEx(classes, (category_name + "\\Instance").c_str(), 0, KEY_READ, &instances) != ERROR_SUCCESS)
            continue;
        for (const std::string& instance : SubKeys(instances)) {
            HKEY key = nullptr;
            if (RegOpenKeyEx(instances, instance.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
                continue;
            if (auto record = LoadRecord(key, *category, instance))
                loaded.push_back(std::move(*record));
            else
                TracePrintf("Filter mapper: the registration %s of %s is damaged and was skipped\n", instance.c_str(),
                            category_name.c_str());
            RegCloseKey(key);
        }
        RegCloseKey(instances);
    }
    RegCloseKey(classes);
    for (const FilterRecord& record : loaded)
        RegisterFilterRecord(record);
}

HRESULT CreateFilterMapper(IUnknown* outer, REFIID iid, void** object) {
    LoadOnce();
    return fw::CreatePlain<FilterMapper>(outer, iid, object);
}

HRESULT CreateDeviceEnumerator(IUnknown* outer, REFIID iid, void** object) {
    LoadOnce();
    return fw::CreatePlain<DeviceEnumerator>(outer, iid, object);
}

}  // namespace fw::graph
