#pragma once

// Rendered disc segments made with ffmpeg into the test's home, as the disc segment maker leaves
// them: an MPEG-2 video stream and an AC-3 sound stream behind one compound asset.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/app_services.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {

// A file made once per test program with ffmpeg and `args`.
inline std::filesystem::path MakeWithFfmpeg(const std::string& name, const std::vector<std::string>& args) {
    const std::filesystem::path path = ProcessHome().Root() / name;
    if (std::filesystem::exists(path))
        return path;
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path.string());
    const auto result = RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    return path;
}

// A rendered NTSC DVD segment of `seconds` of the lavfi `source` at `position`.
inline RefPtr<Clip> DiscSegment(const std::string& name, const std::string& source, int seconds, int position,
                                const MovieFormat& format) {
    const auto video = MakeWithFfmpeg(name + ".m2v", {"-f",       "lavfi",
                                                      "-i",       source + "size=720x480:rate=30000/1001",
                                                      "-t",       std::to_string(seconds),
                                                      "-c:v",     "mpeg2video",
                                                      "-g",       "15",
                                                      "-b:v",     "3M",
                                                      "-maxrate", "8M",
                                                      "-bufsize", "1835k",
                                                      "-aspect",  "4:3",
                                                      "-f",       "mpeg2video"});
    const auto sound = MakeWithFfmpeg(name + ".ac3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                                      "-t", std::to_string(seconds), "-ac", "2", "-c:a", "ac3",
                                                      "-b:a", "192k"});
    RefPtr<CompoundAsset> compound(new CompoundAsset(nullptr, format, 0));
    compound->SetFile(video.string(), 0);
    compound->SetFile(sound.string(), 1);
    const int frames = seconds * 30;
    compound->SetDuration(frames);
    RefPtr<Clip> clip(new Clip(compound.Get(), position, track::kVideo1));
    clip->SetDuration(frames, false);
    return clip;
}

}  // namespace fw::test
