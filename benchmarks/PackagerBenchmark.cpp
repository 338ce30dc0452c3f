// Packing and reading the largest list message the tray program receives, next to a plain copy
// of the same number of bytes.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Kernel/AgentMessages.h"
#include "Kernel/MessageFactory.h"

namespace {

// The tray program reads each message into a buffer of this size.
constexpr std::uint32_t kReaderBuffer = 128 * 1024;

// A configuration message with as many characteristics as fit in the reader's buffer.
vq::ConfigDataMsgStruct largestConfigData() {
    vq::ConfigDataMsgStruct message;
    message.behaviourCount = 40;
    for (;;) {
        vq::CharacteristicDescriptionStruct element;
        element.text1 = L"Characteristic " + std::to_wstring(message.elements.size());
        element.text2 = L"Writes to the start-up entries of another program's registry key";
        element.number1 = static_cast<std::uint32_t>(message.elements.size() % 3);
        element.text3 = L"behaviour";
        message.elements.push_back(element);
        if (message.serialize(vq::SerializeMode::Size) > kReaderBuffer) {
            message.elements.pop_back();
            break;
        }
    }
    message.characteristicCount = static_cast<std::uint32_t>(message.elements.size());
    return message;
}

std::vector<std::uint8_t> packedBytes(vq::Container& message) {
    const std::uint32_t length = message.pack();
    return std::vector<std::uint8_t>(message.getBuffer(), message.getBuffer() + length);
}

void packLargestList(benchmark::State& state) {
    vq::ConfigDataMsgStruct message = largestConfigData();
    std::uint32_t length = 0;
    for (auto _ : state) {
        length = message.pack();
        benchmark::DoNotOptimize(message.getBuffer());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
    state.counters["bytes"] = length;
}

void readLargestList(benchmark::State& state) {
    vq::ConfigDataMsgStruct sent = largestConfigData();
    const std::vector<std::uint8_t> bytes = packedBytes(sent);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (auto _ : state) {
        auto message = vq::createMessage(bytes.data(), length);
        benchmark::DoNotOptimize(message.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
    state.counters["bytes"] = length;
}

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

BENCHMARK(packLargestList);
BENCHMARK(readLargestList);
BENCHMARK(copySameSize);

BENCHMARK_MAIN();
