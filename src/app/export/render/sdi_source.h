#pragma once

// The source field of a music library's ".sdi" description file.

#include <string>

namespace fw {

// The text after "FILE" on the first line holding it, past that line's first two tabs, up to the
// first ':'; empty when the file cannot be read, no line holds "FILE" or a tab or the colon is missing.
std::string ReadSdiSourceField(const std::string& path);

}  // namespace fw
