#include "CipherPassPhrase.h"

#include <iterator>

#include "platform/AgentParameters.h"

namespace vq {

namespace {

// Kept in pieces, last piece first, so that the whole phrase never stands in the program file.
std::wstring assembleBuiltInPassPhrase() {
    static constexpr const wchar_t* PIECES_LAST_FIRST[] = {L"rd2009", L"ig#Gua", L"n-Conf", L"Kwz.Tp"};
    std::wstring phrase;
    for (auto piece = std::rbegin(PIECES_LAST_FIRST); piece != std::rend(PIECES_LAST_FIRST); ++piece) {
        phrase += *piece;
    }
    return phrase;
}

}  // namespace

const std::wstring& defaultCipherPassPhrase() {
    static const std::wstring phrase =
        readAgentParameterSecret(CIPHER_PASS_PHRASE_VALUE_NAME).value_or(assembleBuiltInPassPhrase());
    return phrase;
}

}  // namespace vq
