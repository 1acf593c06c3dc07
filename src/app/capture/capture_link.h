#pragma once

namespace fw {

// Installs the capture folder's answers to what the rest of the program asks of the devices
// (`CaptureServices`): the application's capture and output managers do, when first made. The
// answers look the managers up at each question, so they stay installed.
void InstallCaptureLink();

}  // namespace fw
