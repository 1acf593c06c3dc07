/*
 * Turns a data track's folder tree into an ISO 9660, Joliet and UDF volume, and on request into a
 * stream of its sectors. Prepare drives it: it orders or places the DVD files, fills the parameter
 * block, sends the tree to the creator, then records the resulting regions on the track. The
 * creator calls back for substitute names while it works, and the image stream calls back to open
 * and close each file's data. Both callbacks get a bare item pointer, so the entries of the tree
 * must outlive the build and the reading. The creator has to stay open as long as the image stream
 * is read.
 */
#include "disc/content/udf_preparer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "disc/access/disc_base.h"
#include "disc/access/disc_interfaces.h"
#include "disc/content/content_streams.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "platform/text/code_page.h"

namespace fw::disc::content {

using namespace kalvex;

namespace {

// Reads a big-endian number, whatever the byte order of the machine. A field that does not fit
// wholly inside the string gives 0, so short reads from ReadHead need no check by the caller.
uint32_t Be32(const std::string& s, size_t at) {
    if (at + 4 > s.size()) return 0;
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}
uint16_t Be16(const std::string& s, size_t at) {
    if (at + 2 > s.size()) return 0;
    return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1]));
}

// Changes ASCII letters only, without regard to the locale; other bytes pass through untouched.
std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// The result keeps its dot and is lower-cased: "VTS_01_0.IFO" gives ".ifo". A name without a dot
// gives an empty string.
std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot));
}

// Sorts the files of one title set: IFO and anything unknown first, then VOB or AOB content, then
// the backup.
int ExtensionOrder(const std::string& name) {
    const std::string ext = Extension(name);
    if (ext == ".vob" || ext == ".aob") return 1;
    if (ext == ".bup") return 2;
    return 0;
}

// Each kind is a separate bit, which leaves 0x80 free for the DVD layout to mark files it has
// placed at a fixed sector.
uint8_t KindOf(const std::string& name) {
    const std::string ext = Extension(name);
    if (ext == ".ifo") return 8;
    if (ext == ".vob") return 32;
    if (ext == ".bup") return 16;
    if (ext == ".aob") return 64;
    return 0;
}

// Past the end it gives a zero character, so the comparisons below need no length checks and a
// shorter name sorts as if padded with zeros.
char At(const std::string& s, size_t i) { return i < s.size() ? char(std::tolower(uint8_t(s[i]))) : '\0'; }

// Fills a fixed-width field without a terminator: text is cut at the width, and the rest stays
// blank. Letters are upper-cased and whatever is not A-Z, 0-9, underscore or dot becomes an
// underscore, so "My Disc" is stored as "MY_DISC" followed by spaces.
void IsoText(char* field, size_t width, std::u16string_view text) {
    std::memset(field, ' ', width);
    size_t i = 0;
    for (char16_t c : text) {
        if (i == width) break;
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
        field[i++] = ok ? char(c) : '_';
    }
}

// The width counts 16-bit units, not bytes. Characters are kept as they are; only the length is
// adjusted, by cutting or by padding with spaces.
void JolietText(char16_t* field, size_t width, std::u16string_view text) {
    for (size_t i = 0; i < width; ++i) field[i] = i < text.size() ? text[i] : u' ';
}

// The field must hold 64 units. At most 63 are copied, so a terminating zero remains even for a
// longer text.
void UdfText(char16_t* field, std::u16string_view text) {
    std::memset(field, 0, 64 * sizeof(char16_t));
    for (size_t i = 0; i < text.size() && i < 63; ++i) field[i] = text[i];
}

// Uses the registered sector mode class when there is one and the built-in object otherwise, so
// the size can be had without COM registration. A failing GetSectorSize goes through OleCheck.
LONG ModeSectorSize(LONG mode) {
    ComPtr<ISectorModeInfo> info;
    if (FAILED(CoCreateInstance(CLSID_SectorModeInfo, nullptr, CLSCTX_INPROC_SERVER, ISectorModeInfo::kIid,
                                reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())))) {
        info = MakeLayerObject<TSectorModeInfo>();
    }
    LONG size = 0;
    OleCheck(info->GetSectorSize(TSectorMode(mode), &size));
    return size;
}

}  // namespace

// Starts at 0, uses polynomial 0x1021 and takes the high bit first; "123456789" gives 0x31C3.
uint16_t Crc16Xmodem(std::string_view bytes) {
    uint16_t crc = 0;
    for (char b : bytes) {
        crc ^= uint16_t(uint8_t(b)) << 8;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// The first six characters group a title set, the extension orders the files within it, and the
// character at index 7 is the part digit. The result runs VIDEO_TS.IFO, VIDEO_TS.VOB,
// VIDEO_TS.BUP, VTS_01_0.IFO, VTS_01_0.VOB, VTS_01_1.VOB, VTS_01_0.BUP, VTS_02_0.IFO.
bool VideoTsBefore(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < 6; ++i)
        if (At(a, i) != At(b, i)) return At(a, i) < At(b, i);
    if (ExtensionOrder(a) != ExtensionOrder(b)) return ExtensionOrder(a) < ExtensionOrder(b);
    return At(a, 7) < At(b, 7);
}

// Past the rank and the first three letters, the order is mostly descending, the reverse of
// VideoTsBefore: ATS_02 files precede ATS_01 files, and within a set the backup comes first, then
// AOB parts from the highest digit down, then the IFO.
bool AudioTsBefore(const std::string& a, const std::string& b) {
    const bool da = a.rfind("DVD", 0) == 0, db = b.rfind("DVD", 0) == 0;
    const bool bup_a = Extension(a) == ".bup", bup_b = Extension(b) == ".bup";
    // Rank: DVD names first, then the rest, then DVD backups.
    const int ra = da ? (bup_a ? 2 : 0) : 1, rb = db ? (bup_b ? 2 : 0) : 1;
    if (ra != rb) return ra < rb;
    if (!da && !db) {
        for (size_t i = 0; i < 3; ++i)
            if (At(a, i) != At(b, i)) return At(a, i) < At(b, i);
    }
    // Tells AUDIO_PP, AUDIO_TS and AUDIO_SV apart by their last two letters. The larger value
    // sorts first, so the order is SV, TS, PP.
    auto part = [](const std::string& s) {
        const std::string p{At(s, 6), At(s, 7)};
        if (p == "pp") return 0;
        if (p == "ts") return 1;
        if (p == "sv") return 2;
        return 0;
    };
    const bool audio_a = Lower(a).rfind("audio_", 0) == 0, audio_b = Lower(b).rfind("audio_", 0) == 0;
    if (audio_a && audio_b) {
        if (part(a) != part(b)) return part(a) > part(b);
    } else {
        for (size_t i = 3; i < 6; ++i)
            if (At(a, i) != At(b, i)) return At(a, i) > At(b, i);
    }
    if (ExtensionOrder(a) != ExtensionOrder(b)) return ExtensionOrder(a) > ExtensionOrder(b);
    return At(a, 7) > At(b, 7);
}

// The item pointer comes back from the library as void*, so it is cast to TFileSystemItem, the
// base type shared by folders and files. The handlers capture this object and may run whenever the
// creator is building.
TUDFPreparer::TUDFPreparer(TDataTrack* track) : _track(track) {
    _creator.OnUnicodeName = [this](TUDFCreator*, bool& valid, std::u16string& name, void* item, intptr_t) {
        name = MakeLongName(*static_cast<TFileSystemItem*>(item));
        valid = true;
    };
    _creator.OnISOName = [this](TUDFCreator*, bool& valid, std::string& name, void* item, intptr_t) {
        name = MakeISOName(*static_cast<TFileSystemItem*>(item));
        valid = true;
    };
}

// The image stream holds a plain pointer to the creator, so it goes first. Close can raise
// EUDFError, which must not leave a destructor, as that would end the program.
TUDFPreparer::~TUDFPreparer() {
    _image.reset();
    try {
        _creator.Close();
    } catch (const EUDFError&) {
    }
}

// Shortens a long name to 64 units and adds a checksum of the whole name, so that names with the
// same beginning usually still differ. An 80-character name ending in ".txt" keeps 59 - 4 = 55
// characters, then "#", four hex digits and ".txt": 55 + 1 + 4 + 4 = 64.
std::u16string TUDFPreparer::MakeLongName(const TFileSystemItem& entry) const {
    const std::u16string name = entry.Name();
    const size_t dot = name.rfind(u'.');
    const std::u16string ext = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
    const std::string ansi = text::Windows1252FromUtf8(Utf16ToUtf8(name));
    char crc[8];
    std::snprintf(crc, sizeof crc, "%.4X", unsigned(Crc16Xmodem(ansi)));
    const size_t keep = ext.size() < 59 ? 59 - ext.size() : 0;
    std::u16string out = name.substr(0, std::min(keep, name.size())) + u"#" + Utf8ToUtf16(crc) + ext;
    // Takes effect when the extension has more than 59 units: nothing of the stem is kept then,
    // and the extension itself is cut.
    if (out.size() > 64) out.resize(64);
    return out;
}

// Works from the stored short name without its path, or from one derived from the long name at
// level 2 and above or when no short name is stored. Level 0 allows only A-Z, 0-9, underscore and
// dot; higher levels replace just control characters, spaces and reserved punctuation. "a+b.txt"
// becomes "A_B.TXT" at level 0 and "A+B.TXT" at level 1.
std::string TUDFPreparer::MakeISOName(const TFileSystemItem& entry) const {
    std::string source = text::Windows1252FromUtf8(entry.ShortName);
    const size_t cut = source.find_last_of("\\/");
    if (cut != std::string::npos) source = source.substr(cut + 1);
    const int level = _track->IsoNameLevel;
    if (level >= 2 || source.empty()) source = text::Windows1252FromUtf8(DeriveShortName(entry.Name()));
    std::string out;
    for (char c : source) {
        const auto u = uint8_t(c);
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (level == 0) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
            out.push_back(ok ? c : '_');
        } else {
            const bool bad = u < 32 || std::strchr(" \"*/:<>?\\|", c) != nullptr;
            out.push_back(bad ? '_' : c);
        }
    }
    return out;
}

void TUDFPreparer::FillVolumeBlock() {
    Parameters& b = _block;
    // Starts from a clean block, because one Prepare can fill it twice and nothing may carry over
    // from the first pass.
    b = Parameters{};
    b.file_systems = uint32_t(_track->FileSystems);
    b.variant = int32_t(_variant) + 1;
    b.first_sector = uint32_t(_first_sector);
    b.capacity = uint32_t(_capacity);
    b.total_fixed_length = _total_fixed_length;
    b.sector_size = 2048;
    // Data mode 4 replaces the 2048-byte sector. The track's own mode and size are updated too, so
    // that they agree with the block, whose sector size later becomes the image stream's output
    // size.
    if (_track->DataMode == 4) {
        _sector_size = int32_t(ModeSectorSize(smMode2_XA12_sh));
        b.sector_size = uint32_t(_sector_size);
        _track->SectorMode = smMode2_XA12_sh;
        _track->SectorSize = _sector_size;
    }
    b.flags = 2 | 0x10000000;
    if (_track->DataMode == 4) b.flags |= 1;
    const int v = _variant;
    if ((v == 5 || v == 6 || v == 8 || v == 13 || v == 15) && !_track->Imports.empty()) b.flags |= 4;
    // The block borrows this pointer, so _temp_path must be set beforehand and left unchanged
    // while the block is in use.
    b.temp_path = _temp_path.c_str();
    UdfText(b.udf_volume_identifier, _track->VolumeIdentifier);
    UdfText(b.udf_volume_set_identifier, _track->VolumeSetIdentifier);
    IsoText(b.volume_identifier, 32, _track->VolumeIdentifier);
    IsoText(b.system_identifier, 32, _track->SystemIdentifier);
    IsoText(b.volume_set_identifier, 128, _track->VolumeSetIdentifier);
    IsoText(b.publisher_identifier, 128, _track->PublisherIdentifier);
    IsoText(b.application_identifier, 128, Utf8ToUtf16(_track->ApplicationIdentifier));
    IsoText(b.copyright_file_identifier, 37, _track->CopyrightFileIdentifier);
    IsoText(b.abstract_file_identifier, 37, _track->AbstractFileIdentifier);
    IsoText(b.bibliographic_file_identifier, 37, _track->BibliographicFileIdentifier);
    JolietText(b.joliet_volume_identifier, 16, _track->VolumeIdentifier);
    JolietText(b.joliet_system_identifier, 16, _track->SystemIdentifier);
    JolietText(b.joliet_volume_set_identifier, 64, _track->VolumeSetIdentifier);
    JolietText(b.joliet_publisher_identifier, 64, _track->PublisherIdentifier);
    JolietText(b.joliet_application_identifier, 64, Utf8ToUtf16(_track->ApplicationIdentifier));
    JolietText(b.joliet_copyright_file_identifier, 18, _track->CopyrightFileIdentifier);
    JolietText(b.joliet_abstract_file_identifier, 18, _track->AbstractFileIdentifier);
    JolietText(b.joliet_bibliographic_file_identifier, 18, _track->BibliographicFileIdentifier);
    std::memset(b.preparer_identifier, ' ', sizeof b.preparer_identifier);
    JolietText(b.joliet_preparer_identifier, 64, u"");
    b.pass_through = uint32_t(_pass_through);
}

// Can run repeatedly: the previous volume is closed before a new one starts. Entries may be sent
// only between StartAllFileDir and EndAllFileDir, and the region list is fetched once the tree is
// complete. The root folder has handle 0.
void TUDFPreparer::BuildFileSystem() {
    FillVolumeBlock();
    _track->CompleteParameters(_block);
    _creator.Close();
    _creator.Init(_block);
    _creator.StartAllFileDir();
    SendFolder(*_root, 0);
    _creator.EndAllFileDir();
    _info = _creator.GetInfoBuffer();
}

// Sends subfolders depth first, then the folder's own files. A subfolder's handle is read from its
// record after SendFileDir has taken it. The recursion leaves the parent set to a deeper folder,
// so it is set back each time; without that, later entries would land in the wrong directory.
void TUDFPreparer::SendFolder(TFileFolder& folder, uint32_t handle) {
    _creator.SetParentDirectory(handle);
    for (const auto& sub : folder.Folders()) {
        EntryRecord& d = sub->Descriptor;
        sub->GetEntryInfo(d);
        _creator.SetParentDirectory(handle);
        _creator.SendFileDir(d);
        SendFolder(*sub, d.directory_handle);
        _creator.SetParentDirectory(handle);
    }
    // Entries may delete themselves once read (temporary entries): walk a copy of the list.
    std::vector<TBaseFile*> files;
    for (const auto& f : folder.Files()) files.push_back(f.get());
    for (TBaseFile* file : files) {
        EntryRecord& d = file->Descriptor;
        if (!file->GetEntryInfo(d)) {
            // A disk file that has gone would leave a hole in the disc: the build stops and says which.
            if (dynamic_cast<TFolderFile*>(file) != nullptr)
                throw EUDFError("The file \"" + Utf16ToUtf8(file->SourcePath) + "\" cannot be found.", 0);
            // Other kinds of entry that cannot supply their data are left out without stopping the
            // build.
            continue;
        }
        if (_track->Filter.Excluded(*file)) continue;
        _creator.SendFileDir(d);
    }
}

// Returns up to the requested number of bytes from the offset. Read may deliver less than asked,
// so it is repeated until the count is met or nothing more comes; the string is then cut to what
// arrived, and is empty when no stream opens.
std::string TUDFPreparer::ReadHead(TBaseFile& file, size_t bytes, uint64_t offset) {
    std::unique_ptr<TStream> owned;
    TStream* stream = file.OpenDataStream();
    if (stream == nullptr) return {};
    std::string out(bytes, '\0');
    stream->Seek(int64_t(offset), soBeginning);
    int64_t got = 0;
    while (got < int64_t(bytes)) {
        const int64_t n = stream->Read(out.data() + got, int64_t(bytes) - got);
        if (n <= 0) break;
        got += n;
    }
    out.resize(size_t(got));
    file.CloseDataStream(stream);
    return out;
}

// Gives the files of one title set fixed start sectors, counted from the anchor file. The offsets
// come from the set's own IFO and are added to the set's start; without that IFO nothing is
// placed.
void TUDFPreparer::LayoutTitleSet(TFileFolder& folder, TBaseFile* anchor, int vtsn, uint32_t start) {
    char base[16];
    std::snprintf(base, sizeof base, "VTS_%.2d", vtsn);
    auto place = [&](TBaseFile* f, uint32_t position, uint8_t kind) {
        f->Related = anchor;
        f->SetStartSector(int32_t(position));
        f->KindFlags = uint8_t(kind | 0x80);
    };
    TBaseFile* ifo = folder.FindByShortName(std::string(base) + "_0.IFO");
    if (ifo == nullptr) return;
    place(ifo, start, 8);
    const std::string vtsi = ReadHead(*ifo, 2048);
    if (TBaseFile* menu = folder.FindByShortName(std::string(base) + "_0.VOB")) place(menu, start + Be32(vtsi, 0xC0), 32);
    uint32_t position = start + Be32(vtsi, 0xC4);
    // Title parts lie back to back, each rounded up to whole sectors: a part of 5000 bytes moves
    // the next one on by (5000 + 2047) / 2048 = 3 sectors. The first missing number ends the run.
    for (int part = 1; part < 10; ++part) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%d.VOB", base, part);
        TBaseFile* vob = folder.FindByShortName(name);
        if (vob == nullptr) break;
        place(vob, position, 32);
        position += uint32_t((vob->GetSize() + 2047) / 2048);
    }
    // Places the backup so that its last sector is the one named at 0x0C. With 999 there and a
    // backup of 10 sectors it starts at 990 and fills 990 to 999, relative to the set's start.
    if (TBaseFile* bup = folder.FindByShortName(std::string(base) + "_0.BUP"))
        place(bup, start + Be32(vtsi, 0x0C) - uint32_t((bup->GetSize() + 2047) / 2048) + 1, 16);
}

// Places VIDEO_TS.IFO at 0 and everything else relative to it, then follows its title table to
// each title set. The layout is abandoned, and LaidOutForDvd left alone, when the IFO is missing
// or is the last file in the folder.
void TUDFPreparer::LayoutVideoTS(TFileFolder& folder) {
    int index = 0;
    TBaseFile* ifo = folder.FindByShortName("VIDEO_TS.IFO");
    if (ifo == nullptr) return;
    index = ifo->Index();
    if (index < 0 || size_t(index) + 1 >= folder.Files().size()) return;
    ifo->Related = ifo;
    ifo->SetStartSector(0);
    ifo->KindFlags = 8 | 0x80;
    const std::string vmgi = ReadHead(*ifo, 1024);
    if (TBaseFile* vob = folder.FindByShortName("VIDEO_TS.VOB")) {
        vob->Related = ifo;
        vob->SetStartSector(int32_t(Be32(vmgi, 0xC0)));
        vob->KindFlags = 32 | 0x80;
    }
    if (TBaseFile* bup = folder.FindByShortName("VIDEO_TS.BUP")) {
        bup->Related = ifo;
        bup->SetStartSector(int32_t(Be32(vmgi, 0x0C) - uint32_t((bup->GetSize() + 2047) / 2048) + 1));
        bup->KindFlags = 16 | 0x80;
    }
    const uint32_t tt_srpt = Be32(vmgi, 0xC4);
    // The table position is a sector number, widened to 64 bits before it is turned into bytes so
    // the product cannot overflow. The read covers an 8-byte header and at most 99 entries of 12
    // bytes.
    const std::string table = ReadHead(*ifo, 8 + 12 * 99, uint64_t(tt_srpt) * 2048);
    const uint16_t titles = std::min<uint16_t>(Be16(table, 0), 99);
    // Entry t starts at 8 + 12t: for the third title that is 32, with the title set number at byte
    // 38 and its start sector at 40 to 43. Titles sharing a set simply place the same files again.
    // A table cut short ends the loop early.
    for (uint16_t t = 0; t < titles; ++t) {
        const size_t entry = 8 + size_t(t) * 12;
        if (entry + 12 > table.size()) break;
        LayoutTitleSet(folder, ifo, uint8_t(table[entry + 6]), Be32(table, entry + 8));
    }
    _track->LaidOutForDvd = true;
}

// A null folder means the track's root. Ordering and placing must come before the last
// BuildFileSystem, since that build yields the regions and the volume the image stream reads.
void TUDFPreparer::Prepare(int32_t first_sector, TFileFolder* folder, int32_t capacity, int32_t pass_through,
                           int8_t file_system_variant, int32_t options) {
    _root = folder != nullptr ? folder : &_track->Root();
    _first_sector = first_sector;
    _capacity = capacity;
    _pass_through = pass_through;
    _variant = file_system_variant;
    _temp_path = std::filesystem::temp_directory_path().string();
    _dvd_mode = _track->DvdVideoLayout;
    _total_fixed_length = 0;
    _track->Regions.clear();

    if (TFileFolder* video = _root->Folder(u"VIDEO_TS")) {
        video->SetName(u"VIDEO_TS");
        video->ShortName = "VIDEO_TS";
        // Mode 2 builds twice, with the files placed in between, so only the second build can
        // reflect the placement. The default capacity is likewise set too late for the first build
        // and applies to the second.
        if (_dvd_mode == 2) {
            BuildFileSystem();
            if (_capacity == 0) _capacity = 4173824;
            LayoutVideoTS(*video);
        } else if (_dvd_mode == 1) {
            video->SortFiles([](const TBaseFile& a, const TBaseFile& b) { return VideoTsBefore(a.ShortName, b.ShortName); });
            // Priorities fall in sorted order, so the first file has the highest. AUDIO_TS below
            // counts down from 150000, which puts its files above these.
            int32_t priority = 100000;
            for (const auto& f : video->Files()) {
                f->Priority = priority--;
                f->KindFlags = KindOf(f->ShortName);
            }
            video->UpperCase = 1;
        }
    }
    if (TFileFolder* audio = _root->Folder(u"AUDIO_TS"); audio != nullptr && _dvd_mode != 0) {
        audio->SetName(u"AUDIO_TS");
        audio->ShortName = "AUDIO_TS";
        audio->SortFiles([](const TBaseFile& a, const TBaseFile& b) { return AudioTsBefore(a.ShortName, b.ShortName); });
        int32_t priority = 150000;
        for (const auto& f : audio->Files()) {
            f->Priority = priority--;
            f->KindFlags = KindOf(f->ShortName);
        }
        audio->UpperCase = 1;
    }
    _total_fixed_length = _track->LengthFixed ? uint32_t(_track->FixedLength) : 0;
    BuildFileSystem();

    // Regions: one when they follow one another, else each as it is.
    int64_t expected = _info.Regions.empty() ? 0 : _info.Regions[0].Start;
    for (const auto& r : _info.Regions) {
        // The check starts from the first region's own start, so a volume that begins beyond 0
        // does not count as split. Regions 0+16 and 16+100 are continuous; a third one starting at
        // 300 is a gap.
        if (r.Start != expected) _regions_split = true;
        expected = int64_t(r.Start) + r.Count;
    }
    if (_regions_split) {
        for (const auto& r : _info.Regions) _track->Regions.push_back({int32_t(r.Count), 0, int32_t(r.Start)});
    } else if (!_info.Regions.empty()) {
        int32_t length = int32_t(_info.Total);
        // A fixed length can lengthen the single region but never shorten it below the volume's
        // real size.
        if (_track->LengthFixed) length = std::max(length, _track->FixedLength);
        _track->Regions.push_back({length, 0, int32_t(_info.Regions[0].Start)});
    }

    if ((options & kSizeOnly) == 0) {
        _image = std::make_unique<TUDFImageStream>(&_creator, _track->PreGap, _block.sector_size);
        _image->OnOpenFile = [](TUDFImageStream*, void* item, uint32_t& source_size, int64_t& bytes, TStream*& stream) {
            // The cast goes through TFileSystemItem because a void* must first return to the type
            // it was stored as; going straight to TBaseFile could give a wrong address.
            auto* entry = static_cast<TBaseFile*>(static_cast<TFileSystemItem*>(item));
            stream = entry->OpenDataStream();
            bytes = entry->GetSize();
            if (entry->EntryKind == 2) source_size = 2324;
        };
        _image->OnCloseFile = [](TUDFImageStream*, void* item, TStream* stream) {
            auto* entry = static_cast<TBaseFile*>(static_cast<TFileSystemItem*>(item));
            // The checksum is read before CloseDataStream takes the stream back, as the stream may
            // not be usable afterwards. Streams that compute no CRC leave the entry's checksum as
            // it was.
            if (auto* crc = dynamic_cast<TCRC32Stream*>(stream)) {
                entry->Checksum = crc->CRC();
                entry->ChecksumKnown = true;
            }
            entry->CloseDataStream(stream);
        };
    }
}

}  // namespace fw::disc::content
