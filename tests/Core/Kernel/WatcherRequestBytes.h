#pragma once
// The watcher pipe's requests as bytes, written out by hand from the protocol's tables: what the
// tray program's client sends for each of its calls and what the watcher reads. Each payload is
// given with the header fields after the token (payloadBytes, command, preset result, out value);
// the request id is the client's own and stands apart. Hex digits, spaces only for reading.
#include <cstdint>
#include <string>
#include <vector>

namespace kerneltest::watcherbytes {

// Command 0 for "KWZTPNAgent": 22 payload bytes.
constexpr const char* START_AGENT_HEADER = "16000000 00000000 1f000000 00000000";
constexpr const char* START_AGENT_PAYLOAD = "4b00 5700 5a00 5400 5000 4e00 4100 6700 6500 6e00 7400";

// Command 2: HKLM, suffix "Ui", value "AutoSubmissions", REG_DWORD 1, set.
constexpr const char* UI_DWORD_HEADER = "3e000000 02000000 1f000000 00000000";
constexpr const char* UI_DWORD_PAYLOAD =
    "02000080 04000000 1e000000 04000000 04000000 00000000"
    "5500 6900"
    "4100 7500 7400 6f00 5300 7500 6200 6d00 6900 7300 7300 6900 6f00 6e00 7300"
    "01000000";

// Command 2: HKLM, suffix "Ui", value "LanguageLocale", REG_SZ "EN_US" without a terminator
// (10 data bytes, 66 payload bytes), set.
constexpr const char* UI_STRING_HEADER = "42000000 02000000 1f000000 00000000";
constexpr const char* UI_STRING_PAYLOAD =
    "02000080 04000000 1c000000 01000000 0a000000 00000000"
    "5500 6900"
    "4c00 6100 6e00 6700 7500 6100 6700 6500 4c00 6f00 6300 6100 6c00 6500"
    "4500 4e00 5f00 5500 5300";

// Command 2: HKLM, the product key itself, value "B", REG_BINARY 01 02 03, delete.
constexpr const char* PRODUCT_BINARY_HEADER = "1d000000 02000000 1f000000 00000000";
constexpr const char* PRODUCT_BINARY_PAYLOAD =
    "02000080 00000000 02000000 03000000 03000000 01000000"
    "4200"
    "010203";

// Command 3: no payload.
constexpr const char* REGISTER_HEADER = "00000000 03000000 1f000000 00000000";

// Command 4: no payload.
constexpr const char* AGENT_STATUS_HEADER = "00000000 04000000 1f000000 00000000";

// Command 5: mode 0, limit 50, line "line 1", log "main".
constexpr const char* APPEND_LINE_HEADER = "24000000 05000000 1f000000 00000000";
constexpr const char* APPEND_LINE_PAYLOAD =
    "00000000 32000000 0c000000 08000000"
    "6c00 6900 6e00 6500 2000 3100"
    "6d00 6100 6900 6e00";

// Command 6: mode 0, limit 50, no line, log "main".
constexpr const char* DELETE_LOG_HEADER = "18000000 06000000 1f000000 00000000";
constexpr const char* DELETE_LOG_PAYLOAD =
    "00000000 32000000 00000000 08000000"
    "6d00 6100 6900 6e00";

// Command 6: mode 0, no limit, no line, no name: every log.
constexpr const char* DELETE_ALL_LOGS_HEADER = "10000000 06000000 1f000000 00000000";
constexpr const char* DELETE_ALL_LOGS_PAYLOAD = "00000000 00000000 00000000 00000000";

// The bytes of a hex text; spaces are skipped.
inline std::vector<std::uint8_t> hexBytes(const std::string& hex) {
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace kerneltest::watcherbytes
