#pragma once
// INI-style settings files. Every call reads the file anew. Sections and keys
// are compared without regard to case; blanks, tabs and CR are trimmed;
// lines starting with ';' and a UTF-8 byte-order mark are skipped. A missing
// file, section or key gives the default. Of several sections of one name
// only the first counts, for reads and writes alike. Only a regular file of
// at most 1 MiB is read (anything else counts as no file), and lines longer
// than 4096 bytes are skipped.

#include <string>

// "$HOME/<name>", or "/etc/<name>" when HOME is unset or empty.
std::string SnSettingsPath(const std::string &name);

// A value read as an integer the way the Windows profile functions read it:
// an optional sign, then the digits up to the first other character
// ("48000 ; studio rate" is 48000, "48k" is 48). `none`: the value does not
// start with a number; `beyond`: the number is outside the range of an int.
enum class TProfileInt { number, none, beyond };
TProfileInt SnParseProfileInt(const std::string &value, int &number);

// Integer value as SnParseProfileInt reads it; text that is not a number
// gives 0, as the Windows profile functions do; a missing key, or a number
// beyond the range of an int, gives the default.
int SnGetProfileInt(const std::string &file, const std::string &section,
                    const std::string &key, int defaultValue);
std::string SnGetProfileString(const std::string &file, const std::string &section,
                               const std::string &key, const std::string &defaultValue);
// Writes or replaces one key (creating file and section as needed); the file
// is replaced atomically. Returns false when it cannot be written, or when
// the file is there but is not one the reader would read.
bool SnWriteProfileString(const std::string &file, const std::string &section,
                          const std::string &key, const std::string &value);
