/*
 * Runs the stages of a disc build in turn for an authoring project, and checks the streams named
 * for a single mux by probing the video and, when its name is not empty, the audio.
 */
#include "disc/author/project.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/stream_probes.h"

namespace fw {

int BuildDvdImageWorker(CDiscAuth_Project& engine) {
    MuxContext ctx;
    MuxVolume volume;
    int result = MakeVolumeStructure(ctx, volume, engine);
    if (result != 0) {
        // A zero from MakeVolumeStructure skips the multiplexer, but both clean-up calls below
        // still run.
        result = RunMultiplexer(ctx, volume, engine);
    }
    CloseVOSInfoFile(ctx);
    ClearStreamLists(volume);
    return result;
}

int MuxOnlyVobWorker(const std::vector<std::string>& names, CDiscAuth_Project& engine) {
    if (names.size() < 3) {
        return 0;
    }
    MuxContext ctx;
    ctx.engine = &engine;
    VideoProbe video;
    if (ProbeVideoStream(ctx, names[0], &video) == 0) {
        ctx.Log("Failed to get video info on %s.", names[0].c_str());
        return 0;
    }
    if (!names[1].empty()) {
        AudioProbe audio;
        if (ProbeAudioStream(ctx, names[1], &audio, 0) == 0) {
            ctx.Log("Failed to get audio info on %s.", names[1].c_str());
            return 0;
        }
    }
    CloseVOSInfoFile(ctx);
    return 1;
}

}  // namespace fw
