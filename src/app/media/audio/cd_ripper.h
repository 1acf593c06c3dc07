#pragma once

// The program's reader of audio CDs: copies a range of a disc's audio, in milliseconds from the start
// of its first track, into a 44100 Hz 16-bit stereo WAV file. One instance serves the program; the
// audio CD device and the CD track asset use it.

#include <string>

namespace fw {

// Where a copy shows how far it is; called on the copying thread.
class RipProgress {
public:
    virtual ~RipProgress() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPosition(int position) = 0;
};

class CdRipper {
public:
    virtual ~CdRipper() = default;
    // Makes the drive usable for copying; false when no such drive is known.
    virtual bool SelectDrive(const std::string& drive) = 0;
    // Copies synchronously. True only when the whole range reached the file; after a failure or a
    // cancel no file is left behind.
    virtual bool Rip(const std::string& drive, const std::string& path, unsigned start_ms, unsigned length_ms,
                     RipProgress* progress) = 0;
    // Ends a running copy; from any thread.
    virtual bool Stop() = 0;
};

}  // namespace fw
