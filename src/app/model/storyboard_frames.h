#pragma once

namespace fw {

class Dib;

// The pictures that frame a scene's or a still clip's cell in the current movie window's
// storyboard. The views provide them: the storyboard installs its source when it is made. Without
// one, and while the source has no storyboard or its skin gave no picture, the answer is null.
using StoryboardFrameSource = Dib* (*)(bool selected);
void SetStoryboardFrameSource(StoryboardFrameSource source);
Dib* StoryboardFrame(bool selected);

}  // namespace fw
