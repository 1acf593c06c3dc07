#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/ref_object.h"

namespace fw {

// Why a folder listing holds an entry; a listing takes a mask of them.
enum AlbumDirKind : int32_t {
    CURRENT_DIR = 1,
    PREVIOUS_DIR = 2,
    DEFAULT_DIR = 4,
    SYSTEM_DIR = 8,
    PARENT_DIR = 16,
    CHILD_DIR = 32,
    SIBLING_DIR = 64,
    CUR_FILES = 128,
};

// One entry of an album's folder listing: a folder or a file, why it is listed, and the facts the
// listing sorts by. A symbolic link stands for its target: the item then names the target and says
// that it came from a link. An item written to an archive stores nothing and reads back empty.
class AlbumItem : public RefObject {
    DECLARE_SERIAL(AlbumItem)
    FW_DECLARE_MEMCLASS()

public:
    AlbumItem() : AlbumItem(std::string(), CUR_FILES) {}
    AlbumItem(const std::string& path, int32_t kind);
    AlbumItem(const AlbumItem& other) = default;

    RefObject* Clone() const override { return new AlbumItem(*this); }
    void Serialize(CArchive& ar) override { (void)ar; }

    const std::string& GetPath() const { return _path; }
    const std::string& GetGivenPath() const { return _given_path; }
    const std::string& GetFileName() const { return _file_name; }
    const std::string& GetExtension() const { return _extension; }
    int GetIsShortcut() const { return _is_shortcut; }
    int32_t GetKind() const { return _kind; }
    void SetKind(int32_t kind) { _kind = kind; }
    int IsDirectory() const { return _is_directory; }
    uint64_t GetSize() const { return _size; }
    int64_t GetModified() const { return _modified; }

    // The shared videos folder's name, or the last component through the translation service; the
    // root and an empty path unchanged.
    std::string GetDisplayName() const;

private:
    std::string _path;
    std::string _given_path;
    std::string _file_name;
    int _is_shortcut = 0;
    int32_t _kind = CUR_FILES;
    int _is_directory = 0;
    int _is_shared_videos = 0;
    std::string _extension;
    uint64_t _size = 0;
    int64_t _modified = 0;
};

}  // namespace fw
