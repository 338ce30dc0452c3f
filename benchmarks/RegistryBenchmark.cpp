// How fast the registry answers a value query and takes a value write: RegQueryValueExW and
// RegSetValueExW on a key of a test machine, served by its daemon from the machine's SQLite store.
// Beside them, in the same run, the yardsticks: a bare request from this process to a partner
// process that holds the same store open and answers from one prepared statement, for a query, and
// writes durably in one transaction of its own, for a write.
//
//     bench_registry [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/Errors.h"
#include "os/Registry.h"
#include "support/TestMachine.h"

namespace {

constexpr const char* SERVE_STORE = "--serve-store";
constexpr const wchar_t* KEY_PATH = L"SOFTWARE\\Bench";
constexpr const wchar_t* VALUE_NAME = L"BenchValue";
// The name as the store keeps it for finding: mapped to upper case.
constexpr const char* VALUE_FOLDED = "BENCHVALUE";
constexpr char QUERY = 'q';
constexpr char WRITE = 'w';

// The key and its value, made through the layer so that the daemon's store holds them.
class BenchKey {
public:
    BenchKey() {
        os::DWORD disposition = 0;
        opened_ = os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, KEY_PATH, 0, nullptr, 0, os::KEY_ALL_ACCESS, nullptr,
                                      &key_, &disposition) == os::ERROR_SUCCESS &&
                  set(1) == os::ERROR_SUCCESS;
    }
    ~BenchKey() {
        if (key_ != nullptr) os::RegCloseKey(key_);
    }
    BenchKey(const BenchKey&) = delete;
    BenchKey& operator=(const BenchKey&) = delete;

    bool opened() const { return opened_; }
    os::LONG set(os::DWORD number) {
        return os::RegSetValueExW(key_, VALUE_NAME, 0, os::REG_DWORD, reinterpret_cast<const os::BYTE*>(&number),
                                  sizeof number);
    }
    os::LONG query(os::DWORD& number) {
        os::DWORD type = 0;
        os::DWORD size = sizeof number;
        return os::RegQueryValueExW(key_, VALUE_NAME, nullptr, &type, reinterpret_cast<os::BYTE*>(&number), &size);
    }

private:
    os::HKEY key_ = nullptr;
    bool opened_ = false;
};

void registryQuery(benchmark::State& state) {
    testsupport::TestMachine machine;
    BenchKey key;
    if (!key.opened()) {
        state.SkipWithError("the key could not be made");
        return;
    }
    for (auto _ : state) {
        os::DWORD number = 0;
        if (key.query(number) != os::ERROR_SUCCESS) {
            state.SkipWithError("a query failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void registryWrite(benchmark::State& state) {
    testsupport::TestMachine machine;
    BenchKey key;
    if (!key.opened()) {
        state.SkipWithError("the key could not be made");
        return;
    }
    os::DWORD number = 0;
    for (auto _ : state) {
        if (key.set(++number) != os::ERROR_SUCCESS) {
            state.SkipWithError("a write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The bare partner's store: the same database file, its value found by one prepared statement and
// written by another inside a durable transaction.
class BareStore {
public:
    explicit BareStore(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return;
        sqlite3_busy_timeout(database_, 10000);
        sqlite3_exec(database_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        ready_ = prepare("SELECT type, data FROM key_values WHERE folded=?1", select_) &&
                 prepare("BEGIN IMMEDIATE", begin_) &&
                 prepare("UPDATE key_values SET data=?1 WHERE folded=?2", update_) && prepare("COMMIT", commit_);
    }
    ~BareStore() {
        for (sqlite3_stmt* statement : {select_, begin_, update_, commit_}) sqlite3_finalize(statement);
        sqlite3_close(database_);
    }
    BareStore(const BareStore&) = delete;
    BareStore& operator=(const BareStore&) = delete;

    bool ready() const { return ready_; }

    std::string query() {
        sqlite3_bind_text(select_, 1, VALUE_FOLDED, -1, SQLITE_STATIC);
        std::string data;
        if (sqlite3_step(select_) == SQLITE_ROW)
            data.assign(static_cast<const char*>(sqlite3_column_blob(select_, 1)),
                        static_cast<std::size_t>(sqlite3_column_bytes(select_, 1)));
        sqlite3_reset(select_);
        return data;
    }

    bool write(const std::string& data) {
        sqlite3_bind_blob(update_, 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        sqlite3_bind_text(update_, 2, VALUE_FOLDED, -1, SQLITE_STATIC);
        bool written = run(begin_) && run(update_) && run(commit_);
        if (!written) sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        return written;
    }

private:
    bool prepare(const char* sql, sqlite3_stmt*& out) {
        return sqlite3_prepare_v2(database_, sql, -1, &out, nullptr) == SQLITE_OK;
    }
    static bool run(sqlite3_stmt* statement) {
        bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    sqlite3* database_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    bool ready_ = false;
};

// A bare frame: a 32-bit byte count in host order, then the body, sent in one call.
bool sendFrame(int socket, const std::string& body) {
    std::string frame(sizeof(std::uint32_t), '\0');
    const auto size = static_cast<std::uint32_t>(body.size());
    std::memcpy(frame.data(), &size, sizeof size);
    frame += body;
    return ::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

bool receiveAll(int socket, char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t got = ::recv(socket, data + done, size - done, 0);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool receiveFrame(int socket, std::string& body) {
    std::uint32_t size = 0;
    if (!receiveAll(socket, reinterpret_cast<char*>(&size), sizeof size)) return false;
    body.resize(size);
    return receiveAll(socket, body.data(), size);
}

// The bare partner: the end of a socket pair it inherited as descriptor `argument`; a query frame
// is answered with the value's data, a write frame after its transaction is committed.
int serveStore(const std::string& databasePath, int socket) {
    BareStore store(databasePath);
    if (!store.ready()) return 1;
    std::string request;
    while (receiveFrame(socket, request)) {
        std::string answer;
        if (!request.empty() && request[0] == WRITE)
            answer = store.write(request.substr(1)) ? "1" : "0";
        else
            answer = store.query();
        if (!sendFrame(socket, answer)) return 1;
    }
    return 0;
}

// A partner answering on one end of a socket pair, the other end kept here.
class BarePartner {
public:
    explicit BarePartner(const std::string& databasePath) {
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
        socket_ = ends[0];
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ends[0]);
            ::execl("/proc/self/exe", "bench_registry", SERVE_STORE, databasePath.c_str(),
                    std::to_string(ends[1]).c_str(), nullptr);
            ::_exit(1);
        }
        ::close(ends[1]);
    }
    ~BarePartner() {
        if (socket_ >= 0) ::close(socket_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    BarePartner(const BarePartner&) = delete;
    BarePartner& operator=(const BarePartner&) = delete;

    bool request(char kind, const std::string& data, std::string& answer) {
        return sendFrame(socket_, std::string(1, kind) + data) && receiveFrame(socket_, answer);
    }

private:
    int socket_ = -1;
    pid_t pid_ = -1;
};

void bareQuery(benchmark::State& state) {
    testsupport::TestMachine machine;
    BenchKey key;
    BarePartner partner(machine.hostPath("registry.db"));
    std::string answer;
    if (!key.opened() || !partner.request(QUERY, std::string(), answer) || answer.size() != sizeof(os::DWORD)) {
        state.SkipWithError("the partner did not answer");
        return;
    }
    for (auto _ : state) {
        if (!partner.request(QUERY, std::string(), answer)) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void bareWrite(benchmark::State& state) {
    testsupport::TestMachine machine;
    BenchKey key;
    BarePartner partner(machine.hostPath("registry.db"));
    std::string answer;
    if (!key.opened() || !partner.request(QUERY, std::string(), answer)) {
        state.SkipWithError("the partner did not answer");
        return;
    }
    os::DWORD number = 0;
    for (auto _ : state) {
        ++number;
        if (!partner.request(WRITE, std::string(reinterpret_cast<const char*>(&number), sizeof number), answer) ||
            answer != "1") {
            state.SkipWithError("a write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(registryQuery)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareQuery)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(registryWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], SERVE_STORE) == 0) return serveStore(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
