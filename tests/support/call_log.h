#pragma once

// What a simulated device was asked, one line a call, in the order the calls came. Safe from any
// thread: the device's streaming and worker threads write while the test reads.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace fw::test {

class CallLog {
public:
    void Add(std::string line) {
        std::lock_guard hold(_lock);
        _lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const {
        std::lock_guard hold(_lock);
        return _lines;
    }
    // How many lines contain `text`.
    int Count(const std::string& text) const {
        std::lock_guard hold(_lock);
        return static_cast<int>(std::count_if(_lines.begin(), _lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    void Clear() {
        std::lock_guard hold(_lock);
        _lines.clear();
    }

private:
    mutable std::mutex _lock;
    std::vector<std::string> _lines;
};

}  // namespace fw::test
