#pragma once

// The common ground of the DVD-Video information model: the node base `TDVDInfoComponent`, the
// error a damaged information file raises, and the bounded byte views through which every table
// is read. Numbers in the files are big-endian; a table's offsets count from its first byte; an
// "end address" is the table's size minus one.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc/access/streams.h"

namespace fw::disc::content {

inline constexpr int64_t kDVDSectorSize = 2048;

// A refused information file: the message names the table that is damaged.
class EDVDInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of one table, from its first byte to the end of what may belong to it (at first the
// end of the file, then the size it announces). Every read is checked against that end.
class TInfoBytes {
public:
    TInfoBytes(const uint8_t* data, int64_t size, std::string table)
        : _data(data), _size(size), _table(std::move(table)) {}

    const std::string& Table() const { return _table; }
    int64_t Size() const { return _size; }
    uint8_t U8(int64_t offset) const;
    uint16_t BE16(int64_t offset) const;
    uint32_t BE32(int64_t offset) const;
    void Copy(int64_t offset, void* target, int64_t count) const;
    // The part of this table that starts `offset` bytes in, for a nested table named `table`.
    TInfoBytes At(int64_t offset, const std::string& table) const;
    // This table cut to the size its end address announces; refused when that lies past its end.
    TInfoBytes Announced(uint32_t end_address) const;
    // Refuses the table when `count` entries of `entry_size` bytes after `header` bytes do not fit.
    void CheckCount(int64_t header, int64_t count, int64_t entry_size, const char* what) const;
    [[noreturn]] void Refuse(const std::string& why) const;

private:
    void Need(int64_t offset, int64_t count) const;
    const uint8_t* _data;
    int64_t _size;
    std::string _table;
};

// Appends big-endian numbers to a table being written.
class TInfoWriter {
public:
    explicit TInfoWriter(std::string& out) : _out(out), _start(int64_t(out.size())) {}
    void U8(uint32_t v) { _out.push_back(char(v & 0xFF)); }
    void BE16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void BE32(uint32_t v) {
        BE16(v >> 16);
        BE16(v);
    }
    void Bytes(const void* data, size_t count) { _out.append(static_cast<const char*>(data), count); }
    void Zeros(int64_t count) { _out.append(size_t(count), '\0'); }
    // Zero bytes up to `offset` from the table's first byte.
    void PadTo(int64_t offset) {
        if (Written() < offset)
            Zeros(offset - Written());
    }
    int64_t Written() const { return int64_t(_out.size()) - _start; }
    void PutBE16(int64_t offset, uint32_t v);
    void PutBE32(int64_t offset, uint32_t v);

private:
    std::string& _out;
    int64_t _start;
};

// A node of the information model. A node owns its child components; freeing a node frees them.
class TDVDInfoComponent {
public:
    TDVDInfoComponent(TDVDInfoComponent* owner, std::string name, int64_t fixed_size);
    virtual ~TDVDInfoComponent();
    TDVDInfoComponent(const TDVDInfoComponent&) = delete;
    TDVDInfoComponent& operator=(const TDVDInfoComponent&) = delete;

    // Byte size of the node's table: its fixed part, its children and what the class adds.
    virtual int64_t GetTableSize(bool InSectors);
    // Reads the node's table at the stream's position; raises `EDVDInfoError` for a damaged table.
    virtual void LoadFromStream(TStream* Stream);
    // Writes the node's table at the stream's position.
    virtual void SaveToStream(TStream* Stream);

    // Table readers and writers behind the stream operations, for nodes nested in another table.
    virtual void LoadTable(const TInfoBytes& table) { (void)table; }
    virtual void SaveTable(std::string& out) { (void)out; }

    TDVDInfoComponent* Owner() const { return _owner; }
    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    int ComponentCount() const { return int(_components.size()); }
    TDVDInfoComponent* Components(int index) const { return _components[size_t(index)].get(); }
    // Frees one owned child.
    void FreeComponent(TDVDInfoComponent* child);
    void FreeComponents() { _components.clear(); }
    template <typename T, typename... Args>
    T* Add(Args&&... args) {
        auto node = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* result = node.get();
        _components.push_back(std::move(node));
        return result;
    }

    int64_t FixedSize;
    uint32_t WrittenSize = 0;

protected:
    // The stream's bytes from its position to its end, to read a table from.
    static std::vector<uint8_t> ReadRest(TStream* stream);
    // Save-size check of the writers: "Save size mismatch %d expected %d written."
    void CheckSaveSize(int64_t expected, int64_t written) const;

private:
    TDVDInfoComponent* _owner;
    std::string _name;
    std::vector<std::unique_ptr<TDVDInfoComponent>> _components;
};

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline int64_t SectorsOf(int64_t bytes) {
    return (bytes + kDVDSectorSize - 1) / kDVDSectorSize;
}

}  // namespace fw::disc::content
