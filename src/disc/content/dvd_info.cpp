/*
 * Turns the IFO files of a DVD-Video disc into a tree of components and writes that tree back.
 * Loading starts at the video manager, whose LoadFile parses VIDEO_TS.IFO and then adds and loads
 * the title sets counted there; once a file's tables are read, its program chain cells are linked
 * to the cell address tables. Saving lays the tables out afresh on sector boundaries and derives
 * the header pointers from that layout. Title sets must be saved before the manager, which
 * computes their disc positions from the LastSector each of them leaves behind. Sector addresses
 * inside the VOBs change only through RelocateAddresses, which asks the OnCorrectAddress handler.
 */
#include "disc/content/dvd_info.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fw::disc::content {
namespace {

// The first-play PGC follows directly at byte 1024, so header and PGC share the opening sectors of
// VIDEO_TS.IFO.
constexpr int64_t kVMGIMatSize = 1024;
constexpr int64_t kVTSIMatSize = 2048;
constexpr int kMaxTitleAudioStreams = 8;
constexpr int kMaxTitleSubPictures = 32;
// The part of an IFO header that holds the stream attributes, 0x400 - 0x100 = 768 bytes.
// AttributeBlock builds it once for the title set's own file and again for the video manager's
// copy.
constexpr int64_t kAttributeBlockStart = 0x100, kAttributeBlockEnd = 0x400;
// One title set's entry in the manager's attribute table: 4 bytes for the offset of its last byte,
// 3 zero bytes, the application type and the 768-byte attribute block. Together with its 4-byte
// offset in the table's front a set takes 780 bytes, the factor SaveFile uses.
constexpr int64_t kATRTEntrySize = 776;

// Stores byte by byte, so neither the host's byte order nor the alignment of p matters. Bits above
// the low 16 are dropped without notice, so callers keep counts in range themselves.
void PutBE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutBE32(uint8_t* p, uint32_t v) {
    PutBE16(p, v >> 16);
    PutBE16(p + 2, v & 0xFFFF);
}

// Stops at a zero byte, so the two zeros PutTwoChars writes for an empty string read back as an
// empty string.
std::string TwoChars(const uint8_t* p) {
    std::string s;
    for (int i = 0; i < 2 && p[i]; ++i)
        s.push_back(char(p[i]));
    return s;
}

// Fills exactly two bytes: a longer string is cut, a shorter one is padded with zeros.
void PutTwoChars(uint8_t* p, const std::string& s) {
    p[0] = s.size() > 0 ? uint8_t(s[0]) : 0;
    p[1] = s.size() > 1 ? uint8_t(s[1]) : 0;
}

// Writes `table` at `sector` of the file being built, zero filling the gap before it.
void PlaceTable(std::string& out, int64_t sector, const std::string& table) {
    // resize can cut as well as grow. A table placed at a lower sector than what is already
    // written would chop off the later bytes, so callers must hand tables over in rising sector
    // order.
    out.resize(size_t(sector * kDVDSectorSize), '\0');
    out += table;
}

uint32_t VobsSectors(const TVOBSList& vobs) {
    // Summed in 64 bits because the files of one title set can together pass 4 GB although each
    // size fits in 32 bits. Rounding to sectors happens once, on the total.
    int64_t sum = 0;
    for (auto& v : vobs)
        sum += v.FileSize;
    return uint32_t(SectorsOf(sum));
}

}  // namespace

// --- stream attributes ---

void TDVDVideoStreamAttribute::Encode(uint8_t* b) {
    // Four two-bit fields, highest first. Compression mode 1, system 0, aspect ratio 3 and display
    // mode 0 give 0x40 | 0x0C = 0x4C; the masks keep an out-of-range value from spilling into its
    // neighbour.
    b[0] =
        uint8_t((CompressionMode & 3) << 6 | (System & 3) << 4 | (AspectRatio & 3) << 2 | (DisplayMode & 3));
    // Bit 0x02 has no field here: it is written as zero, and Decode ignores it.
    b[1] = uint8_t((Line21Switch1 ? 0x80 : 0) | (Line21Switch2 ? 0x40 : 0) | (PictureResolution & 7) << 3 |
                   (SourceLetterBoxed ? 0x04 : 0) | (FilmMode ? 0x01 : 0));
}

void TDVDVideoStreamAttribute::Decode(const uint8_t* b) {
    CompressionMode = TDVDVideoStreamCompression(b[0] >> 6);
    System = TDVDVideoStreamTVSystem((b[0] >> 4) & 3);
    AspectRatio = TDVDVideoStreamAspectRatio((b[0] >> 2) & 3);
    DisplayMode = TDVDVideoStreamDisplayMode(b[0] & 3);
    Line21Switch1 = (b[1] & 0x80) != 0;
    Line21Switch2 = (b[1] & 0x40) != 0;
    PictureResolution = TDVDVideoStreamPictureResolution((b[1] >> 3) & 7);
    SourceLetterBoxed = (b[1] & 0x04) != 0;
    FilmMode = (b[1] & 0x01) != 0;
}

void TDVDAudioStreamAttribute::Encode(uint8_t* b) {
    // The bytes this class has no fields for must be zero, and the derived Encode ORs its own bits
    // into b[0], so the clearing has to happen here, before anything is set.
    std::memset(b, 0, 8);
    b[0] = uint8_t((CodingMode & 7) << 5 | (MultiChannelExt ? 0x10 : 0));
    int quantization = 0;
    // AC3 and DTS get the value 3 whatever QuantizationDRC says. For the other modes the MPEG and
    // PCM settings share the same two bits, so 1 means either MPEG dynamic range or 20-bit PCM,
    // depending on the coding mode.
    if (CodingMode == ascmAC3 || CodingMode == ascmDTS)
        quantization = 3;
    else if (QuantizationDRC == asqMPEGDynamicRange || QuantizationDRC == asqPCM20Bits)
        quantization = 1;
    else if (QuantizationDRC == asqPCM24Bits)
        quantization = 2;
    // The channel count is stored less one. 20-bit PCM at 96000 with 6 channels gives 1 << 6 | 1
    // << 4 | 5 = 0x55, and AC3 at 48000 with 6 channels gives 0xC5. A rate other than 48000 is
    // written as code 1, which reads back as 96000.
    b[1] = uint8_t(quantization << 6 | (fs == 48000 ? 0 : 1) << 4 | ((ChannelCount - 1) & 7));
}

void TDVDAudioStreamAttribute::Decode(const uint8_t* b) {
    CodingMode = TDVDAudioStreamCodingMode(b[0] >> 5);
    MultiChannelExt = (b[0] & 0x10) != 0;
    const int quantization = b[1] >> 6;
    // Stays reserved for the coding modes without a meaning for these bits, AC3 and DTS among
    // them; Encode restores their 3 from the coding mode alone.
    QuantizationDRC = asqReserved;
    if (CodingMode == ascmMPEG12 || CodingMode == ascmMPEG2) {
        if (quantization == 0)
            QuantizationDRC = asqMPEGNoDynamicRange;
        if (quantization == 1)
            QuantizationDRC = asqMPEGDynamicRange;
    } else if (CodingMode == ascmPCM && quantization < 3) {
        // Relies on the 16, 20 and 24 bit enumerators being consecutive and in that order: 0, 1
        // and 2 are added to the first one.
        QuantizationDRC = TDVDAudioStreamQuantizationDRC(asqPCM16Bits + quantization);
    }
    // Codes 2 and 3 have no rate here and leave fs as it was.
    const int sampling = (b[1] >> 4) & 3;
    if (sampling == 0)
        fs = 48000;
    if (sampling == 1)
        fs = 96000;
    ChannelCount = uint8_t((b[1] & 7) + 1);
}

void TDVDVTSAudioStreamAttribute::Encode(uint8_t* b) {
    // The base must run first, because it clears the 8 bytes and sets the upper half of b[0]. The
    // line after it then fills the lower four bits, audio type in bits 2 and 3, application mode
    // in bits 0 and 1.
    TDVDAudioStreamAttribute::Encode(b);
    b[0] |= uint8_t((AudioType & 3) << 2 | (ApplicationMode & 3));
    PutTwoChars(b + 2, Language);
    b[5] = SpecificCodeExtension;
    b[7] = ApplicationInformation;
}

void TDVDVTSAudioStreamAttribute::Decode(const uint8_t* b) {
    TDVDAudioStreamAttribute::Decode(b);
    AudioType = (b[0] >> 2) & 3;
    ApplicationMode = b[0] & 3;
    Language = TwoChars(b + 2);
    SpecificCodeExtension = b[5];
    ApplicationInformation = b[7];
}

void TDVDSubPictureStreamAttribute::Encode(uint8_t* b) {
    std::memset(b, 0, 6);
    b[0] = uint8_t((CodingMode & 7) << 5);
}

void TDVDSubPictureStreamAttribute::Decode(const uint8_t* b) {
    // A coding value other than 0 is folded into sscReserved, so the exact number from the file
    // isn't kept.
    CodingMode = TDVDSubPictureStreamCodingMode((b[0] >> 5) == 0 ? sscRunLength : sscReserved);
}

void TDVDVTSSubPictureStreamAttribute::Encode(uint8_t* b) {
    // Runs first for the same reason as with audio: it zeroes all 6 bytes, and the subpicture type
    // is ORed into the byte it leaves.
    TDVDSubPictureStreamAttribute::Encode(b);
    b[0] |= SubpictureType & 3;
    PutTwoChars(b + 2, Language);
    b[5] = CodeExtension;
}

void TDVDVTSSubPictureStreamAttribute::Decode(const uint8_t* b) {
    TDVDSubPictureStreamAttribute::Decode(b);
    SubpictureType = b[0] & 3;
    Language = TwoChars(b + 2);
    CodeExtension = b[5];
}

// --- VOBU address map, cell addresses, time maps ---

int64_t TVOBUAddressMap::GetTableSize(bool InSectors) {
    return TDVDInfoComponent::GetTableSize(InSectors) + 4 * int64_t(Entries.size());
}

void TVOBUAddressMap::LoadTable(const TInfoBytes& t) {
    Entries.clear();
    const uint32_t end = t.BE32(0);
    // An end offset of 0 stands for no table at all. A table that is present but empty has 3 here,
    // the last byte of its own 4-byte header.
    if (end == 0)
        return;
    const TInfoBytes table = t.Announced(end);
    // The table stores the offset of its last byte, not a count. Two addresses take 4 + 8 bytes,
    // so end is 11 and (11 + 3) / 4 - 1 = 2.
    const int64_t count = (int64_t(end) + 3) / 4 - 1;
    table.CheckCount(4, count, 4, "VOBU addresses");
    Entries.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        Entries[size_t(i)] = table.BE32(4 + 4 * i);
}

void TVOBUAddressMap::SaveTable(std::string& out) {
    TInfoWriter w(out);
    w.BE32(uint32_t(4 * Entries.size() + 3));
    for (uint32_t e : Entries)
        w.BE32(e);
    WrittenSize = uint32_t(w.Written());
}

// Looks for a VOBU that starts exactly at `sector`; a sector inside a VOBU gives -1, as does an
// empty map. The search is linear and returns the first match.
int TVOBUAddressMap::IndexOf(uint32_t sector) const {
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i] == sector)
            return int(i);
    return -1;
}

void TCellAddressTable::Load(const TInfoBytes& t) {
    Items.clear();
    const uint32_t end = t.BE32(4);
    const TInfoBytes table = t.Announced(end);
    // The count comes from the end offset, not from the first word of the table, which counts VOBs
    // rather than cells. An end of 31 gives (31 - 7) / 12 = 2 cells; an end below 7 can't even
    // cover the header and gives none.
    const int64_t count = end >= 7 ? (int64_t(end) - 7) / 12 : 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = 8 + 12 * i;
        // The file has no field for LastVOBUStart. It is filled in later from the matching program
        // chain cell by LinkPGCCells.
        TCellAddress a;
        a.VOBID = table.BE16(at);
        a.CellID = table.U8(at + 2);
        a.StartAddr = table.BE32(at + 4);
        a.LastVOBUEnd = table.BE32(at + 8);
        Items.push_back(a);
    }
}

void TCellAddressTable::Save(std::string& out) const {
    TInfoWriter w(out);
    // The header wants the number of different VOB IDs. Cells with the IDs 1, 1, 2 give 2,
    // although three entries follow.
    std::vector<uint16_t> vobs;
    for (auto& a : Items)
        if (std::find(vobs.begin(), vobs.end(), a.VOBID) == vobs.end())
            vobs.push_back(a.VOBID);
    w.BE16(uint32_t(vobs.size()));
    w.BE16(0);
    w.BE32(uint32_t(TableSize() - 1));
    for (auto& a : Items) {
        w.BE16(a.VOBID);
        w.U8(a.CellID);
        w.U8(0);
        w.BE32(a.StartAddr);
        w.BE32(a.LastVOBUEnd);
    }
}

// Translates the sector addresses into positions in `map`, or -1 where there is no map or no VOBU
// starts at that sector. The last VOBU can be found only after LinkPGCCells has set LastVOBUStart,
// so linking must come first.
void TCellAddressTable::ComputeIndexes(TVOBUAddressMap* map) {
    Map = map;
    for (auto& a : Items) {
        a.FirstVOBUIndex = map ? map->IndexOf(a.StartAddr) : -1;
        a.LastVOBUIndex = map ? map->IndexOf(a.LastVOBUStart) : -1;
    }
}

// Entries holds its values in file byte order, whatever the host. That lets Load and Save move
// whole arrays as raw bytes; code that reads a value has to assemble it from its bytes, as
// RelocateAddresses does.
void TVTSTimeMap::SetData(const std::vector<uint32_t>& host_order) {
    Entries.clear();
    for (uint32_t v : host_order) {
        uint8_t b[4];
        PutBE32(b, v);
        uint32_t stored;
        std::memcpy(&stored, b, 4);
        Entries.push_back(stored);
    }
}

int64_t TVTSTimeMaps::TableSize() const {
    // An 8-byte header and a 4-byte offset per map, then per map a 4-byte head and its entries.
    // Two maps with 10 and 20 entries take 8 + 8 + 44 + 84 = 144 bytes, and the stored end offset
    // is 143.
    int64_t size = 8 + 4 * int64_t(Items.size());
    for (auto& m : Items)
        size += 4 + 4 * int64_t(m.Entries.size());
    return size;
}

void TVTSTimeMaps::Load(const TInfoBytes& t) {
    Items.clear();
    const int count = t.BE16(0);
    const TInfoBytes table = t.Announced(t.BE32(4));
    table.CheckCount(8, count, 4, "time map offsets");
    for (int i = 0; i < count; ++i) {
        const TInfoBytes map =
            table.At(table.BE32(8 + 4 * i), table.Table() + FormatText(" time map %d", i + 1));
        TVTSTimeMap m;
        m.TMU = map.U8(0);
        const int entries = map.BE16(2);
        map.CheckCount(4, entries, 4, "time map entries");
        m.Entries.resize(size_t(entries));
        // Copied without byte swapping, in line with SetData.
        map.Copy(4, m.Entries.data(), 4 * int64_t(entries));
        Items.push_back(std::move(m));
    }
}

void TVTSTimeMaps::Save(std::string& out) const {
    TInfoWriter w(out);
    w.BE16(uint32_t(Items.size()));
    w.BE16(0);
    w.BE32(uint32_t(TableSize() - 1));
    // Offsets count from the start of the table, and the first map lies right behind the offset
    // list. The sizes added up here must equal what the second loop writes, which is what the two
    // size checks below enforce.
    int64_t offset = 8 + 4 * int64_t(Items.size());
    for (auto& m : Items) {
        w.BE32(uint32_t(offset));
        offset += 4 + 4 * int64_t(m.Entries.size());
    }
    for (auto& m : Items) {
        const int64_t before = w.Written();
        w.U8(m.TMU);
        w.U8(0);
        w.BE16(uint32_t(m.Entries.size()));
        w.Bytes(m.Entries.data(), 4 * m.Entries.size());
        const int64_t expected = 4 + 4 * int64_t(m.Entries.size());
        if (w.Written() - before != expected)
            throw EStreamError(FormatText("Save size mismatch %lld expected %lld written.",
                                          (long long)expected, (long long)(w.Written() - before)));
    }
    if (w.Written() != TableSize())
        throw EStreamError(FormatText("Save size mismatch %lld expected %lld written.",
                                      (long long)TableSize(), (long long)w.Written()));
}

// --- title table, part-of-title table ---

int64_t TVMGTitles::GetTableSize(bool InSectors) {
    // The result is in bytes either way. With InSectors it is rounded up to whole sectors, so 1196
    // bytes become one full sector.
    const int64_t size = TDVDInfoComponent::GetTableSize(InSectors);
    return InSectors ? SectorsOf(size) * kDVDSectorSize : size;
}

// A title is identified by its title set number together with its number inside that set. Returns
// null when no entry has both.
TVMGTitle* TVMGTitles::Find(uint8_t vtsn, uint8_t vts_ttn) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->VTSN == vtsn && Items(i)->VTS_TTN == vts_ttn)
            return Items(i);
    return nullptr;
}

void TVMGTitles::LoadTable(const TInfoBytes& t) {
    FreeComponents();
    const int count = t.BE16(0);
    const TInfoBytes table = t.Announced(t.BE32(4));
    table.CheckCount(8, count, 12, "titles");
    for (int i = 0; i < count; ++i) {
        const int64_t at = 8 + 12 * i;
        TVMGTitle* title = AddTitle();
        const uint8_t type = table.U8(at);
        title->PlayBackType = 0;
        // The file holds the flags in mirrored order: flag k sits in bit 6 - k, so flag 2 is bit 4
        // of the file's byte. SaveTable applies the same mapping the other way round.
        for (int k = ttTY; k <= ttUOP2; ++k)
            if (type & (1 << (6 - k)))
                title->PlayBackType |= uint8_t(1 << k);
        title->AngleCount = table.U8(at + 1);
        title->PoTCount = table.BE16(at + 2);
        title->ParentalID = table.BE16(at + 4);
        title->VTSN = table.U8(at + 6);
        title->VTS_TTN = table.U8(at + 7);
        title->TitleSetStart = table.BE32(at + 8);
    }
}

void TVMGTitles::SaveTable(std::string& out) {
    TInfoWriter w(out);
    w.BE16(uint32_t(Count()));
    w.BE16(0);
    // Offset of the table's last byte. For 3 titles it is 8 + 36 - 1 = 43.
    w.BE32(uint32_t(8 + 12 * Count() - 1));
    for (int i = 0; i < Count(); ++i) {
        const TVMGTitle* title = Items(i);
        uint8_t type = 0;
        for (int k = ttTY; k <= ttUOP2; ++k)
            if (title->PlayBackType & (1 << k))
                type |= uint8_t(1 << (6 - k));
        w.U8(type);
        w.U8(title->AngleCount);
        w.BE16(title->PoTCount);
        w.BE16(title->ParentalID);
        w.U8(title->VTSN);
        w.U8(title->VTS_TTN);
        w.BE32(title->TitleSetStart);
    }
    WrittenSize = uint32_t(w.Written());
}

void TVTSTitleUnits::LoadTable(const TInfoBytes& t) {
    FreeComponents();
    const int count = t.BE16(0);
    const TInfoBytes table = t.Announced(t.BE32(4));
    table.CheckCount(8, count, 4, "title units");
    for (int i = 0; i < count; ++i) {
        const int64_t start = table.BE32(8 + 4 * i);
        // A unit runs up to the next unit's offset, the last one to the table's end.
        const int64_t end = i + 1 < count ? int64_t(table.BE32(8 + 4 * (i + 1))) : table.Size();
        // Refuses a unit that starts inside the header or offset list, runs backwards or passes
        // the table's end. Because a unit's end is the next one's start, this also requires the
        // offsets to rise.
        if (start < 8 + 4 * int64_t(count) || end < start || end > table.Size())
            table.Refuse(FormatText("the offset of title unit %d lies outside it", i + 1));
        TVTSTitleUnit* unit = AddUnit();
        // The number of parts isn't stored; it follows from the distance between offsets. With two
        // units at 16 and 24 in a table of 32 bytes, each gets 8 / 4 = 2 parts.
        for (int64_t at = start; at + 4 <= end; at += 4) {
            TVTSPartOfTitle* part = unit->AddPart();
            part->PGCN = table.BE16(at);
            part->PGN = table.U8(at + 3);
        }
    }
}

void TVTSTitleUnits::SaveTable(std::string& out) {
    TInfoWriter w(out);
    const int64_t expected = GetTableSize(false);
    w.BE16(uint32_t(Count()));
    w.BE16(0);
    w.BE32(uint32_t(expected - 1));
    // The first unit begins right after the offset list. The offsets written in this pass depend
    // on the parts being written below in the same order and at 4 bytes each.
    int64_t offset = 8 + 4 * int64_t(Count());
    for (int i = 0; i < Count(); ++i) {
        w.BE32(uint32_t(offset));
        offset += 4 * int64_t(Items(i)->Count());
    }
    for (int i = 0; i < Count(); ++i)
        for (int j = 0; j < Items(i)->Count(); ++j) {
            w.BE16(Items(i)->Items(j)->PGCN);
            w.U8(0);
            w.U8(Items(i)->Items(j)->PGN);
        }
    WrittenSize = uint32_t(w.Written());
    if (w.Written() != expected)
        throw EStreamError(FormatText("Save size mismatch:\n\n%lld expected\n%lld written.",
                                      (long long)expected, (long long)w.Written()));
}

// --- parental management ---

TParentalManagementInfo::TParentalManagementInfo(TDVDInfoComponent* owner, std::string name)
    : TDVDInfoComponent(owner, std::move(name), 8) {}

int64_t TParentalManagementInfo::GetTableSize(bool InSectors) {
    // The owner must be a TParentalManagementInfoList, since the row length is known only there. A
    // country has 8 rows of one 16-bit word for the manager and one per title set: with VTSCount 3
    // that is 8 * 2 * 4 = 64 bytes.
    const auto* list = static_cast<const TParentalManagementInfoList*>(Owner());
    return TDVDInfoComponent::GetTableSize(InSectors) + 16 * (int64_t(list->VTSCount) + 1);
}

// Makes a readable dump, one line per level from 8 down to 1. Word 0 of a row is labelled VMG, and
// the others carry their title set number.
std::string TParentalManagementInfo::LevelInfo() const {
    std::string text;
    for (int level = 8; level >= 1; --level) {
        text += FormatText("%d: ", level);
        const auto& words = Levels[size_t(level - 1)];
        for (size_t i = 0; i < words.size(); ++i) {
            const uint8_t* stored = reinterpret_cast<const uint8_t*>(&words[i]);
            const unsigned value = unsigned(stored[0]) | unsigned(stored[1]) << 8;
            text += (i == 0 ? std::string("VMG: ") : FormatText("VTS%.2d: ", int(i))) +
                    FormatText("%.4X ", value);
        }
        text += "\n";
    }
    return text;
}

void TParentalManagementInfoList::LoadTable(const TInfoBytes& t) {
    FreeComponents();
    const int countries = t.BE16(0);
    // Must be set before the rows are read, as it fixes their length, and it is also what
    // GetTableSize uses.
    VTSCount = t.BE16(2);
    const TInfoBytes table = t.Announced(t.BE32(4));
    table.CheckCount(8, countries, 8, "countries");
    const int64_t row_words = int64_t(VTSCount) + 1;
    for (int i = 0; i < countries; ++i) {
        TParentalManagementInfo* info = AddCountry();
        uint8_t code[2];
        table.Copy(8 + 8 * i, code, 2);
        info->Country = TwoChars(code);
        const TInfoBytes levels =
            table.At(table.BE16(8 + 8 * i + 4), table.Table() + " level table of " + info->Name());
        levels.CheckCount(0, 8 * row_words, 2, "level words");
        for (int row = 0; row < 8; ++row) {
            // The file lists level 8 first while Levels is indexed by level - 1, so row 0 goes to
            // Levels[7] and row 7 to Levels[0]. The words are copied as raw bytes in file order.
            auto& words = info->Levels[size_t(7 - row)];
            words.resize(size_t(row_words));
            levels.Copy(2 * row_words * row, words.data(), 2 * row_words);
        }
    }
}

void TParentalManagementInfoList::SaveTable(std::string& out) {
    TInfoWriter w(out);
    w.BE16(uint32_t(Count()));
    w.BE16(VTSCount);
    w.BE32(uint32_t(GetTableSize(false) - 1));
    const int64_t row_words = int64_t(VTSCount) + 1;
    int64_t offset = 8 + 8 * int64_t(Count());
    for (int i = 0; i < Count(); ++i) {
        uint8_t code[2];
        PutTwoChars(code, Items(i)->Country);
        w.Bytes(code, 2);
        w.BE16(0);
        w.BE16(uint32_t(offset));
        w.BE16(0);
        offset += 16 * row_words;
    }
    for (int i = 0; i < Count(); ++i)
        for (int row = 0; row < 8; ++row) {
            // A copy, so that fitting it to row_words leaves the component unchanged. Rows that
            // are too short are padded with zeros and longer ones are cut; otherwise the offsets
            // written above would no longer match.
            auto words = Items(i)->Levels[size_t(7 - row)];
            words.resize(size_t(row_words), 0);
            w.Bytes(words.data(), 2 * words.size());
        }
    WrittenSize = uint32_t(w.Written());
}

// --- text data ---

namespace {
constexpr int kTextIndexEntries = 100;
// 4 header bytes and 100 two-byte index entries put the item count at byte 204. Text offsets are
// counted from this position, not from the start of the unit.
constexpr int64_t kTextItemsAt = 4 + 2 * kTextIndexEntries;  // the item count field
}  // namespace

int64_t TTextLanguageUnit::GetTableSize(bool InSectors) {
    // 204 is the 200-byte index plus the 4 bytes holding the item count. Each item adds 4 bytes,
    // and a non-empty text adds its length and one terminator.
    int64_t size = TDVDInfoComponent::GetTableSize(InSectors) + 204 + 4 * int64_t(TextData.Items.size());
    for (auto& item : TextData.Items)
        if (!item.Text.empty())
            size += int64_t(item.Text.size()) + 1;
    return size;
}

void TTextLanguageUnit::LoadTable(const TInfoBytes& t) {
    TextData = {};
    const TInfoBytes unit = t.Announced(t.BE16(2));
    const int items = unit.BE16(kTextItemsAt);
    unit.CheckCount(kTextItemsAt + 4, items, 4, "text items");
    std::vector<uint16_t> index(kTextIndexEntries);
    for (int i = 0; i < kTextIndexEntries; ++i)
        index[size_t(i)] = unit.BE16(4 + 2 * i);
    for (int k = 1; k <= items; ++k) {
        const int64_t at = kTextItemsAt + 4 + 4 * (k - 1);
        TTextDataItem item;
        item.Ident = unit.U8(at);
        if (const uint16_t offset = unit.BE16(at + 2)) {
            // Text runs until a zero or a tab byte; SaveTable ends its texts with the tab. An
            // offset of 0 means the item has no text, and Text stays empty.
            for (int64_t p = kTextItemsAt + offset;; ++p) {
                const uint8_t c = unit.U8(p);
                if (c == 0 || c == 0x09)
                    break;
                item.Text.push_back(char(c));
            }
        }
        TextData.Items.push_back(std::move(item));
        // An index entry points at an item's 4-byte record, counted from byte 4 of the unit. Item
        // 1 lies at 204 + 4 = 208 and is therefore named by 204, which is 200 + 4 * 1. Index
        // collects these 1-based item numbers in item order, once per item.
        if (std::find(index.begin(), index.end(), uint16_t(200 + 4 * k)) != index.end())
            TextData.Index.push_back(k);
    }
}

void TTextLanguageUnit::SaveTable(std::string& out) {
    TInfoWriter w(out);
    const int64_t expected = GetTableSize(false);
    w.BE16(0);
    w.BE16(uint32_t(expected - 1));
    int entries = 0;
    // Writes up to 100 index entries and fills the rest with zeros, so the item count lands at
    // byte 204 however long Index is.
    for (int k : TextData.Index)
        if (entries < kTextIndexEntries) {
            w.BE16(uint32_t(200 + 4 * k));
            ++entries;
        }
    w.Zeros(2 * (kTextIndexEntries - entries));
    w.BE16(uint32_t(TextData.Items.size()));
    w.BE16(0);
    // Relative to the item count field: its own 4 bytes and the item records come before the first
    // text. With 3 items the first text has offset 16.
    int64_t offset = 4 + 4 * int64_t(TextData.Items.size());
    for (auto& item : TextData.Items) {
        w.U8(item.Ident);
        w.U8(0);
        w.BE16(item.Text.empty() ? 0 : uint32_t(offset));
        if (!item.Text.empty())
            offset += int64_t(item.Text.size()) + 1;
    }
    for (auto& item : TextData.Items)
        if (!item.Text.empty()) {
            w.Bytes(item.Text.data(), item.Text.size());
            w.U8(0x09);
        }
    WrittenSize = uint32_t(w.Written());
    CheckSaveSize(expected, w.Written());
}

int64_t TTextDataManager::GetTableSize(bool InSectors) {
    return TDVDInfoComponent::GetTableSize(InSectors) + 8 * int64_t(Count());
}

void TTextDataManager::LoadTable(const TInfoBytes& t) {
    FreeComponents();
    // One byte more than the field, so that an ID using all 12 characters is still terminated.
    char id[13] = {};
    t.Copy(0, id, 12);
    ID = id;
    const int count = t.BE16(14);
    const TInfoBytes table = t.Announced(t.BE32(16));
    table.CheckCount(20, count, 8, "language units");
    for (int i = 0; i < count; ++i) {
        const int64_t at = 20 + 8 * i;
        TTextLanguageUnit* unit = AddUnit();
        uint8_t code[2];
        table.Copy(at, code, 2);
        unit->Country = TwoChars(code);
        unit->Charset = table.U8(at + 3);
        // The unit's offset counts from the start of the manager's table, and the offsets inside
        // the unit count from the unit itself.
        unit->LoadTable(table.At(table.BE32(at + 4), table.Table() + " " + unit->Name()));
    }
}

void TTextDataManager::SaveTable(std::string& out) {
    TInfoWriter w(out);
    const int64_t expected = GetTableSize(false);
    char id[12] = {};
    std::memcpy(id, ID.data(), std::min<size_t>(12, ID.size()));
    w.Bytes(id, 12);
    w.BE16(0);
    w.BE16(uint32_t(Count()));
    w.BE32(uint32_t(expected - 1));
    // Units follow the 20-byte header and the 8-byte entries. The positions are computed ahead
    // from each unit's GetTableSize, so a unit must write exactly that many bytes.
    int64_t offset = 20 + 8 * int64_t(Count());
    for (int i = 0; i < Count(); ++i) {
        uint8_t code[2];
        PutTwoChars(code, Items(i)->Country);
        w.Bytes(code, 2);
        w.U8(0);
        w.U8(Items(i)->Charset);
        w.BE32(uint32_t(offset));
        offset += Items(i)->GetTableSize(false);
    }
    for (int i = 0; i < Count(); ++i)
        Items(i)->SaveTable(out);
    WrittenSize = uint32_t(w.Written());
    CheckSaveSize(expected, w.Written());
}

// --- the sets ---

TDVDInformationItem::TDVDInformationItem(TDVDInfoComponent* owner, std::string name, int64_t fixed_size,
                                         uint8_t title_set)
    : TDVDInfoComponent(owner, std::move(name), fixed_size), TitleSetNumber(title_set) {}

TDVDInformationItem::~TDVDInformationItem() = default;

// Climbs to the topmost owner, which is taken to be a TDVDInformation without a check. Returns
// null for an item that has no owner, so LoadSet and SaveSet need an item that sits in a tree.
TDVDInformation* TDVDInformationItem::Information() const {
    TDVDInfoComponent* node = Owner();
    while (node && node->Owner())
        node = node->Owner();
    return static_cast<TDVDInformation*>(node);
}

// Title set number 0 marks the video manager. Set 3 gives VTS_03_0, which names its IFO and BUP
// and also its menu VOB.
std::string TDVDInformationItem::GetBaseName() const {
    return TitleSetNumber == 0 ? std::string("VIDEO_TS") : FormatText("VTS_%.2d_0", TitleSetNumber);
}

// MenuVideoStreamAttribute doubles as the sign that the menu parts exist, so a second call changes
// nothing. The language units are not part of this group; they come from CreateMenuLanguageUnits,
// as a file can have them without a menu VOB.
void TDVDInformationItem::CreateMenuParts() {
    if (MenuVideoStreamAttribute)
        return;
    MenuAudioStreamAttribute = Add<TDVDAudioStreamAttribute>("MenuAudioStreamAttribute");
    MenuSubPictureStreamAttribute = Add<TDVDSubPictureStreamAttribute>("MenuSubPictureStreamAttribute");
    MenuVideoStreamAttribute = Add<TDVDVideoStreamAttribute>("MenuVideoStreamAttribute");
    MenuVOBUAddressMap = Add<TVOBUAddressMap>("MenuVOBUAddressMap");
    _menu_cells = std::make_unique<TCellAddressTable>();
}

void TDVDInformationItem::FreeMenuParts() {
    for (TDVDInfoComponent* part : std::initializer_list<TDVDInfoComponent*>{
             MenuAudioStreamAttribute, MenuSubPictureStreamAttribute, MenuVideoStreamAttribute,
             MenuVOBUAddressMap, MenuLanguageUnits})
        if (part)
            FreeComponent(part);
    // The pointers have to be cleared by hand, because the rest of the code tests them to learn
    // whether a part exists.
    MenuAudioStreamAttribute = nullptr;
    MenuSubPictureStreamAttribute = nullptr;
    MenuVideoStreamAttribute = nullptr;
    MenuVOBUAddressMap = nullptr;
    MenuLanguageUnits = nullptr;
    _menu_cells.reset();
}

void TDVDInformationItem::CreateMenuLanguageUnits() {
    if (!MenuLanguageUnits)
        MenuLanguageUnits = Add<TMenuLanguageUnits>("MenuLanguageUnits");
}

// Table pointers in an IFO header are sector numbers relative to the start of that file. The name
// serves for messages.
TInfoBytes TDVDInformationItem::TableAt(const TInfoBytes& file, uint32_t sector, const char* name) const {
    return file.At(int64_t(sector) * kDVDSectorSize, std::string(name) + " of " + GetBaseName() + ".IFO");
}

// Reads the menu side shared by both kinds of file; the three offsets say where the header keeps
// the menu VOB start, cell table and VOBU map. The parts are created when a menu VOB is announced,
// and then the audio and sub-picture attributes are dropped again if their stream count is 0, so a
// null pointer means no such stream.
void TDVDInformationItem::LoadMenuPart(const TInfoBytes& file, int64_t vob_start_at, int64_t cadt_at,
                                       int64_t vobu_at) {
    const uint32_t vob_start = file.BE32(vob_start_at);
    if (vob_start != 0) {
        CreateMenuParts();
        uint8_t video[2];
        file.Copy(0x100, video, 2);
        MenuVideoStreamAttribute->Decode(video);
    }
    if (MenuSubPictureStreamAttribute) {
        if (file.BE16(0x154) != 0) {
            uint8_t b[6];
            file.Copy(0x156, b, 6);
            MenuSubPictureStreamAttribute->Decode(b);
        } else {
            FreeComponent(MenuSubPictureStreamAttribute);
            MenuSubPictureStreamAttribute = nullptr;
        }
    }
    if (MenuAudioStreamAttribute) {
        if (file.BE16(0x102) != 0) {
            uint8_t b[8];
            file.Copy(0x104, b, 8);
            MenuAudioStreamAttribute->Decode(b);
        } else {
            FreeComponent(MenuAudioStreamAttribute);
            MenuAudioStreamAttribute = nullptr;
        }
    }
    // Testing vob_start here matters beyond the address: a nonzero value is what guarantees that
    // CreateMenuParts has run and _menu_cells exists.
    if (vob_start != 0 && file.BE32(cadt_at) != 0)
        _menu_cells->Load(TableAt(file, file.BE32(cadt_at), "menu C_ADT"));
    if (vob_start != 0 && file.BE32(vobu_at) != 0)
        MenuVOBUAddressMap->LoadTable(TableAt(file, file.BE32(vobu_at), "menu VOBU_ADMAP"));
}

void TDVDInformationItem::LoadFromStream(TStream* Stream) {
    const auto bytes = ReadRest(Stream);
    LoadFile(TInfoBytes(bytes.data(), int64_t(bytes.size()), GetBaseName() + ".IFO"));
}

void TDVDInformationItem::SaveToStream(TStream* Stream) {
    // The whole image is built in memory first, so the stream receives it in a single write and
    // gets nothing if SaveFile raises.
    std::string out;
    SaveFile(out);
    Stream->WriteBuffer(out.data(), int64_t(out.size()));
}

void TDVDInformationItem::LoadSet() {
    TDVDInformation* root = Information();
    std::unique_ptr<TStream> stream(root->CreateFileStream(GetBaseName() + ".IFO"));
    LoadFromStream(stream.get());
    // Closes the IFO before the sizes of the VOB files are asked for.
    stream.reset();
    VOBS.clear();
    // The order is kept in VOBS and matters: for a title set the menu file with _0 comes first,
    // then parts 1 to 9, and SaveFile looks at the front entry to find the menu VOB. The manager
    // has a single VOB.
    std::vector<std::string> names{GetBaseName() + ".VOB"};
    if (TitleSetNumber != 0)
        for (int part = 1; part <= 9; ++part)
            names.push_back(FormatText("VTS_%.2d_%d.VOB", TitleSetNumber, part));
    for (auto& name : names) {
        const int64_t size = root->GetFileSize(name);
        // Missing files have a negative size and are skipped, so VOBS lists just the files found.
        if (size >= 0)
            VOBS.push_back({name, uint32_t(size)});
    }
}

// Opens the name as given, without BasePath, and leaves VOBS alone. On the video manager the title
// sets are still loaded through the root.
void TDVDInformationItem::LoadFromFile(const std::string& FileName) {
    THandleStream stream(FileName, fmOpenRead);
    LoadFromStream(&stream);
}

void TDVDInformationItem::SaveToFile(const std::string& FileName) {
    THandleStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

void TDVDInformationItem::SaveSet() {
    const std::string ifo = Information()->JoinedPath(GetBaseName() + ".IFO");
    SaveToFile(ifo);
    const std::string bup = Information()->JoinedPath(GetBaseName() + ".BUP");
    std::error_code error;
    // The BUP is a copy of the finished IFO, which makes the two identical and lets SaveFile count
    // the same number of sectors for both.
    std::filesystem::copy_file(ifo, bup, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        throw EStreamError("Cannot create file \"" + bup + "\". " + error.message());
}

// Finds the address entry for each program chain cell. The link is a pointer into table->Items, so
// reloading or growing that vector leaves the cells dangling until they are linked again.
void TDVDInformationItem::LinkPGCCells(TPGCList* list, TCellAddressTable* table) {
    if (!list || !table)
        return;
    for (int i = 0; i < list->Count(); ++i)
        for (auto& cell : list->Items(i)->Cells) {
            cell.Address = nullptr;
            for (auto& address : table->Items) {
                // Either a matching start or a matching end is enough, and the first entry that
                // fits wins. Addresses with the top bit set count as unknown and can't match.
                const bool start =
                    int32_t(cell.FirstVOBUStart) >= 0 && address.StartAddr == cell.FirstVOBUStart;
                const bool end = int32_t(cell.LastVOBUEnd) >= 0 && address.LastVOBUEnd == cell.LastVOBUEnd;
                if (start || end) {
                    cell.Address = &address;
                    // Carries over the one address the table's file format lacks; ComputeIndexes
                    // needs it for LastVOBUIndex.
                    address.LastVOBUStart = cell.LastVOBUStart;
                    break;
                }
            }
        }
}

void TDVDInformationItem::LinkCells() {
    if (MenuLanguageUnits)
        for (int i = 0; i < MenuLanguageUnits->Count(); ++i)
            LinkPGCCells(MenuLanguageUnits->Items(i), _menu_cells.get());
    if (_menu_cells)
        _menu_cells->ComputeIndexes(MenuVOBUAddressMap);
}

// Asks the handler for the new position of a sector; without a handler the sector is returned
// unchanged. A negative answer gets one more call with the same arguments before the address is
// given up with an exception.
uint32_t TDVDInformationItem::Correct(uint32_t sector, bool is_last) {
    int64_t result = OnCorrectAddress ? OnCorrectAddress(sector, is_last) : sector;
    if (result < 0 && OnCorrectAddress)
        result = OnCorrectAddress(sector, is_last);
    if (result < 0)
        throw EStreamError(FormatText("Could not correct address %u", sector));
    return uint32_t(result);
}

// Rewrites the addresses in place, so a second run would hand already corrected sectors to the
// handler.
void TDVDInformationItem::RelocateCells(TCellAddressTable* table, TVOBUAddressMap* map,
                                        const std::vector<TPGCList*>& lists) {
    if (map)
        for (size_t i = 0; i < map->Entries.size(); ++i)
            map->Entries[i] = Correct(map->Entries[i], i + 1 == map->Entries.size());
    if (table)
        for (size_t i = 0; i < table->Items.size(); ++i) {
            auto& a = table->Items[i];
            a.StartAddr = Correct(a.StartAddr, false);
            // End addresses are inclusive. The handler is asked about the sector after the end and
            // the result is stepped back by one: for a cell ending at 499 it gets 500, and if it
            // answers 1500 the new end is 1499.
            a.LastVOBUEnd = Correct(a.LastVOBUEnd + 1, i + 1 == table->Items.size()) - 1;
        }
    for (TPGCList* list : lists)
        for (int i = 0; i < list->Count(); ++i)
            for (auto& c : list->Items(i)->Cells) {
                c.FirstVOBUStart = Correct(c.FirstVOBUStart, false);
                c.LastVOBUStart = Correct(c.LastVOBUStart, false);
                c.LastVOBUEnd = Correct(c.LastVOBUEnd + 1, false) - 1;
                // 0 means the cell has no such end and must stay 0.
                if (c.FirstILVUEnd != 0)
                    c.FirstILVUEnd = Correct(c.FirstILVUEnd + 1, false) - 1;
            }
}

void TDVDInformationItem::RelocateAddresses(bool MenusOnly) {
    if (!MenusOnly)
        return;  // the video manager has no title part
    std::vector<TPGCList*> lists;
    if (MenuLanguageUnits)
        for (int i = 0; i < MenuLanguageUnits->Count(); ++i)
            lists.push_back(MenuLanguageUnits->Items(i));
    RelocateCells(_menu_cells.get(), MenuVOBUAddressMap, lists);
}

// --- title set ---

TVideoTitleSet::TVideoTitleSet(TDVDInfoComponent* owner, int number)
    : TDVDInformationItem(owner, FormatText("VideoTitleSet%.2d", number), kVTSIMatSize, uint8_t(number)) {
    // The title parts exist from the start, so the code below uses them without null tests. Menu
    // parts are added on demand.
    ProgramChains = Add<TPGCList>("ProgramChains", false);
    TitleUnits = Add<TVTSTitleUnits>("TitleUnits");
    VideoStreamAttribute = Add<TDVDVideoStreamAttribute>("VideoStreamAttribute");
    VOBUAddressMap = Add<TVOBUAddressMap>("VOBUAddressMap");
    AudioStreams = Add<TDVDVTSAudioStreams>("AudioStreams");
    SubPictures = Add<TDVDVTSSubPictures>("SubPictures");
}

TDVDVTSAudioStreamAttribute* TVideoTitleSet::AddAudioStream() {
    return AudioStreams->Add<TDVDVTSAudioStreamAttribute>(
        FormatText("AudioStream%d", AudioStreams->ComponentCount() + 1));
}

TDVDVTSSubPictureStreamAttribute* TVideoTitleSet::AddSubPicture() {
    return SubPictures->Add<TDVDVTSSubPictureStreamAttribute>(
        FormatText("Subpicture%.2d", SubPictures->ComponentCount() + 1));
}

void TVideoTitleSet::LoadFile(const TInfoBytes& file) {
    char id[12];
    file.Copy(0, id, 12);
    // A file without this identifier is refused before the set's components are touched.
    if (std::memcmp(id, "DVDVIDEO-VTS", 12) != 0)
        throw EDVDInfoError("Invalid VTS data");
    file.U8(kVTSIMatSize - 1);
    Version = file.BE16(0x20);
    ApplicationType = file.U8(0x25) & 0x0F;
    uint8_t b[8];
    file.Copy(0x200, b, 2);
    VideoStreamAttribute->Decode(b);
    if (MenuSubPictureStreamAttribute) {
        file.Copy(0x156, b, 6);
        MenuSubPictureStreamAttribute->Decode(b);
    }
    if (MenuVideoStreamAttribute) {
        file.Copy(0x100, b, 2);
        MenuVideoStreamAttribute->Decode(b);
    }
    if (file.BE16(0x102) & 0x0F) {
        CreateMenuParts();
        file.Copy(0x104, b, 8);
        MenuAudioStreamAttribute->Decode(b);
    }
    const int audio = file.BE16(0x202);
    // More streams than this would run into the fields behind them: eight entries of 8 bytes end
    // at 0x244, below the sub-picture count at 0x254.
    if (audio > kMaxTitleAudioStreams)
        file.Refuse(
            FormatText("%d audio streams in its VTSI_MAT, more than %d", audio, kMaxTitleAudioStreams));
    // The old streams go first because new ones are named by the current count, and a repeated
    // load would otherwise append to them.
    AudioStreams->FreeComponents();
    for (int i = 0; i < audio; ++i) {
        file.Copy(0x204 + 8 * i, b, 8);
        AddAudioStream()->Decode(b);
    }
    const int subpictures = file.BE16(0x254);
    if (subpictures > kMaxTitleSubPictures)
        file.Refuse(FormatText("%d sub-picture streams in its VTSI_MAT, more than %d", subpictures,
                               kMaxTitleSubPictures));
    SubPictures->FreeComponents();
    for (int i = 0; i < subpictures; ++i) {
        file.Copy(0x256 + 6 * i, b, 6);
        AddSubPicture()->Decode(b);
    }
    LoadMenuPart(file, 0x0C0, 0x0D8, 0x0DC);
    // Sector 0 is the header itself, so a zero pointer means that the table is absent, and the
    // matching component is left as it is.
    if (uint32_t s = file.BE32(0x0C8))
        TitleUnits->LoadTable(TableAt(file, s, "VTS_PTT_SRPT"));
    if (uint32_t s = file.BE32(0x0CC))
        ProgramChains->LoadTable(TableAt(file, s, "VTS_PGCIT"));
    if (uint32_t s = file.BE32(0x0D0)) {
        CreateMenuLanguageUnits();
        MenuLanguageUnits->LoadTable(TableAt(file, s, "menu PGCI_UT"));
    }
    if (uint32_t s = file.BE32(0x0D4))
        TimeMaps.Load(TableAt(file, s, "VTS_TMAPTI"));
    if (uint32_t s = file.BE32(0x0E0))
        CellAddressTable.Load(TableAt(file, s, "VTS_C_ADT"));
    if (uint32_t s = file.BE32(0x0E4))
        VOBUAddressMap->LoadTable(TableAt(file, s, "VTS_VOBU_ADMAP"));
    // Has to wait until the program chains, cell tables and VOBU maps are read. It stores pointers
    // into the cell tables, which loading them again would invalidate.
    LinkCells();
    FillStreamIDs();
}

// Gathers for each sub-picture the stream numbers under which the program chains play it, as a bit
// mask. Bits are ORed in, so the result covers all chains and repeated calls add to it.
void TVideoTitleSet::FillStreamIDs() {
    const bool wide = VideoStreamAttribute->AspectRatio == vsar16_9;
    const auto mode = VideoStreamAttribute->DisplayMode;
    auto add = [](TDVDVTSSubPictureStreamAttribute* s, int number) {
        // A shift by 32 or more is undefined for a 32-bit value, so larger numbers are ignored.
        if (number < 32)
            s->StreamIDs |= 1u << number;
    };
    for (int p = 0; p < ProgramChains->Count(); ++p) {
        const auto& controls = ProgramChains->Items(p)->SubPictureStreams;
        for (int i = 0; i < SubPictures->ComponentCount() && size_t(i) < controls.size(); ++i) {
            const auto& c = controls[size_t(i)];
            if (!c.Available)
                continue;
            auto* s = static_cast<TDVDVTSSubPictureStreamAttribute*>(SubPictures->Components(i));
            // 4:3 video uses a single number. Wide video has one for the wide picture and further
            // ones for the display modes it permits: with wide 0, letterbox 1, pan-scan 2 and both
            // modes allowed, the mask becomes 0x7.
            if (!wide) {
                add(s, c.Stream4_3);
                continue;
            }
            add(s, c.StreamWide);
            if (mode == vsdmPanScan_Letter || mode == vsdmLetterBox)
                add(s, c.StreamLetterbox);
            if (mode == vsdmPanScan_Letter || mode == vsdmPanScan)
                add(s, c.StreamPanScan);
        }
    }
}

void TVideoTitleSet::LinkCells() {
    TDVDInformationItem::LinkCells();
    LinkPGCCells(ProgramChains, &CellAddressTable);
    CellAddressTable.ComputeIndexes(VOBUAddressMap);
}

void TVideoTitleSet::RelocateAddresses(bool MenusOnly) {
    // Passes true even when the titles are wanted too, because the base method does nothing for
    // false. Called with false, this method therefore handles menus and titles.
    TDVDInformationItem::RelocateAddresses(true);
    if (MenusOnly)
        return;
    RelocateCells(&CellAddressTable, VOBUAddressMap, {ProgramChains});
    for (auto& map : TimeMaps.Items)
        for (auto& stored : map.Entries) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&stored);
            const uint32_t v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
            // The top bit isn't part of the address. It is taken off before the correction and put
            // back after: if sector 0x64 moves to 0x96, 0x80000064 becomes 0x80000096.
            const uint32_t corrected = (v & 0x80000000u) | (Correct(v & 0x7FFFFFFFu, false) & 0x7FFFFFFFu);
            uint8_t out[4];
            PutBE32(out, corrected);
            std::memcpy(&stored, out, 4);
        }
}

std::string TVideoTitleSet::AttributeBlock() {
    std::string block(size_t(kAttributeBlockEnd - kAttributeBlockStart), '\0');
    // Shifted back by 0x100, so the code below can use the offsets of the IFO header as they are.
    // Indexes under 0x100 lie before the buffer and must not be used.
    uint8_t* b = reinterpret_cast<uint8_t*>(block.data()) - kAttributeBlockStart;
    const bool menus = _menu_cells && !_menu_cells->Items.empty();
    if (MenuVideoStreamAttribute)
        MenuVideoStreamAttribute->Encode(b + 0x100);
    // The menu audio and sub-picture counts are set to 1 only if there are menu cells; otherwise
    // both the count and the attributes stay zero. The video attributes need no cells.
    if (MenuAudioStreamAttribute && menus) {
        PutBE16(b + 0x102, 1);
        MenuAudioStreamAttribute->Encode(b + 0x104);
    }
    if (MenuSubPictureStreamAttribute && menus) {
        PutBE16(b + 0x154, 1);
        MenuSubPictureStreamAttribute->Encode(b + 0x156);
    }
    VideoStreamAttribute->Encode(b + 0x200);
    const int audio = std::min(AudioStreams->ComponentCount(), kMaxTitleAudioStreams);
    PutBE16(b + 0x202, uint32_t(audio));
    for (int i = 0; i < audio; ++i)
        static_cast<TDVDVTSAudioStreamAttribute*>(AudioStreams->Components(i))->Encode(b + 0x204 + 8 * i);
    const int subpictures = std::min(SubPictures->ComponentCount(), kMaxTitleSubPictures);
    PutBE16(b + 0x254, uint32_t(subpictures));
    for (int i = 0; i < subpictures; ++i)
        static_cast<TDVDVTSSubPictureStreamAttribute*>(SubPictures->Components(i))->Encode(b + 0x256 + 6 * i);
    return block;
}

void TVideoTitleSet::SaveFile(std::string& out) {
    struct Placed {
        int64_t sector;
        std::string bytes;
    };
    std::vector<Placed> tables;
    // Next free sector of the file; sector 0 belongs to the header. place hands out sectors in
    // rising order, which is the order PlaceTable needs.
    int64_t c = 1;
    auto place = [&](std::string bytes) {
        const int64_t at = c;
        c += SectorsOf(int64_t(bytes.size()));
        tables.push_back({at, std::move(bytes)});
        return uint32_t(at);
    };
    auto save = [](TDVDInfoComponent* node) {
        std::string s;
        node->SaveTable(s);
        return s;
    };
    const bool menus = _menu_cells && !_menu_cells->Items.empty();
    const uint32_t ptt = place(save(TitleUnits));
    // Absent tables keep the pointer 0, which LoadFile takes as not present.
    const uint32_t pgcit = ProgramChains->Count() > 0 ? place(save(ProgramChains)) : 0;
    const uint32_t pgci_ut = MenuLanguageUnits ? place(save(MenuLanguageUnits)) : 0;
    uint32_t tmapti = 0;
    if (!TimeMaps.Items.empty()) {
        std::string s;
        TimeMaps.Save(s);
        tmapti = place(std::move(s));
    }
    uint32_t menu_cadt = 0, menu_vobu = 0;
    if (menus) {
        std::string s;
        _menu_cells->Save(s);
        menu_cadt = place(std::move(s));
    }
    if (MenuVOBUAddressMap && !MenuVOBUAddressMap->Entries.empty())
        menu_vobu = place(save(MenuVOBUAddressMap));
    std::string cadt;
    CellAddressTable.Save(cadt);
    const uint32_t title_cadt = place(std::move(cadt));
    const uint32_t title_vobu = place(save(VOBUAddressMap));

    // The menu VOB, if there is one, lies between the IFO and the title VOBs. With 10 IFO sectors
    // and a menu VOB of 50 the titles start at 60, without a menu VOB at 10.
    uint32_t title_vob_start = uint32_t(c);
    if (!VOBS.empty() && VOBS.front().FileName.find("_0.VOB") != std::string::npos)
        title_vob_start += uint32_t(SectorsOf(VOBS.front().FileSize));
    // Last sector of the whole set, counted from its first: the IFO, the VOBs and a BUP as long as
    // the IFO. With c = 10 and 1000 VOB sectors it is 1000 + 20 - 1 = 1019. The video manager
    // reads this value to place the following sets.
    LastSector = VobsSectors(VOBS) + uint32_t(2 * c) - 1;

    std::string mat(size_t(kVTSIMatSize), '\0');
    uint8_t* b = reinterpret_cast<uint8_t*>(mat.data());
    std::memcpy(b, "DVDVIDEO-VTS", 12);
    PutBE32(b + 0x00C, LastSector);
    PutBE32(b + 0x01C, uint32_t(c - 1));
    PutBE16(b + 0x020, Version);
    b[0x025] = ApplicationType & 0x0F;
    PutBE32(b + 0x080, uint32_t(kVTSIMatSize - 1));
    if (menus)
        PutBE32(b + 0x0C0, uint32_t(c));
    PutBE32(b + 0x0C4, title_vob_start);
    PutBE32(b + 0x0C8, ptt);
    PutBE32(b + 0x0CC, pgcit);
    PutBE32(b + 0x0D0, pgci_ut);
    PutBE32(b + 0x0D4, tmapti);
    PutBE32(b + 0x0D8, menu_cadt);
    PutBE32(b + 0x0DC, menu_vobu);
    PutBE32(b + 0x0E0, title_cadt);
    PutBE32(b + 0x0E4, title_vobu);
    const std::string block = AttributeBlock();
    std::memcpy(b + kAttributeBlockStart, block.data(), block.size());

    const size_t start = out.size();
    std::string file = mat;
    for (auto& t : tables)
        PlaceTable(file, t.sector, t.bytes);
    // Pads the last table to a full sector, so the file length agrees with c.
    file.resize(size_t(c * kDVDSectorSize), '\0');
    out.insert(start, file);
}

// --- video manager ---

TVideoManager::TVideoManager(TDVDInfoComponent* owner)
    : TDVDInformationItem(owner, "VideoManager", kVMGIMatSize, 0) {
    FirstPlayPGC = Add<TProgramChainInformation>("FirstPlayPGC");
    Titles = Add<TVMGTitles>("Titles");
}

void TVideoManager::CreateParentalManagementInfo() {
    if (!ParentalManagementInfo)
        ParentalManagementInfo = Add<TParentalManagementInfoList>("ParentalManagementInfo");
}

void TVideoManager::CreateTextDataManager() {
    if (!TextDataManager)
        TextDataManager = Add<TTextDataManager>("TextDataManager");
}

void TVideoManager::LoadFile(const TInfoBytes& file) {
    file.U8(kVMGIMatSize - 1);
    Version = file.U8(0x21);
    const uint8_t mask = file.U8(0x023);
    // The file stores the regions inverted. A byte of 0xFE gives RegionCodes 0x01, and SaveFile
    // inverts it back.
    RegionCodes = uint8_t(~mask);
    VolumeCount = file.BE16(0x026);
    VolumeNumber = file.BE16(0x028);
    VolumeDiscSide = TDVDVolumeDiscSide(file.U8(0x02A) & 3);
    // 33 bytes, so a provider name that fills all 32 is still terminated.
    char provider[33] = {};
    file.Copy(0x040, provider, 32);
    ProviderIdentifier = provider;
    // Read from the fixed place right behind the header, which is also where SaveFile puts it.
    FirstPlayPGC->LoadTable(file.At(kVMGIMatSize, "first-play PGC of VIDEO_TS.IFO"));
    LoadMenuPart(file, 0x0C0, 0x0D8, 0x0DC);
    if (uint32_t s = file.BE32(0x0C4))
        Titles->LoadTable(TableAt(file, s, "TT_SRPT"));
    if (uint32_t s = file.BE32(0x0C8)) {
        CreateMenuLanguageUnits();
        MenuLanguageUnits->LoadTable(TableAt(file, s, "VMGM_PGCI_UT"));
    }
    if (uint32_t s = file.BE32(0x0CC)) {
        CreateParentalManagementInfo();
        ParentalManagementInfo->LoadTable(TableAt(file, s, "PTL_MAIT"));
    }
    if (uint32_t s = file.BE32(0x0D4)) {
        CreateTextDataManager();
        TextDataManager->LoadTable(TableAt(file, s, "TXTDT_MG"));
    }
    const int title_sets = file.BE16(0x03E);
    if (title_sets > 99)
        file.Refuse(FormatText("%d title sets in its VMGI_MAT, more than 99", title_sets));
    TDVDInformation* root = Information();
    // AddTitleSet numbers a set by the current count, and that number chooses the files to open.
    // The list must be empty first for the numbering to begin at 1.
    root->VideoTitleSets->FreeComponents();
    for (int n = 1; n <= title_sets; ++n)
        root->AddTitleSet()->LoadSet();
    LinkCells();
}

void TVideoManager::SaveFile(std::string& out) {
    TDVDInformation* root = Information();
    const int title_sets = root->TitleSetCount();
    const int64_t first_play_size = FirstPlayPGC->GetTableSize(false);
    int64_t c = SectorsOf(kVMGIMatSize + first_play_size);
    struct Placed {
        int64_t sector;
        std::string bytes;
    };
    std::vector<Placed> tables;
    auto place = [&](std::string bytes, int64_t sectors) {
        const int64_t at = c;
        c += sectors;
        tables.push_back({at, std::move(bytes)});
        return uint32_t(at);
    };
    auto save = [](TDVDInfoComponent* node) {
        std::string s;
        node->SaveTable(s);
        return s;
    };
    // The table's sector is reserved now but filled in last: it contains the start sectors of the
    // title sets, which depend on LastSector and so on the size of all other tables. One 2048-byte
    // sector has room for (2048 - 8) / 12 = 170 titles.
    const int64_t tt_srpt_at = c++;  // the title table is given one sector
    uint32_t pgci_ut = 0, ptl_mait = 0, txtdt = 0, menu_cadt = 0, menu_vobu = 0;
    if (MenuLanguageUnits) {
        std::string s = save(MenuLanguageUnits);
        pgci_ut = place(s, SectorsOf(int64_t(s.size())));
    }
    if (ParentalManagementInfo) {
        std::string s = save(ParentalManagementInfo);
        ptl_mait = place(s, SectorsOf(int64_t(s.size())));
    }
    std::string atrt;
    {
        TInfoWriter w(atrt);
        w.BE16(uint32_t(title_sets));
        w.BE16(0);
        // Offset of the last byte: the 8-byte header and 780 bytes per set, less one. Two sets
        // give 1567.
        w.BE32(uint32_t(780 * title_sets + 7));
        for (int i = 0; i < title_sets; ++i)
            w.BE32(uint32_t(8 + 4 * title_sets + kATRTEntrySize * i));
        for (int i = 0; i < title_sets; ++i) {
            w.BE32(uint32_t(kATRTEntrySize - 1));
            w.Zeros(3);
            w.U8(root->TitleSet(i)->ApplicationType);
            const std::string block = root->TitleSet(i)->AttributeBlock();
            w.Bytes(block.data(), block.size());
        }
    }
    const uint32_t vts_atrt = place(atrt, SectorsOf(780 * int64_t(title_sets) + 8));
    if (TextDataManager) {
        std::string s = save(TextDataManager);
        txtdt = place(s, SectorsOf(int64_t(s.size())));
    }
    if (_menu_cells) {
        std::string s;
        _menu_cells->Save(s);
        menu_cadt = place(s, SectorsOf(int64_t(s.size())));
        std::string m;
        if (MenuVOBUAddressMap)
            m = save(MenuVOBUAddressMap);
        else
            m = std::string("\0\0\0\3", 4);
        menu_vobu = place(m, SectorsOf(int64_t(m.size())));
    }
    LastSector = VobsSectors(VOBS) + uint32_t(2 * c) - 1;

    // Title sets lie one after the other behind the video manager's set.
    uint32_t start = LastSector + 1;
    // Each set begins one sector after the previous one ends. If the manager's LastSector is 99,
    // set 1 starts at 100, and with a LastSector of 1019 in set 1, set 2 starts at 100 + 1020 =
    // 1120. The sets must have been saved before, since that is what sets their LastSector.
    for (int n = 1; n <= title_sets; ++n) {
        for (int i = 0; i < Titles->Count(); ++i)
            if (Titles->Items(i)->VTSN == n)
                Titles->Items(i)->TitleSetStart = start;
        start += root->TitleSet(n - 1)->LastSector + 1;
    }
    tables.push_back({tt_srpt_at, save(Titles)});

    std::string mat(size_t(kVMGIMatSize), '\0');
    uint8_t* b = reinterpret_cast<uint8_t*>(mat.data());
    std::memcpy(b, "DVDVIDEO-VMG", 12);
    PutBE32(b + 0x00C, LastSector);
    PutBE32(b + 0x01C, uint32_t(c - 1));
    PutBE16(b + 0x020, Version);
    b[0x023] = uint8_t(~RegionCodes);
    PutBE16(b + 0x026, VolumeCount);
    PutBE16(b + 0x028, VolumeNumber);
    b[0x02A] = uint8_t(VolumeDiscSide & 3);
    PutBE16(b + 0x03E, uint32_t(title_sets));
    std::memcpy(b + 0x040, ProviderIdentifier.data(), std::min<size_t>(32, ProviderIdentifier.size()));
    // The header's end offset includes the first-play PGC, which follows it without a gap.
    PutBE32(b + 0x080, uint32_t(kVMGIMatSize - 1 + first_play_size));
    PutBE32(b + 0x084, uint32_t(kVMGIMatSize));
    if (_menu_cells)
        PutBE32(b + 0x0C0, uint32_t(c));
    PutBE32(b + 0x0C4, uint32_t(tt_srpt_at));
    PutBE32(b + 0x0C8, pgci_ut);
    PutBE32(b + 0x0CC, ptl_mait);
    PutBE32(b + 0x0D0, vts_atrt);
    PutBE32(b + 0x0D4, txtdt);
    PutBE32(b + 0x0D8, menu_cadt);
    PutBE32(b + 0x0DC, menu_vobu);
    if (MenuVideoStreamAttribute)
        MenuVideoStreamAttribute->Encode(b + 0x100);
    if (MenuAudioStreamAttribute) {
        PutBE16(b + 0x102, 1);
        MenuAudioStreamAttribute->Encode(b + 0x104);
    }
    if (MenuSubPictureStreamAttribute) {
        PutBE16(b + 0x154, 1);
        MenuSubPictureStreamAttribute->Encode(b + 0x156);
    }

    std::string file = mat;
    FirstPlayPGC->SaveTable(file);
    // The title table was added last but has the lowest sector. Without sorting, PlaceTable would
    // cut the file back to that sector and lose the tables already placed.
    std::sort(tables.begin(), tables.end(), [](auto& a, auto& b) { return a.sector < b.sector; });
    for (auto& t : tables)
        PlaceTable(file, t.sector, t.bytes);
    file.resize(size_t(c * kDVDSectorSize), '\0');
    out += file;
}

// --- root ---

TDVDInformation::TDVDInformation() : TDVDInfoComponent(nullptr, "", 0) {
    // Created first; the title sets hang below their own list, and both reach this object through
    // Information.
    VideoManager = Add<TVideoManager>();
    VideoTitleSets = Add<TVideoTitleSets>("VideoTitleSets");
}

TVideoTitleSet* TDVDInformation::AddTitleSet() {
    return VideoTitleSets->Add<TVideoTitleSet>(VideoTitleSets->ComponentCount() + 1);
}

// Joins with exactly one slash: one leading slash of the name and the trailing slashes of BasePath
// are removed. A base of "/" gives "/name", and an empty base leaves a relative name.
std::string TDVDInformation::JoinedPath(const std::string& AName) const {
    std::string name = AName;
    if (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    if (BasePath.empty())
        return name;
    std::string base = BasePath;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/" + name;
}

// Returns -1 for a file that isn't there. An installed handler has the last word: if it leaves
// size untouched the file counts as missing, and the disk isn't consulted.
int64_t TDVDInformation::GetFileSize(const std::string& AName) {
    int64_t size = -1;
    if (OnGetFileSize) {
        OnGetFileSize(AName, size);
        return size;
    }
    std::error_code error;
    const auto found = std::filesystem::file_size(JoinedPath(AName), error);
    if (error)
        return -1;
    return int64_t(int32_t(uint32_t(found)));
}

// The caller owns the stream. Unlike with GetFileSize, a handler can decline by leaving the stream
// null, and the file is then opened from BasePath.
TStream* TDVDInformation::CreateFileStream(const std::string& AName) {
    TStream* stream = nullptr;
    if (OnCreateFileStream) {
        OnCreateFileStream(AName, stream);
        if (stream)
            return stream;
    }
    return new THandleStream(JoinedPath(AName), fmOpenRead);
}

void TDVDInformation::LoadAll() {
    // This loads the title sets too, since the manager's LoadFile adds and loads them.
    VideoManager->LoadSet();
}

void TDVDInformation::SaveAll() {
    // Title sets go first: saving one sets the LastSector from which the manager computes the
    // start of the sets after it. In the reverse order the title table would be built from old
    // values.
    for (int i = 0; i < TitleSetCount(); ++i)
        TitleSet(i)->SaveSet();
    VideoManager->SaveSet();
}

}  // namespace fw::disc::content
