// Holds a file open without sharing until it is ended, as a running game
// holds its executable and data files: hold_open.exe <path>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    // The test reads the file until it finds it held: its read may stand in
    // the way of the first attempts.
    HANDLE file;
    while ((file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) ==
               INVALID_HANDLE_VALUE &&
           GetLastError() == ERROR_SHARING_VIOLATION)
        Sleep(1);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    Sleep(INFINITE);
    return 0;
}
