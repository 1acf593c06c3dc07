#include "titler/klang/settings.h"

#include <cstring>
#include <strings.h>
#include <utility>

#include "platform/object/trace.h"

#include "titler/klang/action.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

constexpr std::uint32_t kParNotStored = 0x10;
constexpr int kArgSecondName = 4;
constexpr int kStylePresetArguments = 48;
constexpr DWORD kMaxValueSize = 20000;
constexpr std::uint8_t kNoParam = 255;

std::string (*g_key_path)(const std::string& name) = nullptr;
bool (*g_preset_marked)(int preset) = nullptr;

std::string KeyPath(const char* settings_name) {
    std::string name = settings_name ? settings_name : "";
    if (!name.empty() && name[0] == '@')
        name.erase(0, 1);
    return g_key_path ? g_key_path(name) : "Software\\Framewell\\Titler\\" + name;
}

std::string RootName(HKEY root) {
    const std::string name = RegistryRootName(root);
    return name.empty() ? "HKEY" : name;
}

void ShowBox(const std::string& text) {
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(text, true);
    else
        TracePrintf("%s\n", text.c_str());
}

std::uint32_t Flags(KPARAM* param) { return param && param->record ? param->record->flags : 0; }

bool IsSwitch(KPARAM* param) { return Flags(param) & kParSwitch; }

// The argument in command-text form, or nothing for a switch that holds neither 0 nor 1.
bool ValueText(KPARAM* param, const KVAL* value, std::string& text) {
    if (IsSwitch(param)) {
        if (value->kind != kInt || (value->u.i != 0 && value->u.i != 1))
            return false;
        text = std::string(1, value->u.i ? '1' : '0');
        return true;
    }
    text = ArgumentText(param, value, kArgSecondName);
    ShowSeparators(text);
    return true;
}

bool Matches(KPARAM* param, const char* filter) {
    if (!filter || !*filter)
        return true;
    const char* second = param->record ? param->record->second_name : nullptr;
    return strcasecmp(param->Name(), filter) == 0 || (second && strcasecmp(second, filter) == 0);
}

struct OpenKey {
    HKEY key = nullptr;
    ~OpenKey() {
        if (key)
            RegCloseKey(key);
    }
};

bool ReadValue(HKEY key, const char* name, std::string& content) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size > kMaxValueSize)
        return false;
    std::string data(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return false;
    data.resize(std::strlen(data.c_str()));
    content = data;
    return true;
}

// The entries "name=content" in the command's parameter order, plain values before objects.
template <class Source>
void Entries(KCOMMAND* command, std::vector<std::string>& entries, Source&& source) {
    for (bool objects : {false, true})
        for (int p = 0; p < command->ChildCount(); ++p) {
            KPARAM* param = command->Param(p);
            if (((Flags(param) & kTypeMask) == kTypeObject) != objects)
                continue;
            std::string content;
            if (source(param, content))
                entries.push_back(std::string(param->Name()) + "=" + content);
        }
}

}  // namespace

SettingsKeyPath SetSettingsKeyPath(SettingsKeyPath key_path) { return std::exchange(g_key_path, key_path); }

std::string RegistryRootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_USERS)
        return "HKEY_USERS";
    return {};
}
void SetStylePresetTest(bool (*marked)(int preset)) { g_preset_marked = marked; }

int WriteObjectSettings(KOBJ* object, const char* settings_name, const char* filter, HKEY root) {
    KPTR<ACTION> action(k_object_action(object));
    if (!action)
        return 0;
    const std::string path = KeyPath(settings_name);
    OpenKey open;
    if (RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &open.key,
                       nullptr) != ERROR_SUCCESS)
        return 0;
    KCOMMAND* command = action->Command();
    const bool styles = settings_name && std::strcmp(settings_name, "@styles") == 0;
    int written = 0;
    bool list_written = false;
    try {
        for (int i = 1; i < action->slot_count && action->slots[i].kind != kEndOfElements; ++i) {
            const KVAL& slot = action->slots[i];
            if (slot.param_index == kNoParam)
                continue;
            KPARAM* param = command->Param(slot.param_index);
            if (!param || (Flags(param) & kParNotStored))
                continue;
            const int position = i - 1;
            if (styles && position < kStylePresetArguments && position % 2 == 1 && g_preset_marked &&
                g_preset_marked(position / 2 + 1))
                continue;
            if (!Matches(param, filter))
                continue;
            std::string content;
            if (Flags(param) & kParList) {
                for (int j = i; j < action->slot_count && action->slots[j].param_index == slot.param_index &&
                                action->slots[j].kind != kEndOfElements;
                     ++j) {
                    std::string item;
                    ValueText(param, &action->slots[j], item);
                    content += (j == i ? "" : " ") + item;
                    i = j;
                }
                list_written = true;
            } else if (!ValueText(param, &slot, content)) {
                continue;
            }
            const LONG result = RegSetValueEx(open.key, param->Name(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(content.c_str()), DWORD(content.size() + 1));
            written = result == ERROR_SUCCESS;
            if (!written)
                ShowBox("Error writing to registry for key '" + path + "' value '" + param->Name() + "'");
        }
        if (!list_written)
            if (KPARAM* list = k_list_param(command))
                RegDeleteValue(open.key, list->Name());
    } catch (const FOLIO_EXCEPTION&) {
        return 0;
    }
    return written;
}

int WriteSysvarSettings(const char* settings_name, const char* filter, HKEY root) {
    KVAL value;
    get_sysvar_val(settings_name[0] == '@' ? settings_name + 1 : settings_name, &value);
    if (value.kind != kObject || !value.u.object)
        return 0;
    return WriteObjectSettings(value.u.object, settings_name, filter, root);
}

int WriteSysvarSettingsAll(const char* settings_name, HKEY root) { return WriteSysvarSettings(settings_name, "", root); }

int ReadObjectSettings(KOBJ* object, std::vector<std::string>& entries, const char* settings_name, HKEY root) {
    KPTR<ACTION> action(k_object_action(object));
    if (!action)
        return 0;
    OpenKey open;
    if (RegOpenKeyEx(root, KeyPath(settings_name).c_str(), 0, KEY_READ, &open.key) != ERROR_SUCCESS)
        return 0;
    try {
        Entries(action->Command(), entries, [&](KPARAM* param, std::string& content) {
            if (ReadValue(open.key, param->Name(), content))
                return true;
            const char* second = param->record ? param->record->second_name : nullptr;
            return second && ReadValue(open.key, second, content);
        });
    } catch (...) {
        entries.clear();
        throw;
    }
    return 1;
}

int ReadObjectSettingsText(KOBJ* object, std::string& text, const char* settings_name, HKEY root) {
    std::vector<std::string> entries;
    const int result = ReadObjectSettings(object, entries, settings_name, root);
    for (const std::string& entry : entries)
        text += " " + entry;
    return result;
}

void ObjectSettingsText(KOBJ* object, std::vector<std::string>& entries, unsigned excluded_flags) {
    KPTR<ACTION> action(k_object_action(object));
    if (!action)
        return;
    Entries(action->Command(), entries, [&](KPARAM* param, std::string& content) {
        if (Flags(param) & excluded_flags)
            return false;
        std::string joined;
        bool any = false;
        for (int i = 1; i < action->slot_count && action->slots[i].kind != kEndOfElements; ++i) {
            if (action->slots[i].param_index != param->position)
                continue;
            std::string item;
            if (!ValueText(param, &action->slots[i], item))
                return false;
            joined += (any ? " " : "") + item;
            any = true;
        }
        content = joined;
        return any;
    });
}

int ApplyRegistryToSysvar(const char* settings_name, HKEY root) {
    KVAL value;
    get_sysvar_val(settings_name[0] == '@' ? settings_name + 1 : settings_name, &value);
    if (value.kind != kObject || !value.u.object)
        return 0;
    std::vector<std::string> entries;
    ReadObjectSettings(value.u.object, entries, settings_name, root);
    for (const std::string& entry : entries) {
        std::string error;
        k_execute_safe(("edit " + std::string(settings_name) + " " + entry).c_str(), error);
    }
    return 1;
}

int ApplyRegistryToObject(KOBJ* object, const char* settings_name, HKEY root) {
    if (!object)
        return 0;
    std::vector<std::string> entries;
    ReadObjectSettings(object, entries, settings_name, root);
    for (const std::string& entry : entries) {
        set_sysvar_val("object", 0, object);
        std::string error;
        k_execute_safe(("edit @object " + entry).c_str(), error);
        if (!error.empty())
            ShowBox("Error processing registry key:\n" + RootName(root) + "\\" + KeyPath(settings_name) + "\n\n" +
                    entry + "\n\n" + error);
    }
    set_sysvar_val("object", 0, nullptr);
    return 1;
}

}  // namespace fw::titler
