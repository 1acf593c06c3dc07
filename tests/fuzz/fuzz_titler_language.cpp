// Feeds arbitrary text to the titler's language: lexer, parser, compiler and play engine.
// Runs step by step with a step budget, since an endless loop is a valid program.

#include <cstddef>
#include <cstdint>
#include <string>

#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kobj.h"
#include "titler/klang/program.h"

namespace {

constexpr int kStepBudget = 10000;

// Loops inside a group run synchronously, outside the step budget.
bool LoopsInsideGroups(const std::string& text) {
    const bool groups = text.find_first_of("([") != std::string::npos;
    return groups && (text.find("while") != std::string::npos || text.find("loop") != std::string::npos ||
                      text.find("for") != std::string::npos || text.find("continue") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fw::titler;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos || LoopsInsideGroups(text))
        return 0;
    k_register_builtins();
    try {
        k_compile_statement(text.c_str(), kRunMacro);
    } catch (const FOLIO_EXCEPTION&) {
    }
    for (int step = 0; step < kStepBudget && k_current_frame() != k_base_frame(); ++step) {
        try {
            k_play_message();
        } catch (const FOLIO_EXCEPTION&) {
            k_pop_to_frame(k_base_frame());
        }
    }
    k_pop_to_frame(k_base_frame());
    k_pop_frame();
    // As the control does when it closes: objects nothing took up go now, not at the end of the run.
    KOBJ::PurgeFloating();
    return 0;
}
