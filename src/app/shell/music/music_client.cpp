/*
 * Lists the styles, songs and versions of a music library, previews them and writes the chosen
 * music to a file. One shared object drives one of two engines: the object engine made through
 * CoCreateInstance is tried first, and SPresto takes its place when that fails. With the object
 * engine a selection goes down from grouping to style, song, version list and item; each step
 * works on the member the step before it filled, so the order matters. The older engine is asked
 * through one reused request instead. Disc checks mark a pending library mode, which the next
 * GetEngine or GetPresto applies.
 */
#include "app/shell/music/music_client.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/audio/cd_device.h"
#include "app/uikit/movie_panel.h"
#include "app/shell/music/music_generator_tool.h"
#include "app/tools/toolbox.h"
#include "app/uikit/component_installer.h"
#include "app/uikit/message_box.h"
#include "components/music/presto.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/files.h"
#include "platform/ui/app.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// These are combinations of the Win32 message box bits: 0x31 is the warning icon with OK and
// Cancel, 0x24 the question icon with Yes and No. The callers' tests for IDCANCEL and IDYES depend
// on those buttons.
constexpr UINT kStyleWarning = 0x30, kStyleInformation = 0x40, kStyleInsertDisc = 0x31, kStyleTakeIn = 0x24;
constexpr int kSamplesPerSecond = 44100;

// A static inside the function is built on the first call, so use from another file's static
// initializer still finds a constructed pointer.
std::unique_ptr<ZudavEzedoro>& Instance() {
    static std::unique_ptr<ZudavEzedoro> instance;
    return instance;
}

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Takes over the BSTR and frees it, so a caller must not touch `text` afterwards. Null gives an
// empty string, and SysFreeString accepts null.
std::string Narrow(BSTR text) {
    std::string result = text ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
    SysFreeString(text);
    return result;
}

// The text stays up until it is replaced, so the long jobs below end by passing an empty text.
// Without a movie panel the text is dropped.
void ShowStatus(const std::string& text) {
    if (MoviePanel* panel = GetMoviePanel())
        panel->SetStatusText(text, false, 0);
}

// The names of a list, its positions + 1 in `positions` when given.
std::vector<std::string> NamesOf(IMusicList* list, std::map<std::string, int16_t>* positions) {
    std::vector<std::string> names;
    if (positions)
        positions->clear();
    // The count starts at 0 and a missing or failing list returns early, so the caller gets an
    // empty vector and a cleared map, not the positions of the list before.
    int16_t count = 0;
    if (!list || FAILED(list->GetCount(&count)))
        return names;
    for (int16_t i = 0; i < count; ++i) {
        BSTR name = nullptr;
        // A name that cannot be read is skipped, which makes `names` shorter than the list. An
        // index into `names` is therefore no list position; the map carries the real one.
        if (FAILED(list->GetName(i, &name, 0)))
            continue;
        names.push_back(Narrow(name));
        // Stored one higher than the list position: the item at i = 2 is stored as 3, and the
        // lookups subtract 1 again. When two items share a name, the later one wins.
        if (positions)
            (*positions)[names.back()] = int16_t(i + 1);
    }
    return names;
}

// A null list and a failed search both give -1, so callers need just one test for a negative
// position before they use the list.
int16_t FindIn(IMusicList* list, const std::string& name) {
    int16_t position = -1;
    if (!list || FAILED(list->Find(Utf8ToUtf16(name).c_str(), &position)))
        return -1;
    return position;
}

template <class I>
ComPtr<IMusicPosition> PositionOf(const ComPtr<I>& object) {
    // Asks a style, song or item for its IMusicPosition side, through which it tells the lists it
    // belongs to. A null object gives a null pointer, which lets the resync methods try their
    // sources in an if-else chain.
    ComPtr<IMusicPosition> position;
    if (object)
        Query(object.Get(), static_cast<IMusicPosition**>(&position));
    return position;
}

// The filesystem id of the volume that holds `root`, in lower-case hexadecimal.
std::string VolumeSerial(const std::string& root) {
    struct statvfs info {};
    // A volume that cannot be read has an empty id. Otherwise an f_fsid of 0x1A2B becomes "1a2b",
    // the form that is compared with disc ids and used as a key in the settings.
    if (statvfs(root.c_str(), &info) != 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(info.f_fsid));
    return text;
}

// A library description names its library on its first line.
std::string ReadLibraryName(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // If the file cannot be opened, getline leaves `line` empty and the name comes out empty.
    std::getline(in, line);
    // Descriptions may have CR LF line ends, and getline removes just the LF. The cast matters
    // because isspace is undefined for negative char values.
    while (!line.empty() && (line.back() == '\r' || std::isspace(static_cast<unsigned char>(line.back()))))
        line.pop_back();
    return line;
}

std::vector<std::string> FindDescriptions(const std::string& root) {
    std::vector<std::string> found;
    std::error_code error;
    // With the error_code forms an unreadable folder ends the walk instead of throwing, and what
    // was found up to then is still returned. The order of the files is whatever the directory
    // iteration gives.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        std::string extension = path.extension().string();
        // The extension is compared in lower case, so "A.SDI" from a disc with upper-case names is
        // found too.
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".sdi" && it->is_regular_file(error))
            found.push_back(path.string());
    }
    return found;
}

std::string Root(const std::string& drive) {
    if (drive.empty())
        return {};
    // Folder names are appended directly to a root, hence the closing slash: "/media/cd" becomes
    // "/media/cd/". An empty drive stays empty instead of turning into the file system's root.
    return drive.back() == '/' ? drive : drive + "/";
}

}  // namespace

// The pointer is borrowed from Instance(). With `create` clear it is null until someone has asked
// for the object to be made.
ZudavEzedoro* GetZudavEzedoro(bool create) {
    if (!Instance() && create)
        Instance() = std::make_unique<ZudavEzedoro>();
    return Instance().get();
}

// Destroys the object held before, so pointers obtained earlier from GetZudavEzedoro dangle.
// Passing null drops the object without a successor.
void SetZudavEzedoro(std::unique_ptr<ZudavEzedoro> client) {
    Instance() = std::move(client);
}

// ---- Sinks ----------------------------------------------------------------------------------------

HRESULT SExportingSink::Progress(float done) {
    // `done` is a fraction and the dialog's range is 0 to 100, as set in Run: 0.5 is shown as 50.
    if (_dialog)
        _dialog->SetProgress(int(done * 100));
    // An empty output path is the sign to stop: Cancel clears it, and the next progress report
    // then answers the export with E_ABORT.
    return _owner && _owner->GetOutputPath().empty() ? E_ABORT : S_OK;
}

HRESULT SDownloadingSink::Progress(float done) {
    // The tool can be null, since the sink may be made before a tool is known; SetTool hands it
    // over later.
    if (_tool)
        _tool->SetProgressPosition(int(done * 100));
    return 0;
}

HRESULT SDownloadingSink::Status(int32_t status) {
    if (status == kMusicProcessNoServer) {
        // On Retry the sink answers kMusicRetry and leaves the download state alone. On Cancel the
        // code falls through, and the owner ends the download like one with another status.
        if (::MessageBox(nullptr, "Cannot connect to the server to download the preview.", {},
                         MB_RETRYCANCEL) == IDRETRY)
            return kMusicRetry;
    }
    if (_owner)
        _owner->OnDownloadFinished(status);
    return 0;
}

// ---- Start and state --------------------------------------------------------------------------------

ZudavEzedoro::ZudavEzedoro() : _usage(Text(ids::kMusicUsage)) {}

ZudavEzedoro::~ZudavEzedoro() {
    // The playback sink was given a pointer to this object, so it is disconnected from the player
    // before the members go. A preview of the older engine is stopped while that engine still
    // exists.
    if (_engine_kind == kObjectEngine || _engine)
        ReleaseEngine();
    if (_presto)
        _presto->StopPreview();
    _presto.reset();
}

// The comparison ignores case, so "de" and "DE" both give 2. An empty or unlisted language gives
// 1.
int ZudavEzedoro::LanguageCode(const std::string& language) {
    std::string upper = language;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "FR")
        return 3;
    if (upper == "DE")
        return 2;
    if (upper == "TW")
        return 5;
    if (upper == "JP")
        return 4;
    return 1;
}

uint32_t ZudavEzedoro::SamplesOf(Timecode length) {
    const int32_t fps = Timecode::GetFramesPerSecond();
    // The samples per frame are worked out first, in whole numbers, then multiplied: at 25 frames
    // a second 44100 / 25 = 1764, and 250 frames give 441000. A negative length counts as 0, as it
    // would otherwise wrap to a huge unsigned value.
    return uint32_t(kSamplesPerSecond / fps) * uint32_t(std::max<int32_t>(0, length.GetValue()));
}

int ZudavEzedoro::GetEngineKind() {
    // A kind above 0 is settled and returned at once; until then this call may start an engine,
    // with the installer and message boxes that go with it.
    if (_engine_kind > 0)
        return _engine_kind;
    if (!GetEngine() && _engine_kind == kNoEngineYet) {
        // GetEngine has just set the failure mark, and GetPresto refuses to start while it is set.
        // Without this reset the older engine would not get its turn.
        _engine_failed = 0;
        GetPresto();
    }
    return _engine_kind;
}

IMusicEngine* ZudavEzedoro::GetEngine() {
    // The mark can be cleared even when no engine runs yet, because StartObjectEngine and
    // GetPresto set the mode themselves when they start one.
    if (_library_mode_pending) {
        ApplyLibraryMode();
        _library_mode_pending = 0;
    }
    // The failure is remembered so that later calls don't run the installer and its message again.
    // A start may fail halfway, so what it did create is released first.
    if (!_engine && !_engine_failed && !StartObjectEngine()) {
        TracePrintf("ZudavEzedoro: Failed to initialize New SmartSound\n");
        ReleaseStartObjects();
        _engine_failed = 1;
    }
    return _engine.Get();
}

// Returns false at the first step that fails and leaves the objects made so far in their members;
// GetEngine then calls ReleaseStartObjects.
bool ZudavEzedoro::StartObjectEngine() {
    ComponentInstaller installer;
    const int installed = installer.InstallMusicLibrary();
    if (installed == 255) {
        ShowMessageBox(Text(ids::kMusicLibraryFailedMessage), Text(ids::kMusicLibraryFailedCaption),
                       kStyleWarning);
        return false;
    }
    // The file goes before the engine is created, so that the engine cannot open it in its earlier
    // state. With the error_code form a failed removal does not stop the start.
    if (installed == 1) {
        Settings* settings = GetSettings();
        if (settings) {
            std::error_code error;
            std::filesystem::remove(settings->GetSmartSoundFolder() + "/Libraries/Compiled Libraries.sxl",
                                    error);
        }
    }
    if (FAILED(CoCreateInstance(CLSID_MusicEngine, nullptr, CLSCTX_INPROC_SERVER, IMusicEngine::kIid,
                                static_cast<void**>(&_engine))) ||
        !_engine)
        return false;
    if (FAILED(CoCreateInstance(CLSID_MusicPlayer, nullptr, CLSCTX_INPROC_SERVER, IMusicPlayer::kIid,
                                static_cast<void**>(&_player))) ||
        !_player)
        return false;
    // The player reports to the sink through a COM connection point. Advise fills the cookie, and
    // a cookie other than 0 is what the release methods take as proof of a connection.
    _playback_sink = new SPlaybackSink(this);
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(Query(_player.Get(), static_cast<IConnectionPointContainer**>(&container))) ||
        FAILED(container->FindConnectionPoint(IPlaybackNotify::kIid, &_connection_point)) ||
        FAILED(
            _connection_point->Advise(static_cast<IPlaybackNotify*>(_playback_sink.Get()), &_advise_cookie)))
        return false;
    container = nullptr;
    // Events are switched on after Advise, when there is a sink to receive them.
    _player->EnableEvents(1);
    _download_sink = new SDownloadingSink(this, _tool);
    Settings* settings = GetSettings();
    const int language = LanguageCode(settings ? settings->GetLanguage() : std::string());
    if (FAILED(_engine->Start(kMakerId, language)))
        return false;
    _engine->SetContentKind(_content_kind);
    _engine->SetLibraryMode(_library_mode);
    // Set as the last step, so the kind names the object engine only after the whole start has
    // succeeded.
    _engine_kind = kObjectEngine;
    return true;
}

void ZudavEzedoro::ReleaseStartObjects() {
    // Copes with a start that stopped at any step: pointers may be null and the cookie 0. Unadvise
    // has to come first, as it needs the connection point that is released below.
    if (_connection_point && _advise_cookie)
        _connection_point->Unadvise(_advise_cookie);
    _advise_cookie = 0;
    _engine = nullptr;
    _player = nullptr;
    _playback_sink = nullptr;
    _connection_point = nullptr;
    _download_sink = nullptr;
}

music::SPresto* ZudavEzedoro::GetPresto() {
    if (_library_mode_pending) {
        ApplyLibraryMode();
        _library_mode_pending = 0;
    }
    // Returns the engine that exists, or null after a failure; a failed start is not repeated
    // while the mark is set.
    if (_presto || _engine_failed)
        return _presto.get();
    try {
        _presto = std::make_unique<music::SPresto>();
    } catch (const std::bad_alloc&) {
        TracePrintf("ZudavEzedoro: could not create SmartSound!\n");
        _engine_failed = 1;
        _engine_kind = kNoEngine;
        return nullptr;
    }
    Settings* settings = GetSettings();
    const std::string folder = settings ? settings->GetSmartSoundFolder() : std::string();
    // Initialize answers 0 for success. The engine finds its libraries and sound files in two
    // subfolders of the folder from the settings.
    if (_presto->Initialize(nullptr, folder + "/Libraries", folder + "/Sound Files", {}) == 0) {
        _engine_kind = kOlderEngine;
        ApplyLibraryMode();
    } else {
        TracePrintf("ZudavEzedoro: could not Initialize SPresto\n");
        // Dropping the object keeps the rule that a non-null `_presto` is an initialized one,
        // which the other methods rely on.
        _presto.reset();
        _engine_failed = 1;
        _engine_kind = kNoEngine;
    }
    return _presto.get();
}

// The object engine gets the stored mode, the older engine the fixed mode 1. With neither running
// nothing happens.
void ZudavEzedoro::ApplyLibraryMode() {
    if (_engine_kind == kObjectEngine) {
        if (_engine)
            _engine->SetLibraryMode(_library_mode);
    } else if (_presto) {
        _presto->SetLibraryMode(1);
    }
}

// The mode is stored even without an engine; StartObjectEngine passes it on when the engine comes
// up.
void ZudavEzedoro::SetLibraryMode(int mode) {
    if (_engine)
        _engine->SetLibraryMode(mode);
    _library_mode = mode;
}

void ZudavEzedoro::SetContentKind(int index) {
    // The index counts from 0, the engine's kinds from 1: index 0 is sent as 1.
    if (_engine)
        _engine->SetContentKind(index + 1);
}

void ZudavEzedoro::SetTool(MusicGeneratorTool* tool) {
    _tool = tool;
    // The download sink keeps its own pointer to the tool, so both must change together. Otherwise
    // progress would still go to the tool before.
    if (_download_sink)
        _download_sink->SetTool(tool);
}

// One request is made on first use and then shared by browsing, preview and generation. Values
// from the last use remain in it, so a caller has to set all five fields, with {} for those it
// leaves open.
music::SRequestStruct& ZudavEzedoro::Request() {
    if (!_request)
        _request = std::make_unique<music::SRequestStruct>();
    return *_request;
}

// ---- Browsing ---------------------------------------------------------------------------------------

IMusicGrouping* ZudavEzedoro::BrowseList() const {
    return _browse_mode == 1 ? _second_grouping.Get() : _first_grouping.Get();
}

// The empty arguments choose the level: no style and no song lists the current grouping, a style
// alone lists its songs, and a song lists its versions. The song level ignores `style` and works
// on the style selected earlier, so the style level must be asked first. A failure leaves `names`
// empty.
void ZudavEzedoro::GetNames(std::vector<std::string>& names, Timecode length, const std::string& style,
                            const std::string& song) {
    names.clear();
    const int kind = GetEngineKind();
    if (kind == kOlderEngine && _presto) {
        music::SRequestStruct& request = Request();
        request.SetUsage(_usage);
        request.SetStyle(style);
        request.SetCue(song);
        request.SetVersion({});
        request.SetLength(SamplesOf(length));
        // If the request needs a volume, the library mode is set again before the query is made.
        if (_presto->VolumeNeeded(request))
            ApplyLibraryMode();
        if (_presto->QueryLibrary(request) != 0)
            return;
        music::SQueryStruct* reply = _presto->GetReply();
        for (int i = 0; i < reply->GetCount(); ++i) {
            names.push_back(reply->GetName(i));
            TracePrintf("*** #%d: \"%s\", ptr = %08x\n", i, names.back().c_str(), unsigned(i));
        }
        return;
    }
    if (kind != kObjectEngine || !_engine)
        return;
    if (style.empty() && song.empty()) {
        // "Reset" is no name to search for: a name that isn't empty makes SelectItem drop the list
        // it holds and fetch a new one. The cast fits because both grouping kinds return an
        // IMusicGrouping.
        auto* list = static_cast<IMusicGrouping*>(
            SelectItem(_browse_mode == 0 ? kSelectFirstGrouping : kSelectSecondGrouping, "Reset"));
        names = NamesOf(list, nullptr);
    } else if (song.empty()) {
        // The positions noted here let the next SelectItem for a song find it without searching
        // the list.
        if (SelectItem(kSelectStyle, style))
            names = NamesOf(_style.Get(), &_song_positions);
    } else {
        // The length goes in as whole seconds, rounded down: 12900 ms gives 12. The version
        // positions noted here serve StartPreview.
        if (SelectItem(kSelectSong, song, int(length.ToMilliseconds() / 1000)))
            names = NamesOf(_versions.Get(), &_version_positions);
    }
}

// The result is borrowed from the member that holds it and is valid until the next selection at
// that level or above. Null means that the step failed.
IUnknown* ZudavEzedoro::SelectItem(int kind, const std::string& name, int seconds) {
    if (!_engine)
        return nullptr;
    switch (kind) {
        case kSelectFirstGrouping:
        case kSelectSecondGrouping: {
            ComPtr<IMusicGrouping>& held = kind == kSelectFirstGrouping ? _first_grouping : _second_grouping;
            // An empty name reuses the list already held; another name forces a fresh one.
            if (!name.empty())
                held = nullptr;
            if (!held) {
                const HRESULT hr = kind == kSelectFirstGrouping ? _engine->GetFirstGrouping(&held, 0)
                                                                : _engine->GetSecondGrouping(&held, 0);
                if (FAILED(hr))
                    held = nullptr;
            }
            return held.Get();
        }
        case kSelectStyle: {
            _style = nullptr;
            // The song, its versions and the loaded item belong to the style before.
            // SetSong(nullptr) clears them and stops the player before the new style is looked up.
            SetSong(nullptr, 0);
            IMusicGrouping* list = BrowseList();
            const int16_t position = FindIn(list, name);
            // A missing list gives position -1 from FindIn, so `list` is not dereferenced when it
            // is null.
            if (position < 0 || FAILED(list->GetStyle(position, &_style, 0))) {
                _style = nullptr;
                return nullptr;
            }
            // Kept so that ResyncStyle can fetch the style again by position when no song tells
            // it.
            _style_position = position;
            return _style.Get();
        }
        case kSelectSong: {
            _versions = nullptr;
            _song = nullptr;
            if (!_style)
                return nullptr;
            const auto entry = _song_positions.find(name);
            // The map holds position + 1, hence the subtraction. A name the map lacks is searched
            // for in the style itself.
            const int16_t position =
                entry != _song_positions.end() ? int16_t(entry->second - 1) : FindIn(_style.Get(), name);
            if (position < 0 || FAILED(_style->GetSong(position, &_song))) {
                _song = nullptr;
                return nullptr;
            }
            // When the versions cannot be had, null is returned but `_song` stays set.
            // GenerateFile depends on this: it then asks the song itself to make an item.
            if (FAILED(_song->GetVersions(float(seconds), &_versions, 0)))
                _versions = nullptr;
            return _versions.Get();
        }
        default:
            return nullptr;
    }
}

// Drops just the song. The version list and the loaded item stay, unlike with SetSong(nullptr).
void ZudavEzedoro::ClearSong() {
    _song = nullptr;
}

bool ZudavEzedoro::CanDownloadPreview() {
    return _song && _song->HasLocalVersions() == S_OK;
}

bool ZudavEzedoro::CanAcquireSong(int busy) {
    const bool can = _song && _song->CanAcquire() != S_OK && busy == 0 && _song->IsAcquired() == S_OK;
    _song_can_be_acquired = can ? 1 : 0;
    return can;
}

HRESULT ZudavEzedoro::AcquireSong() {
    // Without a song the answer is a failure code, so the caller can test the HRESULT alone.
    return _song ? _song->Acquire() : E_UNEXPECTED;
}

bool ZudavEzedoro::IsSongMediumPresent() {
    return _song && _song->IsMediumMissing() == S_OK;
}

std::string ZudavEzedoro::GetSongMediumName() {
    // The default text stands when there is no song or the song cannot name its medium. Narrow
    // frees the BSTR that was received.
    _song_medium_name = Text(ids::kMusicMediumDefault);
    BSTR name = nullptr;
    if (_song && SUCCEEDED(_song->GetMediumName(&name)))
        _song_medium_name = Narrow(name);
    return _song_medium_name;
}

void ZudavEzedoro::ResyncGroupingList() {
    if (!_engine)
        return;
    ComPtr<IMusicGrouping> list;
    int16_t position = 0;
    // The list is taken from the most specific selection there is: the style, else the song, else
    // the engine's list for the browse mode.
    if (auto style = PositionOf(_style)) {
        style->GetGrouping(&list, &position);
        // A negative position means the style is in no grouping any more, so the song and all that
        // hangs on it are cleared before the style.
        if (position < 0) {
            SetSong(nullptr, 0);
            _style = nullptr;
        }
    } else if (auto song = PositionOf(_song)) {
        if (_browse_mode == 0)
            song->GetFirstGrouping(&list, &position);
        else
            song->GetSecondGrouping(&list, &position);
    } else if (_browse_mode == 0) {
        _engine->GetFirstGrouping(&list, 0);
    } else {
        _engine->GetSecondGrouping(&list, 0);
    }
    if (!list || list == _first_grouping || list == _second_grouping)
        return;
    int32_t kind = 0;
    // The list's own kind decides where it is kept, not the browse mode, because a style can
    // report a list of the other kind.
    list->GetKind(&kind);
    if (kind == kMusicSecondGroupingKind)
        _second_grouping = list;
    else
        _first_grouping = list;
}

void ZudavEzedoro::ResyncStyle() {
    if (!_engine)
        return;
    ComPtr<IMusicStyle> style;
    if (auto song = PositionOf(_song)) {
        int16_t position = 0;
        song->GetStyle(&style, &position);
        if (position < 0) {
            SetSong(nullptr, 0);
            // A song without a valid style position is dropped, and `style` is emptied so that the
            // stale answer is not taken over below.
            style = nullptr;
        }
    } else if (_second_grouping && SUCCEEDED(_second_grouping->GetStyle(_style_position, &style, 0))) {
    } else if (_first_grouping && SUCCEEDED(_first_grouping->GetStyle(_style_position, &style, 0))) {
    } else {
        _engine->GetDefaultStyle(&style, 0);
    }
    // When no style was found the current one stays.
    if (style && style != _style)
        _style = style;
}

void ZudavEzedoro::ResyncVersions(int seconds) {
    if (!_engine)
        return;
    int32_t state = 0;
    // A pinned item keeps its version list, so nothing is refreshed.
    if (_player_item && SUCCEEDED(_player_item->GetState(&state)) && state == kMusicItemPinned)
        return;
    ComPtr<IMusicVersionList> list;
    HRESULT hr = S_OK;
    if (auto item = PositionOf(_player_item)) {
        int16_t position = 0;
        hr = item->GetVersionList(&list, &position);
    } else if (_song) {
        hr = _song->GetVersions(float(seconds), &list, 0);
    }
    if (hr == kMusicItemGone) {
        SetPlayerItem(nullptr);
        return;
    }
    // Assigned directly, not through SetVersionList, which would unload the item that is loaded in
    // the player.
    if (list && list != _versions)
        _versions = list;
}

// Replaces the song together with what depends on it: both branches go through SetVersionList,
// which unloads the current item. `seconds` is the length the versions are asked for.
void ZudavEzedoro::SetSong(IMusicSong* song, int seconds) {
    _song = song;
    if (_song) {
        ComPtr<IMusicVersionList> list;
        if (SUCCEEDED(_song->GetVersions(float(seconds), &list, 0)) && list) {
            SetVersionList(list.Get());
        } else {
            // The list is cleared before the preview is loaded; the other way round SetVersionList
            // would unload the preview again.
            SetVersionList(nullptr);
            ComPtr<IMusicItem> preview;
            if (_song->HasLocalVersions() == S_OK && SUCCEEDED(_song->GetPreview(&preview)))
                SetPlayerItem(preview.Get());
        }
    } else {
        SetVersionList(nullptr);
    }
    _song_can_be_acquired = _song && _song->CanAcquire() != S_OK && _song->IsAcquired() == S_OK ? 1 : 0;
}

void ZudavEzedoro::SetPlayerItem(IMusicItem* item) {
    // Setting the same item again is ignored, so it does not interrupt playback.
    if (item == _player_item.Get())
        return;
    if (_player) {
        // The player is stopped and rewound while it still has the old item. Load then follows
        // even for null, so the player and `_player_item` change together.
        _player->Stop();
        _player->Rewind(0);
    }
    _player_item = item;
    if (_player)
        _player->Load(item);
    if (_player_item)
        _player_item->CanExport();
}

void ZudavEzedoro::SetVersionList(IMusicVersionList* list) {
    // The loaded item came from the list before, so it is unloaded before the list is replaced.
    if (_player_item)
        SetPlayerItem(nullptr);
    _versions = list;
}

// ---- Preview ----------------------------------------------------------------------------------------

int ZudavEzedoro::StartPreview(const std::string& style, const std::string& version, Timecode length) {
    // Answers 1 when playback has started and 0 otherwise. For the object engine `version` decides
    // the path: a listed version is played at once, while the entry that stands for a preview
    // still to be downloaded starts a download.
    const int kind = GetEngineKind();
    if (kind == kOlderEngine && _presto) {
        music::SRequestStruct& request = Request();
        request.SetUsage(_usage);
        request.SetStyle({});
        // For the older engine the first argument goes in as the cue, and the style is left open.
        request.SetCue(style);
        request.SetVersion(version);
        request.SetLength(SamplesOf(length));
        if (_presto->QueryLibrary(request) != 0)
            return 0;
        return _presto->StartPreview(request) == 0 ? 1 : 0;
    }
    if (kind != kObjectEngine || !_engine)
        return 0;
    if (version != Text(ids::kMusicPreviewToDownload)) {
        if (!_versions || !_style) {
            TracePrintf("nothing selected, unable to preview.\n");
            return 0;
        }
        const auto entry = _version_positions.find(version);
        const int16_t position =
            entry != _version_positions.end() ? int16_t(entry->second - 1) : FindIn(_versions.Get(), version);
        // An unknown version falls back to the preview item still held, if there is one; with none
        // the answer is 0.
        if (position < 0)
            return PlayPreviewItem();
        _preview_item = nullptr;
        if (FAILED(_versions->GetItem(position, &_preview_item))) {
            _preview_item = nullptr;
            return 0;
        }
        return PlayPreviewItem();
    }
    if (!_song)
        return 0;
    _song->PrepareDownload();
    // The old item is dropped along with the old download, so that the last line cannot play the
    // preview of another song.
    _download = nullptr;
    _preview_item = nullptr;
    const HRESULT hr = _song->StartDownload(_download_sink.Get(), &_download);
    if (hr == S_OK) {
        if (!_tool) {
            Toolbox* toolbox = GetToolbox(false);
            // SetTool also hands the tool to the download sink, which may have been made without
            // one.
            SetTool(toolbox ? dynamic_cast<MusicGeneratorTool*>(toolbox->GetMusicGeneratorTool(true))
                            : nullptr);
        }
        if (_tool)
            _tool->ShowDownload(true);
        _downloading = 1;
    } else if (hr == kMusicAlreadyDownloaded) {
        // Nothing needs to be fetched, so the end of a download is carried out at once, which gets
        // the preview item and plays it.
        OnDownloadFinished(kMusicProcessDone);
    } else if (hr == kMusicDownloadUnavailable) {
        ShowMessageBox(Text(ids::kMusicDownloadUnavailable), {}, kStyleInformation);
    } else if (hr == kMusicDownloadRefused) {
        ShowMessageBox(Text(ids::kMusicDownloadRefused), {}, kStyleInformation);
    }
    // While the download is still running `_preview_item` is null and the answer is 0; playback
    // then starts from OnDownloadFinished.
    return PlayPreviewItem();
}

int ZudavEzedoro::StopPreview() {
    // Reads `_engine_kind` directly, since GetEngineKind could start an engine just to stop it.
    // With an engine the answer is 1 even if nothing was playing.
    if (_engine_kind == kOlderEngine && _presto) {
        if (IsPreviewing())
            _presto->StopPreview();
        return 1;
    }
    if (_engine_kind != kObjectEngine)
        return 0;
    if (IsPreviewing() && _player) {
        _player->Stop();
        _player->Rewind(0);
        _preview_item = nullptr;
    }
    if (_downloading)
        OnDownloadFinished(kMusicProcessCancelled);
    return 1;
}

bool ZudavEzedoro::IsPreviewing() {
    // The older engine has no playing flag here; a preview position of 0 counts as not playing.
    if (_engine_kind == kOlderEngine)
        return _presto && _presto->GetPreviewPosition() != 0;
    // COM can answer no with S_FALSE, which passes SUCCEEDED, so the result is compared with S_OK
    // itself.
    return _player && _player->IsPlaying() == S_OK;
}

int ZudavEzedoro::PlayPreviewItem() {
    // The item is loaded anew for each start, as the player may hold another one. Play runs only
    // after a successful Load.
    if (_player && _preview_item && SUCCEEDED(_player->Load(_preview_item.Get()))) {
        _player->Play();
        return 1;
    }
    return 0;
}

void ZudavEzedoro::OnDownloadFinished(int status) {
    // Ends a download whatever its status: the handle is released, the flag cleared and the
    // display hidden. Just the done status, with a song still selected, goes on to fetch the
    // preview and play it.
    _download = nullptr;
    if (status == kMusicProcessDone && _song) {
        _preview_item = nullptr;
        const HRESULT hr = _song->GetPreview(&_preview_item);
        if (hr == S_OK)
            PlayPreviewItem();
        else if (hr == E_ABORT)
            _preview_item = nullptr;
        else if (hr == kMusicDownloadUnavailable)
            ShowMessageBox(Text(ids::kMusicDownloadUnavailable), {}, kStyleInformation);
        else if (hr == kMusicDownloadDenied)
            ShowMessageBox(Text(ids::kMusicDownloadRefused), {}, kStyleInformation);
    }
    _downloading = 0;
    if (_tool)
        _tool->ShowDownload(false);
}

// ---- Generation -------------------------------------------------------------------------------------

std::string ZudavEzedoro::GenerateFile(std::string& style, const std::string& song, std::string& version,
                                       Timecode length, const std::string& disc_id,
                                       const std::string& disc_title) {
    // Returns the path of the music file, or an empty string when none was made or the user
    // cancelled. With the object engine `style` and `version` also carry back what was really
    // used, which can differ from what was asked.
    const int kind = GetEngineKind();
    const int seconds = int(length.ToMilliseconds() / 1000);
    if (kind == kObjectEngine) {
        if (!_engine)
            return {};
        _output_path.clear();
        int mode = _browse_mode;
        // Widens the search step by step. With browse mode 0 the first try looks in the first
        // grouping, the second in the second grouping, and the third uses the fallback style in
        // the second grouping. The browse mode stays where the last try left it.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            bool done = false;
            if (SelectItem(mode == 0 ? kSelectFirstGrouping : kSelectSecondGrouping, style) &&
                SelectItem(kSelectStyle, style)) {
                IUnknown* selected = SelectItem(kSelectSong, song, seconds);
                if (selected && _versions) {
                    int16_t count = 0;
                    _versions->GetCount(&count);
                    if (count <= 0)
                        return {};
                    const std::vector<std::string> names = NamesOf(_versions.Get(), nullptr);
                    std::string chosen = version;
                    // A version that is not offered is replaced through the mapping in the
                    // settings, with the first name passed along; without settings the first name
                    // is taken.
                    if (std::find(names.begin(), names.end(), version) == names.end()) {
                        Settings* settings = GetSettings();
                        chosen =
                            settings ? settings->GetSmartSoundMapping(version, names.front()) : names.front();
                    }
                    const int16_t position = FindIn(_versions.Get(), chosen);
                    if (position < 0) {
                        TracePrintf("Error finding Variation Item in Variation list\n");
                    } else {
                        version = chosen;
                        // Set directly, not through SetPlayerItem, so the player does not load the
                        // item that is about to be exported.
                        _player_item = nullptr;
                        if (SUCCEEDED(_versions->GetItem(position, &_player_item)) && _player_item) {
                            ExportPlayerItem(_output_path);
                            // Counts as done even if the export failed or was cancelled. The empty
                            // path tells the caller, and a cancelled export is not followed by
                            // another try.
                            done = true;
                        }
                    }
                } else {
                    _player_item = nullptr;
                    // The song gave no version list, so it is asked to make an item of the wanted
                    // length itself.
                    if (_song && _song->MakeItem(float(seconds), &_player_item) == S_OK) {
                        ExportPlayerItem(_output_path);
                        done = true;
                    }
                }
            }
            if (done)
                break;
            if (attempt == 1) {
                mode = 1 - mode;
                // Both must change together: `mode` picks the list to fetch, while SelectItem
                // finds the style through BrowseList, which reads `_browse_mode`.
                _browse_mode = mode;
            } else if (attempt == 2) {
                style = kFallbackStyle;
                mode = _browse_mode = 1;
            } else {
                char what[1024];
                std::snprintf(what, sizeof what, "%s (%s), %s", song.c_str(), version.c_str(), style.c_str());
                char text[1400];
                // The resource text is the format and receives song, version and style as one
                // string. snprintf cuts text that is too long for the buffer.
                std::snprintf(text, sizeof text, Text(ids::kMusicGenerationFailed).c_str(), what);
                ShowMessageBox(text, {}, MB_OK);
            }
        }
        return _output_path;
    }
    if (kind != kOlderEngine || !_presto)
        return {};
    music::SRequestStruct& request = Request();
    request.SetUsage(_usage);
    request.SetStyle(style);
    request.SetCue(song);
    request.SetVersion({});
    request.SetLength(SamplesOf(length));
    // Music on the hard disk needs no disc. For other ids the user is asked again after each
    // failed search, until the disc is found or the box is cancelled.
    if (disc_id != kHardDisk && !FindLibraryDisc(disc_id, disc_title)) {
        for (;;) {
            // The engine's name for the volume comes first; if it gives none, the caller's title
            // is shown.
            const char* needed = _presto->VolumeNeeded(request);
            const std::string text =
                Text(ids::kMusicInsertDisc) + " \"" + (needed ? std::string(needed) : disc_title) + "\"";
            if (ShowMessageBox(text, Text(ids::kMusicInsertDiscCaption), kStyleInsertDisc) == IDCANCEL)
                return {};
            if (FindLibraryDisc(disc_id, disc_title))
                break;
        }
        _library_mode_pending = 1;
        // Called for its side effect: it applies the pending library mode to the engine now that
        // the disc is in.
        GetPresto();
    }
    if (_presto->QueryLibrary(request) != 0)
        return {};
    music::SQueryStruct* reply = _presto->GetReply();
    if (reply->GetCount() <= 0)
        return {};
    // The first version stands in unless the wanted one is among the replies.
    std::string chosen = reply->GetName(0);
    for (int i = 0; i < reply->GetCount(); ++i)
        if (reply->GetName(i) == version)
            chosen = version;
    request.SetVersion(chosen);
    ShowStatus(Text(ids::kMusicComposing));
    CWaitCursor wait;
    std::string path = NewOutputFileName();
    // The older engine's answer tells whether the file was made.
    if (path.empty() || _presto->GenerateFile(path, request, nullptr) != 0 || !GetFileInfo(path)) {
        TracePrintf("ZudavEzedoro: the music of \"%s\" was not made\n", song.c_str());
        path.clear();
    }
    ShowStatus({});
    return path;
}

std::string ZudavEzedoro::NewOutputFileName() {
    const std::string model = Text(ids::kMusicOutputName);
    for (int tries = 0; tries < 10000; ++tries) {
        const std::string path = GetAssetManager().MakeAuxiliaryFileName(model);
        // An empty path is returned at once as a failure. A name is taken when no file has it yet,
        // and after 10000 taken names the search gives up with an empty string.
        if (path.empty() || !GetFileInfo(path))
            return path;
    }
    return {};
}

// The answer 1 means that the export ran, not that it succeeded; an empty `path` tells of a
// failure. `path` may be `_output_path` itself, as in GenerateFile.
int ZudavEzedoro::ExportPlayerItem(std::string& path) {
    if (!_player_item || _player_item->CanExport() != S_OK)
        return 0;
    ShowStatus(Text(ids::kMusicComposing));
    CWaitCursor wait;
    path = NewOutputFileName();
    _output_path = path;
    // Cleared before the job starts, or a cancel of the export before would discard this one.
    _export_cancelled = false;
    CWnd* main = AfxGetMainWnd();
    if (main && main->IsWindowVisible()) {
        ProgressDlg dialog(Text(ids::kMusicExportCaption), Text(ids::kMusicExportText), this, main);
        dialog.SetTellsFailure(false);
        dialog.DoModal();
    } else {
        // Without a window (a script or a test) the job runs here.
        Run(nullptr);
    }
    // Read again because Run and Cancel clear the member when no file results.
    path = _output_path;
    ShowStatus({});
    return 1;
}

void ZudavEzedoro::Run(ProgressDlg* dialog) {
    if (dialog) {
        dialog->SetRange(0, 100);
        dialog->SetStep(1);
    }
    ComPtr<SExportingSink> sink = new SExportingSink(this, dialog);
    BSTR path = SysAllocString(Utf8ToUtf16(_output_path).c_str());
    // Export gets the string by address, so the one freed afterwards is whatever it left there.
    // Without an item the job fails with E_UNEXPECTED and takes the same way out.
    const HRESULT hr = _player_item ? _player_item->Export(&path, 0, sink.Get(), 0) : E_UNEXPECTED;
    SysFreeString(path);
    // The flag is tested as well as the result, since an export may finish successfully just after
    // the user cancelled.
    if (FAILED(hr) || _export_cancelled)
        _output_path.clear();
    sink = nullptr;
    if (dialog)
        dialog->PostMessage(MSG_PROGRESS_DONE, _output_path.empty() ? 1 : 0, 0);
}

void ZudavEzedoro::Cancel(ProgressDlg*) {
    TracePrintf("Progress Dialog Cancelled\n");
    // Two marks with two readers: the flag makes Run discard the result, and the empty path makes
    // the sink stop the export at its next report.
    _export_cancelled = true;
    _output_path.clear();
}

// ---- Media and library discs ------------------------------------------------------------------------

int ZudavEzedoro::UnitMaskDrive(uint32_t unit_mask) const {
    // The highest set bit gives the letter: 0x8 has bit 3 and gives 'D', 0x18 gives 'E'. An empty
    // mask gives 'A'.
    int highest = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (unit_mask & (1u << bit))
            highest = bit;
    return 'A' + highest;
}

void ZudavEzedoro::OnMediaArrival(uint32_t unit_mask) {
    if (_engine_kind != kObjectEngine || !_engine)
        return;
    // The engine is told the drive letter and answers whether its library changed. The change is
    // only recorded here, as a restart code.
    if (_engine->MediumArrived(OLECHAR(UnitMaskDrive(unit_mask))) == kMusicLibraryChanged)
        _restart_code = kMediumArrived;
}

void ZudavEzedoro::OnMediaRemoval(uint32_t unit_mask) {
    if (_engine_kind != kObjectEngine || !_engine)
        return;
    if (_engine->MediumRemoved(OLECHAR(UnitMaskDrive(unit_mask))) == kMusicLibraryChanged)
        _restart_code = kMediumRemoved;
}

void ZudavEzedoro::ShowAbout() {
    const int kind = GetEngineKind();
    if (kind == kObjectEngine && _engine) {
        // The library can change while the information is shown, so the answer is handled as for
        // an arriving medium.
        if (_engine->ShowInformation(kProductName) == kMusicLibraryChanged)
            _restart_code = kRefresh;
    } else if (kind == kOlderEngine && _presto) {
        _presto->DoAbout();
    }
}

bool ZudavEzedoro::IsLibraryRoot(const std::string& root) {
    std::error_code error;
    // One of the two folders is enough. `root` must end with a slash, as Root makes it, and a
    // drive that cannot be read counts as no library.
    return std::filesystem::is_directory(root + _enablers_folder, error) ||
           std::filesystem::is_directory(root + _sound_folder, error);
}

std::string ZudavEzedoro::FindLibraryDrive(int& index) {
    // `index` is both the start and the place to go on from. With a library in drive 1 alone, a
    // start at 0 returns that root and leaves 2; the next call finds no drive 2, sets -1 and
    // returns an empty string.
    for (;; ++index) {
        const std::string drive = GetCdDriveLetter(index);
        if (drive.empty())
            break;
        const std::string root = Root(drive);
        if (IsLibraryRoot(root)) {
            ++index;
            return root;
        }
    }
    index = -1;
    return {};
}

bool ZudavEzedoro::FindLibraryDisc(const std::string& id, const std::string& title) {
    for (int index = 0;; ++index) {
        const std::string drive = GetCdDriveLetter(index);
        if (drive.empty())
            return false;
        const std::string root = Root(drive);
        if (!IsLibraryRoot(root))
            continue;
        // The volume id decides. For one fixed title a disc with another id is accepted too, if a
        // description's file name begins with that title; rfind with position 0 is a test for a
        // prefix.
        if (VolumeSerial(root) == id)
            return true;
        if (title == "Framewell")
            for (const std::string& file : FindDescriptions(root + _sound_folder))
                if (std::filesystem::path(file).filename().string().rfind(title, 0) == 0)
                    return true;
    }
}

int ZudavEzedoro::CheckLibraryDisc() {
    if (_engine_kind != kOlderEngine)
        return 0;
    // Applies and clears a mode left pending by an earlier check, so the value returned at the end
    // tells of a change found by this call.
    GetPresto();
    if (!_presto)
        return 0;
    if (_library_disc_root.empty()) {
        // The search before this one may have ended with -1, so it starts again at the first
        // drive.
        if (_drive_index < 0)
            _drive_index = 0;
        const std::string root = FindLibraryDrive(_drive_index);
        if (!root.empty()) {
            _library_disc_root = root;
            _library_mode_pending = 1;
            _library_disc_id = VolumeSerial(root);
            Settings* settings = GetSettings();
            const std::vector<std::string> files = FindDescriptions(root);
            // Libraries are offered just for a disc whose id has no name in the settings yet and
            // that holds at least one description.
            if (settings && settings->GetSmartSoundCdVolume(_library_disc_id).empty() && !files.empty()) {
                for (const std::string& file : files) {
                    const std::string title = std::filesystem::path(file).stem().string();
                    const bool take = title == "Framewell" ||
                                      ShowMessageBox(Text(ids::kMusicTakeInQuestion) + " \"" + title + "\"",
                                                     Text(ids::kMusicTakeInCaption), kStyleTakeIn) == IDYES;
                    if (take && _presto->AddLibrary(file) != 0)
                        TracePrintf("ZudavEzedoro: the library \"%s\" could not be added\n", title.c_str());
                }
                _library_disc_title = ReadLibraryName(files.back());
                // Stored whatever the answers were, so a disc that has a name here is not offered
                // again. An empty name would count as not stored.
                settings->SetSmartSoundCdVolume(_library_disc_id, _library_disc_title);
                ApplyLibraryMode();
                _library_mode_pending = 1;
                _engine_failed = 0;
            }
        } else {
            _library_disc_id = kHardDisk;
            _library_disc_title.clear();
        }
    } else if (!IsLibraryRoot(_library_disc_root)) {
        _library_disc_root.clear();
        _library_mode_pending = 1;
        _library_disc_id = kHardDisk;
        _library_disc_title.clear();
    }
    return _library_mode_pending;
}

int ZudavEzedoro::GetLibraryDiscIdentity(std::string& id, std::string& title) {
    if (_engine_kind == kObjectEngine) {
        if (_song && _song->IsOnMachine() == S_OK) {
            id = _library_disc_id;
            title = _library_disc_title;
            return 1;
        }
    } else if (_engine_kind == kOlderEngine) {
        // A local index keeps this search from moving `_drive_index`, from which CheckLibraryDisc
        // goes on.
        int index = 0;
        const std::string root = FindLibraryDrive(index);
        const std::vector<std::string> files =
            root.empty() ? std::vector<std::string>() : FindDescriptions(root);
        if (!files.empty()) {
            id = VolumeSerial(root);
            title = ReadLibraryName(files.front());
            return 1;
        }
    }
    // With no disc the pair still gets defined values: the hard disk id, for which GenerateFile
    // asks for no disc, and an empty title.
    id = kHardDisk;
    title.clear();
    return 0;
}

void ZudavEzedoro::ReleaseSelection() {
    _preview_item = nullptr;
    _first_grouping = nullptr;
    _second_grouping = nullptr;
    _style = nullptr;
    _versions = nullptr;
    _song = nullptr;
    _player_item = nullptr;
    // The positions are valid just for the lists released above, so they go with them.
    _song_positions.clear();
    _version_positions.clear();
    _browse_mode = 0;
}

void ZudavEzedoro::ReleaseEngine() {
    _download_sink = nullptr;
    _download = nullptr;
    // Disconnected before the player is stopped, so that stopping it no longer reaches the sink.
    // The selected objects came from the engine and are released before it.
    if (_connection_point && _advise_cookie)
        _connection_point->Unadvise(_advise_cookie);
    _advise_cookie = 0;
    _connection_point = nullptr;
    if (_player)
        _player->Stop();
    _player = nullptr;
    _playback_sink = nullptr;
    ReleaseSelection();
    _engine = nullptr;
}

}  // namespace fw
