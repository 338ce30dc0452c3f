/*
 * Turns the monitor's words into MonitorOptions. The first word without a leading "--" becomes the
 * service name, and --hang, --exit N and --write N set the other fields. The command line and the
 * options file's one line both go through parseOptions into the same struct. A later call
 * therefore adds to an earlier one, and a second service name is refused.
 */
#include "monitor/MonitorOptions.h"

#include <sstream>

namespace monitor {

namespace {

// Accepts plain decimal digits only, at most 18 of them, so std::stoull can neither overflow nor
// throw. "", "-1", "1e3" and a 19-digit word are no number.
bool numberOf(const std::string& word, unsigned long long& value) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 18) return false;
    value = std::stoull(word);
    return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& words, MonitorOptions& options, std::string& problem) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A value word must follow. An "--exit" or "--write" that is the last word, or whose next
        // word is no number, falls through to the refusal below.
        const bool hasValue = i + 1 < words.size();
        unsigned long long value = 0;
        if (word == "--hang") {
            options.hang = true;
        } else if ((word == "--exit" || word == "--write") && hasValue && numberOf(words[i + 1], value)) {
            ++i;
            if (word == "--write") {
                options.writeBytes = value;
            } else if (value <= 255) {
                options.exitCode = static_cast<int>(value);
            } else {
                problem = "an exit code from 0 to 255 wanted";
                return false;
            }
        } else if (word.rfind("--", 0) != 0 && options.serviceName.empty()) {
            options.serviceName = word;
        } else {
            problem = "cannot take \"" + word + "\"";
            return false;
        }
    }
    return true;
}

// Splits at any whitespace, so repeated blanks give no empty words and an empty line gives no
// words.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

}  // namespace monitor
