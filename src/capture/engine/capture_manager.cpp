#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "capture/engine/capture_engine.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "common/interfaces/capture.h"
#include "platform/graph/graph.h"
#include "platform/system/component_categories.h"
#include "platform/system/registry.h"

namespace fw::capture {
namespace {

constexpr DWORD kExpressionBytes = 1024;

struct CapturerFactoryNode {
    CLSID clsid = GUID_NULL;
    std::string expression;
    ULONG mask = 0;
    bool compiled = false;
    std::optional<std::regex> regex;  // none after a parse error: the node then matches nothing
    ComPtr<ITlvnCaptureFactory> factory;

    // The node's factory, created on first use; a failed creation is tried again next time.
    ITlvnCaptureFactory* Factory(const char* failure_text) {
        if (!factory) {
            const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureFactory::kIid,
                                                factory.ReleaseAndGetVoidAddress());
            if (CheckHResult(hr, failure_text, false))
                factory = nullptr;
        }
        return factory.Get();
    }

    bool Matches(const std::string& friendly_name) {
        if (!compiled) {
            compiled = true;
            try {
                regex.emplace(expression, std::regex::ECMAScript | std::regex::icase);
            } catch (const std::regex_error&) {
                regex.reset();
            }
        }
        return regex && std::regex_search(friendly_name, *regex);
    }
};

struct CapturerInstance {
    CLSID factory = GUID_NULL;
    GUID capturer_id = GUID_NULL;
    std::string friendly_name;
    std::string display_name;
    bool created_once = false;
    GUID device_id = GUID_NULL;
    ComPtr<IMoniker> moniker;
    ITlvnCaptureControl2* capturer = nullptr;  // no reference of its own; cleared by event 0
};

class CCaptureManager;
CCaptureManager* g_manager = nullptr;

std::vector<ComPtr<IMoniker>> PresentVideoDevices() {
    std::vector<ComPtr<IMoniker>> devices;
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                                enumerator.ReleaseAndGetVoidAddress())))
        return devices;
    ComPtr<IEnumMoniker> monikers;
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK || !monikers)
        return devices;
    for (;;) {
        IMoniker* moniker = nullptr;
        ULONG fetched = 0;
        if (monikers->Next(1, &moniker, &fetched) != S_OK || fetched == 0)
            break;
        devices.emplace_back();
        devices.back().Attach(moniker);
    }
    return devices;
}

class CCaptureManager final
    : public ComObject<ITlvnCaptureManager2, ITlvnCaptureEnumerator, ITlvnCaptureNotification> {
public:
    CCaptureManager() {
        g_manager = this;
        ReadFactories();
    }
    ~CCaptureManager() override {
        _instances.clear();
        _position = 0;
        if (g_manager == this)
            g_manager = nullptr;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == ITlvnCaptureEnumerator::kIid || (iid == ITlvnCaptureManager2::kIid && _instances.empty()))
            Discover();
        return ComObject::QueryInterface(iid, object);
    }

    // ITlvnCaptureManager2
    // The engine has no status of its own: it reads 0.
    HRESULT get_Status(ULONG* status) override {
        if (!status)
            return E_POINTER;
        *status = 0;
        return S_OK;
    }
    HRESULT get_CapabilityMask(ULONG* mask) override {
        if (!mask)
            return E_POINTER;
        *mask = _filter;
        return S_OK;
    }
    HRESULT put_CapabilityMask(ULONG mask) override {
        _filter = mask;
        return S_OK;
    }
    HRESULT get_CapturerCount(ULONG* count) override {
        if (!count)
            return E_POINTER;
        *count = static_cast<ULONG>(_instances.size());
        return S_OK;
    }
    HRESULT IsAvailable(GUID device_id, LONG* available) override {
        if (!available)
            return E_POINTER;
        *available = 0;
        for (const ComPtr<IMoniker>& moniker : PresentVideoDevices()) {
            CapturerFactoryNode* node = FindFactory(moniker.Get());
            if (!node)
                continue;
            ITlvnCaptureFactory* factory = node->Factory("CCaptureManager::IsAvailable - failed to create capturer factory - ");
            GUID id = GUID_NULL;
            if (factory && SUCCEEDED(factory->GetDeviceId(moniker.Get(), &id)) && id == device_id) {
                *available = 1;
                break;
            }
        }
        return S_OK;
    }
    HRESULT Create(GUID capturer_id, ITlvnCaptureControl2** capturer) override {
        if (!capturer)
            return E_POINTER;
        for (CapturerInstance& instance : _instances)
            if (instance.capturer_id == capturer_id)
                return CreateCapturer(instance, capturer);
        return E_FAIL;
    }
    HRESULT CreateDevice(GUID device_id, ULONG index, ITlvnCaptureControl2** capturer) override {
        if (!capturer)
            return E_POINTER;
        Discover();
        ULONG count = 0;
        for (CapturerInstance& instance : _instances) {
            if (DeviceId(instance) != device_id)
                continue;
            if (count++ == index)
                return CreateCapturer(instance, capturer);
        }
        return E_FAIL;
    }

    // ITlvnCaptureEnumerator
    HRESULT Next(ITlvnCaptureControl2** capturer) override {
        if (!capturer)
            return E_POINTER;
        while (_position < _instances.size()) {
            CapturerInstance& instance = _instances[_position++];
            if (SUCCEEDED(CreateCapturer(instance, capturer)))
                return S_OK;
        }
        return E_FAIL;
    }
    HRESULT Reset() override {
        _position = 0;
        return S_OK;
    }
    HRESULT Skip(ULONG count) override {
        if (static_cast<size_t>(_position) + count >= _instances.size())
            return E_FAIL;
        _position += count;
        return S_OK;
    }

    // ITlvnCaptureNotification
    HRESULT OnEvent(GUID capturer_id, ULONG event_id) override {
        if (event_id == kCaptureEventReleased)
            for (CapturerInstance& instance : _instances)
                if (instance.capturer_id == capturer_id)
                    instance.capturer = nullptr;
        return S_OK;
    }

private:
    void ReadFactories() {
        RegisterModule(ComponentCategoriesModule());
        ComPtr<ICatInformation> categories;
        if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                    ICatInformation::kIid, categories.ReleaseAndGetVoidAddress())))
            return;
        ComPtr<IEnumGUID> classes;
        if (FAILED(categories->EnumClassesOfCategories(1, &CATID_CaptureFactories, 0, nullptr, &classes)) || !classes)
            return;
        GUID clsid;
        ULONG fetched = 0;
        while (classes->Next(1, &clsid, &fetched) == S_OK && fetched == 1) {
            CapturerFactoryNode node;
            node.clsid = clsid;
            HKEY key = nullptr;
            const std::string path = "CLSID\\" + GuidToString(clsid);
            if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
                char text[kExpressionBytes + 1] = {};
                DWORD size = kExpressionBytes;
                DWORD type = 0;
                if (RegQueryValueEx(key, "DeviceNameExpr", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                        ERROR_SUCCESS &&
                    (type == REG_SZ || type == REG_EXPAND_SZ))
                    node.expression.assign(text, strnlen(text, kExpressionBytes));
                DWORD mask = 0;
                size = sizeof mask;
                if (RegQueryValueEx(key, "CapabilityMask", nullptr, &type, reinterpret_cast<BYTE*>(&mask), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof mask)
                    node.mask = mask;
                RegCloseKey(key);
            }
            _factories.push_back(std::move(node));
        }
        OrderFactories();
    }

    // The category lists factories in no given order. A factory whose name expression contains another's
    // (case aside) claims a narrower set of names, so it is asked first: "Brisca Pelko90" before "Brisca
    // Pelko". Other factories keep the category's order.
    void OrderFactories() {
        const auto lower = [](std::string text) {
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        const auto narrower = [&](const CapturerFactoryNode& a, const CapturerFactoryNode& b) {
            if (a.expression.empty() || b.expression.empty() || a.expression.size() <= b.expression.size())
                return false;
            return lower(a.expression).find(lower(b.expression)) != std::string::npos;
        };
        // Each node moves ahead of the first node that it narrows.
        for (size_t i = 1; i < _factories.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (narrower(_factories[i], _factories[j])) {
                    std::rotate(_factories.begin() + static_cast<std::ptrdiff_t>(j),
                                _factories.begin() + static_cast<std::ptrdiff_t>(i),
                                _factories.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    break;
                }
            }
        }
        // Factories without an expression answer by name, and one such factory claims names that
        // contain another's: the Tivrel family's takes any "Brisca Pelko", so the Tessel library's,
        // whose "Brisca Pelko90" is one of them, is asked first.
        struct AskedFirst {
            GUID first, then;
        };
        static constexpr AskedFirst kAskedFirst[] = {
            {MakeGuid("{B28AC701-C2B5-4C55-AE4C-DAB7DD44577B}"), MakeGuid("{2B603496-A061-4A70-B72F-08C6ACD9332B}")}};
        const auto at = [&](REFGUID clsid) {
            return std::find_if(_factories.begin(), _factories.end(),
                                [&](const CapturerFactoryNode& node) { return node.clsid == clsid; });
        };
        for (const AskedFirst& rule : kAskedFirst) {
            const auto first = at(rule.first), then = at(rule.then);
            if (first != _factories.end() && then != _factories.end() && then < first)
                std::rotate(then, first, first + 1);
        }
    }

    CapturerFactoryNode* FindFactory(IMoniker* moniker) {
        const std::string friendly_name = MonikerText(moniker, u"FriendlyName");
        for (CapturerFactoryNode& node : _factories) {
            if ((_filter & node.mask) != _filter)
                continue;
            if (!node.expression.empty()) {
                if (node.Matches(friendly_name))
                    return &node;
                continue;
            }
            ITlvnCaptureFactory* factory =
                node.Factory("CapturerFactoryNode::CanSupportDevice - failed to create capturer factory - ");
            if (factory && SUCCEEDED(factory->CanSupportDevice(moniker)))
                return &node;
        }
        return nullptr;
    }

    void Discover() {
        std::vector<CapturerInstance> found;
        for (const ComPtr<IMoniker>& moniker : PresentVideoDevices()) {
            CapturerInstance instance;
            const CapturerFactoryNode* node = FindFactory(moniker.Get());
            instance.factory = node ? node->clsid : CLSID_CapturerFactoryGeneric;
            instance.moniker = moniker;
            instance.friendly_name = MonikerText(moniker.Get(), u"FriendlyName");
            instance.display_name = MonikerDisplayName(moniker.Get());
            if (FAILED(CoCreateGuid(&instance.capturer_id)))
                continue;
            found.push_back(std::move(instance));
        }
        const auto present = [](const std::vector<CapturerInstance>& list, const std::string& display_name) {
            for (const CapturerInstance& instance : list)
                if (instance.display_name == display_name)
                    return true;
            return false;
        };
        std::erase_if(_instances, [&](const CapturerInstance& live) { return !present(found, live.display_name); });
        for (CapturerInstance& instance : found)
            if (!present(_instances, instance.display_name))
                _instances.push_back(std::move(instance));
        _position = 0;
    }

    // The factory of an instance, created for the call.
    static ComPtr<ITlvnCaptureFactory> FactoryOf(const CapturerInstance& instance, const char* failure_text,
                                                 HRESULT* result) {
        ComPtr<ITlvnCaptureFactory> factory;
        *result = CoCreateInstance(instance.factory, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureFactory::kIid,
                                   factory.ReleaseAndGetVoidAddress());
        CheckHResult(*result, failure_text, false);
        return SUCCEEDED(*result) ? factory : nullptr;
    }

    GUID DeviceId(CapturerInstance& instance) {
        if (instance.device_id == GUID_NULL && instance.moniker) {
            HRESULT hr = S_OK;
            ComPtr<ITlvnCaptureFactory> factory =
                FactoryOf(instance, "CapturerInstance::GetDeviceId - failed to create capturer factory - ", &hr);
            if (factory)
                factory->GetDeviceId(instance.moniker.Get(), &instance.device_id);
        }
        return instance.device_id;
    }

    HRESULT CreateCapturer(CapturerInstance& instance, ITlvnCaptureControl2** capturer) {
        if (!capturer)
            return E_POINTER;
        *capturer = nullptr;
        if (!instance.moniker)
            return E_FAIL;
        if (instance.capturer) {
            instance.capturer->AddRef();
            *capturer = instance.capturer;
            return S_OK;
        }
        HRESULT hr = S_OK;
        ComPtr<ITlvnCaptureFactory> factory =
            FactoryOf(instance, "CapturerInstance::Create - failed to create capturer factory - ", &hr);
        if (!factory)
            return hr;
        ITlvnCaptureControl2* made = nullptr;
        hr = factory->CreateCapturer(instance.capturer_id, instance.moniker.Get(), instance.created_once ? 0 : 1, &made);
        if (CheckHResult(hr, "CapturerInstance::Create - failed to create capturer - ", false) || !made)
            return FAILED(hr) ? hr : E_FAIL;
        instance.capturer = made;
        instance.created_once = true;
        made->RegisterNotificationCallback(static_cast<ITlvnCaptureNotification*>(this));
        *capturer = made;
        return hr;
    }

    ULONG _filter = 1;
    std::vector<CapturerFactoryNode> _factories;
    std::vector<CapturerInstance> _instances;
    ULONG _position = 0;
};

// Every creation hands out the one manager while it lives.
HRESULT CreateCaptureManager(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (g_manager)
        return g_manager->QueryInterface(iid, object);
    return CreatePlain<CCaptureManager>(nullptr, iid, object);
}

HRESULT WriteKey(const std::string& path, const char* value_name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    const LONG result = RegSetValueEx(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// The engine registers its class only, and no category.
HRESULT RegisterServer() {
    const std::string clsid = GuidToString(CLSID_CaptureManager);
    const std::string app_id = "{75F1D9E1-0853-42DF-9E8D-BDE54C4A0C82}";
    const std::string description = "Talverne Capture Manager Class";
    const std::string key = "CLSID\\" + clsid;
    HRESULT hr = S_OK;
    const auto write = [&hr](const std::string& path, const char* name, const std::string& text) {
        if (SUCCEEDED(hr))
            hr = WriteKey(path, name, text);
    };
    write("AppID\\" + app_id, nullptr, "IngestEngine");
    write("AppID\\IngestEngine.DLL", "AppID", app_id);
    write("TlvnCapture.CaptureManager.2", nullptr, description);
    write("TlvnCapture.CaptureManager.2\\CLSID", nullptr, clsid);
    write("TlvnCapture.CaptureManager", nullptr, description);
    write("TlvnCapture.CaptureManager\\CLSID", nullptr, clsid);
    write("TlvnCapture.CaptureManager\\CurVer", nullptr, "TlvnCapture.CaptureManager.2");
    write(key, nullptr, description);
    write(key, "AppID", app_id);
    write(key + "\\ProgID", nullptr, "TlvnCapture.CaptureManager.2");
    write(key + "\\VersionIndependentProgID", nullptr, "TlvnCapture.CaptureManager");
    write(key + "\\InprocServer32", nullptr, "IngestEngine.dll");
    write(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    write(key + "\\TypeLib", nullptr, "{59F5E59A-171A-4C0E-AE9F-54CA1F513994}");
    return hr;
}

const ClassEntry kClasses[] = {{CLSID_CaptureManager, "Talverne Capture Manager Class", &CreateCaptureManager}};
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)}};
const ModuleRecord kModule{"IngestEngine.dll", kClasses, kEntries};
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& EngineModule() { return kModule; }

}  // namespace fw::capture
