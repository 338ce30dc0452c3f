/*
 * Reads the session desktop's log file and turns it into window events and shown balloons.
 * recordLines parses each complete line into a kind, a word for what happened and a JSON object of
 * fields. windowEvents and balloonsShown filter those lines by kind and copy the fields into
 * structs, and windowEventsTitled narrows the window events to one title. The describe overloads
 * turn the results back into JSON arrays for failure messages. Every call rereads the whole file,
 * so results reflect the log as it is at that moment.
 */
#include "support/DesktopRecord.h"

#include <fstream>
#include <iterator>

#include "protocol/DesktopRequests.h"

namespace testsupport {

namespace {

// A record line: what happened ("shown", ...) to a thing of one kind ("window", "balloon"), with
// its fields.
struct RecordLine {
    std::string kind;
    std::string what;
    nlohmann::json fields;
};

// The record's lines so far; a line of anything else, or one the desktop is still writing, is left out.
std::vector<RecordLine> recordLines(const std::string& machineRoot, std::uint32_t session) {
    std::ifstream file(os::protocol::sessionFolder(machineRoot, session) + "/" + os::protocol::DESKTOP_LOG_FILE,
                       std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<RecordLine> lines;
    // Only text ending in a newline counts. A last line with no newline yet is left for a later
    // read.
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = text.substr(begin, end - begin);
        // The kind is the first of the words after the time stamp; a title or text may hold the other.
        std::string kind;
        std::size_t start = std::string::npos;
        // The earlier match wins. In "t window shown {"title":"balloon x"}", "window " comes
        // before "balloon ", so the kind is "window".
        for (const char* candidate : {"window ", "balloon "}) {
            const std::size_t at = line.find(candidate);
            if (at < start) {
                start = at;
                // The kind is the candidate without its trailing space.
                kind = std::string(candidate, std::char_traits<char>::length(candidate) - 1);
            }
        }
        if (start == std::string::npos) continue;
        // For "t window shown {...}", what starts just after "window " and runs to the next space,
        // giving "shown". The fields are everything after that space.
        const std::size_t what = start + kind.size() + 1;
        const std::size_t fieldsAt = line.find(' ', what);
        if (fieldsAt == std::string::npos) continue;
        nlohmann::json fields = nlohmann::json::parse(line.substr(fieldsAt + 1), nullptr, false);
        // A line whose remainder is not a JSON object is dropped.
        if (fields.is_object()) lines.push_back({kind, line.substr(what, fieldsAt - what), std::move(fields)});
    }
    return lines;
}

}  // namespace

std::vector<WindowEvent> windowEvents(const std::string& machineRoot, std::uint32_t session) {
    std::vector<WindowEvent> events;
    for (const RecordLine& line : recordLines(machineRoot, session)) {
        // Lines lacking an id or a title are skipped. Missing x and y become 0.
        if (line.kind != "window" || !line.fields.contains("id") || !line.fields.contains("title")) continue;
        WindowEvent event;
        event.what = line.what;
        event.window = line.fields["id"].get<std::string>();
        event.title = line.fields["title"].get<std::string>();
        event.x = line.fields.value("x", 0);
        event.y = line.fields.value("y", 0);
        events.push_back(event);
    }
    return events;
}

std::vector<WindowEvent> windowEventsTitled(const std::string& machineRoot, const std::string& title,
                                            std::uint32_t session) {
    std::vector<WindowEvent> titled;
    for (const WindowEvent& event : windowEvents(machineRoot, session))
        if (event.title == title) titled.push_back(event);
    return titled;
}

std::vector<BalloonShown> balloonsShown(const std::string& machineRoot, std::uint32_t session) {
    std::vector<BalloonShown> balloons;
    for (const RecordLine& line : recordLines(machineRoot, session)) {
        // Only "shown" balloon lines count, and missing fields become empty strings.
        if (line.kind != "balloon" || line.what != "shown") continue;
        balloons.push_back({line.fields.value("icon", ""), line.fields.value("title", ""), line.fields.value("text", ""),
                            line.fields.value("kind", "")});
    }
    return balloons;
}

nlohmann::json describe(const std::vector<BalloonShown>& balloons) {
    nlohmann::json described = nlohmann::json::array();
    for (const BalloonShown& balloon : balloons)
        described.push_back(
            {{"icon", balloon.icon}, {"title", balloon.title}, {"text", balloon.text}, {"kind", balloon.kind}});
    return described;
}

nlohmann::json describe(const std::vector<WindowEvent>& events) {
    nlohmann::json described = nlohmann::json::array();
    for (const WindowEvent& event : events)
        described.push_back({{"what", event.what}, {"window", event.window}, {"title", event.title},
                             {"x", event.x}, {"y", event.y}});
    return described;
}

}  // namespace testsupport
