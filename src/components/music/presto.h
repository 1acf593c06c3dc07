#pragma once

// The older face of the music engine: a request (usage, style, cue, version, length in samples at
// 44100 Hz) is answered with the names it asks for, previewed, or generated to a sound file. Every
// song lies on the hard disk, so no request needs a library disc, and library discs cannot be added.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw::music {

class MusicEngine;

class SRequestStruct {
public:
    void SetUsage(const std::string& usage) { _usage = usage; }
    void SetStyle(const std::string& style) { _style = style; }
    void SetCue(const std::string& cue) { _cue = cue; }
    void SetVersion(const std::string& version) { _version = version; }
    void SetLength(uint32_t samples) { _samples = samples; }

    const std::string& GetUsage() const { return _usage; }
    const std::string& GetStyle() const { return _style; }
    const std::string& GetCue() const { return _cue; }
    const std::string& GetVersion() const { return _version; }
    uint32_t GetLength() const { return _samples; }

private:
    std::string _usage, _style, _cue, _version;
    uint32_t _samples = 0;
};

class SQueryStruct {
public:
    int GetCount() const { return int(_names.size()); }
    // Empty for an index out of range.
    std::string GetName(int index) const;
    std::vector<std::string>& Names() { return _names; }

private:
    std::vector<std::string> _names;
};

class SPresto {
public:
    SPresto();
    ~SPresto();
    SPresto(const SPresto&) = delete;
    SPresto& operator=(const SPresto&) = delete;

    // 0 on success: the libraries folder must be named and the synthesiser's sound font found.
    int Initialize(void* window, const std::string& libraries, const std::string& sound_files,
                   const std::string& text);
    void SetLibraryMode(int mode) { _mode = mode; }
    int GetLibraryMode() const { return _mode; }
    // No style: the styles. A style and no cue: its songs. Both: the cue's versions for the length.
    // 0 on success, also with no names.
    int QueryLibrary(const SRequestStruct& request);
    SQueryStruct* GetReply() { return &_reply; }
    // The library disc a request needs: none, as every song lies on the hard disk.
    const char* VolumeNeeded(const SRequestStruct& request) const;
    // Plays the request's cue, or when it names a style the style's first song.
    int StartPreview(const SRequestStruct& request);
    void StopPreview();
    // Milliseconds played + 1 while a preview plays, else 0.
    long GetPreviewPosition() const;
    // 0 when the file holds the music of the request's whole seconds.
    int GenerateFile(const std::string& path, const SRequestStruct& request, const void* format);
    // Library discs cannot be taken in here: non-zero.
    int AddLibrary(const std::string& description_file);
    void DoAbout();

private:
    struct Preview;
    std::unique_ptr<MusicEngine> _core;
    std::unique_ptr<Preview> _preview;
    SQueryStruct _reply;
    int _mode = 1;
    bool _ready = false;
};

}  // namespace fw::music
