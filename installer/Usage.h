#pragma once
// The installer's usage text, written to the standard output.
void printUsage();
