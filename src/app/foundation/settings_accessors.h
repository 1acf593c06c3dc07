/*
 * Turns each row of a value list into out-of-class bodies of Settings members, whose getters and
 * setters share one section and value name. The bodies aren't inline, so expand a list in just one
 * source file, inside namespace fw; a second expansion would clash at link time.
 */
#pragma once

// Definitions of the accessors that the value lists declare. Only the files that define
// Settings's members include this.

#define FW_DEFINE_INT(Name, section, value_name, fallback) \
    int32_t Settings::Get##Name() {                        \
        return GetUserInt(section, value_name, fallback);  \
    }                                                      \
    void Settings::Set##Name(int32_t number) {             \
        SetUserInt(section, value_name, number);           \
    }
#define FW_DEFINE_INT_GET(Name, section, value_name, fallback) \
    int32_t Settings::Get##Name() {                            \
        return GetUserInt(section, value_name, fallback);      \
    }
// Passes false for write_back, so asking for a missing value leaves the registry untouched.
#define FW_DEFINE_INT_READ(Name, section, value_name, fallback)                 \
    int32_t Settings::Get##Name() {                                             \
        return GetInt(HKEY_CURRENT_USER, section, value_name, fallback, false); \
    }
#define FW_DEFINE_TEXT(Name, section, value_name, fallback)  \
    std::string Settings::Get##Name() {                      \
        return GetUserString(section, value_name, fallback); \
    }                                                        \
    void Settings::Set##Name(const std::string& text) {      \
        SetUserString(section, value_name, text);            \
    }
// The row's default is in seconds but the setter stores frames: a default of 4 reads as 100 at 25
// frames per second.
#define FW_DEFINE_DURATION(Name, section, value_name, seconds) \
    int32_t Settings::Get##Name() {                            \
        return GetDuration(section, value_name, seconds);      \
    }                                                          \
    void Settings::Set##Name(int32_t frames) {                 \
        SetUserInt(section, value_name, frames);               \
    }

// Arguments go by position, so their order must match the declaring expansion in settings.h.
#define FW_DEFINE_VALUES(LIST) \
    LIST(FW_DEFINE_INT, FW_DEFINE_INT_GET, FW_DEFINE_INT_READ, FW_DEFINE_TEXT, FW_DEFINE_DURATION)
