#pragma once

// The DVD authoring engine as the disc producer drives it: videos with their sound, menu pages
// with a background, a highlight bitmap and buttons, programs (a stretch of a video, or a menu
// page) with their next, previous and return targets, and a play list. `BuildDVDImage` lays the
// project out as one title set (a title for each video, a chapter for each of its programs, the
// menu pages as the title set's menus, the first the root menu), compiles the navigation, encodes
// the menus, multiplexes, joins each domain's menu VOBs, writes the information files and clears
// the work files, leaving ROOT/VIDEO_TS.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc/author/project.h"

namespace fw {

class CDiscAuthorEngine : public CDiscAuth_Project {
public:
    struct Video;
    struct Menu;
    struct Program;
    struct MenuItem;

    CDiscAuthorEngine();
    ~CDiscAuthorEngine() override;

    // A video (an MPEG-2 elementary stream, or a picture that becomes a still of `frames` frames)
    // with its sound (AC-3, MPEG audio or WAVE; empty for none). `lpcm`: the sound is linear PCM.
    // Null, with LastError set, for a path that does not exist.
    Video* CreateVideo(const std::string& video_path, const std::string& audio_path, int64_t frames, bool lpcm);
    // A further sound stream of the video (at most 8 in all).
    bool AddVideoSound(Video* video, const std::string& audio_path);
    // A menu page of `buttons` buttons on `background`; `wide` for a 16:9 project.
    Menu* CreateMenu(int buttons, Video* background, bool wide);
    // The page's 8-bit highlight bitmap, and each state's four colours (0xBBGGRR) and alphas.
    bool SetMenuHighlightBitmap(Menu* menu, const std::string& path);
    bool SetMenuHighlightColor(Menu* menu, int state, const std::array<uint32_t, 4>& colours);
    bool SetMenuHighlightAlpha(Menu* menu, int state, const std::array<uint8_t, 4>& alphas);
    Program* CreateProgramForMenu(Menu* menu);
    // `start` and `frames` within the video; the programs of a video are its chapters.
    Program* CreateProgramForVideo(Video* video, int64_t start, int64_t frames);
    // The page's next button; activating it plays `target`.
    MenuItem* CreateMenuItem(Menu* menu, Program* target);
    // The button's rectangle in frame pixels and its neighbours' numbers (from 1; 0 for none).
    bool SetMenuItemLink(MenuItem* item, int left, int top, int right, int bottom, int up, int down, int to_left,
                         int to_right);
    bool SetProgramNextTarget(Program* program, Program* target);
    bool SetProgramPrevTarget(Program* program, Program* target);
    // Where a chapter goes when it ends (a menu page: back to it), or a page's return key.
    bool SetProgramReturnTarget(Program* program, Program* target);
    bool AddProgramToPlayList(Program* program);
    void SetRootDir(const std::string& folder);
    void SetPrevNextRemoteButtonSupport(bool on) { _remote_buttons = on; }

    // Builds ROOT/VIDEO_TS, and replaces the old one only when the new one is whole. False with
    // LastError and the error list telling why; also when another make holds ROOT.
    bool BuildDVDImage();
    bool MuxOnlyVOB(const std::vector<std::string>& names);
    int32_t CheckVideoFile(const std::string& path);
    int32_t CheckAudioFile(const std::string& path, int32_t stream);

    const std::string& LastError() const { return _error; }
    // The last build failed because a file of the disc could not be written: the disk is full, or
    // takes no file that large.
    bool WriteRefused() const { return _write_refused; }

    // The build's progress, 0 to 100, as it goes; the client may stop it (it then fails with the
    // engine's stop error).
    int GetCompileProgress() const { return _progress; }
    void StopCompile() { _stop_requested = true; }
    // Called at each step of progress; answering false stops the build.
    std::function<bool(int percent)> on_progress;
    int32_t SetProgress(int32_t status, int32_t total, int32_t done, const char* file) override;

private:
    bool Refuse(const std::string& why);
    // The build itself, into root_path, which is then the work folder.
    bool BuildInWorkFolder();
    std::string MenuFolder() const;
    bool Layout();
    bool EncodeMenus();
    bool JoinMenuVobs();
    void RemoveWorkFiles();

    std::vector<std::unique_ptr<Video>> _videos;
    std::vector<std::unique_ptr<Menu>> _menus;
    std::vector<std::unique_ptr<Program>> _programs;
    std::vector<std::unique_ptr<MenuItem>> _items;
    std::vector<Program*> _play_list;
    bool Report(int percent);
    bool _remote_buttons = true;
    bool _stop_requested = false;
    bool _write_refused = false;
    int _progress = 0;
    std::string _error;
};

// Joins `parts` in order into `target`; false with `error` set when one cannot be read or the
// target cannot be written (a target half written is removed).
bool JoinFiles(const std::vector<std::string>& parts, const std::string& target, std::string* error);

}  // namespace fw
