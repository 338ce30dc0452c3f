// Packing and reading the largest list message the tray program receives, each beside its
// yardstick in the same run: a hand-written encoder that produces the same bytes, and a
// hand-written decoder that reads them into the same texts and numbers; and a plain copy of as
// many bytes.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Kernel/AgentMessages.h"
#include "Kernel/MessageFactory.h"
#include "os/ByteOrder.h"

namespace {

// The tray program reads each message into a buffer of this size.
constexpr std::uint32_t kReaderBuffer = 128 * 1024;

// A configuration message with as many characteristics as fit in the reader's buffer.
vq::ConfigDataMsgStruct largestConfigData() {
    vq::ConfigDataMsgStruct message;
    message.behaviourCount = 40;
    // Grows the list one element at a time and measures the whole message with SerializeMode::Size
    // after each push. The first element that takes the size past kReaderBuffer is popped again,
    // so the result is the longest list whose packed size is at most 128 KiB. Sizing runs once per
    // benchmark, outside the timed loops.
    for (;;) {
        vq::CharacteristicDescriptionStruct element;
        element.text1 = L"Characteristic " + std::to_wstring(message.elements.size());
        element.text2 = L"Writes to the start-up entries of another program's registry key";
        // Cycles through 0, 1, 2 by position; for example, element 4 gets 1.
        element.number1 = static_cast<std::uint32_t>(message.elements.size() % 3);
        element.text3 = L"behaviour";
        message.elements.push_back(element);
        if (message.serialize(vq::SerializeMode::Size) > kReaderBuffer) {
            message.elements.pop_back();
            break;
        }
    }
    // Set only after the loop, so it matches the trimmed list rather than any count seen while
    // sizing.
    message.characteristicCount = static_cast<std::uint32_t>(message.elements.size());
    return message;
}

std::vector<std::uint8_t> packedBytes(vq::Container& message) {
    // pack() returns the packed length. Only that many bytes of the message's buffer are copied,
    // and the copy outlives later packs of the same message.
    const std::uint32_t length = message.pack();
    return std::vector<std::uint8_t>(message.getBuffer(), message.getBuffer() + length);
}

// The yardsticks: the message's layout written out by hand, in one pass over a buffer large enough
// for it, and read back the same way. Texts are UTF-16LE with a byte count in front.
class HandEncoder {
public:
    explicit HandEncoder(std::uint8_t* out) : out_(out), next_(out) {}
    void u16(std::uint16_t value) { next_ = store(next_, value); }
    void u32(std::uint32_t value) { next_ = store(next_, value); }
    // Leaves four bytes for the prefix, writes the code units after them, then back-fills the
    // prefix with their length in bytes. L"behaviour" is 9 units, so the prefix is 18 and next_
    // moves 22 bytes. A code above 0xFFFF becomes a surrogate pair: 0x1F600 is written as 0xD83D
    // then 0xDE00.
    void text(const std::wstring& text) {
        std::uint8_t* units = next_ + 4;
        std::uint8_t* end = units;
        for (wchar_t c : text) {
            const auto code = static_cast<std::uint32_t>(c);
            if (code < 0x10000) {
                end = store(end, static_cast<std::uint16_t>(code));
            } else {
                end = store(end, static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
                end = store(end, static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
            }
        }
        store(next_, static_cast<std::uint32_t>(end - units));
        next_ = end;
    }
    // Bytes written since construction.
    std::size_t size() const { return static_cast<std::size_t>(next_ - out_); }

private:
    template <class Integer>
    static std::uint8_t* store(std::uint8_t* at, Integer value) {
        os::storeLittleEndian(at, value);
        return at + sizeof value;
    }
    std::uint8_t* out_;
    std::uint8_t* next_;
};

// The write order must match the packager's layout field for field. encodeLargestListByHand
// compares the bytes before timing anything. The list's own length is written separately from
// characteristicCount.
std::size_t encodeByHand(const vq::ConfigDataMsgStruct& message, std::uint8_t* out) {
    HandEncoder encoder(out);
    encoder.u16(message.getVersion());
    encoder.u16(message.getSenderId());
    encoder.u16(message.getType());
    encoder.u32(message.behaviourCount);
    encoder.u32(message.characteristicCount);
    encoder.u16(message.number1);
    encoder.u32(static_cast<std::uint32_t>(message.elements.size()));
    for (const vq::CharacteristicDescriptionStruct& element : message.elements) {
        encoder.text(element.text1);
        encoder.text(element.text2);
        encoder.u32(element.number1);
        encoder.text(element.text3);
    }
    return encoder.size();
}

struct HandCharacteristic {
    std::wstring text1;
    std::wstring text2;
    std::uint32_t number1 = 0;
    std::wstring text3;
};

struct HandConfigData {
    std::uint16_t version = 0, senderId = 0, type = 0;
    std::uint32_t behaviourCount = 0, characteristicCount = 0;
    std::uint16_t number1 = 0;
    std::vector<HandCharacteristic> elements;
};

// Reads what encodeByHand wrote; the bytes are known to be well formed, so it checks nothing.
class HandDecoder {
public:
    explicit HandDecoder(const std::uint8_t* in) : next_(in) {}
    std::uint16_t u16() { return load<std::uint16_t>(); }
    std::uint32_t u32() { return load<std::uint32_t>(); }
    std::wstring text() {
        // The prefix is a byte count, so halving it gives code units. The string is first sized
        // for one character per unit. A surrogate pair consumes two units but fills one slot, so
        // the string is trimmed afterwards. For example, 4 bytes holding one pair give units 2 and
        // a final length of 1.
        const std::uint32_t units = u32() / 2;
        std::wstring text(units, L'\0');
        wchar_t* out = text.data();
        for (std::uint32_t i = 0; i < units; ++i) {
            std::uint32_t code = os::loadLittleEndian<std::uint16_t>(next_ + 2 * i);
            // A high surrogate in the last unit has no partner to combine with and is stored as it
            // is.
            if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
                code = 0x10000 + ((code - 0xD800) << 10) + (os::loadLittleEndian<std::uint16_t>(next_ + 2 * ++i) - 0xDC00);
            }
            *out++ = static_cast<wchar_t>(code);
        }
        text.resize(static_cast<std::size_t>(out - text.data()));
        // Advances past every unit read, whatever number of characters they became.
        next_ += 2 * units;
        return text;
    }

private:
    template <class Integer>
    Integer load() {
        const auto value = os::loadLittleEndian<Integer>(next_);
        next_ += sizeof value;
        return value;
    }
    const std::uint8_t* next_;
};

// Reads the fields in encodeByHand's order. The list length comes from the bytes themselves and
// drives both the reserve and the loop.
HandConfigData decodeByHand(const std::uint8_t* in) {
    HandDecoder decoder(in);
    HandConfigData message;
    message.version = decoder.u16();
    message.senderId = decoder.u16();
    message.type = decoder.u16();
    message.behaviourCount = decoder.u32();
    message.characteristicCount = decoder.u32();
    message.number1 = decoder.u16();
    const std::uint32_t count = decoder.u32();
    message.elements.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        HandCharacteristic element;
        element.text1 = decoder.text();
        element.text2 = decoder.text();
        element.number1 = decoder.u32();
        element.text3 = decoder.text();
        message.elements.push_back(std::move(element));
    }
    return message;
}

void packLargestList(benchmark::State& state) {
    vq::ConfigDataMsgStruct message = largestConfigData();
    std::uint32_t length = 0;
    // Packs the same unchanged message on every iteration. The length from the last iteration
    // feeds the throughput figures below.
    for (auto _ : state) {
        length = message.pack();
        benchmark::DoNotOptimize(message.getBuffer());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
    state.counters["bytes"] = length;
}

void encodeLargestListByHand(benchmark::State& state) {
    const vq::ConfigDataMsgStruct message = largestConfigData();
    // pack() is called on a separate copy to get the reference bytes, so that `message` can stay
    // const for the hand encoder.
    vq::ConfigDataMsgStruct packed = message;
    const std::vector<std::uint8_t> expected = packedBytes(packed);
    std::vector<std::uint8_t> out(expected.size());
    // Checks the length first, then every byte, so the figure is never taken for an encoder that
    // writes a different layout.
    if (encodeByHand(message, out.data()) != expected.size() || out != expected) {
        state.SkipWithError("the hand-written encoder does not write the packager's bytes");
        return;
    }
    std::size_t length = 0;
    for (auto _ : state) {
        length = encodeByHand(message, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
    state.counters["bytes"] = static_cast<double>(length);
}

void readLargestList(benchmark::State& state) {
    vq::ConfigDataMsgStruct sent = largestConfigData();
    const std::vector<std::uint8_t> bytes = packedBytes(sent);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // Whatever createMessage returns is destroyed at the end of each iteration, so that
    // destruction falls inside the timed region.
    for (auto _ : state) {
        auto message = vq::createMessage(bytes.data(), length);
        benchmark::DoNotOptimize(message.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
    state.counters["bytes"] = length;
}

void decodeLargestListByHand(benchmark::State& state) {
    vq::ConfigDataMsgStruct sent = largestConfigData();
    const std::vector<std::uint8_t> bytes = packedBytes(sent);
    const HandConfigData read = decodeByHand(bytes.data());
    // Before timing, compares only the element count and the last element's text2 against what was
    // sent.
    if (read.elements.size() != sent.elements.size() || read.elements.back().text2 != sent.elements.back().text2) {
        state.SkipWithError("the hand-written decoder does not read the message");
        return;
    }
    for (auto _ : state) {
        // A fresh HandConfigData is built and destroyed each iteration, which matches the
        // allocation work of the packager's reader.
        HandConfigData message = decodeByHand(bytes.data());
        benchmark::DoNotOptimize(message.elements.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The floor for both directions: moving the same number of bytes with no layout or text handling.
// ClobberMemory keeps the copy from being dropped.
void copySameSize(benchmark::State& state) {
    vq::ConfigDataMsgStruct sent = largestConfigData();
    const std::vector<std::uint8_t> bytes = packedBytes(sent);
    std::vector<std::uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

// Each figure beside its yardstick.
BENCHMARK(packLargestList);
// Registered in the order pack, encode by hand, read, decode by hand, copy, so each figure appears
// next to its yardstick in the report.
BENCHMARK(encodeLargestListByHand);
BENCHMARK(readLargestList);
BENCHMARK(decodeLargestListByHand);
BENCHMARK(copySameSize);

// Supplies main, which parses the benchmark library's flags and runs every registered benchmark.
BENCHMARK_MAIN();
