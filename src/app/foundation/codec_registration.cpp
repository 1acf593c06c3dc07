// Registration of the program's own video codecs in the driver tables through which every AVI
// reader and writer finds an installed codec.

#include "app/foundation/settings.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/system/ini_file.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"

namespace fw {

namespace {

struct Codec {
    const char* driver_key;
    const char* file_name;
    const char* description;
};

constexpr Codec kRoz1Codec{"VIDC.ROZ1", "tlvnroz1.dll", "Talverne ROZ1 32-bit AVI Codec"};
constexpr Codec kPlanarCodec{"VIDC.I420", "PlanarCodec.dll", "Talverne Codec"};

constexpr char kDrivers32Key[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
constexpr char kUserInstallableKey[] =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Userinstallable.drivers";
constexpr char kRelatedDescKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\related.desc";
constexpr char kDriversDescKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc";
constexpr char kMediaResourcesKey[] = "System\\CurrentControlSet\\control\\MediaResources\\icm\\";

// The codecs are modules of the program, so their folder is the program's own.
std::string CodecFolder() {
    return ModuleFolder();
}

// The system's own profile file of older systems; here it lies with the program's configuration.
std::string SystemIniPath() {
    return GetUserFolder(UserFolder::kConfig, true) + "/System.ini";
}

}  // namespace

bool Settings::RegisterCodecs() {
    // Only three old systems keep their drivers in System.ini, and this is none of them.
    const bool modern = true;
    const bool roz1 = RegisterRoz1Codec(modern);
    const bool planar = RegisterPlanarCodec(modern);
    return roz1 && planar;
}

bool Settings::RegisterRoz1Codec(bool modern) {
    return RegisterCodec(kRoz1Codec.file_name, kRoz1Codec.description, kRoz1Codec.driver_key, modern);
}

bool Settings::RegisterPlanarCodec(bool modern) {
    return RegisterCodec(kPlanarCodec.file_name, kPlanarCodec.description, kPlanarCodec.driver_key, modern);
}

bool Settings::RegisterCodec(const std::string& file_name, const std::string& description,
                             const std::string& driver_key, bool modern) {
    const std::string legacy_key = kMediaResourcesKey + driver_key;
    std::string registered;
    if (modern ? ReadRegistryString(registered, HKEY_LOCAL_MACHINE, kDrivers32Key, driver_key)
               : ReadRegistryString(registered, HKEY_LOCAL_MACHINE, legacy_key, "Driver")) {
        // Present, whichever file it names.
        return true;
    }

    const std::string path = CodecFolder() + "/" + file_name;
    if (!FindModule(path)) {
        TracePrintf("Settings::RegisterCodec(), Codec %s not found!\n", path.c_str());
        return false;
    }
    TracePrintf("Registering Codec: %s, %s\n", path.c_str(), description.c_str());

    bool written = false;
    if (modern) {
        written = WriteRegistryString(file_name, HKEY_LOCAL_MACHINE, kDrivers32Key, driver_key) &&
                  WriteRegistryString(file_name, HKEY_LOCAL_MACHINE, kUserInstallableKey, driver_key) &&
                  WriteRegistryString(description, HKEY_LOCAL_MACHINE, kRelatedDescKey, driver_key) &&
                  WriteRegistryString(description, HKEY_LOCAL_MACHINE, kDriversDescKey, file_name);
    } else {
        // The profile file is written as a whole each time, so there is no cache to flush after it.
        written = WriteRegistryString(file_name, HKEY_LOCAL_MACHINE, legacy_key, "Driver") &&
                  WriteRegistryString(description, HKEY_LOCAL_MACHINE, legacy_key, "Description") &&
                  WriteRegistryString(description, HKEY_LOCAL_MACHINE, legacy_key, "FriendlyName") &&
                  IniFile(SystemIniPath()).WriteString("Drivers32", driver_key, file_name);
    }
    if (!written) {
        TracePrintf("Settings::RegisterCodec(), Error trying to register Codec: %s!\n", file_name.c_str());
        return false;
    }
    return true;
}

}  // namespace fw
