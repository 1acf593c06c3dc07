#pragma once

#include <optional>
#include <string>

// Capture devices and output devices have not arrived yet. Until they do there is no current
// capturer and no selected outputter: every question answers "none", every action "failed".
namespace fw::pending {

// The current capturer's defaults.
std::optional<int> DefaultConformer();
std::optional<int> DefaultVideoSource();
std::optional<int> DefaultAviIndex();
std::optional<int> DefaultPreviewIndex();
std::optional<int> DefaultMpegIndex();
// Whether the current capturer's format is an MPEG one.
std::optional<bool> CapturerFormatIsMpeg();

// The selected outputter's own pause-to-play preroll in milliseconds, when it has one.
std::optional<int> OutputterPausePlayPreroll();

// Runs the data rate test of the drive of `path`, which records its speeds in the registry.
bool RunDataRateTest(const std::string& path);

// The hardware video output of the capture card's control object: on or off, or nothing
// when there is no such card.
std::optional<bool> CardVideoOutput();
bool SetCardVideoOutput(bool on);

}  // namespace fw::pending
