// An installed game and an update medium beside copies of update.exe and
// setup.exe, for the tests that start the real programs over a real
// installation: {root}\{programs}\update.exe, setup.exe and BRAXTOLE (the
// update folder), the game's files in an install folder below root, and the
// installation record naming it. The folders may be longer than a path
// buffer holds.
#pragma once

#include "ExpectedBox.h"
#include "TestSupport.h"
#include "UiDriver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

class GatedMedium;

class GameInstallation : public ::testing::Test {
protected:
    // Names of the folders: root below the temporary folder, the programs'
    // folder and the install folder below root.
    GameInstallation(const char* rootName, const std::string& programsName,
                     const std::string& installName);
    void SetUp() override;
    void TearDown() override;

    // The programs in folder, the update folder beside them.
    void placePrograms(const std::string& folder);
    // The programs and the new files of names on the medium that gated
    // serves through FUSE, the programs' and the update folder's paths
    // leading through it. False, with the reason, where this machine cannot
    // serve it.
    bool carryOnGatedMedium(GatedMedium& gated, const std::vector<std::string>& names,
                            std::string& skipReason);
    // The install folder made and recorded.
    void useInstallFolder(const std::string& folder);
    std::string installed(const std::string& name) const;
    std::string carried(const std::string& name) const;

    static std::string oldContent(const std::string& name);
    std::string newContent(const std::string& name) const;
    void installOld(const std::vector<std::string>& names);
    void carryNew(const std::vector<std::string>& names);

    // Starts update.exe and waits for its dialog; null when none shows.
    HWND startUpdate();
    // update.exe started, Update pressed, the one box the run shows checked
    // and closed, the program's end with the expected exit code.
    void runUpdateExpecting(const ExpectedBox& box, DWORD expectedCode,
                            uidriver::MessageBoxInfo* seen = nullptr);

    void expectReplaced(const std::string& name);
    void expectOld(const std::string& name);
    // The listed files before the one named are new, it and every later one old.
    void expectReplacedBefore(const std::string& failing);
    // Every listed file and what else the test put there: no temporary file
    // is left behind.
    void expectOnlyListedFiles(const std::vector<std::string>& others = {});

    std::string root, programFolder, updateFolder, updateExe, setupExe, installFolder;
    // The one file whose new content is large, patterned bytes.
    std::string bigName = "grd.pac";
    size_t bigSize = 5 * 65536 + 123;
    // Set by tests that stamp the files with these times and check them
    // afterwards; their folders must fit a path buffer.
    bool stampsTimes = false;
    Times oldTimes = {fileTime(2003, 1, 1, 12), fileTime(2003, 1, 2, 12), fileTime(2003, 1, 3, 12)};
    Times newTimes = {fileTime(2004, 5, 6, 12), fileTime(2004, 7, 8, 12), fileTime(2004, 6, 7, 12)};
    uidriver::Program update, setup, other;

private:
    // Wine keeps no creation times; where the platform keeps them they are
    // checked too.
    bool keepsCreationTimes();

    std::string rootName, programsName, installName;
};
