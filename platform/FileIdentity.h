#pragma once
// Whether two names given on a command line mean the same file.

#include <string>

// True when something (file, directory, link, pipe) exists under the name,
// readable or not.
bool SnPathExists(const std::string &path);
// True when both names mean the same file: the same name, or the same device
// and inode, or, for a file that does not exist yet, the same directory and
// the same last component (a dangling symbolic link counts as the file it
// would create). Case is never folded: "a.wav" and "A.wav" are two
// files (on a case-folding file system the inode says they are one).
bool SnSameFile(const std::string &a, const std::string &b);
// True when the name opens the very file that this process's standard
// input (fd 0) or standard output (fd 1) is open on: "/dev/stdout",
// "/proc/self/fd/1", or the file, pipe or terminal the shell connected it
// to. Compared by device and inode, so a closed descriptor or a name that
// does not exist is never the standard stream.
bool SnIsStandardInput(const std::string &path);
bool SnIsStandardOutput(const std::string &path);
// True when writing to the name cannot destroy data that is there: a pipe,
// socket or character device, or an empty regular file.
bool SnIsStreamOrEmpty(const std::string &path);
