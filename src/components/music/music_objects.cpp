/*
 * Offers the music engine as COM objects: lists of styles, songs and versions, items to export,
 * and a player. An Engine makes one Library and shares it with each object it hands out, so a new
 * mode or content kind reaches those already given out, though a name list keeps the names it was
 * built with. Callers go from Engine through Grouping, Style and Song to an Item, and must call
 * Start before asking the Engine for styles. MusicPlayer stands apart from the Library: Load
 * composes an Item into a sequence, which Play then sounds.
 */
#include "components/music/music_objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/music/music_engine.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/object/connection.h"
#include "platform/object/error_info.h"
#include "platform/object/utf.h"
#include "platform/object/vector_enumerator.h"
#include "platform/ui/dialog.h"

namespace fw::music {
namespace {

constexpr const char* kModuleFile = "MusicEngine.dll";
constexpr int kFirstGroupingKind = 1;
constexpr int kItemLoaded = 1;

// What every object of one engine shares: the composer and the engine's choices.
struct Library {
    MusicEngine core;
    // Atomic, so that a call that changes one of these can run beside calls on other objects that
    // read it.
    std::atomic<bool> started{false};
    std::atomic<int> mode{kAllStyles};
    std::atomic<int> content{kContentMusic};

    std::vector<std::string> StylesOf(int grouping) const {
        // The library has nothing left to acquire, so this mode shows no styles. The other modes
        // all show the same ones.
        if (mode == kStylesToAcquire)
            return {};
        return core.Styles(grouping);
    }
    // The style's grouping, -1 when the library does not show it.
    int GroupingOf(const std::string& style) const {
        // Searches what StylesOf shows, so in the mode kStylesToAcquire each style gives -1.
        for (int grouping : {0, 1}) {
            const auto names = StylesOf(grouping);
            if (std::find(names.begin(), names.end(), style) != names.end())
                return grouping;
        }
        return -1;
    }
    std::vector<std::string> VersionsOf(const std::string& style, const std::string& song,
                                        int seconds) const {
        // A style the library does not show has no versions either, even though the composer knows
        // it.
        if (GroupingOf(style) < 0)
            return {};
        std::vector<std::string> names = core.Versions(style, song, seconds);
        // For music of 30 seconds this leaves Rhythm alone, for 5 seconds Sting. The size test
        // keeps an empty list away from front().
        if (content == kContentRhythm && names.size() > 1) {
            // The bed without melody for long lengths, the plain sting for short ones.
            const auto rhythm = std::find(names.begin(), names.end(), "Rhythm");
            names = {rhythm != names.end() ? *rhythm : names.front()};
        }
        return names;
    }
};
using LibraryPtr = std::shared_ptr<Library>;

// The caller owns the string and frees it with SysFreeString.
BSTR MakeBstr(const std::string& text) {
    return SysAllocString(Utf8ToUtf16(text).c_str());
}
std::string FromWide(const OLECHAR* text) {
    return text ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

// The first match counts, and -1 means that the name is not there.
int16_t PositionIn(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? int16_t(-1) : int16_t(found - names.begin());
}

template <class I, class T>
HRESULT Give(T* made, I** out) {
    // This reference belongs to the caller, who releases it. `out` is not checked here, so each
    // method tests it before building the object.
    made->AddRef();
    *out = made;
    return S_OK;
}

// The shared answers of a list of names.
template <class Interface, class... More>
class NameList : public ComObject<Interface, More...> {
public:
    // The names are a snapshot: a later change of mode or content kind does not alter a list
    // already handed out.
    NameList(LibraryPtr library, std::vector<std::string> names, int kind)
        : _library(std::move(library)), _names(std::move(names)), _kind(kind) {}

    HRESULT GetKind(int32_t* kind) override {
        if (!kind)
            return E_POINTER;
        *kind = _kind;
        return S_OK;
    }
    HRESULT GetCount(int16_t* count) override {
        if (!count)
            return E_POINTER;
        *count = int16_t(_names.size());
        return S_OK;
    }
    HRESULT GetName(int16_t position, BSTR* name, int32_t) override {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        // The out-argument is cleared before this test, so a bad position leaves a null string and
        // not a stale pointer.
        if (position < 0 || size_t(position) >= _names.size())
            return E_INVALIDARG;
        *name = MakeBstr(_names[size_t(position)]);
        return S_OK;
    }
    HRESULT Find(const OLECHAR* name, int16_t* position) override {
        if (!position)
            return E_POINTER;
        *position = PositionIn(_names, FromWide(name));
        // S_FALSE passes the SUCCEEDED test, so a caller must look for S_FALSE or a position of -1
        // to notice a miss.
        return *position < 0 ? S_FALSE : S_OK;
    }

protected:
    // The bounds test for subclasses, made before they index _names with a position from the
    // caller.
    bool Has(int16_t position) const { return position >= 0 && size_t(position) < _names.size(); }

    LibraryPtr _library;
    std::vector<std::string> _names;
    int _kind;
};

class Grouping;
class Style;
class Song;
class VersionList;

// One version of one song at a fixed length, kept as names and looked up again at each use. It
// goes straight to the composer, so it can still be exported after the library's mode or content
// kind has changed.
class Item final : public ComObject<IMusicItem, IMusicPosition> {
public:
    Item(LibraryPtr library, std::string style, std::string song, std::string version, int seconds)
        : _library(std::move(library)),
          _style(std::move(style)),
          _song(std::move(song)),
          _version(std::move(version)),
          _seconds(seconds) {}

    HRESULT CanExport() override {
        Composition composition;
        // Composes the whole piece and throws it away: the answer is yes just when the names and
        // the length fit together.
        return _library->core.Compose(_style, _song, _version, _seconds, &composition) ? S_OK : S_FALSE;
    }
    HRESULT GetState(int32_t* state) override {
        if (!state)
            return E_POINTER;
        *state = kItemLoaded;
        return S_OK;
    }
    // The path is only read, although it comes as a pointer to a string. The call returns after
    // the file is finished, has failed or was cancelled.
    HRESULT Export(BSTR* path, int32_t, IProcessNotify* sink, int32_t) override {
        if (!path || !*path)
            return E_POINTER;
        std::string error;
        // A failure code from the sink's Progress cancels the export; without a sink it runs to
        // the end.
        const bool made = _library->core.Export(
            _style, _song, _version, _seconds, FromWide(*path),
            [sink](double done) { return !sink || SUCCEEDED(sink->Progress(float(done))); }, &error);
        // The sink hears the same status for a failure as for a cancel; only the result code tells
        // them apart. It is told before the error information is set, so its own calls cannot
        // replace that text.
        if (sink)
            sink->Status(made ? kMusicProcessDone : kMusicProcessCancelled);
        if (made)
            return S_OK;
        // The composer leaves the text empty only when the progress callback stopped it.
        if (error.empty())
            return E_ABORT;
        // The result code says only that it failed: the reason goes with the thread's error
        // information, for the caller to tell.
        SetErrorDescription(error, u"Music engine");
        return E_FAIL;
    }

    // Of the position queries an item answers only GetVersionList. The others leave their
    // out-arguments untouched, so the result must be checked before those are read.
    HRESULT GetGrouping(IMusicGrouping**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetVersionList(IMusicVersionList** list, int16_t* position) override;
    HRESULT GetStyle(IMusicStyle**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetSecondGrouping(IMusicGrouping**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetFirstGrouping(IMusicGrouping**, int16_t*) override { return E_NOTIMPL; }

    // Lets MusicPlayer get the events without writing a file.
    bool Compose(Composition* out) const {
        return _library->core.Compose(_style, _song, _version, _seconds, out);
    }

private:
    LibraryPtr _library;
    std::string _style, _song, _version;
    int _seconds;
};

class VersionList final : public NameList<IMusicVersionList> {
public:
    // The base is built first, while style and song still hold their text; only then are they
    // moved into the members. The library is copied and not moved, because the same argument list
    // also calls through it.
    VersionList(LibraryPtr library, std::string style, std::string song, int seconds)
        : NameList(library, library->VersionsOf(style, song, seconds), 0),
          _style(std::move(style)),
          _song(std::move(song)),
          _seconds(seconds) {}

    HRESULT GetItem(int16_t position, IMusicItem** item) override {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (!Has(position))
            return E_INVALIDARG;
        // The new item keeps the version's name, not its position, so it does not depend on this
        // list.
        return Give(new Item(_library, _style, _song, _names[size_t(position)], _seconds), item);
    }

private:
    std::string _style, _song;
    int _seconds;
};

HRESULT Item::GetVersionList(IMusicVersionList** list, int16_t* position) {
    if (!list || !position)
        return E_POINTER;
    *list = nullptr;
    auto* made = new VersionList(_library, _style, _song, _seconds);
    // Taken at once, so that the Release on the failure path frees the list again.
    made->AddRef();
    // Asks the library afresh, because the content kind may have changed since the item was made.
    // An item of the version Full is missing once only Rhythm is shown; the caller then gets
    // kMusicItemGone, a null list and position -1.
    const std::vector<std::string> names = _library->VersionsOf(_style, _song, _seconds);
    *position = PositionIn(names, _version);
    if (*position < 0) {
        made->Release();
        return kMusicItemGone;
    }
    *list = made;
    return S_OK;
}

class Grouping final : public NameList<IMusicGrouping> {
public:
    // As in VersionList, the library is copied because the next argument still uses it.
    Grouping(LibraryPtr library, int grouping)
        : NameList(library, library->StylesOf(grouping),
                   grouping == 1 ? kMusicSecondGroupingKind : kFirstGroupingKind),
          _grouping(grouping) {}

    HRESULT GetStyle(int16_t position, IMusicStyle** style, int32_t) override;

private:
    int _grouping;
};

class Style final : public NameList<IMusicStyle, IMusicPosition> {
public:
    // The songs come straight from the composer, so a Style keeps its songs in every library mode.
    // The name is moved only after the base has used it.
    Style(LibraryPtr library, std::string name)
        : NameList(library, library->core.Songs(name), 0), _name(std::move(name)) {}

    HRESULT GetSong(int16_t position, IMusicSong** song) override;

    HRESULT GetGrouping(IMusicGrouping** list, int16_t* position) override {
        if (!list || !position)
            return E_POINTER;
        // For a style that is not shown the call still succeeds: it gives the list of grouping 0
        // with position -1.
        const int grouping = _library->GroupingOf(_name);
        *position = grouping < 0 ? int16_t(-1) : PositionIn(_library->StylesOf(grouping), _name);
        return Give(new Grouping(_library, grouping < 0 ? 0 : grouping), list);
    }
    HRESULT GetVersionList(IMusicVersionList**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetStyle(IMusicStyle**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetSecondGrouping(IMusicGrouping**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetFirstGrouping(IMusicGrouping**, int16_t*) override { return E_NOTIMPL; }

    const std::string& Name() const { return _name; }

private:
    std::string _name;
};

HRESULT Grouping::GetStyle(int16_t position, IMusicStyle** style, int32_t) {
    if (!style)
        return E_POINTER;
    *style = nullptr;
    if (!Has(position))
        return E_INVALIDARG;
    return Give(new Style(_library, _names[size_t(position)]), style);
}

class Song final : public ComObject<IMusicSong, IMusicPosition> {
public:
    Song(LibraryPtr library, std::string style, std::string name)
        : _library(std::move(library)), _style(std::move(style)), _name(std::move(name)) {}

    HRESULT GetMediumName(BSTR* name) override {
        if (!name)
            return E_POINTER;
        *name = MakeBstr(kLibraryMediumName);
        return S_OK;
    }
    HRESULT IsOnMachine() override { return S_OK; }
    HRESULT CanAcquire() override { return S_OK; }
    HRESULT HasLocalVersions() override { return S_FALSE; }
    HRESULT PrepareDownload() override { return S_OK; }
    HRESULT IsMediumMissing() override { return S_OK; }
    HRESULT IsAcquired() override { return S_FALSE; }
    // Acquiring, previewing and downloading all answer with this code. The two methods that return
    // an object also clear its pointer if one was passed.
    HRESULT Acquire() override { return kMusicDownloadUnavailable; }
    HRESULT GetPreview(IMusicItem** item) override {
        if (item)
            *item = nullptr;
        return kMusicDownloadUnavailable;
    }
    HRESULT StartDownload(IProcessNotify*, IUnknown** download) override {
        if (download)
            *download = nullptr;
        return kMusicDownloadUnavailable;
    }
    HRESULT MakeItem(float seconds, IMusicItem** item) override {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // Rounds down to whole seconds, so the music never outlasts the requested length: 8.9
        // becomes 8 and 7.9 becomes 7, which falls among the stings.
        const int whole = int(std::floor(seconds));
        const std::vector<std::string> versions = _library->VersionsOf(_style, _name, whole);
        // Empty for a length out of range and for a style that is not shown. 2.9 seconds becomes
        // 2, below the shortest length, and is refused.
        if (versions.empty())
            return E_INVALIDARG;
        // The first version is the default: Full or Sting, or with the rhythm content kind Rhythm
        // for long lengths.
        return Give(new Item(_library, _style, _name, versions.front(), whole), item);
    }
    HRESULT GetVersions(float seconds, IMusicVersionList** versions, int32_t) override {
        if (!versions)
            return E_POINTER;
        *versions = nullptr;
        // Only a hidden style is an error here. A length out of range gives S_OK with an empty
        // list, unlike MakeItem.
        if (_library->GroupingOf(_style) < 0)
            return kMusicItemGone;
        return Give(new VersionList(_library, _style, _name, int(std::floor(seconds))), versions);
    }

    HRESULT GetGrouping(IMusicGrouping**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetVersionList(IMusicVersionList**, int16_t*) override { return E_NOTIMPL; }
    HRESULT GetStyle(IMusicStyle** style, int16_t* position) override {
        if (!style || !position)
            return E_POINTER;
        *style = nullptr;
        *position = PositionIn(_library->core.Songs(_style), _name);
        // The composer's song list ignores the library mode, so a hidden style needs its position
        // reset. The Style object is handed out all the same.
        if (_library->GroupingOf(_style) < 0)
            *position = -1;
        return Give(new Style(_library, _style), style);
    }
    HRESULT GetSecondGrouping(IMusicGrouping** list, int16_t* position) override {
        return GroupingFor(1, list, position);
    }
    HRESULT GetFirstGrouping(IMusicGrouping** list, int16_t* position) override {
        return GroupingFor(0, list, position);
    }

private:
    // Succeeds even when the song's style belongs to the other grouping; the position is then -1.
    HRESULT GroupingFor(int grouping, IMusicGrouping** list, int16_t* position) {
        if (!list || !position)
            return E_POINTER;
        *position = PositionIn(_library->StylesOf(grouping), _style);
        return Give(new Grouping(_library, grouping), list);
    }

    LibraryPtr _library;
    std::string _style, _name;
};

HRESULT Style::GetSong(int16_t position, IMusicSong** song) {
    if (!song)
        return E_POINTER;
    *song = nullptr;
    if (!Has(position))
        return E_INVALIDARG;
    return Give(new Song(_library, _name, _names[size_t(position)]), song);
}

class Engine final : public ComObject<IMusicEngine> {
public:
    // Each engine has its own Library, so the mode and content kind of one do not affect another.
    // The objects it gives out share ownership and can outlive it.
    Engine() : _library(std::make_shared<Library>()) {}

    // Every song lies on this machine: no medium changes the library.
    HRESULT MediumArrived(OLECHAR) override { return S_OK; }
    HRESULT MediumRemoved(OLECHAR) override { return S_OK; }
    HRESULT ShowInformation(const OLECHAR* product) override {
        // Counts through the composer and not StylesOf, so the totals do not depend on the library
        // mode.
        size_t songs = 0, styles = 0;
        for (int grouping : {0, 1})
            for (const std::string& style : _library->core.Styles(grouping)) {
                ++styles;
                songs += _library->core.Songs(style).size();
            }
        const std::string text = "Background music for " + FromWide(product) + "\n\n" +
                                 std::to_string(styles) + " styles with " + std::to_string(songs) +
                                 " songs, composed to the length of each clip, from " +
                                 std::to_string(int(kShortestSeconds)) + " seconds to " +
                                 std::to_string(int(kLongestSeconds / 3600)) + " hours.";
        ::MessageBox(nullptr, text, "Music engine", MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    HRESULT SetContentKind(int32_t kind) override {
        if (kind != kContentMusic && kind != kContentRhythm)
            return E_INVALIDARG;
        // Takes effect at once for songs and items already handed out, since they share this
        // Library. Start is not needed first.
        _library->content = kind;
        return S_OK;
    }
    HRESULT SetLibraryMode(int32_t mode) override {
        // Accepts the whole range between the two constants, although only kStylesToAcquire
        // changes what is shown.
        if (mode < kAllStyles || mode > kStylesToAcquire)
            return E_INVALIDARG;
        _library->mode = mode;
        return S_OK;
    }
    HRESULT GetDefaultStyle(IMusicStyle** style, int32_t) override {
        if (!style)
            return E_POINTER;
        *style = nullptr;
        if (!_library->started)
            return E_UNEXPECTED;
        // The first style of grouping 0, or of grouping 1 if that is empty. With both empty, as in
        // the mode kStylesToAcquire, the result is E_FAIL.
        for (int grouping : {0, 1}) {
            const auto names = _library->StylesOf(grouping);
            if (!names.empty())
                return Give(new Style(_library, names.front()), style);
        }
        return E_FAIL;
    }
    HRESULT GetSecondGrouping(IMusicGrouping** list, int32_t) override { return GroupingList(1, list); }
    HRESULT GetFirstGrouping(IMusicGrouping** list, int32_t) override { return GroupingList(0, list); }
    HRESULT Start(const OLECHAR* maker, int32_t language) override {
        // The maker must be a non-empty string and the language 1 to 5. Both are checked but not
        // kept.
        if (!maker || !*maker || language < 1 || language > 5)
            return E_INVALIDARG;
        _library->started = true;
        return S_OK;
    }

private:
    HRESULT GroupingList(int grouping, IMusicGrouping** list) {
        if (!list)
            return E_POINTER;
        *list = nullptr;
        // Also tested in GetDefaultStyle: until Start has succeeded the engine gives out no
        // styles. The out-pointer is already null by then.
        if (!_library->started)
            return E_UNEXPECTED;
        return Give(new Grouping(_library, grouping), list);
    }

    LibraryPtr _library;
};

// Copies one element for VectorEnumerator. The added reference belongs to whoever receives the
// pointer.
void GivePoint(const ComPtr<IConnectionPoint>& item, IConnectionPoint** out) {
    *out = item.Get();
    item->AddRef();
}

// Plays an item through the General MIDI synthesiser, in real time, as it would sound once exported.
class MusicPlayer final : public ComObject<IMusicPlayer, IConnectionPointContainer> {
public:
    MusicPlayer() { _events = new ConnectionPoint(IPlaybackNotify::kIid, this); }
    // Members are destroyed in reverse order, so _events_on would go before _player, whose end
    // callback reads it. Dropping the player here happens while all the members still exist.
    ~MusicPlayer() override { _player.reset(); }

    HRESULT Play() override {
        std::lock_guard lock(_mutex);
        // Load must have succeeded first.
        if (!_sequence)
            return E_UNEXPECTED;
        // The player is made at the first Play after a Load and then kept, so its position lasts
        // from one Play to the next.
        if (!_player) {
            _player = std::make_unique<midi::Player>(_sequence);
            // This callback does not take _mutex; it touches only the atomic switch and the
            // connection point.
            _player->SetOnEnd([this] { Fire(1); });
        }
        // Starts from the current position, so Play after Stop goes on where the music paused;
        // Rewind takes it back to the start.
        return _player->Play(_player->Position(), _sequence->length_ms) ? S_OK : E_FAIL;
    }
    HRESULT Stop() override {
        std::lock_guard lock(_mutex);
        // A second Stop finds nothing playing and sends no event. The value 0 tells sinks that the
        // music was stopped, 1 that it reached its end.
        if (_player && _player->IsPlaying()) {
            _player->Pause();
            Fire(0);
        }
        return S_OK;
    }
    HRESULT IsPlaying() override {
        std::lock_guard lock(_mutex);
        return _player && _player->IsPlaying() ? S_OK : S_FALSE;
    }
    HRESULT Rewind(int32_t) override {
        std::lock_guard lock(_mutex);
        // Before the first Play there is no player to move, and the call still succeeds.
        if (_player)
            _player->Seek(0);
        return S_OK;
    }
    HRESULT Load(IMusicItem* item) override {
        std::lock_guard lock(_mutex);
        // The old piece goes before the new one is looked at, so after a failed Load nothing is
        // loaded and Play answers E_UNEXPECTED. A null item uses this to unload.
        _player.reset();
        _sequence.reset();
        if (!item)
            return S_OK;
        // The events are taken from the Item class itself and not through its interface, so
        // another implementation of IMusicItem is refused.
        auto* ours = dynamic_cast<Item*>(item);
        Composition composition;
        if (!ours || !ours->Compose(&composition))
            return E_INVALIDARG;
        // The sequence is const and shared with the player. The item is not kept, so the caller
        // may release it after Load.
        _sequence = std::make_shared<const midi::Sequence>(std::move(composition.sequence));
        return S_OK;
    }
    HRESULT EnableEvents(int32_t on) override {
        // Events are off until this is called. No lock is needed, as the flag is atomic.
        _events_on = on != 0;
        return S_OK;
    }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        if (!points)
            return E_POINTER;
        using Enumerator =
            VectorEnumerator<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*, GivePoint>;
        // The enumerator holds the single connection point of this object and starts at position
        // 0.
        auto* made = new Enumerator({ComPtr<IConnectionPoint>(_events.Get())}, 0);
        made->AddRef();
        *points = made;
        return S_OK;
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (iid != IPlaybackNotify::kIid)
            return CONNECT_E_NOCONNECTION;
        *point = _events.Get();
        // The caller releases this reference.
        _events->AddRef();
        return S_OK;
    }

private:
    void Fire(int32_t reached_end) {
        if (!_events_on)
            return;
        // The cast from IUnknown relies on the connection point having been created for
        // IPlaybackNotify, so its sinks are taken to be of that type.
        for (const ComPtr<IUnknown>& sink : _events->Sinks())
            if (auto* notify = static_cast<IPlaybackNotify*>(sink.Get()))
                notify->Ended(reached_end);
    }

    std::mutex _mutex;
    ComPtr<ConnectionPoint> _events;
    std::shared_ptr<const midi::Sequence> _sequence;
    std::unique_ptr<midi::Player> _player;
    std::atomic<bool> _events_on{false};
};

// The two classes that callers can create by their class id; the other objects come only from an
// Engine's methods.
const ClassEntry kClasses[] = {{CLSID_MusicEngine, "Talverne Music Engine", CreatePlain<Engine>},
                               {CLSID_MusicPlayer, "Talverne Music Player", CreatePlain<MusicPlayer>}};
const ModuleRecord kModule{kModuleFile, kClasses, {}};
// Built during static initialisation from kModule, which in turn refers to kClasses, so the three
// definitions stay in this order.
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& MusicEngineModule() {
    return kModule;
}

}  // namespace fw::music
