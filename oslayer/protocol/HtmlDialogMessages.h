#pragma once
// The messages between an HTML dialog's host (os/HtmlDialog.h) and the session's desktop, as JSON.
// The host sends the page once when its window is shown, then only patches recorded from its own
// changes, each addressed by the number the host gave the element (data-vq-node in the page):
//
//   {"type":"dialog.document","window":"0x...","seq":1,"html":"<!DOCTYPE html>...",
//    "libraries":["C:\\...\\PanelShared.dll", ...], "contextMenus":["control", ...]}
//   {"type":"dialog.patch","window":"0x...","seq":2,"patches":[{"node":12,"op":"inner","html":"..."},
//    {"node":12,"op":"outer","html":"..."}, {"node":12,"op":"attr","name":"class","value":"x"|null},
//    {"node":12,"op":"value","value":"..."}, {"node":12,"op":"checked","value":true},
//    {"node":12,"op":"remove"}], "libraries":[...]}
//
// "libraries" are the resource libraries the page's res:// URLs named; the page addresses the n-th
// as <prefix>res/<n>/<name>, the prefix being the desktop's (HtmlDialogDesktop::resourcePrefix),
// and its <base> is the page's own library. "contextMenus" are the kinds of the browser's own
// context menu the dialog allows (default, image, control, table, textselect, anchor, unknown).
//
// The browser's input comes back as an action; every field is checked, since it is a peer's:
//
//   {"action":"dialog.event","window":"0x...","node":12,"event":"click",
//    "key":13,"shift":false,"ctrl":false,"alt":false,"x":10,"y":20,
//    "values":[{"node":5,"value":"typed","checked":true,"selectedIndex":0}]}
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os::protocol {

// One change of a shown page.
struct DialogPatch {
    enum class Op { Inner, Outer, Attr, Value, Checked, Remove };
    unsigned node = 0;
    Op op = Op::Inner;
    std::string html;                  // Inner, Outer: the new markup
    std::string name;                  // Attr: the attribute
    std::optional<std::string> value;  // Attr: the new value, absent when it was removed; Value
    bool checked = false;              // Checked
};

// The input events a browser reports.
constexpr const char* DIALOG_EVENTS[] = {"click",   "dblclick",  "focusin",   "focusout",   "keydown",
                                         "keyup",   "mousedown", "mouseup",   "contextmenu"};
// At most this many input values come with one event.
constexpr std::size_t MAX_DIALOG_VALUES = 4096;

struct DialogInputValue {
    unsigned node = 0;
    std::optional<std::string> value;
    std::optional<bool> checked;
    std::optional<long> selectedIndex;
};

struct DialogInput {
    std::uint64_t window = 0;
    unsigned node = 0;
    std::string event;
    unsigned key = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    int x = 0;
    int y = 0;
    std::vector<DialogInputValue> values;
};

// A window handle as the session's desktop names it everywhere (its state, its shell's parts, the
// dialogs' messages): "0x" and 16 upper-case hexadecimal digits. Read in either case.
std::string windowText(std::uint64_t window);
std::optional<std::uint64_t> readWindowText(const std::string& text);

nlohmann::json documentMessage(std::uint64_t window, std::uint64_t seq, const std::string& html,
                               const std::vector<std::string>& libraries, const std::vector<std::string>& contextMenus);
// `libraries`, when given, is the whole list again: the patches name a library the page did not.
nlohmann::json patchMessage(std::uint64_t window, std::uint64_t seq, const std::vector<DialogPatch>& patches,
                            const std::vector<std::string>* libraries = nullptr);
// Reads a "dialog.event" action; false, with what is wrong in `error`, for anything malformed.
bool readDialogInput(const nlohmann::json& action, DialogInput& input, std::string& error);
nlohmann::json dialogInputAction(const DialogInput& input);

}  // namespace os::protocol
