/*
 * Chooses a writer class from an output format and gives the writers their shared state and
 * default answers. Creation goes through an installed factory, so this code does not depend on the
 * concrete classes; until SetFileWriterFactory has run, CreateForFormat gives null. A writer works
 * on its own copy of the format, and the defaults create no filters and connect no pins, leaving
 * that to overrides.
 */
#include "app/graph/wrappers/file_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/foundation/astring.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::atomic<FileWriterFactory> g_writer_factory{nullptr};

}  // namespace

FileWriterKind ChooseFileWriter(const MovieFormat& format) {
    // Tested before the compression name, which could otherwise send an audio-only format to
    // another writer.
    if (!format.IsVideoEnabled() && format.IsAudioEnabled() &&
        LowerExtension(format.GetName()) == std::string(AString::LoadResourceString(ids::kWaveFileExtension)))
        return FileWriterKind::kWav;
    const std::string compression = format.GetVideoCompression(true);
    if (compression == "RealMedia Stream")
        return FileWriterKind::kRealMedia;
    if (compression == "WindowMedia Stream")
        return FileWriterKind::kWindowsMedia;
    if (compression == "MPEG" || compression == "Talverne Share")
        return FileWriterKind::kMpeg2;
    if (compression == "Talverne MPEG-4" || compression == "DivX Encoder")
        return format.GetContainerVariant() == 1 ? FileWriterKind::kMpeg4 : FileWriterKind::kAvi;
    return FileWriterKind::kAvi;
}

EFileWriter::EFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips)
    : _graph(graph), _clips(clips) {
    if (format)
        _format = std::make_unique<MovieFormat>(*format);
}

EFileWriter::~EFileWriter() {
    // In a destructor this call stays with this class's Reset; an override in a derived writer is
    // not run, so such a class has to clean up in its own destructor.
    Reset();
}

void SetFileWriterFactory(FileWriterFactory factory) { g_writer_factory.store(factory); }

EFileWriter* EFileWriter::CreateForFormat(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips) {
    if (!format)
        return nullptr;
    // Read once, so the null test and the call use the same pointer even if the factory is
    // replaced in between.
    const FileWriterFactory factory = g_writer_factory.load();
    return factory ? factory(graph, *format, clips) : nullptr;
}

void EFileWriter::Reset() {
    _format.reset();
    _graph = nullptr;
    _clips = nullptr;
    _media_seeking = nullptr;
    EFilter::Reset();
}

bool EFileWriter::CreateFilters() {
    return false;
}

bool EFileWriter::ConnectPins(EPin video, EPin audio, int) {
    video = EPin();
    audio = EPin();
    return false;
}

bool EFileWriter::SetFileName(const std::string& name) {
    // After Reset, or in a writer built without a format, the path is dropped and the answer is
    // still true.
    if (_format)
        _format->SetName(name);
    return true;
}

IMediaSeeking* EFileWriter::GetMediaSeeking() {
    return _media_seeking.Get();
}

bool EFileWriter::OnStop() {
    return true;
}

bool EFileWriter::NeedsReleaseDelay() {
    return false;
}

bool EFileWriter::HasFinishedFile() const {
    IBaseFilter* sink = Get();
    FILTER_STATE state = State_Running;
    // The timeout of zero asks for the state without waiting for a pending change to end.
    return sink != nullptr && SUCCEEDED(sink->GetState(0, &state)) && state == State_Stopped;
}

}  // namespace fw
