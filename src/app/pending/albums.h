#pragma once

#include <string>

#include "platform/object/ref_ptr.h"

// The MP3 asset, which turns an MP3 file into a wave file for the movie, has not arrived yet:
// the sound album lists no MP3 file until it does.
namespace fw {
class Asset;
}

namespace fw::pending {

// An asset for the MP3 file at `path`; none.
RefPtr<Asset> CreateMp3Asset(const std::string& path);

}  // namespace fw::pending
