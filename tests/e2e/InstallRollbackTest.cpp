// setup.exe installing where a game already is, and with a source it must
// not take: a record whose source folder was tampered with, an earlier game
// without a record, a program folder so deep that its own path does not fit.
// Whatever the run meets, the earlier game's files end as they were, byte for
// byte, or replaced by a completed install; no aside copy stays behind.
#include "FaultCampaign.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupInstallation.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

using namespace campaign;
using namespace setuptext;

namespace {

// What a folder holds: each name with its content and whether it is read-only.
struct FileState {
    std::string content;
    bool readOnly;
    bool operator==(const FileState& other) const
    {
        return content == other.content && readOnly == other.readOnly;
    }
};
typedef std::map<std::string, FileState> FolderState;

FolderState folderState(const std::string& folder)
{
    FolderState state;
    for (const std::string& name : folderContents(folder)) {
        std::string path = folder + "\\" + name;
        DWORD attributes = GetFileAttributesA(path.c_str());
        state[name] = {readFile(path), (attributes & FILE_ATTRIBUTE_READONLY) != 0};
    }
    return state;
}

// Names the differences, contents by their size only.
std::string describeDifference(const FolderState& expected, const FolderState& seen)
{
    std::string text;
    for (const auto& file : expected) {
        auto found = seen.find(file.first);
        if (found == seen.end())
            text += "  missing: " + file.first + "\n";
        else if (!(found->second == file.second))
            text += "  changed: " + file.first + " (" + std::to_string(file.second.content.size()) +
                    " bytes, now " + std::to_string(found->second.content.size()) + ")\n";
    }
    for (const auto& file : seen) {
        if (!expected.count(file.first))
            text += "  added: " + file.first + "\n";
    }
    return toUtf8(text);
}

::testing::AssertionResult holdsExactly(const std::string& folder, const FolderState& expected)
{
    FolderState seen = folderState(folder);
    if (seen == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << toUtf8(folder) << ":\n"
                                         << describeDifference(expected, seen);
}

// A copy of setup.exe beside a BRAXTOLE folder with the main list, the
// default install folder, the record and the start menu clean.
class InstallRollback : public SetupInstallation {
protected:
    InstallRollback() : SetupInstallation("velmora-install-rollback", "セットアップ") {}

    // An earlier game in the default install folder: the listed files but
    // four of the main list, every other one read-only as a copy from a
    // CD-ROM is, and a save of the player's.
    FolderState placeEarlierGame()
    {
        const std::set<std::string> absent = {"grd.pac", "se.pac", "mus.pac", "ogg.dll"};
        EXPECT_TRUE(createLongPathFolders(kDefaultInstallDir));
        int n = 0;
        for (const std::string& name : everyListedName()) {
            if (absent.count(name))
                continue;
            std::string path = std::string(kDefaultInstallDir) + "\\" + name;
            EXPECT_TRUE(writeFile(path, "earlier " + name)) << name;
            if (n++ % 2)
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        }
        EXPECT_TRUE(writeFile(std::string(kDefaultInstallDir) + "\\save.dat", "progress"));
        return folderState(kDefaultInstallDir);
    }

    // The earlier game with every main-list file replaced by the source's.
    FolderState completedOver(const FolderState& earlier) const
    {
        FolderState state = earlier;
        for (const std::string& name : mainListNames())
            state[name] = {readFile(source(name)), false};
        return state;
    }

    // Aborts the copy once the status line names the file.
    void abortDuring(const char* name)
    {
        ASSERT_TRUE(waitForStatus(name));
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
    }
};

} // namespace

// A working game whose record holds a source folder that is empty or
// relative: the record counts as not installed and setup offers the install,
// from the source beside it, never from nothing. The install completes over
// the game and records its real source; one that fails leaves the game's
// files and the record as they were.
namespace {

struct TamperedSourceCase {
    const char* what;
    const char* recordedSource;
    bool sourceComplete;
};
const TamperedSourceCase kTamperedSourceCases[] = {
    {"empty source, install completes", "", true},
    {"relative source, install completes", "BRAXTOLE", true},
    {"empty source, the last source file missing", "", false},
    {"relative source, the last source file missing", "BRAXTOLE", false},
};

class InstallRollbackTamperedSource
    : public InstallRollback,
      public ::testing::WithParamInterface<TamperedSourceCase> {};

} // namespace

TEST_P(InstallRollbackTamperedSource, TamperedSourceInTheRecordOffersNoInstallFromNothing)
{
    const TamperedSourceCase& c = GetParam();
    FolderState earlier = placeEarlierGame();
    writeRecord(kDefaultInstallDir, c.recordedSource, 2);
    if (!c.sourceComplete) {
        ASSERT_TRUE(DeleteFileA(source("uninst.exe").c_str()));
    }

    start();
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    installWithOptions();
    if (c.sourceComplete) {
        EXPECT_TRUE(answerBox(setup, {kCompleted, kEndCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kInstalled));
        EXPECT_TRUE(holdsExactly(kDefaultInstallDir, completedOver(earlier)));
        EXPECT_EQ(sourceFolder, recordText("CD"));
    } else {
        EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
        EXPECT_TRUE(holdsExactly(kDefaultInstallDir, earlier));
        EXPECT_EQ(c.recordedSource, recordText("CD"));
        EXPECT_FALSE(startMenuEntriesExist());
    }
    EXPECT_EQ(kDefaultInstallDir, recordText("Dir"));
    close(c.sourceComplete ? kCodeDone : kCodeFailed);
}

INSTANTIATE_TEST_SUITE_P(, InstallRollbackTamperedSource,
                         ::testing::ValuesIn(kTamperedSourceCases), caseName<TamperedSourceCase>);

// An earlier game in the install folder, its record missing or rejected: an
// install aborted in the middle of a file, or refused because the running
// game holds one of its files, leaves every earlier file as it was and the
// record as it was; a completed one replaces the main list and keeps the
// rest. No aside copy is left either way.
namespace {

enum Outcome { aborted, heldOpen, completed };
struct EarlierGameCase {
    const char* what;
    Outcome outcome;
    bool recordRejected; // a record with a relative source; otherwise none
};
const EarlierGameCase kEarlierGameCases[] = {
    {"aborted, no record", aborted, false},
    {"aborted, a rejected record", aborted, true},
    {"a file held open by the running game", heldOpen, false},
    {"completed", completed, false},
};

class InstallRollbackEarlierGame : public InstallRollback,
                                   public ::testing::WithParamInterface<EarlierGameCase> {};

} // namespace

TEST_P(InstallRollbackEarlierGame, InstallOverAnEarlierGame)
{
    const EarlierGameCase& c = GetParam();
    FolderState earlier = placeEarlierGame();
    if (c.recordRejected)
        writeRecord(kDefaultInstallDir, "BRAXTOLE", 2);
    if (c.outcome == aborted)
        makeSparseSource("grd.pac", 1024LL << 20);
    if (c.outcome == heldOpen)
        runGame(fromUnix(HOLD_OPEN_EXE), std::string(kDefaultInstallDir) + "\\vic.pac");

    start();
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    installWithOptions();
    if (c.outcome == aborted)
        abortDuring("grd.pac");
    if (c.outcome == completed) {
        EXPECT_TRUE(answerBox(setup, {kCompleted, kEndCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kInstalled));
        EXPECT_TRUE(holdsExactly(kDefaultInstallDir, completedOver(earlier)));
        EXPECT_EQ(sourceFolder, recordText("CD"));
        EXPECT_TRUE(startMenuEntriesExist());
        close(kCodeDone);
        return;
    }
    EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    game.terminate();
    EXPECT_TRUE(holdsExactly(kDefaultInstallDir, earlier));
    if (c.recordRejected) {
        EXPECT_EQ("BRAXTOLE", recordText("CD"));
        EXPECT_EQ(kDefaultInstallDir, recordText("Dir"));
    } else {
        EXPECT_FALSE(recordExists());
    }
    EXPECT_FALSE(startMenuEntriesExist());
    close(c.outcome == heldOpen ? kCodeFileInUse : kCodeCancelled);
}

INSTANTIATE_TEST_SUITE_P(, InstallRollbackEarlierGame, ::testing::ValuesIn(kEarlierGameCases),
                         caseName<EarlierGameCase>);

// setup.exe in a folder so deep that its own path does not fit a path
// buffer has no folder to take the source from. The install fails before it
// asks or makes anything, though the current drive's root holds a BRAXTOLE
// folder with the game's files, where the product folder alone would lead.
TEST_F(InstallRollback, AProgramPathPastTheLimitInstallsNothing)
{
    struct PlantedFolder {
        const std::string path = "c:\\BRAXTOLE";
        PlantedFolder() { removeTree(path); }
        ~PlantedFolder() { removeTree(path); }
    } plantedFolder;
    const std::string& planted = plantedFolder.path;
    ASSERT_TRUE(CreateDirectoryA(planted.c_str(), nullptr));
    for (const std::string& name : mainListNames())
        ASSERT_TRUE(writeFile(planted + "\\" + name, "from the root " + name));
    // The folder fits a path buffer, the program's path in it does not.
    placeProgram(folderOfLength(root + "\\深い", MAX_PATH - 10));

    start();
    installWithOptions();
    EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    EXPECT_FALSE(fileExists("c:\\Program Files\\TALWICK")) << "nothing is made";
    EXPECT_FALSE(recordExists());
    EXPECT_FALSE(startMenuEntriesExist());
    close(kCodeFailed);
}
