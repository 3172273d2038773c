#include "tools/common/ToolHelp.h"

std::string OutputChannelsHelp() { return "-co out_channels  number of output channels"; }
