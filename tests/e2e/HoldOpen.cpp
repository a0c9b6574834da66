// Holds a file open without sharing until it is ended, as a running game
// holds its executable and data files: hold_open.exe <path>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    Sleep(INFINITE);
    return 0;
}
