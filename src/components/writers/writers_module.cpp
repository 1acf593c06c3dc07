#include "components/writers/writers_module.h"

#include "platform/graph/stock_filters.h"

namespace fw::writers {

namespace {

constexpr ClassEntry kClasses[] = {
    {CLSID_MpegFileRenderer, "Talverne MPEG2 File Renderer", &CreateMpegFileRenderer},
};
constexpr ModuleRecord kModule{"TlvnFileRenderer.ax", kClasses, {}};

}  // namespace

HRESULT CreateMpegFileRenderer(IUnknown* outer, REFIID iid, void** object) {
    // The multiplexer hands over finished bytes in order and patches its headers through the pin's
    // stream: the runtime's file writer does exactly that.
    return graph::CreateFileWriter(outer, iid, object);
}

const ModuleRecord& WritersModule() {
    return kModule;
}

}  // namespace fw::writers
