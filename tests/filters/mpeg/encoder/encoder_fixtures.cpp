/*
 * Registers the modules the encoder filters draw on and builds the filters and input types that
 * the encoder tests share.
 */
#include "encoder_fixtures.h"

#include "common/bitmap/dib.h"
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
    // Registration comes first because NewFilter looks the class up by its id.
    RegisterEncoderModules();
    return NewFilter(clsid);
}

CMediaType I420Type(int width, int height) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_I420);
    mt.SetFormatType(&FORMAT_VideoInfo);
    // The block belongs to mt. It is cleared before use, so biSizeImage stays zero.
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *v = VIDEOINFOHEADER{};
    // In units of 100 ns: 400000 is 40 ms, or 25 pictures a second.
    v->AvgTimePerFrame = 400000;
    v->bmiHeader.biSize = 40;
    v->bmiHeader.biWidth = width;
    v->bmiHeader.biHeight = height;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 12;
    v->bmiHeader.biCompression = MakeFourcc('I', '4', '2', '0');
    return mt;
}

}  // namespace fw::mpeg::test
