/*
 * Builds a real game installation for end-to-end runs of update.exe and setup.exe, and removes it
 * afterwards. SetUp clears the record keys and any leftover tree, makes the root, copies both
 * programs beside the update folder, and makes and records the install folder. Tests then write
 * old files with installOld and new ones with carryNew, drive update.exe through
 * runUpdateExpecting, and check the results with the expect methods. Those checks compare against
 * the same oldContent and newContent and, when stampsTimes is set, the stamped times. TearDown
 * ends all three driven programs before it deletes the keys and the tree.
 */
#include "GameInstallation.h"
#include "GatedMedium.h"
#include "FaultCampaign.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "resource.h"

#include <set>

using namespace campaign;

GameInstallation::GameInstallation(const char* rootName, const std::string& programsName,
                                   const std::string& installName)
    : rootName(rootName), programsName(programsName), installName(installName)
{
}

void GameInstallation::SetUp()
{
    // Keys and a tree left by an earlier run that stopped midway are cleared first, so each test
    // starts from nothing.
    deleteRecordKeys();
    removeLongPathTree(temporaryFolder() + rootName);
    root = makeTempFolder(rootName.c_str());
    placePrograms(root + "\\" + programsName);
    useInstallFolder(root + "\\" + installName);
}

void GameInstallation::TearDown()
{
    // The programs are ended before the tree goes, so no file they still have open stands in the
    // way of its removal.
    for (uidriver::Program* program : {&update, &setup, &other})
        program->terminate();
    deleteRecordKeys();
    removeLongPathTree(root);
}

void GameInstallation::placePrograms(const std::string& folder)
{
    programFolder = folder;
    updateFolder = folder + "\\BRAXTOLE";
    ASSERT_TRUE(createLongPathFolders(updateFolder)) << toUtf8(folder);
    updateExe = folder + "\\update.exe";
    setupExe = folder + "\\setup.exe";
    for (auto& copy :
         {std::make_pair(UPDATE_EXE, updateExe), std::make_pair(SETUP_EXE, setupExe)}) {
        // The copies of the run's code page (tests/CMakeLists.txt).
        ASSERT_TRUE(writeLongPathFile(copy.second, readFile(programUnderTest(copy.first))))
            << toUtf8(copy.second);
    }
}

bool GameInstallation::carryOnGatedMedium(GatedMedium& gated, const std::vector<std::string>& names,
                                          std::string& skipReason)
{
    // The programs and new files are written to the backing folder before the mount. If the mount
    // fails, the paths still lead to that backing folder and false is returned.
    placePrograms(gated.backing());
    carryNew(names);
    if (!gated.mount(skipReason))
        return false;
    programFolder = gated.medium();
    updateFolder = programFolder + "\\BRAXTOLE";
    updateExe = programFolder + "\\update.exe";
    setupExe = programFolder + "\\setup.exe";
    return true;
}

void GameInstallation::useInstallFolder(const std::string& folder)
{
    installFolder = folder;
    ASSERT_TRUE(createLongPathFolders(folder)) << toUtf8(folder);
    // Each SetUp rewrites the record so that it names this folder.
    writeRecord(folder, "d:\\BRAXTOLE", 1);
}

std::string GameInstallation::installed(const std::string& name) const
{
    return installFolder + "\\" + name;
}

std::string GameInstallation::carried(const std::string& name) const
{
    return updateFolder + "\\" + name;
}

std::string GameInstallation::oldContent(const std::string& name)
{
    return "old " + name;
}

std::string GameInstallation::newContent(const std::string& name) const
{
    return name == bigName ? pattern(bigSize, 'n', 13, 509) : "new " + name + " 1.0.1.1";
}

void GameInstallation::installOld(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        ASSERT_TRUE(writeFile(installed(name), oldContent(name))) << name;
        if (stampsTimes) {
            ASSERT_TRUE(setTimes(installed(name), oldTimes)) << name;
        }
    }
}

void GameInstallation::carryNew(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        ASSERT_TRUE(writeLongPathFile(carried(name), newContent(name))) << name;
        if (stampsTimes) {
            ASSERT_TRUE(setTimes(carried(name), newTimes)) << name;
        }
    }
}

HWND GameInstallation::startUpdate()
{
    if (!update.start(updateExe))
        return nullptr;
    return uidriver::waitForWindow(update.id(), "#32770", updatetext::kCaption, kWaitMs);
}

void GameInstallation::runUpdateExpecting(const ExpectedBox& box, DWORD expectedCode,
                                          uidriver::MessageBoxInfo* seen)
{
    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    EXPECT_TRUE(answerBox(update, box, IDOK, seen));
    EXPECT_TRUE(endsWithCode(update, expectedCode));
}

void GameInstallation::expectReplaced(const std::string& name)
{
    if (stampsTimes) {
        // Times before content: reading the file is an access of its own.
        Times source = readTimes(carried(name));
        Times copy = readTimes(installed(name));
        EXPECT_TRUE(sameTime(newTimes.written, copy.written)) << name;
        // The access time is compared with the source's as read now, not with newTimes, because
        // reading the source during the copy changes it.
        EXPECT_TRUE(sameTime(source.accessed, copy.accessed)) << name;
        // The creation time is checked only where a probe shows that the platform keeps it.
        if (keepsCreationTimes()) {
            EXPECT_TRUE(sameTime(newTimes.created, copy.created)) << name;
        }
    }
    // The replaced file must carry none of the read-only, hidden or system attributes.
    EXPECT_EQ(0u, GetFileAttributesA(installed(name).c_str()) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        << name;
    EXPECT_TRUE(readFile(installed(name)) == newContent(name)) << name;
}

void GameInstallation::expectOld(const std::string& name)
{
    if (stampsTimes) {
        EXPECT_TRUE(sameTime(oldTimes.written, readTimes(installed(name)).written)) << name;
    }
    EXPECT_EQ(oldContent(name), readFile(installed(name))) << name;
}

void GameInstallation::expectReplacedBefore(const std::string& failing)
{
    bool before = true;
    // Relies on the list's order. With names a, b, c and failing b, a is expected replaced while b
    // and c are expected old. A failing name not in the list expects every file replaced.
    for (const std::string& name : everyListedName()) {
        if (name == failing)
            before = false;
        if (before)
            expectReplaced(name);
        else
            expectOld(name);
    }
}

void GameInstallation::expectOnlyListedFiles(const std::vector<std::string>& others)
{
    std::vector<std::string> names = everyListedName();
    names.insert(names.end(), others.begin(), others.end());
    // Compared as sets, so order and duplicates in others do not matter, but any extra file in the
    // folder fails.
    EXPECT_EQ(toUtf8(std::set<std::string>(names.begin(), names.end())),
              toUtf8(folderContents(installFolder)));
}

bool GameInstallation::keepsCreationTimes()
{
    std::string probe = installFolder + "\\creation.probe";
    writeFile(probe, "x");
    // The probe's creation time differs from its other two, so a platform that drops or rewrites
    // creation times shows a mismatch. The probe is deleted afterwards so it never counts as an
    // extra file.
    Times set = {fileTime(2001, 2, 3, 12), fileTime(2002, 2, 3, 12), fileTime(2002, 2, 3, 12)};
    setTimes(probe, set);
    bool kept = sameTime(set.created, readTimes(probe).created);
    DeleteFileA(probe.c_str());
    return kept;
}
