/*
 * Reads a menu script statement by statement into nested item lists. readMenuScript keeps a stack
 * of the item lists still open, with the menu's own list at the bottom. It also keeps a pointer to
 * a POPUP whose BEGIN must be the very next statement. BEGIN pushes that popup's list onto the
 * stack, and END pops it. MENUITEM and POPUP statements are read by readMenuItem and readPopup,
 * which share readOptions for the flags that end them. The first failure records its line and
 * reason and stops the read.
 */
#include "resources/MenuScript.h"

#include <sstream>
#include <string>

#include "resources/ResourceScript.h"
#include "resources/ResourceText.h"

namespace os::detail {

namespace {

// Command numbers go up to 65535; 0 is refused separately where the number is read.
constexpr unsigned long MAX_COMMAND = 0xFFFF;

const NamedFlag ITEM_OPTIONS[] = {
    {"GRAYED", MF_GRAYED},
    {"INACTIVE", MF_DISABLED},
    {"CHECKED", MF_CHECKED},
};

// The options that end a MENUITEM or POPUP statement, each after a comma or a blank.
bool readOptions(ScriptStatement& statement, UINT& state, std::string& problem) {
    // The result of takeMark is ignored, so the comma is optional and "GRAYED, CHECKED" reads the
    // same as "GRAYED CHECKED".
    while (!statement.atEnd()) {
        statement.takeMark(',');
        std::string word;
        if (!takeNamedFlag(statement, ITEM_OPTIONS, state, word)) {
            problem = "an item's options are GRAYED, INACTIVE and CHECKED";
            return false;
        }
    }
    return true;
}

bool readMenuItem(ScriptStatement& statement, MenuItemSnapshot& item, std::string& problem) {
    std::string word;
    // A leading bare word can only be SEPARATOR with nothing after it; any other item must start
    // with a quoted text.
    if (statement.takeWord(word)) {
        if (word != "SEPARATOR" || !statement.atEnd()) {
            problem = "MENUITEM is followed by SEPARATOR alone or by a text";
            return false;
        }
        // A separator carries only its state; its id and text stay as the caller constructed the
        // item.
        item.state = MF_SEPARATOR;
        return true;
    }
    unsigned long id = 0;
    // For example, `MENUITEM "Open", 101, GRAYED` gives text "Open" and id 101, and readOptions
    // then adds MF_GRAYED to the state.
    if (!statement.takeText(item.text) || !statement.takeMark(',') || !statement.takeNumber(MAX_COMMAND, id) || id == 0) {
        problem = "MENUITEM needs a text, a comma and a command number from 1 to 65535";
        return false;
    }
    item.id = static_cast<UINT>(id);
    return readOptions(statement, item.state, problem);
}

bool readPopup(ScriptStatement& statement, MenuItemSnapshot& item, std::string& problem) {
    if (!statement.takeText(item.text)) {
        problem = "POPUP needs a text";
        return false;
    }
    // MF_POPUP is set before the options so that they add to it; the popup's own items come after
    // the BEGIN that must follow.
    item.state = MF_POPUP;
    return readOptions(statement, item.state, problem);
}

// The menus whose items are being read, the menu itself first, with the line of each BEGIN.
struct OpenMenu {
    // Points at the menu's list or at the popup list of an item already stored. The pointer stays
    // valid because a parent list only grows after END has popped its child.
    std::vector<MenuItemSnapshot>* items;
    // 0 for the menu itself, which has no BEGIN.
    unsigned beginLine;
};

}  // namespace

bool readMenuScript(const std::vector<char>& script, MenuSnapshot& menu, ResourceProblem& problem) {
    menu.items.clear();
    // This bottom entry is never popped, because an END with only it open is refused.
    std::vector<OpenMenu> open{{&menu.items, 0}};
    MenuItemSnapshot* popupWithoutItems = nullptr;  // a POPUP waiting for its BEGIN
    std::istringstream text(std::string(script.begin(), script.end()));
    bool read = forEachResourceLine(text, [&](unsigned number, const std::string& line) {
        // The line is set first so that every failure on this statement reports it.
        problem.line = number;
        ScriptStatement statement;
        std::string keyword;
        if (!ScriptStatement::split(line, statement, problem.reason)) return false;
        // The result is ignored: a statement that starts with a text leaves the keyword empty, and
        // the checks below refuse it.
        statement.takeWord(keyword);
        if (popupWithoutItems != nullptr) {
            if (keyword != "BEGIN" || !statement.atEnd()) {
                problem.reason = "a POPUP is followed by BEGIN";
                return false;
            }
            // The BEGIN's line is kept so that an unclosed BEGIN can be reported where it stands.
            open.push_back({&popupWithoutItems->popup, number});
            popupWithoutItems = nullptr;
            return true;
        }
        // An END followed by more words falls through to the unknown-statement refusal.
        if (keyword == "END" && statement.atEnd()) {
            if (open.size() == 1) {
                problem.reason = "END closes no BEGIN";
                return false;
            }
            open.pop_back();
            return true;
        }
        MenuItemSnapshot item;
        if (keyword == "MENUITEM") {
            if (!readMenuItem(statement, item, problem.reason)) return false;
        } else if (keyword == "POPUP") {
            if (!readPopup(statement, item, problem.reason)) return false;
        } else {
            problem.reason = "a statement is MENUITEM, POPUP, BEGIN or END";
            return false;
        }
        open.back().items->push_back(std::move(item));
        // Safe to point into the list because the next statement must be BEGIN, so nothing is
        // pushed into this list before the popup's list is opened.
        if (keyword == "POPUP") popupWithoutItems = &open.back().items->back();
        return true;
    });
    if (!read) {
        // A false from the line reader with no reason set gets a general one.
        if (problem.reason.empty()) problem.reason = "the script cannot be read";
        return false;
    }
    if (popupWithoutItems != nullptr) {
        problem.reason = "the last POPUP has no BEGIN";
        return false;
    }
    if (open.size() > 1) {
        problem = {open.back().beginLine, "this BEGIN has no END"};
        return false;
    }
    return true;
}

}  // namespace os::detail
