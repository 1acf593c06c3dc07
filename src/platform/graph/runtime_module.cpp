/*
 * Ties the graph's classes to the program's registries and chooses a source filter for a file. A
 * static object registers the class table first and then one record for each of the five stock
 * filters, so that creating an object by class id and looking up a filter rest on the same ids.
 * The records describe pins, types and merit without creating a filter. SourceFilterForFile does
 * not depend on that registration: from a path, and if need be the file's first bytes, it works
 * out a class id and leaves creating the filter to its caller.
 */
#include <cctype>
#include <cstring>
#include <cstdio>

#include "platform/graph/capture_devices.h"
#include "platform/graph/graph_objects.h"
#include "platform/graph/stock_filters.h"
#include "platform/object/utf.h"
#include "platform/system/files.h"

namespace fw::graph {
namespace {

// Two ids may share one creator. A creator is not told which id was asked for, so both Filter
// Graph ids, for example, give the same kind of object.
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
    {CLSID_DMOWrapperFilter, "DMO Wrapper Filter", CreateDmoWrapper},
    {CLSID_SmartTee, "Smart Tee", CreateSmartTee},
    {CLSID_InfTee, "Infinite Pin Tee", CreateInfTee},
    {CLSID_V4l2Capture, "Video capture device", CreateV4l2Capture},
    {CLSID_V4l2Crossbar, "Video capture crossbar", CreateV4l2Crossbar},
    {CLSID_V4l2Tuner, "Video capture tuner", CreateV4l2Tuner},
};

const fw::ModuleRecord kModule{"graph.ax", kClasses, {}};

struct Registration {
    Registration() {
        fw::RegisterModule(kModule);
        for (const auto& record : StockFilterRecords())
            RegisterFilterRecord(record);
    }
};
// Must stay below kClasses and kModule: objects in one source file are initialised in the order of
// their definitions, and this constructor uses both.
const Registration kRegistration;

}  // namespace

const fw::ModuleRecord& RuntimeModule() {
    return kModule;
}

// Builds the list anew on each call, so a caller owns its copy. In a pin entry the first flag is
// true for an output, the second for an input where the stream ends, and the list holds pairs of
// major type and subtype.
std::vector<FilterRecord> StockFilterRecords() {
    std::vector<FilterRecord> records;
    FilterRecord null_renderer;
    null_renderer.clsid = CLSID_NullRenderer;
    null_renderer.name = u"Null Renderer";
    // Never chosen by intelligent connection: it would swallow every stream.
    null_renderer.merit = MERIT_DO_NOT_USE;
    // GUID_NULL in both places is the wildcard: any major type with any subtype.
    null_renderer.pins.push_back({false, true, false, false, {{GUID_NULL, GUID_NULL}}});
    records.push_back(null_renderer);

    FilterRecord grabber;
    grabber.clsid = CLSID_SampleGrabber;
    grabber.name = u"SampleGrabber";
    grabber.merit = MERIT_DO_NOT_USE;
    // Neither of the grabber's pins sets the second flag, since samples travel on through the
    // filter.
    grabber.pins.push_back({false, false, false, false, {{GUID_NULL, GUID_NULL}}});
    grabber.pins.push_back({true, false, false, false, {{GUID_NULL, GUID_NULL}}});
    records.push_back(grabber);

    FilterRecord source;
    source.clsid = CLSID_AsyncReader;
    source.name = u"File Source (Async.)";
    // Unlike MERIT_DO_NOT_USE, this merit leaves the filter open to intelligent connection, but
    // behind those of normal merit.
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
    // Lists uncompressed RGB alone, so compressed or YUV video does not match this record without
    // a filter in between that converts it.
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

CLSID SourceFilterForFile(const std::u16string& path) {
    // Windows Media files and recordings have sources of their own; every other file is read through
    // the asynchronous file source, whose parsers recognise its bytes.
    const std::string name = fw::Utf16ToUtf8(path);
    // Looking for a dot or a slash together keeps a dot in a directory name from counting: in
    // "/rec.wmv/clip" the last hit is the slash and the extension stays empty, while
    // "/rec/Clip.WMV" gives ".WMV", lowered to ".wmv" below.
    const size_t dot = name.find_last_of("./");
    std::string extension = dot != std::string::npos && name[dot] == '.' ? name.substr(dot) : std::string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // A known extension decides before the file is opened, so it wins whatever the file holds and
    // even if there is no such file.
    if (extension == ".dvr-ms")
        return CLSID_StreamBufferSource;
    if (extension == ".asf" || extension == ".wmv" || extension == ".wma")
        return CLSID_WMAsfReader;
    // An ASF file by its header object, whatever its name.
    static constexpr unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    char head[16] = {};
    if (std::FILE* file = fw::OpenFileStreamForReading(name)) {
        // A file of fewer than 16 bytes fails the count, and the comparison is skipped.
        const bool asf = std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, kAsfHeader, sizeof head) == 0;
        std::fclose(file);
        if (asf)
            return CLSID_WMAsfReader;
    }
    // Also the answer when the file could not be opened.
    return CLSID_AsyncReader;
}

}  // namespace fw::graph
