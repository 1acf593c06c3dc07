/*
 * Sector data moves through positioned reads and writes on open descriptors, so the handle and
 * part-file streams keep their own 64-bit position and leave the descriptor's offset alone. An
 * image over several part files is presented as one continuous range: a transfer fills or drains
 * the current part, then a seek to the same logical place steps into the next one, creating it
 * when a writable image runs full. A created image must be finished once, at the latest by its
 * destructor, which settles the header, the list or the final file name. The window stream
 * translates offsets onto a base stream and relies on that stream's position staying where it left
 * it. The COM adapter on top turns exceptions from all of these into HRESULTs.
 */
#include "disc/access/streams.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/system/ini_file.h"

namespace fw::disc {
namespace {

// An error of 0 means no system reason is known, so only the name is reported; otherwise the
// system's text follows the name.
[[noreturn]] void RaiseFileError(const std::string& name, int error) {
    if (error == 0)
        throw EStreamError("Could not open file \"" + name + "\"");
    throw EStreamError(name + ": " + std::strerror(error));
}

// fmCreate is tested first: its low two bits are 3, which would otherwise fall through to
// read-only. The other modes are told apart by those two bits alone, so a share flag such as
// fmShareDenyWrite has no effect here.
int OpenFile(const std::string& path, WORD mode) {
    int flags = O_CLOEXEC;
    if (mode == fmCreate)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;
    // Without waiting: a named pipe would hold the open until its other end came. A pipe or a
    // socket is no image and no disc file, and is refused; every other file reads as it always
    // did once open.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0)
        RaiseFileError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ::close(fd);
        throw EStreamError(path + ": it is not a file");
    }
    // O_NONBLOCK served only to get past the open. It is taken off again while the other status
    // flags are kept, so that later reads wait for data in the normal way.
    if (const int kept = ::fcntl(fd, F_GETFL); kept < 0 || ::fcntl(fd, F_SETFL, kept & ~O_NONBLOCK) != 0) {
        // The error is saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        RaiseFileError(path, error);
    }
    return fd;
}

// A failing fstat counts as size 0, so callers see an empty file and get no exception.
int64_t FdSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return 0;
    return info.st_size;
}

// Reads at an explicit offset and repeats until `count` bytes have come or the file ends. A result
// below `count` therefore means end of file; an error raises, even if some bytes had already
// arrived.
int64_t FullRead(int fd, void* buffer, int64_t count, int64_t at) {
    int64_t done = 0;
    auto* bytes = static_cast<BYTE*>(buffer);
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes + done, static_cast<size_t>(count - done), at + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EStreamError(std::string("Read error: ") + std::strerror(errno));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Either writes the full count or raises, so a caller never sees a short write. A pwrite that
// moves nothing is reported as a full disk, which also keeps the loop from spinning.
int64_t FullWrite(int fd, const void* buffer, int64_t count, int64_t at) {
    int64_t done = 0;
    const auto* bytes = static_cast<const BYTE*>(buffer);
    while (done < count) {
        const ssize_t put = ::pwrite(fd, bytes + done, static_cast<size_t>(count - done), at + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw EStreamError(std::string("Write error: ") + std::strerror(put < 0 ? errno : ENOSPC));
        done += put;
    }
    return done;
}

// The Put and Get helpers work byte by byte, lowest byte first, so the header reads the same on
// every host: 0x1234 is stored as 34 12.
void Put16(BYTE* at, uint16_t value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}
void Put32(BYTE* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}
void Put64(BYTE* at, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}
uint16_t Get16(const BYTE* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
uint32_t Get32(const BYTE* at) {
    // Each byte is widened to uint32_t before the shift: as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}
uint64_t Get64(const BYTE* at) {
    return static_cast<uint64_t>(Get32(at)) | static_cast<uint64_t>(Get32(at + 4)) << 32;
}

// Packs the local time with the date in the upper 16 bits and the time in the lower 16. Seconds
// are halved to fit five bits: 10:20:30 becomes 10 << 11 | 20 << 5 | 15 = 0x528F.
uint32_t DosDateTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900;
    // The year has seven bits counted from 1980, so 2107 is the last that fits; outside that range
    // the stamp is 0.
    if (year < 1980 || year > 2107)
        return 0;
    const uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void TStream::SetSize(int64_t) {
    throw EStreamError("Stream size cannot be changed");
}

// Measures by seeking to the end and back, so it works for streams that have no size of their own
// to ask for, TFilelistStream among them. The position is restored only if none of the seeks
// raises.
int64_t TStream::Size() {
    const int64_t here = Seek(0, soCurrent);
    const int64_t end = Seek(0, soEnd);
    Seek(here, soBeginning);
    return end;
}

// For callers that need the whole amount: a short read raises. The bytes that did arrive have
// already moved the position.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (Read(buffer, count) != count)
        throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (Write(buffer, count) != count)
        throw EStreamError("Stream write error");
}

THandleStream::THandleStream(const std::string& path, WORD mode) : _fd(OpenFile(path, mode)) {}

THandleStream::~THandleStream() {
    if (_fd >= 0)
        ::close(_fd);
}

// The position moves only after FullRead returns. If it raises, the position is unchanged, though
// the buffer may be partly filled.
int64_t THandleStream::Read(void* buffer, int64_t count) {
    const int64_t got = FullRead(_fd, buffer, count, _position);
    _position += got;
    return got;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
    const int64_t put = FullWrite(_fd, buffer, count, _position);
    _position += put;
    return put;
}

// Offsets are not checked against the file, so a position past the end is accepted: a read there
// returns 0 bytes, and a write extends the file. An unknown origin returns 0 and leaves the
// position alone.
int64_t THandleStream::Seek(int64_t offset, int origin) {
    switch (origin) {
    case soBeginning:
        _position = offset;
        break;
    case soCurrent:
        _position += offset;
        break;
    case soEnd:
        _position = FdSize(_fd) + offset;
        break;
    default:
        return 0;
    }
    return _position;
}

// The position is not adjusted, so after shrinking the file it may lie past the new end.
void THandleStream::SetSize(int64_t size) {
    if (::ftruncate(_fd, size) != 0)
        throw EStreamError(std::string("Cannot set the file size: ") + std::strerror(errno));
}

int64_t THandleStream::Size() {
    return FdSize(_fd);
}

// The parts are held through unique_ptr, so a handle has one owner and dropping an entry from
// `_parts` closes its file.
TFileListFileInformation::~TFileListFileInformation() {
    if (Handle >= 0)
        ::close(Handle);
}

// The fields take 286 bytes: 14 of magic, 2 + 2 + 4 of numbers, 256 of filler and 8 for the total
// at offset 278. The remaining 18 up to 304 stay zero from the initialiser. Offsets here and in
// Unpack must change together.
std::array<BYTE, kImageHeaderSize> TImageHeader::Pack() const {
    std::array<BYTE, kImageHeaderSize> bytes{};
    std::memcpy(bytes.data(), kImageMagic, 14);
    Put16(&bytes[14], Version);
    Put16(&bytes[16], PartCount);
    Put32(&bytes[18], DosDateTime);
    std::memcpy(&bytes[22], Filler.data(), Filler.size());
    Put64(&bytes[278], TotalSize);
    return bytes;
}

// Reads up to offset 285, so the caller must supply that many bytes; the constructor checks for a
// full 304. Without the magic no field is touched.
bool TImageHeader::Unpack(const BYTE* bytes) {
    if (std::memcmp(bytes, kImageMagic, 14) != 0)
        return false;
    Version = Get16(bytes + 14);
    PartCount = Get16(bytes + 16);
    DosDateTime = Get32(bytes + 18);
    std::memcpy(Filler.data(), bytes + 22, Filler.size());
    TotalSize = Get64(bytes + 278);
    return true;
}

std::string TFilelistStream::NumberedName(const std::string& file_name, int number) {
    char suffix[16];
    // The precision is a minimum of two digits: "disc.img" with 1 gives "disc.img01", with 100
    // "disc.img100".
    std::snprintf(suffix, sizeof suffix, "%.2d", number);
    return file_name + suffix;
}

// When creating, `kind` decides the layout. When opening, it is overwritten by what the first
// bytes show. A Kind 1 image keeps its first part under its own name, while a created Kind 0 image
// starts with part 01 and leaves its own name free for Finish to fill.
TFilelistStream::TFilelistStream(std::string file_name, int kind, WORD mode, int64_t max_part_size)
    : _mode(mode), _max_part_size(max_part_size), _file_name(std::move(file_name)), _kind(kind) {
    if (_mode == fmCreate) {
        if (_kind == 1) {
            _header.DosDateTime = DosDateTimeNow();
            std::random_device seed;
            std::mt19937 random(seed());
            std::uniform_int_distribution<int> printable(32, 127);
            for (BYTE& byte : _header.Filler)
                byte = static_cast<BYTE>(printable(random));
            AddPart(_file_name, true, kImageHeaderSize);
            const auto bytes = _header.Pack();
            // This first header holds the place in front of the data, with part count and total
            // still 0. Finish writes it again with the final figures.
            FullWrite(Current().Handle, bytes.data(), bytes.size(), 0);
        } else {
            AddPart(NumberedName(_file_name, 1), true, 0);
        }
    } else {
        // The probe has its own read-only descriptor, so the kind can be told even when `_mode` is
        // write-only; the parts are opened afterwards in the stream's mode.
        const int fd = OpenFile(_file_name, fmOpenRead);
        BYTE start[kImageHeaderSize]{};
        const int64_t got = FullRead(fd, start, sizeof start, 0);
        ::close(fd);
        const std::string_view first(reinterpret_cast<const char*>(start), static_cast<size_t>(std::min<int64_t>(got, 100)));
        // The list test comes before the header test and looks only at the first 100 bytes, with
        // exact case. A list must name this section near its start to be recognised.
        if (first.find("TrackImage") != std::string_view::npos) {
            _kind = 0;
            OpenIniList();
        } else if (got >= static_cast<int64_t>(kImageHeaderSize) && _header.Unpack(start)) {
            _kind = 1;
            AddPart(_file_name, false, kImageHeaderSize);
            // The first file counts as a part, so a count of 3 opens the image itself, then 01 and
            // 02. A count of 0 or 1 opens nothing more.
            for (int n = 1; n < _header.PartCount; ++n)
                AddPart(NumberedName(_file_name, n), false, 0);
        } else {
            _kind = 0;
            AddPart(_file_name, false, 0);
        }
    }
    _current_part = 0;
    // Logical offset 0 is the first byte after the header.
    _file_position = Current().HeaderSize;
}

// Adds one part per non-empty entry, in the order GetSection yields them; the keys are not looked
// at. Both sections must be present, compared without regard to case.
void TFilelistStream::OpenIniList() {
    IniFile list(_file_name);
    bool has_track_image = false, has_list = false;
    for (const auto& name : list.GetSectionNames()) {
        has_track_image |= strcasecmp(name.c_str(), "TrackImage") == 0;
        has_list |= strcasecmp(name.c_str(), "Filelist") == 0;
    }
    if (!has_track_image || !has_list)
        throw EStreamError("\"" + _file_name + "\" is not a list of image parts");
    namespace fs = std::filesystem;
    const std::string folder = FolderOf(_file_name);
    const fs::path own_folder = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder));
    for (const auto& [key, path] : list.GetSection("Filelist")) {
        if (path.empty())
            continue;
        std::string name = path;
        // Backslashes become slashes first, so that FolderOf can split names written with either
        // separator.
        std::replace(name.begin(), name.end(), '\\', '/');
        const std::string part_folder = FolderOf(name);
        // A list may only name parts that lie beside it: whatever else it names is not read.
        if (!part_folder.empty() && fs::weakly_canonical(fs::path(part_folder)) != own_folder)
            throw EStreamError("\"" + _file_name + "\" names a part outside its folder: " + path);
        // The slash after the folder is skipped too: for "/img/a.01" the folder is "/img", so the
        // name starts at 4 + 1 and is "a.01".
        const std::string bare(name.substr(part_folder.empty() ? 0 : part_folder.size() + 1));
        if (bare.empty() || bare == "." || bare == "..")
            throw EStreamError("\"" + _file_name + "\" names an invalid part: " + path);
        // The path is rebuilt from the list's own folder as the caller spelled it, whatever
        // spelling the entry used.
        AddPart(folder.empty() ? bare : folder + "/" + bare, false, 0);
    }
    if (_parts.empty())
        throw EStreamError("\"" + _file_name + "\" lists no parts");
}

void TFilelistStream::AddPart(const std::string& name, bool create, int64_t header_size) {
    auto part = std::make_unique<TFileListFileInformation>();
    part->FileName = name;
    part->HeaderSize = header_size;
    part->Growing = create;
    part->Owner = this;
    // The file is opened before the entry joins `_parts`; if the open raises, the list of parts is
    // unchanged. A part being created is opened read-write, an existing one in the stream's mode.
    part->Handle = OpenFile(name, create ? fmCreate : _mode);
    _parts.push_back(std::move(part));
}

TFilelistStream::~TFilelistStream() {
    // An exception leaving a destructor would end the process, so a failure here is logged.
    // Callers that need to know the result must call Finish themselves.
    try {
        if (_mode == fmCreate && !_finished)
            Finish();
    } catch (const std::exception& error) {
        DebugLogFmt("TFilelistStream: %s", error.what());
    }
}

void TFilelistStream::Finish() {
    if (_mode != fmCreate || _finished)
        return;
    // Set before the work starts, so a Finish that raised is not tried again by the destructor.
    _finished = true;
    if (_kind == 1) {
        _header.PartCount = static_cast<uint16_t>(_parts.size());
        uint64_t total = 0;
        // Totals count data only, without the 304 header bytes in the first part.
        for (const auto& part : _parts)
            total += static_cast<uint64_t>(DataSize(*part));
        _header.TotalSize = total;
        const auto bytes = _header.Pack();
        FullWrite(_parts.front()->Handle, bytes.data(), bytes.size(), 0);
        return;
    }
    if (_parts.size() == 1) {
        // The name is copied because clearing `_parts` destroys the entry that holds it. Clearing
        // also closes the file before the rename. The stream then has no current part, so it must
        // not be read, written or sought after this.
        const std::string part_name = _parts.front()->FileName;
        _parts.clear();
        ::unlink(_file_name.c_str());
        if (::rename(part_name.c_str(), _file_name.c_str()) != 0)
            throw EStreamError("Cannot rename " + part_name + ": " + std::strerror(errno));
        return;
    }
    // Keys count from 0 while part names count from 01: two parts of "disc.img" are listed as
    // "0=disc.img01" and "1=disc.img02". The section names are the ones the constructor and
    // OpenIniList look for when the image is opened again.
    std::string text = "[TrackImage]\r\nSectorSize=2048\r\n\r\n[FileList]\r\n";
    for (size_t i = 0; i < _parts.size(); ++i)
        text += std::to_string(i) + "=" +
                (_listed_name.empty() ? _parts[i]->FileName : NumberedName(_listed_name, static_cast<int>(i) + 1)) + "\r\n";
    const int fd = OpenFile(_file_name, fmCreate);
    try {
        FullWrite(fd, text.data(), static_cast<int64_t>(text.size()), 0);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

int64_t TFilelistStream::FileSize(const TFileListFileInformation& part) const {
    // The size is asked of the file each time, so bytes just written count at once with no counter
    // to keep in step.
    return FdSize(part.Handle);
}

// Clamped at 0 for a file shorter than its header, so the sums over the parts never go backwards.
int64_t TFilelistStream::DataSize(const TFileListFileInformation& part) const {
    return std::max<int64_t>(0, FileSize(part) - part.HeaderSize);
}

// Bytes that can still be moved at the current file position. A part that may grow is measured
// against the part limit, any other against its real size. In a headerless part with a limit of
// 1000, position 900 leaves 100. The result is negative when the position lies past the end, and
// Transfer treats that as 0.
int64_t TFilelistStream::RoomLeft() {
    auto& part = Current();
    const int64_t file_size = FileSize(part);
    if (part.Growing || (CanWrite() && file_size < _max_part_size))
        return _max_part_size - part.HeaderSize - _file_position;
    return file_size - _file_position;
}

// Serves both directions: `read_to` set means read, otherwise `write_from` is used. With a part
// limit of 1000 and no header, writing 1500 bytes from the start puts 1000 in part 01, lets Seek
// create part 02, and puts the other 500 there.
int64_t TFilelistStream::Transfer(void* read_to, const void* write_from, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        const int64_t room = RoomLeft();
        const int64_t share = std::min(count - done, std::max<int64_t>(room, 0));
        if (share > 0) {
            auto& part = Current();
            const int64_t moved =
                read_to ? FullRead(part.Handle, static_cast<BYTE*>(read_to) + done, share, _file_position)
                        : FullWrite(part.Handle, static_cast<const BYTE*>(write_from) + done, share, _file_position);
            _file_position += moved;
            done += moved;
            // A short move can only come from a read that met the end of the file, since FullWrite
            // raises instead.
            if (moved < share)
                break;
        }
        // Leaving before the seek matters: a write that exactly fills a part does not by itself
        // open the next one.
        if (done >= count)
            break;
        // Enter the next part (a new one when writing past the last).
        const size_t before = _parts.size();
        const int previous = _current_part;
        Seek(0, soCurrent);
        // When the seek changed neither the part nor the number of parts, the image has ended;
        // without this check the loop would never finish.
        if (_current_part == previous && _parts.size() == before)
            break;
    }
    return done;
}

int64_t TFilelistStream::Read(void* buffer, int64_t count) {
    return count > 0 ? Transfer(buffer, nullptr, count) : 0;
}

int64_t TFilelistStream::Write(const void* buffer, int64_t count) {
    return count > 0 ? Transfer(nullptr, buffer, count) : 0;
}

// Maps a logical offset to a part and a position in its file. Relative and end-based seeks are
// turned into an absolute one. On a writable image a seek is not free of effects: reaching the end
// of a full last part creates the next part, even when the caller only asks for the position or
// the size.
int64_t TFilelistStream::Seek(int64_t offset, int origin) {
    if (origin == soCurrent) {
        int64_t before = 0;
        for (int i = 0; i < _current_part; ++i)
            before += DataSize(*_parts[static_cast<size_t>(i)]);
        const int64_t logical = before + _file_position - Current().HeaderSize;
        const int64_t target_in_part = _file_position - Current().HeaderSize + offset;
        // The short way is taken only when the target lies strictly inside the current part. The
        // exact end of a part goes the long way, and that is how Transfer gets into the next one.
        if (target_in_part >= 0 && target_in_part < DataSize(Current())) {
            _file_position += offset;
            return logical + offset;
        }
        return Seek(logical + offset, soBeginning);
    }
    if (origin == soEnd) {
        int64_t total = 0;
        for (const auto& part : _parts)
            total += DataSize(*part);
        return Seek(total + offset, soBeginning);
    }
    if (origin != soBeginning)
        return 0;
    int64_t before = 0;
    for (size_t i = 0; i < _parts.size(); ++i) {
        const int64_t size = DataSize(*_parts[i]);
        if (offset < before + size) {
            _current_part = static_cast<int>(i);
            _file_position = _parts[i]->HeaderSize + (offset - before);
            return offset;
        }
        // The last part's size is left out, so after the loop `before` is where the last part
        // starts. With parts of 1000, 1000 and 500, offset 2200 lands at 200 in the third; offset
        // 2600 falls through and lands at 600 in it.
        if (i + 1 < _parts.size())
            before += size;
    }
    // Beyond the last part.
    _current_part = static_cast<int>(_parts.size() - 1);
    _file_position = Current().HeaderSize + (offset - before);
    if (CanWrite() && RoomLeft() <= 0) {
        Current().Growing = false;
        // Kind 1 has an unnumbered first part, so with two parts present the next is 02; Kind 0
        // numbers from 01, so there it is 03. The constructor depends on this numbering when it
        // reopens a Kind 1 image.
        const int number = _kind == 1 ? static_cast<int>(_parts.size()) : static_cast<int>(_parts.size()) + 1;
        // How far the target lies past the data of the full part. That distance becomes the
        // starting position in the new one.
        const int64_t carried = offset - before - DataSize(Current());
        AddPart(NumberedName(_file_name, number), true, 0);
        _current_part = static_cast<int>(_parts.size() - 1);
        _file_position = std::max<int64_t>(carried, 0);
    }
    return offset;
}

// The range stream.

TRangeStream::TRangeStream(TStream* base, int64_t start, int64_t size, bool owns, int32_t position_offset)
    : _base(base), _start(start), _size(size), _owns(owns), _position_offset(position_offset) {
    // Read and Write go to wherever the base stands, so it is placed at the window's start to
    // match `_position` 0. The base must not be null.
    _base->Seek(_start, soBeginning);
}

TRangeStream::~TRangeStream() {
    if (_owns)
        delete _base;
}

// Cut to what is left of the window: at position 90 of 100, a request for 30 reads 10. The base is
// not sought again here, so nothing else may move it between calls.
int64_t TRangeStream::Read(void* buffer, int64_t count) {
    count = std::min(count, std::max<int64_t>(0, _size - _position));
    if (count <= 0)
        return 0;
    const int64_t got = _base->Read(buffer, count);
    _position += got;
    return got;
}

// Writing is not held to the window; running past its end enlarges the window to the new position.
int64_t TRangeStream::Write(const void* buffer, int64_t count) {
    const int64_t put = _base->Write(buffer, count);
    _position += put;
    if (_position > _size)
        _size = _position;
    return put;
}

// The new position is taken from where the base says it landed, less the start. A position offset
// therefore shows in the result: with start 1000 and offset 16, seeking to 0 puts the base at 1016
// and returns 16. Only seeks from the beginning add that offset.
int64_t TRangeStream::Seek(int64_t offset, int origin) {
    int64_t at;
    switch (origin) {
    case soBeginning:
        at = _base->Seek(_start + _position_offset + offset, soBeginning);
        break;
    case soCurrent:
        at = _base->Seek(offset, soCurrent);
        break;
    case soEnd:
        at = _base->Seek(_start + _size + offset, soBeginning);
        break;
    default:
        return _position;
    }
    _position = at - _start;
    return _position;
}

// The adapter.

TVornStreamAdapter::TVornStreamAdapter(TStream* stream, Ownership ownership, IUnknown* outer)
    : TDiscApiObject("TVornStreamAdapter", outer), _stream(stream), _ownership(ownership) {}

TVornStreamAdapter::~TVornStreamAdapter() {
    SetStream(nullptr);
}

HRESULT TVornStreamAdapter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // The cast picks the IStream base of an object with two bases, so that the caller gets the
    // right vtable.
    if (fw::IsInterfaceOrParent<IStream>(iid))
        return GetInterface(static_cast<IStream*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

void TVornStreamAdapter::SetStream(TStream* stream, Ownership ownership) {
    // Setting the stream already held does not delete it, so a call with the same pointer can
    // change just the ownership. The destructor passes null to release an owned stream.
    if (_stream && _ownership == kOwned && _stream != stream)
        delete _stream;
    _stream = stream;
    _ownership = ownership;
}

HRESULT TVornStreamAdapter::Read(void* buffer, ULONG size, ULONG* read) {
    if (!_stream)
        return STG_E_INVALIDHANDLE;
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    try {
        // A short read at the end of the data is still S_OK; the caller learns of it only through
        // `read`.
        const int64_t got = _stream->Read(buffer, size);
        if (read)
            *read = static_cast<ULONG>(got);
        return S_OK;
    } catch (...) {
        return ConvertException(std::current_exception(), IID_IStream);
    }
}

HRESULT TVornStreamAdapter::Write(const void* buffer, ULONG size, ULONG* written) {
    if (!_stream)
        return STG_E_INVALIDHANDLE;
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    try {
        const int64_t put = _stream->Write(buffer, size);
        if (written)
            *written = static_cast<ULONG>(put);
        return S_OK;
    } catch (...) {
        return ConvertException(std::current_exception(), IID_IStream);
    }
}

HRESULT TVornStreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    if (!_stream)
        return STG_E_INVALIDHANDLE;
    // The accepted values 0 to 2 match soBeginning, soCurrent and soEnd, so the origin is passed
    // on unchanged.
    if (origin > 2)
        return STG_E_INVALIDFUNCTION;
    try {
        const int64_t at = _stream->Seek(move.QuadPart, static_cast<int>(origin));
        if (position)
            position->QuadPart = static_cast<ULONGLONG>(at);
        return S_OK;
    } catch (...) {
        return STG_E_INVALIDPOINTER;
    }
}

HRESULT TVornStreamAdapter::SetSize(ULARGE_INTEGER size) {
    if (!_stream)
        return STG_E_INVALIDHANDLE;
    try {
        _stream->SetSize(static_cast<int64_t>(size.QuadPart));
        // The size is read back, so a stream that ends up with another size gives E_FAIL. A stream
        // without SetSize of its own, such as TFilelistStream, raises and gives E_UNEXPECTED.
        return _stream->Size() == static_cast<int64_t>(size.QuadPart) ? S_OK : E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Copies from the current position in pieces of at most 1 MiB: 2.5 MiB goes as 1, 1 and 0.5. A
// source that ends early is a success with smaller counts, and size 0 skips the loop.
HRESULT TVornStreamAdapter::CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) {
    if (!_stream)
        return STG_E_INVALIDHANDLE;
    constexpr ULONGLONG kChunk = 0x100000;
    try {
        const auto chunk = static_cast<size_t>(std::min<ULONGLONG>(size.QuadPart, kChunk));
        std::vector<BYTE> buffer(chunk);
        ULONGLONG total_read = 0, total_written = 0;
        HRESULT result = S_OK;
        while (total_read < size.QuadPart && chunk > 0) {
            const auto want = static_cast<int64_t>(std::min<ULONGLONG>(chunk, size.QuadPart - total_read));
            const int64_t got = _stream->Read(buffer.data(), want);
            if (got == 0)
                break;
            ULONG put = 0;
            result = target->Write(buffer.data(), static_cast<ULONG>(got), &put);
            // The counts are updated before the result is checked, so the caller also gets them
            // when the target fails part way.
            total_read += static_cast<ULONGLONG>(got);
            total_written += put;
            if (FAILED(result))
                break;
            if (put < got) {
                result = E_FAIL;
                break;
            }
        }
        if (read)
            read->QuadPart = total_read;
        if (written)
            written->QuadPart = total_written;
        return result;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TVornStreamAdapter::Commit(DWORD) {
    return _stream ? S_OK : STG_E_INVALIDHANDLE;
}

HRESULT TVornStreamAdapter::Revert() {
    return STG_E_REVERTED;
}

HRESULT TVornStreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT TVornStreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT TVornStreamAdapter::Stat(STATSTG* stat, DWORD) {
    if (!stat)
        return S_OK;
    try {
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // An adapter with no stream reports size 0 here, where Read and Write would return
        // STG_E_INVALIDHANDLE.
        stat->cbSize.QuadPart = _stream ? static_cast<ULONGLONG>(_stream->Size()) : 0;
        stat->grfLocksSupported = LOCK_WRITE;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TVornStreamAdapter::Clone(IStream** stream) {
    // The result is cleared even though cloning is refused, so the caller is not left with a stale
    // pointer.
    if (stream)
        *stream = nullptr;
    return E_NOTIMPL;
}

HRESULT CreateDiscStreamAdapter(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // By COM's rules an aggregating outer object must ask for IUnknown, since it needs the inner
    // object's own one.
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    auto* made = new TVornStreamAdapter(nullptr, TVornStreamAdapter::kReferenced, outer);
    // A reference is held across the query. If the query fails, the release destroys the object;
    // if it succeeds, the caller's reference is the one that remains. The object starts without a
    // stream and refuses reads and writes until SetStream is called.
    made->NonDelegatingAddRef();
    const HRESULT hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

}  // namespace fw::disc
