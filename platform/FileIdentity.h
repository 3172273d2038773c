#pragma once
// Whether two names given on a command line mean the same file.

#include <string>

// True when something (file, directory, link, pipe) exists under the name,
// readable or not.
bool SnPathExists(const std::string &path);
// True when both names mean the same file: the same name, or the same device
// and inode, or, for a file that does not exist yet, the same directory and
// the same last component. Case is never folded: "a.wav" and "A.wav" are two
// files (on a case-folding file system the inode says they are one).
bool SnSameFile(const std::string &a, const std::string &b);
