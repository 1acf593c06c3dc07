/*
 * Builds the disc's information files from two sources: the project's compiled navigation (chains,
 * commands, links, stills) and the work files of the multiplexed domains (addresses, times,
 * palettes, tables). BuildInformationFiles fills a model, first the title sets and then the
 * manager, and saves it only when it is complete. Menu and title domains both pass through
 * FillPgc, which pairs a chain of the project with its work-file record purely by position. The
 * two lists must therefore agree in order and number; a mismatch is thrown and becomes an engine
 * error at the top.
 */
#include "disc/author/ifo_builder.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "disc/author/work_files.h"
#include "disc/content/dvd_info.h"

namespace fw {
namespace {

using namespace fw::disc::content;

// VOBU times in the map work file count in this unit, the 90 kHz clock of MPEG.
constexpr uint32_t kTicksPerSecond = 90000;

// A project that one title set cannot hold as it stands.
struct TitleSetError {
    // `path` is the video file of the title at fault, empty when its VOB has no video. `why` ends
    // the sentence that BuildInformationFiles reports, so it starts in lower case and has no full
    // stop.
    std::string path, why;
};
constexpr size_t kMaxTimeMapEntries = 2048;

// The streams a domain offers: as many as its VOB with the most has, each of the kind of the first
// VOB that carries it. A chain marks available only the streams of its own VOB.
struct DomainStreams {
    const CDiscAuth_VOB* vob = nullptr;  // the first VOB, whose picture the domain announces
    // An entry below `audio` can still be null, when the VOBs have a sound group there but no
    // sound in it.
    std::array<const CDiscAuth_Audio*, 8> audio_of{};
    int audio = 0;
    int subpictures = 0;
};

// The cap of 8 is also what keeps the indexing of audio_of and AudioStreams within bounds. A null
// VOB counts as having no streams.
int AudioCount(const CDiscAuth_VOB* vob) { return vob != nullptr ? int(std::min<size_t>(vob->audio_groups.size(), 8)) : 0; }
int SubpictureCount(const CDiscAuth_VOB* vob) {
    return vob != nullptr ? int(std::min<size_t>(vob->subpicture_groups.size(), 32)) : 0;
}

const CDiscAuth_Audio* FirstAudio(const CDiscAuth_VOB* vob, int stream) {
    if (vob == nullptr || size_t(stream) >= vob->audio_groups.size() || vob->audio_groups[stream].audios.empty()) {
        return nullptr;
    }
    return &vob->audio_groups[stream].audios.front();
}

// If the first VOB has one sound stream and the second has two, `audio` is 2, entry 0 describes
// the first VOB's sound and entry 1 the second's. An empty domain gives no VOB and zero counts.
DomainStreams StreamsOf(const std::vector<const CDiscAuth_VOB*>& vobs) {
    DomainStreams s;
    if (!vobs.empty()) s.vob = vobs.front();
    for (const CDiscAuth_VOB* vob : vobs) {
        s.audio = std::max(s.audio, AudioCount(vob));
        s.subpictures = std::max(s.subpictures, SubpictureCount(vob));
        for (int i = 0; i < AudioCount(vob); ++i) {
            if (s.audio_of[size_t(i)] == nullptr) s.audio_of[size_t(i)] = FirstAudio(vob, i);
        }
    }
    return s;
}

// The VOB a chain plays: that of its first cell.
const CDiscAuth_VOB* VobOfChain(const CDiscAuth_PGC& pgc, const std::vector<const CDiscAuth_VOB*>& vobs) {
    // Only the first cell is looked at, so a chain is taken to play one VOB. Null comes back for a
    // chain without cells or an id not in the domain, and SetStreamControls then marks no stream
    // available. Ids must be unique within the domain, since the first match wins.
    for (const CDiscAuth_Program& program : pgc.programs) {
        for (const CDiscAuth_Cell& cell : program.cells) {
            for (const CDiscAuth_VOB* vob : vobs) {
                if (vob->id == cell.vob_id) return vob;
            }
            return nullptr;
        }
    }
    return nullptr;
}

// Without a picture to describe, the attribute keeps the values it was created with.
void SetVideo(TDVDVideoStreamAttribute* attribute, const CDiscAuth_VOB* vob) {
    const CDiscAuth_Video* video = vob != nullptr ? vob->GetVideo() : nullptr;
    if (attribute == nullptr || video == nullptr) return;
    attribute->CompressionMode = video->mpeg1 == 1 ? vscMPEG1 : vscMPEG2;
    attribute->System = video->pal == 1 ? vssPAL : vssNTSC;
    attribute->AspectRatio = video->wide == 1 ? vsar16_9 : vsar4_3;
    // A wide picture is shown letterboxed on a 4:3 set; a 4:3 picture as it is.
    attribute->DisplayMode = video->wide == 1 ? vsdmLetterBox : vsdmPanScan_Letter;
    attribute->PictureResolution = vsprHigher;
}

// Encoding 2 is MPEG audio, 3 and 4 are linear PCM, and other values are announced as AC-3. `bits`
// counts only for PCM, where 1 means 20 bits, 2 means 24 and the rest 16.
void SetAudio(TDVDAudioStreamAttribute* attribute, const CDiscAuth_Audio& audio) {
    switch (audio.encoding) {
    case 2:
        attribute->CodingMode = ascmMPEG12;
        attribute->QuantizationDRC = asqMPEGNoDynamicRange;
        break;
    case 3:
    case 4:
        attribute->CodingMode = ascmPCM;
        attribute->QuantizationDRC = audio.bits == 2   ? asqPCM24Bits
                                     : audio.bits == 1 ? asqPCM20Bits
                                                       : asqPCM16Bits;
        break;
    default:
        attribute->CodingMode = ascmAC3;
        break;
    }
    attribute->fs = audio.rate == 1 ? 96000 : 48000;
    // The count is held to 1 to 8, so a sound whose channels are given as 0 is announced as mono.
    attribute->ChannelCount = uint8_t(std::clamp(audio.channels, 1, 8));
}

void SetStreamControls(TProgramChainInformation* pgc, const CDiscAuth_VOB* vob) {
    // Both lists are reset to their full length first, so entries beyond the VOB's own streams
    // stay at their defaults. Logical stream i maps to physical stream i.
    pgc->AudioStreams.assign(8, {});
    for (int i = 0; i < AudioCount(vob); ++i) pgc->AudioStreams[size_t(i)] = {true, uint8_t(i)};
    pgc->SubPictureStreams.assign(32, {});
    for (int i = 0; i < SubpictureCount(vob); ++i) {
        // The four numbers are equal, so the same subpicture stream is chosen whichever way the
        // picture is displayed.
        pgc->SubPictureStreams[size_t(i)] = {true, uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i)};
    }
}

// Most significant byte first, whatever the host's own order: 0x00013012 becomes 00 01 30 12.
std::array<uint8_t, 4> Be32Bytes(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

TProgramChainCommands Commands(const std::vector<CDiscAuth_Command>& list) {
    TProgramChainCommands commands;
    for (const CDiscAuth_Command& c : list) commands.emplace_back(c);
    return commands;
}

// The engine's cells of a chain, in the order the work file lists them.
std::vector<const CDiscAuth_Cell*> CellsOf(const CDiscAuth_PGC& pgc) {
    // The pointers lead into the project's own chain, so they hold only while its programs and
    // cells are left unchanged.
    std::vector<const CDiscAuth_Cell*> cells;
    for (const CDiscAuth_Program& program : pgc.programs) {
        for (const CDiscAuth_Cell& cell : program.cells) cells.push_back(&cell);
    }
    return cells;
}

// One chain of the model from its work-file record and the project's navigation.
void FillPgc(TProgramChainInformation* pgc, const WorkPgc& work, const CDiscAuth_PGC& engine,
             const CDiscAuth_VOB* vob, const std::array<uint8_t, 64>* palette, const std::string& pgc_path) {
    const std::vector<const CDiscAuth_Cell*> cells = CellsOf(engine);
    // Cells are paired by index below. With unequal counts, a still or command would go to the
    // wrong cell or be read past the end of the list.
    if (cells.size() != work.cells.size()) {
        throw WorkFileError(pgc_path, "lists " + std::to_string(work.cells.size()) + " cells for a program chain of " +
                                          std::to_string(cells.size()));
    }
    pgc->PlaybackTimeCode = Be32Bytes(work.playback_time);
    pgc->ProgramMap = work.program_map;
    // Available streams follow the chain's own VOB, not the domain, so a title with one sound does
    // not offer a second that only another title has.
    SetStreamControls(pgc, vob);
    pgc->PreCommands = Commands(engine.pre_commands);
    pgc->PostCommands = Commands(engine.post_commands);
    pgc->CellCommands = Commands(engine.cell_commands);
    pgc->PGCNext = engine.next_pgc;
    pgc->PGCPrev = engine.prev_pgc;
    pgc->PGCGoUp = engine.go_up_pgc;
    pgc->StillTime = engine.still;
    if (palette != nullptr) pgc->Palette = *palette;
    pgc->Cells.clear();
    for (size_t i = 0; i < work.cells.size(); ++i) {
        const WorkCell& w = work.cells[i];
        TPGCCell c;
        // The category's top byte holds the block mode (2 bits), the block type (2 bits) and four
        // flags. 0x0A000000 gives mode 0, no block type, and the flags cfSeamless and cfSTC.
        const uint8_t b0 = uint8_t(w.category >> 24), b1 = uint8_t(w.category >> 16);
        c.BlockMode = TPGCCellBlockMode(b0 >> 6);
        c.BlockType = ((b0 >> 4) & 3) != 0;
        // The cf values are bit numbers in the set, not masks, hence the shifts.
        c.Flags = TPGCCellFlags(((b0 & 0x08) ? 1 << cfSeamless : 0) | ((b0 & 0x04) ? 1 << cfInterleaved : 0) |
                                ((b0 & 0x02) ? 1 << cfSTC : 0) | ((b0 & 0x01) ? 1 << cfSeamlessAngleChange : 0) |
                                ((b1 & 0x20) ? 1 << cfPlaybackStills : 0) | ((b1 & 0x10) ? 1 << cfAccessRestriction : 0));
        c.CellType = b1 & 0x0F;
        // Still time and command come from the project's cell; the two low bytes of the work
        // file's category are not read.
        c.StillTime = cells[i]->still;
        c.Command = cells[i]->command;
        c.PlaybackTimeCode = Be32Bytes(w.playback_time);
        c.FirstVOBUStart = w.first_vobu_start;
        c.FirstILVUEnd = w.first_ilvu_end;
        c.LastVOBUStart = w.last_vobu_start;
        c.LastVOBUEnd = w.last_vobu_end;
        c.VOBID = w.vob_number;
        c.ID = w.cell_number;
        pgc->Cells.push_back(c);
    }
}

// The time map of a title chain: for each step of the time unit from the chain's start, the start
// sector of the VOBU playing then. The unit is the smallest number of seconds that keeps the map
// within its 2048 entries.
TVTSTimeMap MakeTimeMap(const WorkTimeMap& work) {
    TVTSTimeMap map;
    map.TMU = 1;
    // A chain without a usable map still yields one, with a unit of 1 and no entries, so that the
    // caller can keep one map for each chain.
    if (!work.valid || work.vobus.empty()) return map;
    // Each pair in `vobus` is a start time and a start sector. The times are first turned into one
    // running clock for the whole chain.
    std::vector<uint64_t> elapsed(work.vobus.size(), 0);
    uint64_t step = 0;
    for (size_t i = 1; i < work.vobus.size(); ++i) {
        const uint32_t before = work.vobus[i - 1].first, now = work.vobus[i].first;
        // A later VOB starts its clock again; its first VOBU follows the last one of the VOB before.
        if (now > before) step = now - before;
        // When the time does not rise, the previous step is used again. Times 0, 45000, 90000, 0,
        // 45000 become 0, 45000, 90000, 135000, 180000.
        elapsed[i] = elapsed[i - 1] + step;
    }
    // The last VOBU has no successor to measure it by, so it is given the length of the step
    // before. In the example above the total is 225000 ticks.
    const uint64_t total = elapsed.back() + step;
    const uint64_t seconds = total / kTicksPerSecond;
    // Rounded up so that the entries fit: 7200 seconds give (7200 + 2047) / 2048 = 4, hence about
    // 1800 entries. The unit is held to 255, the most its byte can store.
    map.TMU = uint8_t(std::clamp<uint64_t>((seconds + kMaxTimeMapEntries - 1) / kMaxTimeMapEntries, 1, 255));
    std::vector<uint32_t> sectors;
    size_t at = 0;
    // The first entry stands for one unit after the start, not for the start itself. In the
    // example, with a unit of 1 second, t = 90000 picks VOBU 2, t = 180000 picks VOBU 4, and
    // 270000 is past the total.
    for (uint64_t t = uint64_t{map.TMU} * kTicksPerSecond; t < total && sectors.size() < kMaxTimeMapEntries;
         t += uint64_t{map.TMU} * kTicksPerSecond) {
        while (at + 1 < elapsed.size() && elapsed[at + 1] <= t) ++at;
        sectors.push_back(work.vobus[at].second);
    }
    map.SetData(sectors);
    return map;
}

std::vector<uint8_t> Bytes(const std::string& path) { return ReadWorkFile(path); }

// Summed in 64 bits because the menu VOBs of a domain end up joined in one file; Size32 narrows
// the sum afterwards.
uint64_t JoinedSize(const std::vector<WorkVob>& vobs) {
    uint64_t size = 0;
    for (const WorkVob& v : vobs) size += v.size;
    return size;
}

// The menu part of a domain: language unit, chains, cell addresses and VOBU addresses.
void FillMenus(TDVDInformationItem* item, const CDiscAuth_WorkFiles& files, const std::vector<CDiscAuth_Menu>& menus,
               const std::vector<std::unique_ptr<CDiscAuth_VOB>>& vobs) {
    item->CreateMenuParts();
    item->CreateMenuLanguageUnits();
    TMenuLanguageUnit* unit = item->MenuLanguageUnits->AddUnit();
    unit->LanguageCode = "en";
    std::vector<const CDiscAuth_VOB*> domain;
    for (const auto& vob : vobs) domain.push_back(vob.get());
    const DomainStreams streams = StreamsOf(domain);
    SetVideo(item->MenuVideoStreamAttribute, streams.vob);
    // Menus announce at most one sound stream, the domain's first.
    if (const CDiscAuth_Audio* audio = streams.audio_of[0]) {
        SetAudio(item->MenuAudioStreamAttribute, *audio);
    } else {
        // A silent menu announces no sound stream.
        item->FreeComponent(item->MenuAudioStreamAttribute);
        // The item must not keep a pointer to the component just freed.
        item->MenuAudioStreamAttribute = nullptr;
    }
    std::array<uint8_t, 64> palette{};
    // One palette serves the whole domain. It is read as soon as one menu VOB has a subpicture,
    // and then goes to all the chains.
    const bool has_palette = streams.subpictures > 0;
    if (has_palette) palette = ReadPaletteFile(files.pal);
    const std::vector<WorkPgc> work = ReadPgcFile(files.pgc);
    // Flattened menu by menu, because the work file has a single list of chains for the domain.
    std::vector<const CDiscAuth_PGC*> chains;
    for (const CDiscAuth_Menu& menu : menus) {
        for (const CDiscAuth_PGC& pgc : menu.pgcs) chains.push_back(&pgc);
    }
    if (chains.size() != work.size()) {
        throw WorkFileError(files.pgc, "lists " + std::to_string(work.size()) + " program chains for " +
                                           std::to_string(chains.size()) + " menu chains");
    }
    for (size_t i = 0; i < chains.size(); ++i) {
        auto* menu = static_cast<TDVDMenu*>(unit->AddPGC());
        // A chain with menu_id 0 is not an entry of the menu domain, so it has to be reached by a
        // link or jump from another chain.
        menu->EntryPGC = chains[i]->menu_id != 0;
        menu->MenuID = chains[i]->menu_id;
        if (chains[i]->menu_id != 0) unit->MenuExistence |= TMenuExistences(1 << meRoot);
        FillPgc(menu, work[i], *chains[i], VobOfChain(*chains[i], domain), has_palette ? &palette : nullptr, files.pgc);
    }
    const std::vector<uint8_t> cells = Bytes(files.cel);
    // The cell and VOBU tables are loaded from the bytes of the work files. TInfoBytes gets a bare
    // pointer and a length, so the vector has to outlive the call.
    item->MenuCellAddressTable()->Load(TInfoBytes(cells.data(), int64_t(cells.size()), files.cel));
    const std::vector<uint8_t> vobus = Bytes(files.vbu);
    item->MenuVOBUAddressMap->LoadTable(TInfoBytes(vobus.data(), int64_t(vobus.size()), files.vbu));
}

// One title set describes one picture format for all its titles, and each sound stream of one kind;
// a title may carry fewer sound streams than another.
std::string StreamsDiffer(const DomainStreams& domain, const CDiscAuth_VOB& other) {
    const CDiscAuth_Video* a = domain.vob != nullptr ? domain.vob->GetVideo() : nullptr;
    const CDiscAuth_Video* b = other.GetVideo();
    if (a != nullptr && b != nullptr && (a->mpeg1 != b->mpeg1 || a->pal != b->pal || a->wide != b->wide)) {
        return "its picture format differs from the first title's";
    }
    // A stream is compared with the first VOB that carries it, and skipped where either side has
    // no sound to compare. Numbers in the message count from 1.
    for (int i = 0; i < AudioCount(&other); ++i) {
        const CDiscAuth_Audio* x = domain.audio_of[size_t(i)];
        const CDiscAuth_Audio* y = FirstAudio(&other, i);
        if (x != nullptr && y != nullptr &&
            (x->encoding != y->encoding || x->bits != y->bits || x->rate != y->rate || x->channels != y->channels)) {
            return "its sound stream " + std::to_string(i + 1) + " is of another kind";
        }
    }
    return {};
}

void FillTitles(TVideoTitleSet* set, const CDiscAuth_VTS& vts) {
    const CDiscAuth_WorkFiles& files = vts.title_files;
    std::vector<const CDiscAuth_VOB*> domain;
    for (const CDiscAuth_TitleVOB& title_vob : vts.title_vobs) {
        for (const auto& vob : title_vob.vobs) {
            // Empty slots are dropped here, since the helpers below dereference the domain's VOBs
            // without a test.
            if (vob) domain.push_back(vob.get());
        }
    }
    const DomainStreams streams = StreamsOf(domain);
    for (const CDiscAuth_VOB* vob : domain) {
        const std::string why = StreamsDiffer(streams, *vob);
        // Checked before anything is added to the set, because one attribute per stream has to be
        // true for all the titles.
        if (!why.empty()) throw TitleSetError{vob->video ? vob->video->path : std::string(), why};
    }
    SetVideo(set->VideoStreamAttribute, streams.vob);
    for (int i = 0; i < streams.audio; ++i) {
        TDVDVTSAudioStreamAttribute* attribute = set->AddAudioStream();
        // The stream is added even when its sound is unknown, so that later streams keep their
        // numbers.
        if (const CDiscAuth_Audio* audio = streams.audio_of[size_t(i)]) SetAudio(attribute, *audio);
    }
    for (int i = 0; i < streams.subpictures; ++i) set->AddSubPicture();
    std::array<uint8_t, 64> palette{};
    // Unlike in the menus, a missing palette file is accepted here, and the chains keep the
    // palette they were created with.
    const bool has_palette = streams.subpictures > 0 && std::filesystem::exists(files.pal);
    if (has_palette) palette = ReadPaletteFile(files.pal);
    const std::vector<WorkPgc> work = ReadPgcFile(files.pgc);
    const std::vector<WorkTimeMap> maps = ReadMapFile(files.map, work.size());
    // Runs on across titles, as the work file numbers the set's chains in one row. If title 1 has
    // one chain, the first chain of title 2 has index 1 and PGCN 2.
    size_t index = 0;
    for (size_t t = 0; t < vts.titles.size(); ++t) {
        TVTSTitleUnit* unit = set->TitleUnits->AddUnit();
        for (size_t p = 0; p < vts.titles[t].pgcs.size(); ++p, ++index) {
            if (index >= work.size()) {
                throw WorkFileError(files.pgc, "lists " + std::to_string(work.size()) + " program chains, fewer than the titles have");
            }
            const CDiscAuth_PGC& engine_pgc = vts.titles[t].pgcs[p];
            auto* pgc = static_cast<TVTSProgramChain*>(set->ProgramChains->AddPGC());
            // The first chain of a title is its entry; further chains are reached from it by
            // links.
            pgc->EntryPGC = p == 0;
            pgc->TitleNumber = uint8_t(t + 1);
            FillPgc(pgc, work[index], engine_pgc, VobOfChain(engine_pgc, domain), has_palette ? &palette : nullptr,
                    files.pgc);
            // Pushed for chains without a valid map too, so that map i belongs to chain i.
            set->TimeMaps.Items.push_back(MakeTimeMap(maps[index]));
            if (p == 0) {
                // The title's chapters are the programs of its first chain.
                for (size_t program = 0; program < work[index].program_map.size(); ++program) {
                    TVTSPartOfTitle* part = unit->AddPart();
                    // PGCN and PGN both count from 1, while the indexes here count from 0.
                    part->PGCN = uint16_t(index + 1);
                    part->PGN = uint8_t(program + 1);
                }
            }
        }
    }
    // Too few records were caught inside the loop; this catches records left over, which would
    // mean that the pairing by position was wrong.
    if (index != work.size()) {
        throw WorkFileError(files.pgc, "lists " + std::to_string(work.size()) + " program chains for " +
                                           std::to_string(index) + " title chains");
    }
    const std::vector<uint8_t> cells = Bytes(files.cel);
    set->CellAddressTable.Load(TInfoBytes(cells.data(), int64_t(cells.size()), files.cel));
    const std::vector<uint8_t> vobus = Bytes(files.vbu);
    set->VOBUAddressMap->LoadTable(TInfoBytes(vobus.data(), int64_t(vobus.size()), files.vbu));
}

// The size field of the model has 32 bits. A larger sum is held at the maximum instead of wrapping
// round to a small number.
uint32_t Size32(uint64_t size) { return uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)); }

// `n` counts from 1 and goes into the file names: set 3 gives VTS_03_0.VOB for its menus and
// VTS_03_1.VOB onwards for its titles. The menu file is listed first.
void FillTitleSet(TVideoTitleSet* set, const CDiscAuth_VTS& vts, int n) {
    if (vts.has_menus == 1 && !vts.menu_vobs.empty()) {
        FillMenus(set, vts.menu_files, vts.menus, vts.menu_vobs);
        set->VOBS.push_back({FormatText("VTS_%.2d_0.VOB", n), Size32(JoinedSize(ReadVosFile(vts.menu_files.vos)))});
    }
    if (vts.has_titles == 1 && !vts.title_vobs.empty()) {
        FillTitles(set, vts);
        int k = 0;
        // Title VOBs get one entry for each record of the work file, whereas the menu VOBs above
        // are summed into one.
        for (const WorkVob& vob : ReadVosFile(vts.title_files.vos)) {
            set->VOBS.push_back({FormatText("VTS_%.2d_%d.VOB", n, ++k), Size32(vob.size)});
        }
    }
}

// Cell commands set one flag, pre or post commands the other, whatever the commands do. A title
// whose chains have no commands gets 0.
uint8_t TitleType(const CDiscAuth_Title& title) {
    uint8_t type = 0;
    for (const CDiscAuth_PGC& pgc : title.pgcs) {
        if (!pgc.cell_commands.empty()) type |= 1 << ttPB_TY1;
        if (!pgc.pre_commands.empty() || !pgc.post_commands.empty()) type |= 1 << ttPB_TY2;
    }
    return type;
}

void FillManager(TVideoManager* manager, const CDiscAuth_Project& engine) {
    manager->RegionCodes = engine.regions;
    manager->FirstPlayPGC->PreCommands = Commands(engine.vmg.first_play_commands);
    if (engine.vmg.has_menu == 1 && !engine.vmg.menu_vobs.empty()) {
        FillMenus(manager, engine.vmg.files, engine.vmg.menus, engine.vmg.menu_vobs);
        manager->VOBS.push_back({"VIDEO_TS.VOB", Size32(JoinedSize(ReadVosFile(engine.vmg.files.vos)))});
    }
    for (size_t n = 0; n < engine.vts.size(); ++n) {
        const CDiscAuth_VTS& vts = *engine.vts[n];
        // A set without titles is passed over but keeps its number: if set 2 has none, the titles
        // of set 3 are still listed with VTSN 3.
        if (vts.has_titles != 1) continue;
        for (size_t t = 0; t < vts.titles.size(); ++t) {
            TVMGTitle* title = manager->Titles->AddTitle();
            title->PlayBackType = TitleType(vts.titles[t]);
            title->AngleCount = 1;
            // The chapter count comes from the project's first chain, while FillTitles makes the
            // chapters from the work file's program map. The two have to agree.
            title->PoTCount = vts.titles[t].pgcs.empty() ? 0 : uint16_t(vts.titles[t].pgcs.front().programs.size());
            title->VTSN = uint8_t(n + 1);
            title->VTS_TTN = uint8_t(t + 1);
        }
    }
}

}  // namespace

int BuildInformationFiles(CDiscAuth_Project& engine) {
    // Works on a copy, so the project's root_path keeps its trailing slashes. A root of "/" alone
    // is left as it is.
    std::string root = engine.root_path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    TDVDInformation info;
    info.BasePath = root + "/VIDEO_TS";
    try {
        // DVD-Video allows at most 99 title sets, and the file names have two digits for the
        // number.
        if (engine.vts.size() > 99) {
            engine.Error(kAuthErrProject, nullptr, 0, 0);
            return 0;
        }
        for (size_t n = 0; n < engine.vts.size(); ++n) {
            // Sets are added in project order, which makes vector index n title set n + 1, the
            // number FillManager writes as VTSN.
            FillTitleSet(info.AddTitleSet(), *engine.vts[n], int(n + 1));
        }
        FillManager(info.VideoManager, engine);
    } catch (const WorkFileError& error) {
        engine.Error(kAuthErrWorkFile, error.what(), 0, 0);
        return 0;
    } catch (const TitleSetError& error) {
        const std::string text = "The title of " + error.path + " cannot share its title set: " + error.why + ".";
        engine.Error(kAuthErrProject, text.c_str(), 0, 0);
        return 0;
    } catch (const EDVDInfoError& error) {
        engine.Error(kAuthErrWorkFile, error.what(), 0, 0);
        return 0;
    }
    // Saving has its own block so that a failed write is reported as an information file error,
    // not as a fault of the work files. Nothing is saved if the filling above failed.
    try {
        info.SaveAll();
    } catch (const std::exception& error) {
        engine.Error(kAuthErrInfoFile, error.what(), 0, 0);
        return 0;
    }
    return 1;
}

}  // namespace fw
