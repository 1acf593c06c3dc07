#include "filters/mpeg/mux/mux_types.h"

namespace fw::mpeg {

void StdBufferModel::Reset(uint32_t size) {
    _size = size;
    _occupancy = 0;
    _entries.clear();
}

int64_t StdBufferModel::Drain(int64_t now) {
    while (!_entries.empty() && _entries.front().time <= now) {
        _occupancy -= std::min(_occupancy, _entries.front().bytes);
        _entries.pop_front();
    }
    // What is left with no access unit still to take it arrived after its decoding time (a picture
    // larger than the buffer): it is taken at once. Kept, it would fill the buffer for good, and
    // the multiplex would write nothing but padding from then on.
    if (_entries.empty())
        _occupancy = 0;
    return int64_t(_size) - int64_t(_occupancy);
}

bool StdBufferModel::Add(int64_t time, uint32_t bytes) {
    if (!_entries.empty() && _entries.back().time >= time)
        return false;
    _entries.push_back({time, bytes});
    return true;
}

int StdBufferModel::Fits(int64_t time, uint32_t bytes) const {
    if (int64_t(_occupancy) + bytes > int64_t(_size))
        return 1;
    int64_t left = _occupancy;
    for (const Entry& entry : _entries) {
        if (entry.time > time)
            break;
        left -= entry.bytes;
        if (left < 0)
            return -1;
    }
    return 0;
}

int StdBufferModel::CanKeepUp(int64_t time, uint32_t mux_rate) const {
    int64_t have = _occupancy;
    int64_t from = time;
    for (const Entry& entry : _entries) {
        if (entry.time > from) {
            have += (entry.time - from) * int64_t(mux_rate) * 50 / 90000;
            from = entry.time;
        }
        if (have >= int64_t(_size))
            return 0;
        have -= entry.bytes;
        if (have < 0)
            return -1;
    }
    return 0;
}

}  // namespace fw::mpeg
