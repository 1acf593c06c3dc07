/*
 * Writes variables and the objects they hold back as K statements into the learn document, and
 * answers whether commands may be recorded at present. learn() clears old marks, hands the chosen
 * variables to a Listing, and puts the declaration line on top last, when the marks show which
 * symbols were listed. Listing walks arguments and children recursively and sends its lines
 * through AppendLearnLine. The current document and the suppression value are shared by all
 * callers here, and the written marks live on the objects themselves, so they must be cleared on
 * every way out.
 */
#include "titler/klang/recorder.h"

#include <cstdio>
#include <map>
#include <vector>

#include "titler/klang/action.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/program.h"
#include "titler/klang/text_form.h"
#include "titler/klang/sysvar.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

// Optional hook for references that the document holds; while it is null, SharedBeyondItsParent
// counts none.
int (*g_document_references)(const KOBJ*) = nullptr;

}  // namespace

namespace {

// Has two uses: on a listed object it means "already written" and is cleared by the Listing
// destructor; on a global symbol it means "goes into the global line" and is cleared by learn().
constexpr std::uint32_t kObjWritten = 0x04;
constexpr std::uint32_t kFrameLearningMark = 0x100;
constexpr int kMaxDepthSteps = 8;

LearnDocument* g_learn_document = nullptr;
int g_suppressed = 0;

std::int32_t* RecordingStorage() {
    // The lookup runs once and its result is kept, even a null one, so the variable must exist
    // before the first call.
    static SYSVAR* const record = sysvar_lookup("@recording", 0);
    return record ? static_cast<std::int32_t*>(record->storage) : nullptr;
}

bool RecordingSwitch() {
    const std::int32_t* value = RecordingStorage();
    return value && *value != 0;
}

// Stored K text: a program read from a file.
bool RunsStoredText() {
    KFRAME* frame = k_current_frame();
    KCOMMAND* command = frame ? frame->command.get() : nullptr;
    PGM* program = command && command->owned ? command->owned->program.get() : nullptr;
    return program && !program->file_name.empty();
}

std::string PaddedName(const std::string& name) {
    // Pads to eight columns so that the equals signs of short names line up: "$box" gets four
    // blanks before " = ".
    char head[16];
    std::snprintf(head, sizeof head, "%-8s", name.c_str());
    return std::string(head) + " = ";
}

std::string Indent(int depth) {
    // Depth 7 gives seven tabs; from depth 8 on the line gets a single one.
    return std::string(std::size_t(depth >= kMaxDepthSteps ? 1 : depth), kSepTab);
}

// One listing: the objects it wrote, so that their marks can be cleared.
class Listing {
public:
    // Also runs when an error leaves learn() midway. _written keeps the objects alive until here,
    // so the marks can still be reached.
    ~Listing() {
        for (auto& object : _written)
            object->ClearFlags(kObjWritten);
    }

    void Variable(const std::string& name, VAR* variable) {
        // A variable with elements is written only through them, recursively: element 2 of element
        // 1 of $a comes out as "$a[1][2]".
        if (variable->FirstChild()) {
            for (KNODE* child = variable->FirstChild(); child; child = child->Next())
                if (auto* element = dynamic_cast<VAR*>(child))
                    Variable(name + "[" + std::to_string(element->index) + "]", element);
            return;
        }
        Value(name, &variable->value);
    }

    void Value(const std::string& name, const KVAL* value) {
        if (value->kind == kObject && value->u.object) {
            // Written already: this variable names the earlier one.
            if (auto known = _names.find(value->u.object); known != _names.end()) {
                AppendLearnLine(PaddedName(name) + known->second, false, false);
                return;
            }
            Object(value->u.object, 0, name, true);
            return;
        }
        std::string line = PaddedName(name);
        if (value->kind == kUndefined) {
            line += "@noval";
        } else if (value->kind == kString) {
            std::string text = k_string_data(value);
            QuoteText(text);
            line += text;
        } else if (value->kind == kInt || value->kind == kReal) {
            line += k_text(value);
        } else {
            // Reached by the remaining kinds, and by an object value whose pointer is null.
            line += "???";
        }
        AppendLearnLine(line, false, false);
    }

    // `listing_refs`: references that the listing itself holds (the creating call being written).
    void Object(KOBJ* object, int depth, const std::string& prefix, bool as_value, int listing_refs = 0) {
        if ((object->Flags() & kObjWritten) && !as_value)
            return;
        if (!(object->Flags() & kObjWritten)) {
            // Marked before the arguments and children are visited, so that a reference back to
            // this object ends the recursion instead of looping.
            object->SetFlags(kObjWritten);
            _written.emplace_back(object);
        }
        KPTR<ACTION> action(object->MakeAction());
        if (!action)
            return;
        KCOMMAND* command = action->Command();
        // Objects used as arguments are listed first, so that a name given to one of them stands
        // above the call that uses it. Nested ACTIONs are not listed as objects, and arguments
        // equal to the parameter's named default are left out.
        for (int i = 1; command && i < action->slot_count && action->slots[i].kind != kEndOfElements; ++i) {
            const KVAL& slot = action->slots[i];
            if (slot.kind != kObject || !slot.u.object || dynamic_cast<ACTION*>(slot.u.object))
                continue;
            if (DefaultNamesEqualObject(command->Param(slot.param_index), slot.u.object))
                continue;
            Object(slot.u.object, depth, "", false, 1);
        }
        std::string line = Indent(depth);
        std::string name = prefix;
        if (name.empty())
            name = ObjectName(object, false);
        // The name is settled in this order: the variable being listed, the object's own name,
        // then a generated one if the object is referenced from elsewhere. Otherwise the call is
        // written without an assignment.
        if (name.empty() && SharedBeyondItsParent(object, listing_refs))
            name = GeneratedName(object);
        if (!name.empty()) {
            line += PaddedName(name);
            // emplace keeps the first name, so later variables holding this object refer to that
            // one.
            _names.emplace(object, name);
        }
        std::string call;
        CommandStatementText(kBreakableBlanks, action.get(), call);
        line += call;
        AppendLearnLine(line, false, false);
        auto* node = dynamic_cast<KNODE*>(object);
        if (!node || !node->FirstChild())
            return;
        AppendLearnLine(Indent(depth) + "{", false, false);
        for (KNODE* child = node->FirstChild(); child; child = child->Next()) {
            // A child already written elsewhere in the listing is attached by name rather than
            // created a second time.
            if (child->Flags() & kObjWritten) {
                AppendLearnLine(Indent(depth + 1) + "attach " + ObjectName(child, false), false, false);
                continue;
            }
            Object(child, depth + 1, "", false);
        }
        AppendLearnLine(Indent(depth) + "}", false, false);
    }

private:
    static bool DefaultNamesEqualObject(KPARAM* param, KOBJ* object) {
        if (!param || !param->record || !(param->record->flags & kParNamedDefault))
            return false;
        KVAL value;
        k_default_argument(param, &value);
        // Compares by IsEqual, not by identity, so an equal copy of the default counts as the
        // default.
        return value.kind == kObject && value.u.object && value.u.object->IsEqual(object);
    }

    static bool SharedBeyondItsParent(KOBJ* object, int listing_refs) {
        auto* node = dynamic_cast<KNODE*>(object);
        // The list of written objects holds one reference too.
        int references = object->RefCount() - 1 - listing_refs - (node && node->Parent() ? 2 : 0) -
                         (g_document_references ? g_document_references(object) : 0);
        return std::max(references, 1) > 1;
    }

    static std::string GeneratedName(KOBJ* object) {
        KREGISTRATION* registration = object->GetRegistration();
        std::string type;
        object->GetTypeName(type);
        for (;;) {
            // Counts up per registration until a name is free in the global symbols: with type "X"
            // and $X1 taken, the result is $X2.
            const std::string name = "$" + type + std::to_string(++registration->name_counter);
            if (symlist_find(global_symlist(), name.c_str()))
                continue;
            KSYM* symbol = k_make_symbol(name.c_str(), kSymGlobal);
            // The name becomes a real global variable holding the object, so it also works in the
            // running session.
            KVAL held(object);
            k_assign_variable(k_symbol_value(symbol), &held);
            return name;
        }
    }

    std::vector<KPTR<KOBJ>> _written;
    std::map<const KOBJ*, std::string> _names;
};

void ListSysvar(Listing& listing, const char* name) {
    const std::string text = std::string("@") + name;
    SYSVAR* record = sysvar_lookup(text.c_str(), 0);
    if (!record)
        k_param_error(KRoutineOf<&klearn::learn>, 0, "Undefined system variable %s", name);
    const bool indexed = record->flags & kSysArray;
    for (int index = indexed ? record->lowest : 0; index <= (indexed ? record->highest : 0); ++index) {
        // k_get_sysvar takes no index; the element is chosen through the record's current field. A
        // plain variable makes one pass with index 0.
        record->current = std::uint16_t(index);
        KVAL value;
        k_get_sysvar(record, &value);
        listing.Value(indexed ? text + "[" + std::to_string(index) + "]" : text, &value);
    }
}

}  // namespace

std::string EditorLines(const std::string& text) {
    std::string wrapped = text;
    // Wrapping comes first, so that the line breaks it adds are also turned into "\r\n" below.
    WrapText(wrapped, kWrapWidth);
    std::string ended;
    ended.reserve(wrapped.size());
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        const char c = wrapped[i];
        if (c == '\r' || c == '\n') {
            ended += "\r\n";
            // Skips the second half of a "\r\n" pair, which would otherwise become two line ends.
            if (c == '\r' && i + 1 < wrapped.size() && wrapped[i + 1] == '\n')
                ++i;
        } else {
            ended += c;
        }
    }
    return ended;
}

void LearnBuffer::InsertLine(const std::string& text, bool add_line_end, bool) {
    std::string line = EditorLines(text);
    // Empty text adds nothing, not even a line end, whereas PrependLine puts in an empty line for
    // it.
    if (line.empty())
        return;
    if (add_line_end)
        line += "\r\n";
    _text += line;
}

void LearnBuffer::PrependLine(const std::string& text) { _text.insert(0, EditorLines(text) + "\r\n"); }

void SetLearnDocument(LearnDocument* document) {
    g_learn_document = document;
}
LearnDocument* GetLearnDocument() {
    return g_learn_document;
}

void SetRecording(bool on) {
    if (std::int32_t* value = RecordingStorage())
        *value = on ? 1 : 0;
}

bool IsRecording() {
    // All three must hold: the switch is on, nothing suppresses recording, and the current frame
    // is not running a program read from a file.
    return RecordingSwitch() && g_suppressed == 0 && !RunsStoredText();
}

bool CanRecordCommand() {
    KFRAME* frame = k_current_frame();
    // Leaves the recording switch out, but also refuses while the current frame has something
    // pending.
    return g_suppressed == 0 && !RunsStoredText() && !(frame && frame->pending);
}

bool IsRecordSuppressed() { return g_suppressed != 0; }

int SetRecordSuppressed(int value) {
    // Sets a value rather than counting, so nested callers must put back the returned one when
    // they finish.
    const int previous = g_suppressed;
    g_suppressed = value;
    return previous;
}

bool k_is_learning() {
    KFRAME* frame = k_current_frame();
    // Looks at the current frame only; the mark that learn() sets on its own frame is not seen
    // from another frame.
    return frame && (frame->flags & kFrameLearningMark);
}

void AppendLearnLine(const std::string& text, bool only_when_recording, bool scroll) {
    // Listings pass false for only_when_recording, so they are written even when recording is off.
    // Without a document the line is dropped.
    if (text.empty() || (only_when_recording && !IsRecording()) || !g_learn_document)
        return;
    g_learn_document->InsertLine(text, true, scroll);
}

void PrependLearnLine(const std::string& text) {
    if (g_learn_document)
        g_learn_document->PrependLine(text);
}

namespace klearn {

std::int32_t learn(std::int32_t list_count, std::int32_t, std::int32_t vars, const char* string,
                   std::int32_t clear, std::int32_t declare, KVAL* first) {
    const bool has_string = string && *string;
    // Decided before the clear, so a call with nothing to list leaves the document as it was.
    if (list_count == 0 && !vars && !has_string)
        return 0;
    if (clear && g_learn_document)
        g_learn_document->DeleteContents();
    // Marks left on symbols would put variables into the global line that this call did not list.
    for (KNODE* child = global_symlist()->FirstChild(); child; child = child->Next())
        child->ClearFlags(kObjWritten);
    // Restarts the generated names, so each call numbers from 1 again, apart from names already
    // taken.
    for (KREGISTRATION* registration = FirstRegistration(); registration; registration = registration->next)
        registration->name_counter = 0;
    KFRAME* frame = k_current_frame();
    frame->flags |= kFrameLearningMark;
    try {
        Listing listing;
        auto write_symbol = [&](KSYM* symbol) {
            symbol->SetFlags(kObjWritten);  // declared
            listing.Variable(symbol->name, k_symbol_value(symbol));
        };
        if (vars)
            for (KNODE* child = global_symlist()->FirstChild(); child; child = child->Next())
                if (auto* symbol = dynamic_cast<KSYM*>(child))
                    write_symbol(symbol);
        for (int i = 0; i < list_count; ++i) {
            const KVAL* item = &first[i];
            const char* name = item->kind == kString ? k_string_data(item) : nullptr;
            // The code below depends on k_param_error not returning, since a null name is used
            // right after it.
            if (!name || (name[0] != '@' && name[0] != '$'))
                k_param_error(KRoutineOf<&klearn::learn>, 0, "Must be a variable");
            if (name[0] == '@') {
                ListSysvar(listing, name + 1);
                continue;
            }
            auto* symbol = dynamic_cast<KSYM*>(k_find_symbol(name));
            if (!symbol)
                k_param_error(KRoutineOf<&klearn::learn>, 0, "Undefined symbol %s", name);
            write_symbol(symbol);
        }
        if (has_string)
            AppendLearnLine(string, false, false);
        // Has to follow the listing, because only then is every listed symbol marked. The line
        // goes to the top so that the declarations precede the assignments.
        if (declare && g_learn_document && g_learn_document->TextLength() > 0) {
            std::string line = "global";
            for (KNODE* child = global_symlist()->FirstChild(); child; child = child->Next())
                if (auto* symbol = dynamic_cast<KSYM*>(child); symbol && (symbol->Flags() & kObjWritten))
                    line += kSepBlank + symbol->name;
            PrependLearnLine(line);
        }
    } catch (...) {
        // By now the Listing is destroyed and has cleared its objects; the frame and symbol marks
        // remain to be undone before the error goes on.
        frame->flags &= ~kFrameLearningMark;
        for (KNODE* child = global_symlist()->FirstChild(); child; child = child->Next())
            child->ClearFlags(kObjWritten);
        throw;
    }
    for (KNODE* child = global_symlist()->FirstChild(); child; child = child->Next())
        child->ClearFlags(kObjWritten);
    if (g_learn_document)
        g_learn_document->CaretToEnd();
    return 1;
}

}  // namespace klearn

namespace {

// The list comes first: the five parameters after it follow its values.
void UnpackLearn(KVAL* slots, int n) {
    // With two list values, slots 0 and 1 are the list and slots 2 to 6 the parameters. The result
    // goes into slot 0 only after the call, as that slot still holds an argument until then.
    const std::int32_t result =
        klearn::learn(n, k_int(&slots[n]), k_int(&slots[n + 1]),
                      slots[n + 2].kind == kString ? k_string_data(&slots[n + 2]) : nullptr,
                      k_int(&slots[n + 3]), k_int(&slots[n + 4]), &slots[0]);
    k_set_int(result, &slots[0]);
}

}  // namespace

void InstallLearnHandlers() {
    InstallCommandHandler("learn", UnpackLearn, KRoutineOf<&klearn::learn>, nullptr, int(kTypeInt));
}

}  // namespace fw::titler

namespace fw::titler {

void SetDocumentReferenceCounter(int (*counter)(const KOBJ* object)) { g_document_references = counter; }

}  // namespace fw::titler
