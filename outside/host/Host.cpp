// host: loads a shared library and calls one of its exports with a command line, as the product's
// setup calls `installer` and the outside host program calls `utility`.
//
//   host LIBRARY EXPORT [ARGUMENT...]
//
// The export has the form int EXPORT(int argc, wchar_t** argv). It is looked up under its plain
// name, or failing that under the name the compiler gives a free function of that signature. It
// receives this program's own name as argv[0] and the ARGUMENTs after it; host prints nothing of
// its own and exits with its result (as the host's exit status holds it: the low 8 bits). When the
// library or the export cannot be found, host says so on its standard error and exits with 127.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/Text.h"

namespace {

using Export = int (*)(int, wchar_t**);

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NOT_FOUND = 127;

// The name the compiler gives `int name(int, wchar_t**)` in the global namespace.
std::string decoratedName(const std::string& name) { return "_Z" + std::to_string(name.size()) + name + "iPPw"; }

Export findExport(void* library, const std::string& name) {
    void* found = ::dlsym(library, name.c_str());
    if (found == nullptr) found = ::dlsym(library, decoratedName(name).c_str());
    return reinterpret_cast<Export>(found);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: host LIBRARY EXPORT [ARGUMENT...]\n", stderr);
        return EXIT_USAGE;
    }
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "host: %s\n", ::dlerror());
        return EXIT_NOT_FOUND;
    }
    Export function = findExport(library, argv[2]);
    if (function == nullptr) {
        std::fprintf(stderr, "host: %s has no export %s\n", argv[1], argv[2]);
        return EXIT_NOT_FOUND;
    }
    std::vector<std::wstring> arguments = {os::utf8ToWide(argv[0])};
    for (int i = 3; i < argc; ++i) arguments.push_back(os::utf8ToWide(argv[i]));
    std::vector<wchar_t*> pointers;
    for (std::wstring& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    int result = function(static_cast<int>(arguments.size()), pointers.data());
    std::fflush(stdout);
    return result;
}
