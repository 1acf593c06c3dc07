/*
 * Keeps lock, mute and gain for the fixed tracks of a clip list and answers questions about track
 * ids. The table is indexed by track id and has at least eight entries from construction on,
 * because Reset fills it and loading tops it up. It travels through a binary archive or through
 * XML, and both match entries to tracks by position alone. The static functions do not touch the
 * table: they work on ids and names, and those that decide which tracks move together ask the clip
 * list for locks.
 */
#include "app/model/track_info.h"

#include <stdexcept>

#include "app/model/clip_list.h"
#include "common/xml/xml_document.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(TrackInfo, RefObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr DWORD kArchiveVersion = 1;
constexpr size_t kEntryBytes = 12;

// The position is the track id, and both name functions depend on it: a new fixed track needs its
// name at the index of its id.
constexpr const char* kFixedNames[track::kFixedTracks] = {"Video_1", "Graphic", "Audio_1", "Sound_Effect",
                                                           "Music",   "Menu",    "Video_2", "Audio_2"};

bool InFilter(int32_t filter, int32_t id) {
    const bool button = track::IsButtonTrack(id);
    switch (filter) {
        case track::kAll: return true;
        case track::kAnyAudio: return id == 2 || id == 3 || id == 4 || id == 7;
        case track::kAnyVideo: return id == 0 || id == 1 || id == 6 || button;
        case track::kPrimary: return id == 0 || id == 2;
        case track::kPlainVideo: return id == 0 || id == 1 || id == 6;
        case track::kNotMenu: return id != track::kMenu;
        case track::kMainVideo: return id == 0 || id == 6;
        case track::kMainAudio: return id == 2 || id == 7;
        case track::kOverlay: return id == 6 || id == 7;
        default: return false;
    }
}

}  // namespace

TrackInfo::TrackInfo() {
    Reset();
}

TrackInfo::TrackInfo(const TrackInfo& other) : RefObject(other) {
    Copy(other);
}

TrackInfo& TrackInfo::operator=(const TrackInfo& other) {
    // Copy resets the table before it reads the source, so an object assigned to itself would lose
    // its values without this test.
    if (this != &other) Copy(other);
    return *this;
}

TrackInfo* TrackInfo::Clone() const {
    return new TrackInfo(*this);
}

void TrackInfo::Reset() {
    _entries.assign(track::kFixedTracks, TrackAttribute{});
}

// Ends with eight entries whatever the source holds: of a loaded table with ten, the first eight
// are taken.
void TrackInfo::Copy(const TrackInfo& source) {
    Reset();
    for (size_t i = 0; i < _entries.size() && i < source._entries.size(); ++i) _entries[i] = source._entries[i];
}

// Compares the eight fixed tracks only; an entry absent on one side counts as unlocked, unmuted
// and gain 1.
bool TrackInfo::Equals(const TrackInfo& other) const {
    for (size_t i = 0; i < track::kFixedTracks; ++i) {
        const TrackAttribute a = i < _entries.size() ? _entries[i] : TrackAttribute{};
        const TrackAttribute b = i < other._entries.size() ? other._entries[i] : TrackAttribute{};
        if (!(a == b)) return false;
    }
    return true;
}

TrackAttribute* TrackInfo::GetAttribute(int32_t id) {
    if (track::IsButtonTrack(id)) return nullptr;
    const size_t index = (id >= 0 && id < track::kFixedTracks) ? static_cast<size_t>(id) : 0;
    if (index >= _entries.size()) throw std::invalid_argument("TrackInfo::GetAttribute");
    return &_entries[index];
}

const TrackAttribute* TrackInfo::GetAttribute(int32_t id) const {
    return const_cast<TrackInfo*>(this)->GetAttribute(id);
}

void TrackInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kArchiveVersion;
        ar.WriteCount(_entries.size());
        for (const TrackAttribute& entry : _entries) ar << static_cast<LONG>(entry.lock) << static_cast<LONG>(entry.mute) << entry.gain;
        return;
    }
    DWORD version = 0;
    ar >> version;
    const ULONGLONG count = ar.ReadCount();
    // Each entry is 12 bytes; a count that no archive of this kind can hold is damage.
    if (count > 0x10000) CArchiveException::Throw(CArchiveException::badIndex, ar.m_strFileName);
    // Read into a separate table, so an exception from an archive that ends early leaves the
    // current entries as they were.
    std::vector<TrackAttribute> entries(static_cast<size_t>(count));
    for (TrackAttribute& entry : entries) {
        LONG lock = 0, mute = 0;
        ar >> lock >> mute >> entry.gain;
        entry.lock = lock;
        entry.mute = mute;
    }
    // GetAttribute relies on an entry for every fixed track. An archive with five entries gets
    // three defaults added; entries beyond eight are kept.
    if (entries.size() < track::kFixedTracks) entries.resize(track::kFixedTracks);
    _entries = std::move(entries);
}

bool TrackInfo::SerializeToXml(XmlNode& parent) const {
    XmlDocument* document = parent.GetDocument();
    RefPtr<XmlElement> info = document ? document->CreateElement("TrackInfo", parent.Depth() + 1) : nullptr;
    if (!info || !info->GetDomNode()) {
        TracePrintf("TrackInfo::SerializeToXml - Cannot create element\n");
        return false;
    }
    RefPtr<XmlElement> array;
    if (!info->AppendChildElement("TrackAttributeArray", &array, true) || !array) return false;
    for (const TrackAttribute& entry : _entries) {
        RefPtr<XmlElement> item = document->CreateElement("TrackAttribute", array->Depth() + 1);
        if (!item || !item->GetDomNode()) {
            TracePrintf("TrackAttribute::SerializeToXml - Cannot create element\n");
            return false;
        }
        item->SetAttribute("Gain", entry.gain);
        item->SetAttribute("Lock", static_cast<int>(entry.lock));
        item->SetAttribute("Mute", static_cast<int>(entry.mute));
        array->AppendChild(item.Get());
    }
    array->AppendLineBreak();
    info->AppendLineBreak();
    return parent.AppendChild(info.Get());
}

// Elements are assigned by order, the first to track 0, and tracks without an element keep their
// present values. Each entry is stored as soon as it is read, so after a false result the earlier
// tracks may already have changed.
bool TrackInfo::SerializeFromXml(const XmlNode& parent) {
    RefPtr<XmlElement> info, array;
    if (!parent.FindChildElement("TrackInfo", info) || !info) return false;
    if (!info->FindChildElement("TrackAttributeArray", array) || !array) return false;
    RefPtr<XmlNodeList> children;
    if (!array->SelectNodes("*", children) || !children) return true;
    RefPtr<XmlElement> child;
    size_t index = 0;
    while (children->NextElement(child)) {
        if (index >= track::kFixedTracks) {
            TracePrintf("Too many Tracks in TrackInfo");
            return false;
        }
        float gain = 0;
        int mute = 0, lock = 0;
        if (child->GetName() != "TrackAttribute" || !child->GetAttribute("Gain", gain) ||
            !child->GetAttribute("Mute", mute) || !child->GetAttribute("Lock", lock))
            return false;
        _entries[index++] = TrackAttribute{lock, mute, gain};
    }
    return true;
}

std::string TrackInfo::GetTrackName(int32_t id) {
    if (id >= 0 && id < track::kFixedTracks) return kFixedNames[id];
    // Button tracks are counted from one in the text: 100 gives "TRACK BUTTON 1" and 199 gives
    // "TRACK BUTTON 100".
    if (track::IsButtonTrack(id)) return "TRACK BUTTON " + std::to_string(id - 99);
    switch (id) {
        case track::kAll: return "ALL";
        case track::kAnyAudio: return "ANY_AUDIO";
        case track::kAnyVideo: return "ANY_VIDEO";
        case track::kPrimary: return "PRIMARY";
        default: return "Invalid Track";
    }
}

// Knows the eight fixed names and four of the filters, in exact spelling. Button names and other
// text return false and leave `id` untouched.
bool TrackInfo::ParseTrackName(const std::string& text, int32_t& id) {
    static constexpr struct {
        const char* name;
        int32_t id;
    } kFilters[] = {{"PRIMARY", -4}, {"ANY_VIDEO", -3}, {"ANY_AUDIO", -2}, {"ALL", -1}};
    for (const auto& filter : kFilters) {
        if (text == filter.name) {
            id = filter.id;
            return true;
        }
    }
    for (int32_t i = 0; i < track::kFixedTracks; ++i) {
        if (text == kFixedNames[i]) {
            id = i;
            return true;
        }
    }
    return false;
}

int32_t TrackInfo::GetPartnerTrack(int32_t id) {
    switch (id) {
        case 0: return 2;
        case 2: return 0;
        case 6: return 7;
        case 7: return 6;
        default: return id;
    }
}

// A filter of zero or more matches just its own id, a negative one a group: button track 150
// matches -3 but not -5.
bool TrackInfo::TrackMatches(int32_t filter, int32_t id) {
    return id == filter || (filter < 0 && InFilter(filter, id));
}

// With Video_1 as master, every other unlocked track follows. With Video_2 only Audio_2 does,
// being the one other track whose partner is 6. Audio masters take nothing along, so an edit of
// the sound leaves the picture in place.
bool TrackInfo::FollowsTrack(int32_t master, int32_t id, const ClipList& list) {
    if (id == master || list.IsTrackLocked(id)) return false;
    if (master == track::kVideo1) return true;
    if (master == track::kGraphic || master == track::kVideo2 || track::IsButtonTrack(master) ||
        master == track::kAnyVideo)
        return GetPartnerTrack(id) == master;
    return false;
}

bool TrackInfo::IsPairLinked(int32_t id, const ClipList& list) {
    if (id != 0 && id != 2 && id != 6 && id != 7) return false;
    return !list.IsTrackLocked(id) && !list.IsTrackLocked(GetPartnerTrack(id));
}

bool TrackInfo::IsLinkedTrack(int32_t filter, int32_t id, const ClipList& list) {
    if (id == filter || list.IsTrackLocked(id)) return false;
    if (filter == track::kVideo1) return true;
    if (filter == track::kVideo2) return id == track::kAudio2;
    return false;
}

}  // namespace fw
