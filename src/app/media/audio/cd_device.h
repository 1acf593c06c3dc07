#pragma once

// The program's audio CD drive: a media-control CD-audio device opened on one drive, which answers
// the disc's track count, starts and lengths, its identity and whether a disc is in. Where the
// program's CD reader is the digital track reader, track queries, the identity and the tray go
// through it; otherwise through the device. A drive is named by its letter, as older settings store
// it, or by its device path.

#include <memory>
#include <string>
#include <vector>

#include "app/media/audio/mci_device.h"

namespace fw {

class CdRipper;
class XpRipper;

class CdDevice : public MciDevice {
public:
    // An empty drive takes the first CD drive.
    explicit CdDevice(const std::string& drive = {});
    // The same with `reader` in place of the program's CD reader (only a digital track reader is
    // asked for the disc's tracks, identity and tray).
    CdDevice(const std::string& drive, CdRipper* reader);

    bool Open() override;

    // A disc whose first track is audio is in the drive.
    bool MediaPresent();
    int GetTrackCount();
    // Milliseconds on the disc where track `index` (from 0) starts; 0 when the drive does not say.
    DWORD GetTrackPosition(int index);
    void GetTrackLengths(std::vector<DWORD>* lengths);
    // Empty when no disc can be read.
    std::string GetDiscId();
    bool IsDiscInserted(const std::string& id);
    // True when the drive changed (the device is then opened on the new one); the caller then lets
    // the movie's CD clips be prepared again.
    bool SetDriveLetter(const std::string& drive);
    const std::string& GetDriveLetter() const { return _drive_letter; }
    bool Eject();
    bool Load();
    bool SelectRipperDrive();
    // The system's auxiliary device of the CD audio line; -2 when there is none.
    int GetAuxId();

private:
    int _aux_id = -1;
    std::string _drive_letter;
    XpRipper* _ripper = nullptr;
};

// The letter of the `index`-th CD drive (from 0), or empty when there are fewer drives.
std::string GetCdDriveLetter(int index);
std::string GetFirstCdDriveLetter();
// The CD reader the "Preferences" value "CD access" chooses: "pass-through" reads through the SCSI
// pass-through library, anything else (by default "drive") through the CD drive layer.
inline constexpr const char* kCdAccessSetting = "CD access";
inline constexpr const char* kCdAccessDrive = "drive";
inline constexpr const char* kCdAccessPassThrough = "pass-through";
std::unique_ptr<CdRipper> MakeCdRipper();
// The program's CD device and CD reader, made on first use.
CdDevice* GetCdDevice();
CdRipper* GetCdRipper();

}  // namespace fw
