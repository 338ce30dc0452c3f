// The exported entry of libUtility.so. The host looks it up under the name the compiler gives a
// free function of this signature, so it keeps C++ linkage.
#include <exception>
#include <iostream>

#include "Utility.h"
#include "UtilityOutput.h"
#include "UtilityRun.h"
#include "UtilityTexts.h"
#include "utility/BaseError.h"

__attribute__((visibility("default"))) int utility(int argc, wchar_t** argv) {
    // Nothing may escape into a host that does not expect C++ exceptions: the failure is shown and
    // told apart by its own code.
    try {
        const commandutility::UtilityEnvironment environment{std::cout, commandutility::promptForPassword,
                                                      commandutility::makeServiceStateReader};
        return commandutility::runUtility(argc, argv, environment);
    } catch (const vq::BaseError& error) {
        commandutility::writeMessage(std::cout, error.getDescription());
    } catch (const std::exception& error) {
        std::cout << error.what() << '\n' << std::endl;
    } catch (...) {
        commandutility::writeMessage(std::cout, L"Unexpected failure.");
    }
    return commandutility::RESULT_FAILED;
}
