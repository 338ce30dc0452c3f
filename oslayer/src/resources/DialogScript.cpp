/*
 * Reads a dialog script line by line into a DialogTemplate. The first statement must be DIALOGEX
 * or DIALOG with the frame in dialog units; STYLE, EXSTYLE, CAPTION and FONT may follow, each once
 * and in any order, and the `seen` set enforces both rules. Once all lines are read, a missing
 * STYLE gets the default, a font adds DS_SETFONT, and the frame is converted to pixels from the
 * font's base units.
 */
#include "resources/DialogScript.h"

#include <set>
#include <sstream>
#include <string>

#include "resources/ResourceScript.h"
#include "resources/ResourceText.h"

namespace os::detail {

namespace {

// The names a STYLE or EXSTYLE statement may use, with Windows' values.
const NamedFlag WINDOW_STYLES[] = {
    {"WS_OVERLAPPED", 0x00000000},  {"WS_POPUP", 0x80000000},         {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000},    {"WS_VISIBLE", 0x10000000},       {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000},     {"WS_BORDER", 0x00800000},        {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000},     {"WS_HSCROLL", 0x00100000},       {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000},  {"WS_MINIMIZEBOX", 0x00020000},   {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000},
    {"DS_ABSALIGN", 0x0001},        {"DS_SYSMODAL", 0x0002},          {"DS_3DLOOK", 0x0004},
    {"DS_FIXEDSYS", 0x0008},        {"DS_NOFAILCREATE", 0x0010},      {"DS_LOCALEDIT", 0x0020},
    {"DS_SETFONT", 0x0040},         {"DS_MODALFRAME", 0x0080},        {"DS_NOIDLEMSG", 0x0100},
    {"DS_SETFOREGROUND", 0x0200},   {"DS_CONTROL", 0x0400},           {"DS_CENTER", 0x0800},
    {"DS_CENTERMOUSE", 0x1000},     {"DS_CONTEXTHELP", 0x2000},       {"DS_SHELLFONT", 0x0048},
};
// Names an EXSTYLE statement may use; the STYLE names are not accepted there.
const NamedFlag EXTENDED_STYLES[] = {
    {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_NOPARENTNOTIFY", 0x00000004}, {"WS_EX_TOPMOST", 0x00000008},
    {"WS_EX_ACCEPTFILES", 0x00000010},   {"WS_EX_TRANSPARENT", 0x00000020},    {"WS_EX_TOOLWINDOW", 0x00000080},
    {"WS_EX_WINDOWEDGE", 0x00000100},    {"WS_EX_CLIENTEDGE", 0x00000200},     {"WS_EX_CONTEXTHELP", 0x00000400},
    {"WS_EX_CONTROLPARENT", 0x00010000}, {"WS_EX_STATICEDGE", 0x00020000},     {"WS_EX_APPWINDOW", 0x00040000},
    {"WS_EX_LAYERED", 0x00080000},       {"WS_EX_NOACTIVATE", 0x08000000},
};
// Used only when no STYLE statement appears; an explicit STYLE of 0 stays 0.
constexpr DWORD DEFAULT_STYLE = 0x80000000 | 0x00800000 | 0x00080000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
constexpr DWORD DS_SETFONT = 0x0040;

// The bound takeNumber applies to each of the four frame numbers.
constexpr unsigned long MAX_DIALOG_UNITS = 0x7FFF;  // a template keeps them as 16-bit signed numbers
constexpr unsigned long MAX_STYLE = 0xFFFFFFFF;
// FONT point sizes run from 1 to this; 0 is refused, since a point size of 0 means no font.
constexpr unsigned long MAX_POINT_SIZE = 0xFFFF;

// Base units of the fonts: an 8-point dialog font, and the system font of a dialog without one.
constexpr int FONT_BASE_POINTS = 8;
constexpr int FONT_BASE_WIDTH = 6;
constexpr int FONT_BASE_HEIGHT = 13;
constexpr int SYSTEM_BASE_WIDTH = 8;
constexpr int SYSTEM_BASE_HEIGHT = 16;

// value * numerator / denominator, rounded to the nearest whole number, as MulDiv rounds.
int scaled(int value, int numerator, int denominator) {
    // Adding the denominator to twice the product rounds halves up: scaled(9, 6, 8) is (108 + 8) /
    // 16 = 7, where 9 * 6 / 8 is 6.75.
    return static_cast<int>((2LL * value * numerator + denominator) / (2LL * denominator));
}

template <std::size_t N>
bool readStyle(ScriptStatement& statement, const NamedFlag (&names)[N], DWORD& style, std::string& problem) {
    // Each statement sets its style afresh, ORing numbers and names together; `continue` in a
    // do-while still tests for another |. Example: WS_POPUP | WS_CAPTION gives 0x80C00000.
    style = 0;
    do {
        unsigned long number = 0;
        std::string word;
        if (statement.takeNumber(MAX_STYLE, number)) {
            style |= static_cast<DWORD>(number);
            continue;
        }
        // An empty `word` means no name stood there at all, which gets the general message.
        if (!takeNamedFlag(statement, names, style, word)) {
            problem = word.empty() ? "a style is numbers and style names joined by |" : "the style name " + word + " is not known here";
            return false;
        }
    } while (statement.takeMark('|'));
    // Text left after the last term, such as a second term without a |, is refused.
    if (!statement.atEnd()) {
        problem = "a style is numbers and style names joined by |";
        return false;
    }
    return true;
}

bool readFrame(ScriptStatement& statement, DialogTemplate& dialog, std::string& problem) {
    int* fields[] = {&dialog.x, &dialog.y, &dialog.width, &dialog.height};
    for (std::size_t i = 0; i < 4; ++i) {
        unsigned long value = 0;
        // Every number but the first must follow a comma; the values fill x, y, width and height
        // in that order.
        if ((i > 0 && !statement.takeMark(',')) || !statement.takeNumber(MAX_DIALOG_UNITS, value)) {
            problem = "DIALOGEX needs x, y, width and height in dialog units (0 to 32767), separated by commas";
            return false;
        }
        *fields[i] = static_cast<int>(value);
    }
    if (!statement.atEnd()) {
        problem = "DIALOGEX has four numbers only";
        return false;
    }
    return true;
}

bool readFont(ScriptStatement& statement, DialogTemplate& dialog, std::string& problem) {
    unsigned long points = 0;
    // A point size of 1 to 65535, a comma, one non-empty text and nothing more.
    if (!statement.takeNumber(MAX_POINT_SIZE, points) || points == 0 || !statement.takeMark(',') ||
        !statement.takeText(dialog.fontName) || !statement.atEnd() || dialog.fontName.empty()) {
        problem = "FONT needs a point size, a comma and a font name";
        return false;
    }
    dialog.fontPointSize = static_cast<WORD>(points);
    return true;
}

bool readStatement(const std::string& keyword, ScriptStatement& statement, DialogTemplate& dialog, std::string& problem) {
    if (keyword == "STYLE") return readStyle(statement, WINDOW_STYLES, dialog.style, problem);
    if (keyword == "EXSTYLE") return readStyle(statement, EXTENDED_STYLES, dialog.exStyle, problem);
    if (keyword == "FONT") return readFont(statement, dialog, problem);
    if (keyword == "CAPTION") {
        if (statement.takeText(dialog.caption) && statement.atEnd()) return true;
        problem = "CAPTION needs one text";
        return false;
    }
    problem = "a statement is DIALOGEX, STYLE, EXSTYLE, CAPTION or FONT";
    return false;
}

// Example with FONT 8: base units 6 by 13, so x 100 becomes scaled(100, 6, 4) = 150 pixels and
// height 50 becomes scaled(50, 13, 8) = 81. Without a font the base units are 8 by 16, giving 200
// and 100.
void convertToPixels(DialogTemplate& dialog) {
    int baseWidth = SYSTEM_BASE_WIDTH, baseHeight = SYSTEM_BASE_HEIGHT;
    if (dialog.fontPointSize != 0) {
        baseWidth = scaled(dialog.fontPointSize, FONT_BASE_WIDTH, FONT_BASE_POINTS);
        baseHeight = scaled(dialog.fontPointSize, FONT_BASE_HEIGHT, FONT_BASE_POINTS);
    }
    dialog.pixelX = scaled(dialog.x, baseWidth, 4);
    dialog.pixelWidth = scaled(dialog.width, baseWidth, 4);
    dialog.pixelY = scaled(dialog.y, baseHeight, 8);
    dialog.pixelHeight = scaled(dialog.height, baseHeight, 8);
}

}  // namespace

bool readDialogScript(const std::vector<char>& script, DialogTemplate& dialog, ResourceProblem& problem) {
    // The template is reset first, so fields no statement sets keep their defaults.
    dialog = DialogTemplate();
    std::set<std::string> seen;
    std::istringstream text(std::string(script.begin(), script.end()));
    bool read = forEachResourceLine(text, [&](unsigned number, const std::string& line) {
        // Set before any check, so a failure reports the line it came from.
        problem.line = number;
        ScriptStatement statement;
        std::string keyword;
        if (!ScriptStatement::split(line, statement, problem.reason)) return false;
        statement.takeWord(keyword);
        const bool frame = keyword == "DIALOGEX" || keyword == "DIALOG";
        // One test covers both order rules: the first statement must be the frame, and a frame
        // after it is a second frame.
        if (seen.empty() != frame) {
            problem.reason = frame ? "DIALOGEX is given twice" : "the first statement is DIALOGEX";
            return false;
        }
        // DIALOG is recorded as DIALOGEX; a repeated STYLE, EXSTYLE, CAPTION or FONT fails here.
        if (!seen.insert(frame ? "DIALOGEX" : keyword).second) {
            problem.reason = keyword + " is given twice";
            return false;
        }
        return frame ? readFrame(statement, dialog, problem.reason) : readStatement(keyword, statement, dialog, problem.reason);
    });
    if (!read) {
        // A failure from forEachResourceLine itself carries no reason, so a general one is given.
        if (problem.reason.empty()) problem.reason = "the script cannot be read";
        return false;
    }
    if (seen.empty()) {
        // No statement was read, so no line is named: the line is 0.
        problem = {0, "the script has no DIALOGEX statement"};
        return false;
    }
    if (seen.count("STYLE") == 0) dialog.style = DEFAULT_STYLE;
    // DS_SETFONT is added even to an explicit STYLE, so the style always shows whether a font is
    // given.
    if (dialog.fontPointSize != 0) dialog.style |= DS_SETFONT;
    convertToPixels(dialog);
    return true;
}

}  // namespace os::detail
