#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/model/command.h"

namespace fw {

class XmlElement;

// One recorded command and the version of the program that recorded it.
class MacroStep {
public:
    MacroStep() = default;
    explicit MacroStep(std::string version) : _version(std::move(version)) {}
    virtual ~MacroStep();
    MacroStep(const MacroStep&) = delete;
    MacroStep& operator=(const MacroStep&) = delete;

    // Executes the command (push, no focus keeping); false without a command.
    virtual bool Execute();
    virtual std::string Name() const;
    // "MacroStep" (attribute "Version") > "Commands" > the command's element.
    virtual bool SerializeToXml(XmlElement& parent);
    virtual bool SerializeFromXml(XmlElement* element);
    virtual bool AppendXmlBody(XmlElement& step);
    virtual bool ReadXmlBody(XmlElement& step);
    virtual bool IsValid() const { return true; }

    // Takes a copy of `command` made through its archive form.
    void SetCommand(Command& command);
    const std::string& GetVersion() const { return _version; }
    // Set by reading a step whose command is recorded but never replayed; the reader skips it.
    bool IsSkipped() const { return _skipped; }

private:
    std::unique_ptr<Command> _command;
    std::string _version;
    bool _skipped = false;
};

// A recorded sequence of steps.
class Macro {
public:
    static constexpr char kRecordingVersion[] = "9.4.x.x";

    explicit Macro(std::string version = {}) : _version(std::move(version)) {}
    virtual ~Macro() = default;

    virtual std::unique_ptr<MacroStep> CreateStep() { return std::make_unique<MacroStep>(_version); }
    bool AddStep(std::unique_ptr<MacroStep> step);
    const std::vector<std::unique_ptr<MacroStep>>& Steps() const { return _steps; }
    const std::string& GetVersion() const { return _version; }

private:
    std::vector<std::unique_ptr<MacroStep>> _steps;
    std::string _version;
};

// Writes a macro file ("FramewellMacro" > "MacroStep"...); steps without an XML form are left out.
class MacroWriter {
public:
    explicit MacroWriter(std::string path) : _path(std::move(path)) {}
    bool WriteMacro(const Macro& macro);

private:
    std::string _path;
};

// Reads a macro file; a file that cannot be read or holds one step that cannot be rebuilt gives none.
class MacroReader {
public:
    explicit MacroReader(std::string path) : _path(std::move(path)) {}
    std::unique_ptr<Macro> GetMacro();

private:
    std::string _path;
};

struct MacroRecorderSettings {
    std::string path;
};

// Receives a copy of every executed command while recording; writes the file when recording stops.
class MacroRecorder {
public:
    static MacroRecorder& Get();

    void SetSettings(const MacroRecorderSettings& settings) { _settings = settings; }
    bool StartRecording();
    bool StopRecording();
    bool IsRecording() const { return _recording; }
    // A new step while recording, else none.
    std::unique_ptr<MacroStep> CreateMacroStep();
    bool AddMacroStep(std::unique_ptr<MacroStep> step);
    const Macro* GetMacro() const { return _macro.get(); }

private:
    std::unique_ptr<Macro> _macro;
    MacroRecorderSettings _settings;
    bool _recording = false;
};

// Where the player posts its "play the next step" message, and after how long.
struct MacroPlayerSettings {
    std::string path;
    int32_t delay_ms = 1000;
    uint32_t message = 0;
    void* window = nullptr;  // a CWnd
};

// Plays a loaded macro one step for each message it posts itself.
class MacroPlayer {
public:
    static MacroPlayer& Get();
    ~MacroPlayer();

    bool SetSettings(const MacroPlayerSettings& settings);
    bool Load();
    // Executes the next step; false at the end, which rewinds to the first step.
    bool PlayNext();
    // Posts the settings' message now, or after the delay from a worker thread.
    bool Notify();
    bool NotifyDelayed();
    bool IsLoaded() const { return _loaded; }
    bool IsPlaying() const { return _playing; }
    const Macro* GetMacro() const { return _macro.get(); }

private:
    void JoinDelayed();

    std::unique_ptr<MacroPlayerSettings> _settings;
    std::unique_ptr<Macro> _macro;
    std::unique_ptr<MacroReader> _reader;
    std::jthread _thread;
    int32_t _next = 0;
    bool _playing = false;
    bool _loaded = false;
};

}  // namespace fw
