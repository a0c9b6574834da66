// Holds a file open without sharing until it is ended, as a running game
// holds its executable and data files: hold_open.exe <path>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    // The test reads the file to see whether it is held yet; an open that
    // meets one of those reads is tried again rather than given up, which
    // on a busy machine ended the holder before it held anything.
    for (;;) {
        HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            break;
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return 2;
        Sleep(1);
    }
    Sleep(INFINITE);
    return 0;
}
