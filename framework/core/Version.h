#pragma once
// Build stamp every program prints in its banner.
#define SN_BUILD_STAMP " (build: Mar 29 2016)"
