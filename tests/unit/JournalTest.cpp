// The journal of a run that swaps installed files, and the recovery of a run
// that a kill or a power cut ended: journals written as the run writes them
// (or cut short as a power cut leaves them) beside files in the states the
// run passes through, then recovered through the engine as start-up does.
#include "Journal.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "SetupEngine.h"
#include "ProgramTexts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <strsafe.h>
#include <set>
#include <string>
#include <vector>

namespace {

// What a name holds after the run's steps: its old file, the new one, or none.
enum Content { none, oldFile, newFile };

// One listed file as a cut-short run left it.
struct FileState {
    const char* name;
    Content target, aside, staged;
};

// How the journal's text ends.
enum Ending {
    noJournal,
    cutBeforeTheEnd,      // the power cut came while the lines were written
    countNotMatching,     // an end line that does not fit the lines before it
    zerosAfterTheFiles,   // the disk kept the size but not the last bytes
    ended,                // written whole, no swap finished yet or not all
    commitCutShort,       // the commit mark cut short
    committed,
};

class JournalRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        initializeEngineAsStartup();
        root = makeTempFolder("velmora-journal");
        folder = root + "\\ソフト表";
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
        removeTree(root);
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
    // The journal the run writes for these files: every file listed with an
    // aside name where it had an old file, and a staged name.
    void writeJournal(const std::vector<FileState>& states, bool hadOld(const FileState&),
                      Ending ending)
    {
        if (ending == noJournal)
            return;
        std::string text = "setup-journal 1 update\r\n";
        for (const FileState& file : states) {
            std::string name = file.name;
            text += "file\t" + name + "\t" + (hadOld(file) ? name + ".~old" : "") + "\t" + name +
                    ".~new\r\n";
        }
        if (ending == cutBeforeTheEnd) {
            text.resize(text.size() - 7);
        } else {
            size_t count = states.size() + (ending == countNotMatching ? 1 : 0);
            text += "end\t" + std::to_string(count) + "\r\n";
        }
        if (ending == zerosAfterTheFiles)
            text = text.substr(0, text.rfind("end\t")) + std::string(9, '\0');
        if (ending == commitCutShort)
            text += "commi";
        if (ending == committed)
            text += "committed\r\n";
        ASSERT_TRUE(writeFile(path("~setup.jnl"), text));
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
        {"killed between the swaps", &kMidSwap, hadOldMidSwap, ended, oldFile},
        {"killed after the last swap, before the commit", &kAllSwapped, everyFileHadAnOldOne,
         ended, oldFile},
        {"the commit mark cut short", &kAllSwapped, everyFileHadAnOldOne, commitCutShort, oldFile},
        {"killed after the commit", &kAllSwapped, everyFileHadAnOldOne, committed, newFile},
        {"killed while staging, no journal yet", &kStaging, everyFileHadAnOldOne, noJournal,
         oldFile},
        {"the journal cut short", &kStaging, everyFileHadAnOldOne, cutBeforeTheEnd, oldFile},
        {"the journal's count does not match", &kStaging, everyFileHadAnOldOne, countNotMatching,
         oldFile},
        {"zeros where the journal's end was", &kStaging, everyFileHadAnOldOne, zerosAfterTheFiles,
         oldFile},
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

        EXPECT_TRUE(engine.recoverInterruptedRun());

        if (c.result == oldFile && c.states == &kMidSwap) {
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                      GetFileAttributesA(path("grd.pac").c_str()) &
                          (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        }
        for (const FileState& file : *c.states)
            SetFileAttributesA(path(file.name).c_str(), FILE_ATTRIBUTE_NORMAL);
        expectAll(c.result, *c.states, {"mus.pac", "readme.txt"});
    }
}

// Without a journal an aside file is an old file whose name may be empty:
// it goes back there; beside a file of that name it is removed.
TEST_F(JournalRecovery, WithoutAJournalAnAsideFileGoesBackToAnEmptyName)
{
    // The aside copy beside vic.pac holds other bytes, to tell which one stayed.
    make({{"grd.pac", none, oldFile, none}, {"vic.pac", oldFile, newFile, newFile}});
    EXPECT_TRUE(engine.recoverInterruptedRun());
    expectAll(oldFile, {{"grd.pac", oldFile, none, none}, {"vic.pac", oldFile, none, none}});
}

// A file the game holds open cannot be put back: recovery says so, keeps the
// journal and every other file it brought back; the next start completes it.
TEST_F(JournalRecovery, AFileHeldOpenKeepsTheJournalForTheNextStart)
{
    make(kAllSwapped);
    writeJournal(kAllSwapped, everyFileHadAnOldOne, ended);
    HANDLE held = CreateFileA(path("grd.pac").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(engine.recoverInterruptedRun());
    CloseHandle(held);
    EXPECT_TRUE(fileExists(path("~setup.jnl")));
    EXPECT_TRUE(fileExists(path("grd.pac.~old")));
    EXPECT_EQ(oldContent(gameExecutable), readFile(path(gameExecutable)));

    EXPECT_TRUE(engine.recoverInterruptedRun());
    expectAll(oldFile, kAllSwapped);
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
            ASSERT_EQ(1u, shown.size());
            EXPECT_EQ(toUtf8(held ? updatetext::notUpdated(gameExecutable) : updatetext::kCompleted),
                      toUtf8(shown[0].text));
        }
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        if (held) {
            EXPECT_TRUE(fileExists(path("~setup.jnl")));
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

// A journal altered so that it names files outside its folder, or parts under
// other names, is not followed: the files it names stay, and it is removed
// like a journal cut short.
TEST_F(JournalRecovery, AJournalNamingOtherFilesIsNotFollowed)
{
    struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a name that climbs out", "file\t..\\outside.pac\t..\\outside.pac.~old\t\r\n"},
        {"a name with a drive", "file\tc:outside.pac\tc:outside.pac.~old\t\r\n"},
        {"an aside under another name", "file\tvic.pac\t..\\outside.pac\t\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string outside = root + "\\outside.pac";
        ASSERT_TRUE(writeFile(outside, "not ours"));
        ASSERT_TRUE(writeFile(outside + ".~old", "not ours either"));
        ASSERT_TRUE(writeFile(path("vic.pac"), oldContent("vic.pac")));
        ASSERT_TRUE(writeFile(path("~setup.jnl"),
                              "setup-journal 1 update\r\n" + c.line + "end\t1\r\n"));
        EXPECT_TRUE(engine.recoverInterruptedRun());
        EXPECT_EQ("not ours", readFile(outside));
        EXPECT_EQ("not ours either", readFile(outside + ".~old"));
        expectAll(oldFile, {{"vic.pac", oldFile, none, none}});
        DeleteFileA((outside + ".~old").c_str());
    }
}

// The form the journal is written in, which the three jobs share: the record
// as it stood, names with the trail byte 0x5C, a file without an old one,
// one without a new one, one copied straight under its name; a journal that
// stands already, or an aside name that is taken, is never overwritten.
TEST_F(JournalRecovery, TheJournalIsWrittenInItsDocumentedForm)
{
    writeRecord("c:\\ゲーム", "d:\\表", 2);
    Journal journal;
    ASSERT_TRUE(journal.start(folder.c_str(), "install", 4));
    ASSERT_TRUE(journal.keepRecord(registryKeyPath));
    deleteRecordKeys();
    EXPECT_TRUE(journal.add("ソ.pac", true, Journal::Arrival::staged));
    EXPECT_TRUE(journal.add("表\\mus.pac", false, Journal::Arrival::staged));
    EXPECT_TRUE(journal.add("readme.txt", true, Journal::Arrival::none));
    EXPECT_TRUE(journal.add("srp.pac", false, Journal::Arrival::inPlace));
    EXPECT_FALSE(journal.add("one.pac", true, Journal::Arrival::staged)) << "past its capacity";
    ASSERT_TRUE(writeFile(path("readme.txt.~old"), "left by another run"));
    EXPECT_FALSE(journal.write());
    EXPECT_FALSE(fileExists(path("~setup.jnl")));
    ASSERT_TRUE(DeleteFileA(path("readme.txt.~old").c_str()));
    ASSERT_TRUE(journal.write());
    // "c:\ゲーム" and "d:\表" with their terminators, in code page 932.
    const std::string written = "setup-journal 1 install\r\n"
                                "record\t1\r\n"
                                "value\tDir\t1\t633a5c8351815b838000\r\n"
                                "value\tCD\t1\t643a5c955c00\r\n"
                                "value\tInstType\t4\t02000000\r\n"
                                "file\tソ.pac\tソ.pac.~old\tソ.pac.~new\r\n"
                                "file\t表\\mus.pac\t\t表\\mus.pac.~new\r\n"
                                "file\treadme.txt\treadme.txt.~old\t\r\n"
                                "file\tsrp.pac\t\tsrp.pac\r\n"
                                "end\t8\r\n";
    EXPECT_EQ(toUtf8(written), toUtf8(readFile(path("~setup.jnl"))));
    EXPECT_FALSE(journal.write());
    ASSERT_TRUE(journal.commit());
    EXPECT_EQ(toUtf8(written + "committed\r\n"), toUtf8(readFile(path("~setup.jnl"))));

    Journal read;
    ASSERT_TRUE(read.read(folder.c_str()));
    EXPECT_TRUE(read.committed());
    EXPECT_STREQ("install", read.jobName());
    EXPECT_TRUE(read.keepsRecord());
    ASSERT_EQ(4, read.count());
    EXPECT_EQ(toUtf8("表\\mus.pac"), toUtf8(read.name(1)));
    EXPECT_FALSE(read.movesOld(1));
    EXPECT_TRUE(read.putsNew(1));
    EXPECT_FALSE(read.putsNew(2));
    EXPECT_EQ(Journal::Arrival::inPlace, read.arrival(3));
    char part[kPathSize];
    EXPECT_TRUE(read.path(0, Journal::staged, part, sizeof(part)));
    EXPECT_EQ(toUtf8(path("ソ.pac.~new")), toUtf8(part));
    EXPECT_FALSE(read.path(2, Journal::staged, part, sizeof(part)));
    EXPECT_EQ("", std::string(part));
    EXPECT_FALSE(read.path(3, Journal::staged, part, sizeof(part)));

    // The record it kept comes back byte for byte.
    read.useRecordKey(registryKeyPath);
    EXPECT_TRUE(read.restoreRecord());
    EXPECT_EQ(toUtf8("c:\\ゲーム"), toUtf8(recordText("Dir")));
    EXPECT_EQ(toUtf8("d:\\表"), toUtf8(recordText("CD")));
    EXPECT_EQ(std::string("\x02\0\0\0", 4), readRecordValue("InstType").data);
    deleteRecordKeys();
}

// Names that are not the folder's own, and names whose aside or staged path
// would pass 259 characters, are refused, never cut.
TEST_F(JournalRecovery, TheJournalRefusesNamesItCouldNotRecover)
{
    Journal journal;
    ASSERT_TRUE(journal.start(folder.c_str(), "update", 8));
    for (const char* name : {"", "..\\x.pac", "a\\..\\x.pac", "\\x.pac", "c:x.pac", "x.pac:stream", ".\\x.pac"})
        EXPECT_FALSE(journal.add(name, true, Journal::Arrival::staged)) << name;
    // The longest name whose three paths fit: folder\name.~old is 259 characters.
    size_t longest = kPathSize - 1 - folder.size() - 1 - 5;
    EXPECT_TRUE(journal.add(std::string(longest, 'a').c_str(), true, Journal::Arrival::staged));
    EXPECT_FALSE(
        journal.add(std::string(longest + 1, 'b').c_str(), true, Journal::Arrival::staged));
    EXPECT_FALSE(journal.add(std::string(longest + 1, 'b').c_str(), true, Journal::Arrival::none));
    EXPECT_EQ(1, journal.count());
}

// An install or an uninstall killed at the moments that matter, its journal
// written by the run's own journal and its pointer by the run's own call,
// the record and the start-menu entries as they stood then. The next start
// (the engine initialised from the record, then its recovery) finds the
// journal through the record or through the pointer alone, and leaves the
// game wholly installed or wholly not: files, record, start-menu entries,
// no journal, no pointer, and the maker's key only where it belongs.
TEST_F(JournalRecovery, AnInstallOrAnUninstallCutShortIsBroughtToAnEnd)
{
    enum Job { install, uninstall };
    enum Moment {
        pointerOnly,          // the pointer written, the journal not yet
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
        {"install, the pointer alone", install, pointerOnly, false, false},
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
        deleteRecordKeys();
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
            Journal journal;
            const char* job = c.job == install ? "install" : "uninstall";
            ASSERT_TRUE(journal.start(folder.c_str(), job, 2));
            ASSERT_TRUE(journal.keepRecord(key.c_str()));
            Journal::Arrival arrival =
                c.job == install ? Journal::Arrival::inPlace : Journal::Arrival::none;
            ASSERT_TRUE(journal.add("grd.pac", true, arrival));
            ASSERT_TRUE(journal.add("vic.pac", c.job == uninstall, arrival));
            ASSERT_TRUE(pointToJournal(key.c_str(), folder.c_str()));
            if (c.moment == pointerOnly)
                return;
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
        EXPECT_TRUE(engine.recoverInterruptedRun());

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
            EXPECT_EQ(toUtf8(cdBefore.data), toUtf8(cd.data));
        }
        if (c.job == uninstall && !c.installedAfter) {
            EXPECT_FALSE(recordExists());
        }
        EXPECT_EQ(c.installedAfter, fileExists(menuLink));
        EXPECT_EQ("<missing>", journalPointer());
        // The maker's key holds the record, or stays as the uninstall leaves
        // it; the one an install made for its pointer goes with it.
        EXPECT_EQ(c.installedAfter || c.earlierRecord || c.job == uninstall, makerKeyExists());
    }
    deleteRecordKeys();
    removeTree(commonPrograms() + "\\TALWICK");
}
