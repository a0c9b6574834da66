/*
 * Holds the product's built-in names and file lists, and productTables packs them into the
 * engine's ProductTables. The lists are handed over as pointers to these arrays, each ended by a
 * null entry.
 */
#include "ProductTables.h"

const char windowClassName[] = "Velmora　セットアップ";
const char gameTitle[] = "Velmora";
const char makerName[] = "TALWICK";
const char shortName[] = "BRAXTOLE";
const char gameExecutable[] = "braxtole.exe";
const char registryKeyPath[] = "SOFTWARE\\TALWICK\\Velmora";
const char kProgramVersion[] = "1.0.1.1";

// Twelve names and the null entry that ends the list, hence 13 slots.
const char* const mainFileList[13] = {
    gameExecutable,
    "grd.pac",
    "vic.pac",
    "se.pac",
    "sse.pac",
    "mus.pac",
    "srp.pac",
    "ogg.dll",
    "vorbis.dll",
    "vorbisfile.dll",
    "readme.txt",
    "uninst.exe",
    nullptr,
};

const char* const extraFileList[7] = {
    "grd_2.pac", "vic_2.pac", "se_2.pac", "sse_2.pac", "mus_2.pac", "srp_2.pac", nullptr,
};

const char* const volumeLabelList[2] = {"BRAXTOLE", nullptr};

// In MiB: [0] before the options are chosen, [1] install type 2, [2] install
// type 1, [3] unused.
const DWORD requiredSizes[4] = {1500, 1500, 1500, 1500};

ProductTables productTables()
{
    // Zero-initialized, so any field not set below stays zero or null.
    ProductTables tables = {};
    tables.maker = makerName;
    tables.title = gameTitle;
    tables.folderName = shortName;
    tables.mainFiles = mainFileList;
    tables.extraFiles = extraFileList;
    tables.volumeLabels = volumeLabelList;
    // requiredSizes[3] is not read here.
    tables.requiredMegabytes = requiredSizes[0];
    tables.wholeMegabytes = requiredSizes[1];
    tables.withoutUninstallerMegabytes = requiredSizes[2];
    return tables;
}
