// `dvd OUT_DIR VIDEO AUDIO... [chapters=S,S...] [ntsc]`: one title of elementary streams through the
// authoring engine's project and the DVD multiplexer, into OUT_DIR/VIDEO_TS with the multiplexer's
// work files beside it.

#include <filesystem>
#include <sstream>

#include "disc/author/project.h"
#include "disc/mux/mux_steps.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

std::vector<double> Chapters(const std::string& list) {
    std::vector<double> seconds;
    std::stringstream words(list);
    for (std::string word; std::getline(words, word, ',');) {
        try {
            seconds.push_back(std::stod(word));
        } catch (const std::exception&) {
            throw ProbeError("chapter time is not a number: " + word);
        }
    }
    return seconds;
}

void Dvd(std::span<const std::string> args) {
    const std::string& out = Arg(args, 0, "OUT_DIR");
    const std::string& video = Arg(args, 1, "VIDEO");
    std::vector<std::string> audios;
    std::vector<double> chapters{0};
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.rfind("chapters=", 0) == 0) {
            for (double s : Chapters(word.substr(9))) {
                if (s > chapters.back()) chapters.push_back(s);
            }
        } else if (word.rfind("menu=", 0) == 0) {
            throw ProbeError("menus are not made by this build");
        } else if (word == "ntsc") {
            // The streams' own frame rate decides; the word is accepted for the form's sake.
        } else {
            audios.push_back(word);
        }
    }
    std::error_code made;
    std::filesystem::create_directories(out, made);
    CDiscAuth_Project engine;
    engine.root_path = out;
    auto vts = std::make_unique<CDiscAuth_VTS>();
    vts->has_titles = 1;
    auto vob = std::make_unique<CDiscAuth_VOB>();
    vob->id = 1;
    vob->video = std::make_unique<CDiscAuth_Video>();
    vob->video->path = video;
    for (const std::string& audio : audios) {
        CDiscAuth_AudioGroup group;
        CDiscAuth_Audio a;
        a.path = audio;
        group.audios.push_back(a);
        vob->audio_groups.push_back(group);
    }
    CDiscAuth_PGC pgc;
    for (size_t c = 0; c < chapters.size(); ++c) {
        CDiscAuth_CellRef ref;
        ref.cell_id = static_cast<uint32_t>(c + 1);
        ref.start = chapters[c];
        ref.duration = c + 1 < chapters.size() ? chapters[c + 1] - chapters[c] : -1;
        vob->cell_refs.push_back(ref);
        CDiscAuth_Program program;
        program.cells.push_back({1, ref.cell_id});
        pgc.programs.push_back(program);
    }
    CDiscAuth_TitleVOB title_vob;
    title_vob.vobs.push_back(std::move(vob));
    vts->title_vobs.push_back(std::move(title_vob));
    CDiscAuth_Title title;
    title.pgcs.push_back(pgc);
    vts->titles.push_back(title);
    engine.vts.push_back(std::move(vts));
    if (BuildDvdImageWorker(engine) == 0) {
        const CDiscAuth_ErrorRecord* error = engine.GetError(1);
        if (error != nullptr) {
            throw ProbeError("error " + std::to_string(error->code) + (error->has_text ? ": " + error->text : ""));
        }
        throw ProbeError("the multiplexer failed");
    }
}

const ProbeCommand kDvd{"dvd", "OUT_DIR VIDEO AUDIO... [chapters=S,S...] [ntsc]", &Dvd};

}  // namespace
}  // namespace fw::probe
