#pragma once
// SnList: technical information of WAVE files, as label-and-value blocks or
// as tab-separated table rows.

#include <cstdint>
#include <string>

#include "utilities/common/WaveInfo.h"

// "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}" of a GUID as stored.
std::string FormatGuid(const uint8_t *guid);

// One file block (without the empty line that follows it in a listing).
std::string PrintListFormat(const std::string &name, const TWaveStatistics *stats, uint64_t dataSize,
                            double rate, const TWaveFormat *format);
// One table row, after the header line when `header` is set.
std::string PrintTableFormat(const TWaveStatistics *stats, uint64_t dataSize, bool header, double rate,
                             const std::string &name, const TWaveFormat *format);

// The whole program: returns the exit code.
int RunList(int argc, char **argv);
