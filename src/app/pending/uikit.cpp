/*
 * Answers every message box request with 2, the value of IDCANCEL.
 */
#include "app/pending/uikit.h"

namespace fw {

namespace {
constexpr int kCancelled = 2;
}  // namespace

int ShowMessageBox(const std::string&, const std::string&, UINT, int, int) { return kCancelled; }

}  // namespace fw
