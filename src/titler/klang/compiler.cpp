/*
 * Turns statement text into actions appended to the code list of the program being compiled.
 * k_compile opens a program frame and runs k_compile_block, which calls k_compile_statement_text
 * until the level ends; that reads a first token and passes it to k_collect_statement, which
 * gathers the rest and files a command or an expression. Parentheses and brackets recurse through
 * NestedGroup and come back as one object token. Commands flagged kCmdStatement run at once
 * through RunNow and may push or pop frames, so the current frame and its token buffer cannot be
 * assumed unchanged after a command.
 */
#include "titler/klang/compiler.h"

#include <vector>

#include "titler/klang/command_table.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/lexer.h"
#include "titler/klang/parser.h"
#include "titler/klang/perform.h"

namespace fw::titler {
namespace {

constexpr int kTokenGrowth = 20;

const char* SourceStart(CPLFRAME* frame) { return frame->program ? frame->program->source.c_str() : ""; }

KNODE* Code() {
    PGM* program = k_compiling_program();
    // The base frame has no program, so an action appended outside a compile stops here instead of
    // going through a null pointer.
    if (!program)
        k_error("No program being compiled!!");
    return program->code.get();
}

void Append(ACTION* action) { Code()->Attach(action, kAttachLastChild); }

// Reads the next token of the current frame's text.
void ReadToken(KVAL* token, bool blanks) {
    CPLFRAME* frame = k_current_compile_frame();
    // The place before the token is kept so that k_collect_statement can step back one token and
    // have a closing mark read again.
    frame->previous_text = frame->text;
    frame->text = k_next_token(frame->text, SourceStart(frame), blanks, token);
    frame->previous_token = token->kind;
    if (token->kind == kTokError)
        k_error_pos(token->position, "%s", token->u.text);
}

KVAL* TokenSlot(CPLFRAME* frame, int index) {
    // Callers raise the index by one at a time, so one growth step is enough: index 20 with 20
    // slots grows the buffer to 40. Growth may replace frame->tokens, so take that pointer only
    // after the last slot has been asked for.
    if (index >= frame->token_count)
        k_grow_vals(&frame->tokens, &frame->token_count, frame->token_count + kTokenGrowth);
    return &frame->tokens[index];
}

const char* NoCorresponding(int kind) {
    switch (kind) {
    case kCplGroup: return "no corresponding ')'";
    case kCplBracket: return "no corresponding ']'";
    default: return "no corresponding 'end'";
    }
}

// Cuts the actions from `first` to the end of the code list out, keeping them one chain.
void CutChain(ACTION* first) {
    std::vector<KPTR<KNODE>> chain;
    for (KNODE* at = first; at; at = at->Next())
        chain.emplace_back(at);
    // The vector's references keep the nodes alive while they are in no list. For actions A, B and
    // C, B is then attached after A and C after B.
    for (auto& node : chain)
        node->Detach();
    for (std::size_t i = 1; i < chain.size(); ++i)
        chain[i - 1]->Attach(chain[i].get(), kAttachAfter);
}

// A parenthesised or bracketed part of a statement, compiled as a nested statement list.
KPTR<ACTION> NestedGroup(int kind, std::int32_t opening) {
    CPLFRAME* frame = k_push_cplframe(kind);
    frame->opening_position = opening;
    KPTR<ACTION> first(k_compile_block());
    // The nested compile appended its actions to the program's code list. They are taken out
    // because the outer statement carries them as one object value; left in place they would also
    // stand as statements of their own.
    CutChain(first.get());
    // The group's actions hold each other as a chain: marked as its head, the first lets the
    // chain go with the last reference from outside it, whether the statement is kept or refused.
    if (first)
        mark_head_list(first.get());
    k_pop_cplframe();
    return first;
}

bool IsPlainNameToken(const KVAL* token) {
    if (token->kind != kString || (token->marks & kMarkQuoted))
        return false;
    // Names starting with '$' or '@' are variables, and a quoted string is a value, so neither can
    // start a command statement.
    const char* text = k_string_data(token);
    return text && text[0] && text[0] != '$' && text[0] != '@';
}

bool IsAssignment(int kind) { return kind == kTokAssign || (kind >= 31 && kind <= 49); }

std::int32_t g_statement_position = 0;

// Runs a compile-time command's routine with its bound arguments in parameter order.
void RunNow(ACTION* action) {
    KCOMMAND* command = action->Command();
    // Declarations take their names through the list iteration.
    if (k_list_param(command)) {
        g_statement_position = action->position;
        perform_argaction(action);
        return;
    }
    // Entries are indexed by param_index, so a command with three parameters gets four entries, 0
    // to 3. A parameter with no bound slot keeps a default KVAL.
    std::vector<KVAL> arguments(std::size_t(command->ChildCount()) + 1);
    for (int i = 1; i < action->slot_count; ++i) {
        KVAL& slot = action->slots[i];
        if (slot.kind == kTokEndOfLine)
            break;
        if (slot.param_index < arguments.size())
            k_borrow_val(&slot, &arguments[slot.param_index]);
    }
    // Set before the routine runs, because a frame it opens takes this as its opening position,
    // the place reported when the matching 'end' is absent.
    g_statement_position = action->position;
    if (!command->record->unpack)
        k_error("'%s' not available", command->Name());
    command->record->unpack(arguments.data(), 0);
}

}  // namespace

void k_compile_program() {
    KFRAME* frame = k_current_frame();
    PGM* program = k_frame_program(frame);
    if (!program)
        k_error("No program to compile!!");
    read_k_program(program);
    // Unloads the text on every way out, a throw included. It must stay loaded until k_compile
    // returns, since the frames hold bare pointers into program->source.
    struct Unload {
        PGM* program;
        ~Unload() { k_unload_program_text(program); }
    } unload{program};
    const std::uint8_t run_type = program->run_type;
    if (run_type == 1 || run_type == 4 || run_type == 5 || run_type == 8)
        program->default_scope = kSymGlobal;
    k_compile(program, program->source.c_str());
}

std::int32_t k_statement_position() { return g_statement_position; }

CPLFRAME* k_push_cplframe(int kind) {
    CPLFRAME* enclosing = k_current_compile_frame();
    if (kind == kCplLoop || kind == kCplIf || kind == kCplDefinition) {
        // Groups and brackets must not do this: the outer statement is still being collected and
        // its earlier tokens are in these buffers. The zero counts make TokenSlot allocate afresh
        // for the next statement.
        k_delete_vals(enclosing->tokens);
        enclosing->tokens = nullptr;
        enclosing->token_count = 0;
        k_delete_vals(enclosing->expression);
        enclosing->expression = nullptr;
        enclosing->expression_count = 0;
    }
    auto* frame = new CPLFRAME;
    frame->kind = std::uint8_t(kind);
    // A nested frame reads on from where the enclosing one stopped, and k_pop_cplframe hands the
    // advanced position back. A program frame has its own text, so it neither takes nor returns a
    // position.
    if (kind != kCplProgram) {
        frame->command = enclosing->command;
        frame->program = enclosing->program;
        frame->text = enclosing->text;
        frame->state = kind == kCplBracket ? 0 : enclosing->state;
    }
    enclosing->Attach(frame, kAttachAfter);
    k_set_current_compile_frame(frame);
    return frame;
}

void k_pop_cplframe() {
    CPLFRAME* frame = k_current_compile_frame();
    if (frame == k_base_compile_frame())
        return;
    // Keeps the frame alive through Detach, so that it is destroyed only after another frame has
    // become current.
    KPTR<CPLFRAME> keep(frame);
    auto* enclosing = dynamic_cast<CPLFRAME*>(frame->Previous());
    if (frame->kind != kCplProgram && enclosing)
        enclosing->text = frame->text;
    frame->Detach();
    k_set_current_compile_frame(enclosing == k_base_compile_frame() ? nullptr : enclosing);
}

ACTION* k_compile_block() {
    CPLFRAME* frame = k_current_compile_frame();
    // The marker shows where this level's code starts, since other actions may already be in the
    // list. Whatever follows it afterwards is the first action compiled; if nothing does, the
    // marker stays and is itself the result.
    auto* marker = new ACTION(kActNop, 0);
    Append(marker);
    KPTR<ACTION> keep(marker);
    while (k_compile_statement_text()) {
    }
    CPLFRAME* now = k_current_compile_frame();
    // A level must end on the frame it started on. Another current frame is one still open, unless
    // its state is 4, which is set when a program's text ends.
    if (now != frame && now->state != 4)
        k_error_pos(now->opening_position, "%s", NoCorresponding(now->kind));
    if (ACTION* first = static_cast<ACTION*>(marker->Next())) {
        marker->Detach();
        return first;
    }
    return marker;
}

int k_compile_statement_text() {
    KVAL token;
    do
        ReadToken(&token, false);
    while (token.kind == kTokEndOfLine);
    CPLFRAME* frame = k_current_compile_frame();
    k_set_error_pos(token.position);
    if (token.kind == kTokEndOfText) {
        if (frame->kind == kCplProgram) {
            frame->state = 4;
            return 0;
        }
        if (frame->kind == kCplGroup || frame->kind == kCplBracket)
            k_error_pos(frame->opening_position, "%s", NoCorresponding(frame->kind));
        k_error_pos(frame->opening_position, "%s", NoCorresponding(frame->kind));
    }
    return k_collect_statement(&token) ? 1 : 0;
}

bool k_collect_statement(KVAL* first) {
    CPLFRAME* frame = k_current_compile_frame();
    int n = 0;
    KVAL token;
    k_move_val(first, &token);
    for (;; ReadToken(&token, true)) {
        const int kind = token.kind;
        if (n == 0 && kind == kTokOpenBracket)
            k_error_at(&token, "unexpected %s", "[");
        // At the start of a statement, a closing mark either ends the matching group or is an
        // error, and a line end gives an empty statement. After the first token, any of these four
        // ends the statement.
        if (kind == kTokEndOfLine || kind == kTokEndOfText || kind == kTokClose || kind == kTokCloseBracket) {
            if (n == 0) {
                if (kind == kTokClose && frame->kind == kCplGroup)
                    return false;
                if (kind == kTokCloseBracket && frame->kind == kCplBracket)
                    return false;
                if (kind == kTokClose || kind == kTokCloseBracket)
                    k_error_at(&token, "unexpected %s", kind == kTokClose ? ")" : "]");
                return true;
            }
            // Only a line end is used up. For '(a)' the ')' first ends the statement 'a', then is
            // read again as a first token and ends the group.
            if (kind != kTokEndOfLine)
                k_current_compile_frame()->text = k_current_compile_frame()->previous_text;
            KVAL* end = TokenSlot(frame, n++);
            k_free_val(end);
            end->kind = kTokEndOfLine;
            end->position = token.position;
            break;
        }
        if (kind == kTokOpen || kind == kTokOpenBracket) {
            const std::int32_t opening = token.position;
            if (kind == kTokOpenBracket) {
                KVAL* open = TokenSlot(frame, n++);
                k_move_val(&token, open);
            }
            const KPTR<ACTION> nested = NestedGroup(kind == kTokOpen ? kCplGroup : kCplBracket, opening);
            // The nested compile pushed and popped a frame of its own, so the enclosing frame is
            // current again. A bracket fills three slots: the opening mark, the object and the
            // closing mark.
            frame = k_current_compile_frame();
            KVAL* slot = TokenSlot(frame, n++);
            k_set_object(nested.get(), slot);
            slot->position = nested->slot_count > 0 && nested->slots[0].position ? nested->slots[0].position : opening;
            if (kind == kTokOpenBracket) {
                KVAL* close = TokenSlot(frame, n++);
                k_free_val(close);
                close->kind = kTokCloseBracket;
                close->position = opening;
            }
            continue;
        }
        k_move_val(&token, TokenSlot(frame, n++));
    }
    // At least one token and the end mark are stored by now, so tokens[0] and tokens[1] both
    // exist.
    KVAL* tokens = frame->tokens;
    // Command statement: a plain name followed by a blank, the end or a group.
    if (IsPlainNameToken(&tokens[0]) &&
        (tokens[1].kind == kTokBlank || tokens[1].kind == kTokEndOfLine || tokens[1].kind == kObject)) {
        if (ACTION* action = k_compile_command(&tokens[0]))
            k_mark_interactive(action);
        return true;
    }
    // Assignment from a command: $x = name ...
    int at = 0;
    if (k_is_variable_token(&tokens[0])) {
        // Steps over subscripts three slots at a time. In '$x[1] = name' the mark '[' is at 1 and
        // ']' at 3, so the scan moves to the blank at 4 and finds the assignment at 5.
        at = 1;
        while (tokens[at].kind == kTokOpenBracket && tokens[at + 2].kind == kTokCloseBracket)
            at += 3;
        if (tokens[at].kind == kTokBlank)
            ++at;
        if (IsAssignment(tokens[at].kind)) {
            ++at;
            if (tokens[at].kind == kTokBlank)
                ++at;
            if (IsPlainNameToken(&tokens[at]) &&
                (tokens[at + 1].kind == kTokBlank || tokens[at + 1].kind == kTokEndOfLine)) {
                CPLFRAME* before = k_current_compile_frame();
                // A command run as it is compiled (a loop, say) may open a frame, which drops the
                // statement's tokens: its position is kept apart for the error.
                const std::int32_t statement_position = tokens[0].position;
                ACTION* call = k_compile_command(&tokens[at]);
                if (!call || k_current_compile_frame() != before) {
                    k_set_error_pos(statement_position);
                    k_error(!call ? "compile-time command in assign??" : "command changed Cframe!!");
                }
                // The call was appended as a statement of its own. It is moved into the name's
                // slot as an object, and the end mark after it cuts off the argument tokens, so
                // the parser sees only '$x = object'.
                KPTR<ACTION> keep(call);
                call->Detach();
                k_set_object(call, &tokens[at]);
                tokens[at].position = call->position;
                tokens[at + 1].kind = kTokEndOfLine;
            }
        }
    }
    const std::int32_t position = tokens[0].position;
    KVAL* end = k_parse_expression(tokens, &frame->expression, &frame->expression_count);
    // The returned pointer is on the last item, so one is added: an end at index 3 gives four
    // slots.
    const int items = int(end - frame->expression) + 1;
    auto* expression = new ACTION(kActExpression, items);
    expression->position = position;
    k_move_vals(frame->expression, expression->slots, items);
    Append(expression);
    k_mark_interactive(expression);
    return true;
}

ACTION* k_compile_command(KVAL* first) {
    KCOMMAND* command = k_find_command(k_string_data(first));
    ACTION* action = kfile_action(first, command);
    Append(action);
    // An unknown name still files an action, but with no command there are no parameters to bind.
    if (!command)
        return action;
    k_bind_action(command, action);
    if (command->record && (command->record->flags & kCmdStatement)) {
        // The command has done its work by running, so its own action leaves the code while those
        // it emitted stay. Do not read `first` after RunNow: opening a loop or if frame frees the
        // tokens it points into.
        KPTR<ACTION> keep(action);
        RunNow(action);
        action->Detach();
        return nullptr;
    }
    return action;
}

void k_compile(PGM* program, const char* text) {
    CPLFRAME* before = k_current_compile_frame();
    // k_compile_program passes the program's own buffer, which needs no assignment. The source
    // must not change after this, because the frames point into it.
    if (text != program->source.c_str())
        program->source = text;
    CPLFRAME* frame = k_push_cplframe(kCplProgram);
    frame->program = program;
    frame->text = program->source.c_str();
    try {
        k_compile_block();
        k_renumber_locals(program);
    } catch (...) {
        // An error may leave several nested frames open. Popping back to the frame that was
        // current on entry lets a compile that was already under way go on with its own frame.
        while (k_current_compile_frame() != before && k_current_compile_frame() != k_base_compile_frame())
            k_pop_cplframe();
        throw;
    }
    while (k_current_compile_frame() != before && k_current_compile_frame() != k_base_compile_frame())
        k_pop_cplframe();
}

}  // namespace fw::titler
