// `vcd|svcd MPEG OUT.cue`: a video CD or super video CD image of one program stream, through the
// disc producer as the make-disc panel uses it: the stream's one video, a program that plays it
// whole, the play list that starts with it. OUT.cue and the raw sectors in its .bin beside it.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "app/media/files/media_file.h"
#include "app/modules.h"
#include "disc/producer/disc_producer.h"
#include "platform/system/atomic_file.h"
#include "platform/system/cue_names.h"
#include "platform/system/name_fit.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

namespace fs = std::filesystem;

// The stream's length in frames, as the program's media reader counts it.
int64_t FramesOf(const std::string& mpeg) {
    RegisterShippedModules();
    struct Release {
        ~Release() { MediaFile::ClearCache(); }
    } release;
    RefPtr<MediaFile> file = MediaFile::OpenCached(mpeg, kVideoStream, 0);
    if (!file) throw ProbeError("no reader takes the video of " + mpeg);
    const int64_t frames = int64_t(file->GetLength());
    if (frames <= 0) throw ProbeError(mpeg + " holds no pictures");
    return frames;
}

// The producer's cue sheet names its own sectors file: the copy names the one beside it.
std::string CueNaming(const fs::path& made_cue, const std::string& bin_name) {
    std::ifstream in(made_cue, std::ios::binary);
    std::string sheet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string made = std::string("\"") + DiscProducer::kBinName + "\"";
    const size_t at = sheet.find(made);
    if (at == std::string::npos) throw ProbeError("the made cue sheet names no " + std::string(DiscProducer::kBinName));
    return sheet.replace(at, made.size(), CueQuotedName(bin_name));
}

void VideoCd(std::span<const std::string> args, int type, const char* name) {
    const fs::path mpeg = Arg(args, 0, "MPEG");
    const fs::path cue = Arg(args, 1, "OUT.cue");
    if (!fs::is_regular_file(mpeg)) throw ProbeError(mpeg.string() + " is not a file");
    fs::path bin = cue;
    bin.replace_extension(".bin");
    RefuseOutputsOverInputs({mpeg.string()}, {cue.string(), bin.string()});
    const int64_t frames = FramesOf(mpeg.string());

    // The producer compiles into a folder of its own beside the image, held while it works and
    // removed at the end; a second make of the same image meanwhile is refused.
    const fs::path folder = fs::absolute(cue).parent_path();
    // Named as the temporaries of the cue sheet are, so that another make of it sees this one.
    std::string work = (folder / ("." + FitName(cue.filename().string(), 2 + 6 + 4) + ".XXXXXX")).string();
    if (!::mkdtemp(work.data())) throw ProbeError("cannot make a folder beside " + cue.string());
    const fs::path root = fs::path(work) / "disc";
    struct Remove {
        fs::path path;
        int hold;
        ~Remove() {
            std::error_code ec;
            fs::remove_all(path, ec);
            if (hold >= 0) ::close(hold);
        }
    } remove{work, HoldTemporary(work)};
    if (AnotherMakeWrites(fs::absolute(cue).string(), work))
        throw ProbeError("cannot write " + cue.string() + ": it is in use by another make");
    DiscProducer producer;
    if (!producer.Create(type)) throw ProbeError(std::string("the producer makes no ") + name);
    producer.SetRootDir(root.string(), 0);
    DiscProducer::Video* video = producer.CreateVideo(fs::absolute(mpeg).string(), "", frames, 0, 0, 0);
    if (!video) throw ProbeError(producer.GetLastErrorText());
    DiscProducer::Program* program = producer.CreateProgramForVideo(video, 0, frames);
    if (!program || !producer.AddProgramToPlayList(program, 1)) throw ProbeError(producer.GetLastErrorText());
    if (!producer.StartCompile()) throw ProbeError(producer.GetLastErrorText());
    int error = 0;
    while (!producer.IsCompileDone(error, 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const fs::path made = producer.DiscFolder();
    if (error != 0) {
        // The producer names the files of its own folder, which become the ones asked for.
        std::string why = producer.GetLastErrorText();
        for (const auto& [own, asked] :
             {std::pair{made / DiscProducer::kBinName, bin}, std::pair{made / DiscProducer::kCueName, cue}})
            for (size_t at; (at = why.find(own.string())) != std::string::npos;)
                why.replace(at, own.string().size(), asked.string());
        throw ProbeError(why);
    }

    // The cue sheet is written whole before the sectors go in place, and an older .bin of the name
    // is kept beside them (a link in the work folder) until the sheet is in place too: a pair that
    // cannot be put in place leaves the older pair as it was, and no new .bin without its sheet.
    const std::string sheet = CueNaming(made / DiscProducer::kCueName, bin.filename().string());
    AtomicFile out(cue.string());
    const auto cannot_write = [&] {
        const std::string why = out.LastError();
        return ProbeError(why.find(cue.string()) != std::string::npos ? why : "cannot write " + cue.string() + ": " + why);
    };
    if (!out.IsReady()) throw cannot_write();
    try {
        out.Write(sheet.data(), uint32_t(sheet.size()));
    } catch (const CFileException&) {
        throw cannot_write();
    }
    std::error_code ec;
    const fs::path older = fs::path(work) / "older.bin";
    const bool had_older = fs::is_symlink(bin) || fs::exists(bin);
    if (had_older) {
        fs::create_hard_link(bin, older, ec);
        if (ec) throw ProbeError("cannot write " + bin.string() + ": " + ec.message());
    }
    fs::rename(made / DiscProducer::kBinName, bin, ec);
    if (ec) throw ProbeError("cannot put " + bin.string() + " in place: " + ec.message());
    if (!out.Commit()) {
        const ProbeError error = cannot_write();
        if (had_older) fs::rename(older, bin, ec);
        else fs::remove(bin, ec);
        throw error;
    }
}

void Vcd(std::span<const std::string> args) { VideoCd(args, kProducerVCD, "video CD"); }
void Svcd(std::span<const std::string> args) { VideoCd(args, kProducerSVCD, "super video CD"); }

const ProbeCommand kVcd{"vcd", "MPEG OUT.cue", &Vcd};
const ProbeCommand kSvcd{"svcd", "MPEG OUT.cue", &Svcd};

}  // namespace
}  // namespace fw::probe
