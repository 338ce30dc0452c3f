/*
 * Rewrites a page's HTML so that its inline event handlers become data. Each start tag loses its
 * on* attributes; when an attribute's script is only a row of plain calls with literal arguments,
 * it is put back as a data-vq-<name> attribute that holds those calls as JSON. bindPageHandlers
 * scans the document the way a tokenizer would, skipping comments, end tags, declarations and
 * raw-text content, and passes each start tag to readStartTag. That function decodes the attribute
 * with attributeText and parses the script with CallReader through handlerCalls. All other bytes
 * are copied unchanged.
 */
#include "PageHandlers.h"

#include <cctype>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace os::desktop::web {

namespace {

const char* const DATA_PREFIX = "data-vq-";

// HTML's ASCII whitespace; unlike std::isspace it does not count '\v'.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Encodes one code point as 1 to 4 UTF-8 bytes, e.g. 0xE9 gives C3 A9 and 0x1F600 gives F0 9F 98
// 80. Every caller passes at most 0x10FFFF, with surrogates already replaced.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads one handler's text as the calls it makes; anything else makes it no handler the frame binds.
class CallReader {
public:
    // Keeps a reference to the text, so the reader must not outlive the string; handlerCalls uses
    // it within one expression.
    explicit CallReader(const std::string& text) : text_(text) {}

    // The grammar is one or more calls separated by ';', with an optional final ';'. For example,
    // "pick('a', 2); close();" gives [{"call":"pick","args":["a",2]},{"call":"close","args":[]}].
    // Empty or blank text gives none.
    std::optional<nlohmann::json> calls() {
        nlohmann::json calls = nlohmann::json::array();
        skipSpace();
        while (at_ < text_.size()) {
            std::optional<nlohmann::json> call = readCall();
            if (!call) {
                return std::nullopt;
            }
            calls.push_back(std::move(*call));
            skipSpace();
            // Anything but ';' after a call, as in "a() b()" or "a() || b()", rejects the whole
            // handler.
            if (at_ < text_.size() && !take(';')) {
                return std::nullopt;
            }
            skipSpace();
        }
        if (calls.empty()) {
            return std::nullopt;
        }
        return calls;
    }

private:
    // Names are letters, '_' or '$', then also digits; a dot is not accepted, so "obj.f()" is no
    // call.
    static bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
    static bool isNamePart(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) {
            ++at_;
        }
    }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Returns an empty name without moving when none starts here, and callers treat that as
    // failure.
    std::string readName() {
        size_t start = at_;
        if (at_ < text_.size() && isNameStart(text_[at_])) {
            while (at_ < text_.size() && isNamePart(text_[at_])) {
                ++at_;
            }
        }
        return text_.substr(start, at_ - start);
    }

    std::optional<nlohmann::json> readCall() {
        std::string name = readName();
        skipSpace();
        if (name.empty() || !take('(')) {
            return std::nullopt;
        }
        nlohmann::json args = nlohmann::json::array();
        skipSpace();
        if (!take(')')) {
            // After a '(' that is not followed by ')', at least one argument must come, so "f(1,)"
            // fails at the ')'.
            do {
                skipSpace();
                std::optional<nlohmann::json> arg = readArgument();
                if (!arg) {
                    return std::nullopt;
                }
                args.push_back(std::move(*arg));
                skipSpace();
            } while (take(','));
            if (!take(')')) {
                return std::nullopt;
            }
        }
        return nlohmann::json{{"call", name}, {"args", std::move(args)}};
    }

    // Only literals and `this` are arguments; `this` becomes the marker object {"this":true}, and
    // any other word, such as a variable, fails.
    std::optional<nlohmann::json> readArgument() {
        if (at_ >= text_.size()) {
            return std::nullopt;
        }
        char first = text_[at_];
        if (first == '\'' || first == '"') {
            return readString(first);
        }
        if (first == '-' || std::isdigit(static_cast<unsigned char>(first))) {
            return readNumber();
        }
        std::string word = readName();
        if (word == "true" || word == "false") {
            return nlohmann::json(word == "true");
        }
        if (word == "null") {
            return nlohmann::json(nullptr);
        }
        if (word == "this") {
            return nlohmann::json{{"this", true}};
        }
        return std::nullopt;
    }

    // A decimal number as JSON writes it; JavaScript's other forms are no handler of the pages.
    std::optional<nlohmann::json> readNumber() {
        size_t start = at_;
        take('-');
        auto digits = [this] {
            size_t from = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
                ++at_;
            }
            return at_ > from;
        };
        if (!digits()) {
            return std::nullopt;
        }
        if (take('.') && !digits()) {
            return std::nullopt;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (!take('+')) {
                take('-');
            }
            if (!digits()) {
                return std::nullopt;
            }
        }
        // nlohmann parses the scanned text and rejects forms JSON lacks, such as "01". The
        // name-part check rejects text like "0x1F" or "2px", whose letters follow the digits. For
        // example, "-1.5e3" becomes -1500.0.
        nlohmann::json number = nlohmann::json::parse(text_.substr(start, at_ - start), nullptr, false);
        if (number.is_discarded() || (at_ < text_.size() && isNamePart(text_[at_]))) {
            return std::nullopt;
        }
        return number;
    }

    // Moves past the digits only on success, so a failed read leaves the position where it was.
    std::optional<std::uint32_t> readHex(size_t count) {
        if (at_ + count > text_.size()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            char c = text_[at_ + i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        at_ += count;
        return value;
    }

    // A \u escape, with the low half that follows a high surrogate.
    std::optional<std::uint32_t> readUnicodeEscape() {
        std::optional<std::uint32_t> code = readHex(4);
        if (!code) {
            return std::nullopt;
        }
        if (*code >= 0xD800 && *code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            size_t before = at_;
            at_ += 2;
            std::optional<std::uint32_t> low = readHex(4);
            if (low && *low >= 0xDC00 && *low < 0xE000) {
                return 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            }
            at_ = before;
        }
        // A lone surrogate cannot be written as UTF-8, so it becomes U+FFFD.
        return *code >= 0xD800 && *code < 0xE000 ? 0xFFFD : *code;
    }

    // Called at the opening quote, either ' or "; the other kind of quote inside is a plain
    // character, and a raw line break fails the string.
    std::optional<nlohmann::json> readString(char quote) {
        ++at_;
        std::string value;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == quote) {
                return nlohmann::json(value);
            }
            if (c == '\n' || c == '\r') {
                return std::nullopt;
            }
            if (c != '\\') {
                value += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return std::nullopt;
            }
            char escaped = text_[at_++];
            std::optional<std::uint32_t> code;
            switch (escaped) {
                case 'n': value += '\n'; break;
                case 'r': value += '\r'; break;
                case 't': value += '\t'; break;
                case 'b': value += '\b'; break;
                case 'f': value += '\f'; break;
                case 'v': value += '\v'; break;
                case '\n': break;  // a line continued
                case 'x':
                case 'u':
                    // \x takes exactly two hex digits, so its code is below 0x100 and is still
                    // written as UTF-8: "\xE9" gives two bytes.
                    code = escaped == 'x' ? readHex(2) : readUnicodeEscape();
                    if (!code) {
                        return std::nullopt;
                    }
                    appendUtf8(value, *code);
                    break;
                case '0':
                    if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
                        return std::nullopt;  // an octal escape: not the pages' own
                    }
                    value += '\0';
                    break;
                default:
                    if (std::isdigit(static_cast<unsigned char>(escaped))) {
                        return std::nullopt;
                    }
                    value += escaped;
            }
        }
        // Reached when the text ends before the closing quote.
        return std::nullopt;
    }

    const std::string& text_;
    size_t at_ = 0;
};

// An attribute's value with its character references read: the few a serializer writes, and numeric
// ones. None when it holds another named reference, which this reader does not know.
std::optional<std::string> attributeText(const std::string& raw) {
    // For example, "pick(&quot;a&quot;)" reads as pick("a"), which the CallReader can then parse.
    std::string out;
    for (size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] != '&') {
            out += raw[at];
            continue;
        }
        size_t end = at + 1;
        while (end < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[end])) || raw[end] == '#')) {
            ++end;
        }
        // A reference is '&' followed by letters, digits or '#' and then ';'; anything shorter,
        // such as "a & b", is copied as text.
        if (end == at + 1 || end >= raw.size() || raw[end] != ';') {
            out += '&';  // no reference: the ampersand stands for itself
            continue;
        }
        std::string name = raw.substr(at + 1, end - at - 1);
        static const std::pair<const char*, char> named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [entity, character] : named) {
            if (name == entity) {
                out += character;
                known = true;
            }
        }
        if (!known && name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits = name.substr(hex ? 2 : 1);
            // At most six digits keeps stoul within range. Zero, values above 0x10FFFF and
            // surrogates become U+FFFD, while "&#x41;" and "&#65;" both give 'A'.
            if (!digits.empty() && digits.size() <= 6 &&
                digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
                std::uint32_t code = static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
                appendUtf8(out, code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000) ? 0xFFFD : code);
                known = true;
            }
        }
        // An unknown named reference, or a malformed numeric one, makes the whole value
        // unreadable, so its handler is dropped instead of being misread.
        if (!known) {
            return std::nullopt;
        }
        // Moves to the ';', and the loop's increment steps past it.
        at = end;
    }
    return out;
}

// Escapes only what could end or confuse a double-quoted attribute value; readStartTag always
// writes its values in double quotes.
std::string escapedAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Only `text` is lower-cased for the comparison, so `lowerPrefix` must already be in lower case.
bool startsWithNoCase(const std::string& text, size_t at, const std::string& lowerPrefix) {
    if (at + lowerPrefix.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != lowerPrefix[i]) {
            return false;
        }
    }
    return true;
}

// Where the content of a raw-text element that starts at `from` ends: at its end tag, or the end.
size_t rawTextEnd(const std::string& html, size_t from, const std::string& name) {
    const std::string endTag = "</" + name;
    for (size_t at = html.find("</", from); at != std::string::npos; at = html.find("</", at + 2)) {
        size_t after = at + endTag.size();
        // The name must end at whitespace, '/', '>' or the end: "</SCRIPT >" closes a script, but
        // "</scripts" does not.
        if (startsWithNoCase(html, at, endTag) && (after >= html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>')) {
            return at;
        }
    }
    return html.size();
}

// The content of these elements is not scanned for tags, so a '<' inside a script or a textarea
// never starts a tag.
bool isRawTextElement(const std::string& name) {
    static const char* const names[] = {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"};
    for (const char* raw : names) {
        if (name == raw) {
            return true;
        }
    }
    return false;
}

// One start tag after rewriting; `end` tells bindPageHandlers where to resume copying the source.
struct Tag {
    std::string text;  // the start tag as the frame gets it
    std::string name;  // lower case
    size_t end = 0;    // just after the tag in the source
};

// Reads the start tag at `at` (its '<' followed by a letter) as a browser tokenizes it, rewriting
// its handler attributes.
Tag readStartTag(const std::string& html, size_t at) {
    Tag tag;
    size_t i = at + 1;
    while (i < html.size() && !isSpace(html[i]) && html[i] != '/' && html[i] != '>') {
        ++i;
    }
    // The name runs up to whitespace, '/' or '>'; the output keeps its original case after the
    // '<'.
    tag.name = lower(html.substr(at + 1, i - at - 1));
    tag.text = html.substr(at, i - at);
    while (i < html.size()) {
        size_t spaceStart = i;
        // A '/' between attributes is skipped like whitespace. For an attribute that is kept, the
        // skipped run is copied along with it.
        while (i < html.size() && (isSpace(html[i]) || html[i] == '/')) {
            ++i;
        }
        // Trailing whitespace and '/', as in "<br/>", are copied before the '>'.
        if (i >= html.size() || html[i] == '>') {
            tag.text += html.substr(spaceStart, i - spaceStart);
            break;
        }
        size_t nameStart = i;
        ++i;  // a name may start with '='
        while (i < html.size() && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') {
            ++i;
        }
        std::string name = lower(html.substr(nameStart, i - nameStart));
        std::optional<std::string> value;
        size_t afterName = i;
        while (i < html.size() && isSpace(html[i])) {
            ++i;
        }
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && isSpace(html[i])) {
                ++i;
            }
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                // A quoted value runs to the same quote, or to the end of the document when that
                // quote never comes.
                size_t close = html.find(html[i], i + 1);
                close = close == std::string::npos ? html.size() : close;
                value = html.substr(i + 1, close - i - 1);
                i = std::min(close + 1, html.size());
            } else {
                size_t valueStart = i;
                while (i < html.size() && !isSpace(html[i]) && html[i] != '>') {
                    ++i;
                }
                value = html.substr(valueStart, i - valueStart);
            }
        } else {
            i = afterName;  // a bare attribute; what follows is the next one
        }
        // An attribute that is not a handler is copied as written, with its leading whitespace,
        // its case and its quotes.
        if (!isHandlerAttribute(name)) {
            tag.text += html.substr(spaceStart, i - spaceStart);
            continue;
        }
        // Handler attributes are never copied. Only an on* attribute whose decoded text parses
        // comes back, as data-vq-<name> holding the JSON. A data-vq-on* attribute already in the
        // source does not start with "on", so it never reaches the output.
        std::optional<std::string> text = value ? attributeText(*value) : std::nullopt;
        std::optional<std::string> calls = text && name.compare(0, 2, "on") == 0 ? handlerCalls(*text) : std::nullopt;
        if (calls) {
            tag.text += " " + std::string(DATA_PREFIX) + name + "=\"" + escapedAttribute(*calls) + "\"";
        }
    }
    // The '>' is added only when the source has one; an unterminated tag ends at the end of the
    // document.
    if (i < html.size()) {
        tag.text += '>';
        ++i;
    }
    tag.end = i;
    return tag;
}

}  // namespace

std::optional<std::string> handlerCalls(const std::string& script) {
    std::optional<nlohmann::json> calls = CallReader(script).calls();
    if (!calls) {
        return std::nullopt;
    }
    // The dump is compact and keeps non-ASCII as UTF-8. Invalid UTF-8 bytes copied from the
    // handler become U+FFFD instead of making the dump throw.
    return calls->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool isHandlerAttribute(const std::string& name) {
    std::string lowered = lower(name);
    // Eight is the length of "data-vq-", so "data-vq-onclick" and "onclick" both count, while a
    // bare "on" does not.
    if (lowered.compare(0, 8, DATA_PREFIX) == 0) {
        lowered = lowered.substr(8);
    }
    return lowered.size() > 2 && lowered.compare(0, 2, "on") == 0;
}

std::string bindPageHandlers(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    // Marks how much of the source is already in `out`; text between tags is copied in runs from
    // here.
    size_t done = 0;
    size_t at = html.find('<');
    // A '<' that is the last character is left as text by the final copy.
    while (at != std::string::npos && at + 1 < html.size()) {
        char next = html[at + 1];
        size_t resume = at + 1;
        // A comment is skipped to its "-->", or to the end of the document when it is unclosed.
        if (html.compare(at, 4, "<!--") == 0) {
            size_t close = html.find("-->", at + 4);
            resume = close == std::string::npos ? html.size() : close + 3;
        } else if (next == '!' || next == '?' || next == '/') {
            size_t close = html.find('>', at);
            resume = close == std::string::npos ? html.size() : close + 1;
        } else if (std::isalpha(static_cast<unsigned char>(next))) {
            Tag tag = readStartTag(html, at);
            out += html.substr(done, at - done) + tag.text;
            done = tag.end;
            // After a raw-text element's start tag, the scan jumps to that element's end tag,
            // which is then skipped as an end tag.
            resume = isRawTextElement(tag.name) ? rawTextEnd(html, tag.end, tag.name) : tag.end;
        }
        at = html.find('<', resume);
    }
    // Copies whatever follows the last rewritten start tag.
    out += html.substr(done);
    return out;
}

}  // namespace os::desktop::web
