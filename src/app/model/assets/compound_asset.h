#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/model/movie_format.h"
#include "app/model/scene.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class ClipList;
class DiscMenu;

// A piece of the movie rendered into files of its own before the movie or disc is made: a stretch
// of a track, or one pre-rendered clip. With a disc menu among its clips it has one set of files for
// each menu page: the video (or a still of the page), the page's highlight mask on a DVD, and the
// sound apart when the disc needs it. The render planner hands it a file maker and steps it; the
// disc maker asks it for each page's files. Its files are project working files, kept and cleaned
// by the asset manager through GetFileCount, GetFile and SetFile.
//
// Takes no lock; the render planner steps it from its worker thread.
class CompoundAsset : public Scene {
    DECLARE_SERIAL(CompoundAsset)
    FW_DECLARE_MEMCLASS()

public:
    // Stream kinds of a page.
    static constexpr int kVideoStream = 0;
    static constexpr int kHighlightStream = 1;
    static constexpr int kAudioStream = 2;
    static constexpr int kNoStream = 3;

    CompoundAsset();
    // The compound owns copies of the list's disc menus.
    CompoundAsset(ClipList* clips, const MovieFormat& format, int32_t prerendered);
    // Shares the clip list; no renderer, not failed.
    CompoundAsset(const CompoundAsset& other);
    ~CompoundAsset() override;

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;
    // The same clips and format (output paths aside) and the same kind.
    bool IsEqual(const Asset* other) const override;
    bool IsSameFile(const Asset* other) const override;
    // The same in every language.
    std::string GetKindText(const Clip*) const override { return "CompoundAsset"; }
    int GetFileCount() const override { return static_cast<int>(_files.size()); }
    std::string GetFile(int index) const override;
    void SetFile(const std::string& path, int index) override;

    ClipList* GetClipList() const { return _clips.Get(); }
    void SetClipList(ClipList* clips);
    const MovieFormat& GetFormat() const { return _format; }
    void SetFormat(const MovieFormat* format);
    bool HasFailed() const { return _failed != 0; }
    bool IsPrerendered() const { return _prerendered != 0; }
    bool HasVideoAndAudio() const { return _format.IsVideoEnabled() && _format.IsAudioEnabled(); }
    DiscMenu* GetDiscMenu() const;
    int GetPages() const { return _pages; }
    int GetStreamsPerPage() const { return _streams_per_page; }

    // ---- Rendering -------------------------------------------------------------------------------
    // False once a start has failed. With `sound_maker`, a page's separate sound is made beside its
    // pictures, each through its own maker.
    bool SetRenderer(RefObject* file_maker, RefObject* sound_maker = nullptr);
    // True while a file is being made; finishes it and starts the next when it is done.
    bool Continue();
    // Armed and not yet through its last file: its files are not ready to be played, though the
    // one being written exists.
    bool HasRenderer() const { return _renderer != nullptr; }
    // Whether the file under way is still being made; Continue then has nothing to do yet.
    bool IsMakingFile() const;
    void StopRendering();
    Timecode GetRenderedLength();
    double GetTotalFileSize();
    // Whether every file is there (and, with `open`, opens) and, once finished, was made after every
    // file its clips show; a missing or unusable one, or one older than such a file, empties the list.
    bool CheckFiles(bool open);
    void DeleteFiles();

    // ---- Files by page ---------------------------------------------------------------------------
    int GetStreamKind(int stream) const;
    int GetFileIndex(int kind, int page) const;
    std::string GetStreamFile(int kind, int page) const;
    bool NeedsSeparateAudio() const;
    bool NeedsStillMenuPage() const;
    static std::string GetExtension(const MovieFormat& format);

private:
    void ComputeLayout();
    bool HasHighlightStream() const;
    bool RenderNext();
    // Starts the separate sound of `page` on the sound maker, when it is free and the sound is not
    // made yet; false when the start failed.
    bool StartSoundOf(int page);
    void FailRendering();
    bool StartNextPage();
    bool RenderMenuPage();
    void AppendFile(const std::string& path) { _files.push_back(path); }
    void RemoveOwnFile(const std::string& file);

    RefPtr<ClipList> _clips;
    MovieFormat _format;
    std::vector<std::string> _files;
    RefPtr<RefObject> _renderer;
    RefPtr<RefObject> _sound_renderer;
    // The file the sound maker makes, -1 while it makes none.
    int32_t _sound_file = -1;
    int32_t _pages = 0;
    int32_t _streams_per_page = 0;
    int32_t _failed = 0;
    int32_t _prerendered = 0;
};

}  // namespace fw
