// The DVD multiplexer's readers from untrusted bytes: the video and audio probes, the engine's file
// checks, and a whole build with the bytes as the video elementary stream (its start-code scan,
// picture table and packs) and as the audio stream.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "disc/author/project.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/stream_probes.h"
#include "scratch.h"

namespace {

const std::filesystem::path& Folder() { return fw::fuzzing::ScratchFolder(); }

std::string Write(const std::string& name, const uint8_t* data, size_t size) {
    return fw::fuzzing::WriteScratch(name, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fw;
    const std::string video = Write("in.m2v", data, size);
    const std::string audio = Write("in.ac3", data, size);
    CheckVideoFileWorker(video);
    CheckAudioFileWorker(audio, 0);

    CDiscAuth_Project engine;
    engine.root_path = (Folder() / "disc").string();
    std::filesystem::create_directories(engine.root_path);
    MuxContext ctx;
    ctx.engine = &engine;
    ctx.root = engine.root_path;
    VideoProbe video_probe;
    AudioProbe audio_probe;
    ProbeVideoStream(ctx, video, &video_probe);
    ProbeAudioStream(ctx, audio, &audio_probe, 0);

    auto vts = std::make_unique<CDiscAuth_VTS>();
    vts->has_titles = 1;
    auto vob = std::make_unique<CDiscAuth_VOB>();
    vob->id = 1;
    vob->video = std::make_unique<CDiscAuth_Video>();
    vob->video->path = video;
    CDiscAuth_AudioGroup group;
    group.audios.emplace_back();
    group.audios[0].path = audio;
    vob->audio_groups.push_back(group);
    CDiscAuth_CellRef ref;
    ref.cell_id = 1;
    vob->cell_refs.push_back(ref);
    vts->title_vobs.emplace_back();
    vts->title_vobs[0].vobs.push_back(std::move(vob));
    CDiscAuth_PGC pgc;
    pgc.programs.emplace_back();
    pgc.programs[0].cells.push_back({1, 1});
    vts->titles.emplace_back();
    vts->titles[0].pgcs.push_back(pgc);
    engine.vts.push_back(std::move(vts));
    BuildDvdImageWorker(engine);
    return 0;
}
