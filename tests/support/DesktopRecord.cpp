#include "support/DesktopRecord.h"

#include <fstream>
#include <iterator>

#include "protocol/DesktopRequests.h"

namespace testsupport {

namespace {

constexpr const char* RECORD_PREFIX = "window ";

// The event of one log line; false for a line of anything else.
bool readEvent(const std::string& line, WindowEvent& event) {
    const std::size_t start = line.find(RECORD_PREFIX);
    if (start == std::string::npos) return false;
    const std::size_t what = start + std::char_traits<char>::length(RECORD_PREFIX);
    const std::size_t fieldsAt = line.find(' ', what);
    if (fieldsAt == std::string::npos) return false;
    const nlohmann::json fields = nlohmann::json::parse(line.substr(fieldsAt + 1), nullptr, false);
    if (!fields.is_object() || !fields.contains("id") || !fields.contains("title")) return false;
    event.what = line.substr(what, fieldsAt - what);
    event.window = fields["id"].get<std::string>();
    event.title = fields["title"].get<std::string>();
    event.x = fields.value("x", 0);
    event.y = fields.value("y", 0);
    return true;
}

}  // namespace

std::vector<WindowEvent> windowEvents(const std::string& machineRoot, std::uint32_t session) {
    std::ifstream file(os::protocol::sessionFolder(machineRoot, session) + "/" + os::protocol::DESKTOP_LOG_FILE,
                       std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<WindowEvent> events;
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        WindowEvent event;
        if (readEvent(text.substr(begin, end - begin), event)) events.push_back(event);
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

nlohmann::json describe(const std::vector<WindowEvent>& events) {
    nlohmann::json described = nlohmann::json::array();
    for (const WindowEvent& event : events)
        described.push_back({{"what", event.what}, {"window", event.window}, {"title", event.title},
                             {"x", event.x}, {"y", event.y}});
    return described;
}

}  // namespace testsupport
