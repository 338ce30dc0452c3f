// Enciphers a configuration file as the product's setup installs it: the plain XML (UTF-8) becomes
// UTF-16LE text with a byte-order mark, which the string cipher enciphers under its default pass
// phrase into base64 lines.
//
//   encipher-config <plain.xml> <enciphered.xml>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "os/Text.h"
#include "utility/StringCipher.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: encipher-config <plain.xml> <enciphered.xml>\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << "encipher-config: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string plain((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::string enciphered;
    try {
        enciphered = vq::StringCipher().encryptBytes(os::toUtf16le(L"\uFEFF" + os::utf8ToWide(plain)));
    } catch (const std::exception& error) {
        std::cerr << "encipher-config: " << error.what() << "\n";
        return 1;
    }
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << enciphered;
    if (!output.flush()) {
        std::cerr << "encipher-config: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
