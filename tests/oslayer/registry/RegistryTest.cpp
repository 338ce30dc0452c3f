/*
 * Tests the os layer's registry calls, with a fresh TestMachine built for each test. Key and value
 * names are found without regard to case but keep the case they were first written with. Values
 * come back byte for byte with their type. Sizes and ERROR_MORE_DATA are reported as the Windows
 * calls report them. Subkeys are listed by name and values in creation order. The tests also cover
 * deletion rules, refusal of bad handles, paths, arguments and access masks, and where
 * HKEY_CLASSES_ROOT and HKEY_CURRENT_USER lead. subkeys and valueNames walk the enumeration calls
 * index by index, and fileTimeNow and ticksOf put the clock and a key's write time on one scale.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/Registry.h"
#include "oslayer/RegistryTestSupport.h"
#include "support/TestMachine.h"

namespace {

using namespace registrytest;
using os::DWORD;
using os::HKEY_CLASSES_ROOT;
using os::HKEY_CURRENT_USER;
using os::HKEY_LOCAL_MACHINE;

const std::wstring PRODUCT = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";

class Registry : public ::testing::Test {
protected:
    // gtest constructs the fixture before each test body and destroys it afterwards, so every
    // TEST_F gets its own machine.
    testsupport::TestMachine machine;
};

// The clock as a FILETIME counts: 100 ns intervals since 1601-01-01 (UTC), 369 years before 1970.
std::uint64_t fileTimeNow() {
    // At the Unix epoch the result is 11644473600 × 10000000 = 116444736000000000. Integer
    // division by 100 turns nanoseconds into 100 ns ticks.
    constexpr std::uint64_t SECONDS_FROM_1601_TO_1970 = 11644473600ull;
    constexpr std::uint64_t TICKS_PER_SECOND = 10000000ull;
    auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnixEpoch).count() / 100;
    return SECONDS_FROM_1601_TO_1970 * TICKS_PER_SECOND + static_cast<std::uint64_t>(ticks);
}

std::uint64_t ticksOf(const os::FILETIME& time) {
    // Joins the two 32-bit halves. For example, high 1 and low 2 give 4294967298.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::vector<std::wstring> subkeys(os::HKEY key) {
    std::vector<std::wstring> names;
    // length is passed in as the buffer size and comes back as the name length without its
    // terminator. The loop stops at ERROR_NO_MORE_ITEMS, or on any other status after recording
    // the failure, so it cannot run forever.
    for (DWORD index = 0;; ++index) {
        wchar_t name[300];
        DWORD length = 300;
        os::LONG status = os::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == os::ERROR_NO_MORE_ITEMS) return names;
        EXPECT_EQ(status, os::ERROR_SUCCESS);
        if (status != os::ERROR_SUCCESS) return names;
        EXPECT_EQ(length, std::wcslen(name));
        names.emplace_back(name);
    }
}

std::vector<std::wstring> valueNames(os::HKEY key) {
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[300];
        DWORD length = 300;
        os::LONG status = os::RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == os::ERROR_NO_MORE_ITEMS) return names;
        EXPECT_EQ(status, os::ERROR_SUCCESS);
        if (status != os::ERROR_SUCCESS) return names;
        // The name is built from the returned length rather than by scanning for a terminator.
        names.emplace_back(name, length);
    }
}

TEST_F(Registry, KeysAreFoundWithoutRegardToCaseAndKeepTheCaseTheyWereCreatedWith) {
    struct Case {
        std::wstring created, reopened;
    } cases[] = {
        {L"MixedCase", L"MIXEDCASE"},
        {L"\u00c4rger", L"\u00e4RGER"},                                                      // Latin-1 letters
        {L"\u041f\u0440\u0438\u0432\u0435\u0442", L"\u043f\u0420\u0418\u0412\u0415\u0422"},  // Cyrillic
    };
    for (const Case& c : cases) {
        Key created, reopened;
        DWORD disposition = 0;
        // The two paths differ only in case. The first create must make a new key and the second
        // must open that same key.
        ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT + L"\\" + c.created, created, os::KEY_ALL_ACCESS, &disposition),
                  0);
        EXPECT_EQ(disposition, os::REG_CREATED_NEW_KEY);
        ASSERT_EQ(create(HKEY_LOCAL_MACHINE, L"software\\kwz\\KWZ tpn\\tpn\\" + c.reopened, reopened,
                         os::KEY_ALL_ACCESS, &disposition),
                  0);
        EXPECT_EQ(disposition, os::REG_OPENED_EXISTING_KEY);
        ASSERT_EQ(set(reopened.get(), L"v", os::REG_DWORD, "1234"), 0);
        // The value is set through one handle and read through the other under the name "V". This
        // checks key identity and case-blind value names in one step.
        EXPECT_EQ(query(created.get(), L"V").second.data, "1234") << "both handles name one key";
    }
    Key product;
    ASSERT_EQ(open(HKEY_LOCAL_MACHINE, PRODUCT, product), 0);
    // The listing keeps each key's case from its first creation, not the case of the later reopen.
    EXPECT_EQ(subkeys(product.get()),
              (std::vector<std::wstring>{L"MixedCase", L"\u00c4rger", L"\u041f\u0440\u0438\u0432\u0435\u0442"}));
}

TEST_F(Registry, ValueNamesIgnoreCaseAndAValueKeepsItsFirstName) {
    Key key;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT, key), 0);
    ASSERT_EQ(set(key.get(), L"NamePrefix", os::REG_SZ, sz(L"KWZ")), 0);
    // The second set matches the existing name. It replaces the data but keeps the first spelling
    // of the name.
    ASSERT_EQ(set(key.get(), L"NAMEPREFIX", os::REG_SZ, sz(L"ABC")), 0);
    EXPECT_EQ(valueNames(key.get()), std::vector<std::wstring>{L"NamePrefix"});
    EXPECT_EQ(query(key.get(), L"nameprefix").second, (Value{os::REG_SZ, sz(L"ABC")}));
}

TEST_F(Registry, ValuesAreKeptByteForByteWithTheirType) {
    const Value values[] = {
        {os::REG_SZ, sz(L"with terminator")},
        {os::REG_SZ, sz(L"no terminator", false)},
        {os::REG_SZ, std::string("\x41", 1)},  // odd byte count, as a careless writer leaves it
        {os::REG_EXPAND_SZ, sz(L"%SystemRoot%\\x")},
        {os::REG_MULTI_SZ, sz(L"a") + sz(L"b") + sz(L"")},
        {os::REG_MULTI_SZ, sz(L"one NUL only")},
        {os::REG_BINARY, std::string("\x00\xff\x00\x80", 4)},
        {os::REG_BINARY, std::string()},
        {os::REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {0x12345, std::string("any type")},
        {os::REG_SZ, sz(std::wstring(1, wchar_t(0x1F600)))},  // a surrogate pair on the wire
    };
    Key key;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT, key), 0);
    // Each value is stored under its own name, v0, v1 and so on, then read back and compared by
    // type and bytes.
    for (std::size_t i = 0; i < std::size(values); ++i) {
        std::wstring name = L"v" + std::to_wstring(i);
        ASSERT_EQ(set(key.get(), name, values[i].type, values[i].data), 0);
        auto [status, read] = query(key.get(), name);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read, values[i]) << "value " << i;
    }
}

TEST_F(Registry, QueryValueReportsSizesAsWindowsDoes) {
    Key key;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT, key), 0);
    // Seven characters plus a terminator make 8 UTF-16 units, which is 16 bytes.
    const std::string data = sz(L"AppData");  // 16 bytes
    ASSERT_EQ(set(key.get(), L"AppDataDirectory", os::REG_SZ, data), 0);

    DWORD type = 0, size = 0;
    EXPECT_EQ(os::RegQueryValueExW(key.get(), L"AppDataDirectory", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, os::REG_SZ);
    EXPECT_EQ(size, data.size());

    std::string buffer(64, 'x');
    // A buffer one byte short (15) must give ERROR_MORE_DATA and set size to the 16 bytes needed.
    size = static_cast<DWORD>(data.size() - 1);
    EXPECT_EQ(os::RegQueryValueExW(key.get(), L"AppDataDirectory", nullptr, &type,
                                   reinterpret_cast<os::BYTE*>(buffer.data()), &size),
              os::ERROR_MORE_DATA);
    EXPECT_EQ(size, data.size());

    size = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(os::RegQueryValueExW(key.get(), L"AppDataDirectory", nullptr, &type,
                                   reinterpret_cast<os::BYTE*>(buffer.data()), &size),
              0);
    EXPECT_EQ(buffer.substr(0, size), data);
    // The buffer is filled with 'x' beforehand, so a changed byte right after the data would show
    // an overrun.
    EXPECT_EQ(buffer[size], 'x') << "nothing is written past the data";

    type = 0;
    // A null data pointer with a null size still reports the type.
    EXPECT_EQ(os::RegQueryValueExW(key.get(), L"AppDataDirectory", nullptr, &type, nullptr, nullptr), 0);
    EXPECT_EQ(type, os::REG_SZ);
    EXPECT_EQ(os::RegQueryValueExW(key.get(), L"Missing", nullptr, &type, nullptr, &size), os::ERROR_FILE_NOT_FOUND);
    // A data buffer without a size pointer is refused.
    EXPECT_EQ(os::RegQueryValueExW(key.get(), L"AppDataDirectory", nullptr, &type,
                                   reinterpret_cast<os::BYTE*>(buffer.data()), nullptr),
              os::ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, TheDefaultValueHasTheEmptyName) {
    Key key;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT, key), 0);
    // A null name sets the default value. 16 is the byte length of sz(L"default"): 8 units of 2
    // bytes.
    ASSERT_EQ(os::RegSetValueExW(key.get(), nullptr, 0, os::REG_SZ,
                                 reinterpret_cast<const os::BYTE*>(sz(L"default").data()), 16),
              0);
    EXPECT_EQ(query(key.get(), L"").second, (Value{os::REG_SZ, sz(L"default")}));
}

TEST_F(Registry, EnumeratesSubkeysByNameAndValuesInCreationOrder) {
    // Taken before anything is written, so the key's write time must fall between this and the
    // later reading.
    const std::uint64_t before = fileTimeNow();
    Key key;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT, key), 0);
    for (const wchar_t* name : {L"beta", L"Alpha", L"GAMMA", L"alpha2"}) {
        Key subkey;
        ASSERT_EQ(create(key.get(), name, subkey), 0);
    }
    for (const wchar_t* name : {L"zulu", L"Alpha", L"mike"}) ASSERT_EQ(set(key.get(), name, os::REG_SZ, sz(name)), 0);
    // Subkeys come back sorted without regard to case, but values come back in the order they were
    // set.
    EXPECT_EQ(subkeys(key.get()), (std::vector<std::wstring>{L"Alpha", L"alpha2", L"beta", L"GAMMA"}));
    EXPECT_EQ(valueNames(key.get()), (std::vector<std::wstring>{L"zulu", L"Alpha", L"mike"}));

    DWORD subKeyCount = 0, longestSubKey = 0, valueCount = 0, longestName = 0, largestData = 0;
    os::FILETIME written{};
    ASSERT_EQ(os::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeyCount, &longestSubKey, nullptr,
                                   &valueCount, &longestName, &largestData, nullptr, &written),
              0);
    const std::uint64_t after = fileTimeNow();
    EXPECT_EQ(subKeyCount, 4u);
    EXPECT_EQ(longestSubKey, 6u);  // alpha2
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(longestName, 5u);   // Alpha
    // The largest data is "Alpha": 5 characters plus a terminator, 6 UTF-16 units, 12 bytes.
    EXPECT_EQ(largestData, 12u);  // "Alpha" and its terminator
    // Written by the last value set, while this test ran.
    EXPECT_GE(ticksOf(written), before);
    EXPECT_LE(ticksOf(written), after);

    wchar_t small[4];
    DWORD length = 4;
    // Index 0 is "Alpha", 5 characters, which does not fit in a buffer of 4.
    EXPECT_EQ(os::RegEnumKeyExW(key.get(), 0, small, &length, nullptr, nullptr, nullptr, nullptr), os::ERROR_MORE_DATA);
    std::string data(4, '\0');
    DWORD size = 4;
    wchar_t name[16];
    length = 16;
    EXPECT_EQ(os::RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, reinterpret_cast<os::BYTE*>(data.data()),
                                &size),
              os::ERROR_MORE_DATA);
    // Value 0 is "zulu", whose data is 5 units, 10 bytes, so a 4-byte buffer gives ERROR_MORE_DATA
    // and size becomes 10.
    EXPECT_EQ(size, 10u);
}

TEST_F(Registry, DeletesOnlyKeysWithoutSubkeys) {
    Key parent, child;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT + L"\\Parent\\Child", child), 0);
    ASSERT_EQ(set(child.get(), L"x", os::REG_DWORD, "abcd"), 0);
    // Parent still has Child, so deleting Parent is refused.
    EXPECT_EQ(os::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (PRODUCT + L"\\Parent").c_str()), os::ERROR_ACCESS_DENIED);
    // The path's case differs from the created path, and the delete still finds the key.
    EXPECT_EQ(os::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (PRODUCT + L"\\parent\\CHILD").c_str()), 0);
    EXPECT_EQ(query(child.get(), L"x").first, os::ERROR_KEY_DELETED) << "a handle of a deleted key";
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, PRODUCT + L"\\Parent\\Child", parent), os::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(os::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (PRODUCT + L"\\Parent").c_str()), 0);
    // A second delete of the same key reports that it no longer exists.
    EXPECT_EQ(os::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (PRODUCT + L"\\Parent").c_str()), os::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(os::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), os::ERROR_ACCESS_DENIED) << "the top of a hive stays";
}

TEST_F(Registry, DeletesValues) {
    Key key;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT, key), 0);
    ASSERT_EQ(set(key.get(), L"Gone", os::REG_DWORD, "abcd"), 0);
    EXPECT_EQ(os::RegDeleteValueW(key.get(), L"GONE"), 0);
    EXPECT_EQ(query(key.get(), L"Gone").first, os::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(os::RegDeleteValueW(key.get(), L"Gone"), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, RefusesBadHandlesPathsAndArguments) {
    Key key;
    // A handle value that no open returned.
    os::HKEY bogus = reinterpret_cast<os::HKEY>(static_cast<std::uintptr_t>(0x1234));
    EXPECT_EQ(open(bogus, L"x", key), os::ERROR_INVALID_HANDLE);
    EXPECT_EQ(os::RegCloseKey(bogus), os::ERROR_INVALID_HANDLE);
    // Closing a predefined root is accepted and leaves it usable.
    EXPECT_EQ(os::RegCloseKey(HKEY_LOCAL_MACHINE), 0);
    // An empty path component (a double backslash) or a leading backslash is a bad path under
    // HKEY_LOCAL_MACHINE.
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\\\KWZ", key), os::ERROR_BAD_PATHNAME);
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE", key), os::ERROR_BAD_PATHNAME);
    // A single name component of 256 characters is refused.
    EXPECT_EQ(create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + std::wstring(256, L'k'), key), os::ERROR_INVALID_PARAMETER);
    // The two WOW64 view flags together are refused.
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, L"SOFTWARE", key, os::KEY_READ | os::KEY_WOW64_32KEY | os::KEY_WOW64_64KEY),
              os::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(os::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, os::KEY_READ, nullptr),
              os::ERROR_INVALID_PARAMETER);

    Key opened;
    ASSERT_EQ(open(HKEY_LOCAL_MACHINE, L"SOFTWARE", opened), 0);
    os::HKEY handle = opened.get();
    EXPECT_EQ(os::RegCloseKey(handle), 0);
    // The second close finds the handle already gone. Afterwards the Key's stored handle is set to
    // null.
    EXPECT_EQ(os::RegCloseKey(handle), os::ERROR_INVALID_HANDLE);
    *opened.out() = nullptr;
}

TEST_F(Registry, AKeyOpenedForReadingRefusesWrites) {
    Key created, readOnly;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, PRODUCT, created), 0);
    ASSERT_EQ(open(HKEY_LOCAL_MACHINE, PRODUCT, readOnly, os::KEY_READ), 0);
    // A KEY_READ handle refuses both setting and deleting values.
    EXPECT_EQ(set(readOnly.get(), L"x", os::REG_DWORD, "abcd"), os::ERROR_ACCESS_DENIED);
    EXPECT_EQ(os::RegDeleteValueW(readOnly.get(), L"x"), os::ERROR_ACCESS_DENIED);
    Key writeOnly;
    ASSERT_EQ(open(HKEY_LOCAL_MACHINE, PRODUCT, writeOnly, os::KEY_SET_VALUE), 0);
    EXPECT_EQ(set(writeOnly.get(), L"x", os::REG_DWORD, "abcd"), 0);
    // A KEY_SET_VALUE handle writes but may not read back.
    EXPECT_EQ(query(writeOnly.get(), L"x").first, os::ERROR_ACCESS_DENIED);
}

TEST_F(Registry, ClassesRootLiesUnderTheMachinesSoftwareAndTakesALeadingBackslash) {
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\http\\shell\\open\\command", L"", os::REG_SZ,
                    sz(L"\"C:\\browser.exe\" %1")),
              0);
    // Unlike under HKEY_LOCAL_MACHINE, a leading backslash is accepted here. The path resolves to
    // the key written under SOFTWARE\Classes.
    auto [status, value] = read(HKEY_CLASSES_ROOT, L"\\http\\shell\\open\\command", L"");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value.data, sz(L"\"C:\\browser.exe\" %1"));
}

TEST_F(Registry, CurrentUserIsTheCallersOwnHive) {
    ASSERT_EQ(
        write(HKEY_CURRENT_USER, PRODUCT + L"\\Ui", L"ShowMalwareRemoved", os::REG_DWORD, std::string("\1\0\0\0", 4)),
        0);
    Key systemHive;
    // The test process's HKEY_CURRENT_USER write is found under HKEY_USERS in the system account's
    // hive.
    ASSERT_EQ(open(os::HKEY_USERS, L"S-1-5-18\\" + PRODUCT + L"\\Ui", systemHive), 0)
        << "the system account's hive is HKEY_USERS\\S-1-5-18";
    EXPECT_EQ(query(systemHive.get(), L"ShowMalwareRemoved").second.data, std::string("\1\0\0\0", 4));
}

}  // namespace
