// The installation record through RecordKey: the three values written with
// their types and sizes, read back only whole and in their form, deleted,
// and kept and put back as a run found them.
#include "ProductTables.h"
#include "RecordKey.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

void writeRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

void deleteValue(const char* name)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, KEY_ALL_ACCESS, &key));
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

const char kGoodDir[] = "c:\\Games\\TALWICK\\BRAXTOLE";
const char kGoodSource[] = "d:\\BRAXTOLE";

void writeGoodRecord()
{
    DWORD type = 2;
    writeRaw("Dir", REG_SZ, kGoodDir, sizeof(kGoodDir));
    writeRaw("CD", REG_SZ, kGoodSource, sizeof(kGoodSource));
    writeRaw("InstType", REG_DWORD, &type, 4);
}

Installation installationOf(const std::string& folder, const std::string& source, InstallType type)
{
    Installation installation = {};
    installation.installed = true;
    strcpy(installation.folder, folder.c_str());
    strcpy(installation.source, source.c_str());
    installation.type = type;
    return installation;
}

// The record's values as the registry holds them, for a check that nothing
// changed to print what did.
std::vector<std::string> recordState()
{
    std::vector<std::string> state = {recordExists() ? "key" : "no key"};
    for (const char* name : RecordKey::kValueNames) {
        RecordValue value = readRecordValue(name);
        state.push_back(std::string(name) +
                        (value.present ? " type " + std::to_string(value.type) + " " +
                                             toUtf8(value.data)
                                       : " absent"));
    }
    return state;
}

class Record : public ::testing::Test {
protected:
    void SetUp() override { deleteRecordKeys(); }
    void TearDown() override { deleteRecordKeys(); }

    RecordKey record{testProduct().recordKey};
};

} // namespace

TEST_F(Record, WritesThreeValuesWithTheirTypesAndByteCounts)
{
    // 20 characters: the text, its terminator and one zero byte after it.
    ASSERT_TRUE(record.write(
        installationOf("c:\\Games\\TALWICK\\BRA", "d:\\BRAXTOLE", InstallType::whole)));

    RecordValue dir = readRecordValue("Dir");
    ASSERT_TRUE(dir.present);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), dir.type);
    EXPECT_EQ(std::string("c:\\Games\\TALWICK\\BRA\0\0", 22), dir.data);

    RecordValue cd = readRecordValue("CD");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), cd.type);
    EXPECT_EQ(std::string("d:\\BRAXTOLE\0\0", 13), cd.data);

    RecordValue type = readRecordValue("InstType");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type.type);
    EXPECT_EQ(std::string("\x02\0\0\0", 4), type.data);
    EXPECT_TRUE(record.exists());
}

TEST_F(Record, LongestPathIsWrittenWithinItsBuffer)
{
    std::string longest = "c:\\" + std::string(256, 'x'); // 259 characters
    ASSERT_TRUE(record.write(installationOf(longest, "d:\\BRAXTOLE", InstallType::whole)));
    EXPECT_EQ(260u, readRecordValue("Dir").data.size());

    Installation read = {};
    ASSERT_TRUE(record.read(&read));
    EXPECT_EQ(longest, read.folder);
}

TEST_F(Record, ReadsBackWhatWasWritten)
{
    const std::string installDir = "c:\\ソフト\\TALWICK\\BRAXTOLE";
    ASSERT_TRUE(
        record.write(installationOf(installDir, "e:\\BRAXTOLE", InstallType::withoutUninstaller)));

    Installation read = {};
    ASSERT_TRUE(record.read(&read));
    EXPECT_EQ(toUtf8(installDir), toUtf8(read.folder));
    EXPECT_STREQ("e:\\BRAXTOLE", read.source);
    EXPECT_EQ(InstallType::withoutUninstaller, read.type);
    // Read tells the values only: whether the game counts as installed is
    // the caller's.
    EXPECT_FALSE(read.installed);
}

namespace {

// One value of a whole record replaced (or deleted: type 0), and whether
// the record can then be read.
struct StoredValue {
    const char* what;
    const char* name;
    DWORD type;
    std::string data;
    bool readable;
};

std::string text(const std::string& value)
{
    return value + '\0';
}

std::string number(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

void PrintTo(const StoredValue& value, std::ostream* out)
{
    *out << value.what;
}

class RecordRead : public Record, public ::testing::WithParamInterface<StoredValue> {};

} // namespace

// The record is input from outside: a value is taken only with its type and
// form, a folder only as a full path, and all three are checked before any
// is taken. A rejected record, be its fault in the first, the second or the
// last value, leaves the installation as it was: a rejected "CD" kept as the
// source made setup offer an install from nothing.
TEST_P(RecordRead, TakesAllThreeValuesOrNone)
{
    const StoredValue& value = GetParam();
    writeGoodRecord();
    // A byte other than zero after the data: the system would count a zero
    // there as a terminator the caller forgot, and store it.
    const std::string stored = value.data + '\x01';
    if (value.type)
        writeRaw(value.name, value.type, stored.data(), static_cast<DWORD>(value.data.size()));
    else
        deleteValue(value.name);
    const char earlierFolder[] = "c:\\Earlier\\TALWICK\\BRAXTOLE";
    const char earlierSource[] = "e:\\ソフト\\BRAXTOLE";
    Installation installation = installationOf(earlierFolder, earlierSource,
                                               static_cast<InstallType>(7));
    installation.installed = false;

    EXPECT_EQ(value.readable, record.read(&installation));
    EXPECT_FALSE(installation.installed);
    if (!value.readable) {
        EXPECT_EQ(earlierFolder, toUtf8(installation.folder));
        EXPECT_EQ(toUtf8(earlierSource), toUtf8(installation.source));
        EXPECT_EQ(static_cast<InstallType>(7), installation.type);
        return;
    }
    bool dir = std::string(value.name) == "Dir";
    std::string folder = dir ? value.data.substr(0, value.data.find('\0')) : kGoodDir;
    EXPECT_EQ(toUtf8(folder), toUtf8(installation.folder));
    EXPECT_STREQ(kGoodSource, installation.source);
    EXPECT_EQ(InstallType::whole, installation.type);
}

const std::string kFits259 = "c:\\" + std::string(256, 'z');

INSTANTIATE_TEST_SUITE_P(
    , RecordRead,
    ::testing::Values(
        StoredValue{"TheWholeRecord", "Dir", REG_SZ, text(kGoodDir), true},
        StoredValue{"FolderOf259CharactersAndTerminator", "Dir", REG_SZ, text(kFits259), true},
        StoredValue{"FolderOnAShare", "Dir", REG_SZ, text("\\\\host\\games"), true},
        StoredValue{"FolderOf260BytesWithoutTerminator", "Dir", REG_SZ, std::string(260, 'x'),
                    false},
        StoredValue{"FolderOf300Bytes", "Dir", REG_SZ, text(std::string(300, 'y')), false},
        StoredValue{"FolderStoredAsBinary", "Dir", REG_BINARY, text("c:\\x"), false},
        StoredValue{"EmptyFolder", "Dir", REG_SZ, text(""), false},
        StoredValue{"RelativeFolder", "Dir", REG_SZ, text("BRAXTOLE"), false},
        StoredValue{"FolderOnNoDrive", "Dir", REG_SZ, text("\\TALWICK"), false},
        StoredValue{"NoFolder", "Dir", 0, "", false},
        StoredValue{"SourceWithoutTerminator", "CD", REG_SZ, "d:\\BRAXTOLE", false},
        StoredValue{"SourceStoredAsANumber", "CD", REG_DWORD, number(1), false},
        StoredValue{"EmptySource", "CD", REG_SZ, text(""), false},
        StoredValue{"RelativeSource", "CD", REG_SZ, text("BRAXTOLE"), false},
        StoredValue{"SourceOnNoDrive", "CD", REG_SZ, text("\\BRAXTOLE"), false},
        StoredValue{"NoSource", "CD", 0, "", false},
        StoredValue{"TypeStoredAsText", "InstType", REG_SZ, text("1"), false},
        StoredValue{"TypeOfTwoBytes", "InstType", REG_DWORD, std::string("\x01\0", 2), false},
        StoredValue{"TypeOfEightBytes", "InstType", REG_DWORD, number(1) + number(0), false},
        StoredValue{"NoType", "InstType", 0, "", false}),
    [](const ::testing::TestParamInfo<StoredValue>& info) { return std::string(info.param.what); });

// Without a key, or with an empty path (which would name the hive's root),
// there is no record: nothing is read, written or deleted.
TEST_F(Record, NoKeyNoRecord)
{
    Installation installation = installationOf(kGoodDir, kGoodSource, InstallType::whole);
    EXPECT_FALSE(record.exists());
    EXPECT_FALSE(record.read(&installation));
    EXPECT_FALSE(record.remove());
    EXPECT_STREQ(kGoodDir, installation.folder);

    RecordKey none("");
    EXPECT_FALSE(none.write(installation));
    EXPECT_FALSE(none.exists());
    EXPECT_FALSE(none.read(&installation));
    EXPECT_FALSE(none.remove());
    RecordKey::Kept kept;
    EXPECT_FALSE(none.keep(&kept));
    EXPECT_FALSE(none.restore(kept));
    EXPECT_FALSE(recordExists());
    EXPECT_TRUE(keyExists("SOFTWARE"));
}

TEST_F(Record, RemoveDeletesTheProductKeyOnly)
{
    writeGoodRecord();
    EXPECT_TRUE(record.exists());
    EXPECT_TRUE(record.remove());
    EXPECT_FALSE(record.exists());
    EXPECT_FALSE(keyExists(registryKeyPath));
    EXPECT_TRUE(keyExists("SOFTWARE\\TALWICK"));
    EXPECT_FALSE(record.remove());
}

// A key below the record keeps it from being deleted: the record stays,
// whole, and still names the game.
TEST_F(Record, RemoveLeavesAKeyWithAKeyBelowIt)
{
    writeGoodRecord();
    const std::string below = std::string(registryKeyPath) + "\\Below";
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, below.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    const auto before = recordState();
    EXPECT_FALSE(record.remove());
    EXPECT_TRUE(record.exists());
    EXPECT_EQ(before, recordState());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, below.c_str());
}

namespace {

// The record as a run found it: a whole one, one without its type, or none.
enum class Before { wholeRecord, recordWithoutItsType, noRecord };

const char* nameOf(Before before)
{
    return before == Before::wholeRecord  ? "WholeRecord"
           : before == Before::noRecord   ? "NoRecord"
                                          : "RecordWithoutItsType";
}

void PrintTo(Before before, std::ostream* out)
{
    *out << nameOf(before);
}

class RecordRestore : public Record, public ::testing::WithParamInterface<Before> {};

} // namespace

// What a run keeps of the record comes back byte for byte: values the run
// changed, the one it added, or the key it made.
TEST_P(RecordRestore, BringsTheKeptRecordBack)
{
    if (GetParam() != Before::noRecord) {
        writeRaw("Dir", REG_SZ, "c:\\ゲーム", 10);
        writeRaw("CD", REG_BINARY, "d:", 2);
        if (GetParam() == Before::wholeRecord)
            writeRaw("InstType", REG_DWORD, "\x07\0\0\0", 4);
    }
    const auto before = recordState();
    RecordKey::Kept kept;
    ASSERT_TRUE(record.keep(&kept));
    EXPECT_EQ(GetParam() != Before::noRecord, kept.keyExisted);

    ASSERT_TRUE(record.write(installationOf("c:\\New", "e:\\New", InstallType::whole)));
    ASSERT_NE(before, recordState());
    EXPECT_TRUE(record.restore(kept));
    EXPECT_EQ(before, recordState());
}

INSTANTIATE_TEST_SUITE_P(, RecordRestore,
                         ::testing::Values(Before::wholeRecord, Before::recordWithoutItsType,
                                           Before::noRecord),
                         [](const ::testing::TestParamInfo<Before>& info) {
                             return std::string(nameOf(info.param));
                         });

namespace {

// The record's key, for the life of the object, one whose values nobody may
// set or delete; everyone may read it, and the test may give its access
// back and delete it.
class ReadOnlyKey {
public:
    explicit ReadOnlyKey(const char* path) : keyPath(path)
    {
        applied = setAccess(KEY_READ | WRITE_DAC | DELETE);
    }
    ~ReadOnlyKey() { setAccess(KEY_ALL_ACCESS); }
    ReadOnlyKey(const ReadOnlyKey&) = delete;
    ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;

    bool applied;

private:
    bool setAccess(DWORD access)
    {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                      &everyone))
            return false;
        BYTE aclBuffer[256];
        ACL* acl = reinterpret_cast<ACL*>(aclBuffer);
        SECURITY_DESCRIPTOR descriptor;
        HKEY key = nullptr;
        bool set = InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION) &&
                   AddAccessAllowedAce(acl, ACL_REVISION, access, everyone) &&
                   InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                   SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                   RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, WRITE_DAC, &key) ==
                       ERROR_SUCCESS &&
                   RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) ==
                       ERROR_SUCCESS;
        if (key)
            RegCloseKey(key);
        FreeSid(everyone);
        return set;
    }

    const char* keyPath;
};

bool writable(const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

// Restore writes nothing when the record stands as kept: a record the run
// never changed comes back even where its key may only be read. One that
// differs cannot be put back there, and restore says so.
TEST_F(Record, RestoreWritesOnlyARecordThatDiffers)
{
    writeGoodRecord();
    RecordKey::Kept kept;
    ASSERT_TRUE(record.keep(&kept));
    RecordKey::Kept changed = kept;
    changed.values[1].present = false;
    const auto before = recordState();
    {
        ReadOnlyKey readOnly(registryKeyPath);
        ASSERT_TRUE(readOnly.applied);
        ASSERT_FALSE(writable(registryKeyPath)) << "the key's access list is not applied here";
        EXPECT_TRUE(record.restore(kept));
        EXPECT_FALSE(record.restore(changed));
    }
    EXPECT_EQ(before, recordState());
    EXPECT_TRUE(record.restore(changed));
    EXPECT_EQ("<missing>", recordText("CD"));
}

// A value larger than any the install writes is no record of the install's:
// it cannot be kept, so a run that could not put it back does not start.
TEST_F(Record, KeepRefusesAValueLargerThanTheInstallWrites)
{
    writeGoodRecord();
    std::string large(RecordKey::kLargestValue + 1, 'x');
    writeRaw("CD", REG_BINARY, large.data(), static_cast<DWORD>(large.size()));
    RecordKey::Kept kept;
    EXPECT_FALSE(record.keep(&kept));

    std::string largest(RecordKey::kLargestValue, 'x');
    writeRaw("CD", REG_BINARY, largest.data(), static_cast<DWORD>(largest.size()));
    EXPECT_TRUE(record.keep(&kept));
    EXPECT_TRUE(kept.values[1].present);
    EXPECT_EQ(static_cast<DWORD>(RecordKey::kLargestValue), kept.values[1].size);
}
