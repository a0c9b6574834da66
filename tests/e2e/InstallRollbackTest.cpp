// setup.exe installing where a game already is, and with a source it must
// not take: a record whose source folder was tampered with, an earlier game
// without a record, a program folder so deep that its own path does not fit.
// Whatever the run meets, the earlier game's files end as they were, byte for
// byte, or replaced by a completed install; no aside copy stays behind.
#include "FaultCampaign.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

using namespace campaign;
using namespace setuptext;
using uidriver::Program;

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
class InstallRollback : public ::testing::Test {
protected:
    void SetUp() override
    {
        cleanInstallation();
        root = makeTempFolder("velmora-install-rollback");
        placeProgram(root + "\\セットアップ");
    }
    void TearDown() override
    {
        for (Program* program : {&setup, &game})
            program->terminate();
        cleanInstallation();
        removeLongPathTree(root);
    }

    static void cleanInstallation()
    {
        deleteRecordKeys();
        removeLongPathTree(kDefaultInstallDir);
        removeTree("c:\\Program Files\\TALWICK");
        removeTree(commonPrograms() + "\\TALWICK");
    }

    void placeProgram(const std::string& folder)
    {
        sourceFolder = folder + "\\BRAXTOLE";
        ASSERT_TRUE(createLongPathFolders(sourceFolder)) << toUtf8(folder);
        exe = folder + "\\setup.exe";
        ASSERT_TRUE(writeLongPathFile(exe, readFile(fromUnix(SETUP_EXE))));
        for (const std::string& name : mainListNames())
            ASSERT_TRUE(writeLongPathFile(sourceFolder + "\\" + name, "new " + name)) << name;
    }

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
            state[name] = {"new " + name, false};
        return state;
    }

    void start()
    {
        ASSERT_TRUE(setup.start(exe));
        dialog = uidriver::waitForWindow(setup.id(), "#32770", kCaption, kWaitMs);
        ASSERT_NE(nullptr, dialog);
    }
    void installWithOptions()
    {
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
        HWND options = uidriver::waitForWindow(setup.id(), "#32770", kOptionsCaption, kWaitMs);
        ASSERT_NE(nullptr, options);
        ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_OK));
        ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));
    }
    void close()
    {
        ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
        EXPECT_TRUE(endsWithCodeZero(setup));
    }
    // The game started and holding one of its files open, as it runs.
    void holdOpen(const std::string& path)
    {
        ASSERT_TRUE(game.start(fromUnix(HOLD_OPEN_EXE), std::string(), "\"" + path + "\""));
        for (int i = 0; i < 1000 && readFile(path) != "<missing>"; ++i)
            Sleep(10);
        ASSERT_EQ("<missing>", readFile(path)) << "not held";
    }
    // Aborts the copy once the status line names the file.
    void abortDuring(const char* name)
    {
        std::string status;
        DWORD started = GetTickCount();
        while ((status = uidriver::controlText(dialog, IDC_STATUS)).compare(0, strlen(name), name) !=
                   0 &&
               GetTickCount() - started < kWaitMs)
            Sleep(5);
        ASSERT_EQ(0, status.compare(0, strlen(name), name)) << toUtf8(status);
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
    }
    // A source file of the given size whose blocks the disk need not hold:
    // its copy outlasts the test's press of Abort.
    void makeSparseSource(const std::string& name, LONGLONG size)
    {
        HANDLE file = CreateFileA((sourceFolder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << name;
        LARGE_INTEGER end;
        end.QuadPart = size;
        EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
        CloseHandle(file);
    }

    std::string root, sourceFolder, exe;
    Program setup, game;
    HWND dialog = nullptr;
};

} // namespace

// A working game whose record holds a source folder that is empty or
// relative: the record counts as not installed and setup offers the install,
// from the source beside it, never from nothing. The install completes over
// the game and records its real source; one that fails leaves the game's
// files and the record as they were.
TEST_F(InstallRollback, TamperedSourceInTheRecordOffersNoInstallFromNothing)
{
    const struct {
        const char* what;
        const char* recordedSource;
        bool sourceComplete;
    } cases[] = {
        {"empty source, install completes", "", true},
        {"relative source, install completes", "BRAXTOLE", true},
        {"empty source, the last source file missing", "", false},
        {"relative source, the last source file missing", "BRAXTOLE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        FolderState earlier = placeEarlierGame();
        writeRecord(kDefaultInstallDir, c.recordedSource, 2);
        if (!c.sourceComplete)
            ASSERT_TRUE(DeleteFileA((sourceFolder + "\\uninst.exe").c_str()));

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
        close();
    }
}

// An earlier game in the install folder, its record missing or rejected: an
// install aborted in the middle of a file, or refused because the running
// game holds one of its files, leaves every earlier file as it was and the
// record as it was; a completed one replaces the main list and keeps the
// rest. No aside copy is left either way.
TEST_F(InstallRollback, InstallOverAnEarlierGame)
{
    enum Outcome { aborted, heldOpen, completed };
    const struct {
        const char* what;
        Outcome outcome;
        bool recordRejected; // a record with a relative source; otherwise none
    } cases[] = {
        {"aborted, no record", aborted, false},
        {"aborted, a rejected record", aborted, true},
        {"a file held open by the running game", heldOpen, false},
        {"completed", completed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        FolderState earlier = placeEarlierGame();
        if (c.recordRejected)
            writeRecord(kDefaultInstallDir, "BRAXTOLE", 2);
        if (c.outcome == aborted)
            makeSparseSource("grd.pac", 1024LL << 20);
        if (c.outcome == heldOpen)
            holdOpen(std::string(kDefaultInstallDir) + "\\vic.pac");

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
            close();
            continue;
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
        close();
    }
}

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
    close();
}
