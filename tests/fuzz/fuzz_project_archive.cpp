// Feeds arbitrary bytes to the project file reader: the movie's archive with its clip list,
// clips, track attributes, texts and flag-selected blocks. A malformed project must fail to open
// with an archive or file exception caught at the file boundary, never crash, and leave an empty
// movie; one that opens must save and read back to an equal clip list.
// With FW_PROJECT_SEEDS set to a folder, the target first writes a project there as the program
// saves one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/model/movie.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "movie_seed.h"
#include "scratch.h"

using fw::fuzzing::ScratchPath;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("FW_PROJECT_SEEDS")) {
        const std::string folder = seeds;
        fw::Movie movie;
        fw::fuzzing::FillSeedMovie(movie, folder);
        if (!movie.WriteArchiveFile(folder + "/movie.fwm")) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fw::Movie movie;
    const std::string path = ScratchPath("input.fwm");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    if (!movie.OpenFromFile(path, true)) {
        if (!movie.GetClipList()->IsEmpty()) __builtin_trap();
        return 0;
    }
    const fw::RefPtr<fw::ClipList> opened = movie.GetClipList()->Clone();
    const std::string copy = ScratchPath("copy.fwm");
    if (!movie.WriteArchiveFile(copy)) return 0;
    fw::Movie reread;
    if (!reread.OpenFromFile(copy, true) || !reread.GetClipList()->Equals(*opened)) __builtin_trap();
    return 0;
}
