/*
 * Keeps what the concrete readers share: the path and requested stream kind, process-wide counts
 * of readers made and alive, and a way to hand out counted references.
 */
#include "filters/sources/cutlist/media_file.h"

namespace fw::cutlist {

std::atomic<long> MediaFile::_created{0};
std::atomic<long> MediaFile::_alive{0};

MediaFile::MediaFile(std::string path) : _path(std::move(path)) {
    ++_created;
    ++_alive;
}

MediaFile::~MediaFile() {
    --_alive;
}

CsRefPtr<IMediaFile>& MediaFile::GetReference(CsRefPtr<IMediaFile>& out) {
    out = CsRefPtr<IMediaFile>(this);
    return out;
}

bool MediaFile::IsAudio() {
    return _requested_major && *_requested_major == MEDIATYPE_Audio;
}

}  // namespace fw::cutlist
