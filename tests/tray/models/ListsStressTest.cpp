// The dispatcher and the dialogs at once: one thread adds and removes items as the reader thread
// does, another reads counts, items and markup as the dialogs do on the user-interface thread. It
// also runs under ThreadSanitizer (`make tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tray/models/RecordingAgent.h"
#include "models/TrayLists.h"
#include "os/Threads.h"
#include "support/TimeFactor.h"

namespace {

// The threads run this long, and on a slow or busy machine on until each has done enough rounds to
// have met the other often; only a thread that is stuck keeps them from that before the deadline.
constexpr auto RUN_TIME = std::chrono::seconds(3);
constexpr std::uint32_t LEAST_DISPATCHED = 100;
constexpr std::uint32_t LEAST_SHOWN = 10;
const auto STUCK_DEADLINE = testsupport::scaledDeadline(std::chrono::seconds(60));

// The lists and queues of the program, with the agent that answers their requests.
struct Lists {
    traytest::RecordingAgent agent;
    tray::TrayLists all{agent};
    tray::CCharacteristics& characteristics = all.characteristics;
    tray::CProcessArray& processes = all.processList;
    tray::CTrusteesArray& trustees = all.allowedList;
    tray::CQuarantineArray& quarantine = all.quarantineList;
    tray::CActivityArray& handOver = all.activityHandOver;
    tray::DetectedThreatQueue& detections = all.detectedThreats;
    tray::NotificationQueue& notifications = all.incomingNotifications;
};

// The reader thread: items arrive, lists end and are asked for again, rows and records are pushed.
void dispatch(Lists& lists, std::uint32_t round) {
    auto process = std::make_unique<tray::ProcessItem>();
    process->processId = round % 50;
    process->name = L"p" + std::to_wstring(round % 7) + L".exe";
    process->characteristicsBits = L"101";
    lists.processes.Add(std::move(process));
    if (round % 40 == 0) lists.processes.EndOfList([](tray::ProcessItem& item) { item.checked = item.processId % 2; });
    if (round % 97 == 0) lists.processes.RemoveAll();
    tray::ProcessItem gone;
    gone.processId = (round + 25) % 50;
    lists.processes.RemoveByPid(gone);

    auto trustee = std::make_unique<tray::TrusteeItem>();
    trustee->id = std::to_wstring(round % 30);
    if (lists.trustees.FindById(trustee->id) == nullptr) lists.trustees.Add(std::move(trustee));
    if (round % 60 == 0) lists.trustees.EndOfList(nullptr);

    const std::wstring id = L"q" + std::to_wstring(round % 20);
    lists.quarantine.RemoveById(id);
    auto item = std::make_unique<tray::QuarantineItem>(id);
    item->fileName = id + L".exe";
    lists.quarantine.Add(std::move(item));

    auto row = std::make_unique<tray::ActivityItem>();
    row->sequence = lists.handOver.NextSequenceText();
    if (lists.handOver.GetCount() < 100) lists.handOver.PushFront(std::move(row));

    auto threat = std::make_unique<tray::DetectedThreat>();
    threat->nodeId = round;
    lists.detections.Push(std::move(threat));

    auto* notification = new vq::NotificationMsgStruct;
    notification->key = L"k" + std::to_wstring(round % 5);
    if (lists.notifications.PushOrUpdate(notification) != tray::NotificationQueue::PushResult::Queued) delete notification;

    if (round % 200 == 0) {
        vq::ConfigDataMsgStruct catalogue;
        catalogue.characteristicCount = 3;
        catalogue.elements.resize(3);
        for (auto& element : catalogue.elements) element.text1 = L"c" + std::to_wstring(round);
        lists.characteristics.Fill(catalogue);
    }
}

// The user-interface thread: tables and details built under the lists' locks, sorting, draining.
void show(Lists& lists, std::uint32_t round, int& failures) {
    if (tray::ExclusiveHold hold(lists.processes.lock()); hold) {
        for (int i = 0; i < lists.processes.GetCount(); ++i) {
            tray::ProcessItem* item = lists.processes.GetAt(i);
            std::wstring details;
            if (item == nullptr) {
                ++failures;
                continue;
            }
            lists.processes.BuildDetailsHtml(*item, details);
            if (lists.processes.IsReceived() && details.find(item->name) == std::wstring::npos) ++failures;
        }
    }
    if (round % 10 == 0) lists.processes.SortBy(round % 20 == 0 ? tray::SORT_FILE_NAME : tray::SORT_LEVEL);
    lists.processes.AnyChecked();

    if (tray::SharedHold hold(lists.trustees.lock()); hold) {
        for (int i = 0; i < lists.trustees.GetCount(); ++i)
            if (lists.trustees.GetAt(i) == nullptr || lists.trustees.GetAt(i)->id.empty()) ++failures;
    }
    if (round % 50 == 0) lists.trustees.DeleteAt(0);

    if (tray::SharedHold hold(lists.quarantine.lock()); hold) {
        for (int i = 0; i < lists.quarantine.GetCount(); ++i)
            if (lists.quarantine.GetAt(i)->GetDisplayName().empty()) ++failures;
    }
    lists.quarantine.SortBy(tray::SORT_FILE_NAME);

    if (!lists.handOver.IsEmpty()) lists.handOver.PopBack();
    lists.detections.PopTail();
    if (round % 3 == 0) lists.notifications.Remove(lists.notifications.PeekTail(), false);
    for (vq::NotificationMsgStruct* record = lists.notifications.GetFirst(); record != nullptr; record = lists.notifications.GetNext())
        if (record->key.empty()) ++failures;

    std::wstring table;
    lists.characteristics.BuildTableHtml(L"111", table);
    if (table.find(L"</table>") == std::wstring::npos) ++failures;
}

TEST(ListsUnderLoad, ReadersSeeWholeItemsWhileTheDispatcherChangesTheLists) {
    Lists lists;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> dispatched{0};
    std::thread reader = os::startThread("dispatcher", [&] {
        while (!stop) dispatch(lists, dispatched++);
    });
    int failures = 0;
    std::uint32_t shown = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto ranEnough = [&] {
        const auto ran = std::chrono::steady_clock::now() - start;
        return ran >= STUCK_DEADLINE || (ran >= RUN_TIME && dispatched >= LEAST_DISPATCHED && shown >= LEAST_SHOWN);
    };
    while (!ranEnough()) show(lists, shown++, failures);
    stop = true;
    reader.join();

    EXPECT_EQ(failures, 0);
    EXPECT_GE(dispatched, LEAST_DISPATCHED) << "the dispatcher was stuck";
    EXPECT_GE(shown, LEAST_SHOWN) << "the reading thread was stuck";
    EXPECT_LE(lists.quarantine.GetCount(), 20);
    EXPECT_LE(lists.trustees.GetCount(), 30);
    EXPECT_LE(lists.processes.GetCount(), 50);
}

}  // namespace
