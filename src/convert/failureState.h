#pragma once

// The documents that failed in earlier runs, kept in a state file so that a
// resume need not try them again while they stay unchanged. No Qt here.

#include "EnginePool.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class FailureState
{
public:
    struct Failure
    {
        std::int64_t bytes = 0;
        std::int64_t modifiedNs = 0;
        std::string status;
        std::string reason;
    };

    // The state kept in path; empty when there is no such file. Throws
    // std::runtime_error when path is a file that is not a state file of
    // ours, which is never written over.
    static FailureState read(const std::string &path);

    // The earlier failure of source when the file has the same size and
    // modification time as then.
    std::optional<Failure> unchangedFailure(const std::string &source) const;

    // A failure is kept with the source's size and time now; a conversion
    // or an up-to-date target forgets it. Other results change nothing.
    void note(const std::string &source, const ConversionResult &result);

    // Written whole beside path and renamed over it. Throws
    // std::runtime_error.
    void write(const std::string &path) const;

private:
    // By the source's name as the run's lines escape it.
    std::map<std::string, Failure> m_failures;
};

// The result a resume gives a document that failed before: a failure still,
// saying why it failed then.
ConversionResult earlierFailureResult(const FailureState::Failure &failure);
