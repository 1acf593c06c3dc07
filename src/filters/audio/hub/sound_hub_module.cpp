/*
 * Describes the audio codec module to its loader and writes its registry entries. SoundHubModule
 * hands out a record that ties the file name to a table of classes with their creators and to the
 * two named registration functions. RegisterServer and UnregisterServer walk that same class
 * table, so a class added there is also registered and removed. The filter's own entry, with its
 * merit, pins and category, goes through the shared auxiliary filter helpers last, after the class
 * keys.
 */
#include <string>

#include "filters/audio/hub/audio_codec.h"
#include "filters/audio/registration.h"
#include "platform/system/registry.h"

namespace fw::audiohub {
namespace {

constexpr const char16_t* kFilterName = u"Talverne Audio Codec";
constexpr const char16_t* kCategoryName = u" Talverne Auxiliary Filters";
constexpr DWORD kSetupMerit = 0x600000;
constexpr CLSID kCapabilityValue = MakeGuid("{374AC4DF-7C98-4257-B13D-36087DBEE458}");

const REGPINTYPES kInputTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Payload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG2_AUDIO},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_DOLBY_AC3},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_DVD_LPCM_AUDIO},
};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
// Of the four flags the second marks an output pin: "I" lists every pair of kInputTypes, "O" only
// PCM audio.
const REGFILTERPINS kPins[] = {
    {u"I", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, ULONG(std::size(kInputTypes)), kInputTypes},
    {u"O", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, kOutputTypes},
};

HRESULT RegisterServer();
HRESULT UnregisterServer();

const ClassEntry kClasses[] = {
    {CLSID_TalverneAudioCodec, "Talverne Audio Codec", &CreateAudioCodec},
    {CLSID_MonitorProp, "MonitorProp", &CreateMonitorPage},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)},
};
const ModuleRecord kModule{"SoundHubFilter.ax", kClasses, kEntries};

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// Writes the default value of a key under HKEY_CLASSES_ROOT. The key and any missing parents are
// created, and an existing key is simply opened, so registering again overwrites the text.
bool SetText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // A null name selects the key's default value. The size of a REG_SZ includes the closing zero,
    // so "abc" is written as 4 bytes.
    const LONG result = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      DWORD(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Other programs that read the category look for this value.
bool SetCapability() {
    const std::string path = ClassKey(CLSID_LegacyAmFilterCategory) + "\\Instance\\" +
                             GuidToString(CLSID_TalverneAudioCodec) + "\\Capabilities";
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD one = 1;
    const std::string name = GuidToString(kCapabilityValue);
    const LONG result = RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Stops at the first step that fails and leaves the keys written so far in place.
HRESULT RegisterServer() {
    for (const ClassEntry& entry : kClasses) {
        const std::string key = ClassKey(entry.clsid);
        if (!SetText(key, std::string(entry.name)) || !SetText(key + "\\InprocServer32", std::string(kModule.file_name)))
            return SELFREG_E_CLASS;
    }
    if (!SetCapability()) return SELFREG_E_CLASS;
    const REGFILTER2 setup{1, audio::kAuxiliaryMerit, ULONG(std::size(kPins)), {kPins}};
    return audio::RegisterAuxiliaryFilter(CLSID_TalverneAudioCodec, kFilterName, kCategoryName, setup);
}

HRESULT UnregisterServer() {
    for (const ClassEntry& entry : kClasses) {
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str());
        // A key that is already gone counts as removed, so a second run, or one after a partial
        // registration, still reaches the filter entry below.
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
    }
    return audio::UnregisterAuxiliaryFilter(CLSID_TalverneAudioCodec, kFilterName);
}

}  // namespace

const ModuleRecord& SoundHubModule() { return kModule; }

}  // namespace fw::audiohub
