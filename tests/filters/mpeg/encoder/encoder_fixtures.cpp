#include "encoder_fixtures.h"

#include "components/layer2/layer2_module.h"
#include "components/mpegvideo/video_encode_engine.h"

namespace fw::mpeg::test {

void RegisterEncoderModules() {
    RegisterModules();
    RegisterModule(fw::mpegvideo::EngineModule());
    RegisterModule(fw::audrel::LibraryModule());
    RegisterModule(fw::audrel::CompanionModule());
}

ComPtr<IBaseFilter> NewEncoder(REFCLSID clsid) {
    RegisterEncoderModules();
    return NewFilter(clsid);
}

}  // namespace fw::mpeg::test
