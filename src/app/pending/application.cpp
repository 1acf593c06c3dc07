#include "app/pending/application.h"

namespace fw {

Settings* GetSettings() { return nullptr; }

}  // namespace fw
