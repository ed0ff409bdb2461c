// The sample data files the cases read and write, made once per run in a directory of their own.
#pragma once

#include <string>

// Makes the directory and its sample files on first use (with the sample-data tool built beside
// the editor) and makes it the current directory; it is removed when the run ends.
void bench_enter_sample_directory();
