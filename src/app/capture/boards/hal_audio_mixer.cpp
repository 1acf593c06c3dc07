/*
 * Keeps the board's record levels and playback volume as plain numbers and passes each change on
 * to the object that drives the board at that moment. Record levels go to the current capturer
 * when it is a CapturerHAL, the playback volume to the current outputter when it is an open
 * OutputterHAL. The getters answer from the stored numbers and don't ask the hardware.
 */
#include "app/capture/boards/hal_audio_mixer.h"

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/outputter_hal.h"
#include "app/capture/capture_manager.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"

namespace fw {

IMPLEMENT_SERIAL(HALAudioMixer, AudioMixer, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(HALAudioMixer, "HALAudioMixer")

HALAudioMixer::HALAudioMixer() {
    Settings* settings = GetSettings();
    const int volume = settings ? settings->GetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(),
                                                   "Audio volume", 50, false)
                                : 50;
    const int balance = settings ? settings->GetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(),
                                                    "Audio balance", 0, false)
                                 : 0;
    // Balance only lowers the opposite side. Volume 50 with balance -40 gives left 50 and right 50
    // * 60 / 100 = 30; balance 40 gives left 30 and right 50. The integer division drops
    // fractions.
    int left = volume, right = volume;
    if (balance < 0)
        right = volume * (balance + 100) / 100;
    else if (balance > 0)
        left = (100 - balance) * volume / 100;
    _record_left = static_cast<DWORD>(left);
    _record_right = static_cast<DWORD>(right);
    std::string name;
    // The answer is ignored because the name is filled in with or without a board.
    CapturerHAL::IsHardwarePresent(&name);
    _name = name;
}

RefObject* HALAudioMixer::Clone() const {
    auto* copy = new HALAudioMixer;
    copy->_name = _name;
    copy->_alias = _alias;
    copy->_playback_volume = _playback_volume;
    copy->_record_left = _record_left;
    copy->_record_right = _record_right;
    return copy;
}

bool HALAudioMixer::GetInputVolume(DWORD* left, DWORD* right) {
    if (left)
        *left = _record_left;
    if (right)
        *right = _record_right;
    return true;
}

bool HALAudioMixer::SetInputVolume(DWORD left, DWORD right) {
    // Stored before the board is looked for, so the getters report the new levels even when this
    // returns false.
    _record_left = left;
    _record_right = right;
    if (auto* board = DynamicDowncast<CapturerHAL>(GetCurrentCapturer(false)))
        return board->SetRecordVolume(left, right);
    return false;
}

bool HALAudioMixer::SetOutputVolume(DWORD percent) {
    _playback_volume = percent;
    // The movie plays out through the board: the board's own volume.
    if (OutputManager* manager = FindOutputManager())
        if (auto* board = dynamic_cast<OutputterHAL*>(manager->GetOutputter()); board && board->IsOpen())
            return board->SetPlaybackVolume(percent, percent);
    // Without an open HAL outputter the volume goes to the first mixer. The test against this
    // object stops the call from recursing endlessly when this mixer is itself the first.
    if (AudioMixer* first = GetFirstAudioMixer(); first && first != this)
        first->SetOutputVolume(percent);
    return true;
}

bool HALAudioMixer::GetOutputVolume(DWORD* percent) {
    if (percent)
        *percent = _playback_volume;
    return true;
}

}  // namespace fw
