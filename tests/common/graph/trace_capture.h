#pragma once

// Opens the trace log in the test's home and reads back what was written since.

#include <fstream>
#include <sstream>
#include <string>

#include "platform/object/trace.h"
#include "support/test_home.h"

namespace fw::test {

class TraceCapture {
public:
    TraceCapture() : _path((ProcessHome().MakeFolder("trace") / "Message.log").string()) {
        fw::trace::Open(_path);
    }
    ~TraceCapture() { fw::trace::Close(); }

    std::string Text() const {
        std::ifstream in(_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string _path;
};

}  // namespace fw::test
