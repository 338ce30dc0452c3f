// Records per second into the boot log, from the call that logs a record to its line on disk, for
// a short message and a 200-character one; and the same lines through spdlog's asynchronous logger
// in the same run, as the yardstick.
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

// The boot log of a logger of its own, sized so that it never rolls over during a run.
void bootLog(benchmark::State& state, const std::wstring& message) {
    RunFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        vq::BootLogSettings settings;
        settings.path = folder.windowsFile("bench_boot.log");
        settings.maxSize = 0;
        auto logger = std::make_unique<vq::Logger>(std::make_unique<vq::BootLog>(settings));
        const auto records = static_cast<int>(state.range(0));
        state.ResumeTiming();
        for (int i = 0; i < records; ++i) logger->log(logger->makeRecord(message, vq::LOG_INFO, 0, 0));
        logger.reset();  // every record written and flushed
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same two-line record through spdlog's asynchronous logger, flushed after each line as the
// boot log is.
void spdlogAsync(benchmark::State& state, const std::wstring& message) {
    RunFolder folder;
    const std::string narrow = os::wideToUtf8(message);
    for (auto _ : state) {
        state.PauseTiming();
        spdlog::init_thread_pool(8192, 1);
        auto logger = spdlog::basic_logger_mt<spdlog::async_factory>("bench", folder.file("spdlog.log"));
        logger->set_pattern("%a %b %d %H:%M:%S.%e %Y [%#] 9.0.0.979 R\nPID:%P,TID:%t,%l:%v");
        logger->flush_on(spdlog::level::info);
        const auto records = static_cast<int>(state.range(0));
        state.ResumeTiming();
        for (int i = 0; i < records; ++i) logger->info(narrow);
        logger.reset();
        spdlog::shutdown();  // the thread pool writes what is queued and ends
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int RECORDS_PER_RUN = 20000;

BENCHMARK_CAPTURE(bootLog, short, SHORT_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bootLog, chars200, LONG_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(spdlogAsync, short, SHORT_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(spdlogAsync, chars200, LONG_MESSAGE)->Arg(RECORDS_PER_RUN)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
