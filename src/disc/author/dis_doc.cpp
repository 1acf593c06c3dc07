/*
 * Computes the PCI and DSI bodies of a VOB's navigation packs, one pair for each VOBU, from the
 * recorded VOBU, audio-pack and subpicture-pack lists. LoadNavigationFiles removes the earlier
 * result, reads and checks the inputs, lets MakeBodies fill the bodies in memory, then hands them
 * to WriteWorkFiles. The cell runs found by ChapterMarks bound the neighbour links and time
 * searches, and are also stored as a table. A failing step returns through Fail, and the joined
 * file gets its final name in the last step.
 */
#include "disc/author/dis_doc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fw {
namespace {

// Byte positions in the PCI body.
constexpr size_t kPciLbn = 0, kPciStartPtm = 12, kPciEndPtm = 16, kPciSequenceEndPtm = 20, kPciElapsed = 24;
constexpr size_t kPciHighlight = 96;
// Both the least size accepted for highlight data and the exact amount copied; bytes beyond it in
// a longer file are dropped.
constexpr size_t kHighlightBytes = 694;
// Byte positions in the DSI body.
constexpr size_t kDsiScr = 0, kDsiLbn = 4, kDsiEndAddress = 8, kDsiFirstRef = 12, kDsiVobId = 24, kDsiCellId = 27;
constexpr size_t kDsiElapsed = 28, kDsiVobVideoStart = 44, kDsiVobVideoEnd = 48;
// Each search table fills its gap exactly: 19 entries of 4 bytes from 238 end at 314, and from 322
// they end at 398. Another search step would overwrite the links that follow.
constexpr size_t kDsiNextVideo = 234, kDsiForward = 238, kDsiNextVobu = 314, kDsiPreviousVobu = 318;
// Eight audio entries of 2 bytes from 402 end at 418, where the 4-byte subpicture entries begin.
constexpr size_t kDsiBackward = 322, kDsiPreviousVideo = 398, kDsiAudioSync = 402, kDsiSubpictureSync = 418;

// The search steps, in half seconds, farthest first.
constexpr std::array<int, 19> kSearchSteps = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
// In the ticks of the VOBU times, so the farthest step, 240 half seconds, spans 10,800,000 ticks.
constexpr uint32_t kHalfSecond = 45000;
// Stands for a stream with no pack from the VOBU on; real distances are capped one below it, so
// the two can't be confused.
constexpr uint16_t kNoAudioPack = 0x3FFF;
// Set on a subpicture distance that points back to an earlier pack.
constexpr uint32_t kBefore = 0x80000000;

// Most significant byte first, as is Put32, unlike the work-file table written with PutLe32.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// An audio-only VOBU (built after the video ended) keeps 2 or 3 out of bits 8-15 of its flags.
bool HasVideo(const NavInfo& r) { return ((r.a[5] >> 8) & 0xFF) >= 2; }

void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(v >> (8 * k)));
}

// Writes `bytes` as the whole of `path`; a file half written is removed.
bool WriteWhole(const std::string& path, const uint8_t* bytes, size_t size) {
    {
        // The inner block closes the stream before the file is removed below. A path that could
        // not be opened goes through the same removal.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
            // Pushes buffered bytes out so that a write error shows in the stream's state before
            // success is returned.
            out.flush();
            if (out) return true;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return false;
}

// Returns the first .nvt entry met in the folder of `nv_path`, or an empty string when there is
// none or the folder can't be opened.
std::string NvtPathNear(const std::string& nv_path) {
    const std::filesystem::path folder = std::filesystem::path(nv_path).parent_path();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        if (entry.path().extension() == ".nvt") return entry.path().string();
    }
    return {};
}

}  // namespace

CDisDoc::CDisDoc(MuxLogTarget log) : _log(std::move(log)) {}

// Groups consecutive VOBUs of the same VOB and cell; both indexes of a mark are inclusive
// positions in `vobus`. Cells 1, 1, 2 give the runs 0-1 and 2-2. An empty list gives no marks.
std::vector<CDisDoc::ChapterMark> CDisDoc::ChapterMarks(const std::vector<NavInfo>& vobus) {
    std::vector<ChapterMark> marks;
    for (size_t i = 0; i < vobus.size(); ++i) {
        const NavInfo& r = vobus[i];
        if (marks.empty() || marks.back().vob_number != r.vob_number() || marks.back().cell_number != r.cell_number()) {
            marks.push_back({r.vob_number(), r.cell_number(), uint32_t(i), uint32_t(i)});
        } else {
            marks.back().last_vobu = uint32_t(i);
        }
    }
    return marks;
}
CDisDoc::~CDisDoc() = default;

// `format` must hold one %s, for the path. The result is false in every case, so that callers can
// return it directly.
bool CDisDoc::Fail(const char* format, const std::string& path) {
    _error = FormatText(format, path.c_str());
    // The finished message goes through "%s" because a percent sign in the path would otherwise be
    // read as a format.
    if (!_log.root.empty()) MuxErrorReport(_log, "%s", _error.c_str());
    return false;
}

// Expects the VOBUs of one VOB in playing order: its start time is taken from the first, its end
// time from the last, and the searches rely on neighbours in the list. The result has the same
// indexes as `vobus`.
std::vector<CDisDoc::Bodies> CDisDoc::MakeBodies(const std::vector<NavInfo>& vobus, const std::vector<PackInfo>& audio,
                                                 const std::vector<PackInfo>& subpictures, const uint8_t* highlight,
                                                 size_t highlight_size) {
    std::vector<Bodies> bodies(vobus.size());
    if (vobus.empty()) return bodies;
    const uint32_t vob_start = vobus.front().start_time();
    const uint32_t vob_end = vobus.back().vob_end_time();
    int audio_streams = 0;
    // The low byte of `extra` is read as a stream count and the highest one wins, whichever VOB
    // the entry belongs to. It is then capped at the eight streams that the array and the DSI
    // table have room for.
    for (const PackInfo& a : audio) audio_streams = std::max(audio_streams, int(a.extra & 0xFF));
    audio_streams = std::min(audio_streams, 8);
    std::array<std::vector<uint32_t>, 8> audio_packs;
    for (const PackInfo& a : audio) {
        // The stream test keeps the index inside the array; the VOB test keeps another VOB's packs
        // from being taken as this one's sync point.
        if (a.stream < 8 && a.vob_number == vobus.front().vob_number()) audio_packs[a.stream].push_back(a.pack);
    }
    // The binary search for each VOBU's first pack needs ascending order.
    for (auto& packs : audio_packs) std::sort(packs.begin(), packs.end());
    const std::vector<ChapterMark> marks = ChapterMarks(vobus);
    // Moves only forward, as the marks cover the VOBUs in order; the last mark ends at the last
    // VOBU, so the advance below can't run off the end.
    size_t mark = 0;

    for (size_t i = 0; i < vobus.size(); ++i) {
        const NavInfo& r = vobus[i];
        uint8_t* pci = bodies[i].pci.data();
        uint8_t* dsi = bodies[i].dsi.data();
        const uint32_t here = r.start_pack();
        // The end address counts from the VOBU's own first pack; this makes it comparable with the
        // pack numbers in the lists.
        const uint32_t last_pack = here + r.end_address();

        Put32(pci + kPciLbn, here);
        Put32(pci + kPciStartPtm, r.start_time());
        Put32(pci + kPciEndPtm, r.end_time());
        Put32(pci + kPciSequenceEndPtm, r.sequence_end_time());
        Put32(pci + kPciElapsed, r.cell_elapsed());
        if (highlight != nullptr && highlight_size >= kHighlightBytes) {
            uint8_t* hli = pci + kPciHighlight;
            std::memcpy(hli, highlight, kHighlightBytes);
            // New highlight information in the VOB's first VOBU, the same after it.
            Put16(hli, i == 0 ? 1 : 2);
            // These times must be written after the copy, since they replace those in the
            // highlight data and make it span the whole VOB.
            Put32(hli + 2, vob_start);
            Put32(hli + 6, vob_end);
            Put32(hli + 10, vob_end);
        }

        Put32(dsi + kDsiScr, r.scr());
        Put32(dsi + kDsiLbn, here);
        Put32(dsi + kDsiEndAddress, r.end_address());
        // Copies b[3] to b[5] to offsets 12, 16 and 20, ending where the VOB number starts at 24.
        for (int k = 0; k < 3; ++k) Put32(dsi + kDsiFirstRef + 4 * k, r.b[3 + k]);
        Put16(dsi + kDsiVobId, r.vob_number());
        dsi[kDsiCellId] = uint8_t(r.cell_number());
        Put32(dsi + kDsiElapsed, r.cell_elapsed());
        Put32(dsi + kDsiVobVideoStart, vob_start);
        Put32(dsi + kDsiVobVideoEnd, vob_end);

        // The cell's VOBUs around this one.
        while (marks[mark].last_vobu < i) ++mark;
        const size_t first = marks[mark].first_vobu, last = marks[mark].last_vobu;
        // Gives the distance in packs without its direction, which the slot it is stored in
        // implies. From pack 100, VOBUs at 130 and 70 both give 30, with kVobuHasVideo added when
        // the target has video. Choosing the order of subtraction keeps the unsigned value from
        // wrapping.
        auto relative = [&](size_t j) {
            const uint32_t distance = vobus[j].start_pack() > here ? vobus[j].start_pack() - here
                                                                    : here - vobus[j].start_pack();
            return (HasVideo(vobus[j]) ? kVobuHasVideo : 0) | (distance & kEndOfCell);
        };
        Put32(dsi + kDsiNextVobu, i < last ? relative(i + 1) : kEndOfCell);
        Put32(dsi + kDsiPreviousVobu, i > first ? relative(i - 1) : kEndOfCell);
        uint32_t next_video = kEndOfCell, previous_video = kEndOfCell;
        for (size_t j = i + 1; j <= last; ++j) {
            if (HasVideo(vobus[j])) {
                next_video = relative(j);
                break;
            }
        }
        // The test comes before the decrement, so this visits i - 1 down to `first` and ends
        // properly even when `first` is 0.
        for (size_t j = i; j-- > first;) {
            if (HasVideo(vobus[j])) {
                previous_video = relative(j);
                break;
            }
        }
        Put32(dsi + kDsiNextVideo, next_video);
        Put32(dsi + kDsiPreviousVideo, previous_video);
        // Time search: the VOBU playing n half seconds later (earlier), within the cell.
        for (size_t s = 0; s < kSearchSteps.size(); ++s) {
            const uint64_t span = uint64_t(kSearchSteps[s]) * kHalfSecond;
            uint32_t forward = kEndOfCell, backward = kEndOfCell;
            // Held in 64 bits, as a late start time plus the span could exceed 32.
            const uint64_t ahead = uint64_t(r.start_time()) + span;
            for (size_t j = i + 1; j <= last; ++j) {
                // The end is exclusive, so a time on a boundary belongs to the later VOBU: 180000
                // misses 135000-180000 and matches 180000-225000. A time that no VOBU of the cell
                // covers leaves kEndOfCell.
                if (vobus[j].start_time() <= ahead && ahead < vobus[j].end_time()) {
                    forward = relative(j);
                    break;
                }
            }
            // Without this test the unsigned subtraction would wrap for a VOBU nearer to time zero
            // than the step.
            if (r.start_time() >= span) {
                const uint64_t behind = uint64_t(r.start_time()) - span;
                for (size_t j = i; j-- > first;) {
                    if (vobus[j].start_time() <= behind && behind < vobus[j].end_time()) {
                        backward = relative(j);
                        break;
                    }
                }
            }
            Put32(dsi + kDsiForward + 4 * s, forward);
            // The backward table is mirrored, nearest step first: step 240 goes to 322 + 72 = 394
            // and step 1 to 322, while forward they go to 238 and 310.
            Put32(dsi + kDsiBackward + 4 * (kSearchSteps.size() - 1 - s), backward);
        }
        // Audio: the first pack of each stream from this VOBU on.
        for (int s = 0; s < audio_streams; ++s) {
            uint16_t sync = kNoAudioPack;
            const auto& packs = audio_packs[size_t(s)];
            // The pack found may lie in a later VOBU: with `here` at 200 and packs at 150 and 212,
            // the distance is 12.
            const auto at = std::lower_bound(packs.begin(), packs.end(), here);
            if (at != packs.end()) sync = uint16_t(std::min<uint32_t>(*at - here, kNoAudioPack - 1));
            Put16(dsi + kDsiAudioSync + 2 * s, sync);
        }
        // Subpictures: the unit shown in this VOBU, which may have been packed in an earlier one.
        for (int s = 0; s < 32; ++s) {
            const PackInfo* shown = nullptr;
            for (const PackInfo& p : subpictures) {
                // The last match in list order wins, so the latest unit is found only if the list
                // is in pack order.
                if (p.stream == s && p.vob_number == r.vob_number() && p.pack <= last_pack) shown = &p;
            }
            if (shown == nullptr) continue;
            // With `here` at 500, a unit at pack 510 gives 10 and one at 480 gives 0x80000014.
            const uint32_t sync = shown->pack >= here ? shown->pack - here : kBefore | (here - shown->pack);
            Put32(dsi + kDsiSubpictureSync + 4 * s, sync);
        }
    }
    return bodies;
}

bool CDisDoc::LoadNavigationFiles(const std::string& nv_path, const char* highlight_path) {
    // The last two characters of the path give way to the work files' endings: "a.nv" leads to
    // "a.aud", "a.spt" and "a.pci", and the result is "a.nvp".
    const std::string base = nv_path.size() >= 2 ? nv_path.substr(0, nv_path.size() - 2) : nv_path;
    std::error_code stale;
    std::filesystem::remove(nv_path + "p", stale);  // a failed merge leaves no body file
    const std::string nvt = NvtPathNear(nv_path);
    if (nvt.empty()) return Fail("Failed to find NVT Information File - %s", nv_path);
    std::vector<NavInfo> vobus, domain;
    try {
        domain = ReadNavFile(nvt);
    } catch (const WorkFileError&) {
        return Fail("Failed to find NVT Information File - %s", nvt);
    }
    try {
        vobus = ReadNavFile(nv_path);
    } catch (const WorkFileError&) {
        return Fail("Failed to open Navigation input file - %s", nv_path);
    }
    // Every VOBU of the VOB is one the domain recorded at the same place.
    std::vector<std::pair<uint32_t, uint32_t>> recorded;
    for (const NavInfo& d : domain) recorded.emplace_back(d.start_pack(), d.vob_number());
    std::sort(recorded.begin(), recorded.end());
    for (const NavInfo& r : vobus) {
        // Pack and VOB number must both match, which stops a navigation file from being combined
        // with another domain's information file.
        if (!std::binary_search(recorded.begin(), recorded.end(), std::make_pair(r.start_pack(), r.vob_number()))) {
            return Fail("Failed to find NVT Information File - %s", nvt);
        }
    }
    std::vector<PackInfo> audio, subpictures;
    try {
        audio = ReadPackFile(base + "aud");
    } catch (const WorkFileError&) {
        return Fail("Failed to open Navigation input file - %s", base + "aud");
    }
    try {
        subpictures = ReadPackFile(base + "spt");
    } catch (const WorkFileError&) {
        return Fail("Failed to open Sub-Picture input file - %s", base + "spt");
    }
    std::vector<uint8_t> highlight;
    // A null or empty path means a VOB without highlights. Otherwise the file names a second one
    // that holds the data, and a failure of either is reported under the first one's path.
    if (highlight_path != nullptr && *highlight_path != 0) {
        try {
            const HighlightInfo info = ReadHighlightInfo(highlight_path);
            highlight = ReadWorkFile(info.data_path);
        } catch (const WorkFileError&) {
            return Fail("Failed to open Sub-Picture input file - %s", highlight_path);
        }
        // MakeBodies would silently leave out data that is too short, so it is refused here.
        if (highlight.size() < kHighlightBytes) return Fail("Failed to open Sub-Picture input file - %s", highlight_path);
    }
    const std::vector<Bodies> bodies = MakeBodies(vobus, audio, subpictures, highlight.empty() ? nullptr : highlight.data(),
                                                  highlight.size());
    const std::vector<ChapterMark> marks = ChapterMarks(vobus);
    return WriteWorkFiles(base, nv_path + "p", bodies, marks);
}

// The pci, dsi and mrk files, once written, stay beside the result, also when a later step fails.
bool CDisDoc::WriteWorkFiles(const std::string& base, const std::string& out_path, const std::vector<Bodies>& bodies,
                             const std::vector<ChapterMark>& marks) {
    std::vector<uint8_t> pci, dsi, mrk;
    pci.reserve(bodies.size() * kPciBodyBytes);
    dsi.reserve(bodies.size() * kDsiBodyBytes);
    for (const Bodies& b : bodies) {
        pci.insert(pci.end(), b.pci.begin(), b.pci.end());
        dsi.insert(dsi.end(), b.dsi.begin(), b.dsi.end());
    }
    for (const ChapterMark& m : marks) {
        PutLe32(&mrk, m.vob_number);
        PutLe32(&mrk, m.cell_number);
        PutLe32(&mrk, m.first_vobu);
        PutLe32(&mrk, m.last_vobu);
    }
    if (!WriteWhole(base + "pci", pci.data(), pci.size())) return Fail("Failed to open PCI Pack file - %s", base + "pci");
    if (!WriteWhole(base + "dsi", dsi.data(), dsi.size())) return Fail("Failed to open DSI Pack file - %s", base + "dsi");
    if (!WriteWhole(base + "mrk", mrk.data(), mrk.size())) {
        return Fail("Failed to open Temporary Chapter Mark file - %s", base + "mrk");
    }
    // The body file is joined from the two body files as they lie on disc, one PCI and one DSI
    // body for each VOBU, and takes its name only when it is whole.
    std::ifstream pci_in(base + "pci", std::ios::binary), dsi_in(base + "dsi", std::ios::binary);
    if (!pci_in) return Fail("Failed to open PCI Pack file - %s", base + "pci");
    if (!dsi_in) return Fail("Failed to open DSI Pack file - %s", base + "dsi");
    const std::string tmp_path = base + "tmp";
    std::vector<uint8_t> joined;
    joined.reserve(pci.size() + dsi.size());
    std::array<char, kPciBodyBytes> pci_body{};
    std::array<char, kDsiBodyBytes> dsi_body{};
    for (size_t i = 0; i < bodies.size(); ++i) {
        // A file shorter than one body for each VOBU ends the join here, before the temporary file
        // is written.
        if (!pci_in.read(pci_body.data(), std::streamsize(pci_body.size()))) {
            return Fail("Failed to open PCI Pack file - %s", base + "pci");
        }
        if (!dsi_in.read(dsi_body.data(), std::streamsize(dsi_body.size()))) {
            return Fail("Failed to open DSI Pack file - %s", base + "dsi");
        }
        joined.insert(joined.end(), pci_body.begin(), pci_body.end());
        joined.insert(joined.end(), dsi_body.begin(), dsi_body.end());
    }
    if (!WriteWhole(tmp_path, joined.data(), joined.size())) return Fail("Failed to open Temporary Pack file - %s", tmp_path);
    std::error_code error;
    // Both names share the folder of the navigation file, so the rename needs no copying between
    // file systems.
    std::filesystem::rename(tmp_path, out_path, error);
    if (!error) return true;
    // Reuses `error`, which is why the rename's outcome is tested first.
    std::filesystem::remove(tmp_path, error);
    return Fail("Failed to open Temporary Pack file - %s", out_path);
}

}  // namespace fw
