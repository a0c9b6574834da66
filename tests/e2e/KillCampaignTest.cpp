// The kill campaign: update.exe and setup.exe terminated at random moments
// of their three jobs (an update, an install from the options dialog's OK
// to its completion, into an empty folder or over an earlier game, and an
// uninstall from its question's Yes to its completion), and at the moments
// that matter most. After each kill the next start of update.exe or
// setup.exe, by the time its dialog shows, has brought the installation
// whole to where it stood before the run or to where the run leads: every
// file in the install folder with its content and attributes, the record,
// the start-menu entries, no aside or staged file, no journal, and the
// maker's key only where it belongs. The update and the install are killed
// in runs started with /verysilent and /silent too, as a deployment tool
// starts them; the next start is then a run of the same kind, which brings
// the installation whole and does the job again, ending with the job's
// code. The seed of the moments
// comes from VELMORA_CAMPAIGN_SEED when it is set, so that a run repeats.
#include "FaultCampaign.h"
#include "StartMenu.h"
#include "GameInstallation.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <strsafe.h>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace campaign;
using uidriver::MessageBoxInfo;
using uidriver::Program;

namespace {

enum class Job { update, install, uninstall };

// Where a round kills the program: at a moment drawn from the run's length,
// or once the run has reached a state.
enum class Moment { drawn, journalWritten, firstSetAside, heldFileQuestion, completion };

const char* describe(Moment moment)
{
    switch (moment) {
    case Moment::drawn: return "drawn";
    case Moment::journalWritten: return "journal written";
    case Moment::firstSetAside: return "first file aside";
    case Moment::heldFileQuestion: return "held-file question";
    case Moment::completion: return "completion message";
    }
    return "?";
}

// What a kill may have changed, as a start finds it afterwards.
struct Installation {
    // Each name in the install folder: its size, a digest of its bytes, and
    // whether it is read-only.
    std::map<std::string, std::string> files;
    std::string record;     // the record's values, or "none"
    std::string startMenu;  // the product's shortcuts and folders there
    std::string journal;    // the journal of a run, or "<missing>"
    bool makerKey = false;

    bool operator==(const Installation& other) const
    {
        return files == other.files && record == other.record && startMenu == other.startMenu &&
               journal == other.journal && makerKey == other.makerKey;
    }
    bool installed() const { return record != "none"; }
};

// FNV-1a: two different versions of a file never share a digest here.
std::string digest(const std::string& content)
{
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char byte : content)
        hash = (hash ^ byte) * 1099511628211ull;
    char text[32];
    StringCchPrintfA(text, ARRAYSIZE(text), "%016llx", hash);
    return std::to_string(content.size()) + " bytes " + text;
}

std::string hexBytes(const std::string& bytes)
{
    std::string text;
    char pair[4];
    for (unsigned char byte : bytes) {
        StringCchPrintfA(pair, ARRAYSIZE(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

Installation inspect(const std::string& folder)
{
    Installation seen;
    for (const std::string& name : folderContents(folder)) {
        std::string path = folder + "\\" + name;
        bool readOnly = (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
        seen.files[name] = digest(readFile(path)) + (readOnly ? " read-only" : "");
    }
    seen.record = recordExists() ? "Dir=" + recordText("Dir") + " CD=" + recordText("CD") +
                                       " InstType=" + hexBytes(readRecordValue("InstType").data)
                                 : "none";
    std::string maker = commonPrograms() + "\\TALWICK";
    seen.startMenu = fileExists(maker) ? "maker folder" : "";
    if (fileExists(maker + "\\Velmora"))
        seen.startMenu += ", product folder";
    for (const MenuShortcut& shortcut : kMenuShortcuts) {
        if (fileExists(maker + "\\Velmora\\" + shortcut.link))
            seen.startMenu += std::string(", ") + shortcut.link;
    }
    seen.journal = storedJournal();
    seen.makerKey = makerKeyExists();
    return seen;
}

// The differences, names and texts in UTF-8.
std::string difference(const Installation& expected, const Installation& seen)
{
    std::string text;
    for (const auto& file : expected.files) {
        auto found = seen.files.find(file.first);
        if (found == seen.files.end())
            text += "  missing: " + file.first + " (" + file.second + ")\n";
        else if (found->second != file.second)
            text += "  changed: " + file.first + " (" + file.second + ", now " + found->second +
                    ")\n";
    }
    for (const auto& file : seen.files) {
        if (!expected.files.count(file.first))
            text += "  added: " + file.first + " (" + file.second + ")\n";
    }
    if (expected.record != seen.record)
        text += "  record: " + expected.record + ", now " + seen.record + "\n";
    if (expected.startMenu != seen.startMenu)
        text += "  start menu: [" + expected.startMenu + "], now [" + seen.startMenu + "]\n";
    if (expected.journal != seen.journal)
        text += "  journal: " + expected.journal + ", now " + seen.journal + "\n";
    if (expected.makerKey != seen.makerKey)
        text += std::string("  maker's key: ") + (seen.makerKey ? "left" : "gone") + "\n";
    return toUtf8(text);
}

// The state equals one of the two the run may leave.
::testing::AssertionResult isOneOf(const Installation& seen, const Installation& before,
                                   const Installation& after, bool beforeAllowed, bool afterAllowed)
{
    if ((beforeAllowed && seen == before) || (afterAllowed && seen == after))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (beforeAllowed)
        failure << "against the state before the run:\n" << difference(before, seen);
    if (afterAllowed)
        failure << "against the state the run leads to:\n" << difference(after, seen);
    return failure;
}

bool holdsAnAsideFile(const std::string& folder)
{
    for (const std::string& name : folderContents(folder)) {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".~old") == 0)
            return true;
    }
    return false;
}

// One job, the state it starts from, and how the program is started.
struct Scenario {
    const char* what;
    Job job;
    bool earlierGame;  // the install: an earlier game in the folder, no record
    // The switches of a run without questions (/verysilent, /silent), which
    // starts the job itself and ends by itself; null for the dialog's run.
    const char* switches = nullptr;
};

// The medium beside copies of both programs carries a new version of every
// listed file, three of them large, so that each job takes a moment: the
// update replaces the installed files with them, the install copies the
// main list from it. The install folder is the one setup.exe offers.
class KillCampaign : public GameInstallation {
protected:
    KillCampaign()
        : GameInstallation("velmora-kill-campaign", "メディア表", "unused\\TALWICK\\BRAXTOLE")
    {
    }
    void SetUp() override
    {
        cleanTheMachine();
        GameInstallation::SetUp();
        if (HasFatalFailure())
            return;
        deleteRecordKeys();
        installFolder = setuptext::kDefaultInstallDir;
        for (const std::string& name : everyListedName())
            ASSERT_TRUE(writeLongPathFile(carried(name), carriedContent(name))) << name;
    }
    void TearDown() override
    {
        GameInstallation::TearDown();
        cleanTheMachine();
    }

    static void cleanTheMachine()
    {
        deleteRecordKeys();
        removeLongPathTree(setuptext::kDefaultInstallDir);
        removeTree("c:\\Program Files\\TALWICK");
        removeTree(commonPrograms() + "\\TALWICK");
    }

    static std::string carriedContent(const std::string& name)
    {
        static const std::map<std::string, size_t> bigSizes = {
            {"grd.pac", 40u << 20}, {"vic.pac", 24u << 20}, {"mus.pac", 16u << 20}};
        auto big = bigSizes.find(name);
        return "new " + name + " " +
               pattern(big != bigSizes.end() ? big->second : 700, name[0], 11, 257);
    }

    // The state the scenario's run starts from.
    void prepare(const Scenario& s)
    {
        cleanTheMachine();
        ASSERT_TRUE(createLongPathFolders(installFolder));
        if (s.job == Job::update) {
            writeRecord(installFolder, "d:\\BRAXTOLE", 1);
            for (const std::string& name : everyListedName())
                ASSERT_TRUE(writeFile(installed(name), oldContent(name))) << name;
        } else if (s.job == Job::install && s.earlierGame) {
            // Four files of the main list missing, every other one read-only
            // as a copy from a CD-ROM is, and the player's save.
            const std::set<std::string> absent = {"grd.pac", "se.pac", "mus.pac", "ogg.dll"};
            int n = 0;
            for (const std::string& name : everyListedName()) {
                if (absent.count(name))
                    continue;
                ASSERT_TRUE(writeFile(installed(name), "earlier " + name)) << name;
                if (n++ % 2)
                    SetFileAttributesA(installed(name).c_str(), FILE_ATTRIBUTE_READONLY);
            }
            ASSERT_TRUE(writeFile(installed("save.dat"), "the player's progress"));
        } else if (s.job == Job::uninstall) {
            // The game as an install and an update leave it, with its record
            // and start-menu entries, and the player's save.
            for (const std::string& name : everyListedName())
                ASSERT_TRUE(CopyFileA(carried(name).c_str(), installed(name).c_str(), FALSE))
                    << name;
            ASSERT_TRUE(writeFile(installed("save.dat"), "the player's progress"));
            writeRecord(installFolder, updateFolder, 2);
            ASSERT_TRUE(createStartMenuEntries(testProduct(), installFolder.c_str()));
        }
        // What a standard user may have put in the folder: a journal in the
        // form the programs once read, uncommitted, naming a file of the
        // user's and a listed one. No start of either program acts on it:
        // every state compared below holds it and its file byte for byte.
        ASSERT_TRUE(writeFile(installed("planted.txt"), "a standard user's file"));
        ASSERT_TRUE(writeFile(installed("~setup.jnl"),
                              "setup-journal 1 update\r\n"
                              "file\tplanted.txt\tplanted.txt.~old\t\r\n"
                              "file\tvic.pac\tvic.pac.~old\tvic.pac.~new\r\n"
                              "end\t2\r\n"));
    }

    Program& programOf(Job job) { return job == Job::update ? update : setup; }

    // Starts a program and waits for its dialog; null when none shows.
    HWND startProgram(Program& program, const std::string& exe)
    {
        if (!program.start(exe))
            return nullptr;
        const char* caption = exe == updateExe ? updatetext::kCaption : setuptext::kCaption;
        return uidriver::waitForWindow(program.id(), "#32770", caption, kWaitMs);
    }

    // Starts the job's program and posts the press that starts the run: the
    // update's button, the options dialog's OK, the uninstall question's Yes.
    void startRun(const Scenario& s)
    {
        Program& program = programOf(s.job);
        if (s.switches) {
            ASSERT_TRUE(program.start(s.job == Job::update ? updateExe : setupExe, std::string(),
                                      s.switches));
            return;
        }
        HWND dialog = startProgram(program, s.job == Job::update ? updateExe : setupExe);
        ASSERT_NE(nullptr, dialog);
        if (s.job == Job::update) {
            ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
        } else if (s.job == Job::install) {
            ASSERT_TRUE(waitForButtons(dialog, kNotInstalled));
            ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
            HWND options =
                uidriver::waitForWindow(setup.id(), "#32770", setuptext::kOptionsCaption, kWaitMs);
            ASSERT_NE(nullptr, options);
            ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_OK));
        } else {
            ASSERT_TRUE(waitForButtons(dialog, kInstalled));
            ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UNINSTALL));
            MessageBoxInfo question;
            ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, question));
            ASSERT_EQ(toUtf8(setuptext::kUninstallQuestion), toUtf8(question.text));
            ASSERT_TRUE(uidriver::answerMessageBox(question.window, IDYES));
            ASSERT_TRUE(uidriver::waitForWindowGone(question.window, kWaitMs));
        }
    }

    static const char* completion(Job job)
    {
        return job == Job::update    ? updatetext::kCompleted
               : job == Job::install ? setuptext::kCompleted
                                     : setuptext::kUninstalled;
    }

    // Waits, without a pause, until the condition holds or the program shows
    // a message box (its run has ended, or it asks); true when it held.
    template <typename Condition>
    bool reached(Program& program, Condition condition)
    {
        DWORD start = GetTickCount();
        for (unsigned pass = 0; GetTickCount() - start < kWaitMs; ++pass) {
            if (condition())
                return true;
            if (pass % 64 == 63 &&
                (!program.running() || !uidriver::messageBoxes(program.id()).empty()))
                return false;
        }
        return false;
    }

    // Starts hold_open.exe on a file and waits until nobody else can open it.
    ::testing::AssertionResult hold(const std::string& path)
    {
        if (!other.start(fromUnix(HOLD_OPEN_EXE), std::string(), "\"" + path + "\""))
            return ::testing::AssertionFailure() << "hold_open.exe did not start";
        DWORD start = GetTickCount();
        while (readFile(path) != "<missing>") {
            if (!other.running() || GetTickCount() - start > kWaitMs)
                return ::testing::AssertionFailure() << "not held: " << path;
            Sleep(10);
        }
        return ::testing::AssertionSuccess();
    }

    void runCampaign(const Scenario& s, const std::vector<Moment>& moments, unsigned seed);
};

void KillCampaign::runCampaign(const Scenario& s, const std::vector<Moment>& moments, unsigned seed)
{
    SCOPED_TRACE(s.what);
    // A whole run first: how long it takes from the press to its completion
    // message, or from the start of a run with switches to its end, and the
    // state it leads to.
    prepare(s);
    if (HasFatalFailure())
        return;
    const Installation before = inspect(installFolder);
    startRun(s);
    if (HasFatalFailure())
        return;
    Program& program = programOf(s.job);
    DWORD begun = GetTickCount();
    MessageBoxInfo box;
    if (s.switches) {
        ASSERT_TRUE(endsWithCode(program, kCodeDone));
    } else {
        ASSERT_TRUE(uidriver::waitForMessageBox(program.id(), kWaitMs, box));
        ASSERT_EQ(toUtf8(completion(s.job)), toUtf8(box.text));
    }
    DWORD runTime = GetTickCount() - begun;
    program.terminate();
    const Installation after = inspect(installFolder);
    ASSERT_FALSE(after == before) << "the run changed nothing";
    EXPECT_EQ(std::vector<std::string>(), toUtf8(filesOfARunIn(installFolder)));
    EXPECT_EQ("<missing>", after.journal);
    std::cout << "[ CAMPAIGN ] " << s.what << ": seed " << seed << ", run " << runTime << " ms\n";

    std::mt19937 random(seed);
    for (size_t round = 0; round < moments.size(); ++round) {
        Moment moment = moments[round];
        DWORD delay = moment == Moment::drawn ? random() % (runTime + 1) : 0;
        // The next start alternates between the two programs; after a run
        // with switches it is the same program with the same switches.
        bool nextIsSetup = s.switches ? s.job != Job::update : round % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + describe(moment) + ", kill after " +
                     std::to_string(delay) + " ms, next start " +
                     (nextIsSetup ? "setup.exe" : "update.exe"));
        prepare(s);
        if (moment == Moment::heldFileQuestion) {
            ASSERT_TRUE(hold(installed("vic.pac")));
        }
        startRun(s);
        if (HasFatalFailure())
            return;
        DWORD start = GetTickCount();
        bool seen = true;
        switch (moment) {
        case Moment::drawn:
            Sleep(delay);
            break;
        case Moment::journalWritten:
            seen = reached(program, [&] { return journalStored(); });
            break;
        case Moment::firstSetAside:
            seen = reached(program, [&] { return holdsAnAsideFile(installFolder); });
            break;
        case Moment::heldFileQuestion:
        case Moment::completion:
            ASSERT_TRUE(uidriver::waitForMessageBox(program.id(), kWaitMs, box));
            break;
        }
        DWORD killedAfter = GetTickCount() - start;
        program.terminate();
        other.terminate();
        Installation killed = inspect(installFolder);
        std::cout << "[ CAMPAIGN ] round " << round << ": " << describe(moment)
                  << (seen ? "" : " (not seen)") << ", killed after " << killedAfter << " ms with "
                  << filesOfARunIn(installFolder).size() << " files of the run"
                  << (killed.journal != "<missing>" ? ", journal" : "") << "\n";

        Program& next = nextIsSetup ? setup : update;
        if (s.switches) {
            // The next run of the same kind brings the installation whole and
            // makes the job whole: it ends with the job's code, and the
            // installation is where the run leads, without a window where
            // none may show.
            ASSERT_TRUE(next.start(nextIsSetup ? setupExe : updateExe, std::string(), s.switches));
            Watched watched = watchToTheEnd(next);
            bool windowless = strstr(s.switches, "verysilent") != nullptr;
            EXPECT_TRUE(watched.ended && watched.code == kCodeDone &&
                        (!windowless || watched.shown.empty()))
                << describe(watched) << ", expected exit code " << kCodeDone
                << (windowless ? " and no window" : "");
            EXPECT_TRUE(isOneOf(inspect(installFolder), before, after, false, true))
                << "killed with:\n" << difference(before, killed);
            if (HasFailure())
                return;
            continue;
        }
        // The next start: by the time its dialog shows, the installation is
        // whole, as before the run or as the run leads.
        HWND dialog = startProgram(next, nextIsSetup ? setupExe : updateExe);
        ASSERT_NE(nullptr, dialog);
        Installation now = inspect(installFolder);
        bool beforeAllowed = moment != Moment::completion;
        bool afterAllowed = moment != Moment::heldFileQuestion;
        EXPECT_TRUE(isOneOf(now, before, after, beforeAllowed, afterAllowed))
            << "killed with:\n" << difference(before, killed);
        // setup.exe offers what the record now says: a recovered install is
        // not installed, a recovered uninstall is installed again.
        if (nextIsSetup) {
            EXPECT_TRUE(waitForButtons(dialog, now.installed() ? kInstalled : kNotInstalled));
        }
        ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
        // Closed without a job: the update was not made; setup's menu left a
        // game that stands installed as it was.
        EXPECT_TRUE(endsWithCode(next, nextIsSetup && now.installed() ? kCodeDone : kCodeCancelled));
        if (HasFailure())
            return;
    }
}

} // namespace

// Each job killed at moments drawn from its run's length and at the chosen
// moments; the rounds of each job are few, the moments many over runs with
// different seeds. The rounds of a job stay in one test: each is drawn from
// the length and checked against the states of the whole run it begins with.
namespace {

using M = Moment;
struct JobCampaign {
    Scenario scenario;
    std::vector<Moment> moments;
    unsigned seedOffset; // the seed of the run plus this, one apart for each job
};
const JobCampaign kJobCampaigns[] = {
    {{"update", Job::update, false},
     {M::drawn, M::drawn, M::drawn, M::drawn, M::drawn, M::journalWritten, M::firstSetAside,
      M::heldFileQuestion, M::completion},
     0},
    {{"install into an empty folder", Job::install, false},
     {M::drawn, M::drawn, M::drawn, M::drawn, M::drawn, M::journalWritten, M::completion},
     1},
    {{"install over an earlier game", Job::install, true},
     {M::drawn, M::drawn, M::drawn, M::drawn, M::drawn, M::firstSetAside, M::completion},
     2},
    {{"uninstall", Job::uninstall, false},
     {M::drawn, M::drawn, M::drawn, M::drawn, M::drawn, M::firstSetAside, M::completion},
     3},
    // Runs with switches ask nothing and show no message: no held-file
    // question and no completion message to be killed at.
    {{"update without a window", Job::update, false, "/verysilent"},
     {M::drawn, M::drawn, M::drawn, M::drawn, M::drawn, M::journalWritten, M::firstSetAside},
     4},
    {{"update showing only its progress", Job::update, false, "/silent"},
     {M::drawn, M::drawn, M::drawn, M::firstSetAside},
     5},
    {{"install without a window", Job::install, false, "/verysilent"},
     {M::drawn, M::drawn, M::drawn, M::drawn, M::drawn, M::journalWritten},
     6},
    {{"install over an earlier game showing only its progress", Job::install, true, "/silent"},
     {M::drawn, M::drawn, M::drawn, M::firstSetAside},
     7},
};

class KillCampaignJobs : public KillCampaign,
                         public ::testing::WithParamInterface<JobCampaign> {};

} // namespace

TEST_P(KillCampaignJobs, AKillAtAnyMomentLeavesTheGameWhole)
{
    const char* seedText = getenv("VELMORA_CAMPAIGN_SEED");
    unsigned seed = seedText ? static_cast<unsigned>(strtoul(seedText, nullptr, 10)) : 20261212u;
    RecordProperty("seed", static_cast<int>(seed));
    runCampaign(GetParam().scenario, GetParam().moments, seed + GetParam().seedOffset);
}

INSTANTIATE_TEST_SUITE_P(, KillCampaignJobs, ::testing::ValuesIn(kJobCampaigns),
                         [](const ::testing::TestParamInfo<JobCampaign>& info) {
                             return caseName(info.param.scenario.what);
                         });
