/*
 * Keeps rendered glyphs in memory for reuse, limits how many bytes they take and moves them to and
 * from archives. A descriptor is the key (style object, size box and render mode) and holds the
 * glyph, whose children are pixel arrays. Acquire looks for an equal descriptor through the owner
 * lists, registers the request if there is none, and then loads the glyph from a style file or
 * starts a build. Owner lists, the recent-use list _lru and _total_bytes describe the same
 * descriptors and must change together. StyleGlyphWriter saves letter glyphs in two steps,
 * descriptors first and glyph bodies after.
 */
#include "titler/render/glyph.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

#include "platform/system/file.h"
#include "platform/text/char_class.h"
#include "titler/klang/utils.h"
#include "titler/model/font.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/title_archive.h"
#include "titler/render/dnode_glyph.h"
#include "titler/render/pixarr.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(GLYPH, "glyf")
IMPLEMENT_SERIAL(GLYPH, KNODE, 1)
KOBJ_IMPLEMENT_REGISTRATION(GLYPH_DESC, "gdsc")
IMPLEMENT_DYNAMIC(GLYPH_DESC, KNODE)

void SerializeGlyphPtr(KPTR<GLYPH>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }
void SerializeGlyphDescPtr(KPTR<GLYPH_DESC>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

// ---- GLYPH ----

GLYPH::GLYPH() : KNODE(&registration) {}

// The cast is unchecked: the child at this index must be a pixel array.
PIXARR* GLYPH::PixelArrayAt(int index) const { return static_cast<PIXARR*>(ChildAt(index)); }

// For a glyph held by a cached descriptor, go through GLYPH_DESC::AddPixelArray instead, which
// also tells the cache about the growth.
void GLYPH::AddPixelArray(PIXARR* array) {
    Attach(array, kAttachLastChild);
    UpdateSize();
    ComputeBounds();
}

void GLYPH::UpdateSize() {
    // Summed in 64 bits and capped, so that very large glyphs cannot turn the 32-bit size
    // negative.
    std::int64_t total = 0;
    for (KNODE* child = FirstChild(); child; child = child->Next())
        if (auto* array = dynamic_cast<PIXARR*>(child))
            total += array->ByteSize();
    byte_size = static_cast<std::int32_t>(std::min<std::int64_t>(total, 0x7FFFFFFF));
}

void GLYPH::ComputeBounds() {
    RECT r{0, 0, 0, 0};
    // Tells "no box yet" from a real box. Starting the union from the zero rectangle would pull 0,
    // 0 into the bounds of a glyph lying wholly to one side of it.
    bool any = false;
    for (KNODE* child = FirstChild(); child; child = child->Next()) {
        auto* a = dynamic_cast<PIXARR*>(child);
        if (!a || a->width == 0 || a->height == 0)
            continue;
        // The box is relative to the array's origin: width 10, height 8 and origin 2, 6 give left
        // -2, top -6, right 8, bottom 2.
        const RECT b{-a->x_origin, -a->y_origin, a->width - a->x_origin, a->height - a->y_origin};
        if (!any)
            r = b, any = true;
        else
            r = RECT{std::min(r.left, b.left), std::min(r.top, b.top), std::max(r.right, b.right),
                     std::max(r.bottom, b.bottom)};
    }
    bounds = r;
}

void GLYPH::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    KNODE::Serialize(ar);
    if (ar.IsStoring()) {
        UpdateSize();
        ar << LONG(bounds.left) << LONG(bounds.top) << LONG(bounds.right) << LONG(bounds.bottom);
        ar << LONG(byte_size) << LONG(complete);
        return;
    }
    LONG l = 0, t = 0, r = 0, b = 0, size = 0, done = 0;
    ar >> l >> t >> r >> b >> size >> done;
    bounds = RECT{l, t, r, b};
    complete = done;
    // The stored size was read only to step over it; the arrays actually loaded decide, because
    // the cache's total is built on this number.
    UpdateSize();
}

// ---- owners ----

GLYPH_OWNER::~GLYPH_OWNER() {
    if (_descs)
        _descs->RemoveAll();
}

bool GLYPH_OWNER::Matches(KOBJ* object) const {
    KOBJ* mine = _object.get();
    // No object matches only no object. Otherwise the same object or an equal one of the same
    // class will do.
    if (!mine || !object)
        return mine == object;
    return mine == object || (mine->SameClass(object) && mine->Matches(object) != 0);
}

KOBLIST& GLYPH_OWNER::DescList() {
    // Made on first need. Searches ask HasDescList first, so that looking does not create empty
    // lists.
    if (!_descs)
        _descs = std::make_unique<KOBLIST>();
    return *_descs;
}

// The new owner refers to the same object, while Clone gives it a duplicate that later edits of
// the original do not reach.
std::unique_ptr<GLYPH_OWNER> ValueGlyphOwner::Share() const {
    return std::make_unique<ValueGlyphOwner>(_object.get(), _name);
}

std::unique_ptr<GLYPH_OWNER> ValueGlyphOwner::Clone() const {
    KOBJ* copy = _object ? KOBJ::Dup(_object.get()) : nullptr;
    return std::make_unique<ValueGlyphOwner>(copy, _name);
}

// ---- GLYPH_DESC ----

GLYPH_DESC::GLYPH_DESC(KREGISTRATION* reg, GLYPH_OWNER* request_owner, const SizeBox& size, int mode)
    : KNODE(reg), size_box(size), render_mode(mode) {
    if (request_owner) {
        // A copy, so that later edits of the node's style do not change this key.
        _own_owner = dynamic_cast<FONT*>(request_owner->GetObject()) ? request_owner->Share() : request_owner->Clone();
    }
    // This owner is the descriptor's own. Register replaces it by the cache's owner; without any
    // owner, Lookup returns the descriptor uncached.
    SetOwner(_own_owner.get());
}

GLYPH_DESC::GLYPH_DESC(KREGISTRATION* reg) : KNODE(reg) {}

GLYPH_DESC::~GLYPH_DESC() {
    // The glyph may be held elsewhere and outlive this descriptor, so its back pointer must go.
    if (glyph)
        glyph->descriptor = nullptr;
    glyph = nullptr;
}

bool GLYPH_DESC::IsSame(GLYPH_DESC* other) {
    if (!other)
        return false;
    KOBJ* mine = owner_object.get();
    KOBJ* theirs = other->owner_object.get();
    if (mine != theirs && (!mine || !theirs || !mine->SameClass(theirs) || !mine->Matches(theirs)))
        return false;
    if (!(size_box == other->size_box))
        return false;
    // The test is one-sided: a request of mode 2 accepts only an entry of mode 2, while a request
    // of another mode accepts an entry of any mode. Call it on the request, with the entry as
    // argument.
    return render_mode != 2 || other->render_mode == 2;
}

// A glyph still being built does not count until its complete flag is set.
bool GLYPH_DESC::HasGlyph() const { return !failed && glyph && glyph->complete; }

void GLYPH_DESC::SetGlyph(GLYPH* g) {
    if (!g)
        return;
    // `g` may be the glyph already held here, with no other reference; DropGlyph would then
    // destroy it before it is set again.
    KPTR<GLYPH> keep = g;
    DropGlyph();
    glyph = g;
    g->descriptor = this;
    if (in_cache && cache)
        cache->AddBytes(g->byte_size);
}

void GLYPH_DESC::DropGlyph() {
    if (!glyph)
        return;
    glyph->descriptor = nullptr;
    // Taken off the total while the glyph is still there to give its size.
    if (in_cache && cache)
        cache->AddBytes(-glyph->byte_size);
    if (HasBuilder())
        EndBuild();
    glyph = nullptr;
}

void GLYPH_DESC::AddPixelArray(PIXARR* array) {
    if (!glyph || !array)
        return;
    // Only the growth is reported: from 4000 to 6500 bytes the cache adds 2500.
    const std::int32_t before = glyph->byte_size;
    glyph->AddPixelArray(array);
    if (in_cache && cache)
        cache->AddBytes(glyph->byte_size - before);
}

void GLYPH_DESC::SetOwner(GLYPH_OWNER* o) {
    owner = o;
    // IsSame compares this object and not the owner, so it still works after the cache has cleared
    // the owner pointer.
    owner_object = o ? o->GetObject() : nullptr;
}

bool GLYPH_DESC::IsStoredInStyleFile() const {
    return file_offset > 0 && (path.find(".sty") != std::string::npos || path.find(".STY") != std::string::npos);
}

int GLYPH_DESC::LoadGlyphFromFile() {
    // Glyphs are only ever read back from a style file that this descriptor was stored in; a
    // location taken from anywhere else is forgotten and the glyph rebuilt.
    if (file_offset == 0 || path.empty())
        return 0;
    if (!IsStoredInStyleFile()) {
        file_offset = 0;
        return 0;
    }
    struct stat status {};
    // A file that cannot be found or opened now keeps its offset, so a later call tries again. The
    // failures that clear the offset are final.
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    // A changed time, or a file that ends at or before the offset, means the style file was
    // rewritten and the offset no longer points at this glyph.
    if (std::int64_t(status.st_mtime) != file_time || status.st_size <= file_offset) {
        file_offset = 0;
        return 0;
    }
    // Read into a separate pointer, so that a load failing halfway leaves the descriptor's present
    // glyph alone.
    KPTR<GLYPH> loaded;
    try {
        CFile file;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite))
            return 0;
        file.Seek(file_offset, CFile::begin);
        CArchive ar(&file, CArchive::load, 4096);
        SerializeGlyphPtr(loaded, ar);
        ar.Close();
    } catch (...) {
        file_offset = 0;
        return 0;
    }
    if (!loaded) {
        file_offset = 0;
        return 0;
    }
    loaded->descriptor = nullptr;
    // SetGlyph also counts the bytes when this descriptor is in the cache.
    SetGlyph(loaded.get());
    return 1;
}

// The layout depends on the archive: a style file gets a glyph offset, a title a blank location
// with an optional glyph, and any other archive the glyph itself. Storing and loading must keep
// the same order, and older schemas must stay readable.
void GLYPH_DESC::Serialize(CArchive& ar) {
    const WORD schema = SerializeSchema(ar, this, 6);
    KNODE::Serialize(ar);
    const bool graphic = GetArchiveGraphicDoc(ar) != nullptr;
    STYLE_DOC* style = graphic ? nullptr : GetArchiveStyleDoc(ar);
    if (ar.IsStoring()) {
        if (style) {
            // The glyph follows the style file's body; its offset is entered here once written.
            ar.Flush();
            // Flushing first makes the file's position that of the LONG written next, since bytes
            // still in the archive's buffer are not counted in it. WriteGlyphs overwrites these
            // four bytes later.
            stored_position = static_cast<std::int32_t>(ar.GetFile()->GetPosition());
            ar << LONG(0);
        } else if (graphic) {
            // Titles store no glyph location; only a glyph that exists nowhere else goes with them.
            ar << LONG(0);
            std::string none;
            ArchiveString(none, ar);
            const bool with_glyph = GoesWithTitle();
            ar << static_cast<long long>(0) << BYTE(with_glyph ? 1 : 0);
            if (with_glyph)
                SerializeGlyphPtr(glyph, ar);
        } else {
            SerializeGlyphPtr(glyph, ar);
        }
        ar << LONG(size_box.width) << LONG(size_box.height) << size_box.aspect;
        // File archives carry no render mode, so a descriptor read from one gets mode 2 below.
        if (!ArchiveIsFile(ar))
            ar << BYTE(render_mode);
        return;
    }
    KPTR<GLYPH> read;
    if (graphic && schema >= 2) {
        LONG offset = 0;
        std::string stored_path;
        long long time = 0;
        BYTE has_glyph = 0;
        ar >> offset;
        ArchiveString(stored_path, ar);
        ar >> time >> has_glyph;
        if (has_glyph)
            SerializeGlyphPtr(read, ar);
    }
    // A location read from a title is never followed: the glyph is the title's own or is rebuilt.
    file_offset = 0;
    path.clear();
    file_time = 0;
    if (style && schema >= 2) {
        LONG offset = 0;
        ar >> offset;
        CFileStatus status;
        // Offset 0 means that no glyph was stored. The file's time is noted so that
        // LoadGlyphFromFile can tell whether the file has changed since.
        if (offset > 0 && ar.GetFile() && ar.GetFile()->GetStatus(status)) {
            file_offset = offset;
            path = style->GetPathName();
            file_time = status.m_mtime;
        }
    }
    // Before schema 2 the glyph stood inline in every kind of archive; from schema 6 it does so
    // only outside titles and style files. In between, such an archive holds none.
    if (schema < 2 || (!graphic && !style && schema >= 6))
        SerializeGlyphPtr(read, ar);
    LONG w = 0, h = 0;
    double aspect = 0;
    ar >> w >> h >> aspect;
    size_box = SizeBox{w, h, aspect};
    render_mode = 2;
    if (!ArchiveIsFile(ar)) {
        BYTE mode = 2;
        ar >> mode;
        render_mode = mode;
    }
    // Set last, when the key fields are already those of the archive.
    if (read) {
        read->descriptor = nullptr;
        SetGlyph(read.get());
    }
}

// ---- the cache ----

std::int32_t GlyphCacheLimit(int cache_size_option, std::uint64_t physical_memory) {
    // The option counts millions of bytes: 8 gives 8,000,000, and 3000 is capped at 2,147,483,647.
    if (cache_size_option > 0)
        return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(cache_size_option) * 1000000, 0x7FFFFFFF));
    // Without an option the limit is 20 MB from 524,288,000 bytes of memory upwards and 5 MB below
    // that.
    return physical_memory > 524287999ull ? 0x1400000 : 0x500000;
}

namespace {

std::uint64_t PhysicalMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    while (in >> key >> kb) {
        if (key == "MemTotal:")
            return kb * 1024;
        // Skips the unit after the number, so that the next read starts at a key.
        in.ignore(256, '\n');
    }
    // An unknown amount of memory counts as small and gives the lower default limit.
    return 0;
}

// Unchecked, so the owner lists and _lru may hold nothing but descriptors.
GLYPH_DESC* AsDesc(KOBJ* object) { return static_cast<GLYPH_DESC*>(object); }

}  // namespace

GLYPH_CACHE::GLYPH_CACHE() = default;
GLYPH_CACHE::~GLYPH_CACHE() { Clear(); }

GLYPH_CACHE& GetGlyphCache() {
    // Never deleted, so descriptors released during process exit can still reach it.
    static GLYPH_CACHE* cache = new GLYPH_CACHE;
    return *cache;
}

std::int32_t GLYPH_CACHE::GetLimit() const {
    if (_cache_size_option > 0)
        return GlyphCacheLimit(_cache_size_option, 0);
    // Zero means not yet worked out; the memory is read once and the result kept.
    if (_default_limit == 0)
        _default_limit = GlyphCacheLimit(0, PhysicalMemory());
    return _default_limit;
}

// Never returns null: failing a match and an equivalent, a clone of the owner is added.
GLYPH_OWNER* GLYPH_CACHE::FindNamedOwner(GLYPH_OWNER* owner, bool try_equivalent) {
    const std::string name = owner->GetName();
    for (auto it = _named_owners.begin(); it != _named_owners.end(); ++it) {
        GLYPH_OWNER* entry = it->get();
        if (text::ToLower(entry->GetName()) == text::ToLower(name) && owner->Matches(entry->GetObject())) {
            // Splicing moves the list node and not the owner, so `entry` and the descriptors'
            // pointers to it stay valid.
            _named_owners.splice(_named_owners.begin(), _named_owners, it);
            return entry;
        }
    }
    if (try_equivalent)
        if (GLYPH_OWNER* e = owner->FindEquivalent(); e && owner->Matches(e->GetObject())) {
            e->named = 1;
            return e;
        }
    _named_owners.push_front(owner->Clone());
    return _named_owners.front().get();
}

GLYPH_OWNER* GLYPH_CACHE::FindValueOwner(GLYPH_OWNER* owner, bool create) {
    for (auto it = _value_owners.begin(); it != _value_owners.end(); ++it) {
        // Names play no part here, so requests under different names share glyphs when their
        // objects match.
        if (owner->Matches((*it)->GetObject())) {
            _value_owners.splice(_value_owners.begin(), _value_owners, it);
            return _value_owners.front().get();
        }
    }
    if (!create)
        return nullptr;
    _value_owners.push_front(owner->Clone());
    return _value_owners.front().get();
}

GLYPH_DESC* GLYPH_CACHE::SearchOwner(GLYPH_OWNER* owner, GLYPH_DESC* desc) {
    if (!owner->HasDescList())
        return nullptr;
    KOBLIST& list = owner->DescList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        GLYPH_DESC* entry = AsDesc(*it);
        if (desc->IsSame(entry)) {
            // The iterator is not used again after this move, because the function returns at
            // once.
            list.MoveToHead(entry);
            return entry;
        }
    }
    return nullptr;
}

void GLYPH_CACHE::Register(GLYPH_DESC* desc, GLYPH_OWNER* owner) {
    KPTR<GLYPH_DESC> keep = desc;
    desc->SetOwner(owner);
    // The descriptor joins the owner's list before the purge and _lru only after it. The owner is
    // thus not empty if it loses other entries, and the newcomer cannot be evicted by its own
    // arrival.
    owner->DescList().AddHead(desc);
    PurgeUnfinished();
    Trim();
    _lru.AddHead(desc);
    desc->in_cache = 1;
    desc->cache = this;
    // Counted after Trim, so the total may stay above the limit until the next Trim.
    if (desc->glyph)
        AddBytes(desc->glyph->byte_size);
}

GLYPH_DESC* GLYPH_CACHE::Lookup(GLYPH_DESC* desc) {
    GLYPH_OWNER* owner = desc->owner;
    if (!owner)
        return desc;
    GLYPH_DESC* result = nullptr;
    if (!owner->GetName().empty()) {
        GLYPH_OWNER* named = FindNamedOwner(owner, true);
        result = SearchOwner(named, desc);
    }
    if (!result) {
        // A miss under the name goes on to the owners by value, and a new descriptor is registered
        // there even when its owner has a name.
        GLYPH_OWNER* value = FindValueOwner(owner, true);
        result = SearchOwner(value, desc);
        if (!result) {
            Register(desc, value);
            result = desc;
        }
    }
    _lru.MoveToHead(result);
    // The request brought a finished glyph that the cached entry lacks, so the glyph changes
    // hands. `taken` keeps it alive between DropGlyph and SetGlyph.
    if (!result->HasGlyph() && desc->HasGlyph() && result != desc) {
        KPTR<GLYPH> taken = desc->glyph;
        desc->DropGlyph();
        result->SetGlyph(taken.get());
    }
    return result;
}

GLYPH_DESC* GLYPH_CACHE::Acquire(GLYPH_DESC* desc) {
    // The shortcut leaves the recent-use order as it is.
    if (desc->in_cache && desc->HasGlyph())
        return desc;
    GLYPH_DESC* result = Lookup(desc);
    // A build under way is not started twice, and a failed one is not tried again. The result may
    // still have no finished glyph, so callers must ask HasGlyph.
    if (!result->HasGlyph() && !result->HasBuilder() && !result->failed) {
        if (result->LoadGlyphFromFile() && result->HasGlyph())
            return result;
        result->StartBuild();
    }
    return result;
}

void GLYPH_CACHE::AddBytes(std::int32_t delta) {
    _total_bytes += delta;
    // A negative total means the count no longer fits the contents, so the cache starts again from
    // nothing. Growth past the limit is left to Trim.
    if (_total_bytes < 0)
        Clear();
}

void GLYPH_CACHE::DropOwnerIfUnused(GLYPH_OWNER* owner) {
    KOBJ* object = owner->GetObject();
    // A count other than 1 means that something besides this owner holds the object, and the owner
    // stays.
    if (object && object->RefCount() != 1)
        return;
    auto drop = [owner](OwnerList& list) {
        list.remove_if([owner](const std::unique_ptr<GLYPH_OWNER>& o) { return o.get() == owner; });
    };
    drop(_value_owners);
    drop(_named_owners);
}

void GLYPH_CACHE::Remove(GLYPH_DESC* d) {
    // Leaving the two lists may release the last other references while the descriptor is still in
    // use here.
    KPTR<GLYPH_DESC> keep = d;
    // Cleared first, so that later changes to the glyph no longer touch the total. The glyph stays
    // with the descriptor for whoever still holds it.
    d->in_cache = 0;
    d->cache = nullptr;
    if (d->glyph) {
        // Subtracted directly and not through AddBytes, which would empty the whole cache on a
        // negative total.
        _total_bytes -= d->glyph->byte_size;
        if (_total_bytes < 0)
            _total_bytes = 0;
    }
    GLYPH_OWNER* owner = d->owner;
    if (owner && owner->HasDescList())
        owner->DescList().Remove(d);
    _lru.Remove(d);
    if (owner && (!owner->HasDescList() || owner->DescList().IsEmpty()))
        DropOwnerIfUnused(owner);
    // The owner may be gone: the descriptor no longer names it.
    if (owner && std::none_of(_value_owners.begin(), _value_owners.end(), [owner](auto& o) { return o.get() == owner; }) &&
        std::none_of(_named_owners.begin(), _named_owners.end(), [owner](auto& o) { return o.get() == owner; }))
        d->owner = nullptr;
}

void GLYPH_CACHE::Trim() {
    if (_total_bytes <= GetLimit())
        return;
    PurgeUnfinished();
    // Ends above the limit when every remaining descriptor is in use, pinned or stored in a style
    // file.
    while (_total_bytes > GetLimit() && EvictOne()) {
    }
}

bool GLYPH_CACHE::EvictOne() {
    const int count = _lru.GetCount();
    for (int i = 0; i < count; ++i) {
        GLYPH_DESC* d = AsDesc(_lru.GetTail());
        // Two references are the cache's own, from the owner's list and from _lru; a third means
        // someone is using the descriptor.
        if (d->RefCount() <= 2 && !d->IsStoredInStyleFile() && !d->IsPinned()) {
            Remove(d);
            return true;
        }
        // An entry passed over goes to the head so that the next one comes to the tail. If none
        // can go, a full round restores the original order.
        _lru.MoveToHead(d);
    }
    return false;
}

void GLYPH_CACHE::PurgeUnfinished() {
    // Collected first, because Remove changes the list being walked.
    std::vector<GLYPH_DESC*> unfinished;
    for (KOBJ* object : _lru) {
        GLYPH_DESC* d = AsDesc(object);
        if (d->glyph && !d->glyph->complete && d->RefCount() <= 2)
            unfinished.push_back(d);
    }
    for (GLYPH_DESC* d : unfinished)
        Remove(d);
}

void GLYPH_CACHE::Clear() {
    // Releasing descriptors can lead back here through AddBytes; the inner call must leave the
    // work to the outer one.
    if (_clearing)
        return;
    _clearing = true;
    try {
        while (!_lru.IsEmpty())
            Remove(AsDesc(_lru.GetTail()));
        _named_owners.clear();
        _value_owners.clear();
        _lru.RemoveAll();
        _total_bytes = 0;
    } catch (...) {
        _clearing = false;
        throw;
    }
    _clearing = false;
}

void GLYPH_CACHE::DropOwners(OwnerList& list, bool (*matches)(GLYPH_OWNER*, const std::string&),
                             const std::string& name) {
    for (auto it = list.begin(); it != list.end();) {
        GLYPH_OWNER* owner = it->get();
        if (!matches(owner, name)) {
            ++it;
            continue;
        }
        if (owner->HasDescList()) {
            std::vector<GLYPH_DESC*> descs;
            for (KOBJ* object : owner->DescList())
                descs.push_back(AsDesc(object));
            // Remove is not called here: it might erase the owner itself, and `it` must stay valid
            // for the erase below.
            for (GLYPH_DESC* d : descs) {
                KPTR<GLYPH_DESC> keep = d;
                d->in_cache = 0;
                d->cache = nullptr;
                if (d->glyph)
                    _total_bytes = std::max(0, _total_bytes - d->glyph->byte_size);
                owner->DescList().Remove(d);
                _lru.Remove(d);
                d->owner = nullptr;
            }
        }
        it = list.erase(it);
    }
}

void GLYPH_CACHE::DropOwnersNamed(const std::string& name) {
    auto named = [](GLYPH_OWNER* owner, const std::string& n) { return owner->GetName() == n; };
    // Value owners are clones that keep their name, so both lists are searched.
    DropOwners(_value_owners, named, name);
    DropOwners(_named_owners, named, name);
}

void GLYPH_CACHE::DropTypeface(const std::string& name) {
    auto typeface = [](GLYPH_OWNER* owner, const std::string& n) {
        auto* font = dynamic_cast<FONT*>(owner->GetObject());
        // Owners whose object is not a FONT are left alone.
        return font && font->typeface == n;
    };
    DropOwners(_value_owners, typeface, name);
    DropOwners(_named_owners, typeface, name);
}

void GLYPH_CACHE::LoadOwnerGlyphs(CArchive& ar, GLYPH_OWNER* owner, bool load_glyphs) {
    // Entries under this name go first, so that glyphs from the archive replace older ones instead
    // of mixing with them.
    DropOwnersNamed(owner->GetName());
    GLYPH_OWNER* named = FindNamedOwner(owner, false);
    named->named = 1;
    // Nothing has been read from the archive at this point.
    if (!load_glyphs)
        return;
    named->glyphs_loaded = 1;
    // This list's reference is a third one beside the owner's and _lru's, so the Trim and
    // PurgeUnfinished calls in the loop pass over entries already added.
    KOBLIST read;
    read.Serialize(ar);
    auto* font = dynamic_cast<FONT*>(named->GetObject());
    const std::string file = font ? font->name : named->GetName();
    for (KOBJ* object : read) {
        auto* desc = dynamic_cast<LTR_GLYPH_DESC*>(object);
        // The class must be exactly LTR_GLYPH_DESC; the first entry of another class ends the
        // loading, and the entries after it are not taken.
        if (!desc || desc->GetRuntimeClass() != RUNTIME_CLASS(LTR_GLYPH_DESC))
            break;
        PurgeUnfinished();
        Trim();
        named->DescList().AddTail(desc);
        _lru.AddHead(desc);
        desc->in_cache = 1;
        desc->cache = this;
        desc->SetOwner(named);
        // LoadGlyphFromFile opens this path later, so for a font its name has to be the file's
        // path.
        desc->path = file;
        if (desc->glyph)
            AddBytes(desc->glyph->byte_size);
    }
}

bool GLYPH_CACHE::HoldsNamedGlyphs(const std::string& name, KOBJ* object) {
    const std::string wanted = text::ToLower(name);
    for (auto& entry : _named_owners) {
        KOBJ* theirs = entry->GetObject();
        const bool same = object == theirs || (object && theirs && object->SameClass(theirs) && object->Matches(theirs));
        // An owner without descriptors does not count, and the search neither creates entries nor
        // changes their order.
        if (same && text::ToLower(entry->GetName()) == wanted && entry->HasDescList() && !entry->DescList().IsEmpty())
            return true;
    }
    return false;
}

std::vector<GLYPH_DESC*> GLYPH_CACHE::LetterGlyphsOf(GLYPH_OWNER* owner) {
    std::vector<GLYPH_DESC*> found;
    auto collect = [&](OwnerList& list) {
        for (auto& entry : list) {
            if (!owner->Matches(entry->GetObject()) || !entry->HasDescList())
                continue;
            for (KOBJ* object : entry->DescList()) {
                auto* desc = dynamic_cast<LTR_GLYPH_DESC*>(object);
                // The pointers carry no reference, so the caller must use or hold them before the
                // cache changes.
                if (desc && !desc->failed && std::find(found.begin(), found.end(), desc) == found.end())
                    found.push_back(desc);
            }
        }
    };
    collect(_named_owners);
    collect(_value_owners);
    return found;
}

ValueGlyphOwner FontGlyphOwner(FONT* font) { return ValueGlyphOwner(font, font ? font->name : std::string()); }

// ---- glyphs in style files ----

bool StyleGlyphWriter::Collect(FONT* font, KOBJ* look) {
    _descs.clear();
    if (!font || !look)
        return false;
    // Works on a duplicate with the wanted look put in, so that the caller's font stays unchanged
    // while the key matches glyphs drawn with that look.
    KPTR<FONT> drawn = static_cast<FONT*>(font->Duplicate());
    drawn->look = static_cast<LOOK*>(KOBJ::Dup(look));
    ValueGlyphOwner owner(drawn.get());
    for (GLYPH_DESC* desc : GetGlyphCache().LetterGlyphsOf(&owner)) {
        if (!desc->HasGlyph() && !desc->HasBuilder())
            desc->LoadGlyphFromFile();
        // Held by reference from here until WriteGlyphs has finished, so that eviction cannot take
        // them in between.
        if (desc->HasGlyph())
            _descs.emplace_back(desc);
    }
    return !_descs.empty();
}

// Serializing each descriptor into a style file notes its stored_position, which WriteGlyphs
// needs. The archive must be flushed before WriteGlyphs moves about in the same file.
void StyleGlyphWriter::WriteDescriptors(CArchive& ar) {
    KOBLIST list;
    for (auto& desc : _descs)
        list.AddTail(desc.get());
    list.Serialize(ar);
}

void StyleGlyphWriter::WriteGlyphs(CFile& file) {
    for (auto& desc : _descs) {
        const std::uint64_t at = file.SeekToEnd();
        // The offset is stored as a signed 32-bit LONG.
        if (at > 0x7FFFFFFF)
            throw std::runtime_error("the style file's glyphs pass 2 GB");
        {
            // Each glyph gets an archive of its own, because LoadGlyphFromFile starts a fresh one
            // at the offset. It must be closed, with its buffer written, before the seek back.
            CArchive ar(&file, CArchive::store, 4096);
            SerializeGlyphPtr(desc->glyph, ar);
            ar.Close();
        }
        // Low byte first, as the archive reads a LONG: offset 0x00012345 becomes 45 23 01 00.
        const BYTE bytes[4] = {BYTE(at), BYTE(at >> 8), BYTE(at >> 16), BYTE(at >> 24)};
        file.Seek(desc->stored_position, CFile::begin);
        file.Write(bytes, 4);
    }
    file.SeekToEnd();
    _descs.clear();
}

GLYPH_DESC* GLYPH_CACHE::FindSourceGlyph(KOBJ* object) {
    // Only value owners are searched. The first match with a descriptor list settles the answer,
    // even if it has no source descriptor.
    for (auto& owner : _value_owners) {
        if (!owner->Matches(object) || !owner->HasDescList())
            continue;
        for (KOBJ* d : owner->DescList())
            if (AsDesc(d)->IsSourceDescriptor())
                return AsDesc(d);
        return nullptr;
    }
    return nullptr;
}

bool GLYPH_CACHE::CheckConsistency() {
    bool ok = true;
    std::int64_t sum = 0;
    auto check = [&](OwnerList& list) {
        for (auto& owner : list) {
            if (!owner->HasDescList())
                continue;
            for (KOBJ* object : owner->DescList()) {
                GLYPH_DESC* d = AsDesc(object);
                if (d->glyph) {
                    // Recounted from the arrays, so that a stale size shows up as a difference
                    // from _total_bytes.
                    d->glyph->UpdateSize();
                    sum += d->glyph->byte_size;
                }
                if (!_lru.Contains(d)) {
                    ReportMessage("GLYPH DESC NOT FOUND IN LRU LIST!!!");
                    ok = false;
                }
                // Both links back must agree with the list the descriptor was found in.
                if (d->owner != owner.get() || d->owner_object.get() != owner->GetObject()) {
                    ReportMessage(" GMO PTR:       0x0%lx,   GMO BACK PTR:       0x0%lx\n",
                                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(owner.get())),
                                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(d->owner)));
                    ReportMessage(" KOBJ PTR:      0x0%lx,   KOBJ BACK PTR:      0x0%lx\n",
                                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(owner->GetObject())),
                                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(d->owner_object.get())));
                    ok = false;
                }
            }
        }
    };
    check(_named_owners);
    check(_value_owners);
    if (sum != _total_bytes) {
        ReportMessage("TOTAL GLYPH MEM USED = %d;  GLYPH MGR SAYS %d", static_cast<int>(sum), _total_bytes);
        ok = false;
    }
    // Any mismatch empties the cache; its glyphs then have to be loaded or built again.
    if (!ok)
        Clear();
    return ok;
}

}  // namespace fw::titler
