/*
 * Ties the udf entry points, by name, to one module record that KalvexModule hands out.
 */
#include "disc/udf/kalvex.h"

namespace fw::kalvex {

namespace {

// Functions of different signatures are turned into one pointer type so that they fit one table.
// The signature is lost on the way, so a caller has to cast an entry back to its exact type before
// calling it.
template <typename Function>
FARPROC Entry(Function function) {
    return reinterpret_cast<FARPROC>(function);
}

// The strings are independent of the C++ names: renaming a function leaves its string as it was,
// and a new function needs its own row to appear in the record.
const NamedEntry kEntries[] = {
    {"udfGetVersion", Entry(&udfGetVersion)},
    {"udfInit", Entry(&udfInit)},
    {"udfStartAllFileDir", Entry(&udfStartAllFileDir)},
    {"udfSetParentDirectory", Entry(&udfSetParentDirectory)},
    {"udfSendFileDir", Entry(&udfSendFileDir)},
    {"udfEndAllFileDir", Entry(&udfEndAllFileDir)},
    {"udfGetInfos", Entry(&udfGetInfos)},
    {"udfGetInfoBuffer", Entry(&udfGetInfoBuffer)},
    {"udfGetStartSectors", Entry(&udfGetStartSectors)},
    {"udfGetEndSectors", Entry(&udfGetEndSectors)},
    {"udfGetFirstFilePosition", Entry(&udfGetFirstFilePosition)},
    {"udfGetNextFilePosition", Entry(&udfGetNextFilePosition)},
    {"udfConvertFileData", Entry(&udfConvertFileData)},
    {"udfGetSectors", Entry(&udfGetSectors)},
    {"udfDeInit", Entry(&udfDeInit)},
    {"udfCheckISO9660Name", Entry(&udfCheckISO9660Name)},
    {"udfReadInit", Entry(&udfReadInit)},
    {"udfReadDeInit", Entry(&udfReadDeInit)},
    {"udfGetFirstFile", Entry(&udfGetFirstFile)},
    {"udfGetNextFile", Entry(&udfGetNextFile)},
    {"udfGetReadInformation", Entry(&udfGetReadInformation)},
    {"udfSetReadFileSystem", Entry(&udfSetReadFileSystem)},
};

const ModuleRecord kModule{"kalvex.dll", {}, kEntries};

}  // namespace

const ModuleRecord& KalvexModule() { return kModule; }

}  // namespace fw::kalvex
