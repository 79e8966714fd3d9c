// The key-binding file.
//
// Each line names a row of EditorTable and gives its values:
//     name = first [second]
// with "#" starting a comment.  Besides "=" standing alone, the "=" may be
// attached to the end of the name ("Left= 0 75") or to the front of the
// first value ("Left =0 75"); a name and value joined in one word
// ("Left=0 75") is not taken.  Values are decimal, "0x" hexadecimal or octal with a leading
// "0", and only their low 8 bits are kept.  Lines that fit none of this
// are passed over without a word.
#include "edit/bindings.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/options.h"
#include "edit/editor_table.h"
#include "input/files.h"
#include "vars/variables.h"

namespace {

constexpr size_t BINDING_BUFFER = 200;

bool IsWordBlank(char c) { return c == ' ' || c == '\t'; }

// A whole word as a number in C notation.
bool ConvertValue(const char* word, long* value) {
    if (!*word) return false;
    errno = 0;
    char* end;
    long v = std::strtol(word, &end, 0);
    if (*end || errno) return false;
    *value = v;
    return true;
}

}  // namespace

std::string BindingFileName(const char* shell) {
    std::string name = shell ? shell : "";
    size_t slash = name.rfind('/');
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= from) name.resize(dot);
    return name + ".ini";
}

bool ApplyBindingLine(char* line) {
    if (char* cut = std::strchr(line, '\n')) *cut = '\0';
    if (char* cut = std::strchr(line, '#')) *cut = '\0';
    std::vector<char*> words;
    for (char* p = line; *p;) {
        while (IsWordBlank(*p)) *p++ = '\0';
        if (!*p) break;
        words.push_back(p);
        while (*p && !IsWordBlank(*p)) ++p;
    }
    if (words.size() < 2) return false;
    bool equals = false;
    size_t nameLength = std::strlen(words[0]);
    if (words[0][nameLength - 1] == '=') {
        words[0][nameLength - 1] = '\0';
        equals = true;
    } else if (words.size() < 3) {
        return false;
    }
    if (std::strcmp(words[1], "=") == 0) {
        words.erase(words.begin() + 1);
        equals = true;
    } else if (!equals && words[1][0] == '=') {
        ++words[1];  // "name =value"
        equals = true;
    }
    if (!equals) return false;
    int row = FindEditorRow(words[0]);
    if (row < 0) return false;
    size_t values = words.size() - 1;
    if (values < 1) return false;
    long first, second = 0;
    if (!ConvertValue(words[1], &first)) return false;
    if (values == 2 && !ConvertValue(words[2], &second)) return false;
    EditorTable[row].first = static_cast<uint8_t>(first & 0xff);
    EditorTable[row].second = static_cast<uint8_t>(second & 0xff);
    return true;
}

void ReadKeyBindings() {
    const char* shell = GetValue("SHELL", false);
    std::string name = BindingFileName(shell);
    size_t size = BINDING_BUFFER;
    if (std::strlen(shell) + 5 > size) size = std::strlen(shell) + 5;
    int fd = OpenFile(false, name.c_str(), O_RDONLY | OPEN_TEXT, 0);
    if (fd < 0) return;
    // Lines are taken in pieces of the buffer's size.
    std::vector<char> buffer(size + 1);
    size_t used = 0;
    char chunk[512];
    long n;
    auto apply = [&] {
        buffer[used] = '\0';
        ApplyBindingLine(buffer.data());
        used = 0;
    };
    while ((n = ReadFile(fd, chunk, sizeof chunk)) > 0) {
        for (long i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                apply();
                continue;
            }
            buffer[used++] = chunk[i] == '\0' ? ' ' : chunk[i];
            if (used == size - 1) apply();
        }
    }
    if (used > 0) apply();
    CloseFile(fd, true);
}

void ReloadBindingsIfAsked() {
    if (!State.reloadBindings) return;
    State.reloadBindings = 0;
    ReadKeyBindings();
}
