#include "Placement.h"

void centreOnWorkArea(HWND window)
{
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame = {};
    GetWindowRect(window, &frame);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    // Arithmetic shifts: an odd sum is halved toward minus infinity.
    int x = (work.left + work.right - width) >> 1;
    int y = (work.top + work.bottom - height) >> 1;
    MoveWindow(window, x, y, width, height, TRUE);
}
