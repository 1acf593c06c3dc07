#pragma once

// What an outside reader makes of a captured file: its streams as ffprobe lists them, and the frame
// counter that the simulated camera burns into each picture, read back from the pictures ffmpeg
// decodes.

#include <map>
#include <string>
#include <vector>

namespace fw::test {

// One stream of a file: ffprobe's fields by name ("codec_type", "codec_name", "width", "height",
// "sample_rate", "channels", "bit_rate", "r_frame_rate", "start_time", "duration", "nb_frames").
using ProbedStream = std::map<std::string, std::string>;

// The file's streams in order; empty when ffprobe cannot read it.
std::vector<ProbedStream> ProbeStreams(const std::string& path);
// The first stream of that type ("video", "audio"), or an empty map.
ProbedStream FirstStream(const std::vector<ProbedStream>& streams, const std::string& type);
// A field as a number (a fraction "30000/1001" as its value); 0 when absent.
double StreamNumber(const ProbedStream& stream, const std::string& field);

// The counter of every decoded picture of the first video stream, in order: the 24 blocks across
// the middle band, top bit first, light for 1. -1 for a picture whose blocks are not clearly light
// or dark. Empty when ffmpeg cannot decode the file.
std::vector<long> FrameCounters(const std::string& path, const std::string& scratch_folder);

// What a simulated card's pictures show of its analog side, read as the counter is from 24 blocks
// across the second eighth of the lines: the crossbar input routed to the decoder plus one in the top
// 8 bits, the tuned channel in the low 16 when the tuner is routed; -1 where the blocks are unclear, as on a
// picture without the band.
std::vector<long> SourceMarks(const std::string& path, const std::string& scratch_folder);

// The seconds of sound that ffmpeg decodes from the file's first audio stream, by the samples it
// yields, however the stream's time stamps run; -1 when it cannot decode it.
double DecodedSoundSeconds(const std::string& path, const std::string& scratch_folder);

// The counters run on by one from the first, none missing and none repeated.
bool CountersRunOn(const std::vector<long>& counters);

}  // namespace fw::test
