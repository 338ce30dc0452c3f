/*
 * Checks ReportableEvents, which loads one language's enciphered XML file of limits, animating
 * icons, notification messages, activity-log items and events with their actions. It then serves
 * the templates through first/next walks and the actions through lookups by event name, level and
 * client. Each test installs files under CONFIG with the fixture's installSample or
 * installEnciphered and reads failures from the captured log lines. A load falls back to the
 * English file when the language has none, and a successful load replaces every section. A failed
 * load logs one line and keeps what an earlier load read, and the static instance and reload calls
 * hold one configuration for the whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConfigurationFixture.h"
#include "UI/ReportableEvents.h"

namespace {

using configurationtest::CONFIG;
using configurationtest::ROOT;
using vq::ReportableEvents;

const std::string ENGLISH_FILE = "EN_US/ReportableEvents.xml";
const std::wstring ENGLISH_PATH = ROOT + L"\\config\\EN_US\\ReportableEvents.xml";
const std::wstring LOCATE_LINE = L"Unable to locate reportable events configuration file: ";
// The whole line logged when a file is found but cannot be processed; it names the file without
// its folder or extension.
const std::wstring PROCESS_LINE = L"Unable to process reportable events configuration file: ReportableEvents";

// Wraps the given sections in the root element with the namespace the reader queries and version
// 9, which getVersion then reports.
std::wstring document(const std::wstring& sections) {
    return L"<re:reportableEvents xmlns:re=\"http://schemas.kwz.example/xmldoc/schema/agent/ReportableEvents.xsd\""
           L" version=\"9\">" +
           sections + L"</re:reportableEvents>";
}

// One action of a generated event: its level and client texts (none: the element is left out) and
// a mark that tells it apart, kept as its activity-log item name.
struct ActionSpec {
    // Null leaves the element out, which the cases read as any level or any client.
    const wchar_t* level;
    const wchar_t* client;
    // Never null: it is written as the action's activity-log item name and read back by keptMarks
    // and answer.
    const wchar_t* mark;
};

// Builds one event with one re:action per spec, in the order given, so file order in the loaded
// event is the order of the vector.
std::wstring eventDocument(const std::wstring& name, const std::vector<ActionSpec>& actions) {
    std::wstring xml = L"<re:events><re:event><name>" + name + L"</name><actions>";
    for (const ActionSpec& action : actions) {
        xml += L"<re:action>";
        if (action.level != nullptr) xml += L"<level>" + std::wstring(action.level) + L"</level>";
        if (action.client != nullptr) xml += L"<client>" + std::wstring(action.client) + L"</client>";
        xml += L"<eventLogItem><re:name>" + std::wstring(action.mark) + L"</re:name></eventLogItem></re:action>";
    }
    return document(xml + L"</actions></re:event></re:events>");
}

// The marks of an event's actions, in the order they are kept.
std::vector<std::wstring> keptMarks(const ReportableEvents& events, const std::wstring& name) {
    ReportableEvents::EventActions actions;
    std::vector<std::wstring> marks;
    // An unknown event yields an empty list.
    if (!events.findEvent(name, actions)) return marks;
    for (const ReportableEvents::EventAction& action : actions.actions()) marks.push_back(action.getEventLogItemName());
    return marks;
}

// The mark of the action that answers (level, client); "none" when none does.
std::wstring answer(const ReportableEvents& events, const std::wstring& name, std::int32_t level, std::int32_t client) {
    ReportableEvents::EventAction action;
    return events.getEventAction(name, level, client, action) ? action.getEventLogItemName() : L"none";
}

std::vector<std::wstring> iconNames(ReportableEvents& events) {
    std::vector<std::wstring> names;
    // A scratch icon that each step overwrites; its constructor values never reach the result.
    ReportableEvents::AnimatingIcon icon(L"", 0, 0, 0, false);
    for (bool more = events.firstAnimatingIcon(icon); more; more = events.nextAnimatingIcon(icon))
        names.push_back(icon.getName());
    return names;
}

// Whether nothing at all was read.
void expectNoData(ReportableEvents& events) {
    // Scratch objects; only the boolean results and the limit and version fields are checked.
    ReportableEvents::AnimatingIcon icon(L"", 0, 0, 0, false);
    ReportableEvents::NotificationMessage message(L"", L"", L"", 0, 0, 0, 0);
    ReportableEvents::EventLogItem item(L"", L"", L"", L"");
    ReportableEvents::EventActions actions;
    EXPECT_FALSE(events.firstAnimatingIcon(icon));
    EXPECT_FALSE(events.firstNotificationMessage(message));
    EXPECT_FALSE(events.firstEventLogItem(item));
    EXPECT_FALSE(events.findEvent(L"ThreatDetected", actions));
    // Limits that were never read stay 0 and the version stays empty.
    EXPECT_EQ(events.eventLogItemsSoftMaximum, 0);
    EXPECT_EQ(events.animatingIconsMaximumPending, 0);
    EXPECT_EQ(events.getVersion(), L"");
}

// Adds nothing: machine, capture and the install helpers come from ConfigurationFixture.
class ReportableEventsTest : public configurationtest::ConfigurationFixture {};

TEST_F(ReportableEventsTest, TheSampleFileGivesItsLimitsAndTemplatesWithNumbersCutToTheirFields) {
    installSample(ENGLISH_FILE);
    ReportableEvents events;
    ASSERT_TRUE(events.load(L"EN_US"));
    EXPECT_EQ(events.getVersion(), L"3.2");
    EXPECT_EQ(events.animatingIconsMaximumPending, 4);
    EXPECT_EQ(events.notificationMessagesMaximumPending, 3);
    EXPECT_EQ(events.eventLogItemsMaximumPending, 25);
    EXPECT_EQ(events.eventLogItemsSoftMaximum, 500);

    ReportableEvents::AnimatingIcon icon(L"", 0, 0, 0, false);
    ASSERT_TRUE(events.firstAnimatingIcon(icon));
    EXPECT_EQ(icon.getName(), L"alert");
    EXPECT_EQ(icon.baseResource, 311);
    EXPECT_EQ(icon.resourceCount, 4);
    EXPECT_EQ(icon.animationLinger, 500);
    EXPECT_FALSE(icon.reverse);  // written "Yes"
    ASSERT_TRUE(events.nextAnimatingIcon(icon));
    EXPECT_EQ(icon.getName(), L"scanning");
    EXPECT_TRUE(icon.reverse);
    // The walk ends with false after the last icon.
    EXPECT_FALSE(events.nextAnimatingIcon(icon));

    ReportableEvents::NotificationMessage message(L"", L"", L"", 0, 0, 0, 0);
    ASSERT_TRUE(events.firstNotificationMessage(message));
    EXPECT_EQ(message.getName(), L"oversized");
    EXPECT_EQ(message.duration, -1);
    // 70000 does not fit its field and keeps its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(message.width, 4464);  // 70000
    EXPECT_EQ(message.height, 65535);
    // 300 keeps its low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(message.type, 44);  // 300
    ASSERT_TRUE(events.nextNotificationMessage(message));
    EXPECT_EQ(message.getName(), L"threatFound");
    EXPECT_EQ(message.getTitle(), L"Threat found");
    EXPECT_EQ(message.getBody(), L"A threat was found on your computer.");
    EXPECT_EQ(message.duration, 8000);
    EXPECT_EQ(message.width, 320);
    EXPECT_EQ(message.height, 110);
    EXPECT_EQ(message.type, 1);
    EXPECT_FALSE(events.nextNotificationMessage(message));

    ReportableEvents::EventLogItem item(L"", L"", L"", L"");
    ASSERT_TRUE(events.firstEventLogItem(item));
    EXPECT_EQ(item.getName(), L"detection");
    EXPECT_EQ(item.getListResource(), L"activity_%R.png");
    EXPECT_EQ(item.getListText(), L"%T");
    EXPECT_EQ(item.getDetail(), L"%B");
    ASSERT_TRUE(events.nextEventLogItem(item));
    EXPECT_EQ(item.getName(), L"removal");
    ASSERT_TRUE(events.nextEventLogItem(item));
    EXPECT_EQ(item.getName(), L"update");
    EXPECT_EQ(item.getListResource(), L"activity_update.png");
    EXPECT_FALSE(events.nextEventLogItem(item));
    // A load that reads the whole file logs nothing.
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(ReportableEventsTest, TheSampleFileGivesEachEventItsActions) {
    installSample(ENGLISH_FILE);
    ReportableEvents events;
    ASSERT_TRUE(events.load(L"EN_US"));

    ReportableEvents::EventAction full;
    ASSERT_TRUE(events.getEventAction(L"ThreatDetected", ReportableEvents::LEVEL_HIGH, ReportableEvents::CLIENT_FULL,
                                      full));
    EXPECT_EQ(full.level, ReportableEvents::LEVEL_HIGH);
    EXPECT_EQ(full.client, ReportableEvents::CLIENT_FULL);
    EXPECT_EQ(full.animatingIconName, L"alert");
    EXPECT_EQ(full.getTooltipText(), L"%threat% was found");
    EXPECT_EQ(full.tooltipLinger, 4000);
    EXPECT_EQ(full.getBalloonText(), L"%threat% is being removed.");
    EXPECT_EQ(full.getBalloonTitle(), L"Threat found");
    EXPECT_EQ(full.balloonIcon, ReportableEvents::BALLOON_ICON_WARNING);
    EXPECT_EQ(full.balloonLinger, 10000);
    EXPECT_EQ(full.getNotificationName(), L"threatFound");
    EXPECT_EQ(full.getNotificationTitle(), L"Threat found");
    EXPECT_EQ(full.getNotificationBody(), L"[b]%threat%[/b] was found on your computer.");
    EXPECT_EQ(full.getEventLogItemName(), L"detection");
    EXPECT_EQ(full.getEventLogListResource(), L"threat");
    EXPECT_EQ(full.getEventLogListText(), L"Threat detected");
    EXPECT_EQ(full.getEventLogDetail(), L"[b]%threat%[/b] was found.");

    // The low action: an empty linger, a linger that is no number and a balloon icon written
    // "Info" all read 0; its missing client serves both clients.
    ReportableEvents::EventAction low;
    ASSERT_TRUE(
        events.getEventAction(L"ThreatDetected", ReportableEvents::LEVEL_LOW, ReportableEvents::CLIENT_LIGHT, low));
    EXPECT_EQ(low.client, ReportableEvents::EVERY_CLIENT);
    EXPECT_EQ(low.tooltipLinger, 0);
    EXPECT_EQ(low.balloonIcon, ReportableEvents::BALLOON_ICON_NONE);
    EXPECT_EQ(low.balloonLinger, 0);
    EXPECT_EQ(low.getNotificationName(), L"");
    EXPECT_EQ(low.getEventLogDetail(), L"A threat was found.");

    // The second event of the same name is dropped; the wildcard action of UpdateCompleted drops
    // the action after it.
    EXPECT_EQ(keptMarks(events, L"ThreatDetected"), (std::vector<std::wstring>{L"detection", L"detection"}));
    EXPECT_EQ(keptMarks(events, L"UpdateCompleted"), std::vector<std::wstring>{L"update"});
    // The kept wildcard action answers high level with the light client.
    EXPECT_EQ(answer(events, L"UpdateCompleted", ReportableEvents::LEVEL_HIGH, ReportableEvents::CLIENT_LIGHT),
              L"update");
    // Neither kept ThreatDetected action covers high level together with the light client.
    EXPECT_EQ(answer(events, L"ThreatDetected", ReportableEvents::LEVEL_HIGH, ReportableEvents::CLIENT_LIGHT),
              L"none");

    // An unknown event, or a key without an action, leaves the output as it was.
    ReportableEvents::EventAction untouched;
    untouched.animatingIconName = L"kept";
    ReportableEvents::EventActions actions;
    // Event names are matched with case, so the lower-case name finds nothing.
    EXPECT_FALSE(events.getEventAction(L"threatdetected", 1, 1, untouched));
    // Level 1 with client 2 asks for high with light, which no kept action covers.
    EXPECT_FALSE(events.getEventAction(L"ThreatDetected", 1, 2, untouched));
    // A zero level and client overlap no action at all.
    EXPECT_FALSE(events.getEventAction(L"ThreatDetected", 0, 0, untouched));
    // Three failed lookups left the output object untouched.
    EXPECT_EQ(untouched.animatingIconName, L"kept");
    EXPECT_FALSE(events.findEvent(L"Unknown", actions));
}

TEST_F(ReportableEventsTest, ActionsAreKeptInFileOrderWithoutOverlapsAndTheFirstOverlapAnswers) {
    // One lookup and the mark it should find; in these cases 1 asks for high or full, 2 for low or
    // light and 3 covers both, as the answers show.
    struct Request {
        std::int32_t level;
        std::int32_t client;
        const wchar_t* answer;
    };
    // One generated event: its actions in file order, the marks expected to be kept and the
    // lookups to try.
    struct Case {
        const char* what;
        std::vector<ActionSpec> actions;
        std::vector<std::wstring> kept;
        std::vector<Request> requests;
    } cases[] = {
        {"single values",
         {{L"high", L"full", L"A"}, {L"low", nullptr, L"B"}},
         {L"A", L"B"},
         {{1, 1, L"A"}, {2, 1, L"B"}, {2, 2, L"B"}, {1, 2, L"none"}}},
        {"a full wildcard first answers everything",
         {{nullptr, nullptr, L"A"}, {L"high", L"full", L"B"}, {L"low", L"light", L"C"}},
         {L"A"},
         {{1, 1, L"A"}, {2, 2, L"A"}, {1, 2, L"A"}}},
        {"any level with full, then low with any client",
         {{L"any", L"full", L"A"}, {L"low", nullptr, L"B"}},
         {L"A"},
         {{2, 1, L"A"}, {1, 1, L"A"}, {2, 2, L"none"}}},
        {"low with any client, then any level with full",
         {{L"low", nullptr, L"B"}, {L"any", L"full", L"A"}},
         {L"B"},
         {{2, 1, L"B"}, {2, 2, L"B"}, {1, 1, L"none"}}},
        {"a wide request takes the first overlap in file order",
         {{L"low", L"light", L"B"}, {L"high", L"full", L"A"}},
         {L"B", L"A"},
         {{3, 3, L"B"}, {1, 3, L"A"}, {3, 1, L"A"}}},
        {"texts are compared exactly, after white space is collapsed",
         {{L"High", L" full ", L"A"}},
         {L"A"},
         {{2, 1, L"A"}, {1, 2, L"none"}}},
    };
    // In the last case the capitalised High is not the text high, so the action answers level 2
    // only, while the padded full still reads as full.
    for (const Case& c : cases) {
        // Each case overwrites the English file with its own event E, and a fresh object loads it.
        installEnciphered(ENGLISH_FILE, eventDocument(L"E", c.actions));
        ReportableEvents events;
        ASSERT_TRUE(events.load(L"EN_US")) << c.what;
        // An action is dropped when it overlaps an earlier kept one in both level and client: in
        // the third case B, low with any client, shares low with full with A, so it goes and low
        // with light finds nothing.
        EXPECT_EQ(keptMarks(events, L"E"), c.kept) << c.what;
        // The answer is the first kept action in file order that overlaps the request: in the
        // fifth case 3,3 meets both B and A and gets B.
        for (const Request& request : c.requests)
            EXPECT_EQ(answer(events, L"E", request.level, request.client), request.answer)
                << c.what << ": " << request.level << "," << request.client;
    }
}

TEST_F(ReportableEventsTest, FilesThatCannotBeReadGiveTheLogLineAndNoData) {
    struct Case {
        const char* what;
        bool present;
        std::string contents;
        bool enciphered;
        std::wstring line;
    } cases[] = {
        {"in no folder", false, "", false, LOCATE_LINE},
        {"plain XML", true,
         "<?xml version=\"1.0\"?><re:reportableEvents xmlns:re=\"http://schemas.kwz.example/xmldoc/schema/agent/"
         "ReportableEvents.xsd\"/>",
         false, PROCESS_LINE},
        {"parser warning", true, "<reportableEvents xmlns=\"relative\" version=\"1\"/>", true, PROCESS_LINE},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty configuration folder, so the first case finds no file in
        // any language folder.
        std::filesystem::remove_all(machine.hostPath(CONFIG));
        if (c.present) {
            // Enciphered cases turn the text into UTF-16LE bytes and encipher them; the plain case
            // writes its text as it is, and the reader fails to process it.
            if (c.enciphered)
                machine.createFile(CONFIG + ENGLISH_FILE,
                                   vq::StringCipher().encryptBytes(os::toUtf16le(os::utf8ToWide(c.contents))));
            else
                machine.createFile(CONFIG + ENGLISH_FILE, c.contents);
        }
        // Only the lines logged by this load are compared.
        std::size_t before = capture.messages().size();
        ReportableEvents events;
        EXPECT_FALSE(events.load(L"EN_US")) << c.what;
        // A failed load of a fresh object leaves every section empty.
        expectNoData(events);
        std::vector<std::wstring> lines = capture.messages();
        // Each failed load logs exactly one line; with no file anywhere the locate line ends after
        // its colon, with no path.
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + static_cast<long>(before), lines.end()),
                  std::vector<std::wstring>{c.line})
            << c.what;
    }
}

TEST_F(ReportableEventsTest, AFileGoneAfterTheScanIsNamedAndTheContentStays) {
    installSample(ENGLISH_FILE);
    ReportableEvents events;
    ASSERT_TRUE(events.load(L"EN_US"));
    // The file is removed after a good load, so the second load finds nothing to read.
    std::filesystem::remove(machine.hostPath(CONFIG + ENGLISH_FILE));
    EXPECT_FALSE(events.load(L"EN_US"));
    // This time the line names the English file's full path.
    EXPECT_EQ(capture.messages(), std::vector<std::wstring>{LOCATE_LINE + ENGLISH_PATH});
    // The failed load keeps every section that the first load read.
    EXPECT_EQ(iconNames(events), (std::vector<std::wstring>{L"alert", L"scanning"}));
    EXPECT_EQ(events.eventLogItemsSoftMaximum, 500);
    EXPECT_EQ(events.getVersion(), L"3.2");
}

TEST_F(ReportableEventsTest, TheLanguageIsPickedWithEnglishAsFallbackAndAReloadReplacesEverySection) {
    installSample(ENGLISH_FILE);
    // The German file sits in a lower-case folder and holds only one icon section.
    installEnciphered("de_de/ReportableEvents.xml",
                      document(L"<re:animatingIcons><re:animatingIcon><name>blinken</name></re:animatingIcon>"
                               L"</re:animatingIcons>"));
    machine.createFolder(CONFIG + "FR_FR");  // a language folder without the file
    ReportableEvents events;

    // FR_FR has a folder but no file, so the English file is loaded instead and the load still
    // succeeds.
    ASSERT_TRUE(events.load(L"FR_FR"));
    EXPECT_EQ(iconNames(events), (std::vector<std::wstring>{L"alert", L"scanning"}));

    // The German file has no limits, no other templates and no events: all of them are emptied.
    ASSERT_TRUE(events.load(L"de_de"));
    // The version comes from the German root, the 9 that document writes.
    EXPECT_EQ(events.getVersion(), L"9");
    EXPECT_EQ(iconNames(events), std::vector<std::wstring>{L"blinken"});
    EXPECT_EQ(events.eventLogItemsSoftMaximum, 0);
    EXPECT_EQ(events.animatingIconsMaximumPending, 0);
    ReportableEvents::NotificationMessage message(L"", L"", L"", 0, 0, 0, 0);
    ReportableEvents::EventActions actions;
    EXPECT_FALSE(events.firstNotificationMessage(message));
    EXPECT_FALSE(events.findEvent(L"ThreatDetected", actions));

    // JA_JP has no folder at all, so the English file and its limits are loaded again; neither
    // fallback logs a line.
    ASSERT_TRUE(events.load(L"JA_JP"));
    EXPECT_EQ(events.eventLogItemsSoftMaximum, 500);
    EXPECT_TRUE(capture.messages().empty());
}

// The process's one configuration; the only test that uses it, since it stays for the process.
TEST_F(ReportableEventsTest, TheSharedConfigurationExistsOnlyAfterASuccessfulLoad) {
    // With no file installed, neither call creates the shared configuration.
    EXPECT_FALSE(ReportableEvents::reload(L"EN_US"));
    EXPECT_FALSE(ReportableEvents::instance(L"EN_US"));
    EXPECT_FALSE(ReportableEvents::reload(L"EN_US"));
    // The three failing calls leave exactly one locate line between them.
    EXPECT_EQ(capture.messages(), (std::vector<std::wstring>{LOCATE_LINE}));

    installSample(ENGLISH_FILE);
    boost::shared_ptr<ReportableEvents> shared = ReportableEvents::instance(L"EN_US");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->eventLogItemsSoftMaximum, 500);
    // Once created, instance returns the same object whatever language it is given.
    EXPECT_EQ(ReportableEvents::instance(L"DE_DE"), shared);

    installEnciphered(ENGLISH_FILE, document(L"<re:eventLogItems><re:softMaximum>20</re:softMaximum></re:eventLogItems>"));
    // reload reads the new file into the object already held, so the held pointer sees the new
    // limit.
    EXPECT_TRUE(ReportableEvents::reload(L"EN_US"));
    EXPECT_EQ(shared->eventLogItemsSoftMaximum, 20);
}

}  // namespace
