// Finds the installation as start-up does and prints what it found, so that
// tests can run it from any folder: a drive root, folders with trail bytes.
#include "Installation.h"
#include "ProductTables.h"

#include <cstdio>

int main()
{
    Product product;
    if (!makeProduct(productTables(), &product))
        return 1;
    Installation found = findInstallation(product, SourceSearch::discThenProgramFolder);
    printf("sourceDir=%s\n", found.source);
    printf("installed=%d\n", found.installed ? 1 : 0);
    return 0;
}
