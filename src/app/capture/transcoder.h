#pragma once

#include "app/export/render/file_maker.h"
#include "app/model/movie_format.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// Renders a recorded intermediate file (DV, or Motion-JPEG at the capture size) into the MPEG file
// the user asked for, by handing a movie of that one recording to the file maker. One at a time,
// owned by the capturer that recorded it.
class Transcoder {
public:
    Transcoder();
    // Stops and closes the file maker.
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // `source`'s name is the recording, `target`'s the file to make; an existing target is deleted
    // first. False when the recording cannot be opened or the maker cannot be set up.
    bool Start(const MovieFormat& source, const MovieFormat& target);
    bool Run();
    bool IsRunning();
    // Frames made so far; -1 while not running.
    int GetPosition();
    // Whether the maker reported a failure when it ended.
    bool HasFailed() const;
    // The maker's error when it failed; S_OK when it gave none.
    HRESULT GetError() const;

private:
    MovieFormat _source;
    MovieFormat _target;
    RefPtr<FileMaker> _maker;
};

}  // namespace fw
