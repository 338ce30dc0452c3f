/*
 * Fills the activity history page from the per-user UI event log files and appends new records to
 * the tray's own log. Each record's event name is mapped through the loaded reportable-events
 * configuration to an action, and records with no action are left out. The maker turns each mapped
 * record into an item, which gets the record's time as its date. A non-privileged user sees only
 * their own log. A privileged user sees every log in the log folder whose name parses. The
 * configuration must be loaded first, because without it nothing maps and the line limit falls to
 * 0.
 */
#include <cstdint>
#include <cwchar>
#include <exception>
#include <limits>
#include <string>

#include "frame/HiddenFrame.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "utility/FileSystem.h"
#include "utility/LineFields.h"
#include "utility/LineFile.h"
#include "utility/LogFileNames.h"
#include "utility/StringConversion.h"

namespace tray {

namespace {

// A record's sequence number: its text read as a decimal number, 0 when it is none.
std::uint32_t sequenceNumber(const std::wstring& text) {
    // Only a leading digit counts, because wcstoull would also skip blanks and accept a sign: "-5"
    // gives 0 here instead of a wrapped huge value, while "12abc" still gives 12.
    if (text.empty() || text[0] < L'0' || text[0] > L'9') return 0;
    const unsigned long long value = std::wcstoull(text.c_str(), nullptr, 10);
    // Values above the 32-bit range give 0 instead of a truncation: "5000000000" gives 0, not
    // 705032704.
    return value > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(value);
}

// The own log's counter goes on after every number the log holds, read or not: new rows must never
// reuse a stored number, even when other users' rows filled the history first.
void raiseSequenceToLog(vq::UIEventLogFile& file, CActivityArray& pending) {
    file.setMaxLines(0);
    std::wstring sequence, eventName, parameters, time;
    // The walk starts again from the first record. The loading loop may have stopped at the page
    // maximum or skipped records with no action, and those records still count here.
    for (bool more = file.firstRecord(sequence, eventName, parameters, time); more;
         more = file.nextRecord(sequence, eventName, parameters, time))
        pending.RaiseSequenceTo(sequenceNumber(sequence));
}

}  // namespace

bool CTrayApp::LoadReportableEvents(const std::wstring& language) {
    // Takes a share of the configuration the process holds now, letting go of an older one.
    boost::shared_ptr<vq::ReportableEvents> current = vq::ReportableEvents::instance(language);
    // When the process has no configuration, the member becomes empty too, and then GetEventAction
    // and the line limits see that absence.
    if (current != reportableEvents) reportableEvents = current;
    return static_cast<bool>(reportableEvents);
}

bool CTrayApp::GetEventAction(const std::wstring& eventName, vq::ReportableEvents::EventAction& action) const {
    if (!reportableEvents) return false;
    // With activity indicators minimised, events are looked up at the low level, so the events
    // mapped at each level decide which records reach the page.
    const std::int32_t level =
        uiSettings.MinimizeActivityIndicators ? vq::ReportableEvents::LEVEL_LOW : vq::ReportableEvents::LEVEL_HIGH;
    return reportableEvents->getEventAction(eventName, level, vq::ReportableEvents::CLIENT_FULL, action);
}

bool CTrayApp::LoadUiEventLogs(const ActivityLists& lists) {
    try {
        // The page is cleared once for all files, and each file read then adds to the same list.
        lists.history.RemoveAll();
        // Bounded whether or not a file is read: on a fresh installation there is none, and the page
        // would otherwise keep every row the agent's events add for as long as the program runs.
        lists.history.SetMaximum(CActivityArray::PAGE_MAXIMUM);
        if (!IsPrivilegedUser()) return LoadUiEventLog(userName, true, lists);
        std::wstring folder;
        vq::getLogDirectory(folder);
        std::wstring pattern;
        vq::composeLogFileName(vq::UI_EVENT_FILE_KIND, vq::LOG_FILE_EXTENSION, vq::ANY_LOG_NAME, pattern);
        bool loadedAll = true;
        // Files whose names do not parse are passed over. A file that fails to load makes the
        // result false, but the files after it are still read.
        for (const std::wstring& fileName : vq::FileSystem::listDirectory(folder, pattern)) {
            std::wstring name;
            if (!vq::parseLogFileName(fileName, name)) continue;
            // Only the current user's file raises the pending sequence counter.
            if (!LoadUiEventLog(name, name == userName, lists)) loadedAll = false;
        }
        return loadedAll;
    } catch (const std::exception& error) {
        // After an exception the page keeps whatever rows were added before it.
        writeTrayLog(L"The activity history could not be read: " + vq::narrowToWide(error.what()), __LINE__);
    } catch (...) {
        writeTrayLog(L"The activity history could not be read.", __LINE__);
    }
    return false;
}

bool CTrayApp::LoadUiEventLogs() {
    auto* frame = dynamic_cast<CHiddenFrame*>(m_pMainWnd);
    // The templates come from the frame, so nothing loads until the main window is a CHiddenFrame.
    if (frame == nullptr) return false;
    return LoadUiEventLogs({frame->templates(), lists.activityPage, lists.activityHandOver});
}

bool CTrayApp::LoadUiEventLog(const std::wstring& name, bool isOwn, const ActivityLists& lists) {
    // With no configuration, the file is opened with a line limit of 0.
    const std::int32_t lineLimit = reportableEvents ? reportableEvents->eventLogItemsSoftMaximum : 0;
    std::wstring folder;
    vq::getLogDirectory(folder);
    vq::UIEventLogFile file(folder, name, lineLimit);
    // A file that does not load leaves the page as it was.
    if (!file.load()) return false;
    lists.history.SetMaximum(CActivityArray::PAGE_MAXIMUM);

    std::wstring sequence, eventName, parameters, time;
    // The count includes rows from files read earlier, so once one file fills the page, later
    // files add no rows. The own file still raises the counter, though.
    for (bool more = file.firstRecord(sequence, eventName, parameters, time);
         more && static_cast<std::uint32_t>(lists.history.GetCount()) < CActivityArray::PAGE_MAXIMUM;
         more = file.nextRecord(sequence, eventName, parameters, time)) {
        vq::ReportableEvents::EventAction action;
        if (!GetEventAction(eventName, action)) continue;
        ActivityParameters parsed;
        parseActivityParameters(parameters, parsed);
        std::unique_ptr<ActivityItem> item = lists.maker.MakeActivityItem(action, sequence, name, parsed, eventName);
        if (!item) continue;
        try {
            // A time that cannot be parsed drops only this record and logs it by its sequence and
            // file name.
            item->date.fromIsoString(time);
        } catch (const std::exception&) {
            writeTrayLog(L"Activity record " + sequence + L" of " + name + L" skipped: its time \"" + time +
                             L"\" cannot be read.",
                         __LINE__);
            continue;
        }
        lists.history.PushFront(std::move(item));
    }
    if (isOwn) raiseSequenceToLog(file, lists.pending);
    // Rows are pushed to the front in file order, but the page's final order is whatever Sort
    // gives, across all files.
    lists.history.Sort();
    return true;
}

bool CTrayApp::AppendActivityEvent(std::wstring& out, const std::wstring& sequence, const std::wstring& eventName,
                                   const std::wstring& parameters, const std::wstring& time) {
    std::wstring line;
    vq::formatUIEventRecord(sequence, eventName, parameters, time, line);
    const std::int32_t lineLimit = reportableEvents ? reportableEvents->eventLogItemsSoftMaximum : 0;
    // A negative soft maximum is passed as 0: for example, -1 becomes 0 instead of wrapping to
    // 4294967295.
    return AppendUiEvent(out, 0, static_cast<std::uint32_t>(lineLimit < 0 ? 0 : lineLimit), line);
}

}  // namespace tray
