// File copy and the update run. (Interim: the update run is being written.)
#include "SetupEngine.h"

BYTE copyBuffer[kCopyChunk];

void SetupEngine::runUpdate()
{
}
