#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fw {
class Compressor;
class MovieFormat;
struct MovieFormatForm;
class Compressor;
}  // namespace fw

// The output format record has not arrived yet. Until it does no format can take or give the
// stored values: these answer "none" or "failed".
namespace fw::pending {

// The capture and render folders of the program's file log, where working files may lie; none
// until the file log exists.
std::vector<std::string> LoggedFolders();
// The display name of an output compressor; none until the compressor list exists.
std::optional<std::string> CompressorName(Compressor* compressor);

// Hands the stored values to the format's operations, in the stored order.
bool ApplyMovieFormatForm(const MovieFormatForm& form, MovieFormat& format);
// The values a format stores.
std::optional<MovieFormatForm> MovieFormatFormOf(const MovieFormat& format);
// The values of a new format switched to an MPEG preset, or to the preset of a disc type.
std::optional<MovieFormatForm> MpegPresetForm(int preset);
std::optional<MovieFormatForm> DiscPresetForm(int disc_type);
// The format with its video standard set.
bool SetFormatVideoStandard(MovieFormat& format, int standard);
bool SetFormatMpegType(MovieFormat& format, int mpeg_type);
bool SetFormatName(MovieFormat& format, const std::string& name);
std::optional<std::string> FormatName(const MovieFormat& format);

// The video standard (0 NTSC, 1 PAL, 3) of a frame rate `rate` / `scale`.
std::optional<int> VideoStandardFromRate(int rate, int scale);
// The output compressor list: the first compressor of each kind, or by handler FOURCC.
Compressor* FindDvCompressor();
Compressor* FindMjpegCardCompressor();
Compressor* FindMjpegSoftwareCompressor();
Compressor* FindMpegCompressor();
Compressor* FindCompressorByHandler(unsigned long fourcc);
// Whether a compressor encodes frames of that size in that standard.
bool CompressorAcceptsFrame(Compressor* compressor, int width, int height, bool pal);
// A compressor's field mode for frames of that height.
int CompressorFieldMode(Compressor* compressor, bool pal, int height);

}  // namespace fw::pending
