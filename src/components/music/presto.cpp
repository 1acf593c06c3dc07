/*
 * Answers catalogue queries, plays previews and writes sound files by passing each request on to a
 * MusicEngine that the object owns. QueryLibrary and GenerateFile return 1 until Initialize has
 * succeeded. The names found by a query stay in _reply until the next query clears them. Only one
 * preview player is held at a time, and starting another drops it first.
 */
#include "components/music/presto.h"

#include "components/music/music_engine.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/ui/dialog.h"

namespace fw::music {

namespace {
// Dividing a length by this drops the part second: 100000 samples become 2 seconds, and fewer than
// 44100 become 0.
constexpr uint32_t kRate = 44100;

// The style a request names, or the style that holds its cue.
std::string StyleOf(const MusicEngine& core, const SRequestStruct& request) {
    if (!request.GetStyle().empty())
        return request.GetStyle();
    // Grouping 0 is searched before 1, so a song name held by two styles gives the earlier one. A
    // cue found nowhere gives an empty style.
    for (int grouping : {0, 1})
        for (const std::string& style : core.Styles(grouping))
            for (const std::string& song : core.Songs(style))
                if (song == request.GetCue())
                    return style;
    return {};
}
}  // namespace

struct SPresto::Preview {
    std::unique_ptr<midi::Player> player;
};

std::string SQueryStruct::GetName(int index) const {
    return index >= 0 && size_t(index) < _names.size() ? _names[size_t(index)] : std::string();
}

// Defined here because the header only forward-declares MusicEngine and Preview, and unique_ptr
// needs the whole type to destroy them.
SPresto::SPresto() : _core(std::make_unique<MusicEngine>()), _preview(std::make_unique<Preview>()) {}
SPresto::~SPresto() {
    StopPreview();
}

int SPresto::Initialize(void*, const std::string& libraries, const std::string&, const std::string&) {
    if (libraries.empty() || midi::FindSoundFont().empty())
        return 1;
    _ready = true;
    return 0;
}

int SPresto::QueryLibrary(const SRequestStruct& request) {
    // Cleared before the readiness check, so a refused query leaves no names from the one before.
    _reply.Names().clear();
    if (!_ready)
        return 1;
    if (request.GetStyle().empty() && request.GetCue().empty()) {
        for (int grouping : {0, 1})
            for (const std::string& style : _core->Styles(grouping))
                _reply.Names().push_back(style);
    } else if (request.GetCue().empty()) {
        _reply.Names() = _core->Songs(request.GetStyle());
    } else {
        _reply.Names() =
            _core->Versions(StyleOf(*_core, request), request.GetCue(), request.GetLength() / kRate);
    }
    return 0;
}

const char* SPresto::VolumeNeeded(const SRequestStruct&) const {
    return nullptr;
}

int SPresto::StartPreview(const SRequestStruct& request) {
    StopPreview();
    std::string style = StyleOf(*_core, request), song = request.GetCue();
    // Only a request without a style gets here, so a cue given together with its style is never
    // taken for a style name.
    if (request.GetStyle().empty() && !_core->Songs(song).empty()) {
        // The cue names a style: its first song.
        style = song;
        song = _core->Songs(style).front();
    }
    const int seconds = int(request.GetLength() / kRate);
    std::string version = request.GetVersion();
    const auto versions = _core->Versions(style, song, seconds);
    if (versions.empty())
        return 1;
    if (version.empty())
        version = versions.front();
    Composition composition;
    if (!_core->Compose(style, song, version, seconds, &composition))
        return 1;
    // The player shares a heap copy of the sequence, because the local composition is gone once
    // this method returns.
    _preview->player =
        std::make_unique<midi::Player>(std::make_shared<const midi::Sequence>(composition.sequence));
    return _preview->player->Play(0, composition.sequence.length_ms) ? 0 : 1;
}

void SPresto::StopPreview() {
    if (_preview->player)
        _preview->player->Pause();
    _preview->player.reset();
}

long SPresto::GetPreviewPosition() const {
    const auto& player = _preview->player;
    // Without the 1 added, a preview still at 0 ms would look like one that has ended.
    return player && player->IsPlaying() ? long(player->Position()) + 1 : 0;
}

int SPresto::GenerateFile(const std::string& path, const SRequestStruct& request, const void*) {
    if (!_ready)
        return 1;
    std::string error;
    return _core->Export(StyleOf(*_core, request), request.GetCue(), request.GetVersion(),
                         int(request.GetLength() / kRate), path, nullptr, &error)
               ? 0
               : 1;
}

int SPresto::AddLibrary(const std::string&) {
    return 1;
}

void SPresto::DoAbout() {
    ::MessageBox(nullptr, "Background music composed to the length of each clip.", "Music engine",
                 MB_OK | MB_ICONINFORMATION);
}

}  // namespace fw::music
