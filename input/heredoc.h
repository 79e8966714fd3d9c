// Here-documents and temporary files.
#pragma once

struct IoAction;

void MarkHereDocument(char* word, IoAction* action);
void CollectHereDocuments();
void DeleteTempFiles(int area);
void DeletePendingHereFiles();
