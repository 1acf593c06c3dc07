#include "platform/graph/graph_objects.h"
#include "platform/graph/stock_filters.h"
#include "platform/object/utf.h"

namespace fw::graph {
namespace {

const fw::ClassEntry kClasses[] = {
    {CLSID_FilterGraph, "Filter Graph", CreateFilterGraph},
    {CLSID_FilterGraphNoThread, "Filter Graph (no thread)", CreateFilterGraph},
    {CLSID_FilterMapper2, "Filter Mapper", CreateFilterMapper},
    {CLSID_FilterMapper, "Filter Mapper", CreateFilterMapper},
    {CLSID_SystemDeviceEnum, "System Device Enumerator", CreateDeviceEnumerator},
    {CLSID_CaptureGraphBuilder2, "Capture Graph Builder", CreateCaptureGraphBuilder},
    {CLSID_CaptureGraphBuilder, "Capture Graph Builder", CreateCaptureGraphBuilder},
    {CLSID_SystemClock, "System Clock", CSystemClock::CreateInstance},
    {CLSID_MemoryAllocator, "Memory Allocator", CMemAllocator::CreateInstance},
    {CLSID_NullRenderer, "Null Renderer", CreateNullRenderer},
    {CLSID_SampleGrabber, "Sample Grabber", CreateSampleGrabber},
    {CLSID_AsyncReader, "File Source (Async.)", CreateAsyncFileSource},
    {CLSID_FileWriter, "File writer", CreateFileWriter},
    {CLSID_VideoRenderer, "Video Renderer", CreateVideoRenderer},
};

const fw::ModuleRecord kModule{"graph.ax", kClasses, {}};

struct Registration {
    Registration() {
        fw::RegisterModule(kModule);
        for (const auto& record : StockFilterRecords())
            RegisterFilterRecord(record);
    }
};
const Registration kRegistration;

}  // namespace

const fw::ModuleRecord& RuntimeModule() {
    return kModule;
}

std::vector<FilterRecord> StockFilterRecords() {
    std::vector<FilterRecord> records;
    FilterRecord null_renderer;
    null_renderer.clsid = CLSID_NullRenderer;
    null_renderer.name = u"Null Renderer";
    // Never chosen by intelligent connection: it would swallow every stream.
    null_renderer.merit = MERIT_DO_NOT_USE;
    null_renderer.pins.push_back({false, true, false, false, {{GUID_NULL, GUID_NULL}}});
    records.push_back(null_renderer);

    FilterRecord grabber;
    grabber.clsid = CLSID_SampleGrabber;
    grabber.name = u"SampleGrabber";
    grabber.merit = MERIT_DO_NOT_USE;
    grabber.pins.push_back({false, false, false, false, {{GUID_NULL, GUID_NULL}}});
    grabber.pins.push_back({true, false, false, false, {{GUID_NULL, GUID_NULL}}});
    records.push_back(grabber);

    FilterRecord source;
    source.clsid = CLSID_AsyncReader;
    source.name = u"File Source (Async.)";
    source.merit = MERIT_UNLIKELY;
    source.pins.push_back({true, false, false, false, {{MEDIATYPE_Stream, GUID_NULL}}});
    records.push_back(source);

    FilterRecord writer;
    writer.clsid = CLSID_FileWriter;
    writer.name = u"File writer";
    writer.merit = MERIT_DO_NOT_USE;
    writer.pins.push_back({false, true, false, false, {{GUID_NULL, GUID_NULL}}});
    records.push_back(writer);

    FilterRecord video;
    video.clsid = CLSID_VideoRenderer;
    video.name = u"Video Renderer";
    video.merit = MERIT_PREFERRED;
    video.pins.push_back({false,
                          true,
                          false,
                          false,
                          {{MEDIATYPE_Video, MEDIASUBTYPE_RGB32},
                           {MEDIATYPE_Video, MEDIASUBTYPE_RGB24},
                           {MEDIATYPE_Video, MEDIASUBTYPE_RGB565},
                           {MEDIATYPE_Video, MEDIASUBTYPE_RGB555}}});
    records.push_back(video);
    return records;
}

CLSID SourceFilterForFile(const std::u16string&) {
    // Every file is read through the asynchronous file source; parsers recognise its bytes.
    return CLSID_AsyncReader;
}

}  // namespace fw::graph
