// The stories kept beside the agent stand-in (outside/agent/scenarios): each one's lines are requests
// the stand-in takes, and run as the agent service's start script, each answers the tray program's
// commands with its messages, in order, without a test sending any of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Kernel/ExternCmdChannel.h"
#include "agent/AgentStandIn.h"
#include "os/System.h"
#include "support/InstalledAgent.h"
#include "support/TemporaryMachine.h"
#include "support/UiChannelReader.h"

namespace {

using nlohmann::json;

constexpr const wchar_t* CHANNEL_NAME = L"1262304000654";
const std::vector<std::string> SCENARIOS = {"first-start", "detection-and-removal", "update-offer", "shutdown-detected",
                                            "demo"};
// The product's download folder of an XP machine, where the update story leaves its installer.
const std::string DOWNLOAD_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/Updates";

std::vector<std::string> linesOf(const std::string& scenario) {
    std::ifstream file(std::filesystem::path(AGENT_SCENARIOS) / (scenario + ".jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// A message as "type", or "type/status" for a member of a status family.
std::string kindOf(vq::Container* message) {
    if (message == nullptr) return "none";
    const std::uint32_t length = message->pack();
    const std::uint8_t* bytes = message->getBuffer();
    const int type = bytes[4] | bytes[5] << 8;
    const bool family = type == 6 || type == 7 || type == 8 || type == 14;
    return std::to_string(type) + (family && length > 6 ? "/" + std::to_string(bytes[6]) : "");
}

TEST(AgentScenarioLinesTest, EveryLineOfEveryScenarioIsARequestTheStandInTakes) {
    testsupport::TemporaryMachine machine;
    machine.createFolder(DOWNLOAD_FOLDER);
    for (const std::string& scenario : SCENARIOS) {
        const std::vector<std::string> lines = linesOf(scenario);
        EXPECT_FALSE(lines.empty()) << scenario;
        std::vector<json> reports;
        agent::AgentStandIn agentStandIn(agent::AgentSettings{"TestPfx1", "Test phrase 42"},
                                         [&reports](const json& report) { reports.push_back(report); });
        for (const std::string& line : lines) {
            reports.clear();
            EXPECT_TRUE(agentStandIn.controlLine(line));
            ASSERT_EQ(reports.size(), 1u) << scenario << ": " << line;
            EXPECT_EQ(reports[0]["event"], "done") << scenario << ": " << reports[0].dump();
        }
    }
}

// Every message a story sends, whichever line sends it: an item of a list or an answer.
std::vector<json> messagesOf(const std::string& scenario) {
    std::vector<json> messages;
    for (const std::string& line : linesOf(scenario)) {
        const json request = json::parse(line);
        if (request.contains("message")) messages.push_back(request);
        for (const json& sent : request.value("send", json::array())) messages.push_back(sent);
    }
    return messages;
}

// A quarantined or detected program as a story's agent names it: its path, the path of the program
// that led to it, and for a quarantined one the removal's details document.
struct NamedProgram {
    std::string message;
    std::string path;
    std::string leadPath;
    std::string details;
};

std::vector<NamedProgram> programsOf(const std::string& scenario) {
    std::vector<NamedProgram> programs;
    for (const json& message : messagesOf(scenario)) {
        const std::string name = message.value("message", "");
        if (name == "RIDListItemAddedMsgStruct" || name == "RIDRemovedMsgStruct")
            programs.push_back({name, message["fields"][2], message["fields"][7], message["fields"][8]});
        else if (name == "MalwareDetectedMsgStruct")
            programs.push_back({name, message["fields"][2], message["fields"][7], ""});
    }
    return programs;
}

// The texts of the first group of every match of `pattern` in `text`.
std::vector<std::string> matchesIn(const std::string& text, const std::string& pattern) {
    const std::regex expression(pattern);
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const std::vector<std::string> STORIES_WITH_REMOVALS = {"first-start", "detection-and-removal", "demo"};

// A removal's report shows the processes it stopped and the files and registry entries it deleted:
// those of the quarantined program, not of another item of the same story.
TEST(AgentScenarioReportsTest, EachQuarantinedItemsReportListsItsOwnProgramAndRegistryEntries) {
    for (const std::string& scenario : STORIES_WITH_REMOVALS) {
        std::map<std::string, std::string> registryOwners;  // entry -> the path of the item reporting it
        int reports = 0;
        for (const NamedProgram& item : programsOf(scenario)) {
            if (item.details.empty()) continue;
            ++reports;
            for (const std::string& path : matchesIn(item.details, "<path>([^<]*)</path>"))
                EXPECT_EQ(path, item.path) << scenario << ": a report of " << item.path << " names " << path;
            for (const std::string& entry :
                 matchesIn(item.details, "<registry(?:Value|Key)Deleted>((?:(?!</registry).)*)</registry")) {
                const auto [owner, first] = registryOwners.emplace(entry, item.path);
                EXPECT_TRUE(first || owner->second == item.path)
                    << scenario << ": " << item.path << " reports the registry entry of " << owner->second << ": " << entry;
            }
        }
        EXPECT_GT(reports, 0) << scenario;
    }
}

// Each characteristic a removal's report names is one of the story's catalogue, so the report's
// characteristics heading stands over the characteristics' names.
TEST(AgentScenarioReportsTest, EveryCharacteristicAReportNamesIsInTheStorysCatalogue) {
    for (const std::string& scenario : STORIES_WITH_REMOVALS) {
        std::set<std::string> catalogue;
        for (const json& message : messagesOf(scenario))
            if (message.value("message", "") == "ConfigDataMsgStruct")
                for (const json& characteristic : message["fields"][3]) catalogue.insert(characteristic[3].get<std::string>());
        int named = 0;
        for (const NamedProgram& item : programsOf(scenario))
            for (const std::string& id : matchesIn(item.details, "<characteristic id=\"([^\"]*)\"")) {
                ++named;
                EXPECT_EQ(catalogue.count(id), 1u) << scenario << ": " << item.path << " names characteristic " << id;
            }
        EXPECT_GT(named, 0) << scenario;
    }
}

// The agent names the program that led to a detection only when it is another file than the one
// detected: the tray shows both names then, and one name twice would read as a fault.
TEST(AgentScenarioReportsTest, ALeadProgramIsNamedOnlyWhenItIsAnotherFile) {
    for (const std::string& scenario : STORIES_WITH_REMOVALS)
        for (const NamedProgram& program : programsOf(scenario))
            EXPECT_TRUE(program.leadPath.empty() || lowerCased(program.leadPath) != lowerCased(program.path))
                << scenario << ": " << program.message << " of " << program.path << " names it as its own lead";
}

struct Story {
    std::string scenario;
    std::function<bool(vq::ExternCmdChannel&)> command;  // what the tray does
    std::vector<std::string> answer;                     // the kinds of the messages it gets back
};

// The tray's registration of itself as the agent's user interface, which follows every start.
bool registerAsInterface(vq::ExternCmdChannel& channel) {
    return channel.sendProcessProcess(os::GetCurrentProcessId(), 0, 14, L"C:\\Program Files\\KWZ\\KWZ TPN\\KWZTPNUI.exe",
                                      0, 13, 0);
}

class AgentScenarioTest : public ::testing::TestWithParam<std::vector<Story>> {
protected:
    testsupport::TestMachine machine;
    testsupport::UiChannelReader tray{CHANNEL_NAME};
    vq::ExternCmdChannel channel;
};

TEST_P(AgentScenarioTest, TheServiceAnswersTheTraysCommandsAsTheStoryTells) {
    const std::vector<Story>& steps = GetParam();
    std::vector<json> script;
    for (const std::string& line : linesOf(steps.front().scenario)) script.push_back(json::parse(line));
    testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", script);
    machine.createFolder(DOWNLOAD_FOLDER);
    ASSERT_TRUE(tray.serving());
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(channel.initialize());
    ASSERT_TRUE(channel.sendUIStatus(1, 2, L"alice", os::GetCurrentProcessId(), CHANNEL_NAME, L"en-US"));
    ASSERT_EQ(kindOf(tray.next().get()), "22") << "the registration";

    for (const Story& step : steps) {
        ASSERT_TRUE(step.command(channel)) << step.scenario;
        for (const std::string& kind : step.answer) EXPECT_EQ(kindOf(tray.next().get()), kind) << step.scenario;
    }
    EXPECT_TRUE(agent.waitForReports("error", 0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stories, AgentScenarioTest,
    ::testing::Values(
        std::vector<Story>{
            {"first-start", registerAsInterface, {"16", "11", "13", "17"}},
            {"first-start", [](vq::ExternCmdChannel& c) { return c.sendRequestInfo(3, 0); },
             {"7/0", "7/1", "6/0", "6/0", "6/1", "8/0", "8/0", "8/0", "8/1", "12"}}},
        std::vector<Story>{
            {"detection-and-removal", registerAsInterface, {"9"}},
            {"detection-and-removal", [](vq::ExternCmdChannel& c) { return c.sendProcessDetectedNode(7001, 9, 0); },
             {"7/3", "7/4", "11"}}},
        std::vector<Story>{
            {"update-offer", registerAsInterface, {"14/0"}},
            {"update-offer", [](vq::ExternCmdChannel& c) { return c.sendDownloadUpdate(); },
             {"14/5", "14/4", "14/4", "14/3"}}},
        std::vector<Story>{{"shutdown-detected", registerAsInterface, {"10"}}},
        std::vector<Story>{
            {"demo", registerAsInterface, {"16", "11", "13", "17"}},
            {"demo", [](vq::ExternCmdChannel& c) { return c.sendRequestInfo(4, 0); }, {"12", "9"}},
            {"demo", [](vq::ExternCmdChannel& c) { return c.sendProcessDetectedNode(7001, 9, 0); },
             {"20", "7/4", "20", "11", "2"}},
            {"demo", [](vq::ExternCmdChannel& c) { return c.sendProcessNotification(L"removal-summary", 1); }, {"14/0"}},
            {"demo", [](vq::ExternCmdChannel& c) { return c.sendCheckForUpdate(); }, {"14/0"}}}),
    [](const ::testing::TestParamInfo<std::vector<Story>>& info) {
        std::string name = info.param.front().scenario;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

}  // namespace
