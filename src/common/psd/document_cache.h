#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/psd/photoshop_doc.h"

namespace fw::psd {

// Keeps the one skin document asked for last, so that requests for the same skin that follow
// one another parse it once; asking for another resource or file drops it. Each holder of the
// returned pointer keeps the document alive past a flush. Safe from any thread.
class DocumentCache {
public:
    using Factory = std::function<std::shared_ptr<PhotoshopDoc>()>;
    // `make` makes the empty documents (a derived kind, say); null makes plain ones.
    explicit DocumentCache(Factory make = nullptr) : _make(std::move(make)) {}

    // The document of raw-data resource `id` of `library` or else the resource chain; null when it
    // cannot be read.
    std::shared_ptr<PhotoshopDoc> FromResource(uint32_t id, std::shared_ptr<const ResourceLibrary> library = nullptr);
    // The document of a file; null when it cannot be read.
    std::shared_ptr<PhotoshopDoc> FromFile(const std::string& path);
    void Flush();

    // How many documents were read, for those who measure the cache.
    int ReadCount() const { return _reads; }
    uint32_t ResourceId() const { return _resource_id; }
    std::string Path() const;

private:
    std::shared_ptr<PhotoshopDoc> Make() const;
    void ResetLocked();

    Factory _make;
    mutable std::mutex _lock;
    std::shared_ptr<PhotoshopDoc> _document;
    uint32_t _resource_id = 0;
    std::string _path;
    int _reads = 0;
};

}  // namespace fw::psd
