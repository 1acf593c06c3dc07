#pragma once

// The writer's control block and its volume layout.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "disc/udf/kalvex.h"

namespace fw::kalvex::detail {

inline constexpr uint32_t kWriterMagic = 0x4B4C5857;  // "WXLK"
inline constexpr uint32_t kReaderMagic = 0x4B4C5852;  // "RXLK"

// A temporary file of 2048-byte sectors, deleted when closed.
class TempArea {
public:
    TempArea() = default;
    TempArea(const TempArea&) = delete;
    TempArea& operator=(const TempArea&) = delete;
    ~TempArea();
    bool Open(const std::string& folder, uint32_t sectors);
    bool Write(uint64_t offset, const void* data, size_t bytes);
    bool Read(uint32_t sector, uint32_t count, uint8_t* out) const;
    bool IsOpen() const { return fd_ >= 0; }
    uint32_t Sectors() const { return sectors_; }
    void Close();

private:
    int fd_ = -1;
    uint32_t sectors_ = 0;
};

struct Node {
    bool directory = false;
    void* item = nullptr;
    uint16_t flags = 0;
    uint64_t created = 0, modified = 0, accessed = 0;
    uint32_t attributes = 0;
    std::u16string name;
    std::string short_name;
    std::string iso_request;        // the caller's ISO name, when it gave one
    bool iso_given = false;
    std::u16string joliet_request;  // the caller's Joliet name, when it gave one
    bool joliet_given = false;
    uint64_t size = 0;
    uint32_t fixed_start = 0;
    void* related = nullptr;
    int32_t priority = 0;
    int parent = -1;
    std::vector<int> children;
    bool hidden_entry = false;      // the boot image: placed, not listed

    // Names as written.
    std::string iso_id;             // without ";1"
    std::u16string joliet_id;
    std::u16string udf_name;

    // Data placement.
    uint32_t data_sectors = 0;
    uint64_t recorded_size = 0;     // the size ISO 9660 records (form-2 files: sectors × 2048)
    uint32_t start = 0;             // absolute sector of the data
    bool placed = false;

    // Structures.
    uint32_t iso_extent = 0, iso_bytes = 0;
    uint32_t joliet_extent = 0, joliet_bytes = 0;
    uint16_t iso_number = 0, joliet_number = 0;
    uint32_t udf_entry = 0;         // absolute sector of the file entry
    uint32_t udf_data = 0, udf_bytes = 0;
    uint64_t unique_id = 0;
};

struct Writer {
    uint32_t magic = kWriterMagic;
    Parameters params;
    std::string temp_path;
    enum class State { Created, Listing, Built } state = State::Created;
    std::vector<Node> nodes;        // [0] the root
    int parent = -1;
    int boot_node = -1;

    // Chosen file systems.
    int iso_level = 0;
    bool joliet = false, udf = false, has_pvd = false;
    uint32_t sector_size = 2048;

    // Layout (sectors relative to the volume's first sector unless said).
    uint32_t total = 0, start_sectors = 0, data_sectors = 0, end_sectors = 0;
    uint32_t boot_catalog = 0;
    std::vector<int> placement;     // placed files by start sector
    size_t next_position = 0;
    TempArea start_area, end_area;
    std::vector<uint8_t> start_submode;  // mode-2 submode of each start-area sector

    int32_t Build();
};

Writer* AsWriter(void* block);

}  // namespace fw::kalvex::detail
