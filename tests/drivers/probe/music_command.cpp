// `music STYLE SONG SECONDS OUT.wav`: music composed by the music engine to exactly that many seconds,
// in the first version it offers for the length. `-` takes the first style or song.

#include <cstdio>
#include <string>

#include "components/music/music_engine.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

void Music(std::span<const std::string> args) {
    std::string style = Arg(args, 0, "STYLE");
    std::string song = Arg(args, 1, "SONG");
    const long seconds = Number(Arg(args, 2, "SECONDS"), "SECONDS");
    const std::string& out = Arg(args, 3, "OUT.wav");
    music::MusicEngine engine;
    if (style == "-")
        style = engine.Styles(0).front();
    const std::vector<std::string> songs = engine.Songs(style);
    if (songs.empty())
        throw ProbeError("the music engine has no style \"" + style + "\"");
    if (song == "-")
        song = songs.front();
    if (seconds < long(music::kShortestSeconds) || seconds > long(music::kLongestSeconds))
        throw ProbeError("SECONDS must lie between 3 and 7200");
    const std::vector<std::string> versions = engine.Versions(style, song, double(seconds));
    if (versions.empty())
        throw ProbeError("\"" + style + "\" has no song \"" + song + "\"");
    std::string error;
    if (!engine.Export(style, song, versions.front(), int(seconds), out, {}, &error))
        throw ProbeError(error);
}

const ProbeCommand kMusic{"music", "STYLE SONG SECONDS OUT.wav", &Music};

}  // namespace
}  // namespace fw::probe
