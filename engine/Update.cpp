// The copy primitive, the file-size query and the update run.
#include "SetupEngine.h"

BYTE copyBuffer[kCopyChunk];

DWORD SetupEngine::fileSize(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

// True when the target holds the whole source, or when a cancel request cut
// the copy short (the caller sees that in cancelState). False when either file
// could not be opened, or a read or write fell short: a full disk, a lost
// device. Such a target is incomplete and the caller must not count it as copied.
bool SetupEngine::copyFile(const char* target, const char* source)
{
    sourceFile = fopen(source, "rb");
    if (!sourceFile)
        return false;
    targetFile = fopen(target, "wb");
    if (!targetFile) {
        fclose(sourceFile);
        sourceFile = nullptr;
        return false;
    }
    // The chunks go straight to the file; the stream's own buffer would only
    // copy them once more.
    setvbuf(targetFile, nullptr, _IONBF, 0);

    DWORD start = bytesCopied;
    bool whole = true;
    if (cancelState == 1) {
        cancelState = 2;
    } else {
        for (;;) {
            size_t n = fread(copyBuffer, 1, kCopyChunk, sourceFile);
            bytesCopied += static_cast<DWORD>(n);
            if (n > 0 && fwrite(copyBuffer, 1, n, targetFile) != n)
                whole = false;
            if (n < kCopyChunk) {
                if (ferror(sourceFile))
                    whole = false;
                break;
            }
            if (!whole)
                break;
            if (cancelState == 1) {
                cancelState = 2;
                break;
            }
        }
    }
    fclose(sourceFile);
    sourceFile = nullptr;
    if (fclose(targetFile) != 0)
        whole = false;
    targetFile = nullptr;

    if (cancelState != 0)
        return whole;

    DWORD a = fileSize(source);
    DWORD b = fileSize(target);
    if (!whole || b > a + kCopyChunk || a > b + kCopyChunk) {
        // The system's own copy gets the second chance; its failure stands.
        if (!CopyFileA(source, target, FALSE))
            return false;
        bytesCopied = start + a;
        whole = true;
    }
    return whole;
}

void SetupEngine::runUpdate()
{
}
