// `music STYLE SONG SECONDS OUT.wav`: music composed by the music engine to exactly that many seconds,
// in the first version it offers for the length, exported through the engine's objects as the
// program exports it. `-` takes the first style or song.

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "components/music/music_engine.h"
#include "components/music/music_objects.h"
#include "platform/object/com_ptr.h"
#include "platform/object/error_info.h"
#include "platform/object/utf.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// The entry of a list by name, `-` for its first; -1 when there is none.
int16_t Position(IMusicList* list, const std::string& name) {
    int16_t count = 0, position = -1;
    list->GetCount(&count);
    if (name == "-")
        return count > 0 ? 0 : -1;
    list->Find(Utf8ToUtf16(name).c_str(), &position);
    return position;
}

void Music(std::span<const std::string> args) {
    const std::string& style = Arg(args, 0, "STYLE");
    const std::string& song = Arg(args, 1, "SONG");
    const std::string& length = Arg(args, 2, "SECONDS");
    char* end = nullptr;
    const double asked = std::strtod(length.c_str(), &end);
    if (end == length.c_str() || *end != '\0')
        throw ProbeError("SECONDS is not a number: " + length);
    if (asked != std::floor(asked) || asked < music::kShortestSeconds || asked > music::kLongestSeconds)
        throw ProbeError("SECONDS must be a whole number from 3 to 7200, not " + length);
    const long seconds = long(asked);
    const std::string& out = Arg(args, 3, "OUT.wav");
    RegisterModule(music::MusicEngineModule());
    ComPtr<IMusicEngine> engine;
    if (FAILED(CoCreateInstance(CLSID_MusicEngine, nullptr, CLSCTX_INPROC_SERVER, IMusicEngine::kIid,
                                static_cast<void**>(&engine))) ||
        FAILED(engine->Start(u"TLVFRMWELL", 1)))
        throw ProbeError("the music engine does not start");
    ComPtr<IMusicStyle> found;
    for (int grouping : {0, 1}) {
        ComPtr<IMusicGrouping> list;
        if (FAILED(grouping == 0 ? engine->GetFirstGrouping(&list, 0) : engine->GetSecondGrouping(&list, 0)))
            continue;
        const int16_t position = Position(list.Get(), style);
        if (position >= 0 && SUCCEEDED(list->GetStyle(position, &found, 0)))
            break;
    }
    if (!found)
        throw ProbeError("the music engine has no style \"" + style + "\"");
    ComPtr<IMusicSong> chosen;
    const int16_t song_position = Position(found.Get(), song);
    if (song_position < 0 || FAILED(found->GetSong(song_position, &chosen)))
        throw ProbeError("\"" + style + "\" has no song \"" + song + "\"");
    ComPtr<IMusicVersionList> versions;
    ComPtr<IMusicItem> item;
    if (FAILED(chosen->GetVersions(float(seconds), &versions, 0)) || FAILED(versions->GetItem(0, &item)))
        throw ProbeError("\"" + song + "\" has no version for " + std::to_string(seconds) + " seconds");
    BSTR path = SysAllocString(Utf8ToUtf16(out).c_str());
    const HRESULT hr = item->Export(&path, 0, nullptr, 0);
    SysFreeString(path);
    if (FAILED(hr)) {
        // The engine's own reason names the file and what went wrong with it.
        const std::string reason = TakeErrorDescription();
        throw ProbeError(reason.empty() ? "can't write " + out : reason);
    }
}

const ProbeCommand kMusic{"music", "STYLE SONG SECONDS OUT.wav", &Music};

}  // namespace
}  // namespace fw::probe
