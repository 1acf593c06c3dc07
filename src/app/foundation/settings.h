#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/foundation/capture_values.h"
#include "app/foundation/output_settings.h"
#include "app/foundation/output_values.h"
#include "app/foundation/preference_values.h"
#include "app/foundation/registry_key.h"
#include "platform/object/guid.h"
#include "platform/object/gdi_types.h"

namespace fw {

class MovieFormat;

// The program's configuration, kept in the registry below
// "Software\<company>\Framewell 9\<section>": nearly everything under the current user, what an
// installation records under the local machine. A value that is missing takes its default, which
// an administrator may preset for every new user under HKEY_USERS\.DEFAULT, and most getters write
// that default back, so that after the first run every value asked for stands in the registry.
//
// One object, made and loaded by the application at start-up and reached through GetSettings.
// It takes no lock: it belongs to the UI thread. Registry failures are never reported: a read that
// fails answers the default, a write that fails is dropped.
class Settings {
public:
    Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Builds the base key and the installation folders, switches to the stored video standard,
    // moves the keys of older versions once, reads the cached preferences and records the titler's
    // host. Called once, right after construction.
    void Load();

    // ---- Sections -------------------------------------------------------------------------------
    static const char* GetInstallSection() { return "Install"; }
    static const char* GetPreferencesSection() { return "Preferences"; }
    static const char* GetMakeMovieSection() { return "Make movie"; }
    static const char* GetMakeMpegSection() { return "Make mpeg"; }
    static const char* GetMakeDiscSection() { return "Make disc"; }
    static const char* GetCdTitlesSection() { return "Cd titles"; }
    static const char* GetCaptureSection() { return "Capture"; }
    static const char* GetRealMediaSection() { return "RealMedia"; }
    static const char* GetWindowMediaSection() { return "WindowMedia"; }
    static const char* GetDebugSection() { return "Debug"; }

    // ---- Generic access -------------------------------------------------------------------------
    // `section` is a section name, or a section name, a backslash and a subkey name; the key is
    // always the base key followed by it. With `write_back` a missing value is stored with its
    // default (for numbers only where the key could be created).
    int32_t GetInt(HKEY root, const std::string& section, const std::string& name, int32_t fallback,
                   bool write_back);
    std::string GetString(HKEY root, const std::string& section, const std::string& name,
                          const std::string& fallback, bool write_back);
    void SetInt(HKEY root, const std::string& section, const std::string& name, int32_t value);
    // A text with a "%" is stored as REG_EXPAND_SZ, any other as REG_SZ.
    void SetString(HKEY root, const std::string& section, const std::string& name, const std::string& text);
    // Stored as "x y width height"; "None" stands for no rectangle, which reads as all zero.
    void GetRect(HKEY root, const std::string& section, const std::string& name, RECT& rect, bool write_back);
    void SetRect(HKEY root, const std::string& section, const std::string& name, const RECT& rect);
    // `size` is the buffer's size going in and the bytes read coming out; true only when a
    // REG_BINARY value exists and fits. The buffer is left alone otherwise.
    bool GetBinary(HKEY root, const std::string& section, const std::string& name, void* buffer,
                   int32_t& size);
    void SetBinary(HKEY root, const std::string& section, const std::string& name, const void* data,
                   int32_t size);
    // Whole key paths, not below the base key. The read is true when the text is not empty and
    // leaves `text` alone when the key does not open; the write is false when the key cannot be made.
    bool ReadRegistryString(std::string& text, HKEY root, const std::string& key_path,
                            const std::string& name);
    bool WriteRegistryString(const std::string& text, HKEY root, const std::string& key_path,
                             const std::string& name);
    // A number of the current user's preferences, default 0, written back: for switches that
    // other parts of the program name themselves.
    int32_t GetPreferenceFlag(const std::string& name);

    const std::string& GetBaseKey() const { return _base_key; }

    // ---- Video standard and crash recovery ------------------------------------------------------
    // 0 NTSC, 1 PAL, 2 a third standard at the PAL rate; anything else counts as 0. Switches the
    // time-code rate and keeps the stored default durations at their length in seconds.
    void SetVideoStandard(int32_t standard);
    int32_t GetVideoStandard() const { return _video_standard; }
    int32_t GetStoredVideoStandard();
    void SaveVideoStandard();
    // Non-zero at start-up: the last run did not end normally (2: it ran out of memory).
    int32_t GetReset();
    void SetReset(int32_t reset);
    void MoveRegistryKeys();
    void WriteTitlerHost();
    // Gives the main folder the backgrounds and menu buttons that come with the program, each
    // album folder only while it does not exist, so that nothing a user changed is copied over.
    void CopyShippedAlbumPictures();

    // ---- Identity and installation --------------------------------------------------------------
    // The named item of a program file's version block, or "".
    std::string GetVersionString(const std::string& file_path, const std::string& item);
    const std::string& GetCompanyName();
    const std::string& GetShortProductVersion();
    const std::string& GetProductVersion();
    void GetVersionNumbers(int32_t& major, int32_t& minor);
    int32_t GetUpdateVersion();
    std::string GetContentDvdVersion();
    static std::string GetProductFolderName() { return "Framewell 9"; }
    static std::string GetHelpFileName() { return "Framewell.chm"; }
    static std::string GetResourceLibraryPrefix() { return "resXXX"; }
    std::string GetMainPath();
    std::string GetContentPath();
    std::string GetInstalledFrom();
    const std::string& GetLanguage();
    void SetLanguage(const std::string& language);
    std::string GetInstallStatus();
    std::string GetOemInstallPath();
    std::string GetSmartSoundFolder();
    std::string GetSmartSoundMapping(const std::string& key, const std::string& fallback);
    int32_t GetGuidedTourRun();
    void SetGuidedTourRun(int32_t run);
    std::string GetSharedFilesFolder();
    // Folders of the installation; each ends in a separator.
    const std::string& GetInstallFolder() const { return _install_folder; }
    std::string GetProgramsFolder() const;
    std::string GetPluginsFolder() const;
    std::string GetTransitionPackFolder(bool which) const;
    std::string GetProgramFolder() const;
    std::string GetProgramFileFolder() const;
    std::string GetClipweaveIniPath() const;
    // There is no installer: the first start of each version records what one would have, under
    // the local machine. True when it did.
    bool RecordInstallation();
    // Whether Load found this to be the first start of this version and recorded the installation.
    bool IsFirstStartOfVersion() const { return _first_start_of_version; }

    // ---- User folders and files -----------------------------------------------------------------
    std::string GetUserDataFolder();
    std::string GetCaptureFolder();
    std::string GetMenuAudioFolder();
    std::string GetSlideshowAudioFolder();
    std::string GetMenuStylesFolder();
    std::string GetMenuBackgroundsFolder();
    std::string GetSoundEffectsFolder();
    std::string GetCapturedVideoFile();
    void SetCapturedVideoFile(const std::string& path);
    std::string GetMovieFile();
    void SetMovieFile(const std::string& path);
    std::string GetSoundFile();
    void SetSoundFile(const std::string& path);
    std::string GetGraphicFile();
    void SetGraphicFile(const std::string& path);
    std::string GetTitlePath();
    void SetTitlePath(const std::string& path);
    std::string GetTitleWorkingPath();
    void SetTitleWorkingPath(const std::string& path);
    std::string GetTitleCustomPath();
    void SetTitleCustomPath(const std::string& path);
    std::string GetPhotoPath();
    void SetPhotoPath(const std::string& path);
    std::string GetPhotoWorkingPath();
    void SetPhotoWorkingPath(const std::string& path);
    std::string GetPhotoCustomPath();
    void SetPhotoCustomPath(const std::string& path);
    std::string GetMenuPath();
    void SetMenuPath(const std::string& path);
    std::string GetMenuWorkingPath();
    void SetMenuWorkingPath(const std::string& path);
    std::string GetMenuCustomPath();
    void SetMenuCustomPath(const std::string& path);
    std::string GetGrabberPath();
    void SetGrabberPath(const std::string& path);
    std::string GetDiskMenuPath();
    void SetDiskMenuPath(const std::string& path);
    std::string GetAuxiliaryPath();
    void SetAuxiliaryPath(const std::string& path);
    std::string GetImportDvdSourceFolder();
    void SetImportDvdSourceFolder(const std::string& path);
    std::string GetMacroUrl();
    void SetMacroUrl(const std::string& path);
    std::string GetAutosaveFile();
    void SetAutosaveFile(const std::string& path);

    // ---- Preferences and diagnostic values ------------------------------------------------------
    // The plain values of preference_values.h, output_values.h and capture_values.h: a getter, and
    // unless the row says otherwise a setter, for each row, named after it (GetAutosaveFrequency,
    // SetAutosaveFrequency, ...). Numbers are signed 32-bit, durations time-code frames.
#define FW_DECLARE_INT(Name, section, value_name, fallback) \
    int32_t Get##Name();                                    \
    void Set##Name(int32_t value);
#define FW_DECLARE_INT_GET(Name, section, value_name, fallback) int32_t Get##Name();
#define FW_DECLARE_TEXT(Name, section, value_name, fallback) \
    std::string Get##Name();                                 \
    void Set##Name(const std::string& text);
    FW_PREFERENCE_VALUES(FW_DECLARE_INT, FW_DECLARE_INT_GET, FW_DECLARE_INT_GET, FW_DECLARE_TEXT,
                         FW_DECLARE_INT)
    FW_OUTPUT_VALUES(FW_DECLARE_INT, FW_DECLARE_INT_GET, FW_DECLARE_INT_GET, FW_DECLARE_TEXT, FW_DECLARE_INT)
    FW_CAPTURE_VALUES(FW_DECLARE_INT, FW_DECLARE_INT_GET, FW_DECLARE_INT_GET, FW_DECLARE_TEXT, FW_DECLARE_INT)
#undef FW_DECLARE_INT
#undef FW_DECLARE_INT_GET
#undef FW_DECLARE_TEXT

    // Cached preferences: read by Load, answered from the object, written through by the setters.
    int32_t GetMaximized() const {
        return _maximized;
    }
    void SetMaximized(int32_t maximized);
    const RECT& GetWindowRestoredPosition() const {
        return _restored_rect;
    }
    void SetWindowRestoredPosition(const RECT& rect);
    const RECT& GetWindowMaximizedPosition() const {
        return _maximized_rect;
    }
    void SetWindowMaximizedPosition(const RECT& rect);
    int32_t GetForceResolution() const {
        return _force_resolution;
    }
    int32_t GetLargeThumbnails() const {
        return _large_thumbnails;
    }
    void SetLargeThumbnails(int32_t large);
    // 1 capture, 2 edit, 3 make movie.
    int32_t GetMode() const {
        return _mode;
    }
    void SetMode(int32_t mode);
    int32_t GetMovieView() const {
        return _movie_view;
    }
    void SetMovieView(int32_t view);
    int32_t GetAlbumView();
    void SetAlbumView(int32_t view);
    int32_t GetToolTips() const {
        return _tool_tips;
    }
    void SetToolTips(int32_t tool_tips);
    int32_t GetGrabberSource() const {
        return _grabber_source;
    }
    void SetGrabberSource(int32_t source);
    int32_t GetMicrophoneRecordLevel() const {
        return _microphone_record_level;
    }
    void SetMicrophoneRecordLevel(int32_t level);
    int32_t GetMidiRecordLevel() const {
        return _midi_record_level;
    }
    void SetMidiRecordLevel(int32_t level);
    bool GetUseOwnAudioRenderer() const {
        return _use_own_audio_renderer;
    }

    // Width in the low 16 bits, height in the high 16 bits of one number.
    void GetScreenResolution(int32_t& width, int32_t& height);
    void SetScreenResolution(int32_t width, int32_t height);
    // 0 to 2; read once, anything else answers 1.
    int32_t GetThumbnailBackground();
    void SetThumbnailBackground(int32_t background);
    // The project aspect, read once: 16:9 when "Video aspect" is 1, else 4:3.
    bool IsWideScreen();
    void SetVideoAspect(int32_t aspect);
    double GetAspectRatio();
    bool GetAspectFraction(int32_t& numerator, int32_t& denominator);
    std::string GetCdRecordInput(const std::string& fallback = {});
    void SetDefaultTapeName(const std::string& name);
    const std::string& GetDefaultTapeName() const {
        return _default_tape_name;
    }
    void ResetDefaultTapeName();
    // 1 when the transition engine runs on its hardware, unless stored otherwise.
    int32_t GetQfxAccelerate();
    void SetQfxAccelerate(int32_t accelerate);
    std::string GetUsbAudioMixer();
    void SetWarnMpeg2(int32_t warn);
    std::string GetNewsBeaconScriptUrl();
    std::string GetNewsBeaconCounterUrl();
    int32_t GetCheckMemory();
    // Lasts until the program ends; the registry keeps its value.
    void SetCheckMemory(int32_t check) { _check_memory = check; }
    // Seconds since 1970 of the last update check.
    std::time_t GetUpdateDate();
    void SetUpdateDate(std::time_t date);
    int32_t GetBypassEffects();
    int32_t GetDvDecodeSize();
    std::string GetMemoryLogFileName();
    // 1 thread id, 2 level, 4 available memory, 8 available physical memory.
    int32_t GetMemoryLogFlags();
    // -1: no override. `for_capture` picks the capture encoder's key, else make movie's.
    int32_t GetMpegEncodeVbr(bool for_capture);
    void SetMpegEncodeVbr(int32_t value, bool for_capture);
    int32_t GetMpegEncodeQuality(bool for_capture);
    void SetMpegEncodeQuality(int32_t value, bool for_capture);
    // The saved controls of two video tools; the layout of the bytes is the tool's.
    bool GetChromaKeyerControlData(void* buffer, int32_t& size);
    void SetChromaKeyerControlData(const void* data, int32_t size);
    bool GetPipControlData(void* buffer, int32_t& size);
    void SetPipControlData(const void* data, int32_t size);

    // ---- Output settings and movie format sections ----------------------------------------------
    MovieFormatForm ReadMovieFormatForm(const std::string& section);
    void WriteMovieFormatForm(const std::string& section, const MovieFormatForm& form);
    void LoadMovieFormat(const std::string& section, MovieFormat& format);
    void SaveMovieFormat(const std::string& section, const MovieFormat& format);
    void LoadMakeMovieFormat(MovieFormat& format);
    void SaveMakeMovieFormat(const MovieFormat& format);
    void LoadMakeMpegFormat(MovieFormat& format);
    void SaveMakeMpegFormat(const MovieFormat& format);
    void LoadMakeDiscFormat(MovieFormat& format);
    void SaveMakeDiscFormat(const MovieFormat& format);
    std::string GetMakeMovieLog();
    int32_t GetConformer();
    void SetConformer(int32_t conformer);
    std::string GetMovieOutputFile();
    void SetMovieOutputFile(const std::string& path);
    std::string GetMpegOutputFile();
    void SetMpegOutputFile(const std::string& path);
    int32_t GetHardwareVideoOut();
    void SetHardwareVideoOut(int32_t on);
    int32_t GetDvdDefaultBitrate();
    void SetDvdDefaultBitrate(int32_t bitrate);
    int32_t GetPausePlayPreroll();
    void SetPausePlayPreroll(int32_t preroll);

    // ---- Capture --------------------------------------------------------------------------------
    static int32_t GetFrameWidth() {
        return 720;
    }
    static int32_t GetFrameWidthFor(int32_t /*standard*/) {
        return 720;
    }
    static int32_t GetFrameHeightFor(int32_t standard) {
        return standard != 0 ? 576 : 480;
    }
    int32_t GetFrameHeight() const {
        return GetFrameHeightFor(_video_standard);
    }
    static int32_t GetPreviewWidth(int32_t /*standard*/) {
        return 360;
    }
    static int32_t GetPreviewHeight(int32_t standard) {
        return standard != 0 ? 288 : 240;
    }
    bool GetCaptureVideoFormat() const {
        return _capture_video_format;
    }
    void SetCaptureVideoFormat(int32_t format);
    bool IsCaptureWideScreen();
    void SetCaptureVideoAspect(int32_t aspect);
    double GetCaptureAspectRatio();
    int32_t GetVcrInput();
    void SetVcrInput(int32_t input);
    GUID GetVideoDeviceType();
    void SetVideoDeviceType(const GUID& type);
    int32_t GetVideoSource();
    void SetVideoSource(int32_t source);
    int32_t GetAviIndex();
    void SetAviIndex(int32_t index);
    int32_t GetPreviewIndex();
    void SetPreviewIndex(int32_t index);
    int32_t GetMpegIndex();
    void SetMpegIndex(int32_t index);
    void GetTunerChannel(int32_t& channel, int32_t& video_subchannel, int32_t& audio_subchannel);
    void SetTunerChannel(int32_t channel, int32_t video_subchannel, int32_t audio_subchannel);
    // Only the drive letter is kept.
    std::string GetCdCaptureDrive();
    void SetCdCaptureDrive(const std::string& drive);
    // Nothing stored answers the automatic input's text.
    std::string GetCdCaptureInput();
    void SetCdCaptureInput(const std::string& input);
    bool IsDefaultCdCaptureInput();
    static int32_t GetVoiceoverFormatTag() {
        return 1;
    }
    bool LoadCaptureFormat(MovieFormat& format);
    bool LoadCaptureMpegFormat(MovieFormat& format);
    void SaveCaptureFormat(const MovieFormat& format);
    // The stored capture form of a section, or nothing when no format was ever saved there.
    bool ReadCaptureForm(const std::string& section, MovieFormatForm& form);
    // Speeds of the drive that holds `path` (or the captured video file), in kilobytes per second.
    void GetDiskSpeeds(const std::string& path, int32_t& read_speed, int32_t& write_speed);
    void EnsureDiskSpeeds(const std::string& path);
    // What measures a drive that has no stored speed (the drive speed test); without one such a
    // drive keeps the default speeds.
    using DriveSpeedTest = void (*)(const std::string& drive);
    static void SetDriveSpeedTest(DriveSpeedTest test);
    int32_t GetDiskReadSpeed(const std::string& path);
    int32_t GetDiskWriteSpeed(const std::string& path);
    static int32_t GetUsableRate(int32_t read_speed, int32_t write_speed);
    int32_t GetUsableDiskRate(const std::string& path);

    // ---- CD titles and music-library volumes ----------------------------------------------------
    static std::string GetCdTitleKey(const std::string& disc_id);
    static std::string GetSmartSoundCdKey(const std::string& volume_id);
    static std::string GetDefaultTrackName(int32_t track_index);
    std::string GetCdPlayerIniPath();
    std::string GetCdPlayerTitle(const std::string& disc_id);
    std::string GetCdTitle(const std::string& disc_id);
    void SetCdTitle(const std::string& disc_id, const std::string& title);
    int32_t GetCdTrackCount(const std::string& disc_id);
    void SetCdTrackCount(const std::string& disc_id, int32_t count);
    bool GetCdTrackLengths(const std::string& disc_id, std::vector<uint32_t>& lengths);
    void SetCdTrackLengths(const std::string& disc_id, const std::vector<uint32_t>& lengths);
    bool HasCdTrackLengths(const std::string& disc_id);
    void GetCdTrackNames(const std::string& disc_id, std::vector<std::string>& names);
    void GetCdTitles(std::vector<std::string>& titles);
    std::string FindCdByTitle(const std::string& title);
    bool IsKnownCd(const std::string& disc_id, const std::string& title);
    std::string GetSmartSoundCdVolume(const std::string& volume_id);
    void SetSmartSoundCdVolume(const std::string& volume_id, const std::string& name);

    // ---- Codec registration ---------------------------------------------------------------------
    bool RegisterCodecs();
    bool RegisterRoz1Codec(bool modern);
    bool RegisterPlanarCodec(bool modern);
    bool RegisterCodec(const std::string& file_name, const std::string& description,
                       const std::string& driver_key, bool modern);

private:
    std::string SectionKey(const std::string& section) const {
        return _base_key + section;
    }
    int32_t GetUserInt(const std::string& section, const std::string& name, int32_t fallback) {
        return GetInt(HKEY_CURRENT_USER, section, name, fallback, true);
    }
    void SetUserInt(const std::string& section, const std::string& name, int32_t value) {
        SetInt(HKEY_CURRENT_USER, section, name, value);
    }
    std::string GetUserString(const std::string& section, const std::string& name,
                              const std::string& fallback) {
        return GetString(HKEY_CURRENT_USER, section, name, fallback, true);
    }
    void SetUserString(const std::string& section, const std::string& name, const std::string& text) {
        SetString(HKEY_CURRENT_USER, section, name, text);
    }
    // The folder above the program's own: the installation folder when none was recorded.
    std::string ParentFolderOfProgram() const;
    // `folder` with one final separator; an empty text stays empty.
    static std::string WithSeparator(const std::string& folder);
    // The folder a path lies in, with its final separator: "/a/b.txt" and "/a/b" both give "/a/".
    static std::string FolderPart(const std::string& path);
    // A count of time-code frames whose default is given in seconds at the rate in force.
    int32_t GetDuration(const std::string& section, const std::string& name, int32_t seconds);
    void RescaleDuration(const std::string& name, int32_t seconds, int32_t old_rate, int32_t new_rate);
    void LoadCachedPreferences();
    std::string GetOutputFile(const std::string& section, const std::string& extension);
    void SetOutputFile(const std::string& section, const std::string& path);
    void InitializeMakeMpeg();
    void InitializeMakeDisc();

    std::string _base_key;
    std::string _install_folder;
    bool _first_start_of_version = false;
    std::string _shared_files_folder;
    std::string _company_name;
    std::string _short_product_version;
    std::string _product_version;
    int32_t _maximized = 0;
    RECT _restored_rect;
    RECT _maximized_rect;
    int32_t _force_resolution = 0;
    int32_t _large_thumbnails = 0;
    int32_t _mode = 2;
    int32_t _movie_view = 1;
    int32_t _album_view = 0;
    int32_t _tool_tips = 1;
    int32_t _grabber_source = 0;
    int32_t _video_standard = -1;
    bool _capture_video_format = false;
    int32_t _video_aspect = -1;
    int32_t _capture_video_aspect = -1;
    int32_t _vcr_input = -1;
    int32_t _microphone_record_level = 100;
    int32_t _midi_record_level = 10;
    bool _use_own_audio_renderer = false;
    std::string _default_tape_name;
    std::string _captured_video_file;
    std::string _movie_file;
    std::string _language;
    int32_t _thumbnail_background = -1;
    int32_t _check_memory = -1;
    int32_t _bypass_effects = -1;
    int32_t _dv_decode_size = -1;
    // The first load of each output section in a run stores it back, so that a standard changed
    // while the program was closed reaches the stored formats.
    bool _first_make_movie_load = true;
    bool _first_make_mpeg_load = true;
    bool _first_make_disc_load = true;
    // A disk speed lookup is under way (the speed test may ask again from inside).
    bool _disk_speed_lookup = false;
    bool _standard_set_once = false;
};

}  // namespace fw
