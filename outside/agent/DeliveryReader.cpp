/*
 * Reads one open of the command device as a sequence of message records. It expects a challenge
 * record whose 16-byte body becomes the authenticator, then a command record whose body is kept,
 * and then the writer must close. Each record starts with a six-byte head of kind, a zero word and
 * body length, all little-endian, which takeBody checks. The first failure is stored as the
 * problem, and complete stays false.
 */
#include "agent/DeliveryReader.h"

#include <algorithm>
#include <optional>

#include "os/Errors.h"
#include "os/Files.h"

namespace agent {

namespace {

constexpr std::uint16_t CHALLENGE_KIND = 1;
constexpr std::uint16_t COMMAND_KIND = 2;
constexpr std::size_t HEAD_BYTES = 6;
// Also the size of each read, so bodies of up to 0x10000 - 6 bytes are accepted.
constexpr std::size_t LARGEST_RECORD = 0x10000;

std::uint16_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The next record, or nothing once the writer has closed. A record larger than any the agent takes
// is read whole all the same, so that it shows as too large.
std::optional<std::vector<std::uint8_t>> nextRecord(os::HANDLE writer) {
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> buffer(LARGEST_RECORD);
    for (;;) {
        os::DWORD count = 0;
        // When a message is longer than the buffer, ReadFile fails with ERROR_MORE_DATA, and the
        // loop keeps appending until the rest arrives.
        const bool whole = os::ReadFile(writer, buffer.data(), static_cast<os::DWORD>(buffer.size()), &count, nullptr);
        record.insert(record.end(), buffer.begin(), buffer.begin() + count);
        if (whole) return record;
        // Any other failure, including the writer having closed, means there is no further record.
        if (os::GetLastError() != os::ERROR_MORE_DATA) return std::nullopt;
    }
}

// The body of a record of `kind`, or a problem.
bool takeBody(const std::vector<std::uint8_t>& record, std::uint16_t kind, std::vector<std::uint8_t>& body,
              std::string& problem) {
    if (record.size() < HEAD_BYTES || record.size() > LARGEST_RECORD) {
        problem = "record of " + std::to_string(record.size()) + " bytes";
        return false;
    }
    if (word(record, 0) != kind || word(record, 2) != 0) {
        problem = "record of kind " + std::to_string(word(record, 0)) + " where kind " + std::to_string(kind) +
                  " belongs";
        return false;
    }
    // For example, a 22-byte challenge record must carry 16 in this word.
    if (word(record, 4) != record.size() - HEAD_BYTES) {
        problem = "record length " + std::to_string(word(record, 4)) + " for a body of " +
                  std::to_string(record.size() - HEAD_BYTES) + " bytes";
        return false;
    }
    body.assign(record.begin() + HEAD_BYTES, record.end());
    return true;
}

}  // namespace

Delivery readDelivery(os::HANDLE writer) {
    Delivery delivery;
    std::optional<std::vector<std::uint8_t>> challenge = nextRecord(writer);
    if (!challenge) {
        delivery.problem = "no challenge";
        return delivery;
    }
    std::vector<std::uint8_t> body;
    if (!takeBody(*challenge, CHALLENGE_KIND, body, delivery.problem)) return delivery;
    // The body must be exactly the 16 bytes of an MD5 authenticator.
    if (body.size() != delivery.authenticator.size()) {
        delivery.problem = "challenge of " + std::to_string(body.size()) + " bytes";
        return delivery;
    }
    std::copy(body.begin(), body.end(), delivery.authenticator.begin());

    std::optional<std::vector<std::uint8_t>> command = nextRecord(writer);
    if (!command) {
        delivery.problem = "no command after the challenge";
        return delivery;
    }
    if (!takeBody(*command, COMMAND_KIND, delivery.command, delivery.problem)) return delivery;
    // Reading only returns nothing once the writer closes, so any third record means a second
    // command was sent in the same open.
    if (nextRecord(writer)) {
        delivery.problem = "more than one command in one open";
        return delivery;
    }
    delivery.complete = true;
    return delivery;
}

}  // namespace agent
