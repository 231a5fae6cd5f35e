#pragma once

// The engine as the worker thread sees it: one office process at a time, the
// bridge to it and the documents open in it. Only the worker thread touches a
// session. Its source file is the only one of the program that includes UNO
// headers; no UNO type is visible here.

#include "engineBounds.h"
#include "exportFormats.h"
#include "jobFolders.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class WorkerLink;

// Options for the export filter (its FilterData), each typed as the filter
// expects it.
using FilterValue = std::variant<bool, std::int32_t, std::string>;
using FilterData = std::vector<std::pair<std::string, FilterValue>>;

class Session
{
public:
    virtual ~Session();

    // The engine's own name and version, known once it has started.
    virtual const std::string &engineName() const = 0;
    // Starts the engine when none runs. An engine that died since the last
    // call fails this call; the next one starts a fresh engine.
    virtual void ensureRunning() = 0;
    // Opens the document hidden and read-only, with password when one is
    // given; returns the engine's id. A document that asks for a password
    // (another one) fails with PasswordRefusalText in its error.
    virtual std::uint64_t open(std::uint64_t documentId, const std::string &path,
                               const std::string &password = {}) = 0;
    // Saves a document of this engine, or a blank one (engineId 0) that is
    // created now; returns the engine's id.
    virtual std::uint64_t saveAs(std::uint64_t documentId, std::uint64_t engineId, const std::string &target,
                                 ExportFormat format, const FilterData &filterData = {}) = 0;
    // Closes a document; one whose engine is gone is gone with it.
    virtual void close(std::uint64_t documentId, std::uint64_t engineId) = 0;
    // Ends the engine politely, and for sure.
    virtual void stop() = 0;
    // Confines the engines from now on to the folders of a job; until then
    // they are not confined in their files. An engine confined otherwise is
    // restarted before the next document it opens while it has none open.
    virtual void setJobFolders(const JobFolders &folders) = 0;
};

// A session that starts program when it is first needed, and reports the
// running process and each step's bound through link.
std::unique_ptr<Session> createSession(std::string program, CallBounds callBounds,
                                       std::chrono::milliseconds startBound, std::shared_ptr<WorkerLink> link);
