/*
 * Serves parsed documents from a single slot, keyed by a resource id or a file path and guarded by
 * one mutex. A miss empties the slot before reading, so a failed read leaves nothing cached and
 * the next request reads again.
 */
#include "common/psd/document_cache.h"

namespace fw::psd {

std::shared_ptr<PhotoshopDoc> DocumentCache::Make() const {
    return _make ? _make() : std::make_shared<PhotoshopDoc>();
}

void DocumentCache::ResetLocked() {
    _document.reset();
    _resource_id = 0;
    _path.clear();
}

std::shared_ptr<PhotoshopDoc> DocumentCache::FromResource(uint32_t id, std::shared_ptr<const ResourceLibrary> library) {
    std::lock_guard<std::mutex> hold(_lock);
    if (_document && _path.empty() && id == _resource_id) return _document;
    ResetLocked();
    // Create takes 16 bits, so a larger id would be cut down to another resource: 0x10001 would
    // load resource 1. Id 0 is the empty slot's value.
    if (id == 0 || id > 0xFFFF) return nullptr;
    auto document = Make();
    ++_reads;
    if (!document || !document->Create(uint16_t(id), std::move(library))) return nullptr;
    _document = std::move(document);
    _resource_id = id;
    return _document;
}

std::shared_ptr<PhotoshopDoc> DocumentCache::FromFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(_lock);
    if (_document && !_path.empty() && path == _path) return _document;
    ResetLocked();
    auto document = Make();
    ++_reads;
    if (!document || !document->Open(path)) return nullptr;
    _document = std::move(document);
    _path = path;
    return _document;
}

void DocumentCache::Flush() {
    std::lock_guard<std::mutex> hold(_lock);
    ResetLocked();
}

std::string DocumentCache::Path() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _path;
}

}  // namespace fw::psd
