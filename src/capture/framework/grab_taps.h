#pragma once

// The faces of the capture graphs' pass-through taps: the video frame grabber hands the next frame
// (a 40-byte bitmap header, then the pixels) to a routine while one is set; the audio level grabber
// reports two meter values of the audio passing through.

#include "common/interfaces/capture_filters.h"
