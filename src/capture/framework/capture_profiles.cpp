/*
 * Turns tables of profile descriptions into XML text, and reads such text back into the list of
 * profiles that a capturer offers. ProfileText serialises one ProfileDocument; ProfileTable does
 * so for a whole table when it is constructed and afterwards answers lookups by resource id.
 * BuildProfileList goes the other way: it fetches each text through the ProfileResources
 * interface, parses it and keeps the entries whose root attributes are complete. WriteProfileText
 * sends a stored text to a stream without parsing it.
 */
#include "capture/framework/capture_profiles.h"

#include <optional>

#include "capture/framework/param_model.h"
#include "common/xml/xml_document.h"
#include "platform/object/stream.h"

namespace fw::capture {
namespace {

// The position in this array is the number stored in CaptureProfile::video_standard, so the order
// is fixed: "PAL" gives 1 and "PAL-N" gives 4.
const char* const kStandardNames[] = {"NTSC", "PAL", "SECAM", "PAL-M", "PAL-N"};

using Elements = std::vector<std::pair<std::string_view, std::string_view>>;

// The order of the pairs is the order of the elements in the document, because ProfileText writes
// them as they stand. An empty peak and a false prefilter leave their elements out altogether, so
// a row with no peak has Bitrate directly after RateControl.
Elements MpegVideo(std::string_view encoding, std::string_view size, std::string_view rate_control,
                   std::string_view peak, std::string_view bitrate, bool prefilter) {
    Elements video{{"EncodingFormat", encoding}, {"Resolution", size}, {"FrameRate", "29.97"},
                   {"RateControl", rate_control}};
    if (!peak.empty())
        video.emplace_back("PeakBitrate", peak);
    video.emplace_back("Bitrate", bitrate);
    video.emplace_back("FrameFormat", "Interlaced");
    video.emplace_back("AspectRatio", "4x3");
    if (prefilter)
        video.emplace_back("Prefilter", "true");
    return video;
}

Elements MpegAudio(std::string_view rate) {
    return {{"EncodingFormat", "MP2"}, {"Bitrate", "224000"}, {"Channels", "2"},
            {"SampleRate", rate},      {"ChannelCoding", "Stereo"}, {"SampleSize", "16"}};
}

// Must stay above kStandard: objects of one source file are initialised in the order of their
// definitions, and the AVI rows copy this list while the table is being built.
const Elements kAviAudio{{"EncodingFormat", "PCM"}, {"Channels", "2"}, {"SampleRate", "48000"}, {"SampleSize", "16"}};

// The last pair differs by encoding, so the caller passes its name too: the DV rows state a
// Bitrate, the MJPEG rows an EncodingQuality.
Elements AviVideo(std::string_view encoding, std::string_view size, std::string_view rate, std::string_view name,
                  std::string_view value) {
    return {{"EncodingFormat", encoding}, {"Resolution", size}, {"FrameRate", rate}, {name, value}};
}

// The views in these rows point at string literals, so copies of a row stay valid for the whole
// run. The trailing true of the AVI rows sets lone_cr. StandardMpegProfilesFrom relies on 105 to
// 110 being exactly the MPEG rows.
const std::vector<ProfileDocument> kStandard{
    {105, "MPEG", "High quality (DVD)", "DVD Compatible", 3, "{5CCCAF0B-8480-498b-8F81-94F76C214D6D}", "NTSC",
     "MPEG2 PS", "DVD", MpegVideo("MPEG2", "720x480", "VBR", "8000000", "6000000", false), MpegAudio("48000")},
    {106, "MPEG", "Medium quality (SVCD)", "SVCD Compatible", 2, "{B1AC5609-3969-4727-97C9-52A4711BB90A}", "NTSC",
     "MPEG2 PS", "SVCD", MpegVideo("MPEG2", "480x480", "VBR", "2500000", "2400000", false), MpegAudio("44100")},
    {107, "MPEG", "Low quality (Video CD)", "VideoCD", 1, "{EF797A75-AA01-4ae8-8981-50503317F193}", "NTSC",
     "MPEG1 SS", "VCD", MpegVideo("MPEG1", "352x240", "CBR", "", "1150000", true), MpegAudio("44100")},
    {108, "MPEG", "High quality (DVD)", "DVD Compatible", 3, "{5989F0CC-76C0-4cfc-80CD-293813206F8A}", "PAL",
     "MPEG2 PS", "DVD", MpegVideo("MPEG2", "720x576", "VBR", "8000000", "6000000", false), MpegAudio("48000")},
    {109, "MPEG", "Medium quality (SVCD)", "SVCD Compatible", 2, "{1ED5DB28-C777-4d80-B889-46ADAF1413D1}", "PAL",
     "MPEG2 PS", "SVCD", MpegVideo("MPEG2", "480x576", "VBR", "2500000", "2400000", false), MpegAudio("44100")},
    {110, "MPEG", "Low quality (Video CD)", "VideoCD", 1, "{2CEA3146-7D3C-4059-AB69-15D11E6BB070}", "PAL",
     "MPEG1 SS", "VCD", MpegVideo("MPEG1", "352x288", "CBR", "", "1150000", true), MpegAudio("44100")},
    {111, "AVI", "Best", "Full DV quality", 3, "{5D32690D-DEC9-4a1c-825D-EAF91637B82C}", "NTSC", "AVI", "None",
     AviVideo("DV", "720x480", "29.97", "Bitrate", "28800000"), kAviAudio, true},
    {112, "AVI", "Best", "M-JPEG Best", 3, "{642394CE-1870-47f8-9C9B-D59DA28524B0}", "NTSC", "AVI", "None",
     AviVideo("MJPEG", "720x480", "29.97", "EncodingQuality", "19"), kAviAudio, true},
    {113, "AVI", "Better", "M-JPEG Better", 2, "{7C6FBE54-CCDA-4ec7-852B-C650EF306A76}", "NTSC", "AVI", "None",
     AviVideo("MJPEG", "720x480", "29.97", "EncodingQuality", "16"), kAviAudio, true},
    {114, "AVI", "Good", "M-JPEG Good", 1, "{290EAC6C-2B44-4a27-AB9C-D5B3A524788C}", "NTSC", "AVI", "None",
     AviVideo("MJPEG", "352x240", "29.97", "EncodingQuality", "16"), kAviAudio, true},
    {115, "AVI", "Best", "Full DV quality", 3, "{8F25AA84-AEA4-4f17-B098-1981747CE468}", "PAL", "AVI", "None",
     AviVideo("DV", "720x576", "25", "Bitrate", "28800000"), kAviAudio, true},
    {116, "AVI", "Best", "M-JPEG Best", 3, "{27FC91C1-BF5F-4337-96C9-6D6BD2C428D1}", "PAL", "AVI", "None",
     AviVideo("MJPEG", "720x576", "25", "EncodingQuality", "19"), kAviAudio, true},
    {117, "AVI", "Better", "M-JPEG Better", 2, "{84BFD8EC-C654-4c1e-BC0E-E76E7FE84E11}", "PAL", "AVI", "None",
     AviVideo("MJPEG", "720x576", "25", "EncodingQuality", "16"), kAviAudio, true},
    {118, "AVI", "Good", "M-JPEG Good", 1, "{5EFE16C1-482A-4713-A975-BBC4392940A5}", "PAL", "AVI", "None",
     AviVideo("MJPEG", "352x288", "25", "EncodingQuality", "16"), kAviAudio, true},
};

// Without a root element the result is an empty string, which BuildProfileList treats as a missing
// attribute.
std::string Attribute(const XmlDocument& document, const char* name) {
    std::string text;
    if (document.root)
        document.root->GetAttribute(name, text);
    return text;
}

}  // namespace

// Values are inserted as they are, with no escaping, so a row must hold text that can already
// stand inside an XML attribute or element.
std::string ProfileText(const ProfileDocument& document) {
    const std::string end = document.lone_cr ? "\r" : "\r\n";
    const auto line = [&](int depth, std::string_view text) {
        return std::string(static_cast<size_t>(depth), '\t') + std::string(text) + end;
    };
    const auto leaf = [&](int depth, std::string_view name, std::string_view value) {
        std::string element = "<";
        element.append(name).append(">").append(value).append("</").append(name).append(">");
        return line(depth, element);
    };
    std::string text = line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    text += line(0, "<ParameterSet xmlns:xsi=\"" + std::string(kXmlSchemaInstanceNamespace) +
                        "\" xsi:noNamespaceSchemaLocation=\"CaptureParameterSet.xsd\" ProfileClass=\"" +
                        std::string(document.profile_class) + "\" ProfileName=\"" + std::string(document.name) +
                        "\" ProfileDescription=\"" + std::string(document.description) + "\" ProfileRank=\"" +
                        std::to_string(document.rank) + "\" ProfileId=\"" + std::string(document.profile_id) +
                        "\">");
    text += leaf(1, "VideoStandard", document.standard);
    text += leaf(1, "MuxFormat", document.mux);
    text += leaf(1, "FormatConstraint", document.constraint);
    text += line(1, "<Video>");
    for (const auto& [name, value] : document.video)
        text += leaf(2, name, value);
    text += line(1, "</Video>");
    text += line(1, "<Audio>");
    for (const auto& [name, value] : document.audio)
        text += leaf(2, name, value);
    text += line(1, "</Audio>");
    text += line(0, "</ParameterSet>");
    return text;
}

// Each text is rendered here once and _texts does not change afterwards, so the pointers that Find
// hands out stay valid as long as the table lives.
ProfileTable::ProfileTable(std::span<const ProfileDocument> documents) {
    for (const ProfileDocument& document : documents)
        _texts.emplace_back(document.resource, ProfileText(document));
}

// Searches in table order, so of two documents with the same id the first one answers.
const std::string* ProfileTable::Find(WORD id) const {
    for (const auto& [resource, text] : _texts)
        if (resource == id)
            return &text;
    return nullptr;
}

// Keeps the order of the ids and does not merge duplicates. An entry that cannot be used is
// skipped, while the 0 entry or a failure to create the parser ends the list with what was
// gathered so far.
std::vector<CaptureProfile> BuildProfileList(std::span<const ULONG> resource_ids, const ProfileResources& resources) {
    std::vector<CaptureProfile> profiles;
    for (const ULONG entry : resource_ids) {
        if (entry == 0)
            break;
        // The end test above looks at the full value and the lookup at the low half: 0x00010069 is
        // looked up as 0x69, which is 105, and 0x00010000 is looked up as id 0 without ending the
        // list.
        const WORD id = static_cast<WORD>(entry & 0xFFFF);
        const std::string* text = resources.Find(id);
        if (!text)
            continue;
        XmlDocument document;
        if (FAILED(document.CreateDom()))
            break;
        if (!document.LoadXml(*text))
            continue;
        CaptureProfile profile;
        profile.resource = id;
        profile.name = Attribute(document, "ProfileName");
        profile.profile_class = Attribute(document, "ProfileClass");
        profile.rank = static_cast<ULONG>(LeadingNumber(Attribute(document, "ProfileRank")));
        const std::string profile_id = Attribute(document, "ProfileId");
        std::string standard;
        RefPtr<XmlNode> node;
        if (document.SelectSingleNode("/*/VideoStandard", node) && node)
            node->GetText(standard);
        // A missing or unknown standard stays at 0, the same number as "NTSC".
        profile.video_standard = 0;
        for (ULONG i = 0; i < std::size(kStandardNames); ++i)
            if (standard == kStandardNames[i])
                profile.video_standard = i;
        // Tested before the id is settled, so no new GUID is made for a profile that is dropped
        // anyway.
        if (profile.name.empty() || profile.profile_class.empty() || profile.rank == 0)
            continue;
        // Only a GUID in braces is the profile's id.
        const auto parsed =
            profile_id.starts_with('{') ? ParseGuid(std::string_view(profile_id)) : std::optional<GUID>();
        // A created id lasts only as long as this list. After the list is rebuilt, a host that
        // kept the old id can no longer find the profile by it.
        if (parsed)
            profile.id = *parsed;
        else if (FAILED(CoCreateGuid(&profile.id)))
            continue;
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

HRESULT WriteProfileText(const std::string& text, IStream* stream) {
    if (!stream)
        return E_POINTER;
    if (text.empty())
        return E_FAIL;
    ULONG written = 0;
    const HRESULT hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    if (FAILED(hr))
        return hr;
    // A write that reports success but took no byte is turned into a failure; any other count is
    // accepted.
    if (written == 0)
        return E_FAIL;
    const char zero = 0;
    ULONG zero_written = 0;
    // The result of writing the closing zero byte is not looked at: the caller gets the result of
    // writing the text.
    stream->Write(&zero, 1, &zero_written);
    return hr;
}

std::span<const ProfileDocument> StandardProfileDocuments() { return kStandard; }

std::vector<ProfileDocument> StandardMpegProfilesFrom(WORD first) {
    std::vector<ProfileDocument> documents;
    // Each row is taken by value, so it can be renumbered and moved without touching the shared
    // table.
    for (ProfileDocument document : StandardProfileDocuments()) {
        if (document.resource < 105 || document.resource > 110)
            continue;
        // Keeps the distance from 105: with first = 200, resource 107 becomes 202 and resource 110
        // becomes 205.
        document.resource = static_cast<WORD>(first + document.resource - 105);
        documents.push_back(std::move(document));
    }
    return documents;
}

}  // namespace fw::capture
