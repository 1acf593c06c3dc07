#include "app/pending/make_movie.h"

#include "app/foundation/output_settings.h"

namespace fw::pending {

std::vector<std::string> LoggedFolders() {
    return {};
}

std::optional<std::string> CompressorName(Compressor* /*compressor*/) {
    return std::nullopt;
}

bool ApplyMovieFormatForm(const MovieFormatForm& /*form*/, MovieFormat& /*format*/) {
    return false;
}
std::optional<MovieFormatForm> MovieFormatFormOf(const MovieFormat& /*format*/) {
    return std::nullopt;
}
std::optional<MovieFormatForm> MpegPresetForm(int /*preset*/) {
    return std::nullopt;
}
std::optional<MovieFormatForm> DiscPresetForm(int /*disc_type*/) {
    return std::nullopt;
}
bool SetFormatVideoStandard(MovieFormat& /*format*/, int /*standard*/) {
    return false;
}
bool SetFormatMpegType(MovieFormat& /*format*/, int /*mpeg_type*/) {
    return false;
}
bool SetFormatName(MovieFormat& /*format*/, const std::string& /*name*/) {
    return false;
}
std::optional<std::string> FormatName(const MovieFormat& /*format*/) {
    return std::nullopt;
}

std::optional<int> VideoStandardFromRate(int /*rate*/, int /*scale*/) {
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
int CompressorFieldMode(Compressor* /*compressor*/, bool /*pal*/, int /*height*/) {
    return 0;
}

}  // namespace fw::pending
