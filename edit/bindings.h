// The key-binding file: the editor's rows changed by name.
#pragma once

#include <string>

// The file's name: SHELL with its extension replaced by ".ini" (only "/"
// separates directories).
std::string BindingFileName(const char* shell);
// Reads the file named after SHELL; a missing file changes nothing.
void ReadKeyBindings();
// Applies one line of the file.  Gives whether it changed a row.
bool ApplyBindingLine(char* line);
// The start-up option -R asked for the file to be read before the first
// line is edited: reads it and clears the request.
void ReloadBindingsIfAsked();
