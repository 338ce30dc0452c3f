/*
 * These tests cover the rolling file appender and the boot log, writing into a throw-away machine
 * folder. The appender tests check how a path is split into stem and extension and how backup
 * names are built from them. They also check that each open writes a mark and turns line feeds
 * into CR LF, that writing past the size limit shifts the file into numbered backups, and what
 * happens when a backup cannot be moved. The boot-log tests check the exact bytes of each record's
 * two lines, the zone line that starts the file, and a log folder that cannot be created.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "MachineFolderTest.h"
#include "support/ZoneAndClock.h"
#include "os/Files.h"
#include "os/System.h"
#include "utility/BootLog.h"
#include "utility/LogFileAppender.h"
#include "utility/LogLevels.h"
#include "utility/LogRecord.h"

namespace {

// These are the bytes each open of the appender writes first, as every expected text below shows.
const std::string MARK = "\xEF\xBB\xBF";

using LogFile = testsupport::MachineFolderTest;

TEST_F(LogFile, SplitsFileNamesIntoStemAndExtension) {
    struct Case {
        const wchar_t* name;
        const wchar_t* stem;
        const wchar_t* extension;
    };
    // Forward slashes come back as backslashes. The dot in a folder name is not taken as an
    // extension, and only the last dot of the file name splits it.
    for (const Case& c : {Case{L"C:\\log\\KWZTPNUI_boot.log", L"C:\\log\\KWZTPNUI_boot", L"log"},
                          Case{L"C:/log/a.b.txt", L"C:\\log\\a.b", L"txt"},
                          Case{L"C:\\log.d\\plain", L"C:\\log.d\\plain", L""}}) {
        std::wstring stem, extension;
        vq::rolling_file_appender::splitFileName(c.name, stem, extension);
        EXPECT_EQ(stem, c.stem);
        EXPECT_EQ(extension, c.extension);
    }
    // The backup number goes between the stem and the dot. With no extension, no dot is added.
    EXPECT_EQ(vq::rolling_file_appender::backupName(L"C:\\log\\a_boot", L"log", 2), L"C:\\log\\a_boot2.log");
    EXPECT_EQ(vq::rolling_file_appender::backupName(L"C:\\log\\plain", L"", 1), L"C:\\log\\plain1");
}

TEST_F(LogFile, EveryOpenStartsWithAMarkAndLinesEndInCarriageReturnLineFeed) {
    {
        // The two appenders open the same file one after the other. The second one appends after
        // the first one's text and writes its own mark.
        vq::rolling_file_appender appender(L"C:\\a.log", 0, 2, true);
        appender("one\n");
        appender("two\n");
    }
    {
        vq::rolling_file_appender appender(L"C:\\a.log", 0, 2, true);
        appender("three\n");
    }
    EXPECT_EQ(read("drive_c/a.log"), MARK + "one\r\ntwo\r\n" + MARK + "three\r\n");
}

TEST_F(LogFile, RollsOverIntoTwoBackupsAndDropsTheOldest) {
    machine.createFile("drive_c/a1.log", "backup one");
    machine.createFile("drive_c/a2.log", "backup two");
    // At 120 bytes, the file is already past the limit of 100 given below.
    machine.createFile("drive_c/a.log", std::string(120, 'x'));  // over the limit already
    vq::rolling_file_appender appender(L"C:\\a.log", 100, 2, true);
    // The first write finds the file past the limit before writing. So a2 is dropped, a1 becomes
    // a2, the file becomes a1, and a new file starts with a mark.
    appender("next\n");
    EXPECT_EQ(read("drive_c/a.log"), MARK + "next\r\n");
    EXPECT_EQ(read("drive_c/a1.log"), std::string(120, 'x'));
    EXPECT_EQ(read("drive_c/a2.log"), "backup one");
    EXPECT_FALSE(present("drive_c/a3.log"));

    // Logging goes on across it: eight more lines bring the file to 105 bytes, and the ninth
    // starts the next rollover.
    for (int i = 0; i < 9; ++i) appender("0123456789\n");
    EXPECT_EQ(read("drive_c/a.log"), MARK + "0123456789\r\n");
    EXPECT_EQ(read("drive_c/a1.log").size(), 105u);
    // The second rollover moves the 120-byte file into a2, so "backup one" is gone.
    EXPECT_EQ(read("drive_c/a2.log"), std::string(120, 'x'));
    EXPECT_FALSE(present("drive_c/a3.log"));
}

TEST_F(LogFile, WithoutBackupsTheFileStartsOver) {
    // The mark plus two 12-byte lines makes 27 bytes, past 20. With no backups, the third write
    // empties the file and starts it again with a mark, and nothing is renamed.
    vq::rolling_file_appender appender(L"C:\\a.log", 20, 0, true);
    appender("0123456789\n");
    appender("0123456789\n");
    appender("last\n");
    EXPECT_EQ(read("drive_c/a.log"), MARK + "last\r\n");
    EXPECT_FALSE(present("drive_c/a1.log"));
}

TEST_F(LogFile, ABackupHeldOpenKeepsEveryNameAndTheFileGrowsToTwiceTheLimit) {
    machine.createFile("drive_c/a1.log", "backup one");
    machine.createFile("drive_c/a2.log", "backup two");
    machine.createFile("drive_c/a.log", std::string(100, 'x'));
    // Another program holds backup 1 open without sharing deletion: it cannot be moved.
    os::UniqueKernelHandle held(os::CreateFileW(L"C:\\a1.log", os::GENERIC_READ,
                                                os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr, os::OPEN_EXISTING,
                                                os::FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    vq::rolling_file_appender appender(L"C:\\a.log", 100, 2, true, vq::FileRetry{10, 1});

    testing::internal::CaptureStderr();
    // The failed rename is reported on the error stream. The write still lands at the end of the
    // existing file, after a fresh mark, and no backup changes.
    appender("after\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Unable to rename"), std::string::npos) << errors;
    EXPECT_EQ(read("drive_c/a1.log"), "backup one");
    EXPECT_EQ(read("drive_c/a2.log"), "backup two");
    EXPECT_FALSE(present("drive_c/a3.log"));
    EXPECT_EQ(read("drive_c/a.log"), std::string(100, 'x') + MARK + "after\r\n");

    // It grows on, with no further attempt, until twice the limit, then starts over.
    testing::internal::CaptureStderr();
    while (read("drive_c/a.log").size() < 200) appender("0123456789\n");
    appender("fresh\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read("drive_c/a.log"), MARK + "fresh\r\n");
    EXPECT_EQ(read("drive_c/a1.log"), "backup one");
}

TEST_F(LogFile, AFolderThatCannotBeCreatedIsReportedAndLoggingGoesOn) {
    vq::BootLogSettings settings;
    settings.path = L"C:\\missing\\log\\prog_boot.log";  // two levels missing: only the last is made
    testing::internal::CaptureStderr();
    {
        vq::Logger logger(std::make_unique<vq::BootLog>(settings));
        // The record is lost and nothing throws; the message names the parent folder it could not
        // make.
        logger.log(logger.makeRecord(L"lost", vq::LOG_INFO, 0, 0));
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Unable to create logfile directory:C:\\missing\\log"), std::string::npos) << errors;
    // Nothing was created on the way.
    EXPECT_FALSE(present("drive_c/missing"));
}

// What reaches the disk for each record, byte for byte: its two lines in UTF-8, each ended by
// carriage return and line feed, the bits' names, and messages of every kind of character and of
// any length.
TEST_F(LogFile, BootLogWritesEachRecordAsItsTwoLinesInUtf8) {
    machine.createFolder("drive_c/KWZ/TPN/log");
    testsupport::ZoneAndClock zone;
    // A fixed zone makes the zone line that starts the file predictable.
    zone.setZone("UTC0");
    vq::BootLogSettings settings;
    settings.path = L"C:\\KWZ\\TPN\\log\\KWZTPNUI_boot.log";
    struct Case {
        std::uint32_t level;
        std::wstring message;
        std::string written;  // the second line
    };
    // Each character is two bytes in UTF-8, 6000 in all, which shows the message is not cut short.
    const std::wstring longMessage(3000, L'\u00E9');
    std::string longWritten;
    for (int i = 0; i < 3000; ++i) longWritten += "\xC3\xA9";
    const std::string pid = std::to_string(os::GetCurrentProcessId());
    // A level of 0 leaves the names empty, so the line has just ":" before the message. The
    // percent signs are written as they stand.
    const Case cases[] = {
        {vq::LOG_INFO, L"LoggerThread+", "INFO:LoggerThread+"},
        {0x80002, L"Gr\u00FC\u00DFe \u20AC \U0001F600", "WARNING|UI_COMM:Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {0, L"no bits, 100% plain %s %u", ":no bits, 100% plain %s %u"},
        {0x87, L"", "INFO|WARNING|SEVERE|STANDARD|NODE:"},
        {vq::LOG_SEVERE, longMessage, "SEVERE:" + longWritten},
    };
    // The mark and the zone line come from attach, before any record.
    std::string expected = MARK + "Current timezone is (GMT) UTC\r\n";
    {
        vq::BootLog log(settings);
        log.attach();
        vq::LogRecord record;
        record.timeText = L"Mon Jan 05 10:02:03.7 2009";
        record.threadId = 5678;
        std::uint32_t line = 0;
        for (const Case& c : cases) {
            record.levelWord = c.level;
            record.message = c.message;
            log.writeRecord(record);
            // The number in brackets counts records from 1. Every line feed the record produced
            // reaches the disk as CR LF.
            expected += "Mon Jan 05 10:02:03.7 2009 [" + std::to_string(++line) + "] 9.0.0.979 R\r\nPID:" + pid +
                        ",TID:5678," + c.written + "\r\n";
        }
    }
    EXPECT_EQ(read("drive_c/KWZ/TPN/log/KWZTPNUI_boot.log"), expected);
}

TEST_F(LogFile, BootLogStartsWithTheZoneAndTheThreadsFirstRecord) {
    machine.createFolder("drive_c/KWZ/TPN/log");
    testsupport::ZoneAndClock zone;
    zone.setZone("UTC0");
    vq::BootLogSettings settings;
    settings.path = L"C:\\KWZ\\TPN\\log\\KWZTPNUI_boot.log";
    {
        vq::Logger logger(std::make_unique<vq::BootLog>(settings));
        // The logger writes its own "LoggerThread+" record first as record 1, so the test's record
        // is number 2 and carries the calling thread's ID.
        logger.log(logger.makeRecord(L"no bits", 0, 0, 0));
    }
    const std::string text = read("drive_c/KWZ/TPN/log/KWZTPNUI_boot.log");
    const std::string pid = std::to_string(os::GetCurrentProcessId());
    // The time comes from the real clock here, so only its shape is matched.
    const std::string time = "[A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{1,3} \\d{4}";
    const std::regex expected(MARK + "Current timezone is \\(GMT\\) UTC\r\n" +                      //
                              time + " \\[1\\] 9\\.0\\.0\\.979 R\r\nPID:" + pid + ",TID:\\d+,INFO:LoggerThread\\+\r\n" +  //
                              time + " \\[2\\] 9\\.0\\.0\\.979 R\r\nPID:" + pid + ",TID:" +
                              std::to_string(os::GetCurrentThreadId()) + ",:no bits\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

}  // namespace
