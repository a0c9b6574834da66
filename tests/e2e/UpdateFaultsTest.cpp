// The fault campaign against update.exe: each test makes a real fault under
// Wine around a copy of the real program and checks that it ends with a
// message of its own and the exit code of that outcome, and that the installed game is whole.
// (The faults its own end-to-end tests make already, a file held open, a
// small full drive, a read-only file, a folder gone, a partial update medium,
// are not repeated here.)
#include "FaultCampaign.h"
#include "GameInstallation.h"
#include "GatedMedium.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace campaign;
using uidriver::MessageBoxInfo;
using uidriver::Program;

namespace {

bool holdsTrailByte5C(const std::string& text)
{
    return text.find('\\') != std::string::npos;
}

// The fault campaign's installation: the programs in a folder of their own.
class UpdateFaults : public GameInstallation {
protected:
    UpdateFaults()
        : GameInstallation("velmora-update-faults", "メディア", "ゲーム\\TALWICK\\BRAXTOLE")
    {
    }
};

} // namespace

// Files the player or a tool marked hidden or system, alone or with read-only,
// are replaced like any other and come out as normal files; a hidden file of
// the player's own is left alone.
TEST_F(UpdateFaults, HiddenAndSystemFilesAreReplaced)
{
    const DWORD attributeSets[] = {
        FILE_ATTRIBUTE_HIDDEN,
        FILE_ATTRIBUTE_SYSTEM,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM,
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
    };
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (size_t i = 0; i < names.size(); ++i) {
        DWORD wanted = attributeSets[i % ARRAYSIZE(attributeSets)];
        ASSERT_TRUE(SetFileAttributesA(installed(names[i]).c_str(), wanted));
        ASSERT_EQ(wanted, GetFileAttributesA(installed(names[i]).c_str()) & kept) << names[i];
    }
    std::string own = installed("save.dat");
    ASSERT_TRUE(writeFile(own, "the player's progress"));
    SetFileAttributesA(own.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    runUpdateExpecting({updatetext::kCompleted, kEndCaption}, kCodeDone);

    for (const std::string& name : names)
        expectReplaced(name);
    expectOnlyListedFiles({"save.dat"});
    EXPECT_EQ("the player's progress", readFile(own));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              GetFileAttributesA(own.c_str()) & kept);
    SetFileAttributesA(own.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A record altered by hand or by another program: values too long for their
// buffer, without a terminator, of another type, missing, or naming no full
// path. The game counts as not installed: Update warns and the dialog stays,
// Cancel ends with the code of a game not installed; setup offers an install. Nothing is written anywhere.
TEST_F(UpdateFaults, TamperedRecordCountsAsNotInstalled)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    // Bytes exactly as tabled, terminator or not.
    auto text = [](const std::string& start, size_t bytes, bool terminated) {
        std::string value = start;
        value.resize(bytes, 'x');
        if (terminated)
            value.back() = '\0';
        return value;
    };
    // The registry adds the terminator a caller forgot when the byte after
    // the counted ones is zero; one more byte in the buffer keeps it out.
    const DWORD one = 1;
    const ULONGLONG wide = 1;
    const std::string dir = installFolder + '\0';
    struct {
        const char* what;
        const char* name;      // the value changed; null: every value deleted
        DWORD type;            // REG_NONE: the value deleted
        std::string data;
    } cases[] = {
        {"Dir of 259 bytes without a terminator", "Dir", REG_SZ, text(installFolder, 259, false)},
        {"Dir of 260 bytes without a terminator", "Dir", REG_SZ, text(installFolder, 260, false)},
        {"Dir of 300 bytes", "Dir", REG_SZ, text(installFolder, 300, true)},
        {"CD of 260 bytes without a terminator", "CD", REG_SZ, text("d:\\BRAXTOLE", 260, false)},
        {"CD of 300 bytes", "CD", REG_SZ, text("d:\\BRAXTOLE", 300, true)},
        {"Dir stored as binary", "Dir", REG_BINARY, dir},
        {"Dir stored as an expandable text", "Dir", REG_EXPAND_SZ, dir},
        {"Dir stored as a list of texts", "Dir", REG_MULTI_SZ, dir + '\0'},
        {"Dir stored as a number", "Dir", REG_DWORD, std::string(reinterpret_cast<const char*>(&one), 4)},
        {"InstType stored as text", "InstType", REG_SZ, std::string("1", 2)},
        {"InstType stored as binary", "InstType", REG_BINARY,
         std::string(reinterpret_cast<const char*>(&one), 4)},
        {"InstType of two bytes", "InstType", REG_DWORD, std::string(reinterpret_cast<const char*>(&one), 2)},
        {"InstType of eight bytes", "InstType", REG_QWORD,
         std::string(reinterpret_cast<const char*>(&wide), 8)},
        {"Dir empty", "Dir", REG_SZ, std::string(1, '\0')},
        // Relative to the program's folder this names the update folder.
        {"Dir relative", "Dir", REG_SZ, std::string("BRAXTOLE", 9)},
        {"Dir without a drive", "Dir", REG_SZ, std::string("\\TALWICK\\BRAXTOLE", 18)},
        {"CD empty", "CD", REG_SZ, std::string(1, '\0')},
        {"Dir missing", "Dir", REG_NONE, ""},
        {"CD missing", "CD", REG_NONE, ""},
        {"InstType missing", "InstType", REG_NONE, ""},
        {"no value at all", nullptr, REG_NONE, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        deleteRecordKeys();
        writeRecord(installFolder, "d:\\BRAXTOLE", 1);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, KEY_ALL_ACCESS, &key));
        for (const char* name : {"Dir", "CD", "InstType"}) {
            if (c.name && strcmp(c.name, name) != 0)
                continue;
            if (c.type == REG_NONE)
                RegDeleteValueA(key, name);
            else
                ASSERT_EQ(ERROR_SUCCESS,
                          RegSetValueExA(key, name, 0, c.type,
                                         reinterpret_cast<const BYTE*>((c.data + 'x').data()),
                                         static_cast<DWORD>(c.data.size())));
        }
        RegCloseKey(key);

        HWND dialog = startUpdate();
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
        MessageBoxInfo box;
        ASSERT_TRUE(answerBox(update, {updatetext::kNotInstalled, kConfirmCaption}, IDOK, &box));
        EXPECT_EQ(dialog, box.owner);
        // The dialog stays for another choice.
        DWORD code = 0;
        EXPECT_FALSE(update.waitForExit(300, code));
        EXPECT_TRUE(IsWindowVisible(dialog));
        ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
        EXPECT_TRUE(endsWithCode(update, kCodeNotInstalled));

        ASSERT_TRUE(setup.start(setupExe));
        HWND setupDialog =
            uidriver::waitForWindow(setup.id(), "#32770", setuptext::kCaption, kWaitMs);
        ASSERT_NE(nullptr, setupDialog);
        EXPECT_TRUE(waitForButtons(setupDialog, kNotInstalled));
        ASSERT_TRUE(uidriver::pressButton(setupDialog, IDCANCEL));
        EXPECT_TRUE(endsWithCode(setup, kCodeCancelled));

        for (const std::string& name : names)
            expectOld(name);
        expectOnlyListedFiles();
        EXPECT_TRUE(readFile(carried("grd.pac")) == newContent("grd.pac"));
        EXPECT_EQ(toUtf8(std::set<std::string>(names.begin(), names.end())),
                  toUtf8(folderContents(updateFolder)));
    }
}

// Paths one character past what a path buffer holds, from a program folder
// that deep, or from a recorded install folder of the longest length: the
// first file whose path does not fit is named and the run stops there,
// before it has changed or created anything.
namespace {

struct LongPathCase {
    const char* what;
    size_t programFolderLength; // 0: the fixture's folder
    size_t installFolderLength; // 0: the fixture's folder
    const char* failing;
};
const size_t kLongest = MAX_PATH - 1;
const LongPathCase kLongPathCases[] = {
    // {program}\BRAXTOLE\braxtole.exe is one character too long.
    {"every update source passes the limit", kLongest - 21, 0, gameExecutable},
    // Only the longest name of the lists does not fit.
    {"the longest name passes the limit", kLongest - 23, 0, "vorbisfile.dll"},
    {"the recorded install folder has the longest length", 0, kLongest, gameExecutable},
};

class UpdateFaultsLongPaths : public UpdateFaults,
                              public ::testing::WithParamInterface<LongPathCase> {};

} // namespace

TEST_P(UpdateFaultsLongPaths, PathsPastTheLimitAreRefusedWithoutDamage)
{
    const LongPathCase& c = GetParam();
    if (c.programFolderLength)
        placePrograms(folderOfLength(root + "\\深い", c.programFolderLength));
    std::string longInstall;
    if (c.installFolderLength) {
        longInstall = folderOfLength(root + "\\長い", c.installFolderLength);
        ASSERT_TRUE(createLongPathFolders(longInstall));
        writeRecord(longInstall, "d:\\BRAXTOLE", 1);
    }
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);

    runUpdateExpecting({updatetext::notUpdated(c.failing), kConfirmCaption}, kCodeFailed);

    for (const std::string& name : names)
        expectOld(name);
    if (c.installFolderLength) {
        EXPECT_EQ(0, longPathEntries(longInstall)) << "nothing made in the recorded folder";
    }
    expectOnlyListedFiles();
}

INSTANTIATE_TEST_SUITE_P(, UpdateFaultsLongPaths, ::testing::ValuesIn(kLongPathCases),
                         caseName<LongPathCase>);

// Names whose double-byte characters end in the byte 0x5C ("ソ", "表") at
// the start, inside, at the end and alone, in the program's folder, the
// install folder's base and the recorded install folder itself.
namespace {

struct TrailByteCase {
    const char* what;
    const char* programName;
    const char* installFolder; // below the test's root folder
};
const TrailByteCase kTrailByteCases[] = {
    {"alone", "ソ", "表\\TALWICK\\BRAXTOLE"},
    {"at the start and at the end", "ソフト", "データ表\\TALWICK\\BRAXTOLE"},
    {"inside", "アソビ", "予ソ定\\TALWICK\\BRAXTOLE"},
    {"repeated, and the install folder itself", "表ソ表", "ソソ\\表"},
};

class UpdateFaultsTrailBytes : public UpdateFaults,
                               public ::testing::WithParamInterface<TrailByteCase> {};

} // namespace

TEST_P(UpdateFaultsTrailBytes, TrailBytesInEveryPositionOfEveryFolder)
{
    const TrailByteCase& c = GetParam();
    SCOPED_TRACE(toUtf8(std::string(c.programName) + ", " + c.installFolder));
    ASSERT_TRUE(holdsTrailByte5C(c.programName));
    placePrograms(root + "\\" + c.programName);
    useInstallFolder(root + "\\" + c.installFolder);
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);

    runUpdateExpecting({updatetext::kCompleted, kEndCaption}, kCodeDone);
    for (const std::string& name : names)
        expectReplaced(name);
    expectOnlyListedFiles();
}

INSTANTIATE_TEST_SUITE_P(, UpdateFaultsTrailBytes, ::testing::ValuesIn(kTrailByteCases),
                         caseName<TrailByteCase>);

// Started twice at the same moment, in every pairing of the two programs:
// one shows its dialog, the other ends by itself, with the code of a
// program already running and no window.
TEST_F(UpdateFaults, TwoStartsAtOnceShowOneDialog)
{
    struct {
        const char* what;
        const std::string* first;
        const std::string* second;
    } cases[] = {
        {"update.exe twice", &updateExe, &updateExe},
        {"setup.exe twice", &setupExe, &setupExe},
        {"update.exe and setup.exe", &updateExe, &setupExe},
    };
    for (auto& c : cases) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            Program* programs[2] = {&update, &other};
            ASSERT_TRUE(programs[0]->start(*c.first));
            ASSERT_TRUE(programs[1]->start(*c.second));

            // Until one has ended or both show a dialog.
            bool sawWindow[2] = {false, false};
            int ended = -1;
            DWORD start = GetTickCount();
            while (GetTickCount() - start < kWaitMs) {
                for (int i = 0; i < 2; ++i) {
                    for (const char* className : {"#32770", windowClassName}) {
                        if (!uidriver::topLevelWindows(programs[i]->id(), className).empty())
                            sawWindow[i] = true;
                    }
                    if (ended < 0 && !programs[i]->running())
                        ended = i;
                }
                if (ended >= 0)
                    break;
                Sleep(2);
            }
            ASSERT_GE(ended, 0) << "neither ended: two dialogs";
            DWORD code = 99;
            ASSERT_TRUE(programs[ended]->waitForExit(0, code));
            EXPECT_EQ(static_cast<DWORD>(kCodeAlreadyRunning), code);
            EXPECT_FALSE(sawWindow[ended]) << "the one that ended showed a window";

            Program& shown = *programs[1 - ended];
            HWND dialog = uidriver::waitForWindow(shown.id(), "#32770", nullptr, kWaitMs);
            ASSERT_NE(nullptr, dialog);
            EXPECT_EQ(1u, uidriver::topLevelWindows(0, windowClassName, gameTitle).size());
            ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
            // Closed without a job: no update was made; setup's menu left
            // the game as the record has it.
            const std::string* shownExe = ended == 0 ? c.second : c.first;
            bool gameStands = shownExe == &setupExe && recordExists();
            EXPECT_TRUE(endsWithCode(shown, gameStands ? kCodeDone : kCodeCancelled));
        }
    }
}

// The update run holds the user-interface thread while it copies: a start
// of either program meanwhile still finds the first and ends at once, before
// the first has finished.
TEST_F(UpdateFaults, ASecondStartDuringTheUpdateRunEndsAtOnce)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    // Large enough that the run is still copying when the second program starts.
    std::string big(96u << 20, 'b');
    ASSERT_TRUE(writeFile(carried("grd.pac"), big));

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    // Copying once a temporary file stands beside the installed ones.
    DWORD start = GetTickCount();
    while (folderContents(installFolder).size() == names.size() &&
           uidriver::messageBoxes(update.id()).empty() && GetTickCount() - start < kWaitMs)
        Sleep(1);
    for (const std::string* exe : {&updateExe, &setupExe}) {
        SCOPED_TRACE(toUtf8(*exe));
        ASSERT_TRUE(other.start(*exe));
        EXPECT_TRUE(endsAtOnceWithoutAWindow(other, kCodeAlreadyRunning));
    }

    EXPECT_TRUE(answerBox(update, {updatetext::kCompleted, kEndCaption}, IDOK));
    EXPECT_TRUE(endsWithCode(update, kCodeDone));
    EXPECT_TRUE(readFile(installed("grd.pac")) == big);
    for (const std::string& name : names) {
        if (name != "grd.pac")
            expectReplaced(name);
    }
    expectOnlyListedFiles();
}

// An update medium whose reads fail, served through FUSE: a damaged disc
// fails the reads of one file; a disc taken out while a copy waits in its
// middle fails that read and every look-up after it; a disc taken out
// while the dialog waits leaves nothing to look up when Update is pressed.
// The update names the file and says the disc may be dirty, scratched or
// taken out; every installed file is as it was, nothing of the run is
// left, and the run ends with the damaged disc's code.
namespace {

enum class MediumFault { damaged, takenOutMidCopy, takenOutBeforeTheRun };
struct UnreadableMediumCase {
    const char* what;
    MediumFault fault;
    const char* named; // the file the message names; null: the big one
};
const UnreadableMediumCase kUnreadableMediumCases[] = {
    {"a damaged file", MediumFault::damaged, nullptr},
    {"the disc taken out during a copy", MediumFault::takenOutMidCopy, nullptr},
    // The first file the update carries is the first it cannot look at.
    {"the disc taken out before the run", MediumFault::takenOutBeforeTheRun, gameExecutable},
};

class UpdateFaultsUnreadableMedium : public UpdateFaults,
                                     public ::testing::WithParamInterface<UnreadableMediumCase> {};

} // namespace

TEST_P(UpdateFaultsUnreadableMedium, NamesTheFileAndLeavesEveryFileAsItWas)
{
    const UnreadableMediumCase& c = GetParam();
    std::vector<std::string> names = everyListedName();
    installOld(names);
    GatedMedium gated("/tmp/velmora-update-faults-gated");
    std::string skipReason;
    if (!carryOnGatedMedium(gated, names, skipReason))
        GTEST_SKIP() << skipReason;
    // Past its first chunk: the copy has begun when the read fails.
    if (c.fault == MediumFault::damaged)
        gated.damage(bigName);
    if (c.fault == MediumFault::takenOutMidCopy)
        gated.hold(bigName);

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    if (c.fault == MediumFault::takenOutBeforeTheRun)
        gated.takeOut();
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    if (c.fault == MediumFault::takenOutMidCopy) {
        ASSERT_TRUE(gated.waitUntilHolding(bigName)) << "the copy of " << bigName << " never began";
        gated.takeOutWhenHolding(bigName);
    }
    std::string named = c.named ? c.named : bigName;
    EXPECT_TRUE(answerBox(update, {sourcetext::unreadable(named), kConfirmCaption, MB_OK}, IDOK));
    EXPECT_TRUE(endsWithCode(update, kCodeUnreadableSource));
    for (const std::string& name : names)
        expectOld(name);
    expectOnlyListedFiles();
    EXPECT_FALSE(journalStored()) << storedJournal();
}

INSTANTIATE_TEST_SUITE_P(, UpdateFaultsUnreadableMedium, ::testing::ValuesIn(kUnreadableMediumCases),
                         caseName<UnreadableMediumCase>);
