// QelUpdate: checks the writer's firmware version through its boot loader and replaces the
// firmware with the one it carries. The library runs the whole program; main only hands it the
// process's device layer, console and arguments.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>

#include "writer/device/hid_device.h"
#include "writer/transport/hid_transport.h"

namespace qelo::updater {

// The program's exit codes (low 8 bits of the process status).
enum UpdaterExitCode {
    UpdateOk = 0,
    UpdateParamError = -1,
    UpdateConnectError = -4,
    UpdateOperationError = -5,
    UpdateVersionUnknown = -6,
    UpdateVersionOlder = -7,
    UpdateVersionNewer = -8,
    UpdateDownloadError = -9,
};

// One key without echo; empty when there is no terminal to read it from.
using KeySource = std::function<std::optional<int>()>;

// What the updater uses of its process.
struct UpdaterHost {
    writer::HidBackend& backend;
    KeySource readKey;
    std::FILE* out = stdout;
    std::FILE* err = stderr;  // help beyond the fixed messages
    int platformId = writer::HidTransport::GetPlatformId();
};

// The whole run: words, connection, version check, question, update. Returns the exit code.
int UpdaterMain(int argc, const char* const* argv, const UpdaterHost& host);

}  // namespace qelo::updater
