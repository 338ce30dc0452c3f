/*
 * Runs both report builders over every sample document in the build's reports folder, one file per
 * document, chosen by the prefix of its name. Each sample must render without a log line and with
 * content beyond its summary or statistics. The output of all samples joined must contain each
 * listed section heading and part, so the samples together cover those kinds. EveryCharacteristic
 * turns every identifier into a row, so characteristics tables in the samples are never empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reports/RemovalDetailsReport.h"
#include "tray/reports/ReportFixture.h"
#include "reports/ReportMessageIds.h"
#include "reports/RestorationDetailsReport.h"
#include "foundation/TrayTexts.h"
#include "utility/StringConversion.h"

namespace {

// The report documents the agent stand-in sends, each as the text the tray receives.
std::vector<std::pair<std::string, std::wstring>> samples(const std::string& prefix) {
    std::vector<std::pair<std::string, std::wstring>> found;
    // Directory order is unspecified, but the tests only join the outputs and search them, and the
    // order does not affect that.
    for (const auto& entry : std::filesystem::directory_iterator(KWZ_AGENT_REPORTS)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can match only at the start, so this keeps just the names that
        // begin with prefix.
        if (name.rfind(prefix, 0) != 0) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        // The file's bytes are read as UTF-8 and widened into the form the builders take.
        found.emplace_back(name, vq::utf8ToWide(bytes.str()));
    }
    return found;
}

class EveryCharacteristic : public tray::CharacteristicRows {
public:
    void AppendRowsHtml(const std::vector<std::wstring>& identifiers, std::wstring& out) override {
        // The identifier itself becomes the row's text, so every characteristic in a sample yields
        // a row.
        for (const std::wstring& identifier : identifiers) out += L"<tr><td>" + identifier + L"</td></tr>";
    }
};

bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

using ReportSamplesTest = traytest::ReportLogTest;

TEST_F(ReportSamplesTest, EveryRemovalSampleRendersAndTogetherTheyShowEverySection) {
    traytest::ReportSettings settings;
    EveryCharacteristic characteristics;
    std::wstring all;
    const auto found = samples("removal-");
    // Requiring at least two samples makes an empty folder or a wrong prefix fail here instead of
    // passing with nothing checked.
    ASSERT_GE(found.size(), 2u);
    for (const auto& [name, text] : found) {
        SCOPED_TRACE(name);
        tray::RemovedItemTexts item;
        item.detailsText = text;
        std::wstring summary;
        const std::wstring html = tray::buildRemovalDetailsHtml(item, characteristics, summary);
        EXPECT_FALSE(summary.empty());
        // If html equalled summary, the document would have produced counts but no section.
        EXPECT_NE(html, summary) << "no section";
        all += html;
    }
    // An empty log shows that no sample failed to parse.
    EXPECT_EQ(log(), "");
    // Each section may appear under its singular or plural heading; the not-stopped and
    // not-deleted headings have only one form, so it is given twice.
    const std::pair<std::uint32_t, std::uint32_t> sections[] = {
        {tray::MSG_HEADING_PROCESS_STOPPED, tray::MSG_HEADING_PROCESSES_STOPPED},
        {tray::MSG_HEADING_FILE_DELETED, tray::MSG_HEADING_FILES_DELETED},
        {tray::MSG_HEADING_REGISTRY_ENTRY_DELETED, tray::MSG_HEADING_REGISTRY_ENTRIES_DELETED},
        {tray::MSG_HEADING_PROCESSES_NOT_STOPPED, tray::MSG_HEADING_PROCESSES_NOT_STOPPED},
        {tray::MSG_HEADING_FILES_NOT_DELETED, tray::MSG_HEADING_FILES_NOT_DELETED},
    };
    for (const auto& [one, many] : sections) {
        SCOPED_TRACE(one);
        EXPECT_TRUE(contains(all, L"<b>" + tray::loadMessageText(one) + L"</b>") ||
                    contains(all, L"<b>" + tray::loadMessageText(many) + L"</b>"));
    }
    for (const std::uint32_t part : {tray::MSG_SERVICES_REMOVED, tray::MSG_REGISTRY_DELETED, tray::MSG_REGISTRY_NOT_DELETED,
                                     tray::MSG_CHARACTERISTICS}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(contains(all, tray::loadMessageText(part)));
    }
}

TEST_F(ReportSamplesTest, EveryRestorationSampleRendersAndTogetherTheyShowEveryKind) {
    traytest::ReportSettings settings;
    std::wstring all;
    const auto found = samples("restoration-");
    ASSERT_GE(found.size(), 2u);
    for (const auto& [name, text] : found) {
        SCOPED_TRACE(name);
        std::wstring html;
        // html starts empty for each sample because the builder appends to it.
        tray::buildRestorationDetailsHtml(text, html);
        // The statistics line separates its two counts with two non-breaking spaces, so finding
        // them shows the line was written.
        EXPECT_TRUE(contains(html, L"&nbsp;&nbsp;")) << "no statistics line";
        EXPECT_NE(html, tray::loadMessageText(tray::MSG_NOT_AVAILABLE));
        all += html;
    }
    EXPECT_EQ(log(), "");
    for (const std::uint32_t heading :
         {tray::MSG_BLOCK_FILES_RESTORED, tray::MSG_BLOCK_ERRORS, tray::MSG_BLOCK_ARCHIVES_NOT_OPENED,
          tray::MSG_BLOCK_SUBFILES_NOT_READ, tray::MSG_BLOCK_SUBFILES_NOT_OPENED, tray::MSG_BLOCK_FILES_NOT_WRITTEN,
          tray::MSG_BLOCK_FOLDERS_NOT_CREATED, tray::MSG_BLOCK_KEYS_NOT_RESTORED, tray::MSG_BLOCK_VALUES_NOT_RESTORED,
          tray::MSG_BLOCK_PRIVILEGES_NOT_ACQUIRED, tray::MSG_BLOCK_SERVICES_NOT_CONFIGURED,
          tray::MSG_BLOCK_SERVICES_NOT_CREATED, tray::MSG_BLOCK_SERVICES_NOT_STARTED, tray::MSG_BLOCK_REGISTRY_RESTORED,
          tray::MSG_BLOCK_FILES_EXISTING, tray::MSG_BLOCK_SERVICES_CREATED, tray::MSG_BLOCK_SERVICES_EXISTING,
          tray::MSG_BLOCK_SERVICES_STARTED, tray::MSG_BLOCK_KEYS_EXISTING}) {
        SCOPED_TRACE(heading);
        // Each heading is formatted with one empty argument and searched for in the joined output
        // of all samples.
        EXPECT_TRUE(contains(all, tray::formatMessageText(heading, {L""})));
    }
}

}  // namespace
