/*
 * Tests an input with stat and then a trial open, so the error can give the system's reason.
 */
#include "probe/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "probe/probe_command.h"

namespace fw::probe {

void CheckInputFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw ProbeError("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw ProbeError(path + " is not a file");
    // stat succeeds without the right to read the file, so only opening it shows that.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ProbeError("cannot read " + path + ": " + std::strerror(errno));
    ::close(fd);
}

}  // namespace fw::probe
