#pragma once

// The titler's own settings in the registry, kept under the branch of the host product that uses
// the control, so that two hosts keep two sets of folders and switches. Everything lies under the
// current user but the two installation values, which are read under the local machine.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/registry.h"

namespace fw::titler {

class ControlSettings {
public:
    ControlSettings() { Rebuild({}); }

    // Sets the key paths for the control's host key name (empty while no control exists).
    void Rebuild(const std::string& host_key_name);

    // The section is a key below the base path ("Install" names the installation key).
    std::string ReadString(HKEY root, const std::string& section, const std::string& name,
                           const std::string& fallback) const;
    void WriteString(HKEY root, const std::string& section, const std::string& name, const std::string& text) const;
    std::int32_t ReadDword(HKEY root, const std::string& section, const std::string& name,
                           std::int32_t fallback) const;
    void WriteDword(HKEY root, const std::string& section, const std::string& name, std::int32_t value) const;
    // False when the value is missing or not exactly `size` bytes; `buffer` is left alone then.
    bool ReadBinary(HKEY root, const std::string& section, const std::string& name, void* buffer,
                    std::size_t size) const;
    void WriteBinary(HKEY root, const std::string& section, const std::string& name, const void* data,
                     std::size_t size) const;
    void DeleteValue(HKEY root, const std::string& section, const std::string& name) const;

    std::string GetBackgroundPath() const;
    void SetBackgroundPath(const std::string& path) const;
    std::string GetPicturePath() const;
    void SetPicturePath(const std::string& path) const;
    std::string GetButtonPath() const;
    void SetButtonPath(const std::string& path) const;
    std::int32_t GetShowButtonHighlights() const;
    void SetShowButtonHighlights(std::int32_t value) const;
    // `count` 16-bit look numbers; false when none are stored (or not that many).
    bool ReadStandardLooks(std::uint16_t* buffer, int count) const;
    void WriteStandardLooks(const std::uint16_t* data, int count) const;
    std::int32_t GetDisplayTextFields() const;
    std::int32_t GetUseFileSkins() const;
    // The font and look presets, as K text under the styles key; a missing one reads empty.
    std::string ReadStyle(const std::string& name) const;
    void WriteStyle(const std::string& name, const std::string& text) const;
    void DeleteStyle(const std::string& name) const;
    bool HasStyle(const std::string& name) const;
    // The installation folder with a trailing separator, or empty.
    std::string GetMainPath() const;
    // The content folder with a trailing separator, or empty.
    std::string GetContentPath() const;
    // The language of the host product the editor serves; "US" when none is named.
    std::string GetHostLanguage() const;
    // The main folder followed by "Backgrounds/*.*".
    std::string GetBackgroundsFolder() const;

    const std::string& BasePath() const { return _base_path; }
    const std::string& TitlerPath() const { return _titler_path; }

private:
    std::string KeyPath(const std::string& section) const;

    std::string _base_path;
    std::string _install_path;
    std::string _preferences_path;
    std::string _titler_path;
    std::string _host_name;
};

// The editor's one settings object.
ControlSettings& GetControlSettings();

}  // namespace fw::titler
