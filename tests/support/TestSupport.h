// Helpers for tests that work on real files, folders and the registry of the
// test prefix.
#pragma once

#include <windows.h>
#include <string>

// Releases the global engine and builds it afresh with its defaults.
void resetEngine();
// Initialises the engine from the product tables, as start-up does.
void initializeEngineAsStartup();

// A fresh, empty folder under the temporary folder; removed by removeTree.
std::string makeTempFolder(const char* name);
void removeTree(const std::string& path);
bool writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Windows path of the folders behind the test prefix's CD-ROM drives d:, e: and f:.
std::string testDrivesFolder();
// Folder of the running test program.
std::string programFolder();

// Deletes the product's key and, when empty, the maker's key.
void deleteRecordKeys();
