// The fault campaign against setup.exe: installs and uninstalls of a copy of
// the real program under real faults, and installs cancelled at random
// moments. After each: a message of the program's own, the buttons as they
// stand after that outcome, nothing of a failed install left, the exit code of that outcome.
#include "FaultCampaign.h"
#include "GatedMedium.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupInstallation.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace campaign;
using namespace setuptext;
using uidriver::MessageBoxInfo;
using uidriver::Program;

namespace {

// The programs' folder below the campaign's own root.
class SetupFaults : public SetupInstallation {
protected:
    SetupFaults() : SetupInstallation("velmora-setup-faults", "セットアップ") {}
};

// A tmpfs the test mounts and shrinks through Wine, reached as the folder
// c:\velmora-filling (e2e/filling-drive.sh).
class FillingDrive {
public:
    static constexpr const char* folder = "c:\\velmora-filling";
    FillingDrive() : point(E2E_BUILD_DIR "/filling-drive"), link(unixPath(folder)) {}
    ~FillingDrive() { run("unmount"); }
    // Empty when mounted; otherwise why not.
    std::string mount()
    {
        int status = run("mount");
        if (status == -1)
            return "no access to the machine's mount command from here (not under Wine)";
        if (status != 0) {
            std::string reason = readFile(fromUnix((point + ".skip").c_str()));
            return reason != "<missing>" ? reason : "mount failed with " + std::to_string(status);
        }
        return std::string();
    }
    bool shrink() { return run("shrink") == 0; }

private:
    int run(const char* action)
    {
        return hostCommand({"bash", FILLING_DRIVE_SCRIPT, action, point, link});
    }
    std::string point, link;
};

} // namespace

// The player's attributes and a game folder removed by hand do not stop the
// uninstall: every listed file goes, the player's own file stays, the record
// goes, and the buttons offer the install again.
TEST_F(SetupFaults, UninstallSurvivesAttributesAndAMissingFolder)
{
    const DWORD attributeSets[] = {
        FILE_ATTRIBUTE_READONLY,
        FILE_ATTRIBUTE_HIDDEN,
        FILE_ATTRIBUTE_SYSTEM,
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
    };
    for (bool folderRemoved : {false, true}) {
        SCOPED_TRACE(folderRemoved ? "install folder removed" : "read-only, hidden and system files");
        std::string gameBase = root + "\\ゲーム";
        std::string installDir = gameBase + "\\TALWICK\\BRAXTOLE";
        ASSERT_TRUE(createLongPathFolders(installDir));
        std::vector<std::string> names = everyListedName();
        for (size_t i = 0; i < names.size(); ++i) {
            std::string path = installDir + "\\" + names[i];
            ASSERT_TRUE(writeFile(path, names[i]));
            DWORD wanted = attributeSets[i % ARRAYSIZE(attributeSets)];
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), wanted));
            ASSERT_EQ(wanted, GetFileAttributesA(path.c_str()) & 7u) << names[i];
        }
        ASSERT_TRUE(writeFile(installDir + "\\save.dat", "the player's progress"));
        writeRecord(installDir, sourceFolder, 2);
        if (folderRemoved) {
            for (const std::string& name : names)
                SetFileAttributesA((installDir + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            removeTree(gameBase);
        }

        start();
        EXPECT_TRUE(waitForButtons(dialog, kInstalled));
        uninstall();
        EXPECT_EQ(std::vector<std::string>(), listedFilesIn(installDir));
        EXPECT_FALSE(recordExists());
        if (folderRemoved) {
            EXPECT_FALSE(fileExists(gameBase)) << "nothing is made in its place";
        } else {
            EXPECT_EQ("the player's progress", readFile(installDir + "\\save.dat"));
        }
        close(kCodeDone);
    }
}

// The drive had room when the install checked it; by the time the files are
// copied it is full. The install fails with the program's message, rolls
// back and offers the install again.
TEST_F(SetupFaults, ADriveThatFillsUpDuringTheInstallRollsBack)
{
    FillingDrive drive;
    std::string reason = drive.mount();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    // More than the shrunk drive holds.
    ASSERT_TRUE(writeFile(source("grd.pac"), pattern(3u << 20, 'g', 11, 257)));

    start();
    ASSERT_TRUE(chooseBaseFolder(setup, dialog, FillingDrive::folder));
    installWithOptions();
    // The free-space check has passed: the folder question is asked next.
    MessageBoxInfo question;
    ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, question));
    std::string installDir = std::string(FillingDrive::folder) + "\\TALWICK\\BRAXTOLE";
    EXPECT_EQ(0, lstrcmpiA(folderQuestion(installDir).c_str(), question.text.c_str()))
        << describeBoxes({question});
    ASSERT_TRUE(drive.shrink());
    ASSERT_TRUE(uidriver::answerMessageBox(question.window, IDYES));
    ASSERT_TRUE(uidriver::waitForWindowGone(question.window, kWaitMs));

    EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    expectRolledBack(installDir);
    EXPECT_TRUE(fileExists(installDir));
    ULARGE_INTEGER available = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA(FillingDrive::folder, &available, nullptr, nullptr));
    EXPECT_GT(available.QuadPart, 512u * 1024) << "the partial copy was left on the drive";
    close(kCodeNoRoom);
}

// An install from a medium whose reads fail, served through FUSE: a damaged
// disc fails the reads of one archive; a disc taken out while that
// archive's copy waits in its middle fails the read and every look-up after
// it, setup.exe's own folder included; a disc taken out while the folder
// question waits fails the first copy. Through the dialog, the message
// names the file and says the disc may be dirty, scratched or taken out;
// without a window, the log names it. Either way the install rolls back,
// leaves no record, and the run ends with the damaged disc's code.
namespace {

enum class SourceFault { damaged, takenOutMidCopy, takenOutBeforeTheCopies };
struct UnreadableSourceCase {
    const char* what;
    SourceFault fault;
    bool verySilent; // otherwise through the dialog
};
const UnreadableSourceCase kUnreadableSourceCases[] = {
    {"a damaged archive", SourceFault::damaged, false},
    {"a damaged archive without a window", SourceFault::damaged, true},
    {"the disc taken out during a copy", SourceFault::takenOutMidCopy, false},
    {"the disc taken out without a window", SourceFault::takenOutMidCopy, true},
    {"the disc taken out before the copies", SourceFault::takenOutBeforeTheCopies, false},
};

class SetupFaultsUnreadableSource : public SetupFaults,
                                    public ::testing::WithParamInterface<UnreadableSourceCase> {};

} // namespace

TEST_P(SetupFaultsUnreadableSource, RollsBackAndNamesTheFile)
{
    const UnreadableSourceCase& c = GetParam();
    // An archive every install copies, after others it has copied by then;
    // a disc gone before the copies fails the first, the game's executable.
    const std::string archive = "se.pac";
    const std::string named =
        c.fault == SourceFault::takenOutBeforeTheCopies ? gameExecutable : archive;
    const bool midCopy = c.fault == SourceFault::takenOutMidCopy;
    GatedMedium gated("/tmp/velmora-setup-faults-gated");
    placeProgram(gated.backing());
    // Past its first chunk: the copy has begun when a read fails.
    ASSERT_TRUE(writeFile(source(archive), pattern(5 * 65536 + 123, 's', 11, 257)));
    std::string skipReason;
    if (!gated.mount(skipReason))
        GTEST_SKIP() << skipReason;
    programFolder = gated.medium();
    sourceFolder = programFolder + "\\BRAXTOLE";
    exe = programFolder + "\\setup.exe";
    if (midCopy)
        gated.hold(archive);
    if (c.fault == SourceFault::damaged)
        gated.damage(archive);
    std::function<bool()> takeOutMidCopy = [&] { return gated.takeOutWhenHolding(archive); };

    if (c.verySilent) {
        const std::string logPath = root + "\\install.log";
        ASSERT_TRUE(setup.start(exe, std::string(), "/verysilent \"/log=" + logPath + "\""));
        Watched watched = watchToTheEnd(setup, midCopy ? takeOutMidCopy : nullptr);
        EXPECT_TRUE(watched.ended && watched.code == kCodeUnreadableSource && watched.shown.empty())
            << describe(watched) << ", expected exit code " << kCodeUnreadableSource
            << " and no window";
        // The copy of the file named with its outcome, and the run's end.
        std::string log = readFile(logPath), line, copyLine, last;
        std::istringstream lines(log);
        while (std::getline(lines, line)) {
            if (line.find("\\" + named + " -> ") != std::string::npos)
                copyLine = line;
            if (!line.empty())
                last = line;
        }
        EXPECT_NE(std::string::npos, copyLine.find("the source could not be read")) << log;
        EXPECT_NE(std::string::npos, last.find("exit code 23")) << log;
    } else {
        start();
        installWithOptions();
        if (c.fault == SourceFault::takenOutBeforeTheCopies) {
            MessageBoxInfo question;
            ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, question));
            gated.takeOut();
        }
        EXPECT_TRUE(answerBox(setup, {folderQuestion(kDefaultInstallDir), kConfirmCaption}, IDYES));
        if (midCopy) {
            ASSERT_TRUE(gated.waitUntilHolding(archive)) << "the copy of " << archive << " never began";
            gated.takeOutWhenHolding(archive);
        }
        EXPECT_TRUE(answerBox(setup, {sourcetext::unreadable(named), kConfirmCaption, MB_OK}, IDOK));
        EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
        close(kCodeUnreadableSource);
    }
    expectRolledBack(kDefaultInstallDir);
}

INSTANTIATE_TEST_SUITE_P(, SetupFaultsUnreadableSource, ::testing::ValuesIn(kUnreadableSourceCases),
                         caseName<UnreadableSourceCase>);

// Paths one character past the limit: a program folder so deep that the
// sources' paths, or only the longest, do not fit, and a chosen folder so
// long that the install folder does not. The install is refused or fails
// with the program's messages and leaves nothing of itself.
namespace {

struct LongPathCase {
    const char* what;
    size_t programFolderLength; // 0: the fixture's folder
    size_t baseFolderLength;    // 0: the default folder
};
const size_t kLongest = MAX_PATH - 1;
const LongPathCase kLongPathCases[] = {
    // {program}\BRAXTOLE holds 258 characters: no name fits after it.
    {"every source path passes the limit", kLongest - 10, 0},
    // Only vorbisfile.dll, the longest name, does not fit.
    {"the longest source path passes the limit", kLongest - 23, 0},
    // {base}\TALWICK\BRAXTOLE is one character too long.
    {"the install folder passes the limit", 0, kLongest - 16},
};

class SetupFaultsLongPaths : public SetupFaults,
                             public ::testing::WithParamInterface<LongPathCase> {};

} // namespace

TEST_P(SetupFaultsLongPaths, PathsPastTheLimitFailTheInstallCleanly)
{
    const LongPathCase& c = GetParam();
    if (c.programFolderLength)
        placeProgram(folderOfLength(root + "\\深い", c.programFolderLength));
    start();
    std::string installDir = kDefaultInstallDir;
    std::string base;
    if (c.baseFolderLength) {
        base = folderOfLength(root + "\\長い", c.baseFolderLength);
        ASSERT_TRUE(createLongPathFolders(base));
        ASSERT_TRUE(chooseBaseFolder(setup, dialog, base));
        installDir = base + "\\TALWICK\\BRAXTOLE";
        installWithOptions();
        // Named whole, however long.
        EXPECT_TRUE(answerBox(setup, {folderNotCreated(installDir), kConfirmCaption}, IDOK));
    } else {
        installWithOptions();
        EXPECT_TRUE(answerBox(setup, {folderQuestion(installDir), kConfirmCaption}, IDYES));
    }
    EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    if (c.baseFolderLength) {
        EXPECT_EQ(0, longPathEntries(base)) << "nothing is made under the chosen folder";
    }
    expectRolledBack(c.baseFolderLength ? kDefaultInstallDir : installDir);
    close(kCodeFailed);
}

INSTANTIATE_TEST_SUITE_P(, SetupFaultsLongPaths, ::testing::ValuesIn(kLongPathCases),
                         caseName<LongPathCase>);

// Folder names whose characters end in the byte 0x5C ("ソ", "表") at the
// start, inside, at the end and alone, for the program's folder and the
// base folder chosen in the picker: installed, recorded and uninstalled.
namespace {

struct TrailByteCase {
    const char* what;
    const char* programName;
    const char* baseName;
};
const TrailByteCase kTrailByteCases[] = {
    {"alone", "ソ", "表"},
    {"at the start and at the end", "ソフト", "データ表"},
    {"inside", "アソビ", "予ソ定"},
    {"repeated", "表ソ表", "ソソ"},
};

class SetupFaultsTrailBytes : public SetupFaults,
                              public ::testing::WithParamInterface<TrailByteCase> {};

} // namespace

TEST_P(SetupFaultsTrailBytes, TrailBytesInTheProgramAndBaseFolders)
{
    const TrailByteCase& c = GetParam();
    SCOPED_TRACE(toUtf8(std::string(c.programName) + ", " + c.baseName));
    placeProgram(root + "\\" + c.programName);
    std::string base = root + "\\" + c.baseName;
    CreateDirectoryA(base.c_str(), nullptr);
    std::string installDir = base + "\\TALWICK\\BRAXTOLE";

    start();
    ASSERT_TRUE(chooseBaseFolder(setup, dialog, base));
    installWithOptions();
    EXPECT_TRUE(answerBox(setup, {folderQuestion(installDir), kConfirmCaption}, IDYES));
    EXPECT_TRUE(answerBox(setup, {kCompleted, kEndCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kInstalled));
    expectInstalled(installDir);

    uninstall();
    EXPECT_EQ(std::vector<std::string>(), listedFilesIn(installDir));
    EXPECT_FALSE(recordExists());
    close(kCodeDone);
}

INSTANTIATE_TEST_SUITE_P(, SetupFaultsTrailBytes, ::testing::ValuesIn(kTrailByteCases),
                         caseName<TrailByteCase>);

// While the install worker copies, a start of either program finds the
// running one and ends at once; the install goes on and can still be
// aborted and rolled back.
TEST_F(SetupFaults, ASecondStartDuringAnInstallEndsAtOnce)
{
    // Large enough that the copy outlasts both starts.
    makeSparseSource("grd.pac", 1024LL << 20);

    std::string updateExe = programFolder + "\\update.exe";
    ASSERT_TRUE(writeLongPathFile(updateExe, readFile(fromUnix(UPDATE_EXE))));

    start();
    installWithOptions();
    EXPECT_TRUE(answerBox(setup, {folderQuestion(kDefaultInstallDir), kConfirmCaption}, IDYES));
    ASSERT_TRUE(waitForStatus("grd.pac"));

    for (const std::string* path : {&exe, &updateExe}) {
        SCOPED_TRACE(toUtf8(*path));
        ASSERT_TRUE(other.start(*path));
        EXPECT_TRUE(endsAtOnceWithoutAWindow(other, kCodeAlreadyRunning));
    }
    EXPECT_TRUE(uidriver::messageBoxes(setup.id()).empty()) << "the install ended meanwhile";

    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
    EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    expectRolledBack(kDefaultInstallDir);
    close(kCodeCancelled);
}

// Fifty installs, each aborted at a moment drawn from a seeded generator
// (VELMORA_CAMPAIGN_SEED repeats a run): before the copy, during any of the
// game's files, or in the last, long one. After each: the failure message,
// the buttons of a failed install, no thread left beyond the idle program's,
// the roll-back complete.
TEST_F(SetupFaults, FiftyInstallsCancelledAtRandomMoments)
{
    for (const std::string& name : mainListNames())
        makeSparseSource(name, 16LL << 20);
    start();

    // How long the copy of the eleven files before the uninstaller runs,
    // taken from a second install left to complete: the first makes the
    // folders (after the question) and meets a cold cache. The copy has
    // ended when the status line turns to the record's step or beyond.
    auto copyEnded = [&] {
        std::string status = uidriver::controlText(dialog, IDC_STATUS);
        return status == kWritingRecord || status == kAddingToStartMenu ||
               !uidriver::messageBoxes(setup.id()).empty();
    };
    DWORD copyTime = 0;
    for (int calibration = 0; calibration < 2; ++calibration) {
        installWithOptions();
        DWORD begun = GetTickCount();
        if (calibration == 0) {
            EXPECT_TRUE(
                answerBox(setup, {folderQuestion(kDefaultInstallDir), kConfirmCaption}, IDYES));
        }
        while (!copyEnded() && GetTickCount() - begun < kWaitMs)
            Sleep(1);
        copyTime = GetTickCount() - begun;
        ASSERT_TRUE(answerBox(setup, {kCompleted, kEndCaption}, IDOK));
        ASSERT_TRUE(waitForButtons(dialog, kInstalled));
        expectInstalled(kDefaultInstallDir);
        uninstall();
    }
    // The last file outlasts any moment drawn and the time the program takes
    // to see a press, so that every abort meets a copy under way.
    makeSparseSource("uninst.exe", 1536LL << 20);

    // The idle program's threads: the count once it has held still a while.
    int idle = -1;
    for (int same = 0; same < 10; Sleep(50)) {
        int now = uidriver::threadCount(setup.id());
        same = now == idle ? same + 1 : 0;
        idle = now;
    }
    ASSERT_GT(idle, 0);

    const char* seedText = getenv("VELMORA_CAMPAIGN_SEED");
    unsigned seed = seedText ? static_cast<unsigned>(strtoul(seedText, nullptr, 10)) : 20261212u;
    std::cout << "[ CAMPAIGN ] seed " << seed << ", copy " << copyTime << " ms, idle threads "
              << idle << "\n";
    RecordProperty("seed", static_cast<int>(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 50; ++round) {
        DWORD delay = random() % (copyTime + copyTime / 4 + 1);
        SCOPED_TRACE("round " + std::to_string(round) + ", abort after " + std::to_string(delay) +
                     " ms");
        installWithOptions();
        Sleep(delay);
        // A press before the copy has begun is ignored by the program (there
        // is nothing to abort yet): pressed again until it is taken or the
        // install has ended.
        DWORD pressed = GetTickCount();
        for (DWORD last = pressed - 1000; uidriver::messageBoxes(setup.id()).empty() &&
                                          uidriver::controlEnabled(dialog, IDC_INSTALL) &&
                                          GetTickCount() - pressed < kWaitMs;
             Sleep(2)) {
            if (GetTickCount() - last >= 50) {
                uidriver::pressButton(dialog, IDC_INSTALL);
                last = GetTickCount();
            }
        }
        ASSERT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
        expectRolledBack(kDefaultInstallDir);
        EXPECT_TRUE(fileExists(kDefaultInstallDir));
        // The install worker's last act is its return: its thread may still
        // be on its way out when the buttons have changed.
        DWORD since = GetTickCount();
        while (uidriver::threadCount(setup.id()) != idle && GetTickCount() - since < 10000)
            Sleep(10);
        EXPECT_EQ(idle, uidriver::threadCount(setup.id()));
        if (HasFailure())
            return;
    }
    close(kCodeCancelled);
}
