/*
 * Keeps one process-wide feature map, built on first use, whose std::map is touched only while its
 * mutex is held; addFeature stores the name as given, while findFeature lowers each character with
 * os::lowerAscii before looking it up.
 */
#include "FeatureMap.h"

#include <map>

#include "os/PlainMutex.h"
#include "os/Text.h"

namespace vq {

namespace {

struct Features {
    os::PlainMutex lock;
    std::map<std::wstring, std::uint16_t> numbers GUARDED_BY(lock);
};

Features& features() {
    static Features instance;
    return instance;
}

std::wstring toLowerCopy(const std::wstring& text) {
    std::wstring lower = text;
    for (wchar_t& c : lower) c = os::lowerAscii(c);
    return lower;
}

}  // namespace

void addFeature(const std::wstring& name, std::uint16_t number) {
    Features& map = features();
    os::PlainLock guard(map.lock);
    // emplace leaves an existing entry untouched, so the first number added for a name is the one
    // kept.
    map.numbers.emplace(name, number);
}

std::optional<std::uint16_t> findFeature(const std::wstring& name) {
    Features& map = features();
    os::PlainLock guard(map.lock);
    auto found = map.numbers.find(toLowerCopy(name));
    if (found == map.numbers.end()) return std::nullopt;
    return found->second;
}

}  // namespace vq
