#pragma once

// The picture quality of a coded file against the pictures it was made from, as ffmpeg's psnr
// filter measures it: the same yardstick for our encoders and for ffmpeg's.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

// `source` and `coded` are ffmpeg input options ending in "-i FILE"; both are compared in
// `pix_fmt`. The PSNR over all pictures in dB, of the luma with `luma`, else of all planes; nothing
// when ffmpeg failed.
inline std::optional<double> FfmpegPsnr(const std::string& source, const std::string& coded, const std::string& pix_fmt,
                                        bool luma = false) {
    const std::string command = "ffmpeg -nostdin -hide_banner -v info " + source + " " + coded + " -lavfi \"[0:v]format=" +
                                pix_fmt + "[s];[1:v]format=" + pix_fmt + "[c];[s][c]psnr\" -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    if (pclose(pipe) != 0)
        return std::nullopt;
    // The summary: "PSNR y:... u:... v:... average:... min:... max:...".
    const size_t summary = output.rfind("PSNR y:");
    if (summary == std::string::npos)
        return std::nullopt;
    const std::string key = luma ? "y:" : "average:";
    const size_t at = output.find(key, summary);
    if (at == std::string::npos)
        return std::nullopt;
    const char* start = output.c_str() + at + key.size();
    char* end = nullptr;
    const double db = std::strtod(start, &end);
    if (end == start)
        return std::nullopt;
    return db;
}
