#pragma once

// Settings objects in the registry: one value per constructor parameter, in command-text form.

#include <string>
#include <vector>

#include "platform/system/registry.h"

namespace fw::titler {

class KOBJ;

int WriteObjectSettings(KOBJ* object, const char* settings_name, const char* filter, HKEY root);
int WriteSysvarSettings(const char* settings_name, const char* filter, HKEY root);
int WriteSysvarSettingsAll(const char* settings_name, HKEY root);
int ReadObjectSettings(KOBJ* object, std::vector<std::string>& entries, const char* settings_name, HKEY root);
int ReadObjectSettingsText(KOBJ* object, std::string& text, const char* settings_name, HKEY root);
void ObjectSettingsText(KOBJ* object, std::vector<std::string>& entries, unsigned excluded_flags);
int ApplyRegistryToSysvar(const char* settings_name, HKEY root);
int ApplyRegistryToObject(KOBJ* object, const char* settings_name, HKEY root);

}  // namespace fw::titler
