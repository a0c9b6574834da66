// The demo of scripts/run.sh on a display nobody watches: starts update.exe,
// shows what its dialog says, saves pictures of the dialog and of the
// message the run ends with, presses Update, answers, and reports the end.
//   update_demo.exe <update.exe> <picture folder>
// The scripts that lay out an installation take the product's file names from
// the tables the programs are built with, one a line:
//   update_demo.exe --files [main|all]
#include "ProductTables.h"
#include "UiDriver.h"

#include <cstdio>
#include <cstring>
#include <string>

// Slot 0 of the main list is the game executable's, filled in at start-up.
static int printFiles(bool withExtraList)
{
    printf("%s\n", gameExecutable);
    for (int i = 1; mainFileList[i]; ++i)
        printf("%s\n", mainFileList[i]);
    for (int i = 0; withExtraList && extraFileList[i]; ++i)
        printf("%s\n", extraFileList[i]);
    return 0;
}

static int usage()
{
    fprintf(stderr, "usage: update_demo.exe <update.exe> <picture folder> [<hold marker>]\n"
                    "       update_demo.exe --files [main|all]\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "--files") == 0) {
        if (argc == 2 || (argc == 3 && strcmp(argv[2], "all") == 0))
            return printFiles(true);
        if (argc == 3 && strcmp(argv[2], "main") == 0)
            return printFiles(false);
        return usage();
    }
    if (argc != 3 && argc != 4)
        return usage();
    // The marker hold-NAME that holds the copy of NAME in its middle (the
    // medium is served through tests/e2e/gated-folder.sh): the picture of
    // the copy is taken while it stands, and the copy goes on once it is gone.
    const char* holdMarker = argc == 4 ? argv[3] : nullptr;
    std::string heldName;
    if (holdMarker) {
        const char* base = strrchr(holdMarker, '\\');
        heldName = base ? base + 1 : holdMarker;
        if (heldName.compare(0, 5, "hold-") != 0)
            return usage();
        heldName.erase(0, 5);
    }
    const DWORD waitMs = 30000;
    std::string pictures = argv[2];
    uidriver::Program update;
    if (!update.start(argv[1])) {
        printf("update.exe could not be started (error %lu)\n", GetLastError());
        return 1;
    }
    HWND dialog = uidriver::waitForWindow(update.id(), "#32770", "Velmora Updata", waitMs);
    if (!dialog) {
        printf("no dialog appeared\n");
        return 1;
    }
    printf("dialog   : %s\n", uidriver::windowText(dialog).c_str());
    printf("question : %s\n", uidriver::controlText(dialog, 1009).c_str());
    printf("buttons  : [%s] [%s]\n", uidriver::controlText(dialog, 1008).c_str(),
           uidriver::controlText(dialog, IDCANCEL).c_str());
    // Time to paint before the picture.
    Sleep(1000);
    if (!uidriver::saveWindowImage(dialog, pictures + "\\update-dialog.bmp"))
        printf("the dialog's picture could not be saved\n");

    printf("pressing : [%s]\n", uidriver::controlText(dialog, 1008).c_str());
    uidriver::pressButton(dialog, 1008);
    if (holdMarker) {
        std::string line;
        for (DWORD start = GetTickCount(); GetTickCount() - start < waitMs; Sleep(20)) {
            line = uidriver::controlText(dialog, 1009);
            if (line.find(heldName) != std::string::npos)
                break;
        }
        printf("copying  : %s\n", line.c_str());
        // Time for the spinner and the bar to paint before the picture.
        Sleep(1000);
        if (!uidriver::saveWindowImage(dialog, pictures + "\\update-progress.bmp"))
            printf("the picture of the copy could not be saved\n");
        DeleteFileA(holdMarker);
    }
    uidriver::MessageBoxInfo box;
    if (!uidriver::waitForMessageBox(update.id(), waitMs, box)) {
        printf("no message appeared\n");
        return 1;
    }
    Sleep(500);
    uidriver::saveWindowImage(box.window, pictures + "\\update-message.bmp");
    printf("message  : [%s] %s\n", box.caption.c_str(), box.text.c_str());
    uidriver::answerMessageBox(box.window, IDOK);

    DWORD code = 0;
    if (!update.waitForExit(waitMs, code)) {
        printf("update.exe did not end\n");
        return 1;
    }
    printf("update.exe ended with exit code %lu\n", code);
    return 0;
}
