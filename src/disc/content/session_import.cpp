#include "disc/content/session_import.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "disc/access/disc_object.h"
#include "disc/content/content_streams.h"
#include "disc/content/udf_binding.h"
#include "platform/object/utf.h"
#include "platform/text/code_page.h"

namespace fw::disc::content {

using namespace kalvex;

int32_t UserDataOffset(LONG mode) {
    int32_t offset = 0;
    for (LONG m : {1, 3, 6, 8, 12, 15, 21})
        if (m == mode) offset += 4;
    for (LONG m : {5, 7, 8, 11, 12, 13, 21})
        if (m == mode) offset += 8;
    return offset;
}

namespace {

// The reader over a disc track: its stream, raw sector size, user-data offset and pre-gap.
struct SessionReader {
    ComPtr<IStream> source;
    std::unique_ptr<TComStream> stream;
    int32_t raw_size = 2048;
    int32_t offset = 0;
    int32_t pre_gap = 0;
    std::unique_ptr<TUDFReader> reader;
    std::vector<uint8_t> work;

    explicit SessionReader(IDiscTrack* track) {
        OleCheck(track->QueryInterface(IStream::kIid, reinterpret_cast<void**>(source.ReleaseAndGetAddressOf())));
        stream = std::make_unique<TComStream>(source.Get());
        LONG size = 0, position = 0, gap = 0, length = 0;
        TSectorMode mode = smMode1_ISO;
        OleCheck(track->get_SectorSize(&size));
        OleCheck(track->get_SectorMode(&mode));
        OleCheck(track->get_PreGapLength(&gap));
        OleCheck(track->get_Position(&position));
        OleCheck(track->get_Length(&length));
        raw_size = size;
        offset = UserDataOffset(mode);
        pre_gap = gap;
        if (raw_size < 2048 + offset) throw EUDFError("The disc track's sectors hold no 2048-byte user data.", 0);
        reader = std::make_unique<TUDFReader>();
        reader->OnReadSectors = [this](TUDFReader*, uint32_t first, uint32_t count, uint8_t* buffer) {
            Read(first, count, buffer);
        };
        ReadParameters p;
        p.volume_start = uint32_t(position + gap);
        p.sector_size = 2048;
        reader->Open(p);
    }

    void Read(uint32_t first, uint32_t count, uint8_t* buffer) {
        if (count == 0) return;
        // The work buffer holds the raw sectors as they are, whatever their size.
        work.resize(size_t(count) * size_t(raw_size));
        stream->Seek((int64_t(first) + pre_gap) * raw_size, soBeginning);
        int64_t got = 0;
        while (got < int64_t(work.size())) {
            const int64_t n = stream->Read(work.data() + got, int64_t(work.size()) - got);
            if (n <= 0) throw EStreamError("The disc track ended before the sectors of its file system");
            got += n;
        }
        for (uint32_t k = 0; k < count; ++k)
            std::memcpy(buffer + size_t(k) * 2048, work.data() + size_t(k) * size_t(raw_size) + size_t(offset), 2048);
    }
};

TDateTime StampOf(uint64_t filetime) {
    const TDateTime t = FileTimeToDateTime(filetime);
    // Years beyond 9999 have no date-time: 1 January 1980, 12:00.
    if (t > 2958465.99999) return 29221.5;
    return t;
}

// Walks the session's folders before anything joins the tree: a damaged volume whose folder names
// one of its own parents, or that nests deeper than any disc's tree, is refused as a whole.
void CheckFolders(SessionReader& s, uint32_t directory, std::vector<uint32_t>& parents) {
    constexpr size_t kMaxDepth = 512;
    std::vector<ReadEntry> folders, files;
    s.reader->ListDirectory(directory, &folders, &files);
    parents.push_back(directory);
    for (const ReadEntry& e : folders) {
        if (parents.size() > kMaxDepth || e.directory == 0 ||
            std::find(parents.begin(), parents.end(), e.directory) != parents.end())
            throw EUDFError("The earlier session's folders loop back into themselves or nest too deep.",
                            kErrorBadVolume);
        CheckFolders(s, e.directory, parents);
    }
    parents.pop_back();
}

void ImportDirectory(SessionReader& s, uint32_t directory, TFileFolder& folder, int32_t number,
                     TBaseFile** highest) {
    std::vector<ReadEntry> folders, files;
    s.reader->ListDirectory(directory, &folders, &files);
    const bool wide = s.reader->FileSystem() != 0;
    auto name_of = [&](const ReadEntry& e) {
        return wide ? std::u16string(e.name) : Utf8ToUtf16(text::Utf8FromWindows1252(e.name8));
    };
    for (const ReadEntry& e : folders) {
        const std::u16string name = name_of(e);
        // A folder of the same name takes the imported contents in (the two merge).
        TFileFolder* target = folder.Folder(name);
        if (target == nullptr) target = folder.AddFolder(name);
        ImportDirectory(s, e.directory, *target, number, highest);
    }
    for (const ReadEntry& e : files) {
        const std::u16string name = name_of(e);
        // A file of the tree with the same name is newer than the one on the disc: it stays.
        int index = 0;
        if (folder.FindFile(name, &index) || folder.FindFolder(name, &index)) continue;
        auto link = std::make_unique<TLinkFile>(&folder);
        link->SourcePath = name;
        link->ShortName = GetShortName(name);
        link->SetStartSector(int32_t(e.start_sector));
        link->Size = int64_t(e.size);
        link->ImportNumber = number;
        link->Created = StampOf(e.created);
        link->Modified = StampOf(e.modified);
        link->Accessed = StampOf(e.accessed);
        TBaseFile* made = link.get();
        folder.AdoptFile(std::move(link));
        if (TDataTrack* track = made->Track()) track->IncreaseSize(made->SectorCount());
        if (*highest == nullptr || made->StartSector > (*highest)->StartSector) *highest = made;
    }
}

}  // namespace

void ImportSession(TDataTrack& data, IDisc* disc, IDiscTrack* track) {
    SessionReader s(track);
    s.reader->SetFileSystem(1);
    TMSImport import;
    import.Date = Now();
    import.Number = int32_t(data.Imports.size()) + 1;
    uint16_t tag = 0;
    import.VolumeName = s.reader->GetVolumeName(&tag).substr(0, 64);
    import.VolumeTag = tag;
    std::vector<uint32_t> parents;
    CheckFolders(s, 0, parents);
    TBaseFile* highest = nullptr;
    ImportDirectory(s, 0, data.Root(), import.Number, &highest);
    TDiscMediumType medium = dmtCDROM;
    OleCheck(disc->get_MediumType(&medium));
    const bool rewritable_dvd =
        medium == dmtDVDRAM || medium == dmtDVDRW || medium == dmtDVDPRW || medium == dmtDVDRW_DL || medium == dmtDVDPRW_DL;
    if (rewritable_dvd && highest != nullptr) {
        const int64_t end = highest->StartSector + highest->SectorCount();
        import.NextAddress = int32_t((end + 15) / 16 * 16);
    } else {
        LONG used = 0;
        OleCheck(disc->get_UsedCapacity(&used));
        import.NextAddress = used;
    }
    data.Imports.push_back(import);
    s.reader->Close();
}

bool ProbeSession(TDataTrack& data, IDiscTrack* track, int32_t* number) {
    *number = -1;
    if (FAILED(track->Open())) return false;
    bool present = false;
    try {
        SessionReader s(track);
        uint16_t tag = 0;
        present = s.reader->GetFileSystems(&tag) != 0;
        for (const TMSImport& i : data.Imports)
            if (i.VolumeTag == tag) *number = i.Number;
        s.reader->Close();
    } catch (const std::exception&) {
        present = false;
        *number = -1;
    }
    track->Close();
    return present;
}

}  // namespace fw::disc::content
