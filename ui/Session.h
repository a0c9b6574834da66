// What the dialogs of one run of the program share: the product, the game
// as start-up found it, the install's plan, and the one job that may run.
// The main dialog keeps it in its window; every command reaches it there.
#pragma once

#include "ExitCodes.h"
#include "FolderBrowser.h"
#include "Installation.h"
#include "Owners.h"
#include "JobWorker.h"
#include "Product.h"
#include "ProgressView.h"

#include <windows.h>

enum class RunMode {
    // The dialog, as a person uses it.
    interactive,
    // Only the progress shows; the job starts at once and nothing is asked.
    silent,
    // No window at all.
    verysilent,
};

struct Session {
    explicit Session(const Product& game)
        : product(game), installation(), plan(defaultInstallPlan(game))
    {
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Product& product;
    // Read and written by the dialog's thread; lent to a job's worker from
    // its start until the dialog takes its outcome.
    Installation installation;
    InstallPlan plan;
    JobWorker worker;
    ProgressView view;
    // Owned by the hidden main window, as the shell asks of a picker.
    FolderBrowser picker = {};
    RunMode mode = RunMode::interactive;
    // setup.exe started with /uninstall: the job the silent modes run.
    bool uninstall = false;
    Log log;
    // The setup layout's title font, made for the dialog's DPI at the
    // title's first paint after that DPI changed.
    GdiObject<HFONT> titleFont;
    int titleFontDpi = 0;
    // The code the program ends with: the last job's, or what closing the
    // dialog without one means.
    int exitCode = kExitDone;

    Log* logged() { return log.isOpen() ? &log : nullptr; }
    // A job's closing word: a box for a person, owned by owner, and a line
    // of the log for whoever reads it later.
    void report(HWND owner, const Report& report);
    // The voice of a job or a command of this session.
    DialogInterface voice(HWND dialog, HWND owner)
    {
        return DialogInterface(dialog, owner, logged(), mode != RunMode::interactive);
    }
};

// The session of the main dialog, kept in its window's user data.
Session& sessionOf(HWND dialog);
void attachSession(HWND dialog, Session* session);
