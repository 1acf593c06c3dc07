/*
 * Hands six modules to RegisterModule one after another, the graph runtime first. It creates no
 * objects itself, so a command runs it before asking for classes that those modules provide.
 */
#include "probe/encoder_modules.h"

#include "components/colour/colour_module.h"
#include "components/layer2/layer2_module.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "filters/mpeg/codec_module.h"
#include "platform/graph/graph.h"

namespace fw::probe {

void RegisterEncoderModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(colour::ColourModule());
    RegisterModule(mpeg::CodecModule());
    RegisterModule(mpegvideo::EngineModule());
    RegisterModule(audrel::LibraryModule());
    RegisterModule(audrel::CompanionModule());
}

}  // namespace fw::probe
