// The journal of a run that changes installed files, and the recovery of a
// run that a kill or a power cut ended: journals stored in the registry as
// the run stores them, beside files in the states the run passes through,
// then recovered through the engine as start-up does. The folder may be one
// a standard user can write: nothing planted there, and no journal naming
// other files, may steer the recovery.
#include "ExpectedBox.h"
#include "InstallFolder.h"
#include "Journal.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupEngine.h"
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

class JournalRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        deleteRecordKeys();
        initializeEngineAsStartup();
        root = makeTempFolder("velmora-journal");
        folder = root + "\\" + kFolderName;
        CreateDirectoryA(folder.c_str(), nullptr);
        engine.installed = 1;
        StringCchCopyA(engine.installDir, kPathSize, folder.c_str());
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
        resetEngine();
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

} // namespace

// Each row is a moment of the run with its journal as it stood then; the
// recovery at the next start leaves every file old, or every file new once
// the commit mark is whole, and removes the journal and every file of its own.
TEST_F(JournalRecovery, BringsEveryFileToOneVersion)
{
    struct {
        const char* what;
        const std::vector<FileState>* states;
        bool (*hadOld)(const FileState&);
        Ending ending;
        Content result;
    } cases[] = {
        {"killed while staging", &kStaging, everyFileHadAnOldOne, ended, oldFile},
        {"killed between the swaps", &kMidSwap, hadOldMidSwap, ended, oldFile},
        {"killed after the last swap, before the commit", &kAllSwapped, everyFileHadAnOldOne,
         ended, oldFile},
        {"the commit mark cut short", &kAllSwapped, everyFileHadAnOldOne, commitCutShort, oldFile},
        {"killed after the commit", &kAllSwapped, everyFileHadAnOldOne, committed, newFile},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        make(*c.states);
        writeJournal(*c.states, c.hadOld, c.ending);
        // An aside old file comes back with the attributes it had.
        std::string aside = path(std::string("grd.pac") + ".~old");
        if (fileExists(aside))
            SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

        MessageBoxWatcher watcher;
        EXPECT_TRUE(engine.recoverInterruptedRun());
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));

        if (c.result == oldFile && c.states == &kMidSwap) {
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                      GetFileAttributesA(path("grd.pac").c_str()) &
                          (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        }
        for (const FileState& file : *c.states)
            SetFileAttributesA(path(file.name).c_str(), FILE_ATTRIBUTE_NORMAL);
        expectAll(c.result, *c.states, {"mus.pac", "readme.txt"});
        EXPECT_EQ("<missing>", toUtf8(storedJournal()));
    }
}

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
    EXPECT_TRUE(engine.recoverInterruptedRun());
    char stuck[kPathSize] = "unchanged";
    EXPECT_TRUE(engine.recoverEarlierRun(stuck, sizeof(stuck)));
    EXPECT_EQ("", std::string(stuck));

    EXPECT_EQ(tree, treeOf(root));
    EXPECT_EQ(record, recordState());
    EXPECT_FALSE(journalStored());
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
}

// A stored value that is not a journal of this form guides nothing: the
// files and the record stay as they are, and the value is taken away so
// that it does not stand in the way of every later run. The first row is
// the whole journal, which is followed.
TEST_F(JournalRecovery, AValueNotOfTheJournalsFormGuidesNothing)
{
    // The record line says the key was not there: a journal followed
    // would take the record away.
    std::vector<std::string> lines = {folderLine(folder), "record\t0"};
    for (const std::string& line : fileLines(kMidSwap, hadOldMidSwap))
        lines.push_back(line);
    const std::string header = "setup-journal 2 update";
    const std::string whole = journalOf(header, lines);
    const std::string endLine = "end\t" + std::to_string(lines.size()) + "\r\n";
    const std::string beforeEnd = whole.substr(0, whole.size() - endLine.size());
    // The whole journal with its first line replaced by others.
    auto withFirstLine = [&](std::vector<std::string> first) {
        first.insert(first.end(), lines.begin() + 1, lines.end());
        return journalOf(header, first);
    };
    auto withoutCarriageReturns = [&] {
        std::string text = whole;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        bool followed;
    } cases[] = {
        {"the whole journal", whole, true},
        {"no end line", beforeEnd, false},
        {"an end line cut short", beforeEnd + endLine.substr(0, endLine.size() - 2), false},
        {"a count that does not match",
         beforeEnd + "end\t" + std::to_string(lines.size() - 1) + "\r\n", false},
        {"zeros where the end line was", beforeEnd + std::string(endLine.size(), '\0'), false},
        {"empty", "", false},
        {"another version's header",
         journalOf("setup-journal 1 update", {lines.begin() + 1, lines.end()}), false},
        {"no folder line", withFirstLine({}), false},
        {"a folder that is no full path", withFirstLine({folderLine(kFolderName)}), false},
        {"a second folder line", withFirstLine({folderLine(folder), folderLine(root)}), false},
        {"a mark of the maker's key other than 0 or 1",
         withFirstLine({"folder\t" + folder + "\t2"}), false},
        {"lines ended by a line feed alone", withoutCarriageReturns(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        make(kMidSwap);
        writeRecord(folder, "d:\\BRAXTOLE", 2);
        ASSERT_TRUE(storeJournal(c.text));
        const auto tree = treeOf(root);
        const auto record = recordState();

        MessageBoxWatcher watcher;
        EXPECT_TRUE(engine.recoverInterruptedRun());

        if (c.followed) {
            expectAll(oldFile, kMidSwap, {"mus.pac", "readme.txt"});
            EXPECT_FALSE(recordExists());
        } else {
            EXPECT_EQ(tree, treeOf(root));
            EXPECT_EQ(record, recordState());
        }
        EXPECT_EQ("<missing>", toUtf8(storedJournal()));
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    }
}

// A journal that names any file but the product's listed ones is not
// followed at all, not even for its listed files: every file stays as it
// is, and the journal goes. The first row names listed files alone, and is
// followed.
TEST_F(JournalRecovery, AJournalNamingOtherFilesIsNotFollowed)
{
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"listed files alone", nullptr},
        {"the player's file", "file\tsave.dat\tsave.dat.~old\t"},
        {"a name that climbs out", "file\t..\\x\t..\\x.~old\t"},
        {"a name in a folder below", "file\tsub\\precious.txt\tsub\\precious.txt.~old\t"},
        {"a name with a drive", "file\tc:outside.pac\tc:outside.pac.~old\t"},
        {"a device's name", "file\tNUL\tNUL.~old\t"},
        {"a device's name with an extension", "file\tCON.txt\tCON.txt.~old\t"},
        {"a listed name with a trailing dot", "file\tvic.pac.\tvic.pac..~old\t"},
        {"a listed name with a trailing space", "file\tvic.pac \tvic.pac .~old\t"},
        {"an aside under another name", "file\tvic.pac\t..\\x.~old\t"},
        {"a staged file under another name", "file\tvic.pac\t\tsave.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // grd.pac's old file waits aside: a journal followed puts it back.
        make({{"grd.pac", newFile, oldFile, none}, {"vic.pac", oldFile, none, none}});
        CreateDirectoryA(path("sub").c_str(), nullptr);
        for (const std::string& planted :
             {path("save.dat.~old"), path("sub\\precious.txt"), path("sub\\precious.txt.~old"),
              root + "\\x", root + "\\x.~old", path("vic.pac..~old"), path("vic.pac .~old")})
            ASSERT_TRUE(writeFile(planted, "planted " + planted)) << toUtf8(planted);
        std::vector<std::string> lines = {"file\tgrd.pac\tgrd.pac.~old\t"};
        if (c.line)
            lines.push_back(c.line);
        ASSERT_TRUE(storeJournal(storedForm("update", folder, lines)));
        auto expected = treeOf(root);
        if (!c.line) {
            expected.erase(toUtf8("ソフト表\\grd.pac.~old"));
            expected[toUtf8("ソフト表\\grd.pac")] = oldContent("grd.pac");
        }

        MessageBoxWatcher watcher;
        EXPECT_TRUE(engine.recoverInterruptedRun());

        EXPECT_EQ(expected, treeOf(root));
        EXPECT_EQ("<missing>", toUtf8(storedJournal()));
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    }
}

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
        EXPECT_FALSE(engine.recoverInterruptedRun());
        CloseHandle(held);
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    }
    EXPECT_EQ(toUtf8(stored), toUtf8(storedJournal()));
    EXPECT_EQ(oldContent("grd.pac"), readFile(path("grd.pac.~old")));
    EXPECT_EQ(oldContent(gameExecutable), readFile(path(gameExecutable)));
    EXPECT_EQ(oldContent("vic.pac"), readFile(path("vic.pac")));

    EXPECT_TRUE(engine.recoverInterruptedRun());
    expectAll(oldFile, kAllSwapped);
    EXPECT_FALSE(journalStored());
}

// A step that can never succeed, a folder standing where a file goes back
// or where an aside file is to be removed, is named to the user; every
// other file is brought to its end, and the journal goes so that it does
// not stop every later start.
TEST_F(JournalRecovery, AStepThatCanNeverSucceedIsNamedAndTheRestDone)
{
    const struct {
        const char* what;
        std::vector<FileState> states;
        const char* folderAt;
        Ending ending;
        Content result;
    } cases[] = {
        {"a folder where a file goes back",
         {{gameExecutable, newFile, oldFile, none},
          {"grd.pac", none, oldFile, none},
          {"vic.pac", oldFile, none, newFile}},
         "grd.pac", ended, oldFile},
        {"a folder where an aside file goes",
         {{gameExecutable, newFile, oldFile, none},
          {"grd.pac", newFile, none, none},
          {"vic.pac", newFile, oldFile, none}},
         "grd.pac.~old", committed, newFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        make(c.states);
        ASSERT_TRUE(CreateDirectoryA(path(c.folderAt).c_str(), nullptr));
        ASSERT_TRUE(writeFile(path(c.folderAt) + "\\inside.txt", "inside"));
        writeJournal(c.states, everyFileHadAnOldOne, c.ending);

        MessageBoxWatcher watcher;
        EXPECT_TRUE(engine.recoverInterruptedRun());

        EXPECT_TRUE(boxesAre(watcher.shown(), {{notRestored(path("grd.pac")), kConfirmCaption,
                                                MB_OK, MB_ICONWARNING}}));
        EXPECT_FALSE(journalStored());
        for (const char* name : {gameExecutable, "vic.pac"}) {
            EXPECT_EQ(c.result == oldFile ? oldContent(name) : newContent(name),
                      readFile(path(name)))
                << name;
        }
        EXPECT_EQ("inside", readFile(path(c.folderAt) + "\\inside.txt"));
        if (c.result == oldFile) {
            EXPECT_EQ(oldContent("grd.pac"), readFile(path("grd.pac.~old")));
        } else {
            EXPECT_EQ(newContent("grd.pac"), readFile(path("grd.pac")));
        }
        EXPECT_EQ((std::set<std::string>{gameExecutable, "grd.pac", "grd.pac.~old", "vic.pac",
                                         "srp.pac", "mus_2.pac", "save.dat"}),
                  folderContents(folder));
    }
}

// The folder a journal names is gone, or a link stands in its place
// (planted by a standard user, to have the files it leads to renamed):
// nothing is touched there or anywhere, the folder is named to the user,
// and the journal goes.
TEST_F(JournalRecovery, AFolderGoneOrALinkIsNamedAndNothingTouched)
{
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link in the folder's place" : "the folder gone");
        TearDown();
        SetUp();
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
        EXPECT_TRUE(engine.recoverInterruptedRun());

        EXPECT_TRUE(boxesAre(watcher.shown(),
                             {{notRestored(folder), kConfirmCaption, MB_OK, MB_ICONWARNING}}));
        EXPECT_EQ(tree, treeOf(elsewhere));
        EXPECT_FALSE(journalStored());
    }
}

// An update started while an earlier run's journal still stands (start-up
// could not finish it) brings that run back first, before it looks at the
// installed files; while the game still holds one of them, it names that
// file and changes nothing of its own.
TEST_F(JournalRecovery, AnUpdateBringsAnEarlierRunBackFirst)
{
    // grd.pac stands aside with its name empty: a plan made before the
    // recovery would take it for a file the installation lacks.
    const std::vector<FileState> earlier = {
        {gameExecutable, newFile, oldFile, none},
        {"grd.pac", none, oldFile, newFile},
    };
    std::string updateFolder = programFolder() + "\\BRAXTOLE";
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "the game holds a file" : "nothing held");
        TearDown();
        SetUp();
        removeTree(updateFolder);
        CreateDirectoryA(updateFolder.c_str(), nullptr);
        for (const char* name : {gameExecutable, "grd.pac"})
            ASSERT_TRUE(writeFile(updateFolder + "\\" + name, "newer " + std::string(name)));
        make(earlier);
        writeJournal(earlier, everyFileHadAnOldOne, ended);
        HANDLE holder = held ? CreateFileA(path(gameExecutable).c_str(), GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        {
            MessageBoxWatcher watcher;
            engine.runUpdate();
            auto shown = watcher.shown();
            ASSERT_EQ(1u, shown.size()) << describeBoxes(shown);
            EXPECT_EQ(toUtf8(held ? updatetext::notUpdated(gameExecutable) : updatetext::kCompleted),
                      toUtf8(shown[0].text));
        }
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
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
    removeTree(updateFolder);
}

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

    char so[] = "ソ.pac", hyo[] = "表.pac", readme[] = "readme.txt", srp[] = "srp.pac", end[] = "";
    char* names[] = {so, hyo, readme, srp, end};
    Journal read;
    ASSERT_TRUE(read.read(registryKeyPath, names, nullptr));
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

// An install or an uninstall killed at the moments that matter, its journal
// stored by the run's own journal, the record and the start-menu entries as
// they stood then. The next start (the engine initialised from the record,
// then its recovery) finds the journal whatever the record says, and leaves
// the game wholly installed or wholly not: files, record, start-menu
// entries, no journal, and the maker's key only where it belongs.
TEST_F(JournalRecovery, AnInstallOrAnUninstallCutShortIsBroughtToAnEnd)
{
    enum Job { install, uninstall };
    enum Moment {
        movingAside,          // the first file aside, the second not yet
        copyCutShort,         // the install's copy in the middle of a file
        recordHalfWritten,    // the install's record: Dir written, CD not yet
        recordDeleted,        // the uninstall's record gone, the mark not yet
        committed,            // the mark written, the steps after it not done
    };
    const struct {
        const char* what;
        Job job;
        Moment moment;
        bool earlierRecord;   // install: a rejected record before the run
        bool installedAfter;
    } cases[] = {
        {"install, an earlier file aside", install, movingAside, false, false},
        {"install, the copy cut short", install, copyCutShort, false, false},
        {"install, the record half written over a rejected one", install, recordHalfWritten,
         true, false},
        {"install, committed before the start-menu entries", install, committed, false, true},
        {"uninstall, a file aside", uninstall, movingAside, false, true},
        {"uninstall, the record deleted before the mark", uninstall, recordDeleted, false, true},
        {"uninstall, committed before the entries went", uninstall, committed, false, false},
    };
    // grd.pac stands in the folder before either run; vic.pac only before
    // the uninstall, the install puts it there new.
    const std::string menuLink = commonPrograms() + "\\TALWICK\\Velmora\\Velmora.lnk";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        removeTree(commonPrograms() + "\\TALWICK");
        resetEngine();
        initializeEngineAsStartup();
        StringCchCopyA(engine.installDir, kPathSize, folder.c_str());
        StringCchCopyA(engine.sourceDir, kPathSize, "d:\\BRAXTOLE");
        const std::string key = engine.registryKeyText;
        ASSERT_TRUE(writeFile(path("grd.pac"), oldContent("grd.pac")));
        if (c.job == uninstall) {
            ASSERT_TRUE(writeFile(path("vic.pac"), oldContent("vic.pac")));
            ASSERT_TRUE(engine.writeRecord());
            ASSERT_TRUE(engine.createStartMenuEntries(1));
        }
        if (c.earlierRecord)
            writeRecord(folder, "BRAXTOLE", 2);
        RecordValue dirBefore = readRecordValue("Dir"), cdBefore = readRecordValue("CD");

        // The run up to its kill: the journal object goes without an end.
        auto runUntilKilled = [&] {
            InstallFolder held;
            ASSERT_TRUE(held.hold(folder.c_str()));
            Journal journal;
            const char* job = c.job == install ? "install" : "uninstall";
            ASSERT_TRUE(journal.start(held, key.c_str(), job, 2));
            ASSERT_TRUE(journal.keepRecord());
            Journal::Arrival arrival =
                c.job == install ? Journal::Arrival::inPlace : Journal::Arrival::none;
            ASSERT_TRUE(journal.add("grd.pac", true, arrival));
            ASSERT_TRUE(journal.add("vic.pac", c.job == uninstall, arrival));
            ASSERT_TRUE(journal.write());
            ASSERT_TRUE(journal.moveAside(0));
            if (c.moment == movingAside)
                return;
            if (c.job == uninstall) {
                ASSERT_TRUE(journal.moveAside(1));
                ASSERT_TRUE(engine.deleteRecord(key.c_str()));
                if (c.moment == recordDeleted)
                    return;
            } else {
                ASSERT_TRUE(writeFile(path("grd.pac"), newContent("grd.pac")));
                std::string vic = newContent("vic.pac");
                if (c.moment == copyCutShort)
                    vic.resize(3);
                ASSERT_TRUE(writeFile(path("vic.pac"), vic));
                if (c.moment == copyCutShort)
                    return;
                if (c.moment == recordHalfWritten) {
                    HKEY record;
                    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0,
                                                             nullptr, 0, KEY_SET_VALUE, nullptr,
                                                             &record, nullptr));
                    RegSetValueExA(record, "Dir", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(folder.c_str()),
                                   static_cast<DWORD>(folder.size() + 1));
                    RegCloseKey(record);
                    return;
                }
                ASSERT_TRUE(engine.writeRecord());
            }
            ASSERT_TRUE(journal.commit());
        };
        runUntilKilled();
        if (HasFatalFailure())
            return;

        // The next start.
        resetEngine();
        initializeEngineAsStartup();
        MessageBoxWatcher watcher;
        EXPECT_TRUE(engine.recoverInterruptedRun());
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));

        EXPECT_EQ(c.installedAfter ? 1 : 0, engine.installed);
        std::set<std::string> expected = {"srp.pac", "mus_2.pac", "save.dat"};
        if (c.job == install && c.installedAfter) {
            expected.insert({"grd.pac", "vic.pac"});
            EXPECT_EQ(newContent("grd.pac"), readFile(path("grd.pac")));
            EXPECT_EQ(toUtf8(folder), toUtf8(recordText("Dir")));
        } else if (c.job == install) {
            expected.insert("grd.pac");
            EXPECT_EQ(oldContent("grd.pac"), readFile(path("grd.pac")));
        } else if (c.installedAfter) {
            expected.insert({"grd.pac", "vic.pac"});
            for (const char* name : {"grd.pac", "vic.pac"})
                EXPECT_EQ(oldContent(name), readFile(path(name))) << name;
            EXPECT_EQ(toUtf8(folder), toUtf8(recordText("Dir")));
            EXPECT_EQ("d:\\BRAXTOLE", recordText("CD"));
        }
        EXPECT_EQ(toUtf8(expected), toUtf8(folderContents(folder)));
        if (c.job == install && !c.installedAfter) {
            // The record as it stood before the run, byte for byte.
            EXPECT_EQ(c.earlierRecord, recordExists());
            RecordValue dir = readRecordValue("Dir"), cd = readRecordValue("CD");
            EXPECT_EQ(dirBefore.present, dir.present);
            EXPECT_EQ(toUtf8(dirBefore.data), toUtf8(dir.data));
            EXPECT_EQ(toUtf8(cdBefore.data), toUtf8(cd.data));
        }
        if (c.job == uninstall && !c.installedAfter) {
            EXPECT_FALSE(recordExists());
        }
        EXPECT_EQ(c.installedAfter, fileExists(menuLink));
        EXPECT_EQ("<missing>", toUtf8(storedJournal()));
        // The maker's key holds the record, or stays as the uninstall leaves
        // it; the one an install made for its journal goes with it.
        EXPECT_EQ(c.installedAfter || c.earlierRecord || c.job == uninstall, makerKeyExists());
    }
    removeTree(commonPrograms() + "\\TALWICK");
}
