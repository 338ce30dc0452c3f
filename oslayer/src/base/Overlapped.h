#pragma once
// The life of an OVERLAPPED record: started, then completed with a result that GetOverlappedResult
// reads. The record is shared with the thread that completes it, so its state is written last with
// release order and read with acquire order.
#include "os/Files.h"

namespace os::detail {

// Marks the operation as running and resets its event.
void beginOverlapped(OVERLAPPED& overlapped);
// Stores the result and the bytes transferred. `signal` sets the record's event, as Windows does for
// every operation that completes in the background, and for one that finishes at once with success
// or ERROR_MORE_DATA.
void completeOverlapped(OVERLAPPED& overlapped, DWORD result, DWORD bytes, bool signal);

}  // namespace os::detail
