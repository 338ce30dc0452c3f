/*
 * Checks that a unique id is the wall clock's whole seconds plus a random part of at most 32767,
 * written as decimal digits only. The clock is pinned just before a second boundary and released
 * at the end, and 200 ids are drawn to see the random part vary.
 */
#include "utility/UniqueId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>

#include "os/System.h"

namespace {

TEST(UniqueId, IsTheTimeInSecondsPlusARandomPartUpTo32767) {
    constexpr std::int64_t SECONDS = 1262304000;  // 1 January 2010
    os::setWallClockSource([] { return SECONDS * 1000 + 999; });
    std::set<std::wstring> seen;
    for (int i = 0; i < 200; ++i) {
        const std::wstring id = vq::generateUniqueId();
        ASSERT_FALSE(id.empty());
        // The size is printed on failure, since the id may hold characters that do not print.
        ASSERT_TRUE(std::all_of(id.begin(), id.end(), [](wchar_t c) { return std::iswdigit(c); })) << id.size();
        const std::int64_t value = std::stoll(id);
        EXPECT_GE(value, SECONDS);
        EXPECT_LE(value, SECONDS + 32767);
        seen.insert(id);
    }
    os::setWallClockSource(nullptr);
    EXPECT_GT(seen.size(), 100u) << "the random part varies";
}

}  // namespace
