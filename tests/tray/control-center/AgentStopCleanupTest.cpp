// What the tray forgets once the agent accepted its shutdown: the allowed items and processes, and
// both sides of every link between a quarantine item and its open dialog, so a dialog that closes
// later touches no item and no item points at a dialog that is gone.
#include <gtest/gtest.h>

#include <memory>

#include "tray/models/RecordingAgent.h"
#include "control-center/AgentStopCleanup.h"
#include "models/CQuarantineArray.h"

namespace {

// A threat-removed dialog as the list sees it: the item it shows, forgotten on request.
class ShownItem : public tray::QuarantineItemDialog {
public:
    void ForgetItem() override { item = nullptr; }
    void PostCloseRequest() override { ++closeRequests; }
    tray::QuarantineItem* item = nullptr;
    int closeRequests = 0;
};

TEST(AgentStopCleanup, EveryQuarantineItemAndItsDialogForgetEachOther) {
    traytest::RecordingAgent agent;
    tray::CQuarantineArray list{agent};
    ShownItem first;
    ShownItem second;
    for (ShownItem* dialog : {&first, &second}) {
        auto item = std::make_unique<tray::QuarantineItem>(dialog == &first ? L"q1" : L"q2");
        dialog->item = item.get();
        list.Add(std::move(item));
        ASSERT_TRUE(list.LinkDialog(dialog->item, dialog));
    }
    list.Add(std::make_unique<tray::QuarantineItem>(L"q3"));

    tray::detachQuarantineDialogs(list);

    EXPECT_EQ(first.item, nullptr);
    EXPECT_EQ(second.item, nullptr);
    for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetAt(i)->openDialog, nullptr) << i;
    EXPECT_EQ(list.GetCount(), 3) << "the items stay; only the links go";
    EXPECT_EQ(first.closeRequests + second.closeRequests, 0) << "the dialogs stay open";
    // Emptying the list later asks no dialog to close: neither is linked any more.
    list.RemoveAll();
    EXPECT_EQ(first.closeRequests + second.closeRequests, 0);
}

}  // namespace
