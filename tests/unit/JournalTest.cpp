// The journal of a run that changes installed files, and the recovery of a
// run that a kill or a power cut ended: journals stored in the registry as
// the run stores them, beside files in the states the run passes through,
// and the real jobs killed at their steps (probe/job_probe.cpp), then
// recovered as start-up does. The folder may be one a standard user can
// write: nothing planted there, and no journal naming other files, may
// steer the recovery.
#include "ExpectedBox.h"
#include "InstallFolder.h"
#include "JobProbe.h"
#include "Jobs.h"
#include "Journal.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "Recovery.h"
#include "StartMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <strsafe.h>
#include <vector>

namespace {

// What a name holds after the run's steps: its old file, the new one, or none.
enum Content { none, oldFile, newFile };

// One listed file as a cut-short run left it.
struct FileState {
    const char* name;
    Content target, aside, staged;
};

// How the stored journal ends.
enum Ending {
    ended,           // stored whole, no swap finished yet or not all
    commitCutShort,  // anything but a whole commit line after the end line
    committed,
};

// The warning of a file or folder that recovery can never bring back.
std::string notRestored(const std::string& path)
{
    return asShown(path) + "　を元に戻せませんでした。";
}

// A journal's text: its header, the lines, and the end line that counts them.
std::string journalOf(const std::string& header, const std::vector<std::string>& lines)
{
    std::string text = header + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "end\t" + std::to_string(lines.size()) + "\r\n";
}

std::string folderLine(const std::string& folder)
{
    return "folder\t" + folder + "\t0";
}

// A journal as a run stores it: its folder first, then the given lines.
std::string storedForm(const char* job, const std::string& folder,
                       std::vector<std::string> lines)
{
    lines.insert(lines.begin(), folderLine(folder));
    return journalOf(std::string("setup-journal 2 ") + job, lines);
}

// Every file and folder under top, by its path below top in UTF-8, with a
// file's bytes, so that a check that nothing changed prints what did.
void addTree(const std::string& top, const std::string& below,
             std::map<std::string, std::string>& tree)
{
    std::string here = below.empty() ? top : top + "\\" + below;
    for (const std::string& name : folderContents(here)) {
        std::string relative = below.empty() ? name : below + "\\" + name;
        DWORD attributes = GetFileAttributesA((top + "\\" + relative).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            tree[toUtf8(relative)] = "<folder>";
            addTree(top, relative, tree);
        } else {
            tree[toUtf8(relative)] = readFile(top + "\\" + relative);
        }
    }
}

std::map<std::string, std::string> treeOf(const std::string& top)
{
    std::map<std::string, std::string> tree;
    addTree(top, "", tree);
    return tree;
}

// The installation record's values as the registry holds them.
std::vector<std::string> recordState()
{
    std::vector<std::string> state = {recordExists() ? "key" : "no key"};
    for (const char* name : {"Dir", "CD", "InstType"}) {
        RecordValue value = readRecordValue(name);
        state.push_back(std::string(name) + (value.present ? "=" + toUtf8(value.data) : " absent"));
    }
    return state;
}

// The name of a test's row, for the tables below.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class JournalRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        root = makeTempFolder("velmora-journal");
        folder = root + "\\" + kFolderName;
        CreateDirectoryA(folder.c_str(), nullptr);
        // Listed files the run does not touch, and a file of the player's.
        for (const char* name : {"srp.pac", "mus_2.pac"})
            writeFile(path(name), oldContent(name));
        writeFile(path("save.dat"), "the player's progress");
    }
    void TearDown() override
    {
        // A link is taken away by the host, as it was made: the target stays.
        if (isLink(folder) &&
            startOnHost("Z:\\bin\\rm", std::string("rm ") + kFolderName, root)) {
            EXPECT_TRUE(waitForLink(folder, false)) << toUtf8(folder);
        }
        removeTree(root);
        deleteRecordKeys();
    }

    // The next start: the installation as start-up finds it, then the
    // recovery, whose boxes stand alone (a MessageBoxWatcher answers them).
    static bool recover()
    {
        Installation installation = startupInstallation();
        DialogInterface voice;
        return recoverInterruptedRun(testProduct(), &installation, voice);
    }

    std::string path(const std::string& name) const { return folder + "\\" + name; }
    static std::string oldContent(const std::string& name) { return "old " + name; }
    static std::string newContent(const std::string& name) { return "new " + name; }

    void make(const std::vector<FileState>& states)
    {
        for (const FileState& file : states) {
            std::string name = file.name;
            for (auto part : {std::make_pair(file.target, name),
                              std::make_pair(file.aside, name + ".~old"),
                              std::make_pair(file.staged, name + ".~new")}) {
                if (part.first == none)
                    continue;
                std::string content = part.first == oldFile ? oldContent(name) : newContent(name);
                ASSERT_TRUE(writeFile(path(part.second), content)) << part.second;
            }
        }
    }
    // The lines an update stores for these files: every file with an aside
    // name where it had an old file, and a staged name.
    static std::vector<std::string> fileLines(const std::vector<FileState>& states,
                                              bool hadOld(const FileState&))
    {
        std::vector<std::string> lines;
        for (const FileState& file : states) {
            std::string name = file.name;
            lines.push_back("file\t" + name + "\t" + (hadOld(file) ? name + ".~old" : "") + "\t" +
                            name + ".~new");
        }
        return lines;
    }
    void writeJournal(const std::vector<FileState>& states, bool hadOld(const FileState&),
                      Ending ending)
    {
        std::string text = storedForm("update", folder, fileLines(states, hadOld));
        if (ending == commitCutShort)
            text += "commi";
        if (ending == committed)
            text += "committed\r\n";
        ASSERT_TRUE(storeJournal(text));
    }
    // Every listed name holds content, or nothing; nothing else is left
    // but the player's file.
    void expectAll(Content content, const std::vector<FileState>& states,
                   const std::vector<std::string>& withoutOld = {})
    {
        std::set<std::string> expected = {"srp.pac", "mus_2.pac", "save.dat"};
        for (const FileState& file : states) {
            std::string name = file.name;
            bool absent = content == oldFile && std::count(withoutOld.begin(), withoutOld.end(), name);
            if (absent) {
                EXPECT_FALSE(fileExists(path(name))) << name;
                continue;
            }
            expected.insert(name);
            std::string wanted = content == oldFile ? oldContent(name) : newContent(name);
            EXPECT_EQ(wanted, readFile(path(name))) << name;
        }
        EXPECT_EQ(expected, folderContents(folder));
        EXPECT_EQ("old srp.pac", readFile(path("srp.pac")));
        EXPECT_EQ("the player's progress", readFile(path("save.dat")));
    }

    static constexpr char kFolderName[] = "ソフト表";
    std::string root, folder;
};

bool everyFileHadAnOldOne(const FileState&)
{
    return true;
}

// The run's states: the files swapped so far, the one between its two
// renames, those still waiting, and one the installation lacked.
const std::vector<FileState> kMidSwap = {
    {gameExecutable, newFile, oldFile, none}, // swapped
    {"grd.pac", none, oldFile, newFile},      // moved aside, not yet replaced
    {"vic.pac", oldFile, none, newFile},      // waiting
    {"mus.pac", newFile, none, none},         // had no old file, put in place
    {"readme.txt", none, none, newFile},      // had no old file, waiting
};
bool hadOldMidSwap(const FileState& file)
{
    return std::string(file.name) != "mus.pac" && std::string(file.name) != "readme.txt";
}
const std::vector<FileState> kAllSwapped = {
    {gameExecutable, newFile, oldFile, none},
    {"grd.pac", newFile, oldFile, none},
    {"vic.pac", newFile, oldFile, none},
};
const std::vector<FileState> kStaging = {
    {gameExecutable, oldFile, none, newFile},
    {"grd.pac", oldFile, none, newFile},
    {"vic.pac", oldFile, none, none}, // its copy not begun
};

// A moment of an update with its journal as it stood then, and what the
// game is after the recovery.
struct StoredUpdate {
    const char* name;
    const std::vector<FileState>* states;
    bool (*hadOld)(const FileState&);
    Ending ending;
    Content result;
};

void PrintTo(const StoredUpdate& moment, std::ostream* out)
{
    *out << moment.name;
}

const StoredUpdate kStoredUpdates[] = {
    {"KilledWhileStaging", &kStaging, everyFileHadAnOldOne, ended, oldFile},
    {"KilledBetweenTheSwaps", &kMidSwap, hadOldMidSwap, ended, oldFile},
    {"KilledAfterTheLastSwapBeforeTheCommit", &kAllSwapped, everyFileHadAnOldOne, ended, oldFile},
    {"TheCommitMarkCutShort", &kAllSwapped, everyFileHadAnOldOne, commitCutShort, oldFile},
    {"KilledAfterTheCommit", &kAllSwapped, everyFileHadAnOldOne, committed, newFile},
};

class AStoredUpdate : public JournalRecovery, public ::testing::WithParamInterface<StoredUpdate> {};

} // namespace

// Each row is a moment of the run with its journal as it stood then; the
// recovery at the next start leaves every file old, or every file new once
// the commit mark is whole, and removes the journal and every file of its own.
TEST_P(AStoredUpdate, IsBroughtToOneVersion)
{
    const StoredUpdate& moment = GetParam();
    make(*moment.states);
    writeJournal(*moment.states, moment.hadOld, moment.ending);
    // An aside old file comes back with the attributes it had.
    std::string aside = path(std::string("grd.pac") + ".~old");
    if (fileExists(aside))
        SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    MessageBoxWatcher watcher;
    EXPECT_TRUE(recover());
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));

    if (moment.result == oldFile && moment.states == &kMidSwap) {
        EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                  GetFileAttributesA(path("grd.pac").c_str()) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
    for (const FileState& file : *moment.states)
        SetFileAttributesA(path(file.name).c_str(), FILE_ATTRIBUTE_NORMAL);
    expectAll(moment.result, *moment.states, {"mus.pac", "readme.txt"});
    EXPECT_EQ("<missing>", toUtf8(storedJournal()));
}

INSTANTIATE_TEST_SUITE_P(, AStoredUpdate, ::testing::ValuesIn(kStoredUpdates),
                         caseName<StoredUpdate>);

namespace {

// Recovery's steps after a commit, counted: the recovery before a run must
// take none of them without a journal.
class CountedClosingSteps final : public ClosingSteps {
public:
    void installCommitted(const char*) const override { ++taken; }
    void uninstallCommitted() const override { ++taken; }
    mutable int taken = 0;
};

} // namespace

// Without a stored journal, files in the folder are no instructions: aside
// and staged files, and a journal file there naming the player's file
// among the listed ones, are planted as easily as any other file. Neither
// start-up nor the recovery before a run acts on any of them.
TEST_F(JournalRecovery, WithoutAStoredJournalNothingInTheFolderIsActedOn)
{
    make(kMidSwap);
    ASSERT_TRUE(writeFile(path("save.dat.~old"), "planted over the player's progress"));
    std::vector<std::string> plantedLines = {"file\tsave.dat\tsave.dat.~old\t"};
    for (const std::string& line : fileLines(kMidSwap, hadOldMidSwap))
        plantedLines.push_back(line);
    const std::string planted = journalOf("setup-journal 1 update", plantedLines);
    ASSERT_TRUE(writeFile(path("~setup.jnl"), planted));
    writeRecord(folder, "d:\\BRAXTOLE", 2);
    const auto tree = treeOf(root);
    const auto record = recordState();

    MessageBoxWatcher watcher;
    EXPECT_TRUE(recover());
    char stuck[kPathSize] = "unchanged";
    CountedClosingSteps steps;
    DialogInterface voice;
    EXPECT_TRUE(recoverEarlierRun(testProduct(), steps, voice, nullptr, stuck, sizeof(stuck)));
    EXPECT_EQ("", std::string(stuck));
    EXPECT_EQ(0, steps.taken);

    EXPECT_EQ(tree, treeOf(root));
    EXPECT_EQ(record, recordState());
    EXPECT_FALSE(journalStored());
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
}

namespace {

// A whole update journal and its parts, from which the rows below make
// values that are not of the journal's form. The record line says the key
// was not there: a journal followed would take the record away.
struct JournalParts {
    std::string folder, root, header, whole, endLine, beforeEnd;
    std::vector<std::string> lines;

    JournalParts(const std::string& folderPath, const std::string& rootPath,
                 const std::vector<std::string>& fileLines)
        : folder(folderPath), root(rootPath), header("setup-journal 2 update")
    {
        lines = {folderLine(folder), "record\t0"};
        lines.insert(lines.end(), fileLines.begin(), fileLines.end());
        whole = journalOf(header, lines);
        endLine = "end\t" + std::to_string(lines.size()) + "\r\n";
        beforeEnd = whole.substr(0, whole.size() - endLine.size());
    }
    // The whole journal with its first line replaced by others.
    std::string withFirstLine(std::vector<std::string> first) const
    {
        first.insert(first.end(), lines.begin() + 1, lines.end());
        return journalOf(header, first);
    }
};

struct StoredValue {
    const char* name;
    std::string (*text)(const JournalParts&);
    bool followed;
};

void PrintTo(const StoredValue& value, std::ostream* out)
{
    *out << value.name;
}

const StoredValue kStoredValues[] = {
    {"TheWholeJournal", [](const JournalParts& j) { return j.whole; }, true},
    {"NoEndLine", [](const JournalParts& j) { return j.beforeEnd; }, false},
    {"AnEndLineCutShort",
     [](const JournalParts& j) { return j.beforeEnd + j.endLine.substr(0, j.endLine.size() - 2); },
     false},
    {"ACountThatDoesNotMatch",
     [](const JournalParts& j) {
         return j.beforeEnd + "end\t" + std::to_string(j.lines.size() - 1) + "\r\n";
     },
     false},
    {"ZerosWhereTheEndLineWas",
     [](const JournalParts& j) { return j.beforeEnd + std::string(j.endLine.size(), '\0'); },
     false},
    {"Empty", [](const JournalParts&) { return std::string(); }, false},
    {"AnotherVersionsHeader",
     [](const JournalParts& j) {
         return journalOf("setup-journal 1 update", {j.lines.begin() + 1, j.lines.end()});
     },
     false},
    {"NoFolderLine", [](const JournalParts& j) { return j.withFirstLine({}); }, false},
    {"AFolderThatIsNoFullPath",
     [](const JournalParts& j) { return j.withFirstLine({folderLine("ソフト表")}); }, false},
    {"ASecondFolderLine",
     [](const JournalParts& j) {
         return j.withFirstLine({folderLine(j.folder), folderLine(j.root)});
     },
     false},
    {"AMarkOfTheMakersKeyOtherThan0Or1",
     [](const JournalParts& j) { return j.withFirstLine({"folder\t" + j.folder + "\t2"}); }, false},
    {"LinesEndedByALineFeedAlone",
     [](const JournalParts& j) {
         std::string text = j.whole;
         text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
         return text;
     },
     false},
};

class AStoredValue : public JournalRecovery, public ::testing::WithParamInterface<StoredValue> {};

} // namespace

// A stored value that is not a journal of this form guides nothing: the
// files and the record stay as they are, and the value is taken away so
// that it does not stand in the way of every later run. The first row is
// the whole journal, which is followed.
TEST_P(AStoredValue, NotOfTheJournalsFormGuidesNothing)
{
    make(kMidSwap);
    writeRecord(folder, "d:\\BRAXTOLE", 2);
    ASSERT_TRUE(storeJournal(GetParam().text(JournalParts(folder, root,
                                                          fileLines(kMidSwap, hadOldMidSwap)))));
    const auto tree = treeOf(root);
    const auto record = recordState();

    MessageBoxWatcher watcher;
    EXPECT_TRUE(recover());

    if (GetParam().followed) {
        expectAll(oldFile, kMidSwap, {"mus.pac", "readme.txt"});
        EXPECT_FALSE(recordExists());
    } else {
        EXPECT_EQ(tree, treeOf(root));
        EXPECT_EQ(record, recordState());
    }
    EXPECT_EQ("<missing>", toUtf8(storedJournal()));
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
}

INSTANTIATE_TEST_SUITE_P(, AStoredValue, ::testing::ValuesIn(kStoredValues),
                         caseName<StoredValue>);

namespace {

// A line a journal adds to grd.pac's, and whether it names listed files alone.
struct NamedFiles {
    const char* name;
    const char* line;
};

void PrintTo(const NamedFiles& files, std::ostream* out)
{
    *out << files.name;
}

const NamedFiles kNamedFiles[] = {
    {"ListedFilesAlone", nullptr},
    {"ThePlayersFile", "file\tsave.dat\tsave.dat.~old\t"},
    {"ANameThatClimbsOut", "file\t..\\x\t..\\x.~old\t"},
    {"ANameInAFolderBelow", "file\tsub\\precious.txt\tsub\\precious.txt.~old\t"},
    {"ANameWithADrive", "file\tc:outside.pac\tc:outside.pac.~old\t"},
    {"ADevicesName", "file\tNUL\tNUL.~old\t"},
    {"ADevicesNameWithAnExtension", "file\tCON.txt\tCON.txt.~old\t"},
    {"AListedNameWithATrailingDot", "file\tvic.pac.\tvic.pac..~old\t"},
    {"AListedNameWithATrailingSpace", "file\tvic.pac \tvic.pac .~old\t"},
    {"AnAsideUnderAnotherName", "file\tvic.pac\t..\\x.~old\t"},
    {"AStagedFileUnderAnotherName", "file\tvic.pac\t\tsave.dat"},
};

class AJournalNaming : public JournalRecovery, public ::testing::WithParamInterface<NamedFiles> {};

} // namespace

// A journal that names any file but the product's listed ones is not
// followed at all, not even for its listed files: every file stays as it
// is, and the journal goes. The first row names listed files alone, and is
// followed.
TEST_P(AJournalNaming, OtherFilesIsNotFollowed)
{
    // grd.pac's old file waits aside: a journal followed puts it back.
    make({{"grd.pac", newFile, oldFile, none}, {"vic.pac", oldFile, none, none}});
    CreateDirectoryA(path("sub").c_str(), nullptr);
    for (const std::string& planted :
         {path("save.dat.~old"), path("sub\\precious.txt"), path("sub\\precious.txt.~old"),
          root + "\\x", root + "\\x.~old", path("vic.pac..~old"), path("vic.pac .~old")})
        ASSERT_TRUE(writeFile(planted, "planted " + planted)) << toUtf8(planted);
    std::vector<std::string> lines = {"file\tgrd.pac\tgrd.pac.~old\t"};
    if (GetParam().line)
        lines.push_back(GetParam().line);
    ASSERT_TRUE(storeJournal(storedForm("update", folder, lines)));
    auto expected = treeOf(root);
    if (!GetParam().line) {
        expected.erase(toUtf8("ソフト表\\grd.pac.~old"));
        expected[toUtf8("ソフト表\\grd.pac")] = oldContent("grd.pac");
    }

    MessageBoxWatcher watcher;
    EXPECT_TRUE(recover());

    EXPECT_EQ(expected, treeOf(root));
    EXPECT_EQ("<missing>", toUtf8(storedJournal()));
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
}

INSTANTIATE_TEST_SUITE_P(, AJournalNaming, ::testing::ValuesIn(kNamedFiles),
                         caseName<NamedFiles>);

// A file the game holds open cannot be put back: recovery says nothing,
// keeps the journal and every other file it brought back; the next start
// completes it.
TEST_F(JournalRecovery, AFileHeldOpenKeepsTheJournalForTheNextStart)
{
    make(kAllSwapped);
    writeJournal(kAllSwapped, everyFileHadAnOldOne, ended);
    const std::string stored = storedJournal();
    HANDLE held = CreateFileA(path("grd.pac").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    {
        MessageBoxWatcher watcher;
        EXPECT_FALSE(recover());
        CloseHandle(held);
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    }
    EXPECT_EQ(toUtf8(stored), toUtf8(storedJournal()));
    EXPECT_EQ(oldContent("grd.pac"), readFile(path("grd.pac.~old")));
    EXPECT_EQ(oldContent(gameExecutable), readFile(path(gameExecutable)));
    EXPECT_EQ(oldContent("vic.pac"), readFile(path("vic.pac")));

    EXPECT_TRUE(recover());
    expectAll(oldFile, kAllSwapped);
    EXPECT_FALSE(journalStored());
}

namespace {

// A folder standing where a file of the journal's goes.
struct BlockedStep {
    const char* name;
    std::vector<FileState> states;
    const char* folderAt;
    Ending ending;
    Content result;
};

void PrintTo(const BlockedStep& step, std::ostream* out)
{
    *out << step.name;
}

const BlockedStep kBlockedSteps[] = {
    {"AFolderWhereAFileGoesBack",
     {{gameExecutable, newFile, oldFile, none},
      {"grd.pac", none, oldFile, none},
      {"vic.pac", oldFile, none, newFile}},
     "grd.pac", ended, oldFile},
    {"AFolderWhereAnAsideFileGoes",
     {{gameExecutable, newFile, oldFile, none},
      {"grd.pac", newFile, none, none},
      {"vic.pac", newFile, oldFile, none}},
     "grd.pac.~old", committed, newFile},
};

class AStepThatCanNeverSucceed : public JournalRecovery,
                                 public ::testing::WithParamInterface<BlockedStep> {};

} // namespace

// A step that can never succeed, a folder standing where a file goes back
// or where an aside file is to be removed, is named to the user; every
// other file is brought to its end, and the journal goes so that it does
// not stop every later start.
TEST_P(AStepThatCanNeverSucceed, IsNamedAndTheRestDone)
{
    const BlockedStep& step = GetParam();
    make(step.states);
    ASSERT_TRUE(CreateDirectoryA(path(step.folderAt).c_str(), nullptr));
    ASSERT_TRUE(writeFile(path(step.folderAt) + "\\inside.txt", "inside"));
    writeJournal(step.states, everyFileHadAnOldOne, step.ending);

    MessageBoxWatcher watcher;
    EXPECT_TRUE(recover());

    EXPECT_TRUE(boxesAre(watcher.shown(), {{notRestored(path("grd.pac")), kConfirmCaption,
                                            MB_OK, MB_ICONWARNING}}));
    EXPECT_FALSE(journalStored());
    for (const char* name : {gameExecutable, "vic.pac"}) {
        EXPECT_EQ(step.result == oldFile ? oldContent(name) : newContent(name),
                  readFile(path(name)))
            << name;
    }
    EXPECT_EQ("inside", readFile(path(step.folderAt) + "\\inside.txt"));
    if (step.result == oldFile) {
        EXPECT_EQ(oldContent("grd.pac"), readFile(path("grd.pac.~old")));
    } else {
        EXPECT_EQ(newContent("grd.pac"), readFile(path("grd.pac")));
    }
    EXPECT_EQ((std::set<std::string>{gameExecutable, "grd.pac", "grd.pac.~old", "vic.pac",
                                     "srp.pac", "mus_2.pac", "save.dat"}),
              folderContents(folder));
}

INSTANTIATE_TEST_SUITE_P(, AStepThatCanNeverSucceed, ::testing::ValuesIn(kBlockedSteps),
                         caseName<BlockedStep>);

namespace {

class AJournalsFolder : public JournalRecovery, public ::testing::WithParamInterface<bool> {};

std::string linkOrGone(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "ALinkInItsPlace" : "Gone";
}

} // namespace

// The folder a journal names is gone, or a link stands in its place
// (planted by a standard user, to have the files it leads to renamed):
// nothing is touched there or anywhere, the folder is named to the user,
// and the journal goes.
TEST_P(AJournalsFolder, GoneOrALinkIsNamedAndNothingTouched)
{
    const bool link = GetParam();
    make(kMidSwap);
    writeJournal(kMidSwap, hadOldMidSwap, ended);
    const std::string elsewhere = root + "\\elsewhere";
    ASSERT_TRUE(MoveFileA(folder.c_str(), elsewhere.c_str()));
    if (link) {
        if (!startOnHost("Z:\\bin\\ln", std::string("ln -s elsewhere ") + kFolderName, root))
            GTEST_SKIP() << "the host's ln cannot be started here, so no folder link can be "
                            "planted; error " << GetLastError();
        ASSERT_TRUE(waitForLink(folder, true)) << toUtf8(folder);
    }
    const auto tree = treeOf(elsewhere);

    MessageBoxWatcher watcher;
    EXPECT_TRUE(recover());

    EXPECT_TRUE(boxesAre(watcher.shown(),
                         {{notRestored(folder), kConfirmCaption, MB_OK, MB_ICONWARNING}}));
    EXPECT_EQ(tree, treeOf(elsewhere));
    EXPECT_FALSE(journalStored());
}

INSTANTIATE_TEST_SUITE_P(, AJournalsFolder, ::testing::Bool(), linkOrGone);

namespace {

class AnUpdate : public JournalRecovery, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        JournalRecovery::SetUp();
        removeTree(updateFolder);
        CreateDirectoryA(updateFolder.c_str(), nullptr);
    }
    void TearDown() override
    {
        removeTree(updateFolder);
        JournalRecovery::TearDown();
    }

    const std::string updateFolder = programFolder() + "\\BRAXTOLE";
};

std::string heldOrNot(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "WhileTheGameHoldsAFile" : "WithNothingHeld";
}

} // namespace

// An update started while an earlier run's journal still stands (start-up
// could not finish it) brings that run back first, before it looks at the
// installed files; while the game still holds one of them, it names that
// file and changes nothing of its own.
TEST_P(AnUpdate, BringsAnEarlierRunBackFirst)
{
    const bool held = GetParam();
    // grd.pac stands aside with its name empty: a plan made before the
    // recovery would take it for a file the installation lacks.
    const std::vector<FileState> earlier = {
        {gameExecutable, newFile, oldFile, none},
        {"grd.pac", none, oldFile, newFile},
    };
    for (const char* name : {gameExecutable, "grd.pac"})
        ASSERT_TRUE(writeFile(updateFolder + "\\" + name, "newer " + std::string(name)));
    make(earlier);
    writeJournal(earlier, everyFileHadAnOldOne, ended);
    writeRecord(folder, "d:\\BRAXTOLE", 2);
    HANDLE holder = held ? CreateFileA(path(gameExecutable).c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr)
                         : INVALID_HANDLE_VALUE;
    JobResult result;
    {
        MessageBoxWatcher watcher;
        TestJob job;
        result = runUpdate(testProduct(), startupInstallation(), job.context());
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    }
    if (holder != INVALID_HANDLE_VALUE)
        CloseHandle(holder);
    EXPECT_EQ(held ? JobStatus::fileInUse : JobStatus::done, result.status);
    EXPECT_EQ(toUtf8(held ? updatetext::notUpdated(gameExecutable) : updatetext::kCompleted),
              reportText(result.report));
    EXPECT_EQ(held, journalStored());
    if (held) {
        EXPECT_EQ(newContent(gameExecutable), readFile(path(gameExecutable)));
        EXPECT_EQ(oldContent("grd.pac"), readFile(path("grd.pac")));
    } else {
        for (const char* name : {gameExecutable, "grd.pac"})
            EXPECT_EQ("newer " + std::string(name), readFile(path(name))) << name;
        EXPECT_EQ((std::set<std::string>{gameExecutable, "grd.pac", "srp.pac", "mus_2.pac",
                                         "save.dat"}),
                  folderContents(folder));
    }
}

INSTANTIATE_TEST_SUITE_P(, AnUpdate, ::testing::Bool(), heldOrNot);

namespace {

// The list of names a journal is read against.
NameList namesOf(const std::vector<const char*>& names)
{
    NameList list = {};
    for (const char* name : names)
        StringCchCopyA(list.names[list.count++], kNameSize, name);
    return list;
}

} // namespace

// The form the journal is stored in, which the three jobs share: the folder,
// the record as it stood, names with the trail byte 0x5C, a file without an
// old one, one without a new one, one copied straight under its name; a
// journal that is stored already, or an aside name that is taken, is never
// overwritten.
TEST_F(JournalRecovery, TheJournalIsWrittenInItsDocumentedForm)
{
    writeRecord("c:\\ゲーム", "d:\\表", 2);
    InstallFolder held;
    ASSERT_TRUE(held.hold(folder.c_str()));
    Journal journal;
    ASSERT_TRUE(journal.start(held, registryKeyPath, "install", 4));
    ASSERT_TRUE(journal.keepRecord());
    // The maker's key missing when the journal is written: the mark says so.
    deleteRecordKeys();
    EXPECT_TRUE(journal.add("ソ.pac", true, Journal::Arrival::staged));
    EXPECT_TRUE(journal.add("表.pac", false, Journal::Arrival::staged));
    EXPECT_TRUE(journal.add("readme.txt", true, Journal::Arrival::none));
    EXPECT_TRUE(journal.add("srp.pac", false, Journal::Arrival::inPlace));
    EXPECT_FALSE(journal.add("one.pac", true, Journal::Arrival::staged)) << "past its capacity";
    ASSERT_TRUE(writeFile(path("readme.txt.~old"), "left by another run"));
    EXPECT_FALSE(journal.write());
    EXPECT_EQ("<missing>", toUtf8(storedJournal()));
    ASSERT_TRUE(DeleteFileA(path("readme.txt.~old").c_str()));
    ASSERT_TRUE(journal.write());
    // "c:\ゲーム" and "d:\表" with their terminators, in code page 932.
    const std::string written = "setup-journal 2 install\r\n"
                                "folder\t" + folder + "\t1\r\n"
                                "record\t1\r\n"
                                "value\tDir\t1\t633a5c8351815b838000\r\n"
                                "value\tCD\t1\t643a5c955c00\r\n"
                                "value\tInstType\t4\t02000000\r\n"
                                "file\tソ.pac\tソ.pac.~old\tソ.pac.~new\r\n"
                                "file\t表.pac\t\t表.pac.~new\r\n"
                                "file\treadme.txt\treadme.txt.~old\t\r\n"
                                "file\tsrp.pac\t\tsrp.pac\r\n"
                                "end\t9\r\n";
    EXPECT_EQ(toUtf8(written), toUtf8(storedJournal()));
    EXPECT_FALSE(journal.write());
    EXPECT_EQ(toUtf8(written), toUtf8(storedJournal()));
    ASSERT_TRUE(journal.commit());
    EXPECT_EQ(toUtf8(written + "committed\r\n"), toUtf8(storedJournal()));

    Journal read;
    ASSERT_TRUE(read.read(registryKeyPath, namesOf({"ソ.pac", "表.pac", "readme.txt", "srp.pac"}),
                          namesOf({})));
    EXPECT_TRUE(read.committed());
    EXPECT_STREQ("install", read.jobName());
    EXPECT_EQ(toUtf8(folder), toUtf8(read.folderPath()));
    EXPECT_TRUE(read.keepsRecord());
    ASSERT_EQ(4, read.count());
    EXPECT_EQ(toUtf8("表.pac"), toUtf8(read.name(1)));
    EXPECT_FALSE(read.movesOld(1));
    EXPECT_TRUE(read.putsNew(1));
    EXPECT_FALSE(read.putsNew(2));
    EXPECT_EQ(Journal::Arrival::inPlace, read.arrival(3));
    char part[kPathSize];
    EXPECT_TRUE(read.partName(0, Journal::staged, part, sizeof(part)));
    EXPECT_EQ(toUtf8("ソ.pac.~new"), toUtf8(part));
    EXPECT_TRUE(read.partName(1, Journal::staged, part, sizeof(part)));
    EXPECT_EQ(toUtf8("表.pac.~new"), toUtf8(part));
    EXPECT_FALSE(read.partName(2, Journal::staged, part, sizeof(part)));
    EXPECT_EQ("", std::string(part));
    EXPECT_FALSE(read.partName(3, Journal::staged, part, sizeof(part)));

    // The record it kept comes back byte for byte.
    EXPECT_TRUE(read.restoreRecord());
    EXPECT_EQ(toUtf8("c:\\ゲーム"), toUtf8(recordText("Dir")));
    EXPECT_EQ(toUtf8("d:\\表"), toUtf8(recordText("CD")));
    EXPECT_EQ(std::string("\x02\0\0\0", 4), readRecordValue("InstType").data);
}

// Names that are not plain names of the folder's own, and names whose aside
// or staged path would pass 259 characters, are refused, never cut; a trail
// byte 0x5C is no separator.
TEST_F(JournalRecovery, TheJournalRefusesNamesItCouldNotRecover)
{
    InstallFolder held;
    ASSERT_TRUE(held.hold(folder.c_str()));
    Journal journal;
    ASSERT_TRUE(journal.start(held, registryKeyPath, "update", 64));
    for (const char* name :
         {"", "..\\x.pac", "a\\..\\x.pac", "\\x.pac", "sub\\x.pac", "c:x.pac", "x.pac:stream",
          ".\\x.pac", "x/y.pac", "x*.pac", "x?.pac", "x\t.pac", "NUL", "con", "CON.txt",
          "aux.pac.old", "COM1", "lpt9.pac", "CONIN$", "x.pac.", "x.pac ", "."})
        EXPECT_FALSE(journal.add(name, true, Journal::Arrival::staged)) << toUtf8(name);
    EXPECT_EQ(0, journal.count());
    for (const char* name : {"表.pac", "ソフト.pac", "COM.pac", "console.pac", "x..pac"})
        EXPECT_TRUE(journal.add(name, true, Journal::Arrival::staged)) << toUtf8(name);
    // The longest name whose three paths fit: folder\name.~old is 259 characters.
    size_t longest = kPathSize - 1 - folder.size() - 1 - 5;
    EXPECT_TRUE(journal.add(std::string(longest, 'a').c_str(), true, Journal::Arrival::staged));
    EXPECT_FALSE(
        journal.add(std::string(longest + 1, 'b').c_str(), true, Journal::Arrival::staged));
    EXPECT_FALSE(journal.add(std::string(longest + 1, 'b').c_str(), true, Journal::Arrival::none));
    EXPECT_EQ(6, journal.count());
}

namespace {

enum class Job { update, install, uninstall };

// What a power cut at the kill's moment took with it besides the process:
// the tail of the last copy (the install flushes its copies only before
// its commit), the record's write after its first value, or nothing of the
// uninstall's record deletion but the mark that was to follow it.
enum class AlsoCut { nothing, copyTail, recordHalfWritten, recordDeleted };

struct Kill {
    const char* name;
    Job job;
    const char* step;
    int occurrence;
    AlsoCut cut;
    // The install runs over a record that start-up rejected.
    bool earlierRecord;
    // The kill came after the job's commit point: the game is all new.
    bool committed;
};

void PrintTo(const Kill& kill, std::ostream* out)
{
    *out << kill.name;
}

// The install copies the main list in its order, the game first; the update
// carries three files: the game, grd.pac and mus_2.pac, which the game lacks.
const Kill kKills[] = {
    {"InstallAtItsJournal", Job::install, "journal written", 1, AlsoCut::nothing, false, false},
    {"InstallWithTheEarlierFilesAside", Job::install, "moved aside", 1, AlsoCut::nothing, false,
     false},
    {"InstallAfterItsFirstCopy", Job::install, "copied", 1, AlsoCut::nothing, false, false},
    {"InstallWithACopyCutShort", Job::install, "copied", 2, AlsoCut::copyTail, false, false},
    {"InstallAfterItsLastCopyOverARejectedRecord", Job::install, "copied", 12, AlsoCut::nothing,
     true, false},
    {"InstallWithItsRecordHalfWrittenOverARejectedOne", Job::install, "copied", 12,
     AlsoCut::recordHalfWritten, true, false},
    {"InstallCommittedBeforeItsStartMenuEntries", Job::install, "committed", 1, AlsoCut::nothing,
     false, true},
    {"UninstallAtItsJournal", Job::uninstall, "journal written", 1, AlsoCut::nothing, false,
     false},
    {"UninstallWithEveryFileAside", Job::uninstall, "moved aside", 1, AlsoCut::nothing, false,
     false},
    {"UninstallWithItsRecordDeletedBeforeTheMark", Job::uninstall, "moved aside", 1,
     AlsoCut::recordDeleted, false, false},
    {"UninstallCommittedBeforeItsEntriesWent", Job::uninstall, "committed", 1, AlsoCut::nothing,
     false, true},
    {"UpdateAtItsJournal", Job::update, "journal written", 1, AlsoCut::nothing, false, false},
    {"UpdateAfterItsFirstStagedCopy", Job::update, "staged", 1, AlsoCut::nothing, false, false},
    {"UpdateWithEveryCopyStaged", Job::update, "staged", 3, AlsoCut::nothing, false, false},
    {"UpdateBetweenItsSwaps", Job::update, "swapped", 1, AlsoCut::nothing, false, false},
    {"UpdateAfterItsLastSwap", Job::update, "swapped", 3, AlsoCut::nothing, false, false},
    {"UpdateCommittedBeforeTheOldFilesWent", Job::update, "committed", 1, AlsoCut::nothing, false,
     true},
};

const char* const kCarried[] = {"braxtole.exe", "grd.pac", "mus_2.pac"};

// Runs a program to its end and gives its exit code, with what it printed.
DWORD runToEnd(const std::string& program, std::string commandLine, std::string* output)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return ~0u;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    DWORD code = ~0u;
    if (started) {
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof(chunk), &got, nullptr) && got > 0)
            output->append(chunk, got);
        if (WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        *output = "<not started>";
    }
    CloseHandle(readEnd);
    return code;
}

class JobKilled : public ::testing::TestWithParam<Kill> {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        removeTree(menuMaker);
        root = makeTempFolder("velmora-kill");
        CreateDirectoryA((root + "\\TALWICK").c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        removeTree(medium);
        CreateDirectoryA(medium.c_str(), nullptr);
        writeFile(folder + "\\save.dat", "the player's progress");
    }
    void TearDown() override
    {
        removeTree(root);
        removeTree(medium);
        removeTree(menuMaker);
        deleteRecordKeys();
    }

    // The game as a job finds it: before an install, earlier files of two
    // names; before an uninstall or an update, the game installed whole.
    void prepare(const Kill& kill)
    {
        if (kill.job == Job::install) {
            for (const std::string& name : mainListNames())
                ASSERT_TRUE(writeFile(medium + "\\" + name, "new " + name));
            for (const char* name : {"grd.pac", "readme.txt"})
                ASSERT_TRUE(writeFile(folder + "\\" + name, "earlier " + std::string(name)));
            // Its source is no full path.
            if (kill.earlierRecord)
                writeRecord(folder, "BRAXTOLE", 2);
            return;
        }
        for (const std::string& name : mainListNames())
            ASSERT_TRUE(writeFile(folder + "\\" + name, "old " + name));
        ASSERT_TRUE(writeFile(folder + "\\srp_2.pac", "old srp_2.pac"));
        writeRecord(folder, "d:\\BRAXTOLE", 2);
        ASSERT_TRUE(createStartMenuEntries(testProduct(), folder.c_str()));
        if (kill.job == Job::update) {
            for (const char* name : kCarried)
                ASSERT_TRUE(writeFile(medium + "\\" + name, "new " + std::string(name)));
        }
    }

    // The job run by the probe up to its kill at the row's step.
    void runUntilKilled(const Kill& kill)
    {
        const char* const jobs[] = {"update", "install", "uninstall"};
        std::string commandLine = "job_probe " + std::string(jobs[static_cast<int>(kill.job)]) +
                                  " \"" + kill.step + "\" " + std::to_string(kill.occurrence);
        if (kill.job == Job::install)
            commandLine += " \"" + root + "\"";
        std::string output;
        DWORD code = runToEnd(programFolder() + "\\job_probe.exe", commandLine, &output);
        ASSERT_EQ(static_cast<DWORD>(kJobProbeKilled), code) << toUtf8(output);
    }

    void cutAlso(const Kill& kill)
    {
        if (kill.cut == AlsoCut::copyTail) {
            const std::string copied = folder + "\\" + mainListNames()[kill.occurrence - 1];
            ASSERT_TRUE(writeFile(copied, readFile(copied).substr(0, 3)));
        } else if (kill.cut == AlsoCut::recordHalfWritten) {
            HKEY record;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0,
                                                     nullptr, 0, KEY_SET_VALUE, nullptr, &record,
                                                     nullptr));
            RegSetValueExA(record, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>(folder.size() + 1));
            RegCloseKey(record);
        } else if (kill.cut == AlsoCut::recordDeleted) {
            ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, registryKeyPath));
        }
    }

    // The game as the job leaves it once it has run to its end.
    std::map<std::string, std::string> filesAfter(Job job,
                                                  std::map<std::string, std::string> files) const
    {
        if (job == Job::install) {
            for (const std::string& name : mainListNames())
                files[name] = "new " + name;
        } else if (job == Job::uninstall) {
            files = {{"save.dat", files["save.dat"]}};
        } else {
            for (const char* name : kCarried)
                files[name] = "new " + std::string(name);
        }
        return files;
    }

    bool menuEntryExists() const { return fileExists(menuMaker + "\\Velmora\\Velmora.lnk"); }

    std::string root;
    const std::string folder = temporaryFolder() + "velmora-kill\\TALWICK\\BRAXTOLE";
    const std::string medium = programFolder() + "\\BRAXTOLE";
    const std::string menuMaker = commonPrograms() + "\\TALWICK";
};

} // namespace

// An install, an uninstall or an update killed at the steps that matter,
// as the real job reaches them. The next start (the installation found as
// start-up finds it, then its recovery) finds the journal whatever the
// record says, and leaves the game wholly as it was before the commit
// point or wholly as the job leads after it: files, record, start-menu
// entries, no journal, and the maker's key only where it belongs.
TEST_P(JobKilled, TheNextStartBringsTheGameBackWhole)
{
    const Kill& kill = GetParam();
    prepare(kill);
    if (HasFatalFailure())
        return;
    const auto filesBefore = treeOf(folder);
    const auto recordBefore = recordState();
    const bool menuBefore = menuEntryExists();
    const bool makerKeyBefore = makerKeyExists();

    runUntilKilled(kill);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(journalStored());
    cutAlso(kill);
    if (HasFatalFailure())
        return;

    Installation installation = startupInstallation();
    {
        MessageBoxWatcher watcher;
        DialogInterface voice;
        EXPECT_TRUE(recoverInterruptedRun(testProduct(), &installation, voice));
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    }
    EXPECT_EQ("<missing>", toUtf8(storedJournal()));

    if (!kill.committed) {
        EXPECT_EQ(filesBefore, treeOf(folder));
        EXPECT_EQ(recordBefore, recordState());
        EXPECT_EQ(menuBefore, menuEntryExists());
        EXPECT_EQ(makerKeyBefore, makerKeyExists());
        EXPECT_EQ(kill.job != Job::install, installation.installed);
        return;
    }
    EXPECT_EQ(filesAfter(kill.job, filesBefore), treeOf(folder));
    EXPECT_EQ(kill.job != Job::uninstall, installation.installed);
    EXPECT_EQ(kill.job != Job::uninstall, menuEntryExists());
    EXPECT_EQ(kill.job != Job::uninstall, fileExists(menuMaker));
    // The uninstall leaves the maker's key, which may hold other products.
    EXPECT_TRUE(makerKeyExists());
    if (kill.job == Job::uninstall) {
        EXPECT_FALSE(recordExists());
    } else if (kill.job == Job::install) {
        EXPECT_EQ(toUtf8(folder), toUtf8(recordText("Dir")));
        EXPECT_EQ(toUtf8(medium), toUtf8(recordText("CD")));
        EXPECT_EQ(std::string("\x02\0\0\0", 4), readRecordValue("InstType").data);
        EXPECT_EQ(toUtf8(folder), toUtf8(installation.folder));
    } else {
        EXPECT_EQ(recordBefore, recordState());
    }
}

INSTANTIATE_TEST_SUITE_P(, JobKilled, ::testing::ValuesIn(kKills), caseName<Kill>);
