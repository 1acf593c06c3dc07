#pragma once

#include <optional>
#include <string>

namespace fw {
class MovieFormat;
struct MovieFormatForm;
}  // namespace fw

// The output format record has not arrived yet. Until it does no format can take or give the
// stored values: these answer "none" or "failed".
namespace fw::pending {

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

}  // namespace fw::pending
