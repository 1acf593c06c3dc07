/*
 * Builds the structure sectors of an ISO 9660, Joliet or UDF volume from a list of files and
 * directories and hands them out by sector; file contents stay with the caller. udfStartAllFileDir
 * opens the list, udfSetParentDirectory and udfSendFileDir fill it, and udfEndAllFileDir runs
 * Writer::Build, after which sectors and positions can be fetched. Build settles names, then
 * sector numbers, then writes, because sizes depend on names and descriptors on final positions.
 * Nodes live in one vector and refer to each other by index. The sectors before and behind the
 * file data go to two temporary files.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <unordered_set>

#include "disc/udf/format.h"
#include "disc/udf/writer_internal.h"

namespace fw::kalvex {

using namespace format;
using detail::Node;
using detail::Writer;

namespace detail {

TempArea::~TempArea() { Close(); }

// May be called repeatedly. With fd_ at -1 and no sectors, Read refuses until the next Open.
void TempArea::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    sectors_ = 0;
}

// Makes an unnamed file of the given number of sectors, in the folder or else in TMPDIR or /tmp.
// An area that was open before is closed first, and its content is lost.
bool TempArea::Open(const std::string& folder, uint32_t sectors) {
    Close();
    const std::string dir = folder.empty() ? std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp")
                                           : folder;
    // O_TMPFILE creates a file without a name, which some file systems do not support. The
    // fallback creates a named one and unlinks it at once, so in both cases the space is freed
    // when the descriptor closes.
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        std::string pattern = dir + "/kalvex-XXXXXX";
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        ::unlink(pattern.c_str());
    }
    // Sets the full length up front. Sectors that are not written later read back as zeros, which
    // the layout relies on for its unused stretches.
    if (::ftruncate(fd_, off_t(sectors) * kSector) != 0) {
        Close();
        return false;
    }
    sectors_ = sectors;
    return true;
}

bool TempArea::Write(uint64_t offset, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        // pwrite may take fewer bytes than offered, so the loop goes on behind the part that was
        // written.
        const ssize_t n = ::pwrite(fd_, p, bytes, off_t(offset));
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        bytes -= size_t(n);
    }
    return true;
}

bool TempArea::Read(uint32_t sector, uint32_t count, uint8_t* out) const {
    // The sum is made in 64 bits so that a large sector and count cannot wrap round to a value
    // inside the area.
    if (fd_ < 0 || uint64_t(sector) + count > sectors_) return false;
    size_t bytes = size_t(count) * kSector;
    off_t offset = off_t(sector) * kSector;
    while (bytes > 0) {
        const ssize_t n = ::pread(fd_, out, bytes, offset);
        if (n <= 0) return false;
        out += n;
        offset += n;
        bytes -= size_t(n);
    }
    return true;
}

// Counterpart of AsReader for writer blocks: null or a foreign magic gives null.
Writer* AsWriter(void* block) {
    auto* writer = static_cast<Writer*>(block);
    return writer != nullptr && writer->magic == kWriterMagic ? writer : nullptr;
}

}  // namespace detail

namespace {

// The largest multiple of 2048 that fits a 32-bit size. Being a whole number of sectors, it lets
// the next extent start on a sector boundary.
constexpr uint32_t kMaxIsoExtent = 0xFFFFF800u;     // bytes of one ISO 9660 extent
// The same for UDF, where a length has 30 bits because the top two hold the extent type.
constexpr uint32_t kMaxUdfExtent = 0x3FFFF800u;     // bytes of one UDF short allocation
// Fixed sectors counted from the volume start: the main descriptor sequence takes 32 to 47, the
// integrity descriptors 64 and 65, and the anchor 256.
constexpr uint32_t kMainVds = 32, kIntegrity = 64, kAnchor = 256, kVdsLength = 16;
// Length of the end area: an anchor, the 16 sectors of the reserve sequence, zeros, and a second
// anchor in the last sector, 256 behind the first.
constexpr uint32_t kEndArea = 257;
constexpr uint32_t kXaForm1 = 0x0D55, kXaForm2 = 0x1555, kXaDirectory = 0x8D55;

// ---------------------------------------------------------------- names

bool IsDChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Makes one part of a name fit for ISO 9660, character by character, so its length does not
// change. Strict leaves capitals, digits and underscore; otherwise printable ASCII passes, except
// for the separators.
std::string IsoPart(std::string_view text, bool strict) {
    std::string out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        const auto u = static_cast<unsigned char>(c);
        if (strict ? !IsDChar(c) : (u < 0x21 || u > 0x7E || c == '/' || c == ';' || c == '\\' || c == '.'))
            c = '_';
        out.push_back(c);
    }
    return out;
}

struct IsoName {
    std::string base, ext;
};

// Forms the ISO name from the best source there is: the name the caller gave on request, then the
// short name, then the long name. A name given on request is held to the looser character set.
IsoName FormIsoName(const Node& node, int level) {
    const bool strict = !node.iso_given;
    std::string source = node.iso_given ? node.iso_request : node.short_name;
    if (source.empty()) {
        // Anything outside ASCII becomes one underscore per 16-bit unit.
        for (char16_t c : node.name) source.push_back(c < 0x80 ? char(c) : '_');
    }
    IsoName name;
    const size_t dot = source.rfind('.');
    // Splits a file name at its last dot; earlier dots become underscores, so a.tar.gz turns into
    // A_TAR and GZ. A directory has no extension and its dots are replaced as well.
    if (!node.directory && dot != std::string::npos) {
        name.base = IsoPart(std::string_view(source).substr(0, dot), strict);
        name.ext = IsoPart(std::string_view(source).substr(dot + 1), strict);
    } else {
        name.base = IsoPart(source, strict);
    }
    if (level <= 1) {
        if (name.base.size() > 8) name.base.resize(8);
        if (name.ext.size() > 3) name.ext.resize(3);
    } else {
        // Above level 1 a file has 30 characters for base and extension together, and a directory
        // has 31. The extension is cut first, to 29 at most, so that the base can keep at least
        // one character.
        const size_t limit = node.directory ? 31 : 30;
        if (name.ext.size() > limit - 1) name.ext.resize(limit - 1);
        if (name.base.size() + name.ext.size() > limit) name.base.resize(limit - name.ext.size());
    }
    if (name.base.empty() && name.ext.empty()) name.base = "_";
    return name;
}

// The form stored in iso_id and compared for duplicates. A file keeps its dot even without an
// extension, as in README., while a directory has none.
std::string IsoKey(const IsoName& n, bool directory) { return directory ? n.base : n.base + "." + n.ext; }

// Numbers a name that is taken: the end of its base gives way to the number.
std::string Numbered(const std::string& base, size_t limit, int number) {
    // LONGNAME with limit 8 and number 12 becomes LONGNA12.
    const std::string digits = std::to_string(number);
    std::string b = base;
    if (b.size() + digits.size() > limit) b.resize(limit > digits.size() ? limit - digits.size() : 0);
    return b + digits;
}

// The extension is returned with its dot. A dot in first place does not count, so .profile is all
// base.
std::u16string SplitExtension(std::u16string_view name, std::u16string* ext) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) {
        ext->clear();
        return std::u16string(name);
    }
    *ext = std::u16string(name.substr(dot));
    return std::u16string(name.substr(0, dot));
}

// Shortens at the end of the base: a 70-unit name ending in .txt, cut to 64, keeps 60 units and
// .txt.
std::u16string ShortenKeepingExtension(std::u16string_view name, size_t limit) {
    if (name.size() <= limit) return std::u16string(name);
    std::u16string ext;
    std::u16string base = SplitExtension(name, &ext);
    if (ext.size() >= limit) ext.resize(0);
    base.resize(limit - ext.size());
    return base + ext;
}

// Replaces control characters and those Joliet forbids, one for one, so a name that was shortened
// before still fits.
std::u16string CleanJoliet(std::u16string_view name) {
    std::u16string out;
    for (char16_t c : name) {
        if (c < 0x20 || c == u'*' || c == u'/' || c == u':' || c == u';' || c == u'?' || c == u'\\') c = u'_';
        out.push_back(c);
    }
    return out;
}

// Folds ASCII letters only; accented letters that differ in case count as different names.
char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
std::u16string Folded(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) c = Fold(c);
    return out;
}

// UDF file identifiers hold at most 254 compressed bytes.
size_t UdfFits(std::u16string_view name) {
    // Names whose units are all below 0x100 take one byte per unit, so 254 fit. A single wider
    // unit makes the whole name use two bytes per unit, which leaves 127.
    bool narrow = true;
    for (char16_t c : name) narrow = narrow && c < 0x100;
    return narrow ? 254 : 127;
}

// ECMA-119 order: names padded with spaces, then extensions padded with spaces.
template <typename String>
bool IdentifierLess(const String& a, const String& b) {
    using Char = typename String::value_type;
    // Splits at the first dot and drops it, so base and extension are compared apart.
    auto split = [](const String& s, String* ext) {
        const size_t dot = s.find(Char('.'));
        if (dot == String::npos) {
            ext->clear();
            return s;
        }
        *ext = s.substr(dot + 1);
        return s.substr(0, dot);
    };
    auto padded_less = [](const String& x, const String& y) {
        const size_t n = std::max(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            // Characters compare as unsigned, so those from 0x80 up sort behind ASCII. The shorter
            // string counts as filled with spaces, which puts AB before ABC.
            const auto cx = uint32_t(i < x.size() ? static_cast<std::make_unsigned_t<Char>>(x[i]) : 0x20);
            const auto cy = uint32_t(i < y.size() ? static_cast<std::make_unsigned_t<Char>>(y[i]) : 0x20);
            if (cx != cy) return cx < cy;
        }
        return false;
    };
    String ea, eb;
    const String na = split(a, &ea), nb = split(b, &eb);
    if (padded_less(na, nb)) return true;
    if (padded_less(nb, na)) return false;
    return padded_less(ea, eb);
}

// ---------------------------------------------------------------- descriptors

void PutTag(uint8_t* p, uint16_t id, uint32_t location, size_t size) {
    // Writes the 16-byte tag in front of a descriptor. It has to be the last step: the CRC covers
    // the body behind the tag, and the checksum covers the CRC. A change made afterwards leaves
    // the tag invalid. With size 512 the CRC runs over 496 bytes.
    Put16(p, id);
    Put16(p + 2, 2);    // descriptor version of NSR02
    p[4] = 0;
    p[5] = 0;
    Put16(p + 6, 1);    // serial number
    const size_t crc_length = size - 16;
    Put16(p + 8, Crc16(p + 16, crc_length));
    Put16(p + 10, uint16_t(crc_length));
    Put32(p + 12, location);
    // Byte 4 holds the sum itself and is left out, just as ValidTag does when reading.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = uint8_t(sum + p[i]);
    p[4] = sum;
}

// Sets the type byte and the 23 characters of the name. The rest of the field is expected to be
// zero already.
void PutCharspec(uint8_t* p) {
    p[0] = 0;
    std::memcpy(p + 1, "OSTA Compressed Unicode", 23);
}

// Fills a 32-byte entity identifier: a flag byte, up to 23 characters, and an 8-byte suffix. The
// suffix carries either the UDF revision or the operating system.
void PutEntity(uint8_t* p, const char* identifier, bool udf_suffix) {
    std::memset(p, 0, 32);
    std::memcpy(p + 1, identifier, std::min<size_t>(std::strlen(identifier), 23));
    if (udf_suffix) {
        Put16(p + 24, 0x0102);  // UDF revision
    } else {
        p[24] = 4;  // operating system class: Unix
        p[25] = 5;  // operating system: Linux
    }
}

void PutDomain(uint8_t* p) { PutEntity(p, "*OSTA UDF Compliant", true); }
void PutImplementation(uint8_t* p) { PutEntity(p, "*Framewell Kalvex", false); }

// Fills a 16-byte long allocation descriptor. The block is relative to partition 0, so callers
// pass it through Lbn.
void PutLongAd(uint8_t* p, uint32_t length, uint32_t block, uint32_t unique_id) {
    Put32(p, length);
    Put32(p + 4, block);
    Put16(p + 8, 0);
    std::memset(p + 10, 0, 6);
    Put32(p + 12, unique_id);  // the low 32 bits of the UDF unique id, in the implementation use
}

// Reads a fixed-width field that ends at its first zero or, when full, at its width.
std::u16string FieldText(const char16_t* field, size_t width) {
    std::u16string out;
    for (size_t i = 0; i < width && field[i] != 0; ++i) out.push_back(field[i]);
    return out;
}

// An ISO text field: the caller's bytes, zeros become spaces.
void PutIsoText(uint8_t* p, const char* field, size_t width) {
    for (size_t i = 0; i < width; ++i) p[i] = field[i] == 0 ? ' ' : uint8_t(field[i]);
}
void PutJolietText(uint8_t* p, const char16_t* field, size_t chars, size_t bytes) {
    // Fills the field with big-endian units and pads with spaces. Missing characters and zeros
    // both become spaces.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t c = i / 2 < chars && field[i / 2] != 0 ? field[i / 2] : u' ';
        Put16Be(p + i, c);
    }
    // An odd width leaves one byte over: the 37-byte file identifiers hold 18 units and a final
    // zero.
    if (bytes % 2) p[bytes - 1] = 0;
}

// ---------------------------------------------------------------- building

struct Builder {
    // Carries one build from names to written sectors. It works on the Writer's nodes in place and
    // keeps the positions that the writing steps need but the caller does not. Sector fields count
    // from the volume start; Abs turns them into addresses on the medium.
    explicit Builder(Writer& writer) : w(writer) {}
    Writer& w;
    std::vector<int> iso_dirs, joliet_dirs;
    uint32_t iso_path_bytes = 0, joliet_path_bytes = 0;
    uint32_t iso_l_path = 0, iso_m_path = 0, joliet_l_path = 0, joliet_m_path = 0;
    uint32_t fsd = 0;
    uint32_t pvd = 0, boot_record = 0, svd = 0, terminator = 0;
    // The root has unique id 0, and the other nodes take theirs from 16 upwards. After Layout this
    // is the next free id, which the integrity descriptor records.
    uint64_t next_unique = 16;
    uint32_t file_count = 0, directory_count = 0;

    // Addresses stored in the ISO structures and in most UDF volume descriptors are absolute, so a
    // volume that does not start at sector 0 has first_sector added here.
    uint32_t Abs(uint32_t rel) const { return w.params.first_sector + rel; }
    bool Xa() const { return w.sector_size == 2336; }

    // Number of directory records a file needs. A file of 5 GiB is larger than one extent of
    // 4,294,965,248 bytes and takes 2; an empty file still takes 1.
    static uint32_t Extents(const Node& n) {
        if (n.directory || n.recorded_size <= kMaxIsoExtent) return 1;
        return uint32_t((n.recorded_size + kMaxIsoExtent - 1) / kMaxIsoExtent);
    }
    // Records have an even length: a 12-byte identifier such as README.TXT;1 gives 33 + 12 + 1 =
    // 46. Volumes with 2336-byte sectors add 14 bytes of XA data to each record.
    uint32_t RecordLength(size_t id_bytes) const {
        uint32_t len = uint32_t(33 + id_bytes + (id_bytes % 2 == 0 ? 1 : 0));
        return len + (Xa() ? 14 : 0);
    }

    // Gives every child its names for the file systems in use, unique within its directory. It has
    // to run before Layout, since name lengths decide directory sizes. Children are taken in the
    // order they were sent, so the first of two equal names keeps it.
    void Names() {
        for (Node& dir : w.nodes) {
            if (!dir.directory) continue;
            // ISO 9660
            if (w.has_pvd) {
                std::set<std::string> taken;
                for (int c : dir.children) {
                    Node& n = w.nodes[size_t(c)];
                    IsoName name = FormIsoName(n, w.iso_level);
                    // The room for a numbered base has to match the limits in FormIsoName; above
                    // level 1 a file's base shares its 30 characters with the extension.
                    const size_t base_limit = w.iso_level <= 1 ? 8 : (n.directory ? 31 : 30 - name.ext.size());
                    std::string key = IsoKey(name, n.directory);
                    for (int k = 1; taken.count(key) != 0; ++k) {
                        IsoName numbered = name;
                        numbered.base = Numbered(name.base, base_limit, k);
                        key = IsoKey(numbered, n.directory);
                    }
                    taken.insert(key);
                    n.iso_id = key;
                }
            }
            // Joliet: up to 64 units, caseless unique.
            if (w.joliet) {
                std::set<std::u16string> taken;
                for (int c : dir.children) {
                    Node& n = w.nodes[size_t(c)];
                    // A name given on request replaces the long name but goes through the same
                    // shortening and cleaning.
                    std::u16string name = n.joliet_given ? n.joliet_request : n.name;
                    name = CleanJoliet(ShortenKeepingExtension(name, 64));
                    std::u16string candidate = name;
                    // Numbers start again from the unnumbered name, so a second name.txt becomes
                    // name(1).txt and a third name(2).txt, not name(1)(2).txt.
                    for (int k = 1; taken.count(Folded(candidate)) != 0; ++k) {
                        std::u16string ext;
                        std::u16string base = SplitExtension(name, &ext);
                        const std::u16string digits = u"(" + Utf16Number(k) + u")";
                        // Room left for the base: with (1) and .txt taking 7 units, 57 remain of
                        // the 64.
                        const size_t room = 64 - std::min<size_t>(64, ext.size() + digits.size());
                        if (base.size() > room) base.resize(room);
                        candidate = base + digits + ext;
                    }
                    taken.insert(Folded(candidate));
                    n.joliet_id = candidate;
                }
            }
            // UDF: the full name, exactly unique.
            if (w.udf) {
                std::set<std::u16string> taken;
                for (int c : dir.children) {
                    Node& n = w.nodes[size_t(c)];
                    // A slash would separate path parts and a zero would end the name; nothing
                    // else is replaced for UDF.
                    std::u16string name = n.name;
                    for (auto& ch : name)
                        if (ch == u'/' || ch == 0) ch = u'_';
                    name = ShortenKeepingExtension(name, UdfFits(name));
                    std::u16string candidate = name;
                    for (int k = 1; taken.count(candidate) != 0; ++k) {
                        std::u16string ext;
                        std::u16string base = SplitExtension(name, &ext);
                        const std::u16string digits = u"(" + Utf16Number(k) + u")";
                        // Counted from the name itself, since digits and brackets are narrow and
                        // cannot change how it is stored.
                        const size_t limit = UdfFits(name);
                        if (base.size() + digits.size() + ext.size() > limit)
                            base.resize(limit - std::min(limit, digits.size() + ext.size()));
                        candidate = base + digits + ext;
                    }
                    taken.insert(candidate);
                    n.udf_name = candidate;
                }
            }
        }
    }

    static std::u16string Utf16Number(int n) {
        std::u16string out;
        for (char c : std::to_string(n)) out.push_back(char16_t(c));
        return out;
    }

    // Breadth-first directory order, children by identifier: the path-table order.
    std::vector<int> DirectoryOrder(bool joliet) {
        // The list grows while it is walked, which is why the loop uses an index and asks for the
        // size anew. Node 0 is the root.
        std::vector<int> order{0};
        for (size_t i = 0; i < order.size(); ++i) {
            Node& dir = w.nodes[size_t(order[i])];
            // Sorting comes before the children are appended, so that siblings enter the list in
            // identifier order.
            SortChildren(dir, joliet);
            for (int c : dir.children)
                if (w.nodes[size_t(c)].directory) order.push_back(c);
        }
        return order;
    }

    // Reorders the node's own list of children, so the ISO and Joliet orders replace each other.
    // Code that depends on one of them has to sort again first.
    void SortChildren(Node& dir, bool joliet) {
        std::stable_sort(dir.children.begin(), dir.children.end(), [&](int a, int b) {
            const Node& na = w.nodes[size_t(a)];
            const Node& nb = w.nodes[size_t(b)];
            return joliet ? IdentifierLess(na.joliet_id, nb.joliet_id) : IdentifierLess(na.iso_id, nb.iso_id);
        });
    }

    // Length of the identifier as IdBytesOf writes it: two bytes per unit for Joliet, and two more
    // for the ;1 of an ISO file. The two methods have to change together.
    size_t IdBytes(const Node& n, bool joliet) const {
        if (joliet) return n.joliet_id.size() * 2;
        return n.iso_id.size() + (n.directory ? 0 : 2);
    }

    // Computes a directory's size by the same packing that WriteDirectory uses. The children must
    // be in the same order for both, because the gaps at sector ends depend on it.
    uint32_t DirectoryBytes(const Node& dir, bool joliet) const {
        // Space for the two records of the directory itself and its parent, each with a one-byte
        // identifier.
        uint32_t offset = 2 * RecordLength(1);
        for (int c : dir.children) {
            const Node& n = w.nodes[size_t(c)];
            if (n.hidden_entry) continue;
            const uint32_t len = RecordLength(IdBytes(n, joliet));
            for (uint32_t e = 0; e < Extents(n); ++e) {
                // A record that would cross the sector end moves to the next sector: at offset
                // 2040 a 46-byte record starts at 2048 and ends at 2094.
                if (offset % kSector + len > kSector) offset = (offset / kSector + 1) * kSector;
                offset += len;
            }
        }
        return (offset + kSector - 1) / kSector * kSector;
    }

    uint32_t PathTableBytes(const std::vector<int>& order, bool joliet) const {
        uint32_t bytes = 0;
        for (int d : order) {
            // The root's identifier is one byte. With 8 fixed bytes and padding to an even length,
            // its entry takes 10.
            const size_t id = d == 0 ? 1 : IdBytes(w.nodes[size_t(d)], joliet);
            bytes += uint32_t(8 + id + (id % 2));
        }
        return bytes;
    }

    // The 38 fixed bytes and the name, padded to a multiple of 4.
    static uint32_t UdfFidLength(size_t name_bytes) { return uint32_t((38 + name_bytes + 3) / 4 * 4); }

    // Starts with the nameless entry for the parent. Identifiers may cross sector boundaries, so
    // there are no gaps to count and the order of the children does not matter. The result is the
    // exact length, not rounded to sectors.
    uint32_t UdfDirectoryBytes(const Node& dir) const {
        uint32_t bytes = UdfFidLength(0);
        for (int c : dir.children) {
            const Node& n = w.nodes[size_t(c)];
            if (n.hidden_entry) continue;
            bytes += UdfFidLength(CompressUnicode(n.udf_name).size());
        }
        return bytes;
    }

    // Hands out the sectors of the start area in one pass. A plain ISO volume with one directory
    // gets its descriptor at 16, the terminator at 17, the path tables at 18 and 19 and the root
    // at 20. Place then arranges the file data behind it.
    int32_t Layout() {
        uint32_t sector = 16;
        if (w.has_pvd) {
            pvd = sector++;
            // The boot record has to sit at sector 17, so it comes directly behind the primary
            // descriptor and before the Joliet one.
            if (w.boot_node >= 0) boot_record = sector++;
            if (w.joliet) svd = sector++;
            terminator = sector++;
        }
        if (w.udf) sector += 3;  // BEA01, NSR02, TEA01
        // With UDF, the sectors up to the anchor at 256 are kept for its fixed structures, and the
        // remaining ones start at 257.
        uint32_t next = w.udf ? kAnchor + 1 : sector;
        if (w.boot_node >= 0) w.boot_catalog = next++;
        if (w.has_pvd) {
            iso_dirs = DirectoryOrder(false);
            // Directories are numbered in 16 bits in the path table. The Joliet tree below has the
            // same directories, so one test covers both.
            if (iso_dirs.size() > 65535) return kErrorTooManyDirectories;
            iso_path_bytes = PathTableBytes(iso_dirs, false);
            const uint32_t pt = (iso_path_bytes + kSector - 1) / kSector;
            iso_l_path = next;
            iso_m_path = next + pt;
            next += 2 * pt;
            for (size_t i = 0; i < iso_dirs.size(); ++i) {
                Node& d = w.nodes[size_t(iso_dirs[i])];
                // Path tables refer to parents by these numbers, which start at 1 for the root.
                d.iso_number = uint16_t(i + 1);
                d.iso_bytes = DirectoryBytes(d, false);
                d.iso_extent = next;
                next += d.iso_bytes / kSector;
            }
        }
        if (w.joliet) {
            // This sorts the children anew. The ISO sizes above have been computed by now, so they
            // are not affected.
            joliet_dirs = DirectoryOrder(true);
            joliet_path_bytes = PathTableBytes(joliet_dirs, true);
            const uint32_t pt = (joliet_path_bytes + kSector - 1) / kSector;
            joliet_l_path = next;
            joliet_m_path = next + pt;
            next += 2 * pt;
            for (size_t i = 0; i < joliet_dirs.size(); ++i) {
                Node& d = w.nodes[size_t(joliet_dirs[i])];
                d.joliet_number = uint16_t(i + 1);
                d.joliet_bytes = DirectoryBytes(d, true);
                d.joliet_extent = next;
                next += d.joliet_bytes / kSector;
            }
        }
        if (w.udf) {
            bool links = false;
            for (const Node& n : w.nodes) links = links || (!n.directory && (n.flags & kFlagLink));
            partition_start = links ? 0 : Abs(kAnchor + 1);
            fsd = next;
            next += 2;  // the file set descriptor and its terminator
            // Lays out UDF breadth first: each file entry takes one sector, and a directory's
            // entry is followed at once by its identifiers.
            std::vector<int> order{0};
            for (size_t i = 0; i < order.size(); ++i) {
                Node& n = w.nodes[size_t(order[i])];
                n.udf_entry = next++;
                n.unique_id = order[i] == 0 ? 0 : next_unique++;
                if (n.directory) {
                    n.udf_bytes = UdfDirectoryBytes(n);
                    n.udf_data = next;
                    next += (n.udf_bytes + kSector - 1) / kSector;
                    for (int c : n.children)
                        if (!w.nodes[size_t(c)].hidden_entry) order.push_back(c);
                }
            }
        }
        w.start_sectors = next;
        return Place();
    }

    // Free space of the file-data region: gaps left before fixed files, and everything from tail on.
    struct Space {
        // Sector numbers here count from the beginning of the file-data region.
        std::vector<std::pair<uint32_t, uint32_t>> gaps;  // [start, end)
        uint32_t tail = 0;
        // Claims an exact range and returns false if part of it is taken. On an empty space,
        // reserving 50 sectors at 100 records the gap [0, 100) and moves tail to 150.
        bool Reserve(uint32_t start, uint32_t length) {
            const uint32_t end = start + length;
            if (start >= tail) {
                if (start > tail) gaps.emplace_back(tail, start);
                tail = end;
                return true;
            }
            for (size_t i = 0; i < gaps.size(); ++i) {
                auto [gs, ge] = gaps[i];
                if (start >= gs && end <= ge) {
                    gaps.erase(gaps.begin() + long(i));
                    // The right remainder goes in first and the left one in front of it, which
                    // keeps the gaps in ascending order.
                    if (end < ge) gaps.insert(gaps.begin() + long(i), {end, ge});
                    if (gs < start) gaps.insert(gaps.begin() + long(i), {gs, start});
                    return true;
                }
            }
            return false;
        }
        // Takes the first gap that is large enough, otherwise space at the tail. With the gap [0,
        // 100) and tail 150, a request for 30 gets 0 and shrinks the gap; a following one for 80
        // gets 150.
        uint32_t Allocate(uint32_t length) {
            for (size_t i = 0; i < gaps.size(); ++i) {
                auto& [gs, ge] = gaps[i];
                if (ge - gs >= length) {
                    const uint32_t start = gs;
                    gs += length;
                    if (gs == ge) gaps.erase(gaps.begin() + long(i));
                    return start;
                }
            }
            const uint32_t start = tail;
            tail += length;
            return start;
        }
    };

    // Gives every file its sectors in three rounds, from the least movable to the freest, so that
    // later files fill the gaps left by earlier ones. It then sets the sizes of the volume's
    // regions.
    int32_t Place() {
        std::unordered_map<void*, int> by_item;
        std::vector<int> files;
        for (size_t i = 1; i < w.nodes.size(); ++i) {
            Node& n = w.nodes[i];
            if (n.directory) continue;
            // emplace keeps the first node when several have the same item, so related files are
            // tied to the one sent first.
            by_item.emplace(n.item, int(i));
            if (n.flags & kFlagLink) {
                n.placed = true;  // already on the medium
                // The start of a linked file is taken as an absolute sector. The file gets no
                // space here and is left out of placement.
                n.start = n.fixed_start;
                n.data_sectors = uint32_t((n.size + kSector - 1) / kSector);
                continue;
            }
            // Empty files get no space; DataStart supplies an address for them.
            if (n.data_sectors > 0) files.push_back(int(i));
        }
        Space space;
        // 1. files with a sector of their own.
        std::vector<int> fixed, others;
        std::unordered_map<int, std::vector<int>> groups;
        std::vector<int> group_order;
        for (int i : files) {
            Node& n = w.nodes[size_t(i)];
            if (n.flags & kFlagRelated) {
                // Here fixed_start is an offset within the group's block. If no node has the item
                // asked for, the file is placed like an ordinary one and the offset is not used.
                auto anchor = by_item.find(n.related);
                if (anchor != by_item.end()) {
                    if (groups.find(anchor->second) == groups.end()) group_order.push_back(anchor->second);
                    groups[anchor->second].push_back(i);
                    continue;
                }
            } else if (n.fixed_start != 0) {
                fixed.push_back(i);
                continue;
            }
            others.push_back(i);
        }
        // Ascending order lets Reserve extend the space step by step, so a start before the
        // current tail means an overlap.
        std::sort(fixed.begin(), fixed.end(),
                  [&](int a, int b) { return w.nodes[size_t(a)].fixed_start < w.nodes[size_t(b)].fixed_start; });
        for (int i : fixed) {
            Node& n = w.nodes[size_t(i)];
            if (!space.Reserve(n.fixed_start, n.data_sectors)) return kErrorFixedOverlap;
            n.start = n.fixed_start;
            n.placed = true;
        }
        // 2. groups laid out from an anchor, as one block.
        auto by_priority = [&](int a, int b) {
            const Node& na = w.nodes[size_t(a)];
            const Node& nb = w.nodes[size_t(b)];
            // A higher priority comes first; the node index then gives the order in which files
            // were sent.
            if (na.priority != nb.priority) return na.priority > nb.priority;
            return a < b;
        };
        std::stable_sort(group_order.begin(), group_order.end(), by_priority);
        for (int anchor : group_order) {
            auto& members = groups[anchor];
            std::sort(members.begin(), members.end(), [&](int a, int b) {
                return w.nodes[size_t(a)].fixed_start < w.nodes[size_t(b)].fixed_start;
            });
            // Finds the size of the block and makes sure that no two members overlap. Members at 0
            // with 10 sectors and at 16 with 4 give a span of 20.
            uint32_t span = 0, last_end = 0;
            for (int m : members) {
                const Node& n = w.nodes[size_t(m)];
                if (n.fixed_start < last_end) return kErrorFixedOverlap;
                last_end = n.fixed_start + n.data_sectors;
                span = std::max(span, last_end);
            }
            const uint32_t base = space.Allocate(span);
            for (int m : members) {
                Node& n = w.nodes[size_t(m)];
                // The block moves as a whole, so the distances between members stay as the caller
                // asked.
                n.start = base + n.fixed_start;
                n.placed = true;
            }
        }
        // 3. the rest, by priority and then in the order sent.
        std::stable_sort(others.begin(), others.end(), by_priority);
        for (int i : others) {
            Node& n = w.nodes[size_t(i)];
            n.start = space.Allocate(n.data_sectors);
            n.placed = true;
        }
        // Includes gaps that stayed empty, since tail is the highest sector in use plus one.
        w.data_sectors = space.tail;
        w.placement.clear();
        for (int i : files) {
            Node& n = w.nodes[size_t(i)];
            // Up to here starts were relative to the file-data region; from here on they are
            // absolute.
            n.start = Abs(w.start_sectors + n.start);
            w.placement.push_back(i);
        }
        // udfConvertFileData does a binary search in this list, so it has to be sorted by start.
        std::stable_sort(w.placement.begin(), w.placement.end(),
                         [&](int a, int b) { return w.nodes[size_t(a)].start < w.nodes[size_t(b)].start; });
        w.end_sectors = w.udf ? kEndArea : 0;
        uint32_t total = w.start_sectors + w.data_sectors + w.end_sectors;
        const uint32_t minimum = std::max<uint32_t>(150, w.params.total_fixed_length);
        if (total < minimum) {
            // A volume that is too short grows in its file-data region, which keeps the end area
            // last. With 20 start sectors, 30 of data and no end area, data becomes 130 to reach
            // 150.
            w.data_sectors += minimum - total;
            total = minimum;
        }
        w.total = total;
        // A capacity of 0 means that there is no limit.
        if (w.params.capacity != 0 && total > w.params.capacity) return kErrorCapacity;
        return kOk;
    }

    // Where a file's data begins; empty files point at the file-data region.
    uint32_t DataStart(const Node& n) const {
        // A linked file keeps its address even when it is empty.
        if (n.placed && (n.data_sectors > 0 || (n.flags & kFlagLink))) return n.start;
        return n.directory ? 0 : Abs(w.start_sectors);
    }

    // ------------------------------------------------------------ writing

    bool Put(uint32_t sector, const uint8_t* data, size_t bytes) {
        // Takes a sector counted from the volume start, not an absolute one.
        return w.start_area.Write(uint64_t(sector) * kSector, data, bytes);
    }

    uint32_t PutRecord(uint8_t* p, uint32_t extent, uint32_t size, uint64_t time, uint8_t flags, const uint8_t* id,
                       size_t id_bytes, uint16_t xa) const {
        // Writes one directory record and returns its length, by which the caller moves on. The
        // length comes from RecordLength, as in the size calculation.
        const uint32_t len = RecordLength(id_bytes);
        std::memset(p, 0, len);
        p[0] = uint8_t(len);
        PutBoth32(p + 2, extent);
        PutBoth32(p + 10, size);
        PutIsoDate7(p + 18, time);
        p[25] = flags;
        PutBoth16(p + 28, 1);
        p[32] = uint8_t(id_bytes);
        std::memcpy(p + 33, id, id_bytes);
        if (Xa()) {
            // The XA data begins behind the padding byte, which is there when the identifier has
            // an even length.
            uint8_t* su = p + 33 + id_bytes + (id_bytes % 2 == 0 ? 1 : 0);
            Put16Be(su + 4, xa);
            su[6] = 'X';
            su[7] = 'A';
        }
        return len;
    }

    // The identifier as stored on the medium. ISO files get the version ;1; Joliet names are
    // written as big-endian units without a version.
    std::string IdBytesOf(const Node& n, bool joliet) const {
        std::string out;
        if (joliet) {
            for (char16_t c : n.joliet_id) {
                out.push_back(char(c >> 8));
                out.push_back(char(c & 0xFF));
            }
        } else {
            out = n.iso_id;
            if (!n.directory) out += ";1";
        }
        return out;
    }

    // Linked files carry a flag of their own for form 2, because their sectors already exist and
    // the writer does not compute them.
    uint16_t XaOf(const Node& n) const {
        if (n.directory) return kXaDirectory;
        return (n.flags & (kFlagForm2 | kFlagLinkForm2)) ? kXaForm2 : kXaForm1;
    }

    bool WriteDirectory(const Node& dir, bool joliet) {
        const uint32_t bytes = joliet ? dir.joliet_bytes : dir.iso_bytes;
        const uint32_t extent = joliet ? dir.joliet_extent : dir.iso_extent;
        // The buffer has the size Layout computed, and the records below are not checked against
        // it. It is enough as long as the children are sorted as they were then.
        std::vector<uint8_t> data(bytes, 0);
        uint32_t offset = 0;
        // The root has no parent and names itself in the second record.
        const Node& parent = dir.parent < 0 ? dir : w.nodes[size_t(dir.parent)];
        const uint8_t dot = 0, dotdot = 1;
        offset += PutRecord(&data[offset], Abs(extent), bytes, dir.modified, 2, &dot, 1, kXaDirectory);
        offset += PutRecord(&data[offset], Abs(joliet ? parent.joliet_extent : parent.iso_extent),
                            joliet ? parent.joliet_bytes : parent.iso_bytes, parent.modified, 2, &dotdot, 1,
                            kXaDirectory);
        for (int c : dir.children) {
            const Node& n = w.nodes[size_t(c)];
            if (n.hidden_entry) continue;
            const std::string id = IdBytesOf(n, joliet);
            const uint32_t len = RecordLength(id.size());
            const uint32_t extents = Extents(n);
            uint8_t flags = 0;
            if (n.directory) flags |= 2;
            if (n.attributes & kAttributeHidden) flags |= 1;
            for (uint32_t e = 0; e < extents; ++e) {
                if (offset % kSector + len > kSector) offset = (offset / kSector + 1) * kSector;
                uint32_t start, size;
                if (n.directory) {
                    start = Abs(joliet ? n.joliet_extent : n.iso_extent);
                    size = joliet ? n.joliet_bytes : n.iso_bytes;
                } else {
                    // Each further extent starts 2,097,151 sectors behind the one before, which is
                    // the largest extent divided by 2048.
                    start = DataStart(n) + e * (kMaxIsoExtent / kSector);
                    size = uint32_t(std::min<uint64_t>(kMaxIsoExtent, n.recorded_size - uint64_t(e) * kMaxIsoExtent));
                    if (n.recorded_size == 0) size = 0;
                }
                // Flag 0x80 says that another record of the same file follows, so the last one
                // goes without it.
                const uint8_t f = uint8_t(flags | (e + 1 < extents ? 0x80 : 0));
                offset += PutRecord(&data[offset], start, size, n.modified, f,
                                    reinterpret_cast<const uint8_t*>(id.data()), id.size(), XaOf(n));
            }
        }
        // Marks the directory's last sector: 0x89 is the usual 0x08 with 0x81 added, the bits
        // udfConvertFileData sets on the last sector of a file.
        if (Xa()) w.start_submode[extent + bytes / kSector - 1] = 0x89;
        return Put(extent, data.data(), data.size());
    }

    // Writes the directory list twice, little-endian for the L table and big-endian for the M
    // table. The order must be the one from which Layout numbered the directories, because the
    // parent fields refer to those numbers.
    bool WritePathTables(const std::vector<int>& order, bool joliet, uint32_t l_sector, uint32_t m_sector) {
        const uint32_t bytes = joliet ? joliet_path_bytes : iso_path_bytes;
        std::vector<uint8_t> l(bytes), m(bytes);
        uint32_t offset = 0;
        for (int d : order) {
            const Node& n = w.nodes[size_t(d)];
            // The root's identifier is a single zero byte, and the root counts as its own parent,
            // number 1.
            std::string id = d == 0 ? std::string(1, '\0') : IdBytesOf(n, joliet);
            const uint16_t parent =
                d == 0 ? 1 : (joliet ? w.nodes[size_t(n.parent)].joliet_number : w.nodes[size_t(n.parent)].iso_number);
            const uint32_t extent = Abs(joliet ? n.joliet_extent : n.iso_extent);
            for (auto* table : {&l, &m}) {
                uint8_t* p = table->data() + offset;
                p[0] = uint8_t(id.size());
                p[1] = 0;
                if (table == &l) {
                    Put32(p + 2, extent);
                    Put16(p + 6, parent);
                } else {
                    Put32Be(p + 2, extent);
                    Put16Be(p + 6, parent);
                }
                std::memcpy(p + 8, id.data(), id.size());
            }
            // Has to advance just as PathTableBytes counts, since both tables were sized by it.
            offset += uint32_t(8 + id.size() + id.size() % 2);
        }
        if (Xa()) {
            const uint32_t pt = (bytes + kSector - 1) / kSector;
            w.start_submode[l_sector + pt - 1] = 0x89;
            w.start_submode[m_sector + pt - 1] = 0x89;
        }
        return Put(l_sector, l.data(), l.size()) && Put(m_sector, m.data(), m.size());
    }

    // Fills the primary descriptor or its Joliet twin. They share one layout and differ in text
    // encoding, path tables and root directory. The sector must be zeroed beforehand, because
    // unused fields are not touched.
    void PutVolumeDescriptor(uint8_t* p, bool joliet) {
        const Parameters& pr = w.params;
        p[0] = joliet ? 2 : 1;
        std::memcpy(p + 1, "CD001", 5);
        p[6] = 1;
        if (joliet) {
            PutJolietText(p + 8, pr.joliet_system_identifier, 16, 32);
            PutJolietText(p + 40, pr.joliet_volume_identifier, 16, 32);
            std::memcpy(p + 88, "%/E", 3);
        } else {
            PutIsoText(p + 8, pr.system_identifier, 32);
            PutIsoText(p + 40, pr.volume_identifier, 32);
        }
        // The size counts from sector 0 of the medium, so it includes what lies before this
        // volume.
        PutBoth32(p + 80, w.params.first_sector + w.total);
        PutBoth16(p + 120, 1);
        PutBoth16(p + 124, 1);
        PutBoth16(p + 128, uint16_t(kSector));
        PutBoth32(p + 132, joliet ? joliet_path_bytes : iso_path_bytes);
        Put32(p + 140, Abs(joliet ? joliet_l_path : iso_l_path));
        Put32Be(p + 148, Abs(joliet ? joliet_m_path : iso_m_path));
        const Node& root = w.nodes[0];
        const uint8_t id = 0;
        uint8_t record[64];
        const uint32_t len = PutRecord(record, Abs(joliet ? root.joliet_extent : root.iso_extent),
                                       joliet ? root.joliet_bytes : root.iso_bytes, root.modified, 2, &id, 1,
                                       kXaDirectory);
        // The field in the descriptor has room for 34 bytes. An XA volume makes the record 48
        // bytes long, so the tail is left off and the length byte is set back to 34.
        std::memcpy(p + 156, record, 34);
        (void)len;
        p[156] = 34;
        if (joliet) {
            PutJolietText(p + 190, pr.joliet_volume_set_identifier, 64, 128);
            PutJolietText(p + 318, pr.joliet_publisher_identifier, 64, 128);
            PutJolietText(p + 446, pr.joliet_preparer_identifier, 64, 128);
            PutJolietText(p + 574, pr.joliet_application_identifier, 64, 128);
            PutJolietText(p + 702, pr.joliet_copyright_file_identifier, 18, 37);
            PutJolietText(p + 739, pr.joliet_abstract_file_identifier, 18, 37);
            PutJolietText(p + 776, pr.joliet_bibliographic_file_identifier, 18, 37);
        } else {
            PutIsoText(p + 190, pr.volume_set_identifier, 128);
            PutIsoText(p + 318, pr.publisher_identifier, 128);
            PutIsoText(p + 446, pr.preparer_identifier, 128);
            PutIsoText(p + 574, pr.application_identifier, 128);
            PutIsoText(p + 702, pr.copyright_file_identifier, 37);
            PutIsoText(p + 739, pr.abstract_file_identifier, 37);
            PutIsoText(p + 776, pr.bibliographic_file_identifier, 37);
        }
        PutIsoDate17(p + 813, pr.creation_date, true);
        PutIsoDate17(p + 830, pr.modification_date, true);
        // A zero expiration or effective date is passed on as not given, while the creation and
        // modification dates were filled in by udfInit.
        PutIsoDate17(p + 847, pr.expiration_date, pr.expiration_date != 0);
        PutIsoDate17(p + 864, pr.effective_date, pr.effective_date != 0);
        p[881] = 1;
        std::memcpy(p + 883, w.params.identifier, 16);
        if (Xa()) std::memcpy(p + 1024, "CD-XA001", 8);
    }

    // Writes the ISO side and, if wanted, Joliet into the sectors that Layout assigned.
    bool WriteIso() {
        uint8_t sector[kSector];
        std::memset(sector, 0, kSector);
        PutVolumeDescriptor(sector, false);
        if (!Put(pvd, sector, kSector)) return false;
        if (w.boot_node >= 0) {
            std::memset(sector, 0, kSector);
            std::memcpy(sector + 1, "CD001", 5);
            sector[6] = 1;
            std::memcpy(sector + 7, "EL TORITO SPECIFICATION", 23);
            Put32(sector + 71, Abs(w.boot_catalog));
            if (!Put(boot_record, sector, kSector)) return false;
            if (!WriteBootCatalog()) return false;
        }
        if (w.joliet) {
            std::memset(sector, 0, kSector);
            PutVolumeDescriptor(sector, true);
            if (!Put(svd, sector, kSector)) return false;
        }
        std::memset(sector, 0, kSector);
        sector[0] = 255;
        std::memcpy(sector + 1, "CD001", 5);
        sector[6] = 1;
        if (!Put(terminator, sector, kSector)) return false;
        // The terminator is the last sector of the descriptors and is marked as such.
        if (Xa()) w.start_submode[terminator] = 0x89;
        if (!WritePathTables(iso_dirs, false, iso_l_path, iso_m_path)) return false;
        for (int d : iso_dirs) {
            // When Joliet is on, the children are still in Joliet order from Layout. They have to
            // be put back in ISO order, both for the standard and to match the computed size.
            SortChildren(w.nodes[size_t(d)], false);
            if (!WriteDirectory(w.nodes[size_t(d)], false)) return false;
        }
        if (w.joliet) {
            if (!WritePathTables(joliet_dirs, true, joliet_l_path, joliet_m_path)) return false;
            for (int d : joliet_dirs) {
                SortChildren(w.nodes[size_t(d)], true);
                if (!WriteDirectory(w.nodes[size_t(d)], true)) return false;
            }
        }
        return true;
    }

    bool WriteBootCatalog() {
        uint8_t sector[kSector];
        std::memset(sector, 0, kSector);
        sector[0] = 1;  // validation entry, platform 80x86
        std::memcpy(sector + 4, "FRAMEWELL", 9);
        sector[30] = 0x55;
        sector[31] = 0xAA;
        uint16_t sum = 0;
        // The words of the first entry must add up to 0 in 16 bits. The sum is taken while bytes
        // 28 and 29 are still zero, and its negative is then stored there.
        for (int i = 0; i < 32; i += 2) sum = uint16_t(sum + Get16(sector + i));
        Put16(sector + 28, uint16_t(0x10000 - sum));
        const Node& boot = w.nodes[size_t(w.boot_node)];
        sector[32] = 0x88;  // bootable
        sector[33] = w.params.boot_emulation;
        // Load segment 0 selects the default address of the boot standard.
        Put16(sector + 34, 0);
        sector[36] = w.params.boot_emulation == 4 ? w.params.boot_system_type : 0;
        // Without emulation the count is in 512-byte units, four to a sector: a boot_sector_count
        // of 4 is stored as 16. The product is capped at what 16 bits hold. Emulated disks load
        // one sector.
        const uint16_t count =
            w.params.boot_emulation == 0 ? uint16_t(std::min<uint32_t>(0xFFFF, w.params.boot_sector_count * 4)) : 1;
        Put16(sector + 38, count);
        Put32(sector + 40, DataStart(boot));
        return Put(w.boot_catalog, sector, kSector);
    }

    bool WriteRecognition() {
        uint8_t sector[kSector];
        const char* ids[] = {"BEA01", "NSR02", "TEA01"};
        // These follow the ISO terminator directly, in the three sectors Layout skipped, or start
        // at 16 when there is no ISO part.
        const uint32_t first = w.has_pvd ? terminator + 1 : 16;
        for (int i = 0; i < 3; ++i) {
            std::memset(sector, 0, kSector);
            std::memcpy(sector + 1, ids[i], 5);
            sector[6] = 1;
            if (!Put(first + uint32_t(i), sector, kSector)) return false;
        }
        return true;
    }

    // Falls back from the UDF identifier to the ISO volume identifier without its trailing spaces,
    // and then to a fixed word, so the result is not empty.
    std::u16string UdfVolumeId() const {
        std::u16string id = FieldText(w.params.udf_volume_identifier, 64);
        if (id.empty()) {
            for (char c : std::string_view(w.params.volume_identifier, 32)) {
                if (c == 0) break;
                id.push_back(char16_t(static_cast<unsigned char>(c)));
            }
            while (!id.empty() && id.back() == u' ') id.pop_back();
        }
        return id.empty() ? u"Volume" : id;
    }

    // Begins with 16 hexadecimal digits from the first 8 identifier bytes, so that volumes with
    // the same text still differ as long as those bytes do.
    std::u16string UdfVolumeSetId() const {
        static const char hex[] = "0123456789ABCDEF";
        std::u16string id;
        for (int i = 0; i < 8; ++i) {
            id.push_back(char16_t(hex[w.params.identifier[i] >> 4]));
            id.push_back(char16_t(hex[w.params.identifier[i] & 15]));
        }
        const std::u16string text = FieldText(w.params.udf_volume_set_identifier, 64);
        if (!text.empty()) id += u" " + text;
        return id;
    }

    // The volume descriptor sequence at `base` (an absolute location for the tags).
    void VolumeDescriptors(std::vector<uint8_t>& out, uint32_t base) {
        // Written twice, as main and as reserve sequence. The contents are the same and only the
        // tag locations differ, which is what base is for. The sectors behind the sixth descriptor
        // stay zero.
        out.assign(size_t(kVdsLength) * kSector, 0);
        const uint64_t now = w.params.creation_date;
        uint8_t* p = &out[0];  // primary volume descriptor
        Put32(p + 16, 0);
        Put32(p + 20, 0);
        PutDString(p + 24, 32, UdfVolumeId());
        Put16(p + 56, 1);
        Put16(p + 58, 1);
        Put16(p + 60, 2);
        Put16(p + 62, 2);
        Put32(p + 64, 1);
        Put32(p + 68, 1);
        PutDString(p + 72, 128, UdfVolumeSetId());
        PutCharspec(p + 200);
        PutCharspec(p + 264);
        PutEntity(p + 344, "", false);
        PutUdfTimestamp(p + 376, now);
        PutImplementation(p + 388);
        PutTag(p, 1, base, 512);

        p = &out[kSector];  // implementation use volume descriptor
        Put32(p + 16, 1);
        PutEntity(p + 20, "*UDF LV Info", true);
        PutCharspec(p + 52);
        PutDString(p + 116, 128, UdfVolumeId());
        PutImplementation(p + 352);
        PutTag(p, 4, base + 1, 512);

        p = &out[2 * kSector];  // partition descriptor
        Put32(p + 16, 2);
        Put16(p + 20, 1);
        Put16(p + 22, 0);
        PutEntity(p + 24, "+NSR02", false);
        std::memset(p + 24 + 24, 0, 8);
        Put32(p + 184, 1);  // read only
        // The partition runs up to the end area. Both values are final only after Layout and
        // Place.
        Put32(p + 188, partition_start);
        Put32(p + 192, PartitionLength());
        PutImplementation(p + 196);
        PutTag(p, 5, base + 2, 512);

        p = &out[3 * kSector];  // logical volume descriptor
        Put32(p + 16, 3);
        PutCharspec(p + 20);
        PutDString(p + 84, 128, UdfVolumeId());
        Put32(p + 212, kSector);
        PutDomain(p + 216);
        // Points to the file set descriptor by its block in the partition, whereas the integrity
        // extent further down is given as an absolute sector.
        PutLongAd(p + 248, kSector, Lbn(Abs(fsd)), 0);
        Put32(p + 264, 6);
        Put32(p + 268, 1);
        PutImplementation(p + 272);
        Put32(p + 432, 2 * kSector);
        Put32(p + 436, Abs(kIntegrity));
        // One partition map: type 1, 6 bytes long, for partition 0. Together with the 440 bytes
        // before it this makes the 446 passed to PutTag.
        p[440] = 1;
        p[441] = 6;
        Put16(p + 442, 1);
        Put16(p + 444, 0);
        PutTag(p, 6, base + 3, 446);

        p = &out[4 * kSector];  // unallocated space descriptor
        Put32(p + 16, 4);
        Put32(p + 20, 0);
        // With no free extents the descriptor ends after 24 bytes.
        PutTag(p, 7, base + 4, 24);

        p = &out[5 * kSector];  // terminating descriptor
        PutTag(p, 8, base + 5, 512);
    }

    // The partition begins behind the anchor; with files of an earlier session it takes in the
    // whole medium from its first sector, so that their blocks can be addressed.
    uint32_t partition_start = 0;
    // With the partition starting at 257, absolute sector 300 is block 43.
    uint32_t Lbn(uint32_t absolute) const { return absolute - partition_start; }
    uint32_t PartitionLength() const { return Abs(w.start_sectors + w.data_sectors) - partition_start; }

    // Breadth-first list of the nodes that appear in UDF. Sectors were assigned in Layout and are
    // stored in the nodes, so another order of children here does no harm.
    std::vector<int> UdfOrder() const {
        std::vector<int> order{0};
        for (size_t i = 0; i < order.size(); ++i) {
            const Node& n = w.nodes[size_t(order[i])];
            if (!n.directory) continue;
            for (int c : n.children)
                if (!w.nodes[size_t(c)].hidden_entry) order.push_back(c);
        }
        return order;
    }

    // Writes the UDF structures of the start area. The files and directories are counted first,
    // because the integrity descriptor stores the totals.
    bool WriteUdfStart() {
        for (int i : UdfOrder()) {
            if (i == 0) continue;
            ++(w.nodes[size_t(i)].directory ? directory_count : file_count);
        }
        std::vector<uint8_t> vds;
        VolumeDescriptors(vds, Abs(kMainVds));
        if (!Put(kMainVds, vds.data(), vds.size())) return false;
        // Logical volume integrity: closed, with the counts and the next unique id.
        uint8_t sector[kSector];
        std::memset(sector, 0, kSector);
        PutUdfTimestamp(sector + 16, w.params.creation_date);
        Put32(sector + 28, 1);
        Put64(sector + 40, next_unique);
        Put32(sector + 72, 1);
        Put32(sector + 76, 46);
        // Free space is 0 and the size is that of the partition.
        Put32(sector + 80, 0);
        Put32(sector + 84, PartitionLength());
        uint8_t* iu = sector + 88;
        PutImplementation(iu);
        Put32(iu + 32, file_count);
        Put32(iu + 36, directory_count);
        Put16(iu + 40, 0x0102);
        Put16(iu + 42, 0x0102);
        Put16(iu + 44, 0x0102);
        // The descriptor ends with the 46 bytes of implementation use at offset 88, which makes
        // 134.
        PutTag(sector, 9, Abs(kIntegrity), 134);
        if (!Put(kIntegrity, sector, kSector)) return false;
        std::memset(sector, 0, kSector);
        PutTag(sector, 8, Abs(kIntegrity + 1), 512);
        if (!Put(kIntegrity + 1, sector, kSector)) return false;
        // Anchor.
        if (!Put(kAnchor, Anchor(Abs(kAnchor)).data(), kSector)) return false;
        return WriteFileSet();
    }

    std::vector<uint8_t> Anchor(uint32_t location) const {
        // The anchor tells where the main and the reserve sequence are. The copies at the end of
        // the volume differ only in their own location, which is why that is a parameter.
        std::vector<uint8_t> s(kSector, 0);
        Put32(&s[16], kVdsLength * kSector);
        Put32(&s[20], Abs(kMainVds));
        Put32(&s[24], kVdsLength * kSector);
        Put32(&s[28], Abs(w.start_sectors + w.data_sectors + 1));
        PutTag(s.data(), 2, location, 512);
        return s;
    }

    // Writes the file set descriptor and then the file entry of every node. Tags inside the
    // partition carry block numbers, whereas those of the volume descriptors carry absolute
    // sectors.
    bool WriteFileSet() {
        uint8_t sector[kSector];
        std::memset(sector, 0, kSector);
        PutUdfTimestamp(sector + 16, w.params.creation_date);
        Put16(sector + 28, 3);
        Put16(sector + 30, 3);
        Put32(sector + 32, 1);
        Put32(sector + 36, 1);
        PutCharspec(sector + 48);
        PutDString(sector + 112, 128, UdfVolumeId());
        PutCharspec(sector + 240);
        PutDString(sector + 304, 32, UdfVolumeId());
        PutLongAd(sector + 400, kSector, Lbn(Abs(w.nodes[0].udf_entry)), 0);
        PutDomain(sector + 416);
        PutTag(sector, 256, Lbn(Abs(fsd)), 512);
        if (!Put(fsd, sector, kSector)) return false;
        std::memset(sector, 0, kSector);
        PutTag(sector, 8, Lbn(Abs(fsd + 1)), 512);
        if (!Put(fsd + 1, sector, kSector)) return false;
        const std::vector<int> order = UdfOrder();
        for (int i : order) {
            const int32_t result = WriteFileEntry(w.nodes[size_t(i)]);
            if (result != kOk) return false;
        }
        return true;
    }

    // Writes the one-sector file entry of a file or directory with its allocation descriptors; for
    // a directory, its identifiers follow.
    int32_t WriteFileEntry(const Node& n) {
        uint8_t sector[kSector];
        std::memset(sector, 0, kSector);
        uint8_t* icb = sector + 16;
        Put16(icb + 4, 4);  // strategy 4
        Put16(icb + 8, 1);
        icb[11] = n.directory ? 4 : 5;
        Put16(icb + 18, 0);  // short allocation descriptors
        Put32(sector + 36, 0xFFFFFFFFu);
        Put32(sector + 40, 0xFFFFFFFFu);
        Put32(sector + 44, n.directory ? 0x14A5 : 0x1084);
        uint16_t links = 1;
        // A directory has one link and one more for each subdirectory, whose parent entry points
        // back to it.
        if (n.directory) {
            links = 1;
            for (int c : n.children)
                if (w.nodes[size_t(c)].directory) ++links;
        }
        Put16(sector + 48, links);
        uint64_t length = n.directory ? n.udf_bytes : n.size;
        uint32_t first = Lbn(n.directory ? Abs(n.udf_data) : DataStart(n));
        Put64(sector + 56, length);
        const uint64_t blocks = (length + kSector - 1) / kSector;
        Put64(sector + 64, blocks);
        // A missing access time is replaced by the modification time.
        PutUdfTimestamp(sector + 72, n.accessed ? n.accessed : n.modified);
        PutUdfTimestamp(sector + 84, n.modified);
        PutUdfTimestamp(sector + 96, n.modified);
        Put32(sector + 108, 1);
        PutImplementation(sector + 128);
        Put64(sector + 160, n.unique_id);
        uint32_t ads = 0;
        uint64_t left = length;
        // Splits the data into extents of at most 0x3FFFF800 bytes. A file of 3 GiB takes three
        // full ones and a fourth of 6144 bytes. An empty file gets no descriptor.
        while (left > 0) {
            const uint32_t part = uint32_t(std::min<uint64_t>(left, kMaxUdfExtent));
            // The descriptors have to fit the sector behind the first 176 bytes, which allows 234
            // of them.
            if (176 + (ads + 1) * 8 > kSector) return kErrorFileTooLarge;
            Put32(sector + 176 + ads * 8, part);
            Put32(sector + 176 + ads * 8 + 4, first);
            // Exact for each extent that has a successor, because the maximum is a whole number of
            // sectors.
            first += part / kSector;
            left -= part;
            ++ads;
        }
        Put32(sector + 172, ads * 8);
        PutTag(sector, 261, Lbn(Abs(n.udf_entry)), 176 + ads * 8);
        if (!Put(n.udf_entry, sector, kSector)) return kErrorTempWrite;
        if (n.directory) return WriteUdfDirectory(n);
        return kOk;
    }

    int32_t WriteUdfDirectory(const Node& dir) {
        // The buffer is rounded up to whole sectors, so the end of the last one is written as
        // zeros.
        std::vector<uint8_t> data((dir.udf_bytes + kSector - 1) / kSector * kSector, 0);
        uint32_t offset = 0;
        // Appends one identifier and moves the shared offset on. The name is already compressed,
        // and its length gives the same size that UdfDirectoryBytes counted.
        auto put_fid = [&](const Node* target, uint8_t characteristics, const std::string& name) {
            const uint32_t len = UdfFidLength(name.size());
            uint8_t* p = &data[offset];
            Put16(p + 16, 1);
            p[18] = characteristics;
            p[19] = uint8_t(name.size());
            PutLongAd(p + 20, kSector, Lbn(Abs(target->udf_entry)), uint32_t(target->unique_id));
            Put16(p + 36, 0);
            std::memcpy(p + 38, name.data(), name.size());
            // The location is the block in which the identifier starts, even when it runs on into
            // the next.
            PutTag(p, 257, Lbn(Abs(dir.udf_data)) + offset / kSector, len);
            offset += len;
        };
        const Node& parent = dir.parent < 0 ? dir : w.nodes[size_t(dir.parent)];
        // The first identifier stands for the parent: 0x0A combines the directory bit 0x02 with
        // the parent bit 0x08, and the name is empty.
        put_fid(&parent, 0x0A, std::string());
        for (int c : dir.children) {
            const Node& n = w.nodes[size_t(c)];
            if (n.hidden_entry) continue;
            uint8_t characteristics = n.directory ? 0x02 : 0;
            if (n.attributes & kAttributeHidden) characteristics |= 0x01;
            put_fid(&n, characteristics, CompressUnicode(n.udf_name));
        }
        return Put(dir.udf_data, data.data(), data.size()) ? kOk : kErrorTempWrite;
    }

    // Writes the closing UDF structures. Without UDF there is no end area and its file stays
    // closed.
    bool WriteEnd() {
        if (!w.udf) return true;
        if (!w.end_area.Open(w.temp_path, w.end_sectors)) return false;
        const uint32_t base = w.start_sectors + w.data_sectors;  // first sector of the end area
        std::vector<uint8_t> vds;
        VolumeDescriptors(vds, Abs(base + 1));
        // Puts anchors into the first and last sector, which are 256 apart, and the reserve
        // sequence behind the first. What lies between stays zero.
        return w.end_area.Write(0, Anchor(Abs(base)).data(), kSector) &&
               w.end_area.Write(kSector, vds.data(), vds.size()) &&
               w.end_area.Write(uint64_t(w.end_sectors - 1) * kSector, Anchor(Abs(base + w.end_sectors - 1)).data(),
                                kSector);
    }

    int32_t Write() {
        if (!w.start_area.Open(w.temp_path, w.start_sectors)) return kErrorTempWrite;
        // One submode per start sector, kept for 2336-byte volumes and otherwise empty. It has to
        // be filled before WriteIso, which marks the last sectors of the structures in it.
        w.start_submode.assign(Xa() ? w.start_sectors : 0, 0x08);
        if (w.has_pvd && !WriteIso()) return kErrorTempWrite;
        if (w.udf) {
            if (!WriteRecognition()) return kErrorTempWrite;
            if (!WriteUdfStart()) return kErrorTempWrite;
        }
        if (!WriteEnd()) return kErrorTempWrite;
        return kOk;
    }
};

}  // namespace

// Reads the wanted file systems from the parameters, works out the sector counts of the files and
// runs the Builder. Writing starts only after the layout has succeeded.
int32_t Writer::Build() {
    const uint32_t fs = params.file_systems;
    iso_level = int(fs & kIsoLevelMask);
    if (iso_level > 3) iso_level = 3;
    joliet = (fs & kJoliet) != 0;
    udf = (fs & kUdfMask) != 0;
    // Joliet is an addition to an ISO 9660 volume and needs its primary descriptor, so level 1 is
    // switched on when none was asked for.
    if (joliet && iso_level == 0) iso_level = 1;
    has_pvd = iso_level != 0;
    if (!has_pvd && !udf) return kErrorBadParameters;
    // The boot record and its catalog belong to the ISO descriptors, so without them there is no
    // boot entry.
    if (boot_node >= 0 && !has_pvd) boot_node = -1;
    for (Node& n : nodes) {
        if (n.directory) continue;
        const bool form2 = (n.flags & kFlagForm2) != 0 && sector_size == 2336;
        if (n.flags & kFlagLink) {
            n.recorded_size = n.size;
            continue;
        }
        // A form 2 sector holds 2324 bytes of data, but directories count 2048 for each sector. A
        // file of 5000 bytes takes 3 sectors and is recorded as 6144.
        n.data_sectors = uint32_t(form2 ? (n.size + 2323) / 2324 : (n.size + kSector - 1) / kSector);
        n.recorded_size = form2 ? uint64_t(n.data_sectors) * kSector : n.size;
    }
    Builder b(*this);
    b.Names();
    int32_t result = b.Layout();
    if (result != kOk) return result;
    return b.Write();
}

// ---------------------------------------------------------------- entry points

int32_t udfGetVersion() { return kVersion; }

// Creates a writer from a copy of the parameters. The strings and blocks they point to are not
// copied, apart from temp_path: the boot record is read in udfStartAllFileDir, and the name
// callback is used during udfSendFileDir.
void* udfInit(const Parameters* parameters) {
    if (parameters == nullptr) return nullptr;
    auto* w = new (std::nothrow) Writer;
    if (w == nullptr) return nullptr;
    w->params = *parameters;
    w->temp_path = parameters->temp_path ? parameters->temp_path : "";
    // The path now lives in the Writer's own string; clearing the pointer keeps later code from
    // using the caller's memory.
    w->params.temp_path = nullptr;
    if (w->params.creation_date == 0) w->params.creation_date = UnixToFiletime(std::time(nullptr));
    if (w->params.modification_date == 0) w->params.modification_date = w->params.creation_date;
    // Other sizes are accepted here and turned away by udfStartAllFileDir.
    w->sector_size = parameters->sector_size == 0 ? 2048 : parameters->sector_size;
    return w;
}

// Destroys the Writer; its temporary areas are closed by their destructors.
int32_t udfDeInit(void* block) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    w->magic = 0;
    delete w;
    return kOk;
}

// Begins a new list and drops an earlier one together with its built sectors, so one block can be
// used for several builds.
int32_t udfStartAllFileDir(void* block) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->sector_size != 2048 && w->sector_size != 2336) return kErrorBadParameters;
    w->nodes.clear();
    w->placement.clear();
    w->start_area.Close();
    w->end_area.Close();
    Node root;
    root.directory = true;
    root.created = root.modified = root.accessed = w->params.creation_date;
    w->nodes.push_back(std::move(root));
    // There is no current directory yet: udfSetParentDirectory has to be called, with 0 for the
    // root, before udfSendFileDir accepts an entry.
    w->parent = -1;
    w->boot_node = -1;
    w->state = Writer::State::Listing;
    // The boot image becomes an ordinary file under the root that directories do not list. With
    // the highest priority it comes first among the files that are free to move.
    if (const EntryRecord* boot = w->params.boot_image) {
        Node n;
        n.item = boot->item;
        n.size = boot->size;
        n.name = u"boot.img";
        n.hidden_entry = true;
        n.priority = 0x7FFFFFFF;
        n.modified = n.created = n.accessed = boot->modified;
        n.parent = 0;
        w->boot_node = int(w->nodes.size());
        w->nodes.push_back(std::move(n));
        w->nodes[0].children.push_back(w->boot_node);
    }
    return kOk;
}

// Takes a directory_handle returned by udfSendFileDir, which is the node's index. The range test
// comes first, since the handle is supplied by the caller.
int32_t udfSetParentDirectory(void* block, uint32_t directory) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Listing) return kErrorListState;
    if (directory == 0) {
        w->parent = 0;
        return kOk;
    }
    if (directory >= w->nodes.size() || !w->nodes[directory].directory) return kErrorParentNotFound;
    w->parent = int(directory);
    return kOk;
}

namespace {

// Asks the caller for shorter names, if there is a callback. An answer that is not valid or is
// empty leaves the names to be derived in Builder::Names.
void AskNames(Writer& w, Node& n) {
    if (w.params.name_callback == nullptr) return;
    const bool joliet = (w.params.file_systems & kJoliet) != 0;
    // Joliet counts as ISO here because Build switches on level 1 for it.
    const bool iso = (w.params.file_systems & kIsoLevelMask) != 0 || joliet;
    // A name of up to 64 units fits Joliet as it is, so the caller is asked only about longer
    // ones.
    if (joliet && n.name.size() > 64) {
        NameRequest request;
        request.kind = 0;
        request.item = n.item;
        request.argument = n.directory ? 1 : 0;
        w.params.name_callback(w.params.name_context, &request);
        if (request.valid != 0 && request.length > 0) {
            // The length is in bytes. It is capped at 128 and made even, so that the loop below
            // reads whole little-endian units.
            const int32_t bytes = std::min<int32_t>(request.length, 128) & ~1;
            std::u16string name;
            for (int32_t i = 0; i < bytes; i += 2) name.push_back(char16_t(request.name[i] | request.name[i + 1] << 8));
            n.joliet_request = name;
            n.joliet_given = !name.empty();
        }
    }
    if (iso) {
        NameRequest request;
        request.kind = 1;
        request.item = n.item;
        request.argument = n.directory ? 1 : 0;
        w.params.name_callback(w.params.name_context, &request);
        if (request.valid != 0 && request.length > 0) {
            n.iso_request.assign(reinterpret_cast<const char*>(request.name),
                                 size_t(std::min<int32_t>(request.length, 128)));
            n.iso_given = true;
        }
    }
}

}  // namespace

// Adds one file or directory under the current parent. A directory gets its handle written back
// into the record, to be passed to udfSetParentDirectory.
int32_t udfSendFileDir(void* block, EntryRecord* record) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Listing) return kErrorListState;
    if (w->parent < 0) return kErrorNoParent;
    if (record == nullptr || record->name == nullptr || record->name_length < 2) return kErrorBadRecord;
    Node n;
    n.directory = record->kind == 1;
    n.item = record->item;
    n.flags = record->flags;
    n.created = record->created;
    n.modified = record->modified;
    n.accessed = record->accessed;
    n.attributes = record->attributes;
    // name_length counts bytes, two to a unit, so less than 2 was refused above and an odd byte is
    // dropped.
    n.name.assign(record->name, record->name_length / 2);
    if (record->short_name != nullptr) n.short_name = record->short_name;
    n.size = n.directory ? 0 : record->size;
    n.fixed_start = record->start_sector;
    n.related = record->related;
    n.priority = record->priority;
    n.parent = w->parent;
    // Keeps the sector count computed in Build within 32 bits. Linked files need no space here and
    // are not tested.
    if (!n.directory && (n.flags & kFlagLink) == 0 && n.size > (uint64_t(0xFFFFFFFF) * kSector))
        return kErrorBadRecord;
    // Has to come before the move below, which empties n.
    AskNames(*w, n);
    const int index = int(w->nodes.size());
    w->nodes.push_back(std::move(n));
    // The parent is looked up by index after the push, because the push may move the nodes and
    // leave earlier references dangling.
    w->nodes[size_t(w->parent)].children.push_back(index);
    if (w->nodes.back().directory) record->directory_handle = uint32_t(index);
    return kOk;
}

// Closes the list and builds the volume. It is called once per list, as both outcomes leave the
// Listing state.
int32_t udfEndAllFileDir(void* block) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Listing) return kErrorListState;
    const int32_t result = w->Build();
    // After a failure the list cannot be continued: the state goes back to Created, and
    // udfStartAllFileDir has to begin a new one.
    if (result != kOk) {
        w->start_area.Close();
        w->end_area.Close();
        w->state = Writer::State::Created;
        return result;
    }
    w->state = Writer::State::Built;
    w->next_position = 0;
    return kOk;
}

// The three counts are in sectors. The file-data region is what is left of the total after the
// start and end areas.
int32_t udfGetInfos(void* block, uint32_t* total, uint32_t* start, uint32_t* end) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Built || total == nullptr || start == nullptr || end == nullptr) return kErrorState;
    *total = w->total;
    *start = w->start_sectors;
    *end = w->end_sectors;
    return kOk;
}

int32_t udfGetInfoBuffer(void* block, uint32_t* buffer, uint32_t size) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (buffer == nullptr || w->state != Writer::State::Built) return kErrorState;
    // Begins with three words: the size in bytes, the total of sectors and the number of regions.
    // Each region then adds its start, length and flags, and the count goes up with it.
    std::vector<uint32_t> info{0, w->total, 0};
    auto region = [&](uint32_t start, uint32_t count, uint32_t flags) {
        info.push_back(start);
        info.push_back(count);
        info.push_back(flags);
        ++info[2];
    };
    region(0, w->start_sectors, 0);
    region(w->start_sectors, w->data_sectors, kRegionFileData);
    if (w->end_sectors > 0) region(w->total - w->end_sectors, w->end_sectors, 0);
    // The full size is stored even if the caller's buffer is smaller and gets only the beginning.
    // Three regions take 12 words, or 48 bytes.
    info[0] = uint32_t(info.size() * 4);
    std::memcpy(buffer, info.data(), std::min<size_t>(size, info[0]));
    return kOk;
}

namespace {

// Copies sectors of a structure area out, in the volume's sector size.
int32_t AreaSectors(const Writer& w, const detail::TempArea& area, uint32_t first, uint32_t count, uint8_t* buffer,
                    bool start_area, int32_t open_error) {
    // The caller chooses the error for an area that is closed or cannot be read, so each entry
    // point reports its own.
    if (!area.IsOpen()) return open_error;
    if (uint64_t(first) + count > area.Sectors()) return kErrorState;
    if (w.sector_size == 2048) return area.Read(first, count, buffer) ? kOk : open_error;
    uint8_t data[kSector];
    for (uint32_t i = 0; i < count; ++i) {
        if (!area.Read(first + i, 1, data)) return open_error;
        uint8_t* out = buffer + size_t(i) * w.sector_size;
        // A 2336-byte sector has the 4-byte subheader twice, then 2048 bytes of data; the
        // remaining 280 bytes stay zero.
        std::memset(out, 0, w.sector_size);
        // The end area has no recorded submodes, so its sectors get the plain 0x08.
        const uint8_t submode = start_area && first + i < w.start_submode.size() ? w.start_submode[first + i] : 0x08;
        const uint8_t sub[4] = {0, 0, submode, 0};
        std::memcpy(out, sub, 4);
        std::memcpy(out + 4, sub, 4);
        std::memcpy(out + 8, data, kSector);
    }
    return kOk;
}

}  // namespace

// first counts from the start of the volume, and the buffer needs count times the volume's sector
// size.
int32_t udfGetStartSectors(void* block, uint32_t first, uint32_t count, uint8_t* buffer) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Built || buffer == nullptr) return kErrorState;
    return AreaSectors(*w, w->start_area, first, count, buffer, true, kErrorStartFile);
}

int32_t udfGetEndSectors(void* block, uint32_t first, uint32_t count, uint8_t* buffer) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Built || buffer == nullptr) return kErrorState;
    // Volumes without UDF have no end area, which is reported apart from a failed read.
    if (w->end_sectors == 0) return kErrorNoEndArea;
    return AreaSectors(*w, w->end_area, first, count, buffer, false, kErrorEndFile);
}

// Reads by region number, in the order of udfGetInfoBuffer: 0 for the start area, 1 for file data
// and 2 for the end area. Here first counts from the start of the region.
int32_t udfGetSectors(void* block, uint32_t region, uint32_t first, uint32_t count, uint8_t* buffer) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (region > 10 || buffer == nullptr || w->state != Writer::State::Built) return kErrorState;
    if (region == 0) return AreaSectors(*w, w->start_area, first, count, buffer, true, kErrorRegionFile);
    if (region == 2 && w->end_sectors > 0)
        return AreaSectors(*w, w->end_area, first, count, buffer, false, kErrorRegionFile);
    if (region == 1) {
        // The file-data region holds the caller's data: this library has none of it.
        if (uint64_t(first) + count > w->data_sectors) return kErrorState;
        std::memset(buffer, 0, size_t(count) * w->sector_size);
        return kOk;
    }
    return kErrorRegionFile;
}

// Goes back to the first file and returns its position. The files then come in order of their
// start sector, not in the order they were sent.
int32_t udfGetFirstFilePosition(void* block, FilePosition* position) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Built) return kErrorFirstPositionState;
    w->next_position = 0;
    return udfGetNextFilePosition(block, position);
}

int32_t udfGetNextFilePosition(void* block, FilePosition* position) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->state != Writer::State::Built) return kErrorNextPositionState;
    if (position == nullptr) return kErrorState;
    // Linked and empty files are not in placement, so the caller gets no position for them.
    if (w->next_position >= w->placement.size()) return kErrorNoMoreFiles;
    const Node& n = w->nodes[size_t(w->placement[w->next_position++])];
    position->item = n.item;
    // Turns the absolute start back into an offset within the file-data region.
    position->start = n.start - w->params.first_sector - w->start_sectors;
    return kOk;
}

namespace {

// The stream id of the first packet of an MPEG pack, 0 when there is none.
uint8_t PackStream(const uint8_t* data, size_t size) {
    // Starts at offset 4, behind the pack's own start code, and passes over pack headers (0xBA)
    // and system headers (0xBB) to reach the first packet.
    for (size_t i = 4; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] != 0xBA && data[i + 3] != 0xBB)
            return data[i + 3];
    }
    return 0;
}

}  // namespace

// Writes the 8 subheader bytes in front of the data of each 2336-byte sector. The caller's data
// has to be in place already from offset 8, because the submode of a form 2 sector depends on it.
// Volumes with 2048-byte sectors need nothing.
int32_t udfConvertFileData(void* block, void* /*file*/, uint32_t first, uint32_t count, uint8_t* buffer) {
    Writer* w = detail::AsWriter(block);
    if (w == nullptr) return kErrorBadBlock;
    if (w->sector_size == 2048) return kOk;
    if (buffer == nullptr) return kErrorState;
    const uint32_t base = w->params.first_sector;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t sector = base + first + i;
        // The placed file holding this sector, if any.
        auto it = std::upper_bound(w->placement.begin(), w->placement.end(), sector,
                                   [&](uint32_t s, int node) { return s < w->nodes[size_t(node)].start; });
        const Node* file = nullptr;
        // The search found the first file that starts behind the sector, so the one before it is
        // the candidate. With a file at 100 of 10 sectors and one at 120, sector 105 belongs to
        // the first and 115 to none.
        if (it != w->placement.begin()) {
            const Node& n = w->nodes[size_t(*(it - 1))];
            if (sector < n.start + n.data_sectors) file = &n;
        }
        uint8_t* out = buffer + size_t(i) * w->sector_size;
        uint8_t file_number = 0, channel = 0, submode = 0x08, coding = 0;
        if (file != nullptr) {
            const bool last = sector + 1 == file->start + file->data_sectors;
            if (file->flags & kFlagForm2) {
                file_number = 1;
                // Stream ids 0xE0 to 0xEF are MPEG video and 0xC0 to 0xDF MPEG audio; each kind
                // gets its own submode and coding. Other content keeps channel 0.
                const uint8_t stream = PackStream(out + 8, 2324);
                if (stream >= 0xE0 && stream <= 0xEF) {
                    submode = 0x62;
                    coding = 0x0F;
                    channel = 1;
                } else if (stream >= 0xC0 && stream <= 0xDF) {
                    submode = 0x64;
                    coding = 0x7F;
                    channel = 1;
                } else {
                    submode = 0x60;
                }
            }
            // The last sector of a file is marked whichever form it has.
            if (last) submode |= 0x81;
        }
        const uint8_t sub[4] = {file_number, channel, submode, coding};
        std::memcpy(out, sub, 4);
        std::memcpy(out + 4, sub, 4);
    }
    return kOk;
}

// Checks a file name given without a version. Lower-case letters are refused, not converted.
int32_t udfCheckISO9660Name(const char* name, uint32_t level) {
    if (name == nullptr || *name == 0) return kErrorBadRecord;
    const std::string_view text(name);
    // Splits at the first dot. A second one lands in the extension and fails there, because a dot
    // is not an allowed character.
    const size_t dot = text.find('.');
    const std::string_view base = text.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    for (char c : base)
        if (!IsDChar(c)) return kErrorBadRecord;
    for (char c : ext)
        if (!IsDChar(c)) return kErrorBadRecord;
    // README.TXT passes at level 1. LONGFILENAME.TXT has 12 characters before the dot and passes
    // only above it, where base and extension may have 30 together.
    if (level <= 1 ? (base.size() > 8 || ext.size() > 3) : base.size() + ext.size() > 30) return kErrorBadRecord;
    return kOk;
}

}  // namespace fw::kalvex
