/*
 * ReportSettings fixes the language, the locale variable and the time zone for as long as it
 * lives, so each test declares one before building a report. ReportLogTest provides a machine with
 * a log folder and the user name the log file is named after, and reads that file back.
 * removalDocument and restorationDocument wrap fragments in the root element and namespace each
 * builder reads.
 */
#pragma once
// What the report tests share: the English message library, the user-interface language, the
// user's locale and time zone (process-wide, each put back afterwards), and the agent's documents
// in their namespaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/TrayLog.h"
#include "UI/UiSettings.h"
#include "os/Locale.h"
#include "support/TestMachine.h"
#include "support/ZoneAndClock.h"
#include "tray/foundation/SampleTexts.h"

namespace traytest {

class ReportSettings {
public:
    // The old language is saved in the initializer, before the body overwrites it.
    explicit ReportSettings(const wchar_t* language = L"EN_US") : savedLanguage_(vq::uiSettings.LanguageLocale) {
        vq::uiSettings.LanguageLocale = language;
        // If the variable is unset, savedLocale_ stays empty and the destructor unsets it again; a
        // variable that was set to the empty string is likewise left unset afterwards.
        if (const char* saved = std::getenv(os::USER_LOCALE_VARIABLE)) savedLocale_ = saved;
        setenv(os::USER_LOCALE_VARIABLE, "0409", 1);
        zone_.setZone("UTC0");
    }
    ~ReportSettings() {
        vq::uiSettings.LanguageLocale = savedLanguage_;
        if (savedLocale_.empty())
            unsetenv(os::USER_LOCALE_VARIABLE);
        else
            setenv(os::USER_LOCALE_VARIABLE, savedLocale_.c_str(), 1);
    }
    // Not copyable, so no two objects restore the same saved values.
    ReportSettings(const ReportSettings&) = delete;
    ReportSettings& operator=(const ReportSettings&) = delete;

private:
    // Members are built in declaration order before the constructor body runs, and destroyed in
    // reverse order after the destructor body.
    SampleTexts texts_;
    testsupport::ZoneAndClock zone_;
    std::wstring savedLanguage_;
    std::string savedLocale_;
};

// A machine whose tray log the test reads back.
class ReportLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFolder(DATA_FOLDER + "/log");
        tray::setTrayLogUserName(L"Eve");
    }
    void TearDown() override { tray::setTrayLogUserName(L""); }

    std::string log() {
        // If no log file was written, nothing is inserted and the result is an empty string, which
        // is what tests compare with when nothing should be logged.
        std::ifstream file(machine.hostPath(DATA_FOLDER + "/log/UI_Eve.log"), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    long logLines() {
        const std::string text = log();
        // Lines are counted by their newline characters, so a final line without one is not
        // counted.
        return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    }

    // The product's data folder of the machine's Windows.
    const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";
    testsupport::TestMachine machine;
};

// Produces the text a builder parses: an XML declaration, then the root element in the removal
// namespace with the fragments inside a nodes element.
inline std::wstring removalDocument(const std::wstring& nodes) {
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><removalDetails "
           L"xmlns=\"http://schemas.kwz.example/xmldoc/schema/agent/RemovalDetails.xsd\"><nodes>" +
           nodes + L"</nodes></removalDetails>";
}

inline std::wstring restorationDocument(const std::wstring& content) {
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><restorationDetails "
           L"xmlns=\"http://schemas.kwz.example/xmldoc/schema/agent/RestorationDetails.xsd\">" +
           content + L"</restorationDetails>";
}

}  // namespace traytest
