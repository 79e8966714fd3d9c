// The function store and the copying of command trees.
#include "parse/functions.h"

#include <cstring>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "input/heredoc.h"
#include "input/lexer.h"
#include "parse/printer.h"
#include "parse/tree.h"
#include "vars/symbol_tree.h"

// Keeps shell function definitions beyond the command line that made them. DefineFunction copies
// the definition tree, enters a record for it in a symbol tree ordered by name, and moves the
// record and the tree's blocks to area 0. One walk, ForEachTreeBlock, serves both that move and
// the freeing. RemoveFunction takes a record out of the store at once, but while calls are running
// the freeing is left to the FunctionCallHold that ends last.
SymbolNode* FunctionStore = nullptr;

namespace {

// Insertion compares two records, lookup a bare name with a record. Both comparisons must order
// names alike, or a stored function would not be found.
int CompareRecords(const void* value, const void* nodeKey) {
    return std::strcmp(static_cast<const FunctionRecord*>(value)->tree->str,
                       static_cast<const FunctionRecord*>(nodeKey)->tree->str);
}

int CompareNameToRecord(const void* value, const void* nodeKey) {
    return std::strcmp(static_cast<const char*>(value), static_cast<const FunctionRecord*>(nodeKey)->tree->str);
}

// A letter first, then letters and digits ('_' counts as a letter), and
// not a reserved word; or a drive name, so that a function can stand in for
// the drive change ("c:").
bool ValidFunctionName(const char* name) {
    // Tested first, because the ':' of a drive name would fail the letter and digit loop below.
    if (name && IsDriveName(name)) return true;
    if (!name || !IsLetter(static_cast<unsigned char>(name[0]))) return false;
    for (const char* p = name; *p; ++p)
        if (!IsLetterOrDigit(static_cast<unsigned char>(*p))) return false;
    return LookupKeyword(name) == 0;
}

void MoveToPermanent(void* block) { SetArea(block, 0); }

// Copies a null-terminated pointer array together with what it points to. With actions set the
// elements are really IoAction pointers; the char** type only lets both kinds share the code.
char** CopyArray(char** array, bool actions) {
    if (!array) return nullptr;
    size_t n = 0;
    while (array[n]) ++n;
    auto** copy = static_cast<char**>(AllocOrReport((n + 1) * sizeof(char*)));
    if (!copy) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (actions) {
            auto* from = reinterpret_cast<IoAction*>(array[i]);
            auto* to = static_cast<IoAction*>(AllocOrReport(sizeof(IoAction)));
            if (!to) return nullptr;
            *to = *from;
            // The structure copy took over the old name pointer. Without a string of its own the
            // copy would share it with the source tree, and freeing both trees would free it
            // twice.
            if (from->name) to->name = CopyString(from->name);
            copy[i] = reinterpret_cast<char*>(to);
        } else {
            copy[i] = CopyString(array[i]);
        }
    }
    copy[n] = nullptr;
    return copy;
}

}  // namespace

TreeNode* CopyTree(TreeNode* tree) {
    if (!tree) return nullptr;
    auto* copy = static_cast<TreeNode*>(AllocOrReport(sizeof(TreeNode)));
    if (!copy) return nullptr;
    copy->type = tree->type;
    if (tree->str) copy->str = CopyString(tree->str);
    copy->words = CopyArray(tree->words, false);
    copy->ioact = reinterpret_cast<IoAction**>(CopyArray(reinterpret_cast<char**>(tree->ioact), true));
    copy->left = CopyTree(tree->left);
    copy->right = CopyTree(tree->right);
    return copy;
}

// Right links are followed by the loop and only left links by recursion, so a long right chain
// uses no extra stack.
void ForEachTreeBlock(TreeNode* tree, void (*operation)(void* block)) {
    while (tree) {
        if (tree->str) operation(tree->str);
        if (tree->words) {
            for (char** w = tree->words; *w; ++w) operation(*w);
            operation(tree->words);
        }
        if (tree->ioact) {
            for (IoAction** io = tree->ioact; *io; ++io) {
                if ((*io)->name) operation((*io)->name);
                operation(*io);
            }
            operation(tree->ioact);
        }
        ForEachTreeBlock(tree->left, operation);
        // Read before the node is handed over, since the operation may free it.
        TreeNode* right = tree->right;
        operation(tree);
        tree = right;
    }
}

namespace {
// Calls operation on every here-document redirection of a tree.
void ForEachHereAction(TreeNode* tree, void (*operation)(IoAction* action)) {
    for (; tree; tree = tree->right) {
        if (tree->ioact)
            for (IoAction** io = tree->ioact; *io; ++io)
                if (((*io)->flags & IO_HERE) && (*io)->name) operation(*io);
        ForEachHereAction(tree->left, operation);
    }
}

// Works on the copied tree, whose name strings are its own, so freeing the old name leaves the
// command line's tree intact.
void KeepBody(IoAction* action) {
    char* kept = KeepHereBody(action->name);
    Free(action->name);
    action->name = kept;
}

void ReleaseBody(IoAction* action) { ReleaseHereBody(action->name); }

void FreeRecord(FunctionRecord* record) {
    InterruptGuard hold;
    // The bodies go first, because releasing them reads the action names that the next step frees.
    ForEachHereAction(record->tree, ReleaseBody);
    ForEachTreeBlock(record->tree, Free);
    Free(record);
}
}  // namespace

bool DefineFunction(TreeNode* tree) {
    const char* name = tree->str;
    if (!ValidFunctionName(name)) {
        // The name as it was written, not in the lexer's marked form.
        ReportFailure("%s: %s\n", name ? PlainOf(name).c_str() : "", "Invalid function name");
        return false;
    }
    auto* record = static_cast<FunctionRecord*>(AllocOrReport(sizeof(FunctionRecord)));
    if (!record) return false;
    // The store keeps a copy: the definition node stays part of the command
    // tree that holds it, which may run it again (a loop) or be freed.
    TreeNode* copy = CopyTree(tree);
    // The older definition is still in the store here, so this return leaves it usable.
    if (!copy) {
        Free(record);
        return false;
    }
    RemoveFunction(copy->str);
    InterruptGuard hold;
    record->tree = copy;
    record->traced = 0;
    record->removed = 0;
    record->calls = 0;
    SymbolNode* node = SymbolInsert(record, &FunctionStore, CompareRecords);
    // No node, or a node holding another record, means this record was not stored, so it and its
    // tree are freed here.
    if (!node || node->key != record) {
        ForEachTreeBlock(copy, Free);
        Free(record);
        return false;
    }
    SetArea(record, 0);
    // Must precede the move to area 0, so that the names KeepBody puts in are moved along with the
    // other blocks.
    ForEachHereAction(copy, KeepBody);
    ForEachTreeBlock(copy, MoveToPermanent);
    return true;
}

FunctionRecord* FindFunction(const char* name) {
    SymbolNode* node = SymbolFind(name, &FunctionStore, CompareNameToRecord);
    return node ? static_cast<FunctionRecord*>(node->key) : nullptr;
}

void RemoveFunction(const char* name) {
    FunctionRecord* record = FindFunction(name);
    if (!record) return;
    InterruptGuard hold;
    SymbolDelete(name, &FunctionStore, CompareNameToRecord);
    if (record->calls)
        record->removed = 1;
    else
        FreeRecord(record);
}

FunctionCallHold::FunctionCallHold(FunctionRecord* record) : record_(record) { ++record_->calls; }

FunctionCallHold::~FunctionCallHold() {
    // When a function calls itself once and is removed in the inner call, calls is 2: the inner
    // end makes it 1 and frees nothing, the outer end makes it 0 and frees the record.
    if (--record_->calls == 0 && record_->removed) FreeRecord(record_);
}

void ListFunctions() {
    SymbolForEach(FunctionStore, [](void* key) { PrintFunction(static_cast<FunctionRecord*>(key)->tree); });
}
