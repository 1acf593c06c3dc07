/*
 * Reads a text file line by line and cuts one field out of the first line that matches; a
 * malformed match ends the search, and later lines are not tried.
 */
#include "app/export/render/sdi_source.h"

#include <fstream>

namespace fw {

std::string ReadSdiSourceField(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t file = line.find("FILE");
        if (file == std::string::npos) continue;
        // For "FILE\ta\tlib:7" rest is "\ta\tlib:7", its tabs are at 0 and 2, and "lib" is
        // returned.
        const std::string rest = line.substr(file + 4);
        const size_t first_tab = rest.find('\t');
        if (first_tab == std::string::npos) return {};
        const size_t second_tab = rest.find('\t', first_tab + 1);
        if (second_tab == std::string::npos) return {};
        const std::string field = rest.substr(second_tab + 1);
        const size_t colon = field.find(':');
        if (colon == std::string::npos) return {};
        return field.substr(0, colon);
    }
    return {};
}

}  // namespace fw
