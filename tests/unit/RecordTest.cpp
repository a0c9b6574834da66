/*
 * Tests the engine's record functions (writeRecord, readRecord, deleteRecord) and the start-up
 * path that reads the record, against the key at registryKeyPath under HKEY_LOCAL_MACHINE. The
 * engine is one shared object, so every test begins and ends with the record keys deleted and the
 * engine reset; without that, fields or values from one test would decide the next. writeRaw
 * plants values with any type and byte count, so reads meet the malformed input they must reject.
 * After each call the tests expect engine.registryKey to be empty, meaning the engine holds no
 * open key.
 */
#include "ProductTables.h"
#include "SetupEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Creates the key if it is missing and stores exactly size bytes, so a case can store a string
// without its terminator or a number of the wrong width.
void writeRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

// sizeof counts the terminator: "Dir" is stored as 26 bytes and "CD" as 12. Type 2 reads back as
// InstallType::whole.
void writeGoodRecord()
{
    const char dir[] = "c:\\Games\\TALWICK\\BRAXTOLE";
    const char cd[] = "d:\\BRAXTOLE";
    DWORD type = 2;
    writeRaw("Dir", REG_SZ, dir, sizeof(dir));
    writeRaw("CD", REG_SZ, cd, sizeof(cd));
    writeRaw("InstType", REG_DWORD, &type, 4);
}

class Record : public ::testing::Test {
protected:
    // Each test starts with no record keys and a fresh engine.
    void SetUp() override
    {
        deleteRecordKeys();
        resetEngine();
    }
    // Clearing again leaves the registry as the test found it.
    void TearDown() override
    {
        deleteRecordKeys();
        resetEngine();
    }
};

} // namespace

TEST_F(Record, WritesThreeValuesWithTheirTypesAndByteCounts)
{
    // 20 characters, written as 22 bytes: the text, its terminator and one more zero byte.
    strcpy(engine.installDir, "c:\\Games\\TALWICK\\BRA"); // 20 characters
    strcpy(engine.sourceDir, "d:\\BRAXTOLE");
    engine.installType = InstallType::whole;
    ASSERT_TRUE(engine.writeRecord());
    // Writing leaves no key open in the engine.
    EXPECT_EQ(nullptr, engine.registryKey.get());

    RecordValue dir = readRecordValue("Dir");
    ASSERT_TRUE(dir.present);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), dir.type);
    EXPECT_EQ(22u, dir.data.size());
    EXPECT_STREQ("c:\\Games\\TALWICK\\BRA", dir.data.c_str());

    RecordValue cd = readRecordValue("CD");
    // 11 characters plus two zero bytes.
    EXPECT_EQ(13u, cd.data.size());
    EXPECT_STREQ("d:\\BRAXTOLE", cd.data.c_str());

    RecordValue type = readRecordValue("InstType");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type.type);
    ASSERT_EQ(4u, type.data.size());
    // Four bytes read as a DWORD: 2 is InstallType::whole.
    EXPECT_EQ(2u, *reinterpret_cast<const DWORD*>(type.data.data()));
}

TEST_F(Record, LongestPathIsWrittenWithinItsBuffer)
{
    // 259 characters and the terminator fill 260 bytes, so the extra zero byte does not fit and
    // the stored size is 260, not 261.
    std::string longest = "c:\\" + std::string(256, 'x'); // 259 characters
    strcpy(engine.installDir, longest.c_str());
    strcpy(engine.sourceDir, "d:\\BRAXTOLE");
    ASSERT_TRUE(engine.writeRecord());
    EXPECT_EQ(260u, readRecordValue("Dir").data.size());

    // Clears the fields, so readRecord must fill installDir from the registry rather than leave
    // the value just written.
    resetEngine();
    ASSERT_TRUE(engine.readRecord());
    EXPECT_EQ(longest, engine.installDir);
}

TEST_F(Record, ReadsBackWhatWasWritten)
{
    // Multibyte characters must survive the round trip byte for byte.
    const std::string installDir = "c:\\ソフト\\TALWICK\\BRAXTOLE";
    strcpy(engine.installDir, installDir.c_str());
    strcpy(engine.sourceDir, "e:\\BRAXTOLE");
    engine.installType = InstallType::withoutUninstaller;
    ASSERT_TRUE(engine.writeRecord());

    resetEngine();
    ASSERT_TRUE(engine.readRecord());
    EXPECT_EQ(toUtf8(installDir), toUtf8(engine.installDir));
    EXPECT_STREQ("e:\\BRAXTOLE", engine.sourceDir);
    EXPECT_EQ(InstallType::withoutUninstaller, engine.installType);
    EXPECT_EQ(nullptr, engine.registryKey.get());
}

TEST_F(Record, InitializeCountsTheGameInstalledFromTheRecord)
{
    writeGoodRecord();
    // Start-up finds the whole record from writeGoodRecord and counts the game as installed (1).
    initializeEngineAsStartup();
    EXPECT_EQ(1, engine.installed);
    EXPECT_STREQ("c:\\Games\\TALWICK\\BRAXTOLE", engine.installDir);
    EXPECT_STREQ("d:\\BRAXTOLE", engine.sourceDir);
    EXPECT_EQ(InstallType::whole, engine.installType);
}

// A record missing a value counts as not installed, and what it did hold
// stays out of the engine: the install folder keeps its default (none) and
// the source the medium that start-up located.
TEST_F(Record, PartlyPresentRecordLeavesNoFieldBehind)
{
    const char dir[] = "c:\\Games\\TALWICK\\BRAXTOLE";
    writeRaw("Dir", REG_SZ, dir, sizeof(dir));
    initializeEngineAsStartup();
    EXPECT_EQ(0, engine.installed);
    EXPECT_STREQ("", engine.installDir);
    // With the record refused, the source is the medium start-up found beside the program, not the
    // folder the record holds.
    EXPECT_EQ(programFolder() + "\\BRAXTOLE", std::string(engine.sourceDir));
    EXPECT_EQ(nullptr, engine.registryKey.get());
}

// Every value is checked before any field takes one: a rejected record, be
// its fault in the first, the second or the last value, leaves the install
// folder, the source and the install type as they were. A rejected "CD"
// kept in sourceDir made setup offer an install from nothing.
TEST_F(Record, RejectedRecordLeavesEveryFieldAsItWas)
{
    // full260 is 260 bytes with no terminator; shortNumber gives a REG_DWORD of 2 bytes instead of
    // 4.
    std::string full260(260, 'x');
    DWORD one = 1;
    WORD shortNumber = 1;
    struct {
        const char* name;
        const char* value;
        DWORD type;      // 0: the value is deleted
        const void* data;
        DWORD size;
    } cases[] = {
        {"empty install folder", "Dir", REG_SZ, "", 1},
        {"relative install folder", "Dir", REG_SZ, "BRAXTOLE", 9},
        {"install folder without terminator", "Dir", REG_SZ, full260.data(), 260},
        {"empty source folder", "CD", REG_SZ, "", 1},
        {"relative source folder", "CD", REG_SZ, "BRAXTOLE", 9},
        {"source folder on no drive", "CD", REG_SZ, "\\BRAXTOLE", 10},
        {"source folder stored as a number", "CD", REG_DWORD, &one, 4},
        {"install type stored as text", "InstType", REG_SZ, "1", 2},
        {"install type of two bytes", "InstType", REG_DWORD, &shortNumber, 2},
        {"no install folder", "Dir", 0, nullptr, 0},
        {"no source folder", "CD", 0, nullptr, 0},
        {"no install type", "InstType", 0, nullptr, 0},
    };
    const char earlierInstall[] = "c:\\Earlier\\TALWICK\\BRAXTOLE";
    const char earlierSource[] = "e:\\ソフト\\BRAXTOLE";
    // Each case starts from a good record and breaks one value, so that value alone causes the
    // refusal.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        deleteRecordKeys();
        writeGoodRecord();
        if (c.type) {
            writeRaw(c.value, c.type, c.data, c.size);
        } else {
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0,
                                                   KEY_ALL_ACCESS, &key));
            RegDeleteValueA(key, c.value);
            RegCloseKey(key);
        }
        resetEngine();
        strcpy(engine.installDir, earlierInstall);
        strcpy(engine.sourceDir, earlierSource);
        // 7 differs from the 2 in the good record, so a type taken from a partly read record would
        // show.
        engine.installType = static_cast<InstallType>(7);

        // Each field must match its earlier value, proving none was taken before the faulty value
        // was found.
        EXPECT_FALSE(engine.readRecord());
        EXPECT_EQ(earlierInstall, toUtf8(engine.installDir));
        EXPECT_EQ(toUtf8(earlierSource), toUtf8(engine.sourceDir));
        EXPECT_EQ(static_cast<InstallType>(7), engine.installType);
        EXPECT_EQ(nullptr, engine.registryKey.get());
    }

    // The same record whole is taken, all three values at once.
    deleteRecordKeys();
    writeGoodRecord();
    EXPECT_TRUE(engine.readRecord());
    EXPECT_STREQ("c:\\Games\\TALWICK\\BRAXTOLE", engine.installDir);
    EXPECT_STREQ("d:\\BRAXTOLE", engine.sourceDir);
    EXPECT_EQ(InstallType::whole, engine.installType);
}

TEST_F(Record, TamperedValuesMakeTheRecordUnreadable)
{
    // Unlike the loop above, a case may be accepted, and the only check is that nothing overflows.
    std::string full260(260, 'x');    // fills the buffer, no terminator
    std::string long300(300, 'y');
    std::string fits259 = "c:\\" + std::string(256, 'z');
    DWORD one = 1;
    WORD shortNumber = 1;
    struct {
        const char* name;
        const char* value;
        DWORD type;
        const void* data;
        DWORD size;
        bool readable;
    } cases[] = {
        {"259 characters and terminator", "Dir", REG_SZ, fits259.c_str(), 260, true},
        {"260 bytes without terminator", "Dir", REG_SZ, full260.data(), 260, false},
        {"300 bytes", "Dir", REG_SZ, long300.c_str(), 301, false},
        {"text stored as binary", "Dir", REG_BINARY, "c:\\x", 4, false},
        {"text stored as a number", "CD", REG_DWORD, &one, 4, false},
        {"number stored as text", "InstType", REG_SZ, "1", 2, false},
        {"number of two bytes", "InstType", REG_DWORD, &shortNumber, 2, false},
        // Both folders are always written as full paths.
        {"empty install folder", "Dir", REG_SZ, "", 1, false},
        {"relative install folder", "Dir", REG_SZ, "BRAXTOLE", 9, false},
        {"install folder on no drive", "Dir", REG_SZ, "\\TALWICK", 9, false},
        {"install folder on a share", "Dir", REG_SZ, "\\\\host\\games", 14, true},
        {"relative source folder", "CD", REG_SZ, "BRAXTOLE", 9, false},
    };
    for (auto& c : cases) {
        deleteRecordKeys();
        writeGoodRecord();
        writeRaw(c.value, c.type, c.data, c.size);
        resetEngine();
        EXPECT_EQ(c.readable, engine.readRecord()) << c.name;
        EXPECT_EQ(nullptr, engine.registryKey.get()) << c.name;
        // Whatever is read, both buffers stay terminated within kPathSize bytes.
        EXPECT_LT(strnlen(engine.installDir, kPathSize), static_cast<size_t>(kPathSize)) << c.name;
        EXPECT_LT(strnlen(engine.sourceDir, kPathSize), static_cast<size_t>(kPathSize)) << c.name;
    }
}

TEST_F(Record, MissingValuesOneByOne)
{
    // Each pass deletes one value from a good record, and start-up must then count the game as not
    // installed.
    for (const char* missing : {"Dir", "CD", "InstType"}) {
        deleteRecordKeys();
        writeGoodRecord();
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, KEY_ALL_ACCESS, &key));
        RegDeleteValueA(key, missing);
        RegCloseKey(key);
        resetEngine();
        initializeEngineAsStartup();
        EXPECT_EQ(0, engine.installed) << missing;
        EXPECT_EQ(nullptr, engine.registryKey.get()) << missing;
    }
}

TEST_F(Record, DeleteRemovesTheProductKeyOnly)
{
    writeGoodRecord();
    // Deletes only the product key at the path, and the parent "SOFTWARE\TALWICK" stays.
    EXPECT_TRUE(engine.deleteRecord(registryKeyPath));
    EXPECT_FALSE(keyExists(registryKeyPath));
    EXPECT_TRUE(keyExists("SOFTWARE\\TALWICK"));
    // With the key gone there is nothing to delete, and the call reports false.
    EXPECT_FALSE(engine.deleteRecord(registryKeyPath));
}
