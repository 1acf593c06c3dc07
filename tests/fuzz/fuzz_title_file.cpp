// Title images from outside: the header, the graphic body and every record below it must refuse
// bad data with an exception and never read or write out of bounds. A title that loads is stored
// again. With FW_TITLE_SEEDS set to a folder, the target first writes titles there as the
// titler stores them: a line of text in a coloured look, and an empty title.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/render/glyph.h"
#include "titler/render/typeface.h"
#include "title_seed.h"

namespace {

using namespace fw::titler;
using namespace fw::titler::fuzzing;

void WriteImage(KGEN_DOC& document, const std::string& path) {
    MEMFILE image(4096, true, true, true);
    if (!StoreDocumentImage(&document, &image))
        return;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(image.GetLength()));
    image.SeekToBegin();
    image.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

void WriteSeeds(const std::string& folder) {
    SetSeedFrame();
    {
        KGEN_DOC document;
        document.OnNewDocument();
        WriteImage(document, folder + "/empty");
    }
    KPTR<FONT> font = new FONT("Arial", 80);
    font->look = SeedLook(0xFF2040E0u, true);
    KGEN_DOC document;
    RenderSeedText(document, font.get(), "Summer\rby the sea");
    WriteImage(document, folder + "/text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("FW_TITLE_SEEDS"))
        WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fw::titler;
    {
        KGEN_DOC document;
        MEMFILE file(4096, true, true, true);
        file.Write(data, static_cast<std::uint32_t>(size));
        file.SeekToBegin();
        bool loaded = false;
        try {
            CArchive ar(&file, CArchive::load, 512);
            ar.m_pDocument = &document;
            document.Serialize(ar);
            loaded = true;
        } catch (const std::exception&) {
        }
        if (loaded) {
            MEMFILE out(4096, true, true, true);
            StoreDocumentImage(&document, &out);
        }
    }
    GetGlyphCache().Clear();
    // Each typeface named keeps its face open in the process's list; an input leaves none behind.
    TYPEFACE::PurgeAll();
    KOBJ::PurgeFloating();
    return 0;
}
