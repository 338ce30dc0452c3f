#pragma once
// The process's message formatter on the sample message library of a language (outside/resources),
// reached through the host drive Z:, for one test; the formatter lets go of it afterwards.
#include <gtest/gtest.h>

#include <string>

#include "UI/LocaleTable.h"
#include "UI/MsgFormatter.h"
#include "os/Errors.h"
#include "os/Resources.h"
#include "utility/StringConversion.h"

namespace traytest {

// A host path in Windows form on drive Z:.
inline std::wstring onDriveZ(const std::string& hostPath) {
    std::wstring path = L"Z:" + vq::utf8ToWide(hostPath);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

inline std::wstring sampleResources() { return onDriveZ(KWZ_OUTSIDE_RESOURCES); }

class SampleTexts {
public:
    explicit SampleTexts(const char* language = "EN_US") {
        vq::MsgFormatter* formatter = vq::MsgFormatter::get();
        const std::wstring code = vq::utf8ToWide(language);
        const std::wstring path = sampleResources() + L"\\" + code + L"\\PanelTexts.dll";
        os::HMODULE library = os::LoadLibraryW(path.c_str());
        EXPECT_NE(library, nullptr) << os::GetLastError();
        formatter->initialize(0);
        formatter->setModule(library);
        formatter->setLanguageId(vq::localeNameToLangId(code));
    }
    ~SampleTexts() {
        vq::MsgFormatter* formatter = vq::MsgFormatter::get();
        formatter->freeModule();
        formatter->setLoaded(false);
    }
    SampleTexts(const SampleTexts&) = delete;
    SampleTexts& operator=(const SampleTexts&) = delete;
};

}  // namespace traytest
