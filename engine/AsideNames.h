// The name a listed file carries while an uninstall has moved it aside: in
// its own folder, its listed name and this suffix. Until the record is gone
// such a file is still the game's, and a run that did not finish can give
// it back its name.
#pragma once

#include <cstddef>

constexpr char kAsideSuffix[] = ".~del";

// The aside path of a listed file's path; false, buffer empty, when it does
// not fit: a cut name would be another file.
bool composeAsidePath(char* buffer, size_t capacity, const char* path);
