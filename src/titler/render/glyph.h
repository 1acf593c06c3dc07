#pragma once

// Rendered glyphs and the process-wide glyph cache. A GLYPH holds the pixel arrays of one
// node's drawing (one per look detail and pass, in look order). A GLYPH_DESC is the cache key:
// the owning style object (compared by value), the output size and the kind's own fields; it
// holds the glyph once built. The cache keeps every registered descriptor in a most-recently-used
// list, counts glyph bytes and evicts unheld descriptors past its limit. Glyph owners stand for
// the style objects (fonts, ramps, textures, shapes) whose glyphs they group.
//
// The cache takes no lock of its own: it is used under the titler's lock, one thread at a time.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/klang/knode.h"
#include "titler/render/size_box.h"

namespace fw::titler {

class PIXARR;
class GLYPH_DESC;
class GLYPH_CACHE;
class FONT;

class GLYPH : public KNODE {
    DECLARE_SERIAL(GLYPH)
    KOBJ_DECLARE_REGISTRATION
public:
    GLYPH();
    void Serialize(CArchive& ar) override;

    // Appends as the last child.
    void AddPixelArray(PIXARR* array);
    void UpdateSize();
    void ComputeBounds();
    int PixelArrayCount() const { return ChildCount(); }
    PIXARR* PixelArrayAt(int index) const;

    std::int32_t complete = 0;
    std::int32_t byte_size = 0;
    RECT bounds{0, 0, 0, 0};
    GLYPH_DESC* descriptor = nullptr;  // not counted
};

// The part of a style object that owns glyphs.
class GLYPH_OWNER {
public:
    explicit GLYPH_OWNER(KOBJ* object) : _object(object) {}
    virtual ~GLYPH_OWNER();
    GLYPH_OWNER(const GLYPH_OWNER&) = delete;
    GLYPH_OWNER& operator=(const GLYPH_OWNER&) = delete;

    virtual GLYPH_OWNER* FindEquivalent() { return nullptr; }
    // Empty but for fonts read from a style file, which answer that file's path.
    virtual std::string GetName() const { return {}; }
    KOBJ* GetObject() const { return _object.get(); }
    // An owner standing for a copy of the style object.
    virtual std::unique_ptr<GLYPH_OWNER> Clone() const = 0;
    // Another owner standing for the same style object, for a descriptor to keep.
    virtual std::unique_ptr<GLYPH_OWNER> Share() const = 0;
    virtual void Trace() {}
    virtual bool Matches(KOBJ* object) const;

    // Most recently found first; created on first use.
    KOBLIST& DescList();
    bool HasDescList() const { return _descs != nullptr; }
    std::uint8_t named = 0, glyphs_loaded = 0;

protected:
    KPTR<KOBJ> _object;

private:
    std::unique_ptr<KOBLIST> _descs;
};

// An owner for any style object compared by its own value comparison.
class ValueGlyphOwner : public GLYPH_OWNER {
public:
    explicit ValueGlyphOwner(KOBJ* object, std::string name = {}) : GLYPH_OWNER(object), _name(std::move(name)) {}
    std::string GetName() const override { return _name; }
    std::unique_ptr<GLYPH_OWNER> Clone() const override;
    std::unique_ptr<GLYPH_OWNER> Share() const override;

private:
    std::string _name;
};

class GLYPH_DESC : public KNODE {
    DECLARE_DYNAMIC(GLYPH_DESC)
    KOBJ_DECLARE_REGISTRATION
public:
    ~GLYPH_DESC() override;
    void Serialize(CArchive& ar) override;

    // The cache key comparison (the request against a cached entry).
    virtual bool IsSame(GLYPH_DESC* other);
    virtual bool IsSourceDescriptor() { return false; }
    virtual bool IsPinned() { return false; }
    // Whether a title file carries the glyph itself rather than rebuilding it (a picture that
    // exists nowhere else).
    virtual bool GoesWithTitle() const { return false; }
    // Continues the build; 1 done or to be continued, 0 failed.
    virtual int Step(bool no_time_limit) { (void)no_time_limit; return 1; }
    virtual void StartBuild() {}
    virtual void EndBuild() {}
    virtual bool HasBuilder() { return false; }
    virtual void TraceHook() {}

    bool HasGlyph() const;
    void SetGlyph(GLYPH* glyph);
    void DropGlyph();
    void AddPixelArray(PIXARR* array);
    void SetOwner(GLYPH_OWNER* owner);
    bool IsStoredInStyleFile() const;
    int LoadGlyphFromFile();

    GLYPH* Glyph() const { return glyph.get(); }
    GLYPH_OWNER* Owner() const { return owner; }

    KPTR<GLYPH> glyph;
    GLYPH_OWNER* owner = nullptr;  // the cache's owners outlive their descriptors' registration
    KPTR<KOBJ> owner_object;
    SizeBox size_box;
    std::uint8_t in_cache = 0;
    GLYPH_CACHE* cache = nullptr;  // the cache that counts this descriptor's glyph bytes
    std::uint8_t failed = 0;
    std::string path;
    std::int64_t file_time = 0;
    std::int32_t file_offset = 0;
    std::int32_t stored_position = 0;
    std::int32_t render_mode = 0;

protected:
    // A request: a non-font owner is replaced by its clone; a font's stands for the font itself.
    // The descriptor keeps its owner.
    GLYPH_DESC(KREGISTRATION* registration, GLYPH_OWNER* request_owner, const SizeBox& size, int mode);
    // For reading from archives.
    explicit GLYPH_DESC(KREGISTRATION* registration);

private:
    std::unique_ptr<GLYPH_OWNER> _own_owner;
};

// The cache limit in bytes: the debug option cache_size in millions when above 0, else 20 MB
// on machines with more than 524,287,999 bytes of memory, 5 MB below.
std::int32_t GlyphCacheLimit(int cache_size_option, std::uint64_t physical_memory);

class GLYPH_CACHE {
public:
    GLYPH_CACHE();
    ~GLYPH_CACHE();

    // The descriptor to render with: `desc` itself or an equal cached one, loaded from its file
    // or started building when it has no glyph.
    GLYPH_DESC* Acquire(GLYPH_DESC* desc);
    GLYPH_DESC* Lookup(GLYPH_DESC* desc);
    void Register(GLYPH_DESC* desc, GLYPH_OWNER* owner);
    void Remove(GLYPH_DESC* desc);
    void Trim();
    bool EvictOne();
    void PurgeUnfinished();
    void Clear();
    void AddBytes(std::int32_t delta);
    void DropOwnersNamed(const std::string& name);
    void DropTypeface(const std::string& name);
    // Reads the letter descriptors that a style file carries for its font (`owner`, named by the
    // file's path) while the file is being read; their glyphs are read on first use. With
    // `load_glyphs` 0 the owner is only registered.
    void LoadOwnerGlyphs(CArchive& ar, GLYPH_OWNER* owner, bool load_glyphs);
    // Whether an owner of that name (a style file) standing for `object` has descriptors here.
    bool HoldsNamedGlyphs(const std::string& name, KOBJ* object);
    // The complete letter glyphs held for the style object of `owner`, by name or by value.
    std::vector<GLYPH_DESC*> LetterGlyphsOf(GLYPH_OWNER* owner);
    GLYPH_DESC* FindSourceGlyph(KOBJ* object);
    // Prints each inconsistency and clears the cache after any; true when all was well.
    bool CheckConsistency();

    std::int32_t TotalBytes() const { return _total_bytes; }
    std::int32_t GetLimit() const;
    int Count() const { return _lru.GetCount(); }
    // Least recently used last.
    KOBLIST& Lru() { return _lru; }
    // The limit, overriding the machine's default (the cache_size debug option).
    void SetCacheSizeOption(int megabytes) { _cache_size_option = megabytes; }

private:
    using OwnerList = std::list<std::unique_ptr<GLYPH_OWNER>>;
    GLYPH_OWNER* FindNamedOwner(GLYPH_OWNER* owner, bool try_equivalent);
    GLYPH_OWNER* FindValueOwner(GLYPH_OWNER* owner, bool create);
    GLYPH_DESC* SearchOwner(GLYPH_OWNER* owner, GLYPH_DESC* desc);
    void DropOwnerIfUnused(GLYPH_OWNER* owner);
    void DropOwners(OwnerList& list, bool (*matches)(GLYPH_OWNER*, const std::string&), const std::string& name);

    OwnerList _named_owners, _value_owners;
    KOBLIST _lru;
    std::int32_t _total_bytes = 0;
    bool _clearing = false;
    int _cache_size_option = 0;
    mutable std::int32_t _default_limit = 0;
};

// The process's glyph cache.
GLYPH_CACHE& GetGlyphCache();

// The owner that stands for a font's glyphs: named by the font's style file, when it has one.
ValueGlyphOwner FontGlyphOwner(FONT* font);

// Writes the letter glyphs that the cache holds for a style file's font and look into the file:
// the descriptors go into the style document's body, each with a place for the offset of its
// glyph, and the glyphs follow the body, each read back alone from its offset.
class StyleGlyphWriter {
public:
    // Takes the glyphs of `font` drawn with `look`, reading those still in their style file; true
    // when there is any.
    bool Collect(FONT* font, KOBJ* look);
    // The descriptors, into the body.
    void WriteDescriptors(CArchive& ar);
    // The glyphs, after the body, and their offsets into the descriptors' records.
    void WriteGlyphs(CFile& file);
    bool HasGlyphs() const { return !_descs.empty(); }
    void Reset() { _descs.clear(); }

private:
    std::vector<KPTR<GLYPH_DESC>> _descs;
};

}  // namespace fw::titler
