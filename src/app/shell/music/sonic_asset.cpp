/*
 * Holds a piece of music as five descriptive texts and has the music client generate an audio file
 * from them to fit a clip's length. NeedsPreparation checks whether the current file still serves
 * the clip, Prepare replaces it when it doesn't, and GetWorkingMedia opens the result on first
 * use. Archives keep the generated path and length; XML keeps the path but not the length.
 */
#include "app/shell/music/sonic_asset.h"

#include "app/foundation/astring.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/shell/music/music_client.h"
#include "common/xml/xml_node.h"
#include "platform/system/files.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(SonicAsset, WaveAsset, VERSIONABLE_SCHEMA | 2)
FW_IMPLEMENT_MEMCLASS(SonicAsset, "SonicAsset")

SonicAsset::SonicAsset() = default;

SonicAsset::SonicAsset(const std::string& style, const std::string& cue, const std::string& version,
                       const std::string& disc_id, const std::string& disc_title)
    : _style(style), _cue(cue), _version(version), _disc_id(disc_id), _disc_title(disc_title) {}

// The five texts are copied here, but not the generated file, its length or the failure flag.
SonicAsset::SonicAsset(const SonicAsset& other)
    : WaveAsset(other),
      _style(other._style),
      _cue(other._cue),
      _version(other._version),
      _disc_id(other._disc_id),
      _disc_title(other._disc_title) {}

SonicAsset::~SonicAsset() {
    _generated_file.clear();
    _working = nullptr;
}

RefObject* SonicAsset::Clone() const {
    return new SonicAsset(*this);
}

void SonicAsset::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    if (ar.IsStoring()) {
        ar << _style << _cue << _version << _disc_id << _disc_title;
        ar << _generated_file << int32_t(_generated_length);
        return;
    }
    ar >> _style >> _cue >> _version >> _disc_id >> _disc_title;
    // Schema 1 data ends after the five texts, so reading on would consume bytes belonging to
    // whatever follows in the archive.
    if (ar.GetObjectSchema() < 2)
        return;
    int32_t length = 0;
    ar >> _generated_file >> length;
    _generated_length = length;
}

std::string SonicAsset::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kSonicKind);
}

std::string SonicAsset::GetDisplayName(const Clip*) const {
    return _cue + " [" + _version + "]";
}

MediaFile* SonicAsset::GetWorkingMedia() {
    if (_generated_file.empty())
        return nullptr;
    if (!_working)
        _working = MediaFile::OpenCached(_generated_file, kAudioStream, 0);
    // Media that is not open is dropped, so the caller gets null and the next call tries to open
    // the file again.
    if (_working && !_working->IsOpen())
        _working = nullptr;
    return _working.Get();
}

void SonicAsset::SetFile(const std::string& path, int index) {
    if (index != 0)
        return;
    // Without this release, GetWorkingMedia would go on returning media opened from the previous
    // path.
    ReleaseMedia();
    _generated_file = path;
}

// Also changes state: a generated file that has vanished from disk is forgotten. A null clip
// counts as needing preparation.
bool SonicAsset::NeedsPreparation(const Clip* clip) {
    if (!_generated_file.empty() && !GetFileInfo(_generated_file)) {
        ReleaseMedia();
        _generated_file.clear();
        _generated_length = 0;
    }
    if (_generated_file.empty() || clip == nullptr)
        return true;
    // A compound's clip plays from the start of the music: a longer file serves a shorter clip.
    if (clip->IsInCompound())
        return clip->GetDuration(false) > _generated_length;
    // Elsewhere the length must match exactly: with 10 seconds generated, an 8-second clip needs
    // new music here but not inside a compound.
    return clip->GetDuration(false) != _generated_length;
}

// Returns true only when a new file was made. A failure is remembered, so later calls give up at
// once until one passes force.
bool SonicAsset::Prepare(Clip* clip, bool force) {
    if (force)
        _failed = false;
    if (_failed || clip == nullptr || !NeedsPreparation(clip))
        return false;
    ReleaseMedia();
    _generated_length = clip->GetDuration(false);
    _generated_file =
        GetZudavEzedoro()->GenerateFile(_style, _cue, _version, _generated_length, _disc_id, _disc_title);
    if (_generated_file.empty()) {
        _failed = true;
        return false;
    }
    SetDuration(_generated_length);
    return true;
}

bool SonicAsset::WriteToXml(XmlNode* element) {
    if (element == nullptr)
        return false;
    WriteClipXml(element, _generated_file, GetWorkingMedia());
    const struct {
        const char* name;
        const std::string& value;
    } texts[] = {{"Style", _style},
                 {"Cue", _cue},
                 {"Version", _version},
                 {"CDId", _disc_id},
                 {"CDIdText", _disc_title}};
    // Empty texts are left out, and ReadFromXml leaves a field unchanged when its element is
    // absent.
    for (const auto& text : texts)
        if (!text.value.empty())
            element->AppendChild(text.name, text.value);
    return true;
}

bool SonicAsset::ReadFromXml(XmlNode* element) {
    if (element == nullptr)
        return false;
    std::string text;
    if (ReadClipXml(element, &text))
        SetFile(text, 0);
    // The generated length is not stored: the first playback makes the file again.
    _generated_length = 0;
    // A length of zero fails both length tests in NeedsPreparation for any clip longer than zero.
    const struct {
        const char* name;
        std::string* value;
    } texts[] = {{"Style", &_style},
                 {"Cue", &_cue},
                 {"Version", &_version},
                 {"CDId", &_disc_id},
                 {"CDIdText", &_disc_title}};
    for (const auto& field : texts) {
        text.clear();
        if (element->GetChildText(field.name, text))
            *field.value = text;
    }
    return true;
}

}  // namespace fw
