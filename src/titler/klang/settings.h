#pragma once

// Settings objects in the registry: one value per constructor parameter, in command-text form.

#include <string>
#include <vector>

#include "platform/system/registry.h"

namespace fw::titler {

class KOBJ;

// The registry key of a settings name ("@styles" and "styles" give the same key); the editor
// framework decides it. Answers the rule it replaces (none: the titler's own key).
using SettingsKeyPath = std::string (*)(const std::string& name);
SettingsKeyPath SetSettingsKeyPath(SettingsKeyPath key_path);
// The registry roots' names as messages show them; empty for any other handle.
std::string RegistryRootName(HKEY root);
// Whether the presets document marks a style preset (1 to 24), whose font and look are then not
// written with "@styles".
void SetStylePresetTest(bool (*marked)(int preset));

int WriteObjectSettings(KOBJ* object, const char* settings_name, const char* filter, HKEY root);
int WriteSysvarSettings(const char* settings_name, const char* filter, HKEY root);
int WriteSysvarSettingsAll(const char* settings_name, HKEY root);
int ReadObjectSettings(KOBJ* object, std::vector<std::string>& entries, const char* settings_name, HKEY root);
int ReadObjectSettingsText(KOBJ* object, std::string& text, const char* settings_name, HKEY root);
void ObjectSettingsText(KOBJ* object, std::vector<std::string>& entries, unsigned excluded_flags);
int ApplyRegistryToSysvar(const char* settings_name, HKEY root);
int ApplyRegistryToObject(KOBJ* object, const char* settings_name, HKEY root);

}  // namespace fw::titler
