/*
 * Builds the on-disk fixture for end-to-end runs of setup.exe and wraps the window-driving steps
 * the tests repeat. SetUp clears the installation and whatever an earlier run left under the root,
 * makes a fresh root and places the program copy with its BRAXTOLE sources. TearDown terminates
 * the three driven programs first, then removes the installation and the root. The driving helpers
 * need start to have set dialog; install and uninstall answer message boxes in the order the
 * program shows them, and the expect helpers read the folder, record and start menu back
 * afterwards.
 */
#include "SetupInstallation.h"
#include "FaultCampaign.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "resource.h"

#include <set>
#include <vector>

using namespace campaign;
using namespace setuptext;

SetupInstallation::SetupInstallation(const char* rootName, const std::string& programsName)
    : rootName(rootName), programsName(programsName)
{
}

void SetupInstallation::SetUp()
{
    cleanInstallation();
    // What a test stopped by a crash left, deep folders included.
    removeLongPathTree(temporaryFolder() + rootName);
    root = makeTempFolder(rootName.c_str());
    placeProgram(root + "\\" + programsName);
}

void SetupInstallation::TearDown()
{
    for (uidriver::Program* program : {&setup, &game, &other})
        program->terminate();
    cleanInstallation();
    removeLongPathTree(root);
}

void SetupInstallation::cleanInstallation()
{
    removeLongPathTree(kDefaultInstallDir);
    campaign::cleanInstallation();
}

void SetupInstallation::placeProgram(const std::string& folder)
{
    // All three paths are reassigned here, so a test that calls placeProgram again points the next
    // start at the new folder.
    programFolder = folder;
    sourceFolder = folder + "\\BRAXTOLE";
    ASSERT_TRUE(createLongPathFolders(sourceFolder)) << toUtf8(folder);
    exe = folder + "\\setup.exe";
    // The copy of the run's code page (tests/CMakeLists.txt).
    ASSERT_TRUE(writeLongPathFile(exe, readFile(programUnderTest(SETUP_EXE)))) << toUtf8(exe);
    // The seed advances for every listed name, the game's executable included, so each file keeps
    // a size and fill byte tied to its place in the list: the first gets 3000 bytes of 'a', the
    // second 10919 of 'b', the third 18838 of 'c'.
    char seed = 'a';
    for (const std::string& name : mainListNames()) {
        std::string content = !gameProgram.empty() && name == gameExecutable
                                  ? readFile(gameProgram)
                                  : pattern(3000 + 7919 * (seed - 'a'), seed, 11, 257);
        ASSERT_TRUE(writeLongPathFile(source(name), content)) << name;
        ++seed;
    }
}

std::string SetupInstallation::source(const std::string& name) const
{
    return sourceFolder + "\\" + name;
}

void SetupInstallation::makeSparseSource(const std::string& name, LONGLONG size)
{
    // CREATE_ALWAYS replaces a source placeProgram already wrote.
    HANDLE file = CreateFileA(source(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << name;
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the pointer to size and setting the end there lengthens the file without writing any
    // of its bytes.
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file)) << name;
    CloseHandle(file);
}

void SetupInstallation::start()
{
    ASSERT_TRUE(setup.start(exe)) << toUtf8(exe);
    dialog = uidriver::waitForWindow(setup.id(), "#32770", kCaption, kWaitMs);
    ASSERT_NE(nullptr, dialog);
}

HWND SetupInstallation::openOptions()
{
    // Returns null instead of asserting, because a googletest ASSERT can only stand in a function
    // returning void.
    if (!uidriver::pressButton(dialog, IDC_INSTALL)) {
        ADD_FAILURE() << "Install could not be pressed";
        return nullptr;
    }
    return uidriver::waitForWindow(setup.id(), "#32770", kOptionsCaption, kWaitMs);
}

void SetupInstallation::installWithOptions()
{
    HWND options = openOptions();
    ASSERT_NE(nullptr, options);
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_OK));
    // Returns only once the options are gone, so the caller's next wait meets the program's
    // following message box.
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));
}

void SetupInstallation::install()
{
    installWithOptions();
    // The folder question comes before the completion message; answering out of order would fail
    // both waits.
    EXPECT_TRUE(answerBox(setup, {folderQuestion(kDefaultInstallDir), kConfirmCaption}, IDYES));
    EXPECT_TRUE(answerBox(setup, {kCompleted, kEndCaption}, IDOK));
    ASSERT_TRUE(waitForButtons(dialog, kInstalled));
}

void SetupInstallation::uninstall()
{
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UNINSTALL));
    EXPECT_TRUE(answerBox(setup, {kUninstallQuestion, kConfirmCaption}, IDYES));
    EXPECT_TRUE(answerBox(setup, {kUninstalled, kEndCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
}

void SetupInstallation::close(DWORD expectedCode)
{
    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(setup, expectedCode));
}

::testing::AssertionResult SetupInstallation::waitForStatus(const std::string& beginning)
{
    std::string status;
    // Compares only the prefix, so a status with the spinner frame after the file's name still
    // matches; polled every 5 ms until kWaitMs, the failure quoting the last text read.
    for (DWORD started = GetTickCount();
         (status = uidriver::controlText(dialog, IDC_STATUS)).compare(0, beginning.size(),
                                                                       beginning) != 0;
         Sleep(5)) {
        if (GetTickCount() - started >= kWaitMs)
            return ::testing::AssertionFailure()
                   << "the status line shows \"" << toUtf8(status) << "\", not \""
                   << toUtf8(beginning) << "...\"";
    }
    return ::testing::AssertionSuccess();
}

void SetupInstallation::runGame(const std::string& program, const std::string& heldPath)
{
    ASSERT_TRUE(game.start(program, std::string(), "\"" + heldPath + "\"")) << toUtf8(program);
    // The loop ends once readFile reports the file missing, that is, once it can no longer be
    // opened; every pass also requires the program still running and the wait under kWaitMs.
    for (DWORD started = GetTickCount(); readFile(heldPath) != "<missing>"; Sleep(10)) {
        ASSERT_TRUE(game.running()) << toUtf8(program) << " ended before it held the file";
        ASSERT_LT(GetTickCount() - started, kWaitMs) << "not held: " << toUtf8(heldPath);
    }
    ASSERT_TRUE(game.running());
}

void SetupInstallation::expectRolledBack(const std::string& installDir)
{
    // The folder may stay, but its contents must be empty.
    EXPECT_EQ(std::set<std::string>(), toUtf8(folderContents(installDir)));
    EXPECT_FALSE(recordExists());
    EXPECT_FALSE(startMenuEntriesExist());
}

void SetupInstallation::expectInstalled(const std::string& installDir)
{
    for (const std::string& name : mainListNames())
        EXPECT_TRUE(readFile(installDir + "\\" + name) == readFile(source(name))) << name;
    // Dir is compared without regard to case, CD exactly.
    EXPECT_EQ(0, lstrcmpiA(installDir.c_str(), recordText("Dir").c_str()))
        << toUtf8(installDir) << " recorded as " << toUtf8(recordText("Dir"));
    EXPECT_EQ(toUtf8(sourceFolder), toUtf8(recordText("CD")));
    EXPECT_TRUE(startMenuEntriesExist());
}
