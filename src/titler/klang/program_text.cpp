/*
 * Fetches and drops a program's source text, finds a frame's program and compacts the local
 * numbering. text_loaded ties the first two together: reading does nothing while it is set, and
 * unloading clears it so that the next read fetches again. An installed text source is asked
 * before the disk.
 */
#include <fstream>
#include <sstream>

#include "titler/klang/compiler.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/program.h"

namespace fw::titler {
namespace {

ProgramTextSource g_open_text = nullptr;

}  // namespace

void SetProgramTextSource(ProgramTextSource source) { g_open_text = source; }

void read_k_program(PGM* program) {
    if (program->text_loaded || program->file_name.empty())
        return;
    std::string text;
    if (!g_open_text || !g_open_text(program->file_name, text)) {
        std::ifstream file(program->file_name, std::ios::binary);
        std::ostringstream contents;
        if (!file || !(contents << file.rdbuf()))
            k_error("Could not read K program '%s'", program->file_name.c_str());
        text = contents.str();
    }
    program->source = std::move(text);
    program->text_loaded = 1;
}

void k_unload_program_text(PGM* program) {
    // Text that was not loaded from a file stays, since no later read could bring it back.
    if (!program->text_loaded)
        return;
    program->source.clear();
    program->source.shrink_to_fit();
    program->text_loaded = 0;
}

PGM* k_frame_program(KFRAME* frame) {
    KCOMMAND* command = frame ? frame->command.get() : nullptr;
    return command && command->owned ? command->owned->program.get() : nullptr;
}

void k_renumber_locals(PGM* program) {
    std::int32_t next = 0;
    for (KNODE* node = program->symbols->FirstChild(); node;) {
        // Taken before Detach, which unlinks the node from the list being walked.
        KNODE* following = node->Next();
        if (auto* symbol = dynamic_cast<KSYM*>(node)) {
            // With locals A, B and C where B is program-level, B goes, A gets 0, C gets 1 and
            // local_count becomes 2.
            if (symbol->kind == kSymProgram)
                symbol->Detach();
            else
                symbol->local_slot = std::uint16_t(next++);
        }
        node = following;
    }
    program->local_count = next;
}

}  // namespace fw::titler
