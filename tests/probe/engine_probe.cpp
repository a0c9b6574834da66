// Initialises the engine as start-up does and prints what it found, so that
// tests can run it from any folder: a drive root, folders with trail bytes.
#include "ProductTables.h"
#include "SetupEngine.h"

#include <cstdio>

int main()
{
    mainFileList[kSlotGame] = gameExecutable;
    engine.initialize(mainFileList, extraFileList, volumeLabelList, nullptr, nullptr, makerName,
                      gameTitle, shortName, requiredSizes[0]);
    printf("sourceDir=%s\n", engine.sourceDir);
    printf("moduleDir=%s\n", engine.moduleDir);
    printf("installed=%ld\n", engine.installed);
    return 0;
}
