/* The fault the programs must not have, on purpose: it imports the
 * multimedia library by bare name and loads every library named on its
 * command line by bare name. Run beside the planted libraries it shows that
 * they and their load-order overrides really take effect, and the import
 * check must refuse it. */
#include <windows.h>
#include <mmsystem.h>

int main(int argc, char** argv)
{
    int i;
    /* Never true; the reference alone puts the library in the import table. */
    if (argc > 1000)
        return (int)timeGetTime();
    for (i = 1; i < argc; ++i)
        LoadLibraryA(argv[i]);
    return 0;
}
