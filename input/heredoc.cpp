// Placeholder here-document collector.
#include "input/heredoc.h"

void MarkHereDocument(char*, IoAction*) {}
void CollectHereDocuments() {}
void DeleteTempFiles(int) {}
void DeletePendingHereFiles() {}
