#include "model_fixture.h"

#include "app/media/assets/asset_manager.h"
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

bool KindAsset::IsEqual(const Asset* other) const {
    const auto* same = dynamic_cast<const KindAsset*>(other);
    return same && same->_type == _type && Asset::IsEqual(other);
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
    GetUndoer().Clear();
}

ModelTest::~ModelTest() {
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
