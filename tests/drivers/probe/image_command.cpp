// fw-probe image DIR OUT.iso [iso|joliet|udf|all]: a data disc image of a folder through the content
// library's data track and the file-system library it loads by name.

#include <unistd.h>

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
    if (kind == "iso") file_systems = 0x01;
    else if (kind == "joliet") file_systems = 0x11;
    else if (kind == "udf") file_systems = 0x100;
    else if (kind == "all") file_systems = 0x111;
    else throw ProbeError("the file systems are iso, joliet, udf or all, not " + kind);
    if (!fs::is_directory(folder)) throw ProbeError(folder.string() + " is not a folder");
    RegisterShippedModules();

    TDataTrack track;
    track.FileSystems = file_systems;
    track.VolumeIdentifier = Utf8ToUtf16(fs::absolute(folder).filename().string());
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::u16string path = Utf8ToUtf16(entry.path().string());
        if (entry.is_directory()) track.Root().AddFolderTree(path);
        else track.Root().AddFile(path);
    }
    try {
        track.OpenTrack(0);
    } catch (const disc::VornException& error) {
        const std::string why = error.Params.size() > 1 ? error.Params[1].text : error.what();
        throw ProbeError("the image cannot be made: " + why);
    }
    disc::TStream* stream = track.ImageStream();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(out.c_str(), "wb"));
    if (!file) throw ProbeError("cannot write " + out);
    const int fd = ::fileno(file.get());
    std::vector<char> buffer(1 << 20);
    int64_t written = 0;
    try {
        for (;;) {
            const int64_t n = stream->Read(buffer.data(), int64_t(buffer.size()));
            if (n <= 0) break;
            // Runs of zeros are left as holes: a sparse source stays sparse.
            static const std::vector<char> zeros(1 << 20, 0);
            const bool zero = std::memcmp(buffer.data(), zeros.data(), size_t(n)) == 0;
            if (!zero && ::pwrite(fd, buffer.data(), size_t(n), off_t(written)) != n) throw ProbeError("cannot write " + out);
            written += n;
        }
    } catch (const std::exception& error) {
        throw ProbeError(std::string("the image cannot be made: ") + error.what());
    }
    if (::ftruncate(fd, off_t(written)) != 0 || std::fclose(file.release()) != 0) throw ProbeError("cannot write " + out);
    if (written != int64_t(track.Length()) * 2048) throw ProbeError("the image stream ended early");
    std::printf("%d sectors\n", track.Length());
}

const ProbeCommand kImage{"image", "DIR OUT.iso [iso|joliet|udf|all]", &Image};

}  // namespace
}  // namespace fw::probe
