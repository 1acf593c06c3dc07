#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/object/trace.h"
#include "support/test_home.h"

namespace fw::test {

// Opens the message log in the test's home for its lifetime, so that a test can read what was traced.
class TraceCapture {
public:
    TraceCapture() : _path((ProcessHome().MakeFolder("trace") / "Message.log").string()) { trace::Open(_path); }
    ~TraceCapture() { trace::Close(); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string Text() const {
        std::ifstream in(_path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // How often `line` was traced.
    int Count(const std::string& line) const {
        const std::string text = Text();
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
        return count;
    }

private:
    std::string _path;
};

}  // namespace fw::test
