// Writes the benchmark's game-like data set: the product's 18 file names, a
// few large archives, mid-sized ones and small libraries and documents.
//
//   bench_data.exe FOLDER TOTAL_MIB GENERATION
//
// The content is a deterministic function of the name and GENERATION, so an
// "installed" set (generation 1) and an "update" set (generation 2) differ in
// every file, and a run of the benchmark can be repeated byte for byte. Every
// file gets fixed time stamps of its generation, so a copy that loses them
// shows.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchFiles.h"

namespace {

// Sizes by name. Small files keep a realistic fixed size; archives share what
// is left of the total in thousandths, so the set scales with the size option.
struct DataFile {
    const char* name;
    uint32_t fixedBytes;   // 0: an archive, sized by its share
    uint32_t permille;
};

const DataFile kFiles[] = {
    {"braxtole.exe", 1843712, 0},
    {"grd.pac", 0, 300},
    {"vic.pac", 0, 160},
    {"se.pac", 0, 50},
    {"sse.pac", 0, 30},
    {"mus.pac", 0, 100},
    {"srp.pac", 0, 20},
    {"ogg.dll", 61440, 0},
    {"vorbis.dll", 1126400, 0},
    {"vorbisfile.dll", 28672, 0},
    {"readme.txt", 9317, 0},
    {"uninst.exe", 41472, 0},
    {"grd_2.pac", 0, 160},
    {"vic_2.pac", 0, 100},
    {"se_2.pac", 0, 30},
    {"sse_2.pac", 0, 20},
    {"mus_2.pac", 0, 20},
    {"srp_2.pac", 0, 10},
};

// splitmix64: one add, two multiplies per 8 bytes; far faster than the disk.
struct Random {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

uint64_t seedOf(const char* name, unsigned generation)
{
    uint64_t hash = 1469598103934665603ull ^ generation;   // FNV-1a
    for (const char* p = name; *p; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return hash;
}

const uint32_t kBlock = 1 << 20;

// Text files read as text: lines of printable characters.
void makeText(Random& random, unsigned char* block, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t r = random.next();
        block[i] = (r % 61 == 0 || i % 72 == 71) ? '\n' : static_cast<unsigned char>(' ' + r % 95);
    }
}

bool writeFile(const char* path, uint64_t size, uint64_t seed, bool text, unsigned char* block,
               const FILETIME& stamp)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    Random random{seed};
    bool ok = true;
    for (uint64_t done = 0; ok && done < size;) {
        uint32_t count = size - done < kBlock ? static_cast<uint32_t>(size - done) : kBlock;
        if (text) {
            makeText(random, block, count);
        } else {
            uint64_t* words = reinterpret_cast<uint64_t*>(block);
            for (uint32_t i = 0; i < (count + 7) / 8; ++i)
                words[i] = random.next();
        }
        DWORD written = 0;
        ok = WriteFile(file, block, count, &written, nullptr) && written == count;
        done += count;
    }
    ok = SetFileTime(file, &stamp, &stamp, &stamp) && ok;
    return CloseHandle(file) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bench_data FOLDER TOTAL_MIB GENERATION\n");
        return 2;
    }
    const char* folder = argv[1];
    uint64_t total = strtoull(argv[2], nullptr, 10) << 20;
    unsigned generation = static_cast<unsigned>(strtoul(argv[3], nullptr, 10));

    uint64_t fixed = 0;
    for (const DataFile& file : kFiles)
        fixed += file.fixedBytes;
    // The copy primitive keeps sizes in 32 bits: no archive may reach 4 GiB,
    // and the archives need room beside the small files.
    if (total < fixed + (64u << 20) || total > (3072ull << 20)) {
        fprintf(stderr, "bench_data: TOTAL_MIB must be between 68 and 3072\n");
        return 2;
    }
    uint64_t shared = total - fixed;

    static unsigned char block[kBlock];
    // Each generation its own day, so that a file that kept the old time
    // stamps is seen at once.
    SYSTEMTIME day = {static_cast<WORD>(2004 + generation), 3, 0, 15, 12, 0, 0, 0};
    FILETIME stamp;
    SystemTimeToFileTime(&day, &stamp);

    uint64_t archiveBytes = 0;
    for (const DataFile& file : kFiles)
        archiveBytes += file.permille ? shared * file.permille / 1000 : 0;

    uint64_t written = 0;
    bool firstArchive = true;
    std::vector<const char*> names = benchfiles::names(true);
    if (names.size() != sizeof(kFiles) / sizeof(kFiles[0])) {
        fprintf(stderr, "bench_data: the product's lists changed; give every file a size\n");
        return 1;
    }
    for (const char* name : names) {
        const DataFile* found = nullptr;
        for (const DataFile& file : kFiles)
            found = strcmp(file.name, name) == 0 ? &file : found;
        if (!found) {
            fprintf(stderr, "bench_data: no size for %s\n", name);
            return 1;
        }
        const DataFile& file = *found;
        uint64_t size = file.fixedBytes;
        if (file.permille) {
            size = shared * file.permille / 1000;
            // The largest archive takes what rounding left over, so the set
            // is exactly the total asked for.
            if (firstArchive)
                size += shared - archiveBytes;
            firstArchive = false;
        }
        char path[MAX_PATH];
        if (snprintf(path, sizeof(path), "%s\\%s", folder, file.name) >= int(sizeof(path))) {
            fprintf(stderr, "bench_data: path too long\n");
            return 1;
        }
        bool text = strcmp(file.name, "readme.txt") == 0;
        if (!writeFile(path, size, seedOf(file.name, generation), text, block, stamp)) {
            fprintf(stderr, "bench_data: cannot write %s (error %lu)\n", path, GetLastError());
            return 1;
        }
        written += size;
    }
    printf("bench_data: %u files, %llu bytes, generation %u\n",
           static_cast<unsigned>(names.size()),
           static_cast<unsigned long long>(written), generation);
    return 0;
}
