// The product's file names as the benchmark programs use them, taken from
// the product tables: the main list with the game executable in slot 0, then
// the extra list.
#pragma once

#include "ProductTables.h"

#include <vector>

namespace benchfiles {

inline std::vector<const char*> names(bool withExtraList)
{
    std::vector<const char*> list;
    list.push_back(gameExecutable);
    for (int i = 1; mainFileList[i]; ++i)
        list.push_back(mainFileList[i]);
    for (int i = 0; withExtraList && extraFileList[i]; ++i)
        list.push_back(extraFileList[i]);
    return list;
}

} // namespace benchfiles
