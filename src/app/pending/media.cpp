// The file sample providers have not arrived yet: until they do a stream gets no provider, so the
// disk-I/O readers open nothing.

#include "app/media/files/media_file.h"
#include "app/media/providers/stream_provider.h"

namespace fw {

void MediaFile::CreateProvider(const std::string& /*path*/, int /*kind*/, int /*stream_index*/) {
    _provider.reset();
}

}  // namespace fw
