// What the dialogs of one run of the program share: the product, the game
// as start-up found it, the install's plan, and the one job that may run.
// The main dialog keeps it in its window; every command reaches it there.
#pragma once

#include "FolderBrowser.h"
#include "Installation.h"
#include "JobWorker.h"
#include "Product.h"
#include "ProgressView.h"

#include <windows.h>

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
};

// The session of the main dialog, kept in its window's user data.
Session& sessionOf(HWND dialog);
void attachSession(HWND dialog, Session* session);
