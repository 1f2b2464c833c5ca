#pragma once

#include <cstdint>
#include <functional>

// How far a file being written has got: (done, total) in units of the
// writer's own (rows, bytes), called on the writing thread. Empty: no report.
using WriteProgress = std::function<void(std::int64_t done, std::int64_t total)>;
