#pragma once
// How the system's code logs. Each macro asks the process's logger whether the level and category
// are enabled and only then builds the message (any expression giving a wide text, a wide C string
// or a narrow text of the "C" locale), makes a record and hands it over. No exception leaves it:
// a failure to log is written as a stamped line, with the source file and line, to the standard
// error stream.
//
//     VQ_LOG_WARNING(L"Unable to open " + path);
//     VQ_LOG(vq::LOG_FINEST | vq::LOG_UI_COMM, 0, (boost::wformat(L"read %u bytes") % count).str());
//
// The first argument is the record's word 0 (levels and the first 25 categories), the second its
// word 1 (the further categories).
#include "utility/CatchAll.h"
#include "utility/LogLevels.h"
#include "utility/Logger.h"

#define VQ_LOG(level, category, message)                                                  \
    do {                                                                                  \
        try {                                                                             \
            if (::vq::Logger* vqLogger = ::vq::Logger::getInstance()) {                   \
                if (vqLogger->isEnabled((level), (category)))                             \
                    vqLogger->log(vqLogger->makeRecord((message), (level), (category), 0)); \
            }                                                                             \
        }                                                                                 \
        VQ_CATCH_ALL                                                                      \
    } while (false)

#define VQ_LOG_INFO(message) VQ_LOG(::vq::LOG_INFO, 0, message)
#define VQ_LOG_WARNING(message) VQ_LOG(::vq::LOG_WARNING, 0, message)
#define VQ_LOG_SEVERE(message) VQ_LOG(::vq::LOG_SEVERE, 0, message)
#define VQ_LOG_FINEST(message) VQ_LOG(::vq::LOG_FINEST, 0, message)
