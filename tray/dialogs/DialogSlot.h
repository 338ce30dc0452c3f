#pragma once
// The application's slots that remember an open dialog (one pointer per kind of dialog). A dialog's
// destructor clears its slot only while the slot still points at that dialog: an old dialog that
// closes after a new one of its kind was stored must not make the application forget the new one.
namespace tray {

// Asks the dialog in the slot, when one is open, to close; its destructor clears the slot.
template <class Dialog>
void requestSlotClose(Dialog* slot) {
    if (slot != nullptr) slot->RequestClose();
}

template <class Dialog, class Self>
void clearDialogSlot(Dialog*& slot, const Self* dialog) {
    if (slot == dialog) slot = nullptr;
}

}  // namespace tray
