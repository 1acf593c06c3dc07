/*
 * Ties the engine's class id to its CreateEngine function in a constant module record, handed out
 * by reference.
 */
#include "components/mpegvideo/video_encode_engine.h"

namespace fw::mpegvideo {
namespace {

const ClassEntry kClasses[] = {
    {CLSID_VideoEncodeEngine, "MPEG video encoding engine", &CreateEngine},
};
const ModuleRecord kModule{"MpegVideoEngine.dll", kClasses, {}};

}  // namespace

const ModuleRecord& EngineModule() { return kModule; }

}  // namespace fw::mpegvideo
