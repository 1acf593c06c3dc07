/*
 * Answers questions about an audio disc along one of two routes, fixed when the object is built.
 * With a digital track reader, track and identity questions go to that reader; without one they
 * become device commands, sent after Open has succeeded. On the device route an identity is read
 * after closing and reopening, unless some device is playing for a recording. IsDiscInserted tells
 * from an identity's prefix which route has to confirm it. The functions at the end pick the drive
 * and the reader and hold the two objects that the program shares.
 */
#include "app/media/audio/cd_device.h"

#include <cstdlib>
#include <set>

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/media/audio/aspi_ripper.h"
#include "app/media/audio/xp_ripper.h"
#include "platform/multimedia/cd_drive.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

// A drive as the media-control device's element names it: a letter with a colon, or a path.
std::string Element(const std::string& drive) {
    return drive.size() == 1 ? drive + ":" : drive;
}

}  // namespace

CdDevice::CdDevice(const std::string& drive) : CdDevice(drive, GetCdRipper()) {}

CdDevice::CdDevice(const std::string& drive, CdRipper* reader)
    : MciDevice(DWORD(MCI_DEVTYPE_CD_AUDIO)), _drive_letter(drive.empty() ? GetCdDriveLetter(0) : drive) {
    // The cast gives null for a reader of another kind, and that null is what sends later queries
    // to the device. The pointer is borrowed, so the reader has to outlive this object.
    _ripper = dynamic_cast<XpRipper*>(reader);
}

// Reopen reaches this override through the virtual call, so a device that is opened again comes
// back on the same drive.
bool CdDevice::Open() {
    if (_device_id == 0) {
        // The block below holds just a pointer to these characters, so the string needs a name
        // that lives until the command returns. Drive "D" is opened as "D:".
        const std::string element = Element(_drive_letter);
        MCI_OPEN_PARMSA open{};
        // With MCI_OPEN_TYPE_ID this pointer field carries the numeric type id itself, not the
        // address of a name.
        open.lpstrDeviceType = reinterpret_cast<LPCSTR>(uintptr_t(_device_type_id));
        open.lpstrElementName = element.c_str();
        if (SendCommand("Open CD", MCI_OPEN,
                        MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE, &open))
            _device_id = open.wDeviceID;
    }
    return _device_id != 0;
}

bool CdDevice::MediaPresent() {
    // GetStatus answers 0 for a failed query as well as for an empty drive, so both end here.
    if (!Open() || GetStatus(MCI_STATUS_MEDIA_PRESENT, -1, 0) == 0)
        return false;
    // A failed query gives 0, which is neither track constant: it is traced below and counts as no
    // audio.
    const DWORD type = GetStatus(MCI_CDA_STATUS_TYPE_TRACK, 1, 0);
    if (type == MCI_CDA_TRACK_AUDIO)
        return true;
    if (type != MCI_CDA_TRACK_OTHER) {
        // The set is shared by all CdDevice objects, so repeated checks write one trace line for a
        // given type.
        static std::set<DWORD> traced;
        if (traced.insert(type).second)
            TracePrintf("CdDevice::MediaPresent unexpected type %d\n", int(type));
    }
    return false;
}

int CdDevice::GetTrackCount() {
    if (_ripper)
        return _ripper->GetTrackCount(_drive_letter);
    if (!Open())
        return 0;
    return int(GetStatus(MCI_STATUS_NUMBER_OF_TRACKS, -1, 0));
}

DWORD CdDevice::GetTrackPosition(int index) {
    if (_ripper)
        return _ripper->GetTrackStart(_drive_letter, index);
    if (!Open())
        return 0;
    // Positions come back in the device's current time format, so it is set before the query.
    SetTimeFormat(MCI_FORMAT_MILLISECONDS);
    // The device numbers tracks from 1: index 0 asks for track 1.
    return GetStatus(MCI_STATUS_POSITION, index + 1, 0);
}

void CdDevice::GetTrackLengths(std::vector<DWORD>* lengths) {
    if (_ripper) {
        _ripper->GetTrackLengths(_drive_letter, lengths);
        return;
    }
    lengths->clear();
    if (!Open())
        return;
    SetTimeFormat(MCI_FORMAT_MILLISECONDS);
    // A failed query gives 0, and the list then stays empty.
    const int count = int(GetStatus(MCI_STATUS_NUMBER_OF_TRACKS, -1, 0));
    // A track whose length cannot be read adds a 0, so that entry i still belongs to track i + 1.
    for (int track = 1; track <= count; ++track)
        lengths->push_back(GetStatus(MCI_STATUS_LENGTH, track, 0));
}

std::string CdDevice::GetDiscId() {
    if (_ripper) {
        // A drive without a disc has no tracks: "XP0" is no disc's identity.
        std::string id = _ripper->GetDiscId(_drive_letter);
        return id == "0" || id == "XP0" ? std::string() : id;
    }
    // So that the device describes the disc now in the drive; not while a device plays for a
    // recording, which the close of every device would cut short.
    if (!AnyPlayingForRecording())
        Reopen();
    if (!Open())
        return {};
    const std::string identity = GetInfo(MCI_INFO_MEDIA_IDENTITY);
    if (identity.empty())
        return {};
    char text[24];
    // The decimal identity is rewritten in hexadecimal: "1000" becomes "3e8". A 64-bit value takes
    // at most 16 digits, so 24 characters hold it with its terminator.
    std::snprintf(text, sizeof(text), "%llx", std::strtoull(identity.c_str(), nullptr, 10));
    return text;
}

bool CdDevice::IsDiscInserted(const std::string& id) {
    // GetDiscId answers an empty string when no disc can be read; without this test an empty id
    // would match an empty drive.
    if (id.empty())
        return false;
    if (id.starts_with("XP"))
        return _ripper && _ripper->GetDiscId(_drive_letter) == id;
    // GetDiscId would take the reader's route here and give an identity of the other form, which
    // could not equal this one.
    if (_ripper) {
        // An identity from the device: ask the device itself.
        if (!AnyPlayingForRecording())
            Reopen();
        if (!Open())
            return false;
        char text[24];
        std::snprintf(text, sizeof(text), "%llx",
                      std::strtoull(GetInfo(MCI_INFO_MEDIA_IDENTITY).c_str(), nullptr, 10));
        return id == text;
    }
    return GetDiscId() == id;
}

bool CdDevice::SetDriveLetter(const std::string& drive) {
    if (drive == _drive_letter)
        return false;
    // The letter is stored first because Open reads it, and the device is closed first because
    // Open does nothing while a device id is set. The answer tells that the letter changed, not
    // that the new drive opened.
    _drive_letter = drive;
    Close();
    Open();
    return true;
}

bool CdDevice::Eject() {
    return _ripper && _ripper->Eject(_drive_letter);
}

bool CdDevice::Load() {
    return _ripper && _ripper->Load(_drive_letter);
}

bool CdDevice::SelectRipperDrive() {
    // The shared reader is used rather than _ripper, so this works for either kind of reader.
    return GetCdRipper()->SelectDrive(_drive_letter);
}

int CdDevice::GetAuxId() {
    // The CD's sound reaches the card digitally here: no drive has an analogue line of its own.
    TracePrintf("CdDevice::GetAuxId not found\n");
    _aux_id = -2;
    return _aux_id;
}

std::string GetCdDriveLetter(int index) {
    const std::vector<CdDriveInfo> drives = ListCdDrives();
    if (index < 0 || size_t(index) >= drives.size())
        return {};
    return drives[size_t(index)].letter;
}

std::string GetFirstCdDriveLetter() {
    return GetCdDriveLetter(0);
}

std::unique_ptr<CdRipper> MakeCdRipper() {
    Settings* settings = GetSettings();
    const std::string access = settings ? settings->GetString(HKEY_CURRENT_USER, "Preferences",
                                                              kCdAccessSetting, kCdAccessDrive, false)
                                        : std::string(kCdAccessDrive);
    if (access == kCdAccessPassThrough)
        return std::make_unique<AspiRipper>();
    return std::make_unique<XpRipper>();
}

CdRipper* GetCdRipper() {
    // The setting is read on the first call; a later change has no effect on the reader already
    // made.
    static const std::unique_ptr<CdRipper> ripper = MakeCdRipper();
    return ripper.get();
}

CdDevice* GetCdDevice() {
    // The constructor fetches the shared reader before this object is complete, so at exit the
    // reader is destroyed after the device that points to it.
    static CdDevice device;
    return &device;
}

}  // namespace fw
