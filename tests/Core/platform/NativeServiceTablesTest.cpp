/*
 * Checks the native service tables, one per Windows version, whose rows carry a number, a name, a
 * group and a flag. They are checked against one another and against a CSV file at
 * NATIVE_SERVICES_CSV. Its header names one column per version, and each row gives a service name
 * and, per column, its number. TABLES ties each table to its descriptor, row count, expected
 * names, expected count and CSV column, and the four named references pick entries by position.
 * readReferenceData builds a map from column to name to number, namesOf gives a table's names as a
 * set, and expectRows checks chosen rows.
 */
#include "platform/NativeServiceTables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Everything the tests know about one version's table.
struct Table {
    // This is a reference, so TABLES binds to the descriptor objects themselves.
    const vq::OsDescriptor& descriptor;
    const vq::NativeServiceEntry* rows;
    std::size_t count;
    std::wstring osName;
    std::wstring version;
    // This is checked against count so that the count constant itself is pinned.
    std::size_t expectedCount;
    std::string dataColumn;  // column of the reference data
};

const Table TABLES[] = {
    {vq::windows2000Descriptor, vq::windows2000NativeServices, vq::WINDOWS_2000_SERVICE_COUNT, L"Windows 2000", L"5.0", 248,
     "windows_2000"},
    {vq::windowsXpDescriptor, vq::windowsXpNativeServices, vq::WINDOWS_XP_SERVICE_COUNT, L"Windows XP", L"5.1", 284, "windows_xp"},
    {vq::windows2003Descriptor, vq::windows2003NativeServices, vq::WINDOWS_2003_SERVICE_COUNT, L"Windows 2003", L"5.2", 295,
     "windows_2003"},
    {vq::windowsVistaDescriptor, vq::windowsVistaNativeServices, vq::WINDOWS_VISTA_SERVICE_COUNT, L"Windows Vista", L"6.0", 395,
     "windows_vista_sp0"},
};
// These refer to TABLES by position, so reordering TABLES changes what each refers to.
const Table& WINDOWS_2000 = TABLES[0];
const Table& WINDOWS_XP = TABLES[1];
const Table& WINDOWS_2003 = TABLES[2];
const Table& WINDOWS_VISTA = TABLES[3];

// The reference data: per column, service name -> number.
using ServiceNumbers = std::map<std::wstring, int>;

// Lines end in "\r\n".
bool readLine(std::istream& file, std::string& line) {
    // getline removes only the '\n'; the '\r' of a "\r\n" ending is dropped here. Returns false
    // once no line is left.
    if (!std::getline(file, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::map<std::string, ServiceNumbers> readReferenceData() {
    // If the file does not open, the header is empty and no columns are read. data is then empty,
    // and the later data.at throws.
    std::ifstream file(NATIVE_SERVICES_CSV);
    std::string line;
    readLine(file, line);
    std::vector<std::string> columns;
    std::istringstream header(line);
    // Column 0 is the name column; the others name the versions and become the keys of the result.
    for (std::string column; std::getline(header, column, ',');) columns.push_back(column);

    std::map<std::string, ServiceNumbers> data;
    while (readLine(file, line)) {
        std::istringstream cells(line);
        std::string name;
        std::getline(cells, name, ',');
        std::string cell;
        // Columns start at 1 to skip the name. A row with fewer cells than the header stops early,
        // and an empty cell means the service is absent from that version.
        for (std::size_t column = 1; column < columns.size() && std::getline(cells, cell, ','); ++column) {
            // Names are widened byte by byte, which matches only for ASCII names. std::stoi throws
            // on a cell that is not a number, and a repeated name keeps its last number.
            if (!cell.empty()) data[columns[column]][std::wstring(name.begin(), name.end())] = std::stoi(cell);
        }
    }
    return data;
}

std::set<std::wstring> namesOf(const Table& table) {
    std::set<std::wstring> names;
    // The set drops repeated names, so comparing its size with count detects a name held twice.
    for (std::size_t i = 0; i < table.count; ++i) names.insert(table.rows[i].name);
    return names;
}

struct Row {
    int number;
    std::wstring name;
    int group;
};

void expectRows(const Table& table, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // The ASSERT returns from this helper before a number beyond the table is used as an
        // index.
        ASSERT_LT(static_cast<std::size_t>(row.number), table.count);
        const vq::NativeServiceEntry& entry = table.rows[row.number];
        EXPECT_EQ(entry.name, row.name) << table.dataColumn << " row " << row.number;
        EXPECT_EQ(entry.group, row.group) << table.dataColumn << " row " << row.number;
    }
}

TEST(NativeServiceTables, DescriptorsNameTheirWindowsVersion) {
    for (const Table& table : TABLES) {
        EXPECT_EQ(table.descriptor.osName, table.osName);
        EXPECT_EQ(table.descriptor.version, table.version);
        EXPECT_EQ(table.descriptor.architecture, L"x86");
    }
}

TEST(NativeServiceTables, NumbersRunFromZeroWithoutGapAndNamesAreUnique) {
    for (const Table& table : TABLES) {
        // The ASSERT stops the test at the first table whose length is off, before rows past the
        // end are read.
        ASSERT_EQ(table.count, table.expectedCount);
        for (std::size_t i = 0; i < table.count; ++i) {
            // Row i must carry number i, so the table index is the service number. Every flag is 0
            // and every name begins with "Nt", since rfind at position 0 yields 0 only for that
            // prefix.
            EXPECT_EQ(table.rows[i].number, static_cast<std::int32_t>(i)) << table.dataColumn;
            EXPECT_EQ(table.rows[i].flag, 0) << table.dataColumn << " row " << i;
            EXPECT_EQ(table.rows[i].name.rfind(L"Nt", 0), 0u) << table.dataColumn << " row " << i;
        }
        EXPECT_EQ(namesOf(table).size(), table.count) << table.dataColumn << " holds a name twice";
    }
}

TEST(NativeServiceTables, EarlierWindowsTablesFollowTheReferenceDataExactly) {
    const auto data = readReferenceData();
    // Equal sizes, plus each table name found at its own index, mean the column holds exactly
    // these names at the same numbers.
    for (const Table* table : {&WINDOWS_2000, &WINDOWS_XP, &WINDOWS_2003}) {
        const ServiceNumbers& numbers = data.at(table->dataColumn);
        EXPECT_EQ(numbers.size(), table->count);
        for (std::size_t i = 0; i < table->count; ++i) {
            const auto found = numbers.find(table->rows[i].name);
            ASSERT_NE(found, numbers.end()) << table->dataColumn << " row " << i;
            EXPECT_EQ(found->second, static_cast<int>(i)) << table->dataColumn;
        }
    }
}

// The Vista table sits up to three numbers below the first released Vista: three Vista-only
// services are left out, and the two CMF view-ownership services come before NtGetMUIRegistryInfo.
TEST(NativeServiceTables, VistaTableFollowsTheReferenceDataSaveThreeServices) {
    const auto data = readReferenceData();
    const ServiceNumbers& vista = data.at(WINDOWS_VISTA.dataColumn);

    const std::set<std::wstring> inTable = namesOf(WINDOWS_VISTA);
    std::set<std::wstring> leftOut;
    // These are the services of the Vista column that the table does not hold.
    for (const auto& [name, number] : vista) {
        if (inTable.count(name) == 0) leftOut.insert(name);
    }
    EXPECT_EQ(leftOut, (std::set<std::wstring>{L"NtCreateKeyTransacted", L"NtCreatePrivateNamespace", L"NtSavepointComplete"}));
    for (const std::wstring& name : leftOut) {
        // Each left-out service must be absent from all three older tables, so only Vista-only
        // services are dropped.
        for (const Table* older : {&WINDOWS_2000, &WINDOWS_XP, &WINDOWS_2003}) {
            EXPECT_EQ(namesOf(*older).count(name), 0u) << "left out a service older than Vista: " << name;
        }
    }

    // previous starts at -1, so row 0's Vista number passes the first comparison.
    int previous = -1;
    for (std::size_t i = 0; i < WINDOWS_VISTA.count; ++i) {
        const std::wstring& name = WINDOWS_VISTA.rows[i].name;
        ASSERT_EQ(vista.count(name), 1u) << "not a Vista service: " << std::string(name.begin(), name.end());
        // Rows 392 and 393 are skipped because their Vista numbers break the order. Row 394 is
        // then compared with row 391's number.
        if (i == 392 || i == 393) continue;  // the CMF pair
        // Vista numbers only need to rise, not to equal i. The gaps are where the left-out
        // services sit.
        EXPECT_GT(vista.at(name), previous) << "out of Vista's order at row " << i;
        previous = vista.at(name);
    }
    expectRows(WINDOWS_VISTA, {{392, L"NtAcquireCMFViewOwnership", 0}, {393, L"NtReleaseCMFViewOwnership", 0}});
}

TEST(NativeServiceTables, TellingRowsStandAtTheirNumbers) {
    // In Windows 2000, only NtCreateProcess and NtLoadDriver carry group 1.
    expectRows(WINDOWS_2000, {{0, L"NtAcceptConnectPort", 0}, {1, L"NtAccessCheck", 0}, {21, L"NtCancelTimer", 0},
                              {22, L"NtCancelDeviceWakeupRequest", 0}, {41, L"NtCreateProcess", 1}, {46, L"NtCreateThread", 0},
                              {85, L"NtLoadDriver", 1}, {106, L"NtOpenProcess", 0}, {224, L"NtTerminateProcess", 0},
                              {247, L"NtYieldExecution", 0}});
    expectRows(WINDOWS_XP, {{0, L"NtAcceptConnectPort", 0}, {47, L"NtCreateProcess", 1}, {48, L"NtCreateProcessEx", 1},
                            {71, L"NtEnumerateKey", 2}, {97, L"NtLoadDriver", 1}, {119, L"NtOpenKey", 2},
                            {177, L"NtQueryValueKey", 2}, {278, L"NtYieldExecution", 0}, {279, L"NtCreateKeyedEvent", 0},
                            {280, L"NtOpenKeyedEvent", 0}, {281, L"NtReleaseKeyedEvent", 0}, {282, L"NtWaitForKeyedEvent", 0},
                            {283, L"NtQueryPortInformationProcess", 0}});
    expectRows(WINDOWS_2003, {{0, L"NtAcceptConnectPort", 0}, {49, L"NtCreateProcess", 1}, {50, L"NtCreateProcessEx", 1},
                              {101, L"NtLoadDriver", 1}, {266, L"NtTerminateProcess", 0}, {288, L"NtYieldExecution", 0},
                              {289, L"NtCreateKeyedEvent", 0}, {293, L"NtQueryPortInformationProcess", 0},
                              {294, L"NtGetCurrentProcessorNumber", 0}});
    // In the Vista table, even the services marked elsewhere carry group 0.
    expectRows(WINDOWS_VISTA, {{0, L"NtAcceptConnectPort", 0}, {70, L"NtCreateProcess", 0}, {71, L"NtCreateProcessEx", 0},
                               {163, L"NtLoadDriver", 0}, {335, L"NtTerminateProcess", 0}, {360, L"NtYieldExecution", 0},
                               {361, L"NtCreateKeyedEvent", 0}, {366, L"NtGetCurrentProcessorNumber", 0},
                               {367, L"NtWaitForMultipleObjects32", 0}, {368, L"NtGetNextProcess", 0}, {369, L"NtGetNextThread", 0},
                               {370, L"NtCancelIoFileEx", 0}, {378, L"NtCreateWorkerFactory", 0},
                               {384, L"NtShutdownWorkerFactory", 0}, {385, L"NtCreateThreadEx", 0},
                               {386, L"NtCreateUserProcess", 0}, {394, L"NtGetMUIRegistryInfo", 0}});
}

TEST(NativeServiceTables, GroupsMarkOnlyTheListedServices) {
    const std::set<std::wstring> processAndDriver = {L"NtCreateProcess", L"NtCreateProcessEx", L"NtLoadDriver"};
    const std::map<std::wstring, int> groups2000 = {{L"NtCreateProcess", 1}, {L"NtLoadDriver", 1}};
    std::map<std::wstring, int> groupsXp = {{L"NtEnumerateKey", 2},         {L"NtEnumerateValueKey", 2},
                                            {L"NtFsControlFile", 2},        {L"NtOpenKey", 2},
                                            {L"NtQueryDefaultLocale", 2},   {L"NtQueryInformationToken", 2},
                                            {L"NtQueryKey", 2},             {L"NtQuerySecurityObject", 2},
                                            {L"NtQueryValueKey", 2},        {L"NtRequestWaitReplyPort", 2}};
    std::map<std::wstring, int> groups2003;
    // The chained assignment gives each of the three names group 1 in both maps. XP thus expects
    // 13 marked services and 2003 expects 3.
    for (const std::wstring& name : processAndDriver) groupsXp[name] = groups2003[name] = 1;

    const std::pair<const Table*, std::map<std::wstring, int>> expected[] = {
        {&WINDOWS_2000, groups2000}, {&WINDOWS_XP, groupsXp}, {&WINDOWS_2003, groups2003}, {&WINDOWS_VISTA, {}}};
    for (const auto& [table, groups] : expected) {
        std::map<std::wstring, int> found;
        for (std::size_t i = 0; i < table->count; ++i) {
            // Only nonzero groups are collected, so the equality also rules out unexpected marks.
            if (table->rows[i].group != 0) found[table->rows[i].name] = table->rows[i].group;
        }
        EXPECT_EQ(found, groups) << table->dataColumn;
    }
}

// Windows' own numbering gives 402 distinct names across the four tables (the three services the
// Vista table leaves out are the difference to the first released Vista's 405).
TEST(NativeServiceTables, TablesShareTheirNames) {
    std::set<std::wstring> all;
    for (const Table& table : TABLES) {
        const std::set<std::wstring> names = namesOf(table);
        all.insert(names.begin(), names.end());
    }
    // This is the union of the names of all four tables.
    EXPECT_EQ(all.size(), 402u);
}

}  // namespace
