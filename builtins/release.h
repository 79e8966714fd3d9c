// The release banner, which ver prints and an interactive start shows.
#pragma once

#include <cstdio>

void PrintRelease(FILE* file);
