// `frame IN N OUT.png`: frame N (from 0) of an AVI or MPEG file at full size, as the program gets it:
// through the frame-grabbing graph over the file's disk-I/O source.

#include <cstdlib>
#include <string>

#include "app/filters/video/dio_media_graph.h"
#include "app/media/files/media_file.h"
#include "app/media/providers/dio_media_file.h"
#include "app/modules.h"
#include "common/graph/media_type_util.h"
#include "components/imaging/imaging_kit.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

void Frame(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    const std::string& number = Arg(args, 1, "N");
    const std::string& out = Arg(args, 2, "OUT.png");
    // Refused before anything is opened, so naming the input as OUT.png cannot destroy it.
    RefuseOutputsOverInputs({in}, {out});
    char* rest = nullptr;
    const long frame = std::strtol(number.c_str(), &rest, 10);
    // strtol leaves `rest` at the first character it did not take, so "12x" is refused at the x.
    // Empty text would pass that test and read as frame 0, hence its own check.
    if (number.empty() || *rest || frame < 0)
        throw ProbeError("N is not a frame number: " + number);

    RegisterShippedModules();
    // The files and the graph go before the process's static objects do.
    struct Release {
        // `opened` and `picture` are declared after this object and so give up their references
        // before it runs. It runs on a throw as well.
        ~Release() {
            GetDIOMediaGraph().Close();
            MediaFile::ClearCache();
        }
    } release;
    RefPtr<MediaFile> opened = MediaFile::OpenCached(in, kVideoStream, 0);
    // The cast gives null both when nothing was opened and when the reader is of another class, so
    // one test covers both.
    auto* file = dynamic_cast<DIOVideoMediaFile*>(opened.Get());
    if (file == nullptr)
        throw ProbeError("no reader takes the video of " + in);
    if (std::string reason; !file->CheckUsable(reason))
        throw ProbeError("the video " + in + " cannot be read. " + reason);
    // Frames count from 0: a file of 100 frames takes 0 to 99.
    if (unsigned(frame) >= file->GetLength())
        throw ProbeError("the file has no frame " + number);
    const CMediaType* stored = file->GetMediaType();
    const BITMAPINFOHEADER* stored_header = stored != nullptr ? MediaTypeUtil::GetBitmapInfoHeader(*stored) : nullptr;
    if (stored_header == nullptr)
        throw ProbeError("no picture format for " + in);

    BITMAPINFOHEADER wanted{};
    wanted.biSize = sizeof wanted;
    wanted.biWidth = stored_header->biWidth;
    // A negative height marks rows stored from the top down. Asking for the absolute value, 480
    // for -480, gives the usual bottom-up picture of the same size.
    wanted.biHeight = std::abs(stored_header->biHeight);
    wanted.biPlanes = 1;
    wanted.biBitCount = 24;
    RefPtr<Dib> picture = GetDIOMediaGraph().GetFrame(file, unsigned(frame), &wanted);
    if (!picture)
        throw ProbeError("frame " + number + " never arrived");
    const int saved = imaging::SaveBitmap(out, picture->Info(), picture->Bits(), imaging::kFormatPng, 2);
    if (saved < 0)
        throw ProbeError("cannot write " + out + " (" + std::to_string(saved) + ")");
}

const ProbeCommand kFrame{"frame", "IN N OUT.png", &Frame};

}  // namespace
}  // namespace fw::probe
