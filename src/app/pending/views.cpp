#include "app/pending/views.h"

namespace fw::pending {

bool InitializeLibrarySkin() { return false; }
bool InitializeMakeMovieSkin() { return false; }

}  // namespace fw::pending
