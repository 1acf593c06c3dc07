#pragma once

// The music engine's objects: the engine, which holds the library of styles in two groupings; a
// grouping list of styles; a style, the list of its songs; a song, which gives its versions for a
// length; a version list; an item, one version at one length, which exports its music to a sound
// file; and the player, which plays an item as a preview. Lists answer their kind, count, names and
// the position of a name alike. Styles, songs and items also answer IMusicPosition, which names the
// object they came from and their place in it.
//
// Methods are listed in their order in each interface. "0 when ..." answers S_OK for yes and S_FALSE
// for no; "non-zero when ..." answers S_FALSE for yes and S_OK for no.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"

inline constexpr CLSID CLSID_MusicEngine = fw::MakeGuid("{70099F10-F25C-11D6-8552-00065B31EEC6}");
inline constexpr CLSID CLSID_MusicPlayer = fw::MakeGuid("{70099F70-F25C-11D6-8552-00065B31EEC6}");

// Answers of the engine that its callers act on.
inline constexpr HRESULT kMusicLibraryChanged = HRESULT(0x00040003);
inline constexpr HRESULT kMusicAlreadyDownloaded = HRESULT(0x00040005);
inline constexpr HRESULT kMusicRetry = HRESULT(0x00040002);
inline constexpr HRESULT kMusicItemGone = MakeHResult(0x80040204);
inline constexpr HRESULT kMusicDownloadUnavailable = MakeHResult(0x80040207);
inline constexpr HRESULT kMusicDownloadRefused = MakeHResult(0x80040208);
inline constexpr HRESULT kMusicDownloadDenied = MakeHResult(0x80040209);
// The kind of a list of the second grouping.
inline constexpr int kMusicSecondGroupingKind = 4;
// The state of an item that stays loaded whatever the library does.
inline constexpr int kMusicItemPinned = 2;
// Status of a process: finished.
inline constexpr int kMusicProcessDone = 5;
inline constexpr int kMusicProcessCancelled = 3;
inline constexpr int kMusicProcessNoServer = 2;

struct IMusicStyle;
struct IMusicSong;
struct IMusicItem;
struct IMusicVersionList;

// Events of a running process (an export or a download).
struct IProcessNotify : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A079-F25C-11D6-8552-00065B31EEC6}");
    // From 0 to 1; a failure result stops the process.
    virtual HRESULT Progress(float done) = 0;
    virtual HRESULT Status(int32_t status) = 0;
};

// Events of the player.
struct IPlaybackNotify : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A071-F25C-11D6-8552-00065B31EEC6}");
    // The position in milliseconds, the length, whether it plays, and the item's state.
    virtual HRESULT PositionChanged(int32_t ms, int32_t length_ms, int32_t playing, int32_t state) = 0;
    // The play reached its end (1) or was stopped (0).
    virtual HRESULT Ended(int32_t reached_end) = 0;
};

struct IMusicList : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A030-F25C-11D6-8552-00065B31EEC6}");
    virtual HRESULT GetKind(int32_t* kind) = 0;
    virtual HRESULT GetCount(int16_t* count) = 0;
    // A new BSTR that the caller frees.
    virtual HRESULT GetName(int16_t position, BSTR* name, int32_t reserved) = 0;
    // -1 (and S_FALSE) when no entry has the name.
    virtual HRESULT Find(const OLECHAR* name, int16_t* position) = 0;
};

struct IMusicGrouping : IMusicList {
    static constexpr IID kIid = fw::MakeGuid("{7009A031-F25C-11D6-8552-00065B31EEC6}");
    using Parent = IMusicList;
    virtual HRESULT GetStyle(int16_t position, IMusicStyle** style, int32_t reserved) = 0;
};

struct IMusicStyle : IMusicList {
    static constexpr IID kIid = fw::MakeGuid("{7009A032-F25C-11D6-8552-00065B31EEC6}");
    using Parent = IMusicList;
    virtual HRESULT GetSong(int16_t position, IMusicSong** song) = 0;
};

struct IMusicVersionList : IMusicList {
    static constexpr IID kIid = fw::MakeGuid("{7009A033-F25C-11D6-8552-00065B31EEC6}");
    using Parent = IMusicList;
    virtual HRESULT GetItem(int16_t position, IMusicItem** item) = 0;
};

struct IMusicSong : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A034-F25C-11D6-8552-00065B31EEC6}");
    // The name of the medium that holds the song.
    virtual HRESULT GetMediumName(BSTR* name) = 0;
    // 0 when the song is on the machine.
    virtual HRESULT IsOnMachine() = 0;
    // Non-zero when the song can be acquired.
    virtual HRESULT CanAcquire() = 0;
    // 0 when the song has no local versions.
    virtual HRESULT HasLocalVersions() = 0;
    // Before a preview download starts.
    virtual HRESULT PrepareDownload() = 0;
    // Non-zero while the song's medium is missing.
    virtual HRESULT IsMediumMissing() = 0;
    // 0 while the song is not yet acquired.
    virtual HRESULT IsAcquired() = 0;
    virtual HRESULT Acquire() = 0;
    // The downloaded preview.
    virtual HRESULT GetPreview(IMusicItem** item) = 0;
    // An item of the song's first version at that many seconds.
    virtual HRESULT MakeItem(float seconds, IMusicItem** item) = 0;
    virtual HRESULT GetVersions(float seconds, IMusicVersionList** versions, int32_t reserved) = 0;
    // Starts a preview download that reports to `sink`.
    virtual HRESULT StartDownload(IProcessNotify* sink, IUnknown** download) = 0;
};

struct IMusicItem : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A035-F25C-11D6-8552-00065B31EEC6}");
    // 0 when the item can be exported.
    virtual HRESULT CanExport() = 0;
    virtual HRESULT GetState(int32_t* state) = 0;
    // Writes the item's music as a sound file to `*path`, reporting to `sink`; a failure leaves no file.
    virtual HRESULT Export(BSTR* path, int32_t format, IProcessNotify* sink, int32_t reserved) = 0;
};

// Where a style, a song or an item came from.
struct IMusicPosition : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A020-F25C-11D6-8552-00065B31EEC6}");
    // A style's grouping list.
    virtual HRESULT GetGrouping(IMusicGrouping** list, int16_t* position) = 0;
    // An item's version list; kMusicItemGone when the library no longer has it.
    virtual HRESULT GetVersionList(IMusicVersionList** list, int16_t* position) = 0;
    // A song's style.
    virtual HRESULT GetStyle(IMusicStyle** style, int16_t* position) = 0;
    // A song's grouping list: the second grouping's, then the first's.
    virtual HRESULT GetSecondGrouping(IMusicGrouping** list, int16_t* position) = 0;
    virtual HRESULT GetFirstGrouping(IMusicGrouping** list, int16_t* position) = 0;
};

struct IMusicEngine : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A010-F25C-11D6-8552-00065B31EEC6}");
    // A medium arrived in or left the drive; kMusicLibraryChanged when the library changed.
    virtual HRESULT MediumArrived(OLECHAR drive) = 0;
    virtual HRESULT MediumRemoved(OLECHAR drive) = 0;
    // The engine's information box for the named product.
    virtual HRESULT ShowInformation(const OLECHAR* product) = 0;
    virtual HRESULT SetContentKind(int32_t kind) = 0;
    virtual HRESULT SetLibraryMode(int32_t mode) = 0;
    // The first style of the library.
    virtual HRESULT GetDefaultStyle(IMusicStyle** style, int32_t reserved) = 0;
    virtual HRESULT GetSecondGrouping(IMusicGrouping** list, int32_t reserved) = 0;
    virtual HRESULT GetFirstGrouping(IMusicGrouping** list, int32_t reserved) = 0;
    // Must come first: the caller's identifier and language code.
    virtual HRESULT Start(const OLECHAR* maker, int32_t language) = 0;
};

struct IMusicPlayer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7009A070-F25C-11D6-8552-00065B31EEC6}");
    virtual HRESULT Play() = 0;
    virtual HRESULT Stop() = 0;
    // 0 while playing.
    virtual HRESULT IsPlaying() = 0;
    // Back to the start of the loaded item.
    virtual HRESULT Rewind(int32_t reserved) = 0;
    // Loads an item (or none).
    virtual HRESULT Load(IMusicItem* item) = 0;
    // 1: send IPlaybackNotify events.
    virtual HRESULT EnableEvents(int32_t on) = 0;
};
