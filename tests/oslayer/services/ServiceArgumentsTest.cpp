// What the service control manager refuses of its callers' arguments, with the codes Windows gives.
#include <gtest/gtest.h>

#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"

namespace {

using namespace os;
using namespace testsupport;

// The defaults describe a creation that succeeds. Aggregate initialisation fills the fields in
// order, so each case spells out only the fields up to the one it breaks; for example, {L"Other",
// nullptr, 0x20} changes only the type.
struct NewService {
    const wchar_t* name;
    const wchar_t* displayName = nullptr;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    // The default image path is quoted, like a path that may contain spaces.
    const wchar_t* imagePath = L"\"C:\\x.exe\"";
    const wchar_t* group = nullptr;
    // Chooses whether create passes a pointer for a tag or nullptr.
    bool wantsTag = false;
    // A double-null-terminated list. For L"+Group\0", the second terminator is the implicit null
    // at the end of the string literal.
    const wchar_t* dependencies = nullptr;
    const wchar_t* account = nullptr;
    DWORD access = SERVICE_ALL_ACCESS;
};

// Returns 0 or the creation's error. Any tag that is written back is ignored.
DWORD create(SC_HANDLE manager, const NewService& service) {
    DWORD tag = 0;
    ServiceHandle created(CreateServiceW(manager, service.name, service.displayName, service.access, service.type,
                                         service.startType, service.errorControl, service.imagePath, service.group,
                                         service.wantsTag ? &tag : nullptr, service.dependencies, service.account,
                                         nullptr));
    return created.valid() ? 0 : GetLastError();
}

TEST(ServiceArguments, CreateRefusesWhatWindowsRefuses) {
    TestMachine machine;
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // The duplicate cases below all clash with this service. Key names and display names share one
    // namespace and are compared without regard to case, so the key name "Shown Name" clashes with
    // this display name.
    ASSERT_EQ(create(manager.get(), {L"Existing", L"Shown Name"}), 0);
    // One character more than the 256 that service names may have. It is used for both the key
    // name and the display name.
    const std::string longName(257, 'n');
    const std::wstring tooLong = utf8ToWide(longName);
    // The cases run in order against the same manager. Only the last one succeeds, so no earlier
    // case can clash with the "Other" it creates.
    const std::pair<NewService, DWORD> cases[] = {
        {{L"Existing"}, ERROR_SERVICE_EXISTS},
        {{L"EXISTING"}, ERROR_SERVICE_EXISTS},
        {{L"Shown Name"}, ERROR_DUPLICATE_SERVICE_NAME},
        {{L"Other", L"existing"}, ERROR_DUPLICATE_SERVICE_NAME},
        {{L"Other", L"SHOWN NAME"}, ERROR_DUPLICATE_SERVICE_NAME},
        {{L""}, ERROR_INVALID_NAME},
        {{L"a\\b"}, ERROR_INVALID_NAME},
        {{L"a/b"}, ERROR_INVALID_NAME},
        {{tooLong.c_str()}, ERROR_INVALID_NAME},
        {{L"Other", tooLong.c_str()}, ERROR_INVALID_NAME},
        {{L"Other", nullptr, 0x20}, ERROR_INVALID_PARAMETER},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_BOOT_START}, ERROR_INVALID_PARAMETER},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, 5}, ERROR_INVALID_PARAMETER},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 4}, ERROR_INVALID_PARAMETER},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, L""}, ERROR_INVALID_PARAMETER},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, L"x.exe", L"Group"},
         ERROR_NOT_SUPPORTED},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, L"x.exe", nullptr, true},
         ERROR_INVALID_PARAMETER},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, L"x.exe", nullptr, false,
          L"+Group\0"},
         ERROR_NOT_SUPPORTED},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, L"x.exe", nullptr, false, nullptr,
          L".\\Alice"},
         ERROR_INVALID_SERVICE_ACCOUNT},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, L"x.exe", nullptr, false, nullptr,
          nullptr, 0x00400000},
         ERROR_INVALID_PARAMETER},
        {{L"Other", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, L"x.exe", nullptr, false, nullptr,
          L"localsystem"},
         0},
    };
    // A failure message names the case by its key name, converted to UTF-8.
    for (const auto& [service, expected] : cases)
        EXPECT_EQ(create(manager.get(), service), expected) << wideToUtf8(service.name);
}

TEST(ServiceArguments, HandlesOfTheWrongKindAndBadLevelsAreRefused) {
    TestMachine machine;
    // Only the local machine is served, so a remote machine name fails before any database is
    // chosen.
    EXPECT_EQ(OpenSCManagerW(L"OTHER-PC", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(OpenSCManagerW(nullptr, L"ServicesFailed", SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DATABASE_DOES_NOT_EXIST);
    // An empty machine name and the named active database are both accepted as the local default.
    ServiceHandle manager(OpenSCManagerW(L"", SERVICES_ACTIVE_DATABASEW, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager.valid());
    ASSERT_EQ(create(manager.get(), {L"Known"}), 0);
    EXPECT_EQ(OpenServiceW(manager.get(), L"Unknown", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(OpenServiceW(manager.get(), L"a\\b", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // Opened in lowercase to show that lookup ignores case, as the create cases did.
    ServiceHandle service(OpenServiceW(manager.get(), L"known", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service.valid());

    // Each call checks what kind of handle it gets: service calls refuse a manager handle, manager
    // calls refuse a service handle, and both refuse a value that no open here returned.
    EXPECT_EQ(OpenServiceW(service.get(), L"Known", SERVICE_QUERY_STATUS), nullptr) << "a service is no manager";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(resultOf(StartServiceW(manager.get(), 0, nullptr)), ERROR_INVALID_HANDLE) << "a manager is no service";
    SERVICE_STATUS status{};
    EXPECT_EQ(resultOf(QueryServiceStatus(reinterpret_cast<SC_HANDLE>(0x4321), &status)), ERROR_INVALID_HANDLE);

    BYTE buffer[sizeof(SERVICE_STATUS_PROCESS)];
    DWORD needed = 0;
    // The buffer is one byte short. The call fails but still reports the full size it needs in
    // `needed`.
    EXPECT_EQ(resultOf(QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, buffer, sizeof buffer - 1, &needed)),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, sizeof(SERVICE_STATUS_PROCESS));
    // A status level other than SC_STATUS_PROCESS_INFO.
    EXPECT_EQ(resultOf(QueryServiceStatusEx(service.get(), static_cast<SC_STATUS_TYPE>(1), buffer, sizeof buffer,
                                            &needed)),
              ERROR_INVALID_LEVEL);
    SERVICE_DESCRIPTIONW description{nullptr};
    EXPECT_EQ(resultOf(ChangeServiceConfig2W(service.get(), 2, &description)), ERROR_INVALID_LEVEL);
    // A null description pointer leaves the description as it was and the call succeeds.
    EXPECT_EQ(resultOf(ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description)), 0)
        << "no description changes nothing";
    const wchar_t* arguments[] = {L"one", nullptr};
    // argc says two arguments, but the second entry of the array is null.
    EXPECT_EQ(resultOf(StartServiceW(service.get(), 2, arguments)), ERROR_INVALID_PARAMETER);
    // A raw handle is used, because it must be closed twice by hand; the second close is refused.
    SC_HANDLE closing = OpenServiceW(manager.get(), L"Known", SERVICE_QUERY_STATUS);
    EXPECT_TRUE(CloseServiceHandle(closing));
    EXPECT_EQ(resultOf(CloseServiceHandle(closing)), ERROR_INVALID_HANDLE);
}

}  // namespace
