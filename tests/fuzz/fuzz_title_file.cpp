// Title images from outside: the header, the graphic body and every record below it must refuse
// bad data with an exception and never read or write out of bounds. A title that loads is stored
// again.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "titler/klang/kobj.h"
#include "titler/model/kgen_doc.h"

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
    KOBJ::PurgeFloating();
    return 0;
}
