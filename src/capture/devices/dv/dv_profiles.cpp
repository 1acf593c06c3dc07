// The DV library's capture profiles: the full DV quality AVI profiles, the DVD, SVCD and Video CD
// MPEG profiles, and small MJPEG proxies for editing.

#include "capture/devices/dv/dv_library.h"

namespace fw::capture {
namespace {

using Elements = std::vector<std::pair<std::string_view, std::string_view>>;

// Builds the library's profile table from two sources: the standard documents, picked and
// renumbered by DvDocuments, and the proxy documents written out here with the help of ProxyVideo
// and ProxyAudio. DvProfiles makes the table on first use and keeps it. The two id lists name the
// profiles for DV devices and for the box by those new numbers, so numbers and lists must change
// together.
Elements ProxyVideo(std::string_view size, std::string_view rate, std::string_view quality) {
    return {
        {"EncodingFormat", "MJPEG"}, {"Resolution", size}, {"FrameRate", rate}, {"EncodingQuality", quality}};
}

// The elements hold views, not copies, so the arguments must outlive the documents. The string
// literals passed below do.
Elements ProxyAudio(std::string_view channels, std::string_view rate, std::string_view bits) {
    return {{"EncodingFormat", "PCM"}, {"Channels", channels}, {"SampleRate", rate}, {"SampleSize", bits}};
}

// Numbers 113 to 115 are the NTSC proxies and 116 to 118 the PAL ones, each from high to low
// quality. The numbers must stay clear of 104 to 111, which DvDocuments gives to the standard
// documents.
const std::vector<ProfileDocument> kProxies{
    {113, "Proxy", "MJPEG high quality", "High quality MJPEG for proxy capture", 3,
     "{DD07CE27-D314-41d5-8A9B-80162FC2FAB3}", "NTSC", "AVI", "None", ProxyVideo("360x240", "29.97", "17"),
     ProxyAudio("2", "22050", "16")},
    {114, "Proxy", "MJPEG medium quality", "Medium quality MJPEG for proxy capture", 2,
     "{1E2A6B86-9C94-446d-8F32-76013BA214B5}", "NTSC", "AVI", "None", ProxyVideo("180x120", "29.97", "17"),
     ProxyAudio("2", "22050", "16")},
    {115, "Proxy", "MJPEG low quality", "Low quality MJPEG for proxy capture", 1,
     "{BE72B3BF-DC3D-4ef9-8829-E112263E1DB6}", "NTSC", "AVI", "None", ProxyVideo("180x120", "29.97", "9"),
     ProxyAudio("1", "11025", "8")},
    {116, "Proxy", "MJPEG high quality", "High quality MJPEG for proxy capture", 3,
     "{3A4CA8BE-E79C-4961-BB86-6303B3467047}", "PAL", "AVI", "None", ProxyVideo("360x288", "25", "17"),
     ProxyAudio("2", "22050", "16")},
    {117, "Proxy", "MJPEG medium quality", "Medium quality MJPEG for proxy capture", 2,
     "{B6909EFB-F537-4b22-BC03-F483352D31EF}", "PAL", "AVI", "None", ProxyVideo("180x144", "25", "17"),
     ProxyAudio("2", "22050", "16")},
    {118, "Proxy", "MJPEG low quality", "Low quality MJPEG for proxy capture", 1,
     "{CFF98B58-5CC3-4ee5-8167-23400CD7FEBC}", "PAL", "AVI", "None", ProxyVideo("180x144", "25", "9"),
     ProxyAudio("1", "11025", "8")},
};

// The standard documents under the library's own numbers: the MPEG ones one lower, the two DV ones
// at 110 and 111; then the proxies.
std::vector<ProfileDocument> DvDocuments() {
    std::vector<ProfileDocument> documents;
    // The loop takes each document by value, so renumbering changes the copy and not the standard
    // list.
    for (ProfileDocument document : StandardProfileDocuments()) {
        // The branches exclude each other, so a document is renumbered once: 105 becomes 104, 110
        // becomes 109, 111 becomes 110 and 115 becomes 111. Any other number, such as 112, is left
        // out.
        if (document.resource >= 105 && document.resource <= 110)
            --document.resource;
        else if (document.resource == 111)
            document.resource = 110;
        else if (document.resource == 115)
            document.resource = 111;
        else
            continue;
        documents.push_back(std::move(document));
    }
    documents.insert(documents.end(), kProxies.begin(), kProxies.end());
    return documents;
}

// The order is not numeric: the two DV profiles come first, then the MPEG ones, then the proxies.
// The closing 0 is part of the span that DvProfileIds returns, so a reader must stop at it.
constexpr ULONG kDvIds[] = {110, 111, 104, 105, 106, 107, 108, 109, 113, 114, 115, 116, 117, 118, 0};
// The box gets the MPEG profiles alone, again with a closing 0 inside the span.
constexpr ULONG kBoxIds[] = {104, 105, 106, 107, 108, 109, 0};

}  // namespace

const ProfileResources& DvProfiles() {
    // Both statics are built on the first call, the documents before the table made from them.
    // That call must come after this file's globals are initialized, because DvDocuments copies
    // kProxies.
    static const std::vector<ProfileDocument> documents = DvDocuments();
    static const ProfileTable table(documents);
    return table;
}

std::span<const ULONG> DvProfileIds() {
    return kDvIds;
}
std::span<const ULONG> BoxProfileIds() {
    return kBoxIds;
}

}  // namespace fw::capture
