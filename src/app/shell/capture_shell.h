#pragma once

namespace fw {

// Installs the program's answers to what the capture code asks of it (the capture window, the player,
// the media files, whether the program is starting); null uninstalls them.
void InstallCaptureShell(bool install);

}  // namespace fw
