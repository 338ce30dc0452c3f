/*
 * Splits one script line into tokens and lets a parser take them in order. Blanks only separate.
 * The characters ',' and '|' become marks, and runs of letters, digits and '_' become words.
 * Quoted parts become texts with their escapes read, and numbers stay words until takeNumber reads
 * them. A take method consumes the current token only when it has the asked kind, so a parser can
 * try one kind after another at the same place.
 */
#include "resources/ResourceScript.h"

#include <cctype>

#include "os/Text.h"
#include "resources/ResourceText.h"

namespace os::detail {

namespace {

constexpr char QUOTE = '"';

// The cast keeps bytes above 127 from reaching isalnum as negative values.
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The quoted text that starts at `quote`; `end` receives the position after its closing quote. A
// doubled quote inside stands for one, as in a resource script.
bool readQuoted(const std::string& line, std::size_t quote, std::size_t& end, std::wstring& text, std::string& problem) {
    std::string written;
    std::size_t at = quote + 1;
    // Doubled quotes are folded before escapes are read. "say ""hi""" holds say "hi". In "a\" the
    // quote after the backslash closes the text, and unescapeResourceText then refuses the
    // trailing backslash.
    for (;; ++at) {
        if (at == line.size()) {
            problem = "a text is not closed by a quote";
            return false;
        }
        if (line[at] != QUOTE) {
            written += line[at];
        } else if (at + 1 < line.size() && line[at + 1] == QUOTE) {
            written += QUOTE;
            ++at;
        } else {
            break;
        }
    }
    end = at + 1;
    if (!unescapeResourceText(utf8ToWide(written), text)) {
        problem = "a text holds a backslash that is not \\n, \\t or \\\\";
        return false;
    }
    return true;
}

}  // namespace

bool ScriptStatement::split(const std::string& line, ScriptStatement& out, std::string& problem) {
    out = ScriptStatement();
    std::size_t at = 0;
    while (at < line.size()) {
        char c = line[at];
        if (c == ' ' || c == '\t') {
            ++at;
        } else if (c == ',' || c == '|') {
            out.tokens_.push_back({Kind::Mark, std::string(1, c), {}});
            ++at;
        } else if (c == QUOTE) {
            Token token{Kind::Text, {}, {}};
            // `at` goes in both as the opening quote, by value, and as the end to update, so
            // scanning resumes right after the closing quote.
            if (!readQuoted(line, at, at, token.text, problem)) return false;
            out.tokens_.push_back(std::move(token));
        } else if (isWordCharacter(c)) {
            std::size_t end = at;
            while (end < line.size() && isWordCharacter(line[end])) ++end;
            out.tokens_.push_back({Kind::Word, line.substr(at, end - at), {}});
            at = end;
        } else {
            // A minus sign lands here too, so -1 cannot be written, while 0x10 is a single word.
            problem = std::string("the character '") + c + "' has no place in a statement";
            return false;
        }
    }
    return true;
}

const ScriptStatement::Token* ScriptStatement::peek(Kind kind) const {
    return next_ < tokens_.size() && tokens_[next_].kind == kind ? &tokens_[next_] : nullptr;
}

bool ScriptStatement::takeWord(std::string& word) {
    const Token* token = peek(Kind::Word);
    if (token == nullptr) return false;
    word = token->word;
    ++next_;
    return true;
}

bool ScriptStatement::takeNumber(unsigned long limit, unsigned long& value) {
    const Token* token = peek(Kind::Word);
    if (token == nullptr || !parseResourceNumber(token->word, limit, value)) return false;
    ++next_;
    return true;
}

bool ScriptStatement::takeText(std::wstring& text) {
    const Token* token = peek(Kind::Text);
    if (token == nullptr) return false;
    text = token->text;
    ++next_;
    return true;
}

bool ScriptStatement::takeMark(char mark) {
    const Token* token = peek(Kind::Mark);
    if (token == nullptr || token->word[0] != mark) return false;
    ++next_;
    return true;
}

}  // namespace os::detail
