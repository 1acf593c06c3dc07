#pragma once

// The language's functions on texts, numbers, values and objects, and the system variable
// @random. Texts are byte strings: lengths and positions count bytes, from 1.

#include <cstdint>

#include "titler/klang/command_table.h"
#include "titler/klang/kcommand.h"

namespace fw::titler {

// The handlers; their own namespace keeps the C library's names free.
namespace ktext {
std::int32_t length(const char* string);
std::int32_t index(const char* string, const char* substring, std::int32_t last);
const char* substr(const char* string, std::int32_t position, std::int32_t length);
const char* lower(const char* string);
const char* upper(const char* string);
std::int32_t integer(KVAL* expression);
const KVAL* str2num(KVAL* string);
const char* num2str(KVAL* number);
std::int32_t str2ascii(const char* string);
const char* ascii2str(std::int32_t ascii);
const char* vartype(KVAL* variable);
const char* objtype(KOBJ* object, std::int32_t capitalize);
std::int32_t exists(KVAL* variable);
std::int32_t equivalent(KVAL* variable1, KVAL* variable2);
const KVAL* objinfo(KOBJ* object, std::int32_t function);
void execute(KVAL* command, KListCount params, std::int32_t use_defaults, std::int32_t learn);
}  // namespace ktext

class KNODE;
// Whether a node belongs to the current graphic document's tree; the title model provides it.
void SetDocumentTreeTest(bool (*in_document)(KNODE* node));

// Gives the text and inspection functions of the language-and-functions table their handlers.
void InstallTextHandlers();

// Installs the routines of @random into the system-variable table.
void InstallTextSysvars();

}  // namespace fw::titler
