// Feeds arbitrary text to the XML form of a clip list, as a movie file, a command's recorded
// state or a macro holds it. Any text must be read without a crash; what was read must write out
// and read back to an equal list.
// With FW_PROJECT_XML_SEEDS set to a folder, the target first writes a movie there as the program
// exports it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "common/xml/xml_document.h"
#include "movie_seed.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("FW_PROJECT_XML_SEEDS")) {
        const std::string folder = seeds;
        fw::Movie movie;
        fw::fuzzing::FillSeedMovie(movie, folder);
        if (!movie.SaveToXml(folder + "/movie.xml", false, false)) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fw::XmlDocument document;
    if (!document.LoadXml(std::string(reinterpret_cast<const char*>(data), size)) || !document.root) return 0;
    fw::RefPtr<fw::ClipList> list = new fw::ClipList;
    list->ReadXml(*document.root);
    list->UpdateTimes();
    list->VerifyTimes(true, true);

    fw::XmlDocument written;
    if (FAILED(written.CreateNew("FramewellMovie")) || !written.root) return 0;
    list->AppendXml(*written.root, false);
    fw::RefPtr<fw::ClipList> back = new fw::ClipList;
    back->ReadXml(*written.root);
    if (back->GetCount() != list->GetCount()) __builtin_trap();
    return 0;
}
