#pragma once
// The machine's application event log. Each event is one line of UTF-8 text appended to the file
// eventlog/Application.log in the machine folder:
//   <source> TAB <type> TAB <category> TAB <event id> { TAB <string> } LF
// with tabs and line breaks inside the strings written as blanks, so that a line is always one
// event. Tests and the demo read the file to see what a service reported.
#include "os/Types.h"

namespace os {

constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;

struct EventSourceTag;
using EVENT_SOURCE_HANDLE = EventSourceTag*;

// `serverName` must be null (this machine; 87 otherwise); the source name is not empty.
EVENT_SOURCE_HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName);
BOOL DeregisterEventSource(EVENT_SOURCE_HANDLE source);

// `userSid` and raw data are not kept (the layer has no SIDs); pass null and 0. Fails with the
// host's error when the file cannot be written.
BOOL ReportEventW(EVENT_SOURCE_HANDLE source, WORD type, WORD category, DWORD eventId, void* userSid,
                  WORD stringCount, DWORD dataSize, LPCWSTR* strings, void* rawData);

}  // namespace os
