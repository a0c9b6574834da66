// The install worker: runs the install sequence off the user-interface thread
// so that the main dialog keeps painting and can take an abort request.
#include "OptionsDialog.h"
#include "MainDialog.h"
#include "SetupEngine.h"
#include "resource.h"

DWORD installThreadId;
KernelHandle installThreadHandle;
volatile LONG installWorkerActive;

bool installWorkerRunning()
{
    return installWorkerActive != 0;
}

static void enableControls(const int* ids, size_t count, BOOL enable)
{
    for (size_t i = 0; i < count; ++i)
        EnableWindow(GetDlgItem(mainDialogWindow, ids[i]), enable);
}

DWORD WINAPI installWorker(LPVOID)
{
    // Install/Abort stays enabled: it is the way to cancel the copy.
    static const int busy[] = {IDC_UNINSTALL, IDC_PLAY, IDC_README, IDC_MANUAL, IDCANCEL,
                               IDC_BROWSE};
    enableControls(busy, ARRAYSIZE(busy), FALSE);

    if (engine.install()) {
        static const int installed[] = {IDC_UNINSTALL, IDC_PLAY, IDC_README, IDC_MANUAL,
                                        IDCANCEL};
        EnableWindow(GetDlgItem(mainDialogWindow, IDC_INSTALL), FALSE);
        enableControls(installed, ARRAYSIZE(installed), TRUE);
        // The focus sat on Install/Abort, now disabled; without a move the
        // keyboard would reach no button. Posted: the dialog belongs to the
        // user-interface thread.
        PostMessageA(mainDialogWindow, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(GetDlgItem(mainDialogWindow, IDC_PLAY)), TRUE);
    } else {
        MessageBoxA(mainDialogWindow,
                    "インストールが正常に行われませんでした。\nもう一度ご確認の上、インストールを行ってください。",
                    "確認", MB_OK | MB_ICONWARNING);
        static const int notInstalled[] = {IDC_INSTALL, IDC_README, IDC_MANUAL, IDCANCEL,
                                           IDC_BROWSE};
        enableControls(notInstalled, ARRAYSIZE(notInstalled), TRUE);
    }
    SetDlgItemTextA(mainDialogWindow, IDC_INSTALL, "インストール");

    // Last act: from here on the program may end; the thread only returns.
    InterlockedExchange(&installWorkerActive, 0);
    return 0;
}
