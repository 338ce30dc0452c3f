/*
 * Reads, checks and writes machine.conf, a text of Key=Value lines describing the Windows computer
 * a machine folder plays. parseMachineConfig collects trimmed pairs, refusing repeats, and hands
 * them to machineConfigFromValues. That function refuses unknown keys, requires WindowsVersion and
 * Architecture, and fills build number and service pack from the last release of that version
 * before optional keys override them. formatMachineConfig writes every key back, and
 * writeMachineConfig replaces the file through a temporary file and a rename.
 */
#include "machine-core/MachineConfig.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "os/Text.h"

namespace os::detail {

namespace {

const char* const KEY_VERSION = "WindowsVersion";
const char* const KEY_BUILD = "BuildNumber";
const char* const KEY_SERVICE_PACK = "ServicePack";
const char* const KEY_ARCHITECTURE = "Architecture";
const char* const KEY_COMPUTER_NAME = "ComputerName";
const char* const KEY_ADMINISTRATORS = "Administrators";
const char* const KEY_FOLDER_QUERIES_FAIL = "ShellFolderQueriesFail";
const char* const KEY_AUTO_START_SERVICES = "AutoStartServices";
const char* const KEY_SCREEN = "Screen";
const char* const KEY_SESSION_NOTIFICATIONS = "SessionNotifications";
// Every key the file may hold; any other key fails the whole parse as unknown rather than being
// ignored.
const std::set<std::string> ALL_KEYS = {KEY_VERSION,        KEY_BUILD,          KEY_SERVICE_PACK,
                                        KEY_ARCHITECTURE,   KEY_COMPUTER_NAME,  KEY_ADMINISTRATORS,
                                        KEY_FOLDER_QUERIES_FAIL, KEY_AUTO_START_SERVICES, KEY_SCREEN,
                                        KEY_SESSION_NOTIFICATIONS};
// A screen smaller than this could not show the system's windows.
constexpr DWORD SMALLEST_SCREEN_SIDE = 200;

// One release's version, build and service pack, used to fill a configuration's defaults.
struct Release {
    DWORD major, minor, build, servicePack;
};
// The last release of each version: 2000 SP4, XP SP3, 2003 SP2, Vista SP2, 7 SP1, 8, 8.1.
constexpr Release LAST_RELEASES[] = {
    {5, 0, 2195, 4}, {5, 1, 2600, 3}, {5, 2, 3790, 2}, {6, 0, 6002, 2},
    {6, 1, 7601, 1}, {6, 2, 9200, 0}, {6, 3, 9600, 0},
};

// Longest NetBIOS computer name.
constexpr std::size_t MAX_COMPUTER_NAME_LENGTH = 15;

// Newlines are not among the blanks because getline has already removed them; "\r" is, so files
// with Windows line ends parse too.
std::string trim(const std::string& text) {
    const char* blanks = " \t\r";
    std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return std::string();
    // For "  a b ", begin is 2 and the last non-blank is at 4, giving "a b".
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool parseNumber(const std::string& text, DWORD& value) {
    // Allowing at most 10 digits keeps stoull from overflowing, and the range check then refuses
    // values above 4294967295, such as 4294967296. Signs, blanks and empty text are refused, and
    // `value` is written only on success.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long long parsed = std::stoull(text);
    if (parsed > 0xFFFFFFFFull) return false;
    value = static_cast<DWORD>(parsed);
    return true;
}

bool parseYesNo(const std::string& text, bool& value) {
    // Only the lowercase words count; "Yes" or "1" are malformed.
    if (text == "yes")
        value = true;
    else if (text == "no")
        value = false;
    else
        return false;
    return true;
}

// Computer names are letters, digits and hyphens, as Windows accepts them for the NetBIOS name.
bool validComputerName(const std::wstring& name) {
    if (name.empty() || name.size() > MAX_COMPUTER_NAME_LENGTH) return false;
    for (wchar_t c : name)
        if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-'))
            return false;
    return true;
}

// Empty items are dropped, so "a,, b ," gives a and b.
std::vector<std::wstring> splitList(const std::string& text) {
    std::vector<std::wstring> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        item = trim(item);
        if (!item.empty()) items.push_back(utf8ToWide(item));
    }
    return items;
}

bool parseScreen(const std::string& text, DWORD& width, DWORD& height) {
    std::size_t x = text.find('x');
    // Splits at the first 'x', so "1280x800" gives 1280 by 800, while "1280x800x2" fails because
    // "800x2" is not a number. Sides under 200 are refused after width and height have already
    // been written.
    return x != std::string::npos && parseNumber(text.substr(0, x), width) && parseNumber(text.substr(x + 1), height) &&
           width >= SMALLEST_SCREEN_SIDE && height >= SMALLEST_SCREEN_SIDE;
}

bool parseWindowsVersion(const std::string& text, DWORD& major, DWORD& minor) {
    std::size_t dot = text.find('.');
    // "5.1" gives 5 and 1. "6" and "6." fail, and so does "6.1.2", because "1.2" is not a number.
    return dot != std::string::npos && parseNumber(text.substr(0, dot), major) &&
           parseNumber(text.substr(dot + 1), minor);
}

bool parseArchitecture(const std::string& text, Architecture& architecture) {
    if (text == "x86")
        architecture = Architecture::X86;
    else if (text == "x64")
        architecture = Architecture::X64;
    else
        return false;
    return true;
}

std::string configPath(const std::string& machineFolder) { return machineFolder + "/" + MACHINE_CONFIG_FILE; }

constexpr MachineConfigError::Fault MALFORMED = MachineConfigError::Fault::Malformed;

// `requirement` is used only for Malformed; the other faults name the key alone.
std::string faultText(MachineConfigError::Fault fault, const std::string& name, const std::string& requirement) {
    switch (fault) {
        case MachineConfigError::Fault::Unknown: return "unknown key " + name;
        case MachineConfigError::Fault::Missing: return "missing " + name;
        case MachineConfigError::Fault::Malformed: break;
    }
    return name + " must be " + requirement;
}

}  // namespace

// A version not in the table keeps build 0 and service pack 0, while 6.1 gets build 7601 and
// service pack 1. All other fields keep MachineConfig's defaults.
MachineConfig defaultMachineConfig(DWORD majorVersion, DWORD minorVersion, Architecture architecture) {
    MachineConfig config;
    config.majorVersion = majorVersion;
    config.minorVersion = minorVersion;
    config.buildNumber = 0;
    config.servicePack = 0;
    for (const Release& release : LAST_RELEASES) {
        if (release.major == majorVersion && release.minor == minorVersion) {
            config.buildNumber = release.build;
            config.servicePack = release.servicePack;
        }
    }
    config.architecture = architecture;
    return config;
}

MachineConfigError::MachineConfigError(const std::string& key, Fault fault, const std::string& requirement)
    : std::runtime_error(faultText(fault, key, requirement)), key(key), fault_(fault), requirement_(requirement) {}

std::string MachineConfigError::describe(const std::string& name) const { return faultText(fault_, name, requirement_); }

MachineConfig machineConfigFromValues(const std::map<std::string, std::string>& values) {
    for (const auto& entry : values)
        if (ALL_KEYS.count(entry.first) == 0) throw MachineConfigError(entry.first, MachineConfigError::Fault::Unknown);
    // take gives null for an absent key, so optional keys keep their defaults; require turns
    // absence into a Missing error.
    auto take = [&values](const char* key) -> const std::string* {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    };
    auto require = [&take](const char* key) -> const std::string& {
        const std::string* value = take(key);
        if (value == nullptr) throw MachineConfigError(key, MachineConfigError::Fault::Missing);
        return *value;
    };
    DWORD major = 0, minor = 0;
    // Version and architecture are read first because they choose the defaults that the optional
    // keys below may override.
    if (!parseWindowsVersion(require(KEY_VERSION), major, minor))
        throw MachineConfigError(KEY_VERSION, MALFORMED, "major.minor, as 5.1");
    Architecture architecture;
    if (!parseArchitecture(require(KEY_ARCHITECTURE), architecture))
        throw MachineConfigError(KEY_ARCHITECTURE, MALFORMED, "x86 or x64");
    MachineConfig config = defaultMachineConfig(major, minor, architecture);

    // A BuildNumber or ServicePack given in the file replaces the release's default.
    if (const std::string* build = take(KEY_BUILD); build && !parseNumber(*build, config.buildNumber))
        throw MachineConfigError(KEY_BUILD, MALFORMED, "a number");
    if (const std::string* servicePack = take(KEY_SERVICE_PACK);
        servicePack && !parseNumber(*servicePack, config.servicePack))
        throw MachineConfigError(KEY_SERVICE_PACK, MALFORMED, "a number");
    if (const std::string* name = take(KEY_COMPUTER_NAME)) {
        // The name is stored before it is checked; on failure the throw discards config anyway.
        config.computerName = utf8ToWide(*name);
        if (!validComputerName(config.computerName))
            throw MachineConfigError(KEY_COMPUTER_NAME, MALFORMED, "1 to 15 letters, digits or hyphens");
    }
    if (const std::string* administrators = take(KEY_ADMINISTRATORS))
        config.administrators = splitList(*administrators);
    if (const std::string* failing = take(KEY_FOLDER_QUERIES_FAIL);
        failing && !parseYesNo(*failing, config.shellFolderQueriesFail))
        throw MachineConfigError(KEY_FOLDER_QUERIES_FAIL, MALFORMED, "yes or no");
    if (const std::string* autoStart = take(KEY_AUTO_START_SERVICES);
        autoStart && !parseYesNo(*autoStart, config.autoStartServices))
        throw MachineConfigError(KEY_AUTO_START_SERVICES, MALFORMED, "yes or no");
    if (const std::string* screen = take(KEY_SCREEN);
        screen && !parseScreen(*screen, config.screenWidth, config.screenHeight))
        throw MachineConfigError(KEY_SCREEN, MALFORMED, "WIDTHxHEIGHT, each at least 200, as 1280x800");
    if (const std::string* notifications = take(KEY_SESSION_NOTIFICATIONS);
        notifications && !parseYesNo(*notifications, config.sessionNotifications))
        throw MachineConfigError(KEY_SESSION_NOTIFICATIONS, MALFORMED, "yes or no");
    return config;
}

MachineConfig parseMachineConfig(const std::string& text, const std::string& origin) {
    std::map<std::string, std::string> values;
    std::map<std::string, int> lines;
    std::stringstream stream(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&origin](int number, const std::string& message) {
        // A number of 0 leaves the line out of the message, as in "path: missing WindowsVersion".
        throw std::runtime_error(origin + (number > 0 ? ":" + std::to_string(number) : std::string()) + ": " + message);
    };
    while (std::getline(stream, line)) {
        ++lineNumber;
        line = trim(line);
        // After trimming, blank lines and lines starting with '#' are skipped as comments.
        if (line.empty() || line[0] == '#') continue;
        std::size_t equals = line.find('=');
        // fail always throws, so a line without '=' never reaches the key handling below.
        if (equals == std::string::npos) fail(lineNumber, "expected Key=Value");
        std::string key = trim(line.substr(0, equals));
        // Keys compare exactly, with case, so a second WindowsVersion line fails with its own line
        // number. A line such as "=x" gives the empty key, which later fails as unknown.
        if (!values.emplace(key, trim(line.substr(equals + 1))).second) fail(lineNumber, "repeated key " + key);
        lines[key] = lineNumber;
    }
    try {
        return machineConfigFromValues(values);
    } catch (const MachineConfigError& error) {
        // A missing key has no line, so its error carries the origin only, while other errors
        // carry the line of their key. Either way the MachineConfigError leaves as a plain
        // std::runtime_error.
        fail(lines.count(error.key) ? lines[error.key] : 0, error.what());
    }
    // Never reached, since fail always throws; it only gives every path a return.
    return MachineConfig();
}

std::string formatMachineConfig(const MachineConfig& config) {
    std::string administrators;
    for (const std::wstring& name : config.administrators) {
        if (!administrators.empty()) administrators += ",";
        administrators += wideToUtf8(name);
    }
    std::ostringstream out;
    // Every key of ALL_KEYS is written, even where its value equals the default, so the file
    // states the whole configuration.
    out << "# The Windows computer this machine folder plays.\n"
        << KEY_VERSION << "=" << config.majorVersion << "." << config.minorVersion << "\n"
        << KEY_BUILD << "=" << config.buildNumber << "\n"
        << KEY_SERVICE_PACK << "=" << config.servicePack << "\n"
        << KEY_ARCHITECTURE << "=" << (config.is64Bit() ? "x64" : "x86") << "\n"
        << KEY_COMPUTER_NAME << "=" << wideToUtf8(config.computerName) << "\n"
        << KEY_ADMINISTRATORS << "=" << administrators << "\n"
        << KEY_FOLDER_QUERIES_FAIL << "=" << (config.shellFolderQueriesFail ? "yes" : "no") << "\n"
        << KEY_AUTO_START_SERVICES << "=" << (config.autoStartServices ? "yes" : "no") << "\n"
        << KEY_SCREEN << "=" << config.screenWidth << "x" << config.screenHeight << "\n"
        << KEY_SESSION_NOTIFICATIONS << "=" << (config.sessionNotifications ? "yes" : "no") << "\n";
    return out.str();
}

MachineConfig readMachineConfig(const std::string& machineFolder) {
    std::string path = configPath(machineFolder);
    // Binary mode keeps each "\r" as read; trim then removes it line by line.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read the machine's configuration");
    std::ostringstream text;
    text << in.rdbuf();
    return parseMachineConfig(text.str(), path);
}

void writeMachineConfig(const std::string& machineFolder, const MachineConfig& config) {
    std::string path = configPath(machineFolder);
    // The text goes to a ".new" file first and is renamed over the old one, so on POSIX a reader
    // sees either the old file or the new one whole.
    std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << formatMachineConfig(config);
        // Flushing before the check lets a failed write show in the stream's state while the file
        // is still open.
        out.flush();
        if (!out) throw std::runtime_error(temporary + ": cannot write the machine's configuration");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno is saved first because remove may change it.
        int error = errno;
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot write the machine's configuration (errno " + std::to_string(error) +
                                 ")");
    }
}

}  // namespace os::detail
