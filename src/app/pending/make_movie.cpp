#include "app/pending/make_movie.h"

#include "app/foundation/output_settings.h"
#include "app/model/clip_list.h"

namespace fw::pending {

std::vector<std::string> LoggedFolders() {
    return {};
}

std::optional<std::string> CompressorName(Compressor* /*compressor*/) {
    return std::nullopt;
}

Compressor* FindDvCompressor() {
    return nullptr;
}
Compressor* FindMjpegCardCompressor() {
    return nullptr;
}
Compressor* FindMjpegSoftwareCompressor() {
    return nullptr;
}
Compressor* FindMpegCompressor() {
    return nullptr;
}
Compressor* FindCompressorByHandler(unsigned long /*fourcc*/) {
    return nullptr;
}
bool CompressorAcceptsFrame(Compressor* /*compressor*/, int /*width*/, int /*height*/, bool /*pal*/) {
    return false;
}
EFileWriter* CreateFileWriter(int /*kind*/, EGraphBuilder* /*graph*/, const MovieFormat* /*format*/,
                              ClipList* /*clips*/) {
    return nullptr;
}

bool CompressorIsDvOutput(Compressor* /*compressor*/) { return false; }
bool CompressorIsMjpegOutput(Compressor* /*compressor*/) { return false; }
bool CompressorIsMpegOutput(Compressor* /*compressor*/) { return false; }

int CompressorFieldMode(Compressor* /*compressor*/, bool /*pal*/, int /*height*/) {
    return 0;
}
Compressor* FindCompressorByName(const std::string& /*name*/) {
    return nullptr;
}
bool CompressorHasQuality(Compressor* /*compressor*/) {
    return false;
}
bool CompressorHasDataRate(Compressor* /*compressor*/) {
    return false;
}
std::optional<CompressorRates> CompressorDataRates(Compressor* /*compressor*/, int /*standard*/) {
    return std::nullopt;
}
std::optional<double> CompressorDataRate(Compressor* /*compressor*/, int, int, double, int) {
    return std::nullopt;
}
std::optional<std::string> DefaultAudioCompression() {
    return std::nullopt;
}

}  // namespace fw::pending

namespace fw::pending {

bool FileMakerInitialize(RefObject&, const MovieFormat&, ClipList&) {
    return false;
}
bool FileMakerStart(RefObject&) {
    return false;
}
void FileMakerStop(RefObject&) {}
bool FileMakerIsRunning(RefObject&) {
    return false;
}
Timecode FileMakerPosition(RefObject&) {
    return 0;
}
bool RenderMenuHighlightMask(DiscMenu&, Dib&) {
    return false;
}

bool RenderButtonMask(DiscMenu&, int, Dib&) {
    return false;
}

bool GetButtonRect(DiscMenu&, int, RECT&) {
    return false;
}

}  // namespace fw::pending

namespace fw::pending {

RefPtr<ClipList> PreparePlayList(ClipList&, const MovieFormat&) {
    return RefPtr<ClipList>();
}

bool SegmentMakerSetRenderList(ClipList&, const MovieFormat&, CWnd*) {
    return false;
}

bool SegmentMakerRestart(ClipList&) {
    return false;
}

bool SegmentMakerReinitialize(ClipList&) {
    return false;
}

bool SegmentMakerPause() {
    return false;
}

bool SegmentMakerIsRendering() {
    return false;
}

}  // namespace fw::pending
