// "--help" and "--version": what a person typing the program's name first asks for.
#pragma once

#include <cstdio>

// The version line, "korvan-re 0.1.0".
const char* version_line();
// The bilingual help: switches, launcher commands and environment variables, with
// `program` as the name in the usage line.
void write_help(FILE* out, const char* program);
// When an argument is "--help"/"-h" or "--version", writes that text to `out` and gives
// the exit code 0; -1 otherwise (the run goes on).
int help_or_version(int argc, char** argv, FILE* out);
