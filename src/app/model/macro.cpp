/*
 * Records executed commands as the steps of a macro file and plays such a file back one step at a
 * time. While recording, MacroRecorder hands out steps, each step keeps its own copy of a command,
 * and stopping passes the collected macro to MacroWriter. MacroPlayer has MacroReader rebuild the
 * steps and then runs one of them per PlayNext call, while Notify and NotifyDelayed post the
 * message that asks for the next one. The player needs its settings first: Load fails without
 * them, and PlayNext fails until a load has succeeded.
 */
#include "app/model/macro.h"

#include "app/foundation/app_services.h"
#include "app/foundation/x_mem_file.h"
#include "common/xml/xml_document.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/thread.h"

namespace fw {

namespace {

constexpr int kArchiveBuffer = 4096;
constexpr char kRootName[] = "FramewellMacro";
constexpr char kStepName[] = "MacroStep";
constexpr char kVersionAttribute[] = "Version";

}  // namespace

// ---- MacroStep ---------------------------------------------------------------------------------

MacroStep::~MacroStep() = default;

// True says only that a command was there and was run; its outcome is not passed on.
bool MacroStep::Execute() {
    if (!_command) return false;
    _command->Execute(true, false);
    return true;
}

std::string MacroStep::Name() const {
    return _command ? _command->GetName() : "MacroStep::Name - No valid \"Command\" object loaded!";
}

// The command is written to memory and read back as a new object, which the step owns apart from
// the caller's. The copy holds what the command puts into an archive and nothing more.
void MacroStep::SetCommand(Command& command) {
    XMemFile file(1024);
    {
        CArchive store(&file, CArchive::store, kArchiveBuffer);
        store.WriteObject(&command);
        // Closing flushes the bytes still in the archive's buffer; without it the load below could
        // run short.
        store.Close();
    }
    file.SeekToBegin();
    CArchive load(&file, CArchive::load, kArchiveBuffer);
    _command.reset(static_cast<Command*>(load.ReadObject(RUNTIME_CLASS(Command))));
    load.Close();
}

bool MacroStep::SerializeToXml(XmlElement& parent) {
    if (!IsValid()) return false;
    XmlDocument* document = parent.GetDocument();
    RefPtr<XmlElement> step = document ? document->CreateElement(kStepName, parent.Depth() + 1) : nullptr;
    if (!step || !step->GetDomNode()) {
        TracePrintf("MacroStep::SerializeToXml - Cannot create element\n");
        return false;
    }
    // The body is filled before the step is attached, so a command that fails to write leaves no
    // half-made element in the parent.
    if (!AppendXmlBody(*step)) return false;
    return parent.AppendChild(step.Get());
}

bool MacroStep::AppendXmlBody(XmlElement& step) {
    step.SetAttribute(kVersionAttribute, _version);
    if (!_command) return true;
    XmlDocument* document = step.GetDocument();
    RefPtr<XmlElement> commands = document->CreateElement("Commands", step.Depth() + 1);
    if (!commands || !_command->SerializeToXml(*commands)) return false;
    commands->AppendLineBreak();
    const bool appended = step.AppendChild(commands.Get());
    step.AppendLineBreak();
    return appended;
}

bool MacroStep::SerializeFromXml(XmlElement* element) {
    if (!element || !IsValid()) return false;
    const std::string name = element->GetName();
    if (name != kStepName) {
        TracePrintf("MacroStep::SerializeFromXml - Element Name does not match current Runtime Class\n");
        TracePrintf("      This Class: %s != Xml Element: %s", kStepName, name.c_str());
        return false;
    }
    return ReadXmlBody(*element);
}

// Rebuilds the command from the first element under "Commands", whose name is the command's
// runtime class name; further elements there are ignored. An earlier _command stays in place
// unless the whole read succeeds.
bool MacroStep::ReadXmlBody(XmlElement& step) {
    step.GetAttribute(kVersionAttribute, _version);
    RefPtr<XmlNodeList> nodes;
    RefPtr<XmlElement> element;
    if (!step.SelectNodes("Commands/*", nodes) || !nodes || !nodes->NextElement(element) || !element) {
        TracePrintf("MacroStep::GetMacro() - Could not find nodes");
        return false;
    }
    const std::string class_name = element->GetName();
    const CRuntimeClass* run_time_class = CRuntimeClass::FromName(class_name);
    std::unique_ptr<CObject> object;
    // The class name comes from the file, so a class that is known but is no Command must be
    // refused here: the cast below relies on it.
    if (run_time_class && run_time_class->IsDerivedFrom(RUNTIME_CLASS(Command)))
        object.reset(run_time_class->CreateObject());
    if (!object) {
        TracePrintf("MacroReader::GetMacro() - Error loading MacroStep\n");
        return false;
    }
    auto* command = static_cast<Command*>(object.get());
    if (!command->SerializeFromXml(*element)) {
        // A step is marked as skipped only when its command fails to read and is not replayable.
        // Other failures leave the flag alone, and the reader then gives up the whole macro.
        _skipped = !command->IsReplayable();
        return false;
    }
    // Ownership moves to _command only now; on the failure return above, object still deletes the
    // half-read command.
    object.release();
    _command.reset(command);
    return true;
}

// ---- Macro -------------------------------------------------------------------------------------

bool Macro::AddStep(std::unique_ptr<MacroStep> step) {
    _steps.push_back(std::move(step));
    return true;
}

// ---- Writer and reader -----------------------------------------------------------------------

bool MacroWriter::WriteMacro(const Macro& macro) {
    XmlDocument document;
    if (FAILED(document.CreateNew(kRootName)) || !document.root) return false;
    document.root->SetAttribute(kVersionAttribute, macro.GetVersion());
    // A step's failure is ignored, so the result tells whether the file was saved, not whether it
    // holds every step.
    for (const auto& step : macro.Steps()) step->SerializeToXml(*document.root);
    document.root->AppendLineBreak();
    return SUCCEEDED(document.Save(_path));
}

std::unique_ptr<Macro> MacroReader::GetMacro() {
    XmlDocument document;
    if (!document.Load(_path)) {
        TracePrintf("MacroReader::GetMacro() - Could not load document\n");
        return nullptr;
    }
    RefPtr<XmlNodeList> nodes;
    if (!document.SelectNodes(std::string("/") + kRootName + "/*", nodes) || !nodes) {
        // A root without children is a macro of no steps.
        RefPtr<XmlElement> root;
        if (document.FindElement(std::string("/") + kRootName, root)) return std::make_unique<Macro>();
        TracePrintf("MacroReader::GetMacro() - Could not find nodes");
        return nullptr;
    }
    auto macro = std::make_unique<Macro>();
    RefPtr<XmlElement> element;
    // With three elements of which the second is not replayable, the macro gets two steps. If the
    // second fails for another reason, the first is discarded too.
    while (nodes->NextElement(element)) {
        std::unique_ptr<MacroStep> step = macro->CreateStep();
        if (!step->SerializeFromXml(element.Get())) {
            // A step that is recorded but never replayed costs the macro nothing else.
            if (step->IsSkipped()) continue;
            TracePrintf("MacroReader::GetMacro() - Error loading MacroStep\n");
            return nullptr;
        }
        macro->AddStep(std::move(step));
    }
    return macro;
}

// ---- Recorder ----------------------------------------------------------------------------------

MacroRecorder& MacroRecorder::Get() {
    static MacroRecorder recorder;
    return recorder;
}

bool MacroRecorder::StartRecording() {
    // A second start is refused, so the steps gathered so far survive it.
    if (_recording) return false;
    _macro = std::make_unique<Macro>(Macro::kRecordingVersion);
    _recording = true;
    return true;
}

bool MacroRecorder::StopRecording() {
    if (!_recording) return false;
    // The path is read here and not at the start, so settings changed during the recording decide
    // where the file goes. Recording ends even when the write fails, and the steps are then gone.
    const bool written = MacroWriter(_settings.path).WriteMacro(*_macro);
    _recording = false;
    _macro.reset();
    return written;
}

std::unique_ptr<MacroStep> MacroRecorder::CreateMacroStep() {
    return _recording ? _macro->CreateStep() : nullptr;
}

bool MacroRecorder::AddMacroStep(std::unique_ptr<MacroStep> step) {
    if (!_recording || !step) return false;
    // The name is traced first, because step is empty once it has been moved into the macro.
    TracePrintf("MacroRecorder::AddMacroStep - Logged Macro Step: %s\n", step->Name().c_str());
    return _macro->AddStep(std::move(step));
}

// ---- Player ------------------------------------------------------------------------------------

MacroPlayer& MacroPlayer::Get() {
    static MacroPlayer player;
    return player;
}

MacroPlayer::~MacroPlayer() {
    JoinDelayed();
}

void MacroPlayer::JoinDelayed() {
    if (_thread.joinable()) _thread.join();
}

bool MacroPlayer::SetSettings(const MacroPlayerSettings& settings) {
    _settings = std::make_unique<MacroPlayerSettings>(settings);
    return true;
}

bool MacroPlayer::Load() {
    if (!_settings) return false;
    // _next is above 0 only while _playing is set, so this rewinds a macro that was left halfway.
    if (_playing) {
        _playing = false;
        _next = 0;
    }
    if (_loaded) {
        _reader.reset();
        _macro.reset();
        _loaded = false;
    }
    _reader = std::make_unique<MacroReader>(_settings->path);
    _macro = _reader->GetMacro();
    if (!_macro) return false;
    _loaded = true;
    return true;
}

bool MacroPlayer::PlayNext() {
    if (!_loaded || !_macro) return false;
    _playing = true;
    // A macro of two steps returns true twice; the third call returns false and rewinds, and a
    // fourth would run the first step again.
    if (_next >= static_cast<int32_t>(_macro->Steps().size())) {
        _playing = false;
        _next = 0;
        return false;
    }
    // The index moves on before the command runs, so a PlayNext call made from within the command
    // takes the following step instead of repeating this one.
    MacroStep& step = *_macro->Steps()[static_cast<size_t>(_next++)];
    step.Execute();
    return true;
}

bool MacroPlayer::Notify() {
    if (_settings) PostToWindow(_settings->window, _settings->message);
    return true;
}

bool MacroPlayer::NotifyDelayed() {
    // An earlier notification is waited out, so its message is still posted. Assigning to a
    // running jthread would ask it to stop, and that message would be lost.
    JoinDelayed();
    if (!_settings) return true;
    // The worker gets its own copy, since SetSettings may replace _settings during the wait.
    const MacroPlayerSettings settings = *_settings;
    _thread = std::jthread([settings](std::stop_token stop) {
        SetCurrentThreadName("MacroPlayerDelayedNotification");
        uint32_t waited = 0;
        // The wait is cut into short sleeps, so that the program can end while a step is pending.
        while (waited < static_cast<uint32_t>(settings.delay_ms) && !stop.stop_requested()) {
            // Each pass counts as 10 ms, however long the sleep really took: a delay of 25 ms
            // makes three passes.
            Sleep(10);
            waited += 10;
        }
        if (!stop.stop_requested()) PostToWindow(settings.window, settings.message);
    });
    return true;
}

}  // namespace fw
