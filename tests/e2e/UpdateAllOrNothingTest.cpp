// The update is all or nothing: whatever fails or kills it, the installed
// game is afterwards wholly old or, once the completion message shows,
// wholly new, and none of the run's own files (staged copies, old files set
// aside, the journal) stays behind. Each test makes the fault for real under
// Wine around a copy of update.exe: a file held open by another process, a
// full volume, a journal left as a kill leaves it. The kills themselves are
// in the kill campaign (KillCampaignTest.cpp), with the install's and the
// uninstall's.
#include "FaultCampaign.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace campaign;
using uidriver::MessageBoxInfo;
using uidriver::Program;

namespace {


// The update medium beside copies of update.exe and setup.exe, and an
// installed game with its record, old files in every listed name.
class UpdateAllOrNothing : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        // The links some tests make are the host's; the host takes them away.
        hostCommand({"rm", "-rf", unixPath(temporaryFolder() + "velmora-all-or-nothing")});
        removeLongPathTree(temporaryFolder() + "velmora-all-or-nothing");
        root = makeTempFolder("velmora-all-or-nothing");
        programFolder = root + "\\メディア表";
        updateFolder = programFolder + "\\BRAXTOLE";
        ASSERT_TRUE(createLongPathFolders(updateFolder));
        updateExe = programFolder + "\\update.exe";
        setupExe = programFolder + "\\setup.exe";
        ASSERT_TRUE(CopyFileA(fromUnix(UPDATE_EXE).c_str(), updateExe.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(fromUnix(SETUP_EXE).c_str(), setupExe.c_str(), FALSE));
        useInstallFolder(root + "\\ゲーム\\TALWICK\\BRAXTOLE");
    }
    void TearDown() override
    {
        for (Program* program : {&update, &holder})
            program->terminate();
        deleteRecordKeys();
        hostCommand({"rm", "-rf", unixPath(root)});
        removeLongPathTree(root);
    }

    void useInstallFolder(const std::string& folder)
    {
        installFolder = folder;
        ASSERT_TRUE(createLongPathFolders(folder)) << folder;
        writeRecord(folder, "d:\\BRAXTOLE", 1);
        installOld();
    }
    std::string installed(const std::string& name) const { return installFolder + "\\" + name; }
    std::string carried(const std::string& name) const { return updateFolder + "\\" + name; }

    static std::string oldContent(const std::string& name) { return "old " + name; }
    // Made once per name: the big ones take a while.
    const std::string& newContent(const std::string& name)
    {
        std::string& content = newContents[name];
        if (content.empty()) {
            auto big = bigSizes.find(name);
            size_t size = big != bigSizes.end() ? big->second : 700;
            content = "new " + name + " " + pattern(size, name[0], 11, 257);
        }
        return content;
    }
    void installOld()
    {
        for (const std::string& name : everyListedName()) {
            SetFileAttributesA(installed(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(writeFile(installed(name), oldContent(name))) << name;
        }
    }
    void carryNew()
    {
        for (const std::string& name : everyListedName())
            ASSERT_TRUE(writeFile(carried(name), newContent(name))) << name;
    }

    // "old", "new" or what else each listed name holds, in table order.
    std::string versions()
    {
        std::string seen;
        for (const std::string& name : everyListedName()) {
            std::string content = readFile(installed(name));
            seen += name + ":" +
                    (content == oldContent(name)   ? "old"
                     : content == newContent(name) ? "new"
                     : content == "<missing>"      ? "missing"
                                                   : "other(" + std::to_string(content.size()) + ")") +
                    " ";
        }
        return seen;
    }
    std::string every(const char* version)
    {
        std::string all;
        for (const std::string& name : everyListedName())
            all += name + ":" + version + " ";
        return all;
    }
    // Every listed file and what else the test put there: no staged copy,
    // no old file set aside, no journal.
    void expectOnlyListedFiles(std::vector<std::string> others = {})
    {
        std::vector<std::string> names = everyListedName();
        names.insert(names.end(), others.begin(), others.end());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), folderContents(installFolder));
    }

    HWND startProgram(const std::string& exe)
    {
        if (!update.start(exe))
            return nullptr;
        return uidriver::waitForWindow(update.id(), "#32770",
                                       exe == updateExe ? updatetext::kCaption : setuptext::kCaption,
                                       kWaitMs);
    }
    HWND startUpdate() { return startProgram(updateExe); }
    // Starts hold_open.exe on a file and waits until nobody else can open it.
    ::testing::AssertionResult hold(const std::string& path)
    {
        if (!holder.start(fromUnix(HOLD_OPEN_EXE), std::string(), "\"" + path + "\""))
            return ::testing::AssertionFailure() << "hold_open.exe did not start";
        DWORD start = GetTickCount();
        while (readFile(path) != "<missing>") {
            if (!holder.running() || GetTickCount() - start > kWaitMs)
                return ::testing::AssertionFailure() << "not held: " << path;
            Sleep(10);
        }
        return ::testing::AssertionSuccess();
    }

    std::string root, programFolder, updateFolder, updateExe, setupExe, installFolder;
    // Set before the first new content is made.
    std::map<std::string, size_t> bigSizes;
    std::map<std::string, std::string> newContents;
    Program update, holder;
};

// A tmpfs the test mounts and shrinks through Wine, reached as the folder
// c:\velmora-filling (e2e/filling-drive.sh).
class FillingVolume {
public:
    static constexpr const char* folder = "c:\\velmora-filling";
    FillingVolume() : point(E2E_BUILD_DIR "/filling-drive"), link(unixPath(folder)) {}
    ~FillingVolume() { run("unmount"); }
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

// The game, or another program, holds a file open. Where the swap meets it,
// the run asks to close the game: Retry once it is closed completes the
// update, Cancel leaves every file old, those swapped before it included,
// with their attributes. A held copy on the update medium fails before any
// swap, without a question.
TEST_F(UpdateAllOrNothing, AFileHeldOpenAsksToCloseTheGame)
{
    enum Answer { retryOnceClosed, cancel, none };
    const std::vector<std::string> names = everyListedName();
    struct {
        const char* what;
        std::string held;      // the file hold_open.exe holds
        std::string named;     // the file the boxes name
        Answer answer;
    } cases[] = {
        {"the game holds a file; closed, then Retry", installed("vic.pac"), "vic.pac",
         retryOnceClosed},
        {"the game holds a file; Cancel", installed("vic.pac"), "vic.pac", cancel},
        {"the game holds the last file; Cancel", installed(names.back()), names.back(), cancel},
        {"the update's own copy is held", carried("grd.pac"), "grd.pac", none},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        installOld();
        carryNew();
        // Files copied from a CD-ROM are read-only; the player may have
        // hidden one. Those swapped before the held one come back so.
        SetFileAttributesA(installed("grd.pac").c_str(),
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        SetFileAttributesA(installed(gameExecutable).c_str(), FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(hold(c.held));

        HWND dialog = startUpdate();
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
        if (c.answer != none) {
            MessageBoxInfo box;
            ASSERT_TRUE(uidriver::waitForMessageBox(update.id(), kWaitMs, box));
            EXPECT_EQ("確認", box.caption);
            EXPECT_EQ(toUtf8(updatetext::fileInUse(c.named)), toUtf8(box.text));
            EXPECT_EQ(static_cast<UINT>(MB_RETRYCANCEL), box.buttons);
            if (c.answer == retryOnceClosed)
                holder.terminate();
            ASSERT_TRUE(uidriver::answerMessageBox(
                box.window, c.answer == retryOnceClosed ? IDRETRY : IDCANCEL));
            ASSERT_TRUE(uidriver::waitForWindowGone(box.window, kWaitMs));
        }
        if (c.answer == retryOnceClosed) {
            EXPECT_TRUE(answerBox(update, {updatetext::kCompleted, kEndCaption}, IDOK));
        } else {
            EXPECT_TRUE(answerBox(update, {updatetext::notUpdated(c.named), kConfirmCaption}, IDOK));
        }
        EXPECT_TRUE(endsWithCode(update, c.answer == retryOnceClosed ? kCodeDone : c.answer == cancel ? kCodeFileInUse : kCodeFailed));
        holder.terminate();

        const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (c.answer == retryOnceClosed) {
            EXPECT_EQ(every("new"), versions());
            EXPECT_EQ(0u, GetFileAttributesA(installed("grd.pac").c_str()) & kept);
        } else {
            EXPECT_EQ(every("old"), versions());
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                      GetFileAttributesA(installed("grd.pac").c_str()) & kept);
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
                      GetFileAttributesA(installed(gameExecutable).c_str()) & kept);
        }
        expectOnlyListedFiles();
    }
}

// The volume of the install folder is full before the update starts: the
// run says which drive lacks how many MB and changes nothing.
TEST_F(UpdateAllOrNothing, AFullVolumeChangesNothing)
{
    FillingVolume volume;
    std::string reason = volume.mount();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    useInstallFolder(std::string(FillingVolume::folder) + "\\TALWICK\\BRAXTOLE");
    ASSERT_TRUE(volume.shrink());
    bigSizes["grd.pac"] = 2u << 20;
    carryNew();
    size_t bytes = 0;
    for (const std::string& name : everyListedName())
        bytes += newContent(name).size();
    int needed = static_cast<int>((bytes + (1u << 20) - 1) >> 20);

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    EXPECT_TRUE(answerBox(update, {updatetext::diskSpace("c:\\", 0, needed), kConfirmCaption}, IDOK));
    EXPECT_TRUE(endsWithCode(update, kCodeNoRoom));
    EXPECT_EQ(every("old"), versions());
    expectOnlyListedFiles();
}

// A journal as a kill leaves it, before its commit mark or after it, with the
// files in the state it describes: the next start of either program brings
// them to one version before its dialog shows and removes the journal and
// the files of the run.
TEST_F(UpdateAllOrNothing, AJournalLeftByAKillIsRecoveredAtTheNextStart)
{
    const std::vector<std::string> swapped = {gameExecutable, "grd.pac", "vic.pac"};
    struct {
        const char* what;
        const std::string* program;
        bool committed;
    } cases[] = {
        {"update.exe, not committed", &updateExe, false},
        {"update.exe, committed", &updateExe, true},
        {"setup.exe, not committed", &setupExe, false},
        {"setup.exe, committed", &setupExe, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        installOld();
        // Every listed file was carried; the first three are swapped (new in
        // place, old aside), the one after them is aside, the rest staged.
        std::string text = "setup-journal 2 update\r\nfolder\t" + installFolder + "\t0\r\n";
        const std::vector<std::string> names = everyListedName();
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            text += "file\t" + name + "\t" + name + ".~old\t" + name + ".~new\r\n";
            bool isSwapped = c.committed || i < swapped.size();
            bool isAside = !c.committed && i == swapped.size();
            if (isSwapped || isAside) {
                ASSERT_TRUE(MoveFileA(installed(name).c_str(), (installed(name) + ".~old").c_str()));
            }
            ASSERT_TRUE(writeFile(installed(name) + (isSwapped ? "" : ".~new"), newContent(name)));
        }
        text += "end\t" + std::to_string(names.size() + 1) + "\r\n";
        if (c.committed)
            text += "committed\r\n";
        ASSERT_TRUE(storeJournal(text));

        HWND dialog = startProgram(*c.program);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(every(c.committed ? "new" : "old"), versions());
        expectOnlyListedFiles();
        EXPECT_FALSE(journalStored()) << storedJournal();
        ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
        EXPECT_TRUE(endsWithCode(update, c.program == &setupExe ? kCodeDone : kCodeCancelled));
    }
}

// The install folder may be one a standard user can write, and both programs
// run as administrator. What such a user plants there never steers them: a
// journal file in the form of the programs' own, naming files outside the
// game's lists, a folder link among them, the record's values or the closing
// steps of a job, is not read at all; every start leaves it and every file
// it names as they were, and the record and the start-menu entries too.
TEST_F(UpdateAllOrNothing, APlantedJournalSteersNothing)
{
    const std::string outside = root + "\\他人のフォルダ";
    ASSERT_TRUE(createLongPathFolders(outside));
    ASSERT_TRUE(writeFile(outside + "\\precious.txt", "precious"));
    ASSERT_TRUE(writeFile(outside + "\\ogg.dll", "another program's ogg.dll"));
    ASSERT_EQ(0, hostCommand({"ln", "-s", unixPath(outside), unixPath(installed("link"))}));
    const std::string header = "setup-journal 1 ";
    std::string outsideHex;
    for (unsigned char byte : outside + std::string(1, '\0')) {
        const char digits[] = "0123456789abcdef";
        outsideHex += digits[byte >> 4];
        outsideHex += digits[byte & 15];
    }
    struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"an uncommitted update naming a save and a file behind a link",
         header + "update\r\nfile\tsave.dat\tsave.dat.~old\t\r\n"
                  "file\tlink\\precious.txt\tlink\\precious.txt.~old\t\r\nend\t2\r\n"},
        {"an install putting another folder in the record",
         header + "install\r\nrecord\t1\r\nvalue\tDir\t1\t" + outsideHex +
             "\r\nend\t2\r\n"},
        {"a committed uninstall", header + "uninstall\r\nend\t0\r\ncommitted\r\n"},
        {"a committed install", header + "install\r\nend\t0\r\ncommitted\r\n"},
        {"a name no file can be given", header + "update\r\nfile\tNUL\tNUL.~old\t\r\nend\t1\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        installOld();
        ASSERT_TRUE(writeFile(installed("save.dat"), "progress"));
        ASSERT_TRUE(writeFile(installed("~setup.jnl"), c.text));
        std::string record = recordText("Dir");
        bool menu = fileExists(commonPrograms() + "\\TALWICK");

        for (const std::string* program : {&updateExe, &setupExe}) {
            HWND dialog = startProgram(*program);
            ASSERT_NE(nullptr, dialog) << *program;
            EXPECT_EQ(every("old"), versions());
            EXPECT_EQ("progress", readFile(installed("save.dat")));
            EXPECT_EQ("precious", readFile(outside + "\\precious.txt"));
            EXPECT_EQ(c.text, readFile(installed("~setup.jnl")));
            EXPECT_EQ(record, recordText("Dir"));
            EXPECT_EQ(menu, fileExists(commonPrograms() + "\\TALWICK"));
            ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
            EXPECT_TRUE(endsWithCode(update, program == &setupExe ? kCodeDone : kCodeCancelled));
        }
        // The update that follows replaces the game's files, in the game's folder.
        carryNew();
        HWND dialog = startUpdate();
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
        EXPECT_TRUE(answerBox(update, {updatetext::kCompleted, kEndCaption}, IDOK));
        EXPECT_TRUE(endsWithCode(update, kCodeDone));
        EXPECT_EQ(every("new"), versions());
        EXPECT_EQ("another program's ogg.dll", readFile(outside + "\\ogg.dll"));
        EXPECT_EQ("progress", readFile(installed("save.dat")));
        EXPECT_FALSE(journalStored()) << storedJournal();
    }
}

// A link in the install folder's place, or in the place of a file the update
// writes, leads out of the game's folder: the update writes nothing through
// it. A folder link is refused by name; a staged name that is a hard link to
// another file is taken away and the copy made anew; a listed name that is a
// link to another file stops the update with every file old.
TEST_F(UpdateAllOrNothing, NoLinkLeadsTheUpdateOutOfTheFolder)
{
    const std::string outside = root + "\\他人のフォルダ";
    enum Plant { folderLink, stagedHardLink, fileLink, carriedLink };
    struct {
        const char* what;
        Plant plant;
        std::string expected;  // the closing box
        const char* version;   // of every installed file afterwards
    } cases[] = {
        {"the install folder is a link", folderLink, updatetext::notUpdated(installFolder), nullptr},
        {"a staged name is a hard link", stagedHardLink, updatetext::kCompleted, "new"},
        {"a listed name is a link", fileLink, updatetext::notUpdated("ogg.dll"), "old"},
        // The medium's maker may not read the file the link leads to; the
        // update must not copy it where he can.
        {"a carried file is a link out of the medium", carriedLink,
         updatetext::notUpdated("readme.txt"), "old"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeLongPathTree(outside);
        ASSERT_TRUE(createLongPathFolders(outside));
        installOld();
        carryNew();
        std::map<std::string, std::string> before;
        if (c.plant == folderLink) {
            // The game's files are moved to the other folder and a link takes
            // the folder's place.
            for (const std::string& name : everyListedName())
                ASSERT_TRUE(MoveFileA(installed(name).c_str(), (outside + "\\" + name).c_str()));
            ASSERT_EQ(0, hostCommand({"rm", "-rf", unixPath(installFolder)}));
            ASSERT_EQ(0, hostCommand({"ln", "-s", unixPath(outside), unixPath(installFolder)}));
            // Wine shows a folder link as a reparse point, as Windows shows a junction.
            ASSERT_NE(0u, GetFileAttributesA(installFolder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
        } else if (c.plant == stagedHardLink) {
            ASSERT_TRUE(writeFile(outside + "\\system.dll", "a system library"));
            ASSERT_TRUE(CreateHardLinkA(installed("ogg.dll.~new").c_str(),
                                        (outside + "\\system.dll").c_str(), nullptr));
        } else if (c.plant == carriedLink) {
            ASSERT_TRUE(writeFile(outside + "\\secret.txt", "an administrator's secret"));
            ASSERT_TRUE(DeleteFileA(carried("readme.txt").c_str()));
            ASSERT_EQ(0, hostCommand({"ln", "-s", unixPath(outside + "\\secret.txt"),
                                      unixPath(carried("readme.txt"))}));
        } else {
            ASSERT_TRUE(writeFile(outside + "\\ogg.dll", "another program's ogg.dll"));
            ASSERT_TRUE(DeleteFileA(installed("ogg.dll").c_str()));
            ASSERT_EQ(0, hostCommand({"ln", "-s", unixPath(outside + "\\ogg.dll"),
                                      unixPath(installed("ogg.dll"))}));
        }
        for (const std::string& name : folderContents(outside))
            before[name] = readFile(outside + "\\" + name);

        HWND dialog = startUpdate();
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
        EXPECT_TRUE(answerBox(update,
                              {c.expected, c.plant == stagedHardLink ? kEndCaption : kConfirmCaption},
                              IDOK));
        EXPECT_TRUE(endsWithCode(update, c.plant == stagedHardLink ? kCodeDone : kCodeFailed));
        for (const auto& file : before)
            EXPECT_EQ(file.second, readFile(outside + "\\" + file.first)) << file.first;
        EXPECT_EQ(before.size(), folderContents(outside).size());
        EXPECT_FALSE(journalStored()) << storedJournal();

        if (c.plant == folderLink) {
            hostCommand({"rm", unixPath(installFolder)});
            ASSERT_TRUE(createLongPathFolders(installFolder));
            continue;
        }
        std::string seen = versions();
        if (c.plant == carriedLink)
            hostCommand({"rm", unixPath(carried("readme.txt"))});
        if (c.plant == fileLink) {
            hostCommand({"rm", unixPath(installed("ogg.dll"))});
            std::string expected = every(c.version);
            expected.replace(expected.find("ogg.dll:old"), 11, "ogg.dll:other(25)");
            EXPECT_EQ(expected, seen);
        } else {
            EXPECT_EQ(every(c.version), seen);
        }
        EXPECT_TRUE(filesOfARunIn(installFolder).empty());
    }
}
