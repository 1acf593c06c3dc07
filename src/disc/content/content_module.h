#pragma once

// The content library as a module ("DiscContentKit.dll"): its root object, through which clients
// reach the process's list of disc projects and the library's settings, and its server entries.
//
// The project list and the settings are one per process. Destroying any root object destroys the
// list, with every open project and track, and lets the audio reader go; the next request makes a
// new, empty list. The settings object lives until the library unloads.

#include "disc/access/disc_object.h"
#include "disc/content/content_interfaces.h"
#include "platform/object/module.h"

namespace fw::disc::content {

class TDiscContentAPI : public TDiscApiObject, public IDiscContentAPI {
public:
    explicit TDiscContentAPI(IUnknown* outer = nullptr);
    ~TDiscContentAPI() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetProjects(IDiscProjects** value) override;
    HRESULT GetSettings(IRuvolaSettings** value) override;
};

class TRuvolaSettings : public TDiscApiObject, public IRuvolaSettings {
public:
    explicit TRuvolaSettings(IUnknown* outer = nullptr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Not alternate: the system's temporary folder with one trailing separator; alternate: empty.
    HRESULT GetTempPath(VARIANT_BOOL alternate, BSTR* path) override;
    HRESULT SetTempPath(VARIANT_BOOL alternate, const OLECHAR* path) override;
    HRESULT GetOption(SHORT* value) override;
    HRESULT SetOption(SHORT value) override;

    static std::string TemporaryFolder();

private:
    SHORT _option = 0;
};

const ModuleRecord& ContentModule();

// The process's settings object, made on first use.
TRuvolaSettings& ContentSettings();

// The module's server entries.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

}  // namespace fw::disc::content
