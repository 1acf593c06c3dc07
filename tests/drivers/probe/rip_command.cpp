// `rip CUE TRACK OUT.wav`: one whole track (from 1) of a cue/bin CD image, copied by the CD track
// reader as it copies from a drive.

#include <filesystem>
#include <string>
#include <vector>

#include "app/media/audio/xp_ripper.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

void Rip(std::span<const std::string> args) {
    const std::string cue = std::filesystem::absolute(Arg(args, 0, "CUE")).string();
    const long track = Number(Arg(args, 1, "TRACK"), "TRACK");
    const std::string& out = Arg(args, 2, "OUT.wav");
    XpRipper ripper;
    const int count = ripper.GetTrackCount(cue);
    if (count == 0)
        throw ProbeError(ripper.LastError().empty() ? "can't read the disc image " + cue : ripper.LastError());
    if (track < 1 || track > count)
        throw ProbeError("TRACK must lie between 1 and " + std::to_string(count));
    std::vector<DWORD> lengths;
    ripper.GetTrackLengths(cue, &lengths);
    const DWORD start = ripper.GetTrackStart(cue, int(track - 1)) - ripper.GetTrackStart(cue, 0);
    if (!ripper.Rip(cue, out, start, lengths[size_t(track - 1)], nullptr))
        throw ProbeError("can't copy track " + std::to_string(track) + " into " + out + ": " + ripper.LastError());
}

const ProbeCommand kRip{"rip", "CUE TRACK OUT.wav", &Rip};

}  // namespace
}  // namespace fw::probe
