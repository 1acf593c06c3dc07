// fw-probe image DIR OUT.iso [iso|joliet|udf|all]: a data disc image of a folder through the content
// library's data track and the file-system library it loads by name.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/modules.h"
#include "disc/access/disc_object.h"
#include "disc/content/data_track.h"
#include "platform/object/utf.h"
#include "probe_command.h"

namespace fw::probe {
namespace {

namespace fs = std::filesystem;
using disc::content::TDataTrack;

void Image(std::span<const std::string> args) {
    const fs::path folder = Arg(args, 0, "the folder");
    const std::string out = Arg(args, 1, "the image file");
    const std::string kind = args.size() > 2 ? args[2] : "all";
    int32_t file_systems = 0;
    // Each file system has a bit of its own. Joliet comes with the ISO bit, 0x01 + 0x10 = 0x11,
    // while udf stands alone and all is the three together, 0x111.
    if (kind == "iso") file_systems = 0x01;
    else if (kind == "joliet") file_systems = 0x11;
    else if (kind == "udf") file_systems = 0x100;
    else if (kind == "all") file_systems = 0x111;
    else throw ProbeError("the file systems are iso, joliet, udf or all, not " + kind);
    // A path that does not exist ends here too, as is_directory is false for it.
    if (!fs::is_directory(folder)) throw ProbeError(folder.string() + " is not a folder");
    // The image would hold itself, still being written.
    if (LiesWithin(out, folder.string()))
        throw ProbeError("cannot write " + out + ": it lies inside the folder " + folder.string() + " that the image holds");
    RegisterShippedModules();

    TDataTrack track;
    track.FileSystems = file_systems;
    // The disc is named after the last part of the path: `disc/photos` gives `photos`.
    track.VolumeIdentifier = Utf8ToUtf16(fs::absolute(folder).filename().string());
    // Only the top level is walked here, and each subfolder goes whole to AddFolderTree. The
    // entries land in the root of the image, so the folder itself does not appear in it.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::u16string path = Utf8ToUtf16(entry.path().string());
        if (entry.is_directory()) track.Root().AddFolderTree(path);
        else track.Root().AddFile(path);
    }
    // Opening reports failure by an exception and writing by its return value and `why`; both end
    // in the same message.
    try {
        track.OpenTrack(0);
    } catch (const disc::VornException& error) {
        // The second parameter's text is preferred as the reason; with fewer than two parameters
        // the exception's general text stands in.
        const std::string why = error.Params.size() > 1 ? error.Params[1].text : error.what();
        throw ProbeError("the image cannot be made: " + why);
    }
    std::string why;
    if (!track.WriteImageFile(out, nullptr, &why)) throw ProbeError("the image cannot be made: " + why);
    std::printf("%d sectors\n", track.Length());
}

const ProbeCommand kImage{"image", "DIR OUT.iso [iso|joliet|udf|all]", &Image};

}  // namespace
}  // namespace fw::probe
