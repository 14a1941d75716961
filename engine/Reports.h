#pragma once
// The job codes, report kinds and report messages of the worker.

#include <cstdint>

#include "engine/platform/ReportTarget.h"

inline constexpr int OP_LOAD_SNAPSHOT = 1;
inline constexpr int OP_SCAN_SNAPSHOT = 2;
inline constexpr int OP_SCAN_SOURCE = 3;
inline constexpr int OP_COMPARE = 4;
inline constexpr int OP_SAVE_SOURCE = 5;
inline constexpr int OP_SAVE_SNAPSHOT = 6;
inline constexpr int OP_COPY = 7;

inline constexpr int REPORT_LOAD = 1;
inline constexpr int REPORT_SCAN_SOURCE = 2;
inline constexpr int REPORT_SCAN_SNAPSHOT = 3;
inline constexpr int REPORT_COMPARE = 4;
inline constexpr int REPORT_SAVE = 5;
inline constexpr int REPORT_COPY = 6;

inline constexpr uint32_t WM_WORKER_COUNT = WM_USER + 100;
inline constexpr uint32_t WM_WORKER_PROGRESS = WM_USER + 101;
inline constexpr uint32_t WM_WORKER_FILE = WM_USER + 102;

// Longest path, in code units, that a WM_WORKER_FILE report carries.
inline constexpr int REPORT_PATH_MAX = 1023;
