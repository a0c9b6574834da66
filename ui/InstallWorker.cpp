#include "InstallWorker.h"
#include "MainDialog.h"
#include "SetupEngine.h"

static volatile LONG installWorkerActive;
static KernelHandle installThread;

bool installWorkerRunning()
{
    return installWorkerActive != 0;
}

void setInstallWorkerRunning(bool running)
{
    InterlockedExchange(&installWorkerActive, running ? 1 : 0);
}

static DWORD WINAPI installWorker(LPVOID)
{
    bool installed = engine.install();
    // The dialog's controls belong to its own thread: the outcome goes there.
    PostMessageA(mainDialogWindow, WM_INSTALL_FINISHED, installed ? 1 : 0, 0);
    return 0;
}

bool startInstallWorker()
{
    DWORD threadId = 0;
    installThread.reset(CreateThread(nullptr, 0, installWorker, nullptr, 0, &threadId));
    return installThread.valid();
}

void joinInstallWorker()
{
    // Posting was the worker's last act: it is returning, or has returned.
    if (installThread.valid())
        WaitForSingleObject(installThread.get(), INFINITE);
    installThread.reset();
}
