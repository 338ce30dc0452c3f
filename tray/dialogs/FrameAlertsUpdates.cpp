/*
 * Defines the FrameAlerts update handlers. Each handler that takes a parameter owns the heap
 * object behind it and deletes it, cast to that object's type, so the sender must allocate it with
 * new. OnRestorationFinished returns without acting.
 */
#include "FrameAlerts.h"

#include <memory>
#include <string>

#include "TrayApp.h"

namespace tray {

void FrameAlerts::OnRestorationFinished() {}

void FrameAlerts::OnUpdateAvailable(os::LPARAM offer) { delete reinterpret_cast<UpdateOffer*>(offer); }

void FrameAlerts::OnUpdateUnavailable(os::LPARAM updateText) { delete reinterpret_cast<std::wstring*>(updateText); }

void FrameAlerts::OnUpdateError(os::LPARAM failure) { delete reinterpret_cast<UpdateFailure*>(failure); }

void FrameAlerts::OnUpdateDownloaded(os::LPARAM installerPath) { delete reinterpret_cast<std::wstring*>(installerPath); }

}  // namespace tray
