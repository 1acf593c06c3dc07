/*
 * Gives the model tests assets that need no file, functions that wrap them in clips, and the
 * set-up around a movie. KindAsset takes its type as a value, and MediaAsset adds a fixed frame
 * rate and picture size, answered through a small media file object. ModelTest installs settings
 * and view state globally before it creates the movie and takes them away after it.
 */
#include "model_fixture.h"

#include "app/model/assets/asset_manager.h"
#include "platform/archive/archive.h"

namespace fw::test {

IMPLEMENT_SERIAL(KindAsset, Asset, VERSIONABLE_SCHEMA | 1)

void KindAsset::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(_type);
    } else {
        LONG type = 0;
        ar >> type;
        _type = type;
    }
}

// A null or an asset of another class fails the cast and is unequal; otherwise the type has to
// match as well as what the base compares.
bool KindAsset::IsEqual(const Asset* other) const {
    const auto* same = dynamic_cast<const KindAsset*>(other);
    return same && same->_type == _type && Asset::IsEqual(other);
}

IMPLEMENT_SERIAL(MediaAsset, KindAsset, VERSIONABLE_SCHEMA | 1)

namespace {

// Answers a frame rate and a picture size without a file.
class FixedMedia : public MediaFile {
public:
    FixedMedia(double rate, int width, int height) : _rate(rate), _rect{0, 0, width, height} {}
    double GetRate() override { return _rate; }
    RECT GetRect() override { return _rect; }

private:
    double _rate;
    RECT _rect;
};

}  // namespace

MediaAsset::MediaAsset(const std::string& path, Timecode length, double rate, int width, int height, bool wide)
    : KindAsset(asset_type::kScene, path, 0, length), _rate(rate), _width(width), _height(height), _wide(wide) {}

void MediaAsset::Serialize(CArchive& ar) {
    KindAsset::Serialize(ar);
    if (ar.IsStoring()) {
        ar << _rate << static_cast<LONG>(_width) << static_cast<LONG>(_height) << static_cast<LONG>(_wide);
    } else {
        LONG width = 0, height = 0, wide = 0;
        ar >> _rate >> width >> height >> wide;
        _width = width, _height = height, _wide = wide != 0;
        // Drops the media object built from the old values, so the next request makes one with the
        // loaded rate and size.
        _media = nullptr;
    }
}

MediaFile* MediaAsset::GetVideoMediaFile() {
    // Made on first use and kept, so later calls return the same object; the asset holds the
    // reference.
    if (!_media) _media = new FixedMedia(_rate, _width, _height);
    return _media.Get();
}

bool MediaAsset::IsWidescreen(bool* flag) {
    // The flag is set to true whatever the shape is; the answer is the return value. A null flag
    // is allowed.
    if (flag) *flag = true;
    return _wide;
}

RefPtr<Clip> MediaScene(Timecode position, Timecode length, int32_t track, double rate, int width, int height,
                        bool wide, const std::string& path) {
    RefPtr<Asset> asset = new MediaAsset(path, length, rate, width, height, wide);
    return new Clip(asset.Get(), position, track);
}

RefPtr<Clip> MakeClip(int type, Timecode position, Timecode length, int32_t track, const std::string& path) {
    RefPtr<Asset> asset = new KindAsset(type, path, 0, length);
    return new Clip(asset.Get(), position, track);
}

ModelTest::ModelTest() {
    CloseRegistry();
    _settings.Load();
    SetSettings(&_settings);
    SetViewState(&_view);
    // As at start-up, the asset manager settles its folders before there is a movie.
    GetAssetManager().GetTemporaryFolder();
    _movie = std::make_unique<Movie>();
    // Each test starts with nothing to undo.
    GetUndoer().Clear();
}

ModelTest::~ModelTest() {
    // Undo goes first, while the movie still exists, and the movie goes before the settings and
    // view state are taken away. The global pointers lead to members of this object, so they are
    // cleared before those members are destroyed.
    GetUndoer().Clear();
    _movie.reset();
    SetViewState(nullptr);
    SetSettings(nullptr);
    CloseRegistry();
}

std::string ModelTest::HomePath(const std::string& name) const {
    return (_home.Root() / name).string();
}

}  // namespace fw::test
