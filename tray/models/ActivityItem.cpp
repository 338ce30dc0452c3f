/*
 * Turns a list of name/value pairs into the one parameters text of an activity row, and that text
 * back into pairs. SetParameters joins the pairs with ":" and passes each value through
 * escapeParameterValue, which doubles every ":" and "=". parseActivityParameters walks the text,
 * undoes doubled ":" and cuts at each lone ":". It hands each piece to parseActivityParameterPair,
 * which splits at the first "=" and undoes doubled "=" in the value.
 */
#include "models/ActivityItem.h"

namespace tray {

namespace {

constexpr wchar_t PAIR_SEPARATOR = L':';
constexpr wchar_t VALUE_SEPARATOR = L'=';

// Example: the value "a:b=c" becomes "a::b==c", so a lone ":" in the joined text can only mark the
// end of a pair.
std::wstring escapeParameterValue(const std::wstring& value) {
    std::wstring escaped;
    escaped.reserve(value.size());
    for (wchar_t c : value) {
        escaped += c;
        if (c == PAIR_SEPARATOR || c == VALUE_SEPARATOR) escaped += c;
    }
    return escaped;
}

// One pair, its ":" already undone. The name ends at the first "=" (names carry none); in the value
// a doubled "=" stands for one, and a lone "=" (which the join never writes) is dropped.
void parseActivityParameterPair(const std::wstring& piece, ActivityParameters& parameters) {
    const std::size_t separator = piece.find(VALUE_SEPARATOR);
    if (separator == std::wstring::npos) return;
    std::wstring value;
    for (std::size_t j = separator + 1; j < piece.size(); ++j) {
        if (piece[j] != VALUE_SEPARATOR) {
            value += piece[j];
        } else if (j + 1 < piece.size() && piece[j + 1] == VALUE_SEPARATOR) {
            value += VALUE_SEPARATOR;
            ++j;
        }
    }
    // Example: the piece "n=a==b" gives name "n" and value "a=b". The piece "n=" has an empty
    // value and is dropped, and so is "=x", which has an empty name.
    if (separator == 0 || value.empty()) return;
    vq::ParameterDescriptionStruct pair;
    pair.name = piece.substr(0, separator);
    pair.value = std::move(value);
    parameters.push_back(std::move(pair));
}

}  // namespace

ActivityItem ActivityItem::fromTemplate(const ActivityItem& eventTemplate) {
    ActivityItem row;
    row.listResource = eventTemplate.listResource;
    row.listText = eventTemplate.listText;
    row.listTextKey = eventTemplate.listTextKey;
    row.detail = eventTemplate.detail;
    row.eventName = eventTemplate.eventName;
    row.parameters = eventTemplate.parameters;
    row.date = eventTemplate.date;
    return row;
}

void ActivityItem::SetParameters(const ActivityParameters& list) {
    // The old text is cleared first, so an empty list leaves an empty text; the ":" goes only
    // between pairs, never before the first.
    parameters.clear();
    for (const vq::ParameterDescriptionStruct& pair : list) {
        if (!parameters.empty()) parameters += PAIR_SEPARATOR;
        parameters += pair.name;
        parameters += VALUE_SEPARATOR;
        parameters += escapeParameterValue(pair.value);
    }
}

void parseActivityParameters(const std::wstring& text, ActivityParameters& parameters) {
    std::wstring piece;
    // Example: "a=1:b=x::y" splits into the pieces "a=1" and "b=x:y", each of which goes on to the
    // pair parser.
    for (std::size_t j = 0; j < text.size(); ++j) {
        if (text[j] != PAIR_SEPARATOR) {
            piece += text[j];
        } else if (j + 1 < text.size() && text[j + 1] == PAIR_SEPARATOR) {
            piece += PAIR_SEPARATOR;
            ++j;
        } else {
            parseActivityParameterPair(piece, parameters);
            piece.clear();
        }
    }
    // The last pair has no ":" after it and is parsed here. An empty remainder, as after a
    // trailing ":", is skipped.
    if (!piece.empty()) parseActivityParameterPair(piece, parameters);
}

}  // namespace tray
