#pragma once

// User settings in the registry: a global group and one group per recorder. Each class lists its
// published properties; `Save` and `Load` write and read every one of them under the class's key
// by its name, in the representation its type asks for (numbers as REG_DWORD, enumerations and
// booleans by member name, sets as comma lists, floating point as an 8-byte binary double, text as
// REG_SZ, string lists as a subkey of "Item%d" values). A property with a declared default is
// deleted instead of written while it holds that default.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/access/disc_object.h"
#include "platform/system/registry.h"

namespace fw::disc {

class TAppSettings {
public:
    enum class Kind { kInteger, kEnumeration, kSet, kFloat, kString, kStringList };

    struct Property {
        const char* name;
        Kind kind;
        void* field;                           // LONG, LONG (enumeration and set), double, std::string or list
        std::vector<const char*> members = {};  // enumeration and set member names, by value
        std::optional<LONG> declared_default = {};
        std::function<void(LONG)> setter = {};  // a write accessor other than the field itself
    };

    TAppSettings(std::string key_path, HKEY root = HKEY_CURRENT_USER);
    virtual ~TAppSettings();

    virtual void OpenKey(HKEY root);
    virtual void Load();
    virtual void Save();
    virtual void Loaded() {}

    void BeginAccess();
    void EndAccess();

    const std::string& KeyPath() const { return _key_path; }

protected:
    virtual std::vector<Property> Properties() = 0;
    void SaveProperty(const Property& property);
    void LoadProperty(const Property& property);

private:
    std::string _key_path;
    HKEY _root;
    int _open_count = 0;
    HKEY _key = nullptr;
};

enum TAfterSimulation : LONG { asQuery = 0, asDirect = 1 };

class TDevSettings;

class TGlobalSettings : public TAppSettings {
public:
    static constexpr const char* kKeyPath = "Software\\Kez\\Mollet\\8.0";

    TGlobalSettings();

    // The one instance, loaded on first use.
    static TGlobalSettings& Instance();

    void SetWriteBuffers(LONG value) { WriteBuffers = value < 20 ? 20 : value; }
    // Completes `DataPath` to five entries.
    void CompleteDataPath();
    // The settings of the recorder with that identity, loaded; the caller owns them.
    std::unique_ptr<TDevSettings> GetDeviceSettings(const std::string& id_string) const;

    std::vector<std::string> DataPath;
    LONG AfterSimulation = asQuery;
    std::vector<std::string> TempFiles;
    LONG DisableScreenSaver = 1;
    LONG WriteBuffers = 500;
    LONG PlayDevice = 0;
    LONG RecordDevice = 0;
    LONG RezeroDevices = 1;
    LONG EjectAfterWrite = 1;
    LONG ShutDownAfterWrite = 0;
    LONG RezeroBeforeVerify = 1;
    LONG WriteSectorCount = 26;
    LONG AutoQueryCDDB = 1;
    LONG InterfaceType = 1;  // ditAny
    LONG Developer = 0;
    LONG ODSLog = 0;
    LONG ShowTaskPane = 1;
    LONG UseExpertMode = 1;
    LONG WMADefault = 7;
    LONG MP3Default = 1;
    LONG UseStdWavEditor = 1;
    LONG WaveEditEnh = 1;
    std::string WaveEditPath;
    LONG AutoStartExp = 1;
    LONG ShowAtAppStart = 1;

protected:
    std::vector<Property> Properties() override;
};

class TDevSettings : public TAppSettings {
public:
    explicit TDevSettings(const std::string& id_string);

    LONG WriteSpeed = 0;
    LONG ReadAudioSpeed = 0;
    LONG ReadDataSpeed = 0;
    LONG ReadDataSave = 0;
    LONG UseDirectWrite = 0;
    LONG SetHardwareReadRetries = 1;
    LONG HardwareReadRetries = 3;
    LONG SoftwareReadRetries = 3;
    LONG WriteCDText = 1;
    LONG WriteUPC = 0;
    LONG WriteISRC = 0;
    LONG UseBurnProof = 1;
    LONG UseEAW = 0;
    LONG EjectAfterErase = 1;
    LONG UseEAR = 0;

protected:
    std::vector<Property> Properties() override;
};

// Path helpers of the layer ("/" separates).
std::string JoinPath(const std::string& folder, const std::string& name);
std::string ExcludeTrailingBackslash(const std::string& path);
std::string IncludeTrailingBackslash(const std::string& path);
bool HasExt(const std::string& file_name, const std::string& ext);

}  // namespace fw::disc
