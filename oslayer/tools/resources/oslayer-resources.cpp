// oslayer-resources: the resource compiler of the machine's programs. A program built here is a host
// program, not a PE image; what a Windows program carries in its resource section it carries in a
// section of the same name and layout (ResourceWriter.h), which the layer's version library reads
// as it reads a PE image's. This tool writes that section's bytes for the build to put into the
// program:
//
//   oslayer-resources OUTPUT ICON VERSION NAME=TEXT...
//
// ICON is an icon file, the program's icon; VERSION (a.b.c.d) is its file and product version, in
// the fixed information and as the texts FileVersion and ProductVersion; each NAME=TEXT adds a text
// to the version's English (United States, Unicode) string table. Exit status 0 done, 1 failed, 2
// bad command line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceWriter.h"
#include "os/Text.h"

namespace {

using namespace os::resources;

// The program's icon group: the first the shell finds, as an application's main icon is.
constexpr std::uint16_t ICON_GROUP_ID = 1;
constexpr std::uint16_t FIRST_ICON_ID = 1;
constexpr std::uint16_t VERSION_ID = 1;
// The section lies at no address of its own: its data entries count from its start.
constexpr std::uint32_t SECTION_ADDRESS = 0;

bool parseVersion(const std::string& text, VersionNumber& version) {
    std::istringstream in(text);
    char dot = 0;
    unsigned long parts[4] = {};
    in >> parts[0] >> dot;
    for (int i = 1; i < 4 && dot == '.'; ++i) {
        in >> parts[i];
        if (i < 3) in >> dot;
    }
    if (!in || in.peek() != EOF || dot != '.') return false;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] > 0xFFFF) return false;
        version[i] = static_cast<std::uint16_t>(parts[i]);
    }
    return true;
}

int fail(const std::string& problem) {
    std::fprintf(stderr, "oslayer-resources: %s\n", problem.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: oslayer-resources OUTPUT ICON VERSION NAME=TEXT...\n");
        return 2;
    }
    VersionNumber version{};
    if (!parseVersion(argv[3], version)) {
        std::fprintf(stderr, "oslayer-resources: %s is not a version a.b.c.d\n", argv[3]);
        return 2;
    }
    const std::wstring versionText = os::utf8ToWide(argv[3]);
    VersionStringTable table{LANGUAGE_ENGLISH_US, CODE_PAGE_UNICODE, {{L"FileVersion", versionText}}};
    for (int i = 4; i < argc; ++i) {
        const std::string value = argv[i];
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "oslayer-resources: %s is not NAME=TEXT\n", argv[i]);
            return 2;
        }
        table.values.emplace_back(os::utf8ToWide(value.substr(0, equals)), os::utf8ToWide(value.substr(equals + 1)));
    }
    table.values.emplace_back(L"ProductVersion", versionText);

    std::ifstream iconFile(argv[2], std::ios::binary);
    const std::string icon((std::istreambuf_iterator<char>(iconFile)), std::istreambuf_iterator<char>());
    if (!iconFile.good() && !iconFile.eof()) return fail(std::string("cannot read ") + argv[2]);
    std::vector<Resource> resources;
    if (!iconGroup(icon, ICON_GROUP_ID, FIRST_ICON_ID, LANGUAGE_ENGLISH_US, resources))
        return fail(std::string(argv[2]) + " is not an icon file");
    resources.push_back(
        Resource{RT_VERSION, VERSION_ID, LANGUAGE_ENGLISH_US, versionResource(version, version, {table})});

    const std::string section = resourceSection(std::move(resources), SECTION_ADDRESS);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(section.data(), static_cast<std::streamsize>(section.size()));
    out.close();
    if (!out) return fail(std::string("cannot write ") + argv[1]);
    return 0;
}
