/*
 * Writes clips and tracks as XML elements and reads them back. On the way out ClipList goes
 * through the tracks in a fixed order, and each clip adds one element with its asset, pan lists
 * and effects inside. On the way in each track is found by its Id, and each child element becomes
 * a new clip, whose asset must exist before its remaining data can be read. Values equal to their
 * default are mostly not written, and the reader leaves a clip's value alone when the element or
 * attribute is absent.
 */
#include <cmath>

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "app/model/clip_list.h"
#include "app/model/pan_list.h"
#include "app/model/movie.h"
#include "common/xml/xml_document.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// The element and asset word of a clip by its asset kind; null element for kinds without one.
struct ClipElement {
    const char* element;
    const char* asset_word;
};

ClipElement ElementFor(int kind) {
    switch (kind) {
        case asset_type::kScene: return {"Clip", "Scene"};
        case asset_type::kGraphic: return {"Clip", "Graphic"};
        case asset_type::kWave: return {"Clip", "Audio"};
        case asset_type::kMidi: return {"Clip", "Midi"};
        case asset_type::kCd: return {"Clip", "CD"};
        case asset_type::kSonic: return {"Clip", "SmartSound"};
        case asset_type::kMp3: return {"Clip", "MP3"};
        case asset_type::kTransition: return {"Transition", nullptr};
        case asset_type::kDiscMenu: return {"Menu", nullptr};
        case asset_type::kDiscChapter: return {"Chapter", nullptr};
        case asset_type::kDiscJump: return {"MenuReturn", nullptr};
        default: return {nullptr, nullptr};
    }
}

// Maps the asset words that ElementFor writes to the classes created on reading. A word changed in
// one place must be changed in the other, or the clip is dropped on loading.
constexpr struct {
    const char* word;
    const char* class_name;
} kAssetWords[] = {
    {"Scene", "Scene"},   {"Graphic", "GraphicAsset"}, {"Audio", "WaveAsset"}, {"SmartSound", "SonicAsset"},
    {"MP3", "MP3Asset"},  {"CD", "CdAsset"},           {"Midi", "MidiAsset"},
};

// The type names are matched exactly, including case and spaces, against the Type element of a
// transition. They belong to the file format, while the class names must be registered for
// CreateObject to find them.
constexpr struct {
    const char* type_name;
    const char* class_name;
} kTransitionKinds[] = {
    {"Transition", "Transition"},
    {"Rectangle Wipe", "RectangleWipe"},
    {"QFX", "QfxTransition"},
    {"Circle Wipe", "CircleWipe"},
    {"Diamond Wipe", "DiamondWipe"},
    {"Diagonal Wipe", "DiagonalWipe"},
    {"Matrix Wipe", "MatrixWipe"},
    {"Blinds Wipe", "BlindsWipe"},
    {"Slats Wipe", "SlatsWipe"},
    {"Horizontal Streak Wipe", "HorizontalStreak"},
    {"Vertical Streak Wipe", "VerticalStreak"},
    {"Horizontal Snake Wipe", "HorizontalSnake"},
    {"Vertical Snake Wipe", "VerticalSnake"},
    {"Checkerboard Wipe", "CheckerboardWipe"},
    {"Clock Wipe", "ClockWipe"},
    {"Spiral Wipe", "SpiralWipe"},
    {"Bitmap Wipe", "BitmapWipe"},
    {"Pattern Wipe", "PatternWipe"},
};

// A new asset of a registered class, or none when the class is not there or is no asset.
RefPtr<Asset> MakeAsset(const char* class_name) {
    CObject* object = CRuntimeClass::CreateObject(class_name);
    if (!object) return nullptr;
    // CreateObject can return any registered class, so the cast checks the type. An object that is
    // no asset is deleted here because nobody else owns it.
    Asset* asset = dynamic_cast<Asset*>(object);
    if (!asset) {
        delete object;
        return nullptr;
    }
    return asset;
}

std::string LongTime(Timecode time) {
    return time.FormatLong();
}

// Returns false for a missing or empty attribute and then leaves time as it was, so callers can
// tell "not given" from a time of zero.
bool ReadTime(const XmlNode& node, const char* attribute, Timecode& time) {
    std::string text;
    if (!node.GetAttribute(attribute, text) || text.empty()) return false;
    time = Timecode(text.c_str());
    return true;
}

bool ReadChildTime(const XmlNode& node, const char* child, Timecode& time) {
    std::string text;
    if (!node.GetChildText(child, text) || text.empty()) return false;
    time = Timecode(text.c_str());
    return true;
}

}  // namespace

// Returns false for kinds without an element as well as for real failures; AppendXmlTrack simply
// goes on with the next clip in both cases.
bool Clip::AppendXmlClip(XmlNode& track_element) {
    const ClipElement names = ElementFor(GetAssetType());
    if (!names.element) return false;
    XmlDocument* document = track_element.GetDocument();
    RefPtr<XmlElement> element = document ? document->CreateElement(names.element, track_element.Depth() + 1) : nullptr;
    if (!element || !element->GetDomNode()) {
        TracePrintf("Clip::AppendXmlClip - Cannot create clip node.\n");
        return false;
    }
    const std::string name = names.element;
    element->SetAttribute("Position", LongTime(_position));
    // Chapters and menu returns carry only a position, and the reader accepts a clip without a
    // duration.
    if (name != "Chapter" && name != "MenuReturn") element->SetAttribute("Duration", LongTime(_source_duration));
    if (names.asset_word) element->SetAttribute("Asset", names.asset_word);
    // From here on defaults are left out: link 0, mark-in 0 and speed 1 write nothing.
    if (_link_id != 0) element->SetAttribute("LinkId", static_cast<int>(_link_id));
    if (_mark_in != 0) element->AppendChild("MarkIn", LongTime(_mark_in));
    if (_speed != 1.0f) element->AppendChild("Speed", _speed);
    if (_asset) _asset->WriteToXml(element.Get());
    if (_thumbnail_offset != 0 && TrackInfo::TrackMatches(track::kAnyVideo, _track))
        element->AppendChild("ThumbnailOffset", LongTime(_thumbnail_offset));
    if (!_comment.empty()) element->AppendChild("Comment", _comment);
    // Pan lists are written only for audio tracks, the same condition under which ReadXmlClip
    // creates and reads them.
    if (TrackInfo::TrackMatches(track::kAnyAudio, _track)) {
        for (int i = 0; i < kPanLists; ++i) {
            if (_pan_lists[i]) _pan_lists[i]->AppendXmlPanList(i, *element);
        }
    }
    if (_effects) _effects->AppendXmlEffectList(*element);
    if (element->HasChildNodes()) element->AppendLineBreak();
    return track_element.AppendChild(element.Get());
}

// Picks the asset class from the element name and, for Clip, from its Asset word. The result says
// whether the clip has an asset afterwards, so an unknown word on a new clip gives false.
bool Clip::ReadXmlAsset(const std::string& element_name, const XmlElement& element) {
    if (element_name == "Clip") {
        std::string word;
        element.GetAttribute("Asset", word);
        for (const auto& entry : kAssetWords) {
            if (word == entry.word) {
                if (RefPtr<Asset> asset = MakeAsset(entry.class_name)) _asset = asset;
                break;
            }
        }
    } else if (element_name == "Transition") {
        ReadXmlTransition(element);
    } else if (element_name == "Menu" || element_name == "Chapter" || element_name == "MenuReturn") {
        const char* class_name = element_name == "Menu" ? "DiscMenu" : element_name == "Chapter" ? "DiscChapter" : "DiscJump";
        if (RefPtr<Asset> asset = MakeAsset(class_name)) _asset = asset;
    }
    return _asset != nullptr;
}

bool Clip::ReadXmlTransition(const XmlElement& element) {
    RefPtr<XmlElement> type;
    if (!element.FindChildElement("Type", type) || !type) return _asset != nullptr;
    std::string name;
    type->GetAttribute("Base", name);
    // The Base attribute wins; the element's text is used only when Base is missing or empty.
    if (name.empty()) type->GetText(name);
    for (const auto& entry : kTransitionKinds) {
        if (name == entry.type_name) {
            if (RefPtr<Asset> asset = MakeAsset(entry.class_name)) _asset = asset;
            break;
        }
    }
    return _asset != nullptr;
}

// Position and a readable asset are required, everything else is optional. On false the clip may
// already hold its track, position or asset, so the caller should discard it, as ReadXmlTrack
// does.
bool Clip::ReadXmlClip(const XmlElement& element, int32_t track) {
    _track = track;
    Timecode position;
    if (!ReadTime(element, "Position", position)) return false;
    _position = position;
    // Must come before ReadFromXml, because it creates the _asset that the next line dereferences.
    if (!ReadXmlAsset(element.GetName(), element)) return false;
    if (!_asset->ReadFromXml(const_cast<XmlElement*>(&element))) return false;
    Timecode value;
    if (ReadTime(element, "Duration", value)) SetDuration(value, false);
    int link = 0;
    if (element.GetAttribute("LinkId", link)) _link_id = link;
    if (ReadChildTime(element, "MarkIn", value)) SetMarkIn(value);
    float speed = 1.0f;
    // Text that parses to infinity or not-a-number is refused, since such a speed would spoil
    // every time computed from it.
    if (element.GetChildFloat("Speed", speed) && std::isfinite(speed)) SetSpeed(speed, true);
    if (ReadChildTime(element, "ThumbnailOffset", value)) SetThumbnailOffset(value);
    std::string comment;
    if (element.GetChildText("Comment", comment)) _comment = comment;
    if (TrackInfo::TrackMatches(track::kAnyAudio, track)) {
        CreatePanLists();
        RefPtr<XmlElement> child;
        // Entry i is read into _pan_lists[i], the same index that AppendXmlClip passes when
        // writing, so the order must not change.
        const char* patterns[kPanLists] = {"VolumeList", "PanList[@Type = 'LeftRight']", "PanList[@Type = 'FrontRear']"};
        for (int i = 0; i < kPanLists; ++i) {
            if (_pan_lists[i] && element.FindChildElement(patterns[i], child) && child)
                _pan_lists[i]->ReadXmlPanList(*child);
        }
    }
    RefPtr<XmlElement> effects;
    if (element.FindChildElement("EffectList", effects) && effects) {
        GetEffectList(true)->ReadXml(*effects);
    }
    return true;
}

// ---- Clip list ---------------------------------------------------------------------------------

namespace {

// Order in which tracks are written and read. A track id missing here is not loaded by ReadXml.
constexpr int32_t kTrackOrder[] = {track::kVideo1, track::kVideo2, track::kGraphic,      track::kAudio1,
                                   track::kAudio2, track::kSoundEffect, track::kMusic, track::kMenu};

}  // namespace

bool ClipList::AppendXml(XmlNode& parent, bool with_all) {
    bool result = true;
    for (int32_t id : kTrackOrder) {
        if (!AppendXmlTrack(id, parent)) {
            result = false;
            break;
        }
    }
    if (with_all) result = AppendXmlTrack(track::kAll, parent);
    parent.AppendLineBreak();
    return result;
}

bool ClipList::AppendXmlTrack(int32_t id, XmlNode& parent) {
    // The first video and audio tracks are written even when empty, which keeps their lock, mute
    // and gain. Other tracks need at least one clip, and leaving one out counts as success.
    bool written = id == track::kVideo1 || id == track::kAudio1;
    if (!written) written = id == track::kAll ? !_clips.empty() : CountClips(id, 0, 0) > 0;
    if (!written) return true;

    const char* type = nullptr;
    // kAll is ruled out explicitly so that it reaches its own branch and is not taken for a video
    // or audio track.
    if (id != track::kAll && TrackInfo::TrackMatches(track::kAnyVideo, id))
        type = "Video";
    else if (id != track::kAll && TrackInfo::TrackMatches(track::kAnyAudio, id))
        type = "Audio";
    else if (id == track::kMenu)
        type = "Menu";
    else if (id == track::kAll)
        type = "All";
    else
        return false;

    XmlDocument* document = parent.GetDocument();
    RefPtr<XmlElement> element = document ? document->CreateElement("Track", parent.Depth() + 1) : nullptr;
    if (!element || !element->GetDomNode()) {
        TracePrintf("ClipList::AppendXmlTrack - Cannot create track node.\n");
        return false;
    }
    element->SetAttribute("Id", TrackName(id));
    element->SetAttribute("Type", type);
    if (id != track::kAll) {
        element->SetAttribute("Lock", IsTrackLocked(id));
        // string_view compares the characters; comparing the bare pointers would compare
        // addresses.
        if (std::string_view(type) == "Video") {
            Movie* movie = Movie::GetCurrent();
            element->SetAttribute("AspectRatio", movie && movie->GetAspect() == 1 ? "16x9" : "4x3");
        } else if (std::string_view(type) == "Audio") {
            element->SetAttribute("Mute", IsTrackMuted(id));
            element->SetAttribute("Gain", GetTrackGain(id));
        }
    }
    bool any = false;
    ClipIterator it(*this, id);
    for (Clip* clip = it.Current(); clip; clip = it.Next()) {
        // The kAll element takes only clips assigned to kAll itself, so clips with a track of
        // their own are not written twice.
        if (id == track::kAll && clip->GetTrack() != track::kAll) continue;
        any |= clip->AppendXmlClip(*element);
    }
    if (any) element->AppendLineBreak();
    return parent.AppendChild(element.Get());
}

bool ClipList::ReadXml(const XmlNode& parent) {
    RemoveAll();
    bool all = true;
    // With &= the call runs even after an earlier false, so one missing track does not keep the
    // others from loading.
    for (int32_t id : kTrackOrder) all &= ReadXmlTrack(id, parent);
    return all;
}

bool ClipList::ReadXmlTrack(int32_t id, const XmlNode& parent) {
    RefPtr<XmlElement> element;
    const std::string pattern = "Track[@Id = '" + TrackName(id) + "']";
    if (!parent.FindChildElement(pattern, element) || !element) return false;
    RefPtr<XmlNodeList> children;
    // The menu track holds chapters and menu returns, while Menu elements are looked for on the
    // other tracks.
    const char* selection = id == track::kMenu ? "Chapter | MenuReturn" : "Clip | Transition | Menu";
    if (!element->SelectNodes(selection, children)) return false;
    RefPtr<XmlElement> child;
    while (children && children->NextElement(child)) {
        RefPtr<Clip> clip = new Clip;
        // A clip that cannot be read is released with its RefPtr, and the rest of the track still
        // loads.
        if (clip->ReadXmlClip(*child, id)) AddTail(clip.Get());
    }
    bool flag = false;
    if (element->GetAttribute("Lock", flag)) SetTrackLocked(id, flag);
    if (TrackInfo::TrackMatches(track::kAnyAudio, id)) {
        if (element->GetAttribute("Mute", flag)) SetTrackMuted(id, flag);
        float gain = 1.0f;
        if (element->GetAttribute("Gain", gain)) SetTrackGain(id, gain);
    }
    return true;
}

}  // namespace fw
