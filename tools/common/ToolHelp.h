#pragma once
// Usage lines that several tools share.

#include <string>

// "-co out_channels  number of output channels".
std::string OutputChannelsHelp();
