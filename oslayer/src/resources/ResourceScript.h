#pragma once
// One statement of a menu or dialog script (WindowResources.h), taken apart into words, numbers,
// quoted texts and the marks "," and "|", and read from left to right by the scripts' parsers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os::detail {

class ScriptStatement {
public:
    // False, with `problem` set, for an unclosed text, an escape the scripts do not know, or a
    // character no statement uses.
    static bool split(const std::string& line, ScriptStatement& out, std::string& problem);

    bool atEnd() const { return next_ == tokens_.size(); }
    // Each takes the next token when it is of its kind (and, for a number, no larger than `limit`)
    // and returns whether it did.
    bool takeWord(std::string& word);
    bool takeNumber(unsigned long limit, unsigned long& value);
    bool takeText(std::wstring& text);
    bool takeMark(char mark);

private:
    enum class Kind { Word, Text, Mark };
    struct Token {
        Kind kind;
        std::string word;  // a word, or the mark
        std::wstring text;
    };
    const Token* peek(Kind kind) const;

    std::vector<Token> tokens_;
    std::size_t next_ = 0;
};

// A name a script may give a flag (a style, an item's state), with the flag's value.
struct NamedFlag {
    const char* name;
    std::uint32_t value;
};

// Takes the next word into `word` and, when `names` knows it, adds its value to `flags` and returns
// true; `word` stays empty when the next token is no word.
template <class Flags, std::size_t N>
bool takeNamedFlag(ScriptStatement& statement, const NamedFlag (&names)[N], Flags& flags, std::string& word) {
    if (!statement.takeWord(word)) return false;
    for (const NamedFlag& named : names) {
        if (word == named.name) {
            flags |= named.value;
            return true;
        }
    }
    return false;
}

}  // namespace os::detail
