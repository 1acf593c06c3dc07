#pragma once

// Menu buttons made from picture files: the file's name tells what the button links to.

#include <cstdint>
#include <string>

namespace fw::titler {

// By the lower-cased file name: "frame" a thumbnail frame, else "left" or "prev" the previous
// page, else "right" or "next" the next page, else "root" the main menu; any other an ordinary
// button.
std::int32_t ButtonTypeOfFile(const std::string& path);

}  // namespace fw::titler
