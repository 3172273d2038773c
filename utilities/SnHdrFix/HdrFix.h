#pragma once
// SnHdrFix: rewrites PCM WAVE files with a minimal standard header ("fmt " of
// 16 bytes and "data", every other chunk dropped). The new file is complete
// and flushed before it takes the old one's place in one rename.

#include <string>

// 0 or an error code: 101, 102, 105, 106, 107, 1001, 1004. The file is
// replaced only on 0.
int StandardizeHeader(const std::string &path);

// The whole program: returns the exit code.
int RunHdrFix(int argc, char **argv);
