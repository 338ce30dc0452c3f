// The logger against spdlog, its yardstick, in the same run, for a short message and a
// 200-character one:
// - one thread: the cost of one record made and written to disk on the caller's thread (the
//   record filled, its line composed, converted and written and the file flushed), beside
//   spdlog's synchronous logger writing the same line;
// - end to end: records per second into the boot log, from the call that logs a record to its line
//   on disk, beside spdlog's asynchronous logger.
//
//     bench_logger [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "os/Text.h"
#include "utility/BootLog.h"
#include "utility/LogLevels.h"
#include "utility/LogRecord.h"
#include "utility/Logger.h"

namespace {

namespace fs = std::filesystem;

const std::wstring SHORT_MESSAGE = L"FileSystem::removeFile OK: name=C:\\x.";
const std::wstring LONG_MESSAGE(200, L'm');

// A fresh folder for each run's files, removed afterwards.
class RunFolder {
public:
    RunFolder() : path_(fs::temp_directory_path() / ("kwz-bench-" + std::to_string(counter_++))) {
        fs::create_directories(path_);
    }
    ~RunFolder() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The same file as the system names it: the host's files are drive Z:.
    std::wstring windowsFile(const std::string& name) const {
        std::wstring path = os::utf8ToWide("Z:" + file(name));
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// The settings of a boot log in the folder that never rolls over during a run.
vq::BootLogSettings bootLogSettings(const RunFolder& folder) {
    vq::BootLogSettings settings;
    settings.path = folder.windowsFile("bench_boot.log");
    settings.maxSize = 0;
    return settings;
}

// spdlog's line for the boot log's two: the same pieces, flushed after each line as the boot log is.
template <class Logger>
void likeTheBootLog(Logger& logger) {
    logger->set_pattern("%a %b %d %H:%M:%S.%e %Y [%#] 9.0.0.979 R\nPID:%P,TID:%t,%l:%v");
    logger->flush_on(spdlog::level::info);
}

// One record after the other on the calling thread: filled as the logger fills it, then written by
// the boot log as the logger thread writes it.
void bootLogOneThread(benchmark::State& state, const std::wstring& message) {
    RunFolder folder;
    vq::BootLog log(bootLogSettings(folder));
    log.attach();
    vq::LogRecord record;
    for (auto _ : state) {
        record.set(message, vq::LOG_INFO, 0, 0);
        log.writeRecord(record);
    }
    state.SetItemsProcessed(state.iterations());
}

void spdlogSync(benchmark::State& state, const std::wstring& message) {
    RunFolder folder;
    const std::string narrow = os::wideToUtf8(message);
    auto logger = spdlog::basic_logger_mt("bench-sync", folder.file("spdlog.log"));
    likeTheBootLog(logger);
    for (auto _ : state) logger->info(narrow);
    state.SetItemsProcessed(state.iterations());
    spdlog::drop("bench-sync");
}

// The boot log of a logger of its own, sized so that it never rolls over during a run.
void bootLog(benchmark::State& state, const std::wstring& message) {
    RunFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        auto logger = std::make_unique<vq::Logger>(std::make_unique<vq::BootLog>(bootLogSettings(folder)));
        const auto records = static_cast<int>(state.range(0));
        state.ResumeTiming();
        for (int i = 0; i < records; ++i) logger->log(logger->makeRecord(message, vq::LOG_INFO, 0, 0));
        logger.reset();  // every record written and flushed
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same two-line record through spdlog's asynchronous logger.
void spdlogAsync(benchmark::State& state, const std::wstring& message) {
    RunFolder folder;
    const std::string narrow = os::wideToUtf8(message);
    for (auto _ : state) {
        state.PauseTiming();
        spdlog::init_thread_pool(8192, 1);
        auto logger = spdlog::basic_logger_mt<spdlog::async_factory>("bench", folder.file("spdlog.log"));
        likeTheBootLog(logger);
        const auto records = static_cast<int>(state.range(0));
        state.ResumeTiming();
        for (int i = 0; i < records; ++i) logger->info(narrow);
        logger.reset();
        spdlog::shutdown();  // the thread pool writes what is queued and ends
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int RECORDS_PER_RUN = 20000;

// Each figure beside its yardstick.
BENCHMARK_CAPTURE(bootLogOneThread, short, SHORT_MESSAGE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(spdlogSync, short, SHORT_MESSAGE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bootLogOneThread, chars200, LONG_MESSAGE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(spdlogSync, chars200, LONG_MESSAGE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bootLog, short, SHORT_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(spdlogAsync, short, SHORT_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bootLog, chars200, LONG_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(spdlogAsync, chars200, LONG_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
